// Median-cut colour quantiser: a 64 x 64 x 32 histogram of the picture's
// colours split recursively at each box's mean, by the largest weighted
// range or the largest weighted variance, with or without error diffusion.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/dib.h"
#include "imaging/quantize.h"

namespace vesk {

class TMedianCut {
 public:
  static constexpr int32_t kCells = 131072;

  struct TCell {
    uint32_t Index;   // palette index
    uint32_t Number;  // the cell's own number
    uint32_t Count;
    uint32_t Red, Green, Blue;  // sums of the low bits, then averages
  };

  TMedianCut();

  static uint32_t CellOf(uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{r} >> 2) * 2048u + (uint32_t{g} >> 2) * 32u + (uint32_t{b} >> 3);
  }
  void CountPixels(TDIB& bitmap);
  // bits 0 to 8: at most 2^bits entries. occupiedOnly leaves empty cells out.
  void Cut(int32_t bits, bool occupiedOnly, bool varianceRule);
  uint8_t Lookup(uint8_t r, uint8_t g, uint8_t b) const { return IndexMap[CellOf(r, g, b)]; }

  std::vector<TCell> Cells;
  std::vector<uint8_t> IndexMap;
  int32_t ColourCount = 0;
  RGBQUAD Palette[256] = {};

 private:
  void Split(int32_t first, int32_t last, int32_t depth);
  int32_t bits_ = 0;
  bool variance_ = false;
};

class TMedianCutQuantizeColor : public TQuantizeColor {
 public:
  explicit TMedianCutQuantizeColor(const TMedianCut& cut);
  void MapColor(uint8_t* pixel, uint32_t color) override;

 private:
  const TMedianCut& cut_;
  RGBQUAD table_[256] = {};
};

// Each a new 8-bit picture of at most 2^bits colours; the source must be 24
// bits and bits 0 to 8 (else EAssertionFailed).
std::unique_ptr<TDIB> QuantizeMedianCut(TDIB& bitmap, int32_t bits);
std::unique_ptr<TDIB> QuantizeMedianCutVariance(TDIB& bitmap, int32_t bits);
std::unique_ptr<TDIB> QuantizeMedianCutDither(TDIB& bitmap, int32_t bits);
std::unique_ptr<TDIB> QuantizeMedianCutVarianceDither(TDIB& bitmap, int32_t bits);

}  // namespace vesk
