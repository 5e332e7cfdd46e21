/*
 * Clips tiled pattern fills and integer-factor reduced draws, and runs both on locked PixelViews.
 * Each member at the end takes the clip rectangle, locks the destination and its sources with
 * TViewLock, and hands the views to a rows:: routine. That routine clips to the view and does all
 * phase, stepping and blending work. Clipping always moves the pattern offsets or the source
 * rectangle by the amount cut from the destination, so the pixels that stay visible do not shift.
 * The reduced draws average each Factor x Factor source block into one destination pixel, counting
 * pixels outside the picture as transparent.
 */
#include "imaging/dibx_pattern.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "imaging/dibx.h"

namespace vesk {

namespace {

// The sum is taken in unsigned 32 bits, so it wraps instead of overflowing. Example: INT32_MAX + 1
// gives INT32_MIN.
int32_t AddWrap(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// a mod m in 0 .. m - 1 (m > 0).
int64_t ModPos(int64_t a, int64_t m) {
  // Example: ModPos(-3, 5) = 2, where % alone gives -3.
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

// Offsets come Y first, then X. Cutting n pixels off the left or top adds n to that offset, so the
// pattern phase at the new edge stays the same; cuts on the right and bottom leave the phase
// unchanged.
bool ClipPatternRectTo(const TRect& Clip, TRect& Rect, int32_t& OffsetY, int32_t& OffsetX) {
  if (Rect.Left < Clip.Left) {
    OffsetX = AddWrap(OffsetX, int64_t{Clip.Left} - Rect.Left);
    Rect.Left = Clip.Left;
  }
  if (Rect.Top < Clip.Top) {
    OffsetY = AddWrap(OffsetY, int64_t{Clip.Top} - Rect.Top);
    Rect.Top = Clip.Top;
  }
  if (Rect.Right > Clip.Right) Rect.Right = Clip.Right;
  if (Rect.Bottom > Clip.Bottom) Rect.Bottom = Clip.Bottom;
  // The clipped rectangle decides: an unclipped test let negative runs through.
  return Rect.Left < Rect.Right && Rect.Top < Rect.Bottom;
}

// Ratios are the source size divided by the destination size, truncated, and both are 0 when the
// destination is empty. Each destination pixel cut removes that many source pixels from the
// matching source edge, or the opposite edge under a flip. Example: Dest 0..10, Src 0..40 gives rx
// = 4; clipping the left edge to 3 sets Src.Left = 12.
bool ClipReducedTo(const TRect& Clip, TRect& DestRect, TRect& SrcRect, int32_t& RatioY,
                   int32_t& RatioX, bool FlipY, bool FlipX) {
  const int64_t dw = int64_t{DestRect.Right} - DestRect.Left;
  const int64_t dh = int64_t{DestRect.Bottom} - DestRect.Top;
  RatioX = 0;
  RatioY = 0;
  if (dw < 1 || dh < 1) return false;
  const int64_t rx = (int64_t{SrcRect.Right} - SrcRect.Left) / dw;
  const int64_t ry = (int64_t{SrcRect.Bottom} - SrcRect.Top) / dh;
  RatioX = static_cast<int32_t>(rx);
  RatioY = static_cast<int32_t>(ry);
  auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  if (DestRect.Left < Clip.Left) {
    const int64_t k = (int64_t{Clip.Left} - DestRect.Left) * rx;
    if (FlipX) SrcRect.Right = wrap(SrcRect.Right - k); else SrcRect.Left = wrap(SrcRect.Left + k);
    DestRect.Left = Clip.Left;
  }
  if (DestRect.Top < Clip.Top) {
    const int64_t k = (int64_t{Clip.Top} - DestRect.Top) * ry;
    if (FlipY) SrcRect.Bottom = wrap(SrcRect.Bottom - k); else SrcRect.Top = wrap(SrcRect.Top + k);
    DestRect.Top = Clip.Top;
  }
  if (DestRect.Right > Clip.Right) {
    const int64_t k = (int64_t{DestRect.Right} - Clip.Right) * rx;
    if (FlipX) SrcRect.Left = wrap(SrcRect.Left + k); else SrcRect.Right = wrap(SrcRect.Right - k);
    DestRect.Right = Clip.Right;
  }
  if (DestRect.Bottom > Clip.Bottom) {
    const int64_t k = (int64_t{DestRect.Bottom} - Clip.Bottom) * ry;
    if (FlipY) SrcRect.Top = wrap(SrcRect.Top + k); else SrcRect.Bottom = wrap(SrcRect.Bottom - k);
    DestRect.Bottom = Clip.Bottom;
  }
  return DestRect.Left < DestRect.Right && DestRect.Top < DestRect.Bottom;
}

namespace rows {

namespace {

// The caller's clip rectangle is limited to the view's own bounds.
bool ClipToView(const PixelView& dst, const TRect& Clip, TRect& clip) {
  return IntersectRect(clip, Clip, TRect{0, 0, dst.Width, dst.Height});
}

}  // namespace

void PatternFillViews(const PixelView& dst, const TRect& Clip, TRect Rect, const PixelView& pat,
                      int32_t OffsetX, int32_t OffsetY, bool FlipX, bool FlipY) {
  const int64_t w = pat.Width, h = pat.Height;
  if (w <= 0 || h <= 0) return;  // an empty pattern has no phase
  TRect clip;
  if (!ClipToView(dst, Clip, clip) || !ClipPatternRectTo(clip, Rect, OffsetY, OffsetX)) return;
  // After clipping, OffsetX mod w is the pattern column at Rect.Left. Example: w = 8, OffsetX = -3
  // gives c0 = 5, or 2 under FlipX, which then walks leftward.
  int64_t c0 = ModPos(OffsetX, w), r0 = ModPos(OffsetY, h);
  if (FlipX) c0 = w - 1 - c0;
  if (FlipY) r0 = h - 1 - r0;
  const int32_t width = Rect.Right - Rect.Left;
  // Raw run copies only at 15, 16 and 32 bits with equal pixel sizes; everything else goes pixel
  // by pixel through Get/Set.
  const bool runs = (dst.Bits == 15 || dst.Bits == 16 || dst.Bits == 32) && pat.Bpp() == dst.Bpp();
  const int32_t bpp = dst.Bpp();
  int64_t pr = r0;
  for (int32_t y = Rect.Top; y < Rect.Bottom; ++y) {
    if (runs) {
      uint8_t* d = dst.Row(y) + static_cast<intptr_t>(Rect.Left) * bpp;
      const uint8_t* prow = pat.Row(pr);
      int32_t done = 0;
      int64_t c = c0;
      while (done < width) {
        // A run goes to the pattern's edge in the walking direction.
        const int64_t room = FlipX ? c + 1 : w - c;
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(room, width - done));
        if (!FlipX) {
          std::memcpy(d + static_cast<intptr_t>(done) * bpp, prow + c * bpp,
                      static_cast<size_t>(n) * bpp);
        } else {
          for (int32_t k = 0; k < n; ++k)
            std::memcpy(d + static_cast<intptr_t>(done + k) * bpp, prow + (c - k) * bpp, bpp);
        }
        done += n;
        c = FlipX ? w - 1 : 0;
      }
    } else {
      int64_t c = c0;
      for (int32_t x = Rect.Left; x < Rect.Right; ++x) {
        dst.Set(x, y, pat.Get(c, pr));
        c = FlipX ? (c == 0 ? w - 1 : c - 1) : (c + 1 == w ? 0 : c + 1);
      }
    }
    // The pattern row wraps at either end.
    pr = FlipY ? (pr == 0 ? h - 1 : pr - 1) : (pr + 1 == h ? 0 : pr + 1);
  }
}

namespace {

// Start phase of a zoomed pattern axis in 16.16, inside [0, size * 65536).
int64_t ZoomPhase(int64_t size, long double zoom, int32_t offset, bool flip) {
  // The offset is divided by size * zoom / 256, and only the fraction of that quotient, times
  // size, becomes the phase. Example: size 3, zoom 1, offset 1 gives t of about 85.33 and phase
  // 1.0, so start is 65536; offset -1 gives -1 + 3 = 2.0.
  const long double p = size * zoom / 256.0L;
  const long double t = offset / p;
  const long double frac = t - std::trunc(t);
  long double phase = frac * size;
  if (offset < 0) phase += size;
  if (flip) phase = size - phase;
  if (phase >= size) phase -= size;
  // A NaN phase fails the self-comparison and falls back to 0.
  if (!(phase == phase)) phase = 0;
  int64_t start = static_cast<int64_t>(std::nearbyint(phase * 65536.0L));
  return ModPos(start, size * 65536);
}

int64_t ZoomStep(int64_t size, long double zoom, bool flip) {
  // The 16.16 source step per destination pixel is 65536 / zoom, capped at one full pattern width.
  // Example: zoom 2 gives 32768, half a source pixel per destination pixel.
  long double q = 65536.0L / zoom;
  int64_t step = q >= static_cast<long double>(size * 65536) ? size * 65536 : static_cast<int64_t>(q);
  return flip ? -step : step;
}

}  // namespace

void PatternFillZoomViews(const PixelView& dst, const TRect& Clip, TRect Rect,
                          const PixelView& pat, long double ZoomX, long double ZoomY,
                          int32_t OffsetX, int32_t OffsetY, uint32_t Key, bool UseKey, bool FlipX,
                          bool FlipY, const PixelView* mask, int32_t Alpha, bool RowPaths) {
  StretchRow op;
  if (Alpha <= 0) return;
  // Alpha 1..255 blends, and 256..511 adds with weight Alpha - 256, capped at 255. Exactly 256
  // gives weight 0 and draws nothing.
  const bool additive = Alpha >= 256;
  op.Alpha = additive ? std::min(Alpha - 256, 255) : std::min(Alpha, 255);
  if (op.Alpha == 0) return;
  op.Op = mask ? (additive ? StretchOp::AddMask : StretchOp::AlphaMask)
               : (additive ? StretchOp::Add : StretchOp::Alpha);
  // With a mask the key is switched off and the mask alone decides coverage.
  op.Key = mask ? 0xFFFFFFFFu : Key;
  op.UseKey = !mask && UseKey;
  op.M = dst.M;
  const int64_t w = pat.Width, h = pat.Height;
  if (w <= 0 || h <= 0) return;
  // Zooms must be positive and finite; the negated tests also reject NaN.
  if (!(ZoomX > 0) || !(ZoomY > 0) || !std::isfinite(ZoomX) || !std::isfinite(ZoomY)) return;
  TRect clip;
  if (!ClipToView(dst, Clip, clip) || !ClipPatternRectTo(clip, Rect, OffsetY, OffsetX)) return;
  const int64_t stepX = ZoomStep(w, ZoomX, FlipX), stepY = ZoomStep(h, ZoomY, FlipY);
  const int64_t startX = ZoomPhase(w, ZoomX, OffsetX, FlipX);
  const int64_t startY = ZoomPhase(h, ZoomY, OffsetY, FlipY);
  const int64_t wf = w * 65536, hf = h * 65536;
  const int32_t width = Rect.Right - Rect.Left;

  const bool rowDepth = dst.Bits == 15 || dst.Bits == 16 || dst.Bits == 32;
  // Mask rows are indexed by pattern row and column, so the mask must be 8-bit and at least as
  // large as the pattern.
  const bool maskOk = !mask || (mask->Bits == 8 && mask->Width >= w && mask->Height >= h);
  if (RowPaths && rowDepth && pat.Bpp() == dst.Bpp() && maskOk) {
    // The pattern column for each destination column is computed once and shared by every row. A
    // single add or subtract keeps x16 wrapped because the step never exceeds one pattern width.
    TColumnTable cols(width);
    int64_t x16 = startX;
    for (int32_t i = 0; i < width; ++i) {
      cols[i] = static_cast<int32_t>(x16 >> 16);
      x16 += stepX;
      if (x16 >= wf) x16 -= wf;
      if (x16 < 0) x16 += wf;
    }
    int64_t y16 = startY;
    const int32_t bpp = dst.Bpp();
    for (int32_t y = Rect.Top; y < Rect.Bottom; ++y) {
      const int64_t sy = y16 >> 16;
      StretchRowRun(op, dst.Bits, true, dst.Row(y) + static_cast<intptr_t>(Rect.Left) * bpp, width,
                    pat.Row(sy), cols.Data(), mask ? mask->Row(sy) : nullptr);
      y16 += stepY;
      if (y16 >= hf) y16 -= hf;
      if (y16 < 0) y16 += hf;
    }
    return;
  }
  // Generic path: wraps with ModPos at every pixel, weighs by the mask's low byte, and
  // ComposeGeneric decides whether the pixel is written.
  int64_t y16 = startY;
  for (int32_t y = Rect.Top; y < Rect.Bottom; ++y, y16 += stepY) {
    const int64_t sy = ModPos(y16 >> 16, h);
    int64_t x16 = startX;
    for (int32_t x = Rect.Left; x < Rect.Right; ++x, x16 += stepX) {
      const int64_t sx = ModPos(x16 >> 16, w);
      const uint32_t s = pat.Get(sx, sy);
      const uint32_t wt = mask ? (mask->Get(sx, sy) & 0xFF) : 255;
      bool write;
      const uint32_t c = ComposeGeneric(op, dst.M, s, dst.Get(x, y), wt, write);
      if (write) dst.Set(x, y, c);
    }
  }
}

namespace {

// Steps k in [0, factor) with p0 + k * d inside [0, size), d = +-1, as
// [lo, hi).
void StepsInside(int64_t p0, int32_t d, int64_t size, int32_t factor, int64_t& lo, int64_t& hi) {
  // Example: p0 = -2, d = 1, size 5, factor 4 gives [2, 4), positions 0 and 1. Example: p0 = 6, d
  // = -1 gives [2, 4), positions 4 and 3.
  lo = d > 0 ? -p0 : p0 - size + 1;
  hi = d > 0 ? size - p0 : p0 + 1;
  lo = std::max<int64_t>(lo, 0);
  hi = std::min<int64_t>(hi, factor);
}

// One destination pixel's block walk: Factor columns from sx0 stepping dx,
// Factor rows from sy0 stepping dy. Pixels outside the picture count as
// uncovered (transparent); only the part inside is walked, so a huge factor
// over a rectangle far beyond the picture costs nothing.
template <typename F>
void WalkBlock(const PixelView& src, int64_t sx0, int64_t sy0, int32_t dx, int32_t dy,
               int32_t factor, F&& f) {
  int64_t i0, i1, j0, j1;
  // The walked ranges are limited to steps that stay inside the picture on each axis.
  StepsInside(sx0, dx, src.Width, factor, i0, i1);
  StepsInside(sy0, dy, src.Height, factor, j0, j1);
  for (int64_t j = j0; j < j1; ++j) {
    const int64_t sy = sy0 + j * dy;
    for (int64_t i = i0; i < i1; ++i) f(src.Get(sx0 + i * dx, sy));
  }
}

// The 64-bit value is truncated to 32 bits and only the field's bits are kept.
uint32_t Masked16(uint64_t v, uint32_t m) { return static_cast<uint32_t>(v) & m; }

}  // namespace

void DrawMonoReducedViews(const PixelView& dst, const TRect& Clip, int32_t X, int32_t Y,
                          const PixelView& src, TRect SrcRect, uint32_t Color, bool FlipX,
                          bool FlipY, int32_t Alpha, int32_t Factor) {
  // Needs a 1-bit source and a 15, 16 or 32-bit destination.
  if (Factor <= 0 || Alpha <= 0 || src.Bits != 1) return;
  const int32_t bits = dst.Bits;
  if (bits != 15 && bits != 16 && bits != 32) return;
  const int64_t sw = int64_t{SrcRect.Right} - SrcRect.Left, sh = int64_t{SrcRect.Bottom} - SrcRect.Top;
  if (sw <= 0 || sh <= 0) return;
  TRect clip;
  if (!ClipToView(dst, Clip, clip)) return;
  // Each destination pixel takes Factor source pixels per axis, and remainders are dropped; the
  // check below rejects an edge past INT32_MAX.
  TRect dest{X, Y, static_cast<int32_t>(X + sw / Factor), static_cast<int32_t>(Y + sh / Factor)};
  if (int64_t{X} + sw / Factor > INT32_MAX || int64_t{Y} + sh / Factor > INT32_MAX) return;
  int32_t rx, ry;
  if (!ClipReducedTo(clip, dest, SrcRect, ry, rx, FlipY, FlipX)) return;
  const uint64_t area = static_cast<uint64_t>(Factor) * Factor;
  const int32_t dx = FlipX ? -1 : 1, dy = FlipY ? -1 : 1;
  const int64_t col0 = FlipX ? int64_t{SrcRect.Right} - 1 : SrcRect.Left;
  const int64_t row0 = FlipY ? int64_t{SrcRect.Bottom} - 1 : SrcRect.Top;
  for (int32_t y = dest.Top; y < dest.Bottom; ++y) {
    const int64_t sy0 = row0 + int64_t{y - dest.Top} * Factor * dy;
    for (int32_t x = dest.Left; x < dest.Right; ++x) {
      const int64_t sx0 = col0 + int64_t{x - dest.Left} * Factor * dx;
      uint64_t count = 0;
      // Source pixels of value 0 count as covered by Color.
      WalkBlock(src, sx0, sy0, dx, dy, Factor, [&](uint32_t v) { count += (v == 0); });
      // Below full alpha the coverage is scaled by Alpha / 256.
      if (Alpha < 255 && count > 0) count = (count * static_cast<uint64_t>(Alpha)) >> 8;
      const uint32_t d = dst.Get(x, y);
      uint32_t out = 0;
      if (bits == 32) {
        for (int sh8 = 0; sh8 < 32; sh8 += 8) {
          const uint64_t cb = (Color >> sh8) & 0xFF, db = (d >> sh8) & 0xFF;
          // Color weighs count and the destination weighs area - count, shifted by 4. With Factor
          // 4 (area 16) and count 8 this is the plain average of the two bytes.
          const uint64_t v = (cb * count + db * (area - count)) >> 4;
          out |= static_cast<uint32_t>(v > 255 ? 255 : v) << sh8;
        }
      } else {
        // At 15 and 16 bits each colour field is weighed in place and masked back to its bits.
        for (uint32_t m : {dst.M.R, dst.M.G, dst.M.B})
          out |= Masked16(((Color & m) * count + uint64_t{d & m} * (area - count)) >> 4, m);
      }
      dst.Set(x, y, out);
    }
  }
}

void DrawGrayReducedViews(const PixelView& dst, const TRect& Clip, int32_t X, int32_t Y,
                          const PixelView& src, TRect SrcRect, const uint32_t Colors[3],
                          bool FlipX, bool FlipY, int32_t Alpha, int32_t Factor) {
  // Needs a 4-bit source; only the low two bits of each pixel are used, with 0 transparent and
  // 1..3 choosing Colors[0..2].
  if (Factor <= 0 || Alpha <= 0 || src.Bits != 4) return;
  const int32_t bits = dst.Bits;
  if (bits != 15 && bits != 16 && bits != 32) return;
  const int64_t sw = int64_t{SrcRect.Right} - SrcRect.Left, sh = int64_t{SrcRect.Bottom} - SrcRect.Top;
  if (sw <= 0 || sh <= 0) return;
  if (int64_t{X} + sw / Factor > INT32_MAX || int64_t{Y} + sh / Factor > INT32_MAX) return;
  TRect clip;
  if (!ClipToView(dst, Clip, clip)) return;
  TRect dest{X, Y, static_cast<int32_t>(X + sw / Factor), static_cast<int32_t>(Y + sh / Factor)};
  int32_t rx, ry;
  if (!ClipReducedTo(clip, dest, SrcRect, ry, rx, FlipY, FlipX)) return;
  const uint64_t area = static_cast<uint64_t>(Factor) * Factor;
  const uint64_t full = area * 256;
  // The divisor is the largest power of two not above full. Example: Factor 2 gives full = 1024
  // and shift 10, an exact division.
  int shift = 0;
  while ((full >> (shift + 1)) != 0) ++shift;  // Trunc(log2(Factor^2 * 256))
  // Alpha above 255 selects the additive mode, with the weight taken from Alpha's low byte.
  const uint64_t wa = static_cast<uint64_t>(Alpha & 255);
  const bool additive = Alpha > 255;
  const int32_t dx = FlipX ? -1 : 1, dy = FlipY ? -1 : 1;
  const int64_t col0 = FlipX ? int64_t{SrcRect.Right} - 1 : SrcRect.Left;
  const int64_t row0 = FlipY ? int64_t{SrcRect.Bottom} - 1 : SrcRect.Top;
  for (int32_t y = dest.Top; y < dest.Bottom; ++y) {
    const int64_t sy0 = row0 + int64_t{y - dest.Top} * Factor * dy;
    for (int32_t x = dest.Left; x < dest.Right; ++x) {
      const int64_t sx0 = col0 + int64_t{x - dest.Left} * Factor * dx;
      uint64_t k[4] = {0, 0, 0, 0};
      uint64_t seen = 0;
      WalkBlock(src, sx0, sy0, dx, dy, Factor, [&](uint32_t v) {
        ++k[v & 3];
        ++seen;
      });
      k[0] += area - seen;  // pixels outside the picture are transparent
      // A fully transparent block leaves the destination as it is.
      if (k[0] == area) continue;
      // At full alpha a block of a single colour is written directly.
      if (Alpha == 255 && (k[1] == area || k[2] == area)) {
        dst.Set(x, y, Colors[k[1] == area ? 0 : 1]);
        continue;
      }
      uint64_t wc[3];
      // Each colour weighs 256 per pixel at full alpha, and Alpha per pixel otherwise.
      for (int c = 0; c < 3; ++c) wc[c] = Alpha == 255 ? k[c + 1] * 256 : k[c + 1] * wa;
      // The additive mode keeps the full destination weight; the blend mode gives the destination
      // what the colours leave.
      const uint64_t wb = additive ? full : full - wc[0] - wc[1] - wc[2];
      const uint32_t d = dst.Get(x, y);
      uint32_t out = 0;
      if (bits == 32) {
        for (int sh8 = 0; sh8 < 24; sh8 += 8) {
          uint64_t sum = uint64_t{(d >> sh8) & 0xFF} * wb;
          for (int c = 0; c < 3; ++c) sum += uint64_t{(Colors[c] >> sh8) & 0xFF} * wc[c];
          const uint64_t v = sum >> shift;
          out |= static_cast<uint32_t>(v > 255 ? 255 : v) << sh8;
        }
        // The destination's top byte is kept unchanged.
        out |= d & 0xFF000000u;
      } else {
        for (uint32_t m : {dst.M.R, dst.M.G, dst.M.B}) {
          uint64_t sum = uint64_t{d & m} * wb;
          for (int c = 0; c < 3; ++c) sum += uint64_t{Colors[c] & m} * wc[c];
          // In the additive mode each field is capped so the shifted sum cannot exceed the field
          // mask.
          if (additive && sum > (uint64_t{m} << shift)) sum = uint64_t{m} << shift;
          out |= static_cast<uint32_t>(sum >> shift) & m;
        }
      }
      dst.Set(x, y, out);
    }
  }
}

}  // namespace rows

// ---------------------------------------------------------------- members

bool TCustomDIBX::ClipPatternRect(TRect& Rect, int32_t& OffsetY, int32_t& OffsetX) {
  // Clips against this surface's current clip rectangle.
  return ClipPatternRectTo(GetClipRect(), Rect, OffsetY, OffsetX);
}

bool TCustomDIBX::ClipReduced(TRect& DestRect, TRect& SrcRect, int32_t& RatioY, int32_t& RatioX,
                              bool FlipY, bool FlipX) {
  return ClipReducedTo(GetClipRect(), DestRect, SrcRect, RatioY, RatioX, FlipY, FlipX);
}

// The clip rectangle is read before locking. A failed lock on either surface cancels the fill.
void TCustomDIBX::PatternFillRect(const TRect& Rect, TCustomDIBX* Pattern, int32_t OffsetX,
                                  int32_t OffsetY, bool FlipX, bool FlipY) {
  if (!Pattern) return;
  const TRect clip = GetClipRect();
  rows::TViewLock dst(this);
  if (!dst.Ok()) return;
  rows::TViewLock pat(Pattern);
  if (!pat.Ok()) return;
  rows::PatternFillViews(dst.View(), clip, Rect, pat.View(), OffsetX, OffsetY, FlipX, FlipY);
}

void TCustomDIBX::PatternFillRectZoom(const TRect& Rect, TCustomDIBX* Pattern, long double ZoomX,
                                      long double ZoomY, int32_t OffsetX, int32_t OffsetY,
                                      bool UseKey, bool FlipX, bool FlipY, int32_t Alpha) {
  if (!Pattern || Alpha <= 0) return;
  const TRect clip = GetClipRect();
  rows::TViewLock dst(this);
  if (!dst.Ok()) return;
  rows::TViewLock pat(Pattern);
  if (!pat.Ok()) return;
  // Without UseKey the key is all ones, and UseKey is passed along as well.
  const uint32_t key = UseKey ? static_cast<uint32_t>(Pattern->ColorKey) : 0xFFFFFFFFu;
  rows::PatternFillZoomViews(dst.View(), clip, Rect, pat.View(), ZoomX, ZoomY, OffsetX, OffsetY,
                             key, UseKey, FlipX, FlipY, nullptr, Alpha, UseMMX != 0);
}

void TCustomDIBX::PatternFillRectZoomMask(const TRect& Rect, TCustomDIBX* Pattern,
                                          long double ZoomX, long double ZoomY, int32_t OffsetX,
                                          int32_t OffsetY, bool FlipX, bool FlipY,
                                          TCustomDIBX* Mask, int32_t Alpha) {
  if (!Pattern || !Mask || Alpha <= 0) return;
  const TRect clip = GetClipRect();
  rows::TViewLock dst(this);
  if (!dst.Ok()) return;
  rows::TViewLock pat(Pattern);
  if (!pat.Ok()) return;
  rows::TViewLock msk(Mask);
  if (!msk.Ok()) return;
  // Mask draws pass no key; the mask view also selects the masked blend modes.
  rows::PatternFillZoomViews(dst.View(), clip, Rect, pat.View(), ZoomX, ZoomY, OffsetX, OffsetY,
                             0xFFFFFFFFu, false, FlipX, FlipY, &msk.View(), Alpha, UseMMX != 0);
}

// A null source, Factor of zero or less, or Alpha of zero or less draws nothing.
void TCustomDIBX::DrawMonoReduced(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                                  int32_t Color, bool FlipX, bool FlipY, int32_t Alpha,
                                  int32_t Factor) {
  if (!Source || Factor <= 0 || Alpha <= 0) return;
  const TRect clip = GetClipRect();
  rows::TViewLock dst(this);
  if (!dst.Ok()) return;
  rows::TViewLock src(Source);
  if (!src.Ok()) return;
  rows::DrawMonoReducedViews(dst.View(), clip, X, Y, src.View(), SrcRect,
                             static_cast<uint32_t>(Color), FlipX, FlipY, Alpha, Factor);
}

void TCustomDIBX::DrawGrayReduced(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                                  std::span<const int32_t, 3> Colors, int32_t Color, bool FlipX,
                                  bool FlipY, int32_t Alpha, int32_t Factor) {
  if (!Source || Factor <= 0 || Alpha <= 0) return;
  const TRect clip = GetClipRect();
  rows::TViewLock dst(this);
  if (!dst.Ok()) return;
  rows::TViewLock src(Source);
  if (!src.Ok()) return;
  // The three colours are passed as raw pixel values.
  const uint32_t colors[3] = {static_cast<uint32_t>(Colors[0]), static_cast<uint32_t>(Colors[1]),
                              static_cast<uint32_t>(Colors[2])};
  rows::DrawGrayReducedViews(dst.View(), clip, X, Y, src.View(), SrcRect, colors, FlipX, FlipY,
                             Alpha, Factor);
}

}  // namespace vesk
