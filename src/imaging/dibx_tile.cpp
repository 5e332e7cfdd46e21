/*
 * Implements tiled, zoom-tiled and pattern-frame draws on a surface, plus palette draws that map
 * source indices through a colour table. Plain tiling narrows the clip to the visible part with
 * TClipScope and lets ForEachTile call one blit member per tile. Zoom tiling computes 16.16 tile
 * starts and steps in ZoomTilingOf, skips tiles that cannot reach the visible part, and stretches
 * the whole source rectangle into each tile. DrawPaletteAdd adds 8-bit indices' colours at a
 * level, using the SSE2 row kernels here while UseMMX is set. StretchDrawPaletteAdd runs only with
 * UseMMX but adds per pixel. DrawPalette16 does the same job for 4-bit sources through the shared
 * Palette16 rows.
 */
#include "imaging/dibx_tile.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "imaging/dibx.h"
#include "imaging/dibx_lanes.h"
#include "imaging/pixelformats.h"
#include "imaging/dibx_stretch.h"

namespace vesk {

// Reduces an offset into the source rectangle, wrapping negative offsets. Example: Left 10, width
// 8: offset -3 gives 10 + 8 - 3 = 15, and offset 19 gives 10 + 3 = 13. A negative multiple of the
// width gives Left + width. An empty axis returns its left edge.
TPoint TileStartPoint(const TRect& SrcRect, int32_t OffsetX, int32_t OffsetY) {
  const int64_t w = int64_t{SrcRect.Right} - SrcRect.Left;
  const int64_t h = int64_t{SrcRect.Bottom} - SrcRect.Top;
  auto axis = [](int64_t left, int64_t size, int64_t off) -> int32_t {
    if (size <= 0) return static_cast<int32_t>(left);
    const int64_t v = off >= 0 ? left + off % size : left + size - (-off) % size;
    return static_cast<int32_t>(v);
  };
  return TPoint{axis(SrcRect.Left, w, OffsetX), axis(SrcRect.Top, h, OffsetY)};
}

namespace {

// Nearest integer, halves to even, for 16.16 starts and steps.
int64_t RoundFixed(long double v) {
  // Same NaN guard and cap as the truncating conversion, but rounded through nearbyint. Example: a
  // period of 3 at zoom 1.5 is 4.5, which gives 294912.
  const long double t = v * 65536.0L;
  constexpr long double kLimit = 4.0e18L;
  if (!(t == t)) return 0;
  if (t > kLimit) return static_cast<int64_t>(kLimit);
  if (t < -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(std::nearbyint(t));
}

// Tile size in destination pixels is the source size times the zoom, truncated, at least 1 and at
// most 2^30. NaN also fails t >= 1 and gives 1. Example: 10 pixels at zoom 0.25 is 2.5, which
// gives 2.
int32_t TileSize(int64_t srcSize, long double zoom) {
  long double t = std::trunc(srcSize * zoom);
  if (!(t >= 1)) return 1;
  return t > 1073741824.0L ? 1073741824 : static_cast<int32_t>(t);
}

}  // namespace

// Returns false for a non-positive or non-finite zoom, an empty source rectangle, or a tile stack
// judged too deep. Otherwise tile i along an axis starts at X0 + i * StepX in 16.16.
bool ZoomTilingOf(const TRect& DestRect, int32_t PeriodX, int32_t PeriodY, long double ZoomX,
                  long double ZoomY, const TRect& SrcRect, TPoint SourceSize, int32_t OffsetX,
                  int32_t OffsetY, bool WholePixelStart, TZoomTiling& t) {
  if (!(ZoomX > 0) || !(ZoomY > 0) || !std::isfinite(ZoomX) || !std::isfinite(ZoomY)) return false;
  const int64_t sw = int64_t{SrcRect.Right} - SrcRect.Left;
  const int64_t sh = int64_t{SrcRect.Bottom} - SrcRect.Top;
  if (sw <= 0 || sh <= 0) return false;
  // The period measured in destination pixels.
  const long double px = PeriodX * ZoomX, py = PeriodY * ZoomY;
  t.TileW = TileSize(sw, ZoomX);
  t.TileH = TileSize(sh, ZoomY);
  // Whole-pixel start example with period 10 and left 0: offset 3 gives -3, and offset -3 gives
  // -10 + 3 = -7. The pattern shifts by the offset modulo the period.
  auto start = [&](int32_t left, int32_t off, long double p) -> int64_t {
    if (WholePixelStart) {
      // A period below one pixel would divide by zero; one pixel is the least.
      int64_t whole = p >= 1 ? (p > 1073741824.0L ? 1073741824 : static_cast<int64_t>(p)) : 1;
      const int64_t o = off;
      const int64_t s = o >= 0 ? left - o % whole : left - whole + (-o) % whole;
      return s * 65536;
    }
    // Fractional start: the offset modulo the period is subtracted in 16.16. Example: off 7, p 2.5
    // gives q 2.8 and m 2.0. For off -7, m is -2.0 + 2.5 = 0.5, so m is never negative.
    long double m = 0;
    if (p > 0 && std::isfinite(p)) {
      const long double q = off / p;
      m = (q - std::trunc(q)) * p;
      if (off < 0) m += p;
    }
    return int64_t{left} * 65536 - RoundFixed(m);
  };
  t.X0 = start(DestRect.Left, OffsetX, px);
  t.Y0 = start(DestRect.Top, OffsetY, py);
  // Steps are at least one destination pixel, so a period of 0 or below still advances; the tiles
  // then overlap.
  t.StepX = std::max<int64_t>(RoundFixed(px), 65536);
  t.StepY = std::max<int64_t>(RoundFixed(py), 65536);
  // Tiles stacked on one pixel, each of which blends. A period of one
  // source pixel or more over a source rectangle within the picture stacks
  // at most the picture's width of them. Deeper stacks come only from a
  // period not above 0, which steps one pixel whatever the zoom (millions of
  // tiles under a large zoom), or from a source rectangle reaching far
  // beyond the picture: that work has no bound, and nothing is drawn.
  auto tooDeep = [](int32_t tile, int64_t step, int32_t period, int32_t extent) {
    const int64_t limit = period <= 0 ? 64 : std::max<int64_t>(64, int64_t{extent} + 1);
    // The stack depth is the tile width divided by the step. Example: TileW 100 with a one-pixel
    // step stacks 100 tiles, which fails when the period is 0 or below, since the limit there is
    // 64.
    return int64_t{tile} * 65536 / step > limit;
  };
  return !tooDeep(t.TileW, t.StepX, PeriodX, SourceSize.X) && !tooDeep(t.TileH, t.StepY, PeriodY, SourceSize.Y);
}

// ---------------------------------------------------------------- palette rows

namespace rows {

namespace {

using pixel::Read16;
using pixel::Read32;
using pixel::Write16;
using pixel::Write32;

}  // namespace

// idx advances by idxStep per pixel; -1 walks a mirrored source backwards. Indices below minIndex
// leave the pixel unchanged, and only the low 16 bits of a colour are used.
void PaletteAddRow16Scalar(uint8_t* dst, int32_t n, const uint8_t* idx, intptr_t idxStep,
                           const int32_t* colors, int32_t minIndex, uint32_t level,
                           const Masks3& m) {
  for (int32_t i = 0; i < n; ++i, idx += idxStep) {
    const int32_t k = *idx;
    if (k < minIndex) continue;
    uint8_t* dp = dst + 2 * i;
    Write16(dp, AddMasked(static_cast<uint32_t>(colors[k]) & 0xFFFF, Read16(dp), level, m));
  }
}

// 32-bit form: all four bytes of the colour are added at the level with per-byte saturation.
void PaletteAddRow32Scalar(uint8_t* dst, int32_t n, const uint8_t* idx, intptr_t idxStep,
                           const int32_t* colors, int32_t minIndex, uint32_t level) {
  for (int32_t i = 0; i < n; ++i, idx += idxStep) {
    const int32_t k = *idx;
    if (k < minIndex) continue;
    uint8_t* dp = dst + 4 * i;
    Write32(dp, Add32(static_cast<uint32_t>(colors[k]), Read32(dp), level));
  }
}

void PaletteAddRow16Sse2(uint8_t* dst, int32_t n, const uint8_t* idx, intptr_t idxStep,
                         const int32_t* colors, int32_t minIndex, uint32_t level, const Masks3& m) {
  // Masks the kernels cannot shift and clamp per field go to the scalar loop.
  if (!VectorMasks16(m)) {
    PaletteAddRow16Scalar(dst, n, idx, idxStep, colors, minIndex, level, m);
    return;
  }
  const uint32_t ms[3] = {m.R, m.G, m.B};
  __m128i fm[3], fs[3], fx[3];
  // For each field: its mask, its shift count, and its maximum after shifting down, which serves
  // as the saturation limit.
  for (int k = 0; k < 3; ++k) {
    const int sh = FieldShift(ms[k]);
    fm[k] = _mm_set1_epi16(static_cast<int16_t>(ms[k]));
    fs[k] = _mm_cvtsi32_si128(sh);
    fx[k] = _mm_set1_epi16(static_cast<int16_t>(ms[k] >> sh));
  }
  const __m128i lv = _mm_set1_epi16(static_cast<int16_t>(level));
  int32_t i = 0;
  // Eight pixels per pass. Colours are gathered by index into an aligned buffer; then each field
  // is shifted to bit 0, has (s * level) >> 8 added, is limited to the field maximum and is
  // shifted back.
  for (; i + 8 <= n; i += 8) {
    alignas(16) uint16_t cv[8];
    alignas(16) int16_t on[8];
    for (int k = 0; k < 8; ++k) {
      const int32_t ix = idx[(i + k) * idxStep];
      on[k] = ix >= minIndex ? -1 : 0;
      cv[k] = static_cast<uint16_t>(colors[ix]);
    }
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(cv));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 2 * i));
    __m128i out = _mm_setzero_si128();
    for (int k = 0; k < 3; ++k) {
      const __m128i sc = _mm_srl_epi16(_mm_and_si128(c, fm[k]), fs[k]);
      const __m128i dc = _mm_srl_epi16(_mm_and_si128(d, fm[k]), fs[k]);
      const __m128i r = _mm_add_epi16(dc, _mm_srli_epi16(_mm_mullo_epi16(sc, lv), 8));
      out = _mm_or_si128(out, _mm_sll_epi16(_mm_min_epi16(r, fx[k]), fs[k]));
    }
    // on is -1 in lanes whose index is drawn and 0 elsewhere; Select chooses per lane between the
    // new value and the old destination.
    const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(on));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), Select(keep, out, d));
  }
  // The last n mod 8 pixels go through the scalar loop, starting at the matching index position.
  if (i < n) PaletteAddRow16Scalar(dst + 2 * i, n - i, idx + i * idxStep, idxStep, colors, minIndex, level, m);
}

void PaletteAddRow32Sse2(uint8_t* dst, int32_t n, const uint8_t* idx, intptr_t idxStep,
                         const int32_t* colors, int32_t minIndex, uint32_t level) {
  // Four pixels per pass: colour bytes are widened to 16 bits, multiplied by the level, shifted
  // right by 8 and packed back, then added to the destination with unsigned byte saturation. That
  // is Add32's min(255, d + ((s * a) >> 8)) on every byte.
  const __m128i lv = _mm_set1_epi16(static_cast<int16_t>(level));
  const __m128i z = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    int32_t ix[4], on[4];
    for (int k = 0; k < 4; ++k) {
      ix[k] = idx[(i + k) * idxStep];
      on[k] = ix[k] >= minIndex ? -1 : 0;
    }
    const __m128i c = _mm_set_epi32(colors[ix[3]], colors[ix[2]], colors[ix[1]], colors[ix[0]]);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(c, z), lv), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(c, z), lv), 8);
    const __m128i r = _mm_adds_epu8(d, _mm_packus_epi16(lo, hi));
    const __m128i keep = _mm_set_epi32(on[3], on[2], on[1], on[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), Select(keep, r, d));
  }
  if (i < n) PaletteAddRow32Scalar(dst + 4 * i, n - i, idx + i * idxStep, idxStep, colors, minIndex, level);
}

}  // namespace rows

// ---------------------------------------------------------------- members

namespace {

// Narrows the clip rectangle for the life of one tiled draw; restores the
// saved field on every exit.
class TClipScope {
 public:
  // Saves the raw clip field rather than GetClipRect and puts it back with RestoreClipRect, so the
  // earlier setting returns on every exit of the scope.
  TClipScope(TCustomDIBX& s, const TRect& r) : s_(s), saved_(s.ClipRectField()) { s.SetClipRect(r); }
  ~TClipScope() { s_.RestoreClipRect(saved_); }
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

 private:
  TCustomDIBX& s_;
  TRect saved_;
};

// The clip narrowed to the visible part of DestRect confines each per-tile draw to both DestRect
// and the old clip. With nothing visible, no tile is walked.
template <typename Blit>
void RunTiles(TCustomDIBX& self, const TRect& DestRect, int32_t HGap, int32_t VGap,
              TCustomDIBX* Source, const TRect& SrcRect, int32_t OffsetX, int32_t OffsetY,
              Blit&& blit) {
  if (!Source) return;
  TRect visible;
  if (!IntersectRect(visible, self.GetClipRect(), DestRect)) return;
  TClipScope scope(self, visible);
  // ForEachTile hands each tile's destination point and source rectangle to the blit.
  ForEachTile(DestRect, visible, HGap, VGap, SrcRect, TPoint{Source->GetWidth(), Source->GetHeight()}, OffsetX, OffsetY,
              [&](const TTileBlit& t) { blit(t.X, t.Y, t.Src); });
}

template <typename Stretch>
void RunZoomTiles(TCustomDIBX& self, const TRect& DestRect, int32_t PeriodX, int32_t PeriodY,
                  long double ZoomX, long double ZoomY, TCustomDIBX* Source, const TRect& SrcRect,
                  int32_t OffsetX, int32_t OffsetY, bool WholePixelStart, Stretch&& stretch) {
  if (!Source) return;
  TRect visible;
  if (!IntersectRect(visible, self.GetClipRect(), DestRect)) return;
  TZoomTiling t;
  if (!ZoomTilingOf(DestRect, PeriodX, PeriodY, ZoomX, ZoomY, SrcRect,
                    TPoint{Source->GetWidth(), Source->GetHeight()}, OffsetX, OffsetY, WholePixelStart, t))
    return;
  // The clip is narrowed only after ZoomTilingOf accepts the tiling.
  TClipScope scope(self, visible);
  // Tiles that cannot reach the visible part draw nothing; skip them whole.
  const int64_t endX = int64_t{std::min(DestRect.Right, visible.Right)} * 65536;
  const int64_t endY = int64_t{std::min(DestRect.Bottom, visible.Bottom)} * 65536;
  // Example: p0 0, step 10 pixels, size 10, edge 35. need is 25*65536 and k is 24/10 = 2, so p
  // starts at 20*65536. Since 20 + 10 <= 35, the loop moves to 30*65536, whose tile [30, 40)
  // passes 35. The division only jumps close; the loop finishes the last steps.
  auto firstReaching = [](int64_t p0, int64_t step, int64_t size, int64_t edge) {
    // Smallest p = p0 + k * step (k >= 0) whose tile [p div 65536, + size) passes edge.
    const int64_t need = (edge - size) * 65536;  // p must exceed this (p div 65536 > edge - size - 1)
    if (p0 > need - 65536) return p0;
    const int64_t k = (need - 65536 - p0) / step;
    int64_t p = p0 + k * step;
    while (p / 65536 + size <= edge) p += step;
    return p;
  };
  for (int64_t y = firstReaching(t.Y0, t.StepY, t.TileH, visible.Top); y < endY; y += t.StepY) {
    for (int64_t x = firstReaching(t.X0, t.StepX, t.TileW, visible.Left); x < endX; x += t.StepX) {
      // Right and bottom are capped at INT32_MAX so that l + TileW cannot overflow.
      const int32_t l = static_cast<int32_t>(x / 65536), tp = static_cast<int32_t>(y / 65536);
      stretch(TRect{l, tp, static_cast<int32_t>(std::min<int64_t>(int64_t{l} + t.TileW, INT32_MAX)),
                    static_cast<int32_t>(std::min<int64_t>(int64_t{tp} + t.TileH, INT32_MAX))});
    }
  }
}

// Bounds(l, t, w, h) kept inside 32 bits: parts beyond that are far outside
// every surface.
TRect WideSafeBounds(int64_t l, int64_t t, int64_t w, int64_t h) {
  // Example: l = INT32_MAX - 5 with w = 10 gives Right INT32_MAX instead of a wrapped negative
  // value.
  auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return TRect{c(l), c(t), c(l + w), c(t + h)};
}

}  // namespace

// Each tile is a plain Draw of its wrapped source rectangle, with no flips.
void TCustomDIBX::TileDraw(const TRect& DestRect, int32_t HGap, int32_t VGap, TCustomDIBX* Source,
                           const TRect& SrcRect, bool UseKey, int32_t OffsetX, int32_t OffsetY) {
  RunTiles(*this, DestRect, HGap, VGap, Source, SrcRect, OffsetX, OffsetY,
           [&](int32_t x, int32_t y, const TRect& r) { Draw(x, y, Source, r, UseKey, false, false); });
}

void TCustomDIBX::TileDrawAlpha(const TRect& DestRect, int32_t HGap, int32_t VGap,
                                TCustomDIBX* Source, const TRect& SrcRect, bool UseKey,
                                int32_t Alpha, int32_t OffsetX, int32_t OffsetY) {
  RunTiles(*this, DestRect, HGap, VGap, Source, SrcRect, OffsetX, OffsetY,
           [&](int32_t x, int32_t y, const TRect& r) {
             DrawAlpha(x, y, Source, r, UseKey, false, false, Alpha);
           });
}

void TCustomDIBX::TileDrawAdd(const TRect& DestRect, int32_t HGap, int32_t VGap,
                              TCustomDIBX* Source, const TRect& SrcRect, bool UseKey,
                              int32_t Level, int32_t OffsetX, int32_t OffsetY) {
  RunTiles(*this, DestRect, HGap, VGap, Source, SrcRect, OffsetX, OffsetY,
           [&](int32_t x, int32_t y, const TRect& r) {
             DrawAdd(x, y, Source, r, UseKey, false, false, Level);
           });
}

void TCustomDIBX::TileDrawMask(const TRect& DestRect, int32_t HGap, int32_t VGap,
                               TCustomDIBX* Source, const TRect& SrcRect, TCustomDIBX* Mask,
                               int32_t OffsetX, int32_t OffsetY) {
  RunTiles(*this, DestRect, HGap, VGap, Source, SrcRect, OffsetX, OffsetY,
           [&](int32_t x, int32_t y, const TRect& r) { DrawMask(x, y, Source, r, false, false, Mask); });
}

void TCustomDIBX::TileDrawAlphaMask(const TRect& DestRect, int32_t HGap, int32_t VGap,
                                    TCustomDIBX* Source, const TRect& SrcRect, TCustomDIBX* Mask,
                                    int32_t Alpha, int32_t OffsetX, int32_t OffsetY) {
  RunTiles(*this, DestRect, HGap, VGap, Source, SrcRect, OffsetX, OffsetY,
           [&](int32_t x, int32_t y, const TRect& r) {
             DrawAlphaMask(x, y, Source, r, false, false, Mask, Alpha);
           });
}

void TCustomDIBX::TileDrawAddMask(const TRect& DestRect, int32_t HGap, int32_t VGap,
                                  TCustomDIBX* Source, const TRect& SrcRect, TCustomDIBX* Mask,
                                  int32_t Level, int32_t OffsetX, int32_t OffsetY) {
  RunTiles(*this, DestRect, HGap, VGap, Source, SrcRect, OffsetX, OffsetY,
           [&](int32_t x, int32_t y, const TRect& r) {
             DrawAddMask(x, y, Source, r, false, false, Mask, Level);
           });
}

void TCustomDIBX::TileStretchDraw(const TRect& DestRect, int32_t PeriodX, int32_t PeriodY,
                                  long double ZoomX, long double ZoomY, TCustomDIBX* Source,
                                  const TRect& SrcRect, bool UseKey, bool FlipX, bool FlipY,
                                  int32_t Alpha, int32_t OffsetX, int32_t OffsetY) {
  // Alpha below 256 blends. From 256 upward the tile adds at level Alpha & 255, so 256 gives level
  // 0, which RunStretch draws as nothing.
  RunZoomTiles(*this, DestRect, PeriodX, PeriodY, ZoomX, ZoomY, Source, SrcRect, OffsetX, OffsetY,
               false, [&](const TRect& tile) {
                 if (Alpha < 256)
                   StretchDrawAlpha(tile, Source, SrcRect, UseKey, FlipX, FlipY, Alpha);
                 else
                   StretchDrawAdd(tile, Source, SrcRect, UseKey, FlipX, FlipY, Alpha & 255);
               });
}

void TCustomDIBX::TileStretchDrawMask(const TRect& DestRect, int32_t PeriodX, int32_t PeriodY,
                                      long double ZoomX, long double ZoomY, TCustomDIBX* Source,
                                      const TRect& SrcRect, TCustomDIBX* Mask, bool FlipX,
                                      bool FlipY, int32_t Alpha, int32_t OffsetX,
                                      int32_t OffsetY) {
  // Masked zoom tiling starts on whole pixels, unlike TileStretchDraw.
  RunZoomTiles(*this, DestRect, PeriodX, PeriodY, ZoomX, ZoomY, Source, SrcRect, OffsetX, OffsetY,
               true, [&](const TRect& tile) {
                 if (Alpha < 256)
                   StretchDrawAlphaMask(tile, Source, SrcRect, FlipX, FlipY, Mask, Alpha);
                 else
                   StretchDrawAddMask(tile, Source, SrcRect, FlipX, FlipY, Mask, Alpha & 255);
               });
}

void TCustomDIBX::PatternFrameRect(const TRect& Rect, int32_t Width, TCustomDIBX* Pattern,
                                   const TRect& PatternRect, bool Flag, int32_t OffsetX,
                                   int32_t OffsetY) {
  const int64_t l = Rect.Left, t = Rect.Top, r = Rect.Right, b = Rect.Bottom, w = Width;
  // Top and bottom strips span the full width, and left and right strips the full height, so the
  // corners are covered twice. Each strip is a PatternFillRect with the same offsets.
  const TRect strips[4] = {WideSafeBounds(l, t, r - l, w), WideSafeBounds(l, b - w, r - l, w),
                           WideSafeBounds(l, t, w, b - t), WideSafeBounds(r - w, t, w, b - t)};
  for (const TRect& s : strips) PatternFillRect(s, Pattern, OffsetX, OffsetY, false, false);
}

void TCustomDIBX::DrawPalette16(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                                bool UseKey, bool FlipX, bool FlipY, int32_t Alpha,
                                std::span<const int32_t, 16> Colors) {
  // Alpha 0 draws nothing, as everywhere else.
  if (!Source || Alpha <= 0) return;
  // Only 15- and 16-bit destinations, or 32-bit ones while UseMMX is set, are drawn, and only from
  // 4-bit sources.
  const int32_t bits = GetBitCount();
  const bool wide = bits == 32 && UseMMX;
  if (bits != 15 && bits != 16 && !wide) return;
  if (Source->GetBitCount() != 4) return;
  // The destination is the source rectangle's size placed at (X, Y); ClipBlitRects trims it and
  // the source together, taking the flips into account.
  TRect dest = WideSafeBounds(X, Y, int64_t{SrcRect.Right} - SrcRect.Left,
                          int64_t{SrcRect.Bottom} - SrcRect.Top);
  TRect src = SrcRect;
  if (!ClipBlitRects(dest, src, FlipX, FlipY)) return;
  rows::TViewLock dl(this);
  if (!dl.Ok()) return;
  rows::TViewLock sl(Source);
  if (!sl.Ok()) return;
  const rows::PixelView& d = dl.View();
  const rows::PixelView& s = sl.View();
  const int32_t key = Source->ColorKey;
  const int64_t sx0 = FlipX ? int64_t{src.Right} - 1 : src.Left;
  const int64_t sy0 = FlipY ? int64_t{src.Bottom} - 1 : src.Top;
  // Mirrored axes start at the far source edge and step -1.
  const int32_t dx = FlipX ? -1 : 1, dy = FlipY ? -1 : 1;
  const int32_t n = dest.Right - dest.Left;
  // Per row: the table colour of every pixel and whether it is drawn; the
  // compositing runs on whole rows.
  std::vector<uint32_t> cv(static_cast<size_t>(n));
  std::vector<uint8_t> on(static_cast<size_t>(n));
  for (int32_t y = dest.Top; y < dest.Bottom; ++y) {
    const int64_t sy = sy0 + int64_t{y - dest.Top} * dy;
    if (sy < 0 || sy >= s.Height) continue;
    for (int32_t k = 0; k < n; ++k) {
      const int64_t sx = sx0 + int64_t{k} * dx;
      // Columns outside the picture read as index -1 and are not drawn; indices equal to the
      // colour key are not drawn either. Undrawn pixels carry colour 0.
      const int32_t i = sx >= 0 && sx < s.Width ? static_cast<int32_t>(s.Get(sx, sy)) : -1;
      on[k] = i >= 0 && i != key;
      cv[k] = on[k] ? static_cast<uint32_t>(Colors[i]) : 0;
    }
    uint8_t* drow = d.Row(y) + static_cast<intptr_t>(dest.Left) * d.Bpp();
    // Alpha goes through unlimited, so above 255 the rows add at Alpha & 255. 32-bit rows exist
    // only with UseMMX and so always take SSE2; 16-bit rows choose by UseMMX.
    if (wide)
      rows::Palette16Row32Sse2(drow, n, cv.data(), on.data(), Alpha);
    else if (UseMMX)
      rows::Palette16Row16Sse2(drow, n, cv.data(), on.data(), Alpha, d.M);
    else
      rows::Palette16Row16Scalar(drow, n, cv.data(), on.data(), Alpha, d.M);
  }
}

void TCustomDIBX::DrawPaletteAdd(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                                 int32_t MinIndex, bool FlipX, bool FlipY, int32_t Level,
                                 std::span<const int32_t, 256> Colors) {
  if (!Source || Level <= 0) return;
  // The level is capped at 255, and the source must be 8-bit.
  const uint32_t level = static_cast<uint32_t>(std::min(Level, 255));
  if (Source->GetBitCount() != 8) return;
  TRect dest = WideSafeBounds(X, Y, int64_t{SrcRect.Right} - SrcRect.Left,
                          int64_t{SrcRect.Bottom} - SrcRect.Top);
  TRect src = SrcRect;
  if (!ClipBlitRects(dest, src, FlipX, FlipY)) return;
  // Source pixels outside the picture have no index: keep to it.
  if (src.Left < 0 || src.Top < 0 || src.Right > Source->GetWidth() ||
      src.Bottom > Source->GetHeight()) {
    // Example: src Left -2, Right 6, unflipped dest Left 10. inside.Left is 0 and cutL is 2, so
    // dest Left becomes 12. Under FlipX the same cut removes destination columns on the right
    // instead.
    const TRect inside{std::max(src.Left, 0), std::max(src.Top, 0),
                       std::min(src.Right, Source->GetWidth()), std::min(src.Bottom, Source->GetHeight())};
    if (inside.Left >= inside.Right || inside.Top >= inside.Bottom) return;
    // Move the destination with the trimmed source (mirrored axes trim the
    // opposite side).
    const int64_t cutL = int64_t{inside.Left} - src.Left, cutR = int64_t{src.Right} - inside.Right;
    const int64_t cutT = int64_t{inside.Top} - src.Top, cutB = int64_t{src.Bottom} - inside.Bottom;
    // The clipped destination has the source's size, so the cuts keep it
    // inside the surface.
    dest.Left = static_cast<int32_t>(dest.Left + (FlipX ? cutR : cutL));
    dest.Right = static_cast<int32_t>(dest.Right - (FlipX ? cutL : cutR));
    dest.Top = static_cast<int32_t>(dest.Top + (FlipY ? cutB : cutT));
    dest.Bottom = static_cast<int32_t>(dest.Bottom - (FlipY ? cutT : cutB));
    src = inside;
  }
  // Rows below read the source by the destination's size.
  if (int64_t{dest.Right} - dest.Left != int64_t{src.Right} - src.Left ||
      int64_t{dest.Bottom} - dest.Top != int64_t{src.Bottom} - src.Top)
    return;
  rows::TViewLock dl(this);
  if (!dl.Ok()) return;
  rows::TViewLock sl(Source);
  if (!sl.Ok()) return;
  const rows::PixelView& d = dl.View();
  const rows::PixelView& s = sl.View();
  const int32_t bits = d.Bits;
  // sx0 is the first source column read; step -1 walks backwards under FlipX.
  const int32_t sx0 = FlipX ? src.Right - 1 : src.Left;
  const int32_t sy0 = FlipY ? src.Bottom - 1 : src.Top;
  const intptr_t step = FlipX ? -1 : 1;
  const int32_t n = dest.Right - dest.Left;
  // The SSE2 rows need 15-, 16- or 32-bit destinations. Other depths, or UseMMX off, take the
  // per-pixel loop through Get/Set with the destination masks.
  if (UseMMX && (bits == 15 || bits == 16 || bits == 32)) {
    for (int32_t y = dest.Top; y < dest.Bottom; ++y) {
      const int32_t sy = sy0 + (FlipY ? -(y - dest.Top) : (y - dest.Top));
      uint8_t* drow = d.Row(y) + static_cast<intptr_t>(dest.Left) * d.Bpp();
      // One byte per index, so the row pointer can start at column sx0 directly.
      const uint8_t* srow = s.Row(sy) + sx0;
      if (bits == 32)
        rows::PaletteAddRow32Sse2(drow, n, srow, step, Colors.data(), MinIndex, level);
      else
        rows::PaletteAddRow16Sse2(drow, n, srow, step, Colors.data(), MinIndex, level, d.M);
    }
    return;
  }
  for (int32_t y = dest.Top; y < dest.Bottom; ++y) {
    const int32_t sy = sy0 + (FlipY ? -(y - dest.Top) : (y - dest.Top));
    for (int32_t x = dest.Left; x < dest.Right; ++x) {
      const int32_t i = static_cast<int32_t>(s.Get(sx0 + step * (x - dest.Left), sy));
      if (i < MinIndex || i > 255) continue;
      d.Set(x, y, rows::AddMasked(static_cast<uint32_t>(Colors[i]), d.Get(x, y), level, d.M));
    }
  }
}

void TCustomDIBX::StretchDrawPaletteAdd(const TRect& DestRect, TCustomDIBX* Source,
                                        const TRect& SrcRect, int32_t MinIndex, bool FlipX,
                                        bool FlipY, int32_t Level,
                                        std::span<const int32_t, 256> Colors) {
  // Runs only with UseMMX, on 15-, 16- or 32-bit destinations and 8-bit sources, but composites
  // pixel by pixel with the scalar rules.
  if (!Source || Level <= 0 || !UseMMX) return;
  const uint32_t level = static_cast<uint32_t>(std::min(Level, 255));
  const int32_t bits = GetBitCount();
  if (bits != 15 && bits != 16 && bits != 32) return;
  if (Source->GetBitCount() != 8) return;
  if (SrcRect.Right <= SrcRect.Left || SrcRect.Bottom <= SrcRect.Top) return;
  TRect dest = DestRect, src = SrcRect;
  double fracX, fracY, scaleX, scaleY;
  // Shares ClipStretch with the stretched draws and, like their per-pixel path, samples at the
  // left and top edges with no half step.
  if (!ClipStretch(dest, src, fracY, fracX, scaleY, scaleX, FlipY, FlipX)) return;
  rows::TViewLock dl(this);
  if (!dl.Ok()) return;
  rows::TViewLock sl(Source);
  if (!sl.Ok()) return;
  const rows::PixelView& d = dl.View();
  const rows::PixelView& s = sl.View();
  const int64_t stepX = Fixed16Trunc(scaleX), stepY = Fixed16Trunc(scaleY);
  const int64_t fx = Fixed16Trunc(fracX), fy = Fixed16Trunc(fracY);
  // Mirrored axes start one pixel in from the far edge and subtract the cut fraction.
  int64_t u = (FlipX ? int64_t{src.Right} - 1 : src.Left) * 65536 + (FlipX ? -fx : fx);
  int64_t v = (FlipY ? int64_t{src.Bottom} - 1 : src.Top) * 65536 + (FlipY ? -fy : fy);
  const int32_t width = dest.Right - dest.Left;
  // One entry per destination column (no fixed 1,280-column limit); columns
  // outside the source are left out.
  rows::TColumnTable cols(width);
  // Example: stepX 32768 (0.5), src Left 4, no cut: the columns read are 4, 4, 5, 5, and so on.
  // Columns outside the source are stored as -1 and skipped below.
  for (int32_t i = 0; i < width; ++i, u += stepX) {
    const int64_t c = u / 65536;
    cols[i] = c >= 0 && c < s.Width ? static_cast<int32_t>(c) : -1;
  }
  for (int32_t y = dest.Top; y < dest.Bottom; ++y, v += stepY) {
    const int64_t sy = v >> 16;
    if (sy < 0 || sy >= s.Height) continue;
    const uint8_t* srow = s.Row(sy);
    uint8_t* drow = d.Row(y) + static_cast<intptr_t>(dest.Left) * d.Bpp();
    for (int32_t i = 0; i < width; ++i) {
      if (cols[i] < 0) continue;
      const int32_t k = srow[cols[i]];
      if (k < MinIndex) continue;
      uint8_t* dp = drow + static_cast<intptr_t>(i) * d.Bpp();
      // 32-bit pixels add all four bytes. 16-bit ones add the colour's low 16 bits through the
      // destination masks. memcpy keeps the unaligned reads and writes defined.
      if (bits == 32) {
        uint32_t old;
        std::memcpy(&old, dp, 4);
        const uint32_t out = rows::Add32(static_cast<uint32_t>(Colors[k]), old, level);
        std::memcpy(dp, &out, 4);
      } else {
        uint16_t old;
        std::memcpy(&old, dp, 2);
        const uint16_t out = static_cast<uint16_t>(
            rows::AddMasked(static_cast<uint32_t>(Colors[k]) & 0xFFFF, old, level, d.M));
        std::memcpy(dp, &out, 2);
      }
    }
  }
}

}  // namespace vesk
