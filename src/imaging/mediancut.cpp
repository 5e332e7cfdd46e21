/*
 * Quantises a 24-bit picture to at most 2^bits colours by median cut. CountPixels files each pixel
 * in one of 131072 cells (top 6 red, 6 green and 5 blue bits) and sums only the low bits the cell
 * number drops. Cut turns those sums into cell averages, splits the cells recursively into boxes
 * with one palette entry each, and fills IndexMap from cell number to palette index. The picture
 * is then mapped through IndexMap, either directly or after ErrorDiffuse, which gets a mapper
 * reading the same TMedianCut.
 */
#include "imaging/mediancut.h"

#include <algorithm>
#include <utility>

namespace vesk {

namespace {

inline uint32_t Channel(const TMedianCut::TCell& c, int ch) {
  return ch == 0 ? c.Red : ch == 1 ? c.Green : c.Blue;
}

void CheckArgs(TDIB& bitmap, int32_t bits) {
  // More than 8 bits would number palette entries past the 256 that exist.
  if (bitmap.GetBitCount() != 24 || bits < 0 || bits > 8) QuantizerAssertionFailed();
}

std::unique_ptr<TDIB> MapThrough(const TMedianCut& cut, TDIB& source) {
  int32_t w = source.GetWidth(), h = source.GetHeight();
  auto result = NewQuantizedBitmap(w, h, cut.Palette, cut.ColourCount);
  if (result->GetEmpty()) return result;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = source.GetScanLineReadOnly(y);
    uint8_t* d = result->GetScanLine(y);
    // Scanlines hold blue, green, red per pixel, so s[2] is red.
    for (int32_t x = 0; x < w; ++x, s += 3) d[x] = cut.Lookup(s[2], s[1], s[0]);
  }
  return result;
}

std::unique_ptr<TDIB> Plain(TDIB& bitmap, int32_t bits, bool variance) {
  CheckArgs(bitmap, bits);
  auto cut = std::make_unique<TMedianCut>();
  cut->CountPixels(bitmap);
  cut->Cut(bits, true, variance);
  return MapThrough(*cut, bitmap);
}

std::unique_ptr<TDIB> Dithered(TDIB& bitmap, int32_t bits, bool variance) {
  CheckArgs(bitmap, bits);
  auto cut = std::make_unique<TMedianCut>();
  cut->CountPixels(bitmap);
  // Empty cells stay in here: diffusion can yield colours whose cells held no pixel, and with
  // occupiedOnly those cells would all fall to index 0.
  cut->Cut(bits, false, variance);
  TMedianCutQuantizeColor mapper(*cut);
  std::unique_ptr<TDIB> diffused = ErrorDiffuse(bitmap, mapper);
  return MapThrough(*cut, *diffused);
}

}  // namespace

TMedianCut::TMedianCut() : Cells(kCells), IndexMap(kCells) {
  for (uint32_t i = 0; i < static_cast<uint32_t>(kCells); ++i) Cells[i] = TCell{0, i, 0, 0, 0, 0};
}

void TMedianCut::CountPixels(TDIB& bitmap) {
  int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = bitmap.GetScanLineReadOnly(y);
    for (int32_t x = 0; x < w; ++x, s += 3) {
      TCell& c = Cells[CellOf(s[2], s[1], s[0])];
      ++c.Count;
      c.Red += s[2] & 3u;
      c.Green += s[1] & 3u;
      c.Blue += s[0] & 7u;
    }
  }
}

void TMedianCut::Cut(int32_t bits, bool occupiedOnly, bool varianceRule) {
  bits_ = bits;
  variance_ = varianceRule;
  for (TCell& c : Cells) {
    // E.g. two reds 129 and 131 in the cell with r6 = 32 have low-bit sum 1 + 3 = 4, so Red
    // becomes 4 / 2 + 128 = 130; empty cells take their box's centre. The sums are replaced in
    // place, so Cut runs once per count.
    uint32_t r6 = c.Number >> 11, g6 = (c.Number >> 5) & 63u, b5 = c.Number & 31u;
    if (c.Count > 0) {
      c.Red = c.Red / c.Count + 4 * r6;
      c.Green = c.Green / c.Count + 4 * g6;
      c.Blue = c.Blue / c.Count + 8 * b5;
    } else {
      c.Red = 4 * r6 + 2;
      c.Green = 4 * g6 + 2;
      c.Blue = 8 * b5 + 4;
    }
  }
  ColourCount = 0;
  int32_t n = kCells;
  if (occupiedOnly) {
    // Occupied cells move to the front, so a cell's position no longer equals its Number; with no
    // pixels n is 0 and no palette entry is made.
    auto end = std::stable_partition(Cells.begin(), Cells.end(), [](const TCell& c) { return c.Count > 0; });
    n = static_cast<int32_t>(end - Cells.begin());
  }
  Split(0, n, 0);
  // Cells beyond the first n map to index 0.
  std::fill(IndexMap.begin(), IndexMap.end(), 0);
  for (int32_t i = 0; i < n; ++i) IndexMap[Cells[static_cast<size_t>(i)].Number] = static_cast<uint8_t>(Cells[static_cast<size_t>(i)].Index);
}

void TMedianCut::Split(int32_t first, int32_t last, int32_t depth) {
  if (first >= last) return;
  uint64_t total = 0;
  uint32_t mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
  uint64_t wsum[3] = {}, psum[3] = {};
  for (int32_t i = first; i < last; ++i) {
    const TCell& c = Cells[static_cast<size_t>(i)];
    total += c.Count;
    for (int ch = 0; ch < 3; ++ch) {
      uint32_t v = Channel(c, ch);
      mn[ch] = std::min(mn[ch], v);
      mx[ch] = std::max(mx[ch], v);
      wsum[ch] += uint64_t{v} * c.Count;
      psum[ch] += v;
    }
  }
  uint32_t mean[3];
  for (int ch = 0; ch < 3; ++ch)
    mean[ch] = static_cast<uint32_t>(total > 0 ? wsum[ch] / total : psum[ch] / static_cast<uint64_t>(last - first));
  if (depth == bits_ || total == 0) {
    // ColourCount stays below 2^bits <= 256 here.
    Palette[ColourCount] = RGBQuadOf(static_cast<uint8_t>(mean[0]), static_cast<uint8_t>(mean[1]), static_cast<uint8_t>(mean[2]));
    for (int32_t i = first; i < last; ++i) Cells[static_cast<size_t>(i)].Index = static_cast<uint32_t>(ColourCount) & 0xFFFFu;
    ++ColourCount;
    return;
  }
  double weight[3];
  if (!variance_) {
    // E.g. ranges 100, 80, 100 weigh 120, 112, 100, so red is split.
    weight[0] = 1.2 * (mx[0] - mn[0]);
    weight[1] = 1.4 * (mx[1] - mn[1]);
    weight[2] = 1.0 * (mx[2] - mn[2]);
  } else {
    double sq[3] = {};
    for (int32_t i = first; i < last; ++i) {
      const TCell& c = Cells[static_cast<size_t>(i)];
      for (int ch = 0; ch < 3; ++ch) {
        double v = Channel(c, ch);
        sq[ch] += v * v * c.Count;
      }
    }
    static constexpr double kFactor[3] = {3.0, 4.0, 2.0};
    for (int ch = 0; ch < 3; ++ch)
      weight[ch] = kFactor[ch] * (sq[ch] / static_cast<double>(total) - double(mean[ch]) * double(mean[ch]));
  }
  int ch;
  // Ties go to red, then green.
  if (weight[0] >= weight[1] && weight[0] >= weight[2])
    ch = 0;
  else if (weight[1] >= weight[0] && weight[1] >= weight[2])
    ch = 1;
  else
    ch = 2;
  uint32_t m = mean[ch];
  int32_t i = first, j = last;
  // Afterwards values <= m lie in [first, i). E.g. 10, 200, 50, 220 with m = 120 swap 200 and 50,
  // so i = first + 2. The lower part is never empty, as the smallest value is at most the mean; an
  // empty upper part makes no entry and just deepens the lower one.
  for (;;) {
    while (i < j && Channel(Cells[static_cast<size_t>(i)], ch) <= m) ++i;
    while (j > i && Channel(Cells[static_cast<size_t>(j - 1)], ch) > m) --j;
    if (i >= j) break;
    std::swap(Cells[static_cast<size_t>(i)], Cells[static_cast<size_t>(j - 1)]);
    ++i;
    --j;
  }
  // The part above the mean is numbered first.
  Split(i, last, depth + 1);
  Split(first, i, depth + 1);
}

TMedianCutQuantizeColor::TMedianCutQuantizeColor(const TMedianCut& cut) : cut_(cut) {
  for (int32_t i = 0; i < std::min(cut.ColourCount, 256); ++i) table_[i] = cut.Palette[i];
}

void TMedianCutQuantizeColor::MapColor(uint8_t* pixel, uint32_t color) {
  // color packs red in bits 16-23 and blue in 0-7; the palette colour is stored back blue first.
  const RGBQUAD& q = table_[cut_.Lookup((color >> 16) & 255u, (color >> 8) & 255u, color & 255u)];
  pixel[0] = q.rgbBlue;
  pixel[1] = q.rgbGreen;
  pixel[2] = q.rgbRed;
}

std::unique_ptr<TDIB> QuantizeMedianCut(TDIB& bitmap, int32_t bits) { return Plain(bitmap, bits, false); }
std::unique_ptr<TDIB> QuantizeMedianCutVariance(TDIB& bitmap, int32_t bits) { return Plain(bitmap, bits, true); }
std::unique_ptr<TDIB> QuantizeMedianCutDither(TDIB& bitmap, int32_t bits) { return Dithered(bitmap, bits, false); }
std::unique_ptr<TDIB> QuantizeMedianCutVarianceDither(TDIB& bitmap, int32_t bits) {
  return Dithered(bitmap, bits, true);
}

}  // namespace vesk
