/*
 * Quantizes 24-bit bitmaps to a fixed palette of 6 red, 7 green and 5 blue levels, with
 * per-channel tables that map every input byte to a level index. BitmapFilter runs a per-pixel
 * callback over a sliding window of eleven padded row copies. FloydSteinbergPixel snaps the centre
 * pixel through a TQuantizeColor and pushes the error onto neighbours in those copies, so later
 * pixels read the corrected values. QuantizeStaticDither diffuses into a 24-bit copy, then writes
 * palette indices into an 8-bit bitmap.
 */
#include "imaging/quantize.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vesk {

namespace {

// Consecutive runs of input values that map to each level.
template <size_t N>
void FillIndex(std::array<uint8_t, 256>& index, const int (&runs)[N]) {
  // The runs of each table add up to 256, so every input byte gets a level; red is
  // 26+51+51+51+52+25.
  int v = 0;
  for (size_t level = 0; level < N; ++level)
    for (int i = 0; i < runs[level]; ++i) index[static_cast<size_t>(v++)] = static_cast<uint8_t>(level);
}

TStaticPaletteTables BuildStaticPalette() {
  TStaticPaletteTables t;
  t.RedLevels = {0, 51, 102, 153, 204, 255};
  t.GreenLevels = {0, 43, 85, 128, 171, 214, 255};
  t.BlueLevels = {0, 64, 128, 192, 255};
  // Red inputs 0-25 map to level 0, 26-76 to level 1 (51), and 77-127 to level 2 (102).
  FillIndex(t.RedIndex, {26, 51, 51, 51, 52, 25});
  FillIndex(t.GreenIndex, {22, 42, 43, 43, 43, 41, 22});
  FillIndex(t.BlueIndex, {32, 64, 64, 64, 32});
  // Blue varies fastest: r=1, g=0, b=0 lands at entry 35.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 7; ++g)
      for (int b = 0; b < 5; ++b)
        t.Colors[static_cast<size_t>(r * 35 + g * 5 + b)] =
            RGBQuadOf(t.RedLevels[r], t.GreenLevels[g], t.BlueLevels[b]);
  return t;
}

// Built when the library loads, as the palette module's start-up did.
const TStaticPaletteTables gStaticPalette = BuildStaticPalette();

inline uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

constexpr int32_t kWindow = 11;
constexpr int32_t kMargin = 5;

}  // namespace

void QuantizerAssertionFailed() { throw EAssertionFailed("Assertion failure"); }

const TStaticPaletteTables& StaticPaletteTables() { return gStaticPalette; }

TPaletteHandle StaticPalette() {
  // Created on the first call only; later calls return the same handle.
  static TPaletteHandle palette =
      TPaletteManager::Instance().CreatePalette(gStaticPalette.Colors.data(), kStaticPaletteCount);
  return palette;
}

void TQuantizeToStaticColor::MapColor(uint8_t* pixel, uint32_t color) {
  const TStaticPaletteTables& t = gStaticPalette;
  // Written blue, green, red, the byte order of 24-bit scanlines; blue 50 falls in the run 32-95
  // and becomes 64.
  pixel[0] = t.BlueLevels[t.BlueIndex[color & 255u]];
  pixel[1] = t.GreenLevels[t.GreenIndex[(color >> 8) & 255u]];
  pixel[2] = t.RedLevels[t.RedIndex[(color >> 16) & 255u]];
}

std::unique_ptr<TDIB> NewQuantizedBitmap(int32_t width, int32_t height, const RGBQUAD* colors,
                                         int32_t count) {
  auto result = std::make_unique<TDIB>();
  TColorTable table{};
  // At most 256 entries are copied; the rest stay zero.
  for (int32_t i = 0; i < std::min(count, 256); ++i) table[static_cast<size_t>(i)] = colors[i];
  result->ColorTable() = table;
  result->SetSize(width, height, 8);
  result->UpdatePalette();
  return result;
}

std::unique_ptr<TDIB> BitmapFilter(TDIB& bitmap, TBitmapFilterProc proc, void* data) {
  if (bitmap.GetBitCount() != 24)
    throw EInvalidGraphicOperation("BitmapFiletr accepts only 24Bit DIB");
  int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  auto result = std::make_unique<TDIB>();
  result->SetSize(w, h, 24);
  if (result->GetEmpty()) return result;
  // Each buffer holds w pixels plus five black pixels on each side, so w=100 gives 330 bytes.
  size_t bufBytes = (static_cast<size_t>(w) + 2 * kMargin) * 3;
  // Eleven rows y - 5 .. y + 5; rows outside the picture stay black.
  std::vector<std::vector<uint8_t>> window(kWindow, std::vector<uint8_t>(bufBytes));
  auto load = [&](std::vector<uint8_t>& buf, int32_t row) {
    std::fill(buf.begin(), buf.end(), 0);
    if (row >= 0 && row < h)
      std::memcpy(buf.data() + 3 * kMargin, bitmap.GetScanLineReadOnly(row), static_cast<size_t>(w) * 3);
  };
  // Primes rows -5..5, so window[kMargin] is row 0 when the loop starts.
  for (int32_t j = 0; j < kWindow; ++j) load(window[static_cast<size_t>(j)], j - kMargin);
  uint8_t* rows[kWindow];
  for (int32_t y = 0; y < h; ++y) {
    // Reset to the left margin on each row, so rows[j] + 3*kMargin is pixel x.
    for (int32_t j = 0; j < kWindow; ++j) rows[j] = window[static_cast<size_t>(j)].data();
    uint8_t* out = result->GetScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      proc(x, y, rows, out + 3 * static_cast<ptrdiff_t>(x), data);
      for (uint8_t*& r : rows) r += 3;
    }
    // The oldest buffer moves to the end and is reloaded with row y+6; errors already written into
    // the buffer of row y+1 are kept.
    std::rotate(window.begin(), window.begin() + 1, window.end());
    load(window.back(), y + kMargin + 1);
  }
  return result;
}

void FloydSteinbergPixel(int32_t x, int32_t y, uint8_t* const* rows, uint8_t* out, void* data) {
  // p is pixel x; cur+18 is x+1, and next+12, +15 and +18 are x-1, x and x+1 below, weighted 7, 3,
  // 5 and 1 sixteenths. The margins take writes past the edges.
  uint8_t* cur = rows[kMargin];
  uint8_t* next = rows[kMargin + 1];
  auto& mapper = *static_cast<TQuantizeColor*>(data);
  uint8_t* p = cur + 3 * kMargin;
  mapper.MapColor(out, PackQuantColor(p[2], p[1], p[0]));
  for (int c = 0; c < 3; ++c) {
    // Input 50 mapped to 64 gives e=14, so the right neighbour loses 14*7/16 = 6.
    int32_t e = int32_t{out[c]} - int32_t{p[c]};
    if (e == 0) continue;
    auto spread = [&](uint8_t* t, int32_t k) { *t = ClampByte(*t - e * k / 16); };
    spread(cur + 18 + c, 7);
    spread(next + 12 + c, 3);
    spread(next + 15 + c, 5);
    spread(next + 18 + c, 1);
  }
}

std::unique_ptr<TDIB> ErrorDiffuse(TDIB& bitmap, TQuantizeColor& mapper) {
  return BitmapFilter(bitmap, FloydSteinbergPixel, &mapper);
}

std::unique_ptr<TDIB> QuantizeStaticDither(TDIB& bitmap) {
  TQuantizeToStaticColor mapper;
  std::unique_ptr<TDIB> diffused = ErrorDiffuse(bitmap, mapper);
  int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  auto result = NewQuantizedBitmap(w, h, gStaticPalette.Colors.data(), kStaticPaletteCount);
  if (result->GetEmpty()) return result;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = diffused->GetScanLineReadOnly(y);
    uint8_t* d = result->GetScanLine(y);
    for (int32_t x = 0; x < w; ++x, s += 3) d[x] = static_cast<uint8_t>(StaticPaletteIndex(s[2], s[1], s[0]));
  }
  return result;
}

}  // namespace vesk
