// JPEG streams for the tests of the layered images' JPEG-coded pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

// rows: top row first, each RowBytes(width, bits) long; 24 bits (blue,
// green, red) or 8 bits (grey). libjpeg's defaults at the given quality.
std::string EncodeJpeg(const std::vector<uint8_t>& rows, int32_t width, int32_t height, int32_t bits,
                       int quality = 85);

}  // namespace vesk::test
