/*
 * Draws a source rectangle stretched onto a surface by nearest-neighbour sampling, with optional
 * mirroring, colour key or mask weights, and alpha or additive compositing. ClipStretchTo trims
 * the destination to a clip rectangle and moves the source edges to match, returning the scale and
 * the cut fractions. StretchDrawViews turns these into 16.16 steps. It then either fills a column
 * table for the row routines or sends every pixel through Get/Set. The four StretchDraw members
 * all go through RunStretch, which limits alpha to 255, chooses the key, locks destination, source
 * and mask, and passes UseMMX as both the row-path choice and the SIMD choice.
 */
#include "imaging/dibx_stretch.h"

#include <algorithm>
#include <cmath>

#include "imaging/dibx.h"

namespace vesk {

// NaN gives 0, and magnitudes are capped at 9e18 before the cast, because converting an
// out-of-range long double to int64_t is undefined. Examples: 1.5 gives 98304 and -0.75 gives
// -49152.
int64_t Fixed16Trunc(long double v) {
  long double t = v * 65536.0L;
  // Only NaN compares unequal to itself.
  if (!(t == t)) return 0;
  constexpr long double kLimit = 9.0e18L;
  if (t >= kLimit) return static_cast<int64_t>(kLimit);
  if (t <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(t);  // truncation toward zero
}

namespace {

// Whole part toward zero of a cut, in 64 bits (the cut of a non-empty result
// is always below the source size).
int64_t TruncCut(double t) {
  // Same guard as Fixed16Trunc with a 4e18 cap, so the cast only ever sees values that int64_t can
  // hold.
  if (!(t == t)) return 0;
  if (t > 4.0e18) return static_cast<int64_t>(4.0e18);
  if (t < -4.0e18) return -static_cast<int64_t>(4.0e18);
  return static_cast<int64_t>(t);
}

// Keeps the low 32 bits through an unsigned cast, so the narrowing is defined for any 64-bit
// value.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

bool ClipStretchTo(const TRect& Clip, TRect& DestRect, TRect& SrcRect, double& FracY,
                   double& FracX, double& ScaleY, double& ScaleX, bool FlipY, bool FlipX) {
  FracX = 0;
  FracY = 0;
  // Sizes are taken in 64 bits so that Right - Left cannot overflow for extreme coordinates. Only
  // the destination size is checked below.
  const int64_t sw = int64_t{SrcRect.Right} - SrcRect.Left;
  const int64_t sh = int64_t{SrcRect.Bottom} - SrcRect.Top;
  const int64_t dw = int64_t{DestRect.Right} - DestRect.Left;
  const int64_t dh = int64_t{DestRect.Bottom} - DestRect.Top;
  ScaleX = 0;
  ScaleY = 0;
  if (dw < 1 || dh < 1) return false;
  ScaleX = static_cast<double>(sw) / static_cast<double>(dw);
  ScaleY = static_cast<double>(sh) / static_cast<double>(dh);
  if (DestRect.Left < Clip.Left) {
    // Example: dest Left -3, clip Left 0, ScaleX 2.5 gives t = 7.5, k = 7 and FracX 0.5.
    // Unflipped, source Left moves 7 pixels right. Flipped, source Right moves 7 pixels left,
    // because the mirrored left edge samples the source's right end.
    double t = (static_cast<double>(Clip.Left) - DestRect.Left) * ScaleX;
    int64_t k = TruncCut(t);
    FracX = t - static_cast<double>(k);
    if (FlipX)
      SrcRect.Right = Wrap32(SrcRect.Right - k);
    else
      SrcRect.Left = Wrap32(SrcRect.Left + k);
    DestRect.Left = Clip.Left;
  }
  if (DestRect.Top < Clip.Top) {
    double t = (static_cast<double>(Clip.Top) - DestRect.Top) * ScaleY;
    int64_t k = TruncCut(t);
    FracY = t - static_cast<double>(k);
    if (FlipY)
      SrcRect.Bottom = Wrap32(SrcRect.Bottom - k);
    else
      SrcRect.Top = Wrap32(SrcRect.Top + k);
    DestRect.Top = Clip.Top;
  }
  if (DestRect.Right > Clip.Right) {
    // Measured from DestRect.Left as it stands after the left trim, and applied to the
    // already-moved source edge. Example: Clip.Right - DestRect.Left = 10 with ScaleX 2.5 keeps k
    // = 25 source columns.
    int64_t k = TruncCut((static_cast<double>(Clip.Right) - DestRect.Left) * ScaleX);
    if (FlipX)
      SrcRect.Left = Wrap32(SrcRect.Right - k);
    else
      SrcRect.Right = Wrap32(SrcRect.Left + k);
    DestRect.Right = Clip.Right;
  }
  if (DestRect.Bottom > Clip.Bottom) {
    int64_t k = TruncCut((static_cast<double>(Clip.Bottom) - DestRect.Top) * ScaleY);
    if (FlipY)
      SrcRect.Top = Wrap32(SrcRect.Bottom - k);
    else
      SrcRect.Bottom = Wrap32(SrcRect.Top + k);
    DestRect.Bottom = Clip.Bottom;
  }
  // Empty when the clip lies wholly outside the destination.
  if (DestRect.Left >= DestRect.Right || DestRect.Top >= DestRect.Bottom) return false;
  // The signs are applied only after the cuts, which use the magnitudes.
  if (FlipX) ScaleX = -ScaleX;
  if (FlipY) ScaleY = -ScaleY;
  return true;
}

namespace rows {

namespace {

// Division by 65536 rounding toward zero.
inline int64_t FixedToInt(int64_t p) { return (p < 0 ? p + 65535 : p) >> 16; }

}  // namespace

void StretchDrawViews(const PixelView& dst, const TRect& Clip, TRect DestRect,
                      const PixelView& src, TRect SrcRect, const PixelView* mask, bool FlipX,
                      bool FlipY, const StretchRow& op, bool RowPath, bool Simd) {
  const bool masked = op.Op == StretchOp::AlphaMask || op.Op == StretchOp::AddMask;
  if (masked && !mask) return;
  // An empty or inverted source rectangle has nothing to sample.
  if (SrcRect.Right <= SrcRect.Left || SrcRect.Bottom <= SrcRect.Top) return;
  // Kept unclipped so the row path can still skip sampled rows that fall outside the caller's
  // source rows after the half-step shift.
  const TRect callerSrc = SrcRect;
  TRect clip;
  // The clip is first limited to the destination picture, so DestRect after ClipStretchTo lies
  // inside the surface.
  if (!IntersectRect(clip, Clip, TRect{0, 0, dst.Width, dst.Height})) return;
  double fracX, fracY, scaleX, scaleY;
  if (!ClipStretchTo(clip, DestRect, SrcRect, fracY, fracX, scaleY, scaleX, FlipY, FlipX)) return;
  // A mirrored axis has a negative step, so positions walk down the source.
  const int64_t stepX = Fixed16Trunc(scaleX), stepY = Fixed16Trunc(scaleY);
  const int64_t fracX16 = Fixed16Trunc(fracX), fracY16 = Fixed16Trunc(fracY);
  const int64_t startX = FlipX ? int64_t{SrcRect.Right} - 1 : SrcRect.Left;
  const int64_t startY = FlipY ? int64_t{SrcRect.Bottom} - 1 : SrcRect.Top;
  const int32_t width = DestRect.Right - DestRect.Left;
  const int32_t height = DestRect.Bottom - DestRect.Top;

  const bool rowDepth = dst.Bits == 15 || dst.Bits == 16 || dst.Bits == 32;
  // The row path needs equal bytes per pixel in source and destination and an 8-bit mask. Anything
  // else falls through to the per-pixel loop.
  if (RowPath && rowDepth && src.Bpp() == dst.Bpp() && (!masked || mask->Bits == 8)) {
    // Sample at the centre of each destination pixel (half-step start).
    int64_t p = (FlipX ? int64_t{SrcRect.Right} * 65536 - 1 - fracX16 : startX * 65536 + fracX16) +
                stepX / 2;
    // A column must be readable in both source and mask, so the limit is the narrower of the two
    // widths.
    int64_t colLimit = src.Width;
    if (masked) colLimit = std::min<int64_t>(colLimit, mask->Width);
    TColumnTable cols(width);
    int32_t first = width, last = -1;
    // Example: unflipped, SrcRect.Left 10, fracX16 0, stepX 131072 (2.0). p starts at 10*65536 +
    // 65536, so pixel 0 reads column 11 and pixel 1 reads column 13. Unreadable columns get -1 and
    // do not move first or last.
    for (int32_t i = 0; i < width; ++i, p += stepX) {
      int64_t c = FixedToInt(p);
      if (c >= 0 && c < colLimit) {
        cols[i] = static_cast<int32_t>(c);
        first = std::min(first, i);
        last = i;
      } else {
        cols[i] = -1;
      }
    }
    if (last < first) return;
    // The table is monotonic, so the readable columns form one run.
    const int32_t n = last - first + 1;
    int64_t rowLimit = src.Height;
    if (masked) rowLimit = std::min<int64_t>(rowLimit, mask->Height);
    int64_t q = (FlipY ? int64_t{SrcRect.Bottom} * 65536 - 1 - fracY16 : startY * 65536 + fracY16) +
                stepY / 2;
    const int32_t bpp = dst.Bpp();
    // A plain copy does not read the destination: a row that samples the
    // same source row as the one drawn before it is that row again.
    const bool pureCopy = op.Op == StretchOp::Alpha && op.Alpha >= 255 &&
                          (dst.Bits == 32 ? !op.UseKey : op.Key > 0xFFFF);
    const uint8_t* lastRow = nullptr;
    int64_t lastSy = -1;
    for (int32_t y = 0; y < height; ++y, q += stepY) {
      int64_t sy = FixedToInt(q);
      // Rows outside the caller's source rows, the picture or the mask are skipped and leave the
      // destination row unchanged.
      if (sy < callerSrc.Top || sy >= callerSrc.Bottom || sy < 0 || sy >= rowLimit) continue;
      // Only the readable span from first to last is written. Destination pixels outside that span
      // keep their values.
      uint8_t* drow = dst.Row(int64_t{DestRect.Top} + y) + static_cast<intptr_t>(DestRect.Left + first) * bpp;
      // lastRow is set after every drawn row, so a run of rows sampling one source row is rendered
      // once and then copied.
      if (pureCopy && lastRow && sy == lastSy) {
        std::memmove(drow, lastRow, static_cast<size_t>(n) * bpp);
      } else {
        StretchRowRun(op, dst.Bits, Simd, drow, n, src.Row(sy), cols.Data() + first,
                      masked ? mask->Row(sy) : nullptr);
      }
      lastRow = drow;
      lastSy = sy;
    }
    return;
  }

  // Per-pixel path: no half step, arithmetic shifts, Get/Set per pixel.
  int64_t y16 = startY * 65536 + (FlipY ? -fracY16 : fracY16);
  // Unlike the row path there is no half step: each pixel samples at its left edge. Also, >> 16
  // floors negative positions, which Get then reads as 0.
  const int64_t x16Start = startX * 65536 + (FlipX ? -fracX16 : fracX16);
  for (int32_t y = DestRect.Top; y < DestRect.Bottom; ++y, y16 += stepY) {
    int64_t x16 = x16Start;
    const int64_t sy = y16 >> 16;
    for (int32_t x = DestRect.Left; x < DestRect.Right; ++x, x16 += stepX) {
      const int64_t sx = x16 >> 16;
      const uint32_t s = src.Get(sx, sy);
      // Without a mask the weight is 255, which the unmasked ops ignore.
      const uint32_t w = masked ? (mask->Get(sx, sy) & 0xFF) : 255;
      const uint32_t d = dst.Get(x, y);
      bool write;
      uint32_t c = ComposeGeneric(op, dst.M, s, d, w, write);
      if (write) dst.Set(x, y, c);
    }
  }
}

}  // namespace rows

// ---------------------------------------------------------------- members

bool TCustomDIBX::ClipStretch(TRect& DestRect, TRect& SrcRect, double& FracY, double& FracX,
                              double& ScaleY, double& ScaleX, bool FlipY, bool FlipX) {
  return ClipStretchTo(GetClipRect(), DestRect, SrcRect, FracY, FracX, ScaleY, ScaleX, FlipY,
                       FlipX);
}

namespace {

// Shared body of the four StretchDraw members. Alpha or level 0 and below draws nothing, and
// values above 255 are capped at 255. The key is the source's ColorKey only with UseKey.
void RunStretch(TCustomDIBX* self, const TRect& DestRect, TCustomDIBX* Source,
                const TRect& SrcRect, bool UseKey, bool FlipX, bool FlipY, TCustomDIBX* Mask,
                rows::StretchOp op, int32_t alpha) {
  if (alpha <= 0 || !Source) return;
  const bool masked = op == rows::StretchOp::AlphaMask || op == rows::StretchOp::AddMask;
  if (masked && !Mask) return;
  rows::StretchRow row;
  row.Op = op;
  row.Alpha = std::min(alpha, 255);
  row.UseKey = UseKey;
  row.Key = UseKey ? static_cast<uint32_t>(Source->ColorKey) : 0xFFFFFFFFu;
  const TRect clip = self->GetClipRect();
  // Locks are taken in the order destination, source, mask. Each lock releases on return, so every
  // early exit below unlocks whatever was locked.
  rows::TViewLock dst(self);
  if (!dst.Ok()) return;
  rows::TViewLock src(Source);
  if (!src.Ok()) return;
  // The mask lock is created only for the masked ops.
  std::unique_ptr<rows::TViewLock> msk;
  if (masked) {
    msk = std::make_unique<rows::TViewLock>(Mask);
    if (!msk->Ok()) return;
  }
  // The row routines composite through the destination's channel masks.
  row.M = dst.View().M;
  rows::StretchDrawViews(dst.View(), clip, DestRect, src.View(), SrcRect,
                         masked ? &msk->View() : nullptr, FlipX, FlipY, row, UseMMX != 0,
                         UseMMX != 0);
}

}  // namespace

void TCustomDIBX::StretchDrawAlpha(const TRect& DestRect, TCustomDIBX* Source,
                                   const TRect& SrcRect, bool UseKey, bool FlipX, bool FlipY,
                                   int32_t Alpha) {
  RunStretch(this, DestRect, Source, SrcRect, UseKey, FlipX, FlipY, nullptr,
             rows::StretchOp::Alpha, Alpha);
}

// The masked draws never pass a colour key; the mask weights decide which pixels are written.
void TCustomDIBX::StretchDrawAlphaMask(const TRect& DestRect, TCustomDIBX* Source,
                                       const TRect& SrcRect, bool FlipX, bool FlipY,
                                       TCustomDIBX* Mask, int32_t Alpha) {
  RunStretch(this, DestRect, Source, SrcRect, false, FlipX, FlipY, Mask,
             rows::StretchOp::AlphaMask, Alpha);
}

void TCustomDIBX::StretchDrawAdd(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect,
                                 bool UseKey, bool FlipX, bool FlipY, int32_t Level) {
  RunStretch(this, DestRect, Source, SrcRect, UseKey, FlipX, FlipY, nullptr, rows::StretchOp::Add,
             Level);
}

void TCustomDIBX::StretchDrawAddMask(const TRect& DestRect, TCustomDIBX* Source,
                                     const TRect& SrcRect, bool FlipX, bool FlipY,
                                     TCustomDIBX* Mask, int32_t Level) {
  RunStretch(this, DestRect, Source, SrcRect, false, FlipX, FlipY, Mask, rows::StretchOp::AddMask,
             Level);
}

}  // namespace vesk
