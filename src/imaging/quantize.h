// The error-diffusion side of the colour quantisers: a driver that runs a
// per-pixel procedure over a 24-bit picture with an 11-row window of its
// neighbourhood, the Floyd-Steinberg procedure that maps each pixel through
// a colour mapper and spreads the error, and the fixed 210-colour palette
// (6 red x 7 green x 5 blue levels) with its mapper.
//
// Inside the quantisers a colour is packed as red x 65536 + green x 256 +
// blue; a pixel written by a mapper is three bytes blue, green, red.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/dib.h"

namespace vesk {

// Violated preconditions of the quantisers ("Assertion failure").
VESK_DECLARE_EXCEPTION(EAssertionFailed, Exception);
[[noreturn]] void QuantizerAssertionFailed();

inline uint32_t PackQuantColor(uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

class TQuantizeColor {
 public:
  virtual ~TQuantizeColor() = default;
  // Writes the palette colour chosen for colour into pixel (blue, green, red).
  virtual void MapColor(uint8_t* pixel, uint32_t color) = 0;
};

class TQuantizeToStaticColor : public TQuantizeColor {
 public:
  void MapColor(uint8_t* pixel, uint32_t color) override;
};

// The fixed palette's tables, built once when the library loads.
struct TStaticPaletteTables {
  std::array<uint8_t, 256> RedIndex{}, GreenIndex{}, BlueIndex{};
  std::array<uint8_t, 6> RedLevels{};
  std::array<uint8_t, 7> GreenLevels{};
  std::array<uint8_t, 5> BlueLevels{};
  // Entry r x 35 + g x 5 + b; the rest black.
  TColorTable Colors{};
};
const TStaticPaletteTables& StaticPaletteTables();
constexpr int32_t kStaticPaletteCount = 210;
// Index of a colour in the fixed palette (no diffusion).
inline uint32_t StaticPaletteIndex(uint8_t r, uint8_t g, uint8_t b) {
  const TStaticPaletteTables& t = StaticPaletteTables();
  return t.RedIndex[r] * 35u + t.GreenIndex[g] * 5u + t.BlueIndex[b];
}
// The palette handle of the 210 entries (made once, on first use).
TPaletteHandle StaticPalette();

// rows: 11 row pointers, rows[j] at pixel x - 5 of row y + j - 5;
// out: the three bytes the driver stores at (x, y) of the result.
using TBitmapFilterProc = void (*)(int32_t x, int32_t y, uint8_t* const* rows, uint8_t* out,
                                   void* data);

// A new 24-bit picture of the same size; the source must be 24 bits, else
// EInvalidGraphicOperation "BitmapFiletr accepts only 24Bit DIB".
std::unique_ptr<TDIB> BitmapFilter(TDIB& bitmap, TBitmapFilterProc proc, void* data);
// data is the TQuantizeColor.
void FloydSteinbergPixel(int32_t x, int32_t y, uint8_t* const* rows, uint8_t* out, void* data);
// A 24-bit picture made only of colours the mapper returns.
std::unique_ptr<TDIB> ErrorDiffuse(TDIB& bitmap, TQuantizeColor& mapper);
// A new 8-bit picture over a copy of the fixed palette, diffused.
std::unique_ptr<TDIB> QuantizeStaticDither(TDIB& bitmap);

// An 8-bit result picture of the source's size with the first count entries
// of colors as its colour table (the rest black).
std::unique_ptr<TDIB> NewQuantizedBitmap(int32_t width, int32_t height, const RGBQUAD* colors,
                                         int32_t count);

}  // namespace vesk
