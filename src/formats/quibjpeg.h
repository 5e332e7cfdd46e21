// JPEG-coded layer pictures (CompType 2) through libjpeg with its default
// decoding settings (integer DCT, fancy upsampling), so the pixels are what
// any libjpeg-turbo of the same version gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vesk {

class TDIB;

// Decodes one JPEG stream into target, which takes the image's size: 24
// bits for colour, 8 bits with a grey table for greyscale. charge is told
// the pixel bytes before anything is allocated (and may raise). Data that
// libjpeg rejects raises EQuibError "ファイルが破壊されています".
void DecodeJpegPicture(const uint8_t* data, size_t size, TDIB& target,
                       const std::function<void(int64_t bytes)>& charge);

}  // namespace vesk
