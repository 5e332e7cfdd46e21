// Reads drawing surfaces back for the imaging tests.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/dibx.h"

namespace vesk::test {

// Every pixel, row by row.
inline std::vector<int32_t> Pixels(TCustomDIBX& s) {
  std::vector<int32_t> out;
  for (int32_t y = 0; y < s.GetHeight(); ++y)
    for (int32_t x = 0; x < s.GetWidth(); ++x) out.push_back(s.GetPixel(x, y));
  return out;
}

}  // namespace vesk::test
