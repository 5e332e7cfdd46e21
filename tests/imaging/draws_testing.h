// Raw pixel buffers for the transformed-draw tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "imaging/dibx_rows.h"

namespace vesk::test {

// A top-down (or bottom-up) block of pixels seen as a rows::PixelView.
struct RawImage {
  std::vector<uint8_t> Bytes;
  rows::PixelView View;

  RawImage(int32_t w, int32_t h, int32_t bits, bool bottomUp = false) {
    const int32_t rowBytes = ((w * (bits == 15 ? 16 : bits) + 31) / 32) * 4;
    Bytes.assign(static_cast<size_t>(rowBytes) * (h > 0 ? h : 1), 0);
    View.Width = w;
    View.Height = h;
    View.Bits = bits;
    View.Pitch = bottomUp ? -rowBytes : rowBytes;
    View.Row0 = bottomUp ? Bytes.data() + static_cast<size_t>(rowBytes) * (h - 1) : Bytes.data();
    if (bits == 15) View.M = rows::Masks3{0x7C00, 0x3E0, 0x1F};
    if (bits == 16) View.M = rows::Masks3{0xF800, 0x7E0, 0x1F};
  }
  uint32_t Get(int32_t x, int32_t y) const { return View.Get(x, y); }
  void Set(int32_t x, int32_t y, uint32_t v) { View.Set(x, y, v); }
  void Fill(std::mt19937& rng) {
    for (auto& b : Bytes) b = static_cast<uint8_t>(rng());
  }
  // A few distinct values only, so that equal source and destination
  // pixels and key hits occur often.
  void FillFew(std::mt19937& rng, uint32_t mod = 4) {
    for (int32_t y = 0; y < View.Height; ++y)
      for (int32_t x = 0; x < View.Width; ++x) View.Set(x, y, Few(rng, mod));
  }
  uint32_t Few(std::mt19937& rng, uint32_t mod) const {
    static const uint32_t vals[] = {0, 0xFFFFFFFF, 0x12345678, 0x00FF00FF, 0x7FFF, 0x8421, 0xFFFF, 0x00808080};
    return vals[rng() % mod] ^ (rng() % 3 == 0 ? rng() : 0);
  }
};

}  // namespace vesk::test
