// Fills and frames of the drawing surface.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/dibsfc.h"
#include "imaging/dibx.h"
#include "imaging/dibx_access.h"
#include "imaging/pixelformats.h"

namespace vesk {

using dibx_detail::FastDepth;
using dibx_detail::MasksOf;
using dibx_detail::PrepareBlit;
using dibx_detail::TLockedSurface;
using dibx_detail::TPixelAccess;

namespace {

// Clipped fill area; false when nothing is left.
bool FillArea(TCustomDIBX& s, const TRect& Rect, TRect& dest) {
  // A copy of Rect serves as ClipBlitRects' source rectangle; only the clipped destination is
  // used.
  if (s.IsEmpty()) return false;
  dest = Rect;
  TRect src = Rect;
  return s.ClipBlitRects(dest, src, false, false);
}

enum class TFillKind { Alpha, Add, Sub };

// Blends Value into the clipped area in one of three ways, with the depth's fast row kernel when
// the stored pixel size matches and per-pixel Get/Set otherwise. Add and Sub pass Alpha 0, which
// their generic rules never read.
void FillBlended(TCustomDIBX& s, const TRect& Rect, int32_t Value, int32_t Alpha, TFillKind kind) {
  TRect d;
  if (!FillArea(s, Rect, d)) return;
  TLockedSurface lock(s, d.Left, d.Top);
  if (!lock) return;
  int32_t bits = s.GetBitCount();
  TChannelMasks masks = MasksOf(s);
  uint32_t v = static_cast<uint32_t>(Value);
  int32_t w = d.Width(), h = d.Height();
  const TPixelFormatOps& ops = PixelOps(bits);
  if (FastDepth(bits) && ops.Bytes == BytesPerPixel(s.GetStoredBitCount())) {
    TRowOp op = kind == TFillKind::Alpha ? roFillAlpha : kind == TFillKind::Add ? roFillAdd : roFillSub;
    TRowArgs a;
    a.Count = w;
    a.Value = v;
    a.Weight = Alpha;
    a.Masks = masks;
    intptr_t pitch = s.GetPitch();
    for (int32_t y = 0; y < h; ++y) {
      a.Dst = lock.Ptr() + y * pitch;
      ops.Fast[op](a);
    }
    return;
  }
  TPixelAccess px(s, lock.Ptr(), d.Left, d.Top);
  for (int32_t y = d.Top; y < d.Bottom; ++y)
    for (int32_t x = d.Left; x < d.Right; ++x) {
      uint32_t p = px.Get(x, y);
      switch (kind) {
        case TFillKind::Alpha:
          // Pixels already equal to Value are not rewritten.
          if (p != v) px.Set(x, y, pixel::Blend(p, v, static_cast<uint32_t>(Alpha), masks));
          break;
        case TFillKind::Add: px.Set(x, y, pixel::AddRaw(p, v, masks)); break;
        case TFillKind::Sub: px.Set(x, y, pixel::Sub(p, v, masks)); break;
      }
    }
}

}  // namespace

void TCustomDIBX::Clear(int32_t Value) { FillRect(GetBoundsRect(), Value); }

void TCustomDIBX::FillRect(const TRect& Rect, int32_t Value) {
  TRect d;
  if (!FillArea(*this, Rect, d)) return;
  int32_t bits = GetBitCount();
  // Raw byte fills need the stored pixel size to match the logical one; otherwise nothing is
  // filled.
  if (BytesPerPixel(GetStoredBitCount()) != BytesPerPixel(bits)) return;
  size_t unit = 0;
  switch (bits) {
    case 8: unit = 1; break;
    case 15:
    case 16: unit = 2; break;
    case 24: unit = 3; break;
    case 32: unit = 4; break;
    default: break;  // packed depths: the locked address is not one pixel per byte
  }
  // bytes is one row of the fill. When it equals the pitch's magnitude (abs allows a negative
  // pitch), the rows carry no padding and the fill covers every byte.
  const size_t bytes = unit * static_cast<size_t>(d.Width());
  // A fill of every byte (the whole surface, rows without padding) needs no
  // zeroed block under it.
  if (unit != 0 && d == GetBoundsRect() && bytes == static_cast<size_t>(std::abs(static_cast<int64_t>(GetPitch()))))
    if (auto* own = dynamic_cast<TDIBX*>(this)) own->GetSurface().PrepareOverwrite();
  TLockedSurface lock(*this, d.Left, d.Top);
  if (!lock) return;
  intptr_t pitch = GetPitch();
  uint32_t v = static_cast<uint32_t>(Value);
  // Depths without a whole-byte unit go pixel by pixel through SetPixel.
  if (unit == 0) {
    for (int32_t y = d.Top; y < d.Bottom; ++y)
      for (int32_t x = d.Left; x < d.Right; ++x) SetPixel(x, y, Value);
    return;
  }
  // The first row is built by doubling copies of its first pixel and the other
  // rows copied from it, so every depth fills at memcpy speed.
  uint8_t* first = lock.Ptr();
  switch (unit) {
    case 1: first[0] = static_cast<uint8_t>(v); break;
    case 2: pixel::Write16(first, v); break;
    case 3: pixel::Write24(first, v); break;
    default: pixel::Write32(first, v); break;
  }
  // Each copy takes min(done, bytes - done) bytes from the row start, so source and target never
  // overlap. Example: unit 2, bytes 10 copies 2, 2 and 4 bytes, then the final 2, with done going
  // 2, 4, 8, 10.
  for (size_t done = unit; done < bytes;) {
    const size_t n = std::min(done, bytes - done);
    std::memcpy(first + done, first, n);
    done += n;
  }
  // Rows below are copied from the first row; the pitch is signed, so bottom-up surfaces work too.
  for (int32_t y = 1; y < d.Height(); ++y) std::memcpy(first + y * pitch, first, bytes);
}

void TCustomDIBX::FillRectAlpha(const TRect& Rect, int32_t Value, int32_t Alpha) {
  // Alpha of zero or less fills nothing; values above 255 are capped.
  if (Alpha <= 0) return;
  FillBlended(*this, Rect, Value, std::min(Alpha, 255), TFillKind::Alpha);
}

void TCustomDIBX::FillRectAdd(const TRect& Rect, int32_t Value) {
  FillBlended(*this, Rect, Value, 0, TFillKind::Add);
}

void TCustomDIBX::FillRectSub(const TRect& Rect, int32_t Value) {
  FillBlended(*this, Rect, Value, 0, TFillKind::Sub);
}

namespace {
// A strip Bounds(l, t, w, h) in 64-bit arithmetic, cut to the int range.
TRect Strip(int64_t l, int64_t t, int64_t w, int64_t h) {
  // Each edge is clamped separately, so a strip running past the int range is cut rather than
  // wrapped.
  auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return TRect{c(l), c(t), c(l + w), c(t + h)};
}

// Top and bottom strips span the full width; the side strips fill only the height between them.
// Example: 0,0,10,10 at width 2 gives rows 0..2 and 8..10, plus columns 0..2 and 8..10 over rows
// 2..8. When 2 * W reaches the height, no side strips are drawn.
template <typename Fill>
void Frame(const TRect& r, int32_t W, Fill fill) {
  int64_t l = r.Left, t = r.Top, rr = r.Right, b = r.Bottom, w = W;
  fill(Strip(l, t, rr - l, w));
  fill(Strip(l, b - w, rr - l, w));
  int64_t h = b - t - 2 * w;
  if (h > 0) {
    fill(Strip(l, t + w, w, h));
    fill(Strip(rr - w, t + w, w, h));
  }
}
}  // namespace

void TCustomDIBX::FrameRect(const TRect& Rect, int32_t Width, int32_t Value) {
  Frame(Rect, Width, [&](const TRect& r) { FillRect(r, Value); });
}

void TCustomDIBX::FrameRectAlpha(const TRect& Rect, int32_t Width, int32_t Value, int32_t Alpha) {
  // Only Alpha 0 returns here; negative values reach FillRectAlpha, which ignores them.
  if (Alpha == 0) return;
  Frame(Rect, Width, [&](const TRect& r) { FillRectAlpha(r, Value, Alpha); });
}

void TCustomDIBX::FrameRectAdd(const TRect& Rect, int32_t Width, int32_t Value) {
  Frame(Rect, Width, [&](const TRect& r) { FillRectAdd(r, Value); });
}

// Blends Value through an 8-bit mask with weight (Alpha * mask) >> 8, where mask 0 leaves the
// pixel. The mask is clipped but not cut to its bounds, so a source rectangle outside it cancels
// the whole fill instead.
void TCustomDIBX::FillThroughMask(int32_t X, int32_t Y, TCustomDIBX* Mask, const TRect& SrcRect,
                                  bool FlipX, bool FlipY, int32_t Value, int32_t Alpha) {
  if (Alpha <= 0 || !Mask || IsEmpty() || Mask->IsEmpty()) return;
  Alpha = std::min(Alpha, 255);
  TRect src = SrcRect, d;
  if (!PrepareBlit(*this, X, Y, *Mask, src, FlipX, FlipY, d, false)) return;
  if (src.Left < 0 || src.Top < 0 || Mask->GetWidth() < src.Right || Mask->GetHeight() < src.Bottom)
    return;
  // First mask pixel, as in Geometry: the far edge under a flip.
  int32_t mx0 = FlipX ? src.Right - 1 : src.Left, my0 = FlipY ? src.Bottom - 1 : src.Top;
  int32_t sx = FlipX ? -1 : 1, sy = FlipY ? -1 : 1;
  int32_t bits = GetBitCount();
  TChannelMasks masks = MasksOf(*this);
  uint32_t v = static_cast<uint32_t>(Value);
  TLockedSurface lock(*this, d.Left, d.Top);
  if (!lock) return;
  const TPixelFormatOps& ops = PixelOps(bits);
  if (FastDepth(bits) && ops.Bytes == BytesPerPixel(GetStoredBitCount()) && Mask->GetBitCount() == 8 &&
      Mask->GetStoredBitCount() == 8) {
    TLockedSurface mlock(*Mask, mx0, my0);
    if (!mlock) return;
    // Mask rows step backward under FlipY; the kernel's MaskStep of -1 walks columns backward
    // under FlipX.
    intptr_t mpitch = Mask->GetPitch() * sy, pitch = GetPitch();
    TRowArgs a;
    a.Count = d.Width();
    a.Value = v;
    a.Weight = Alpha;
    a.Masks = masks;
    a.MaskStep = sx;
    for (int32_t y = 0; y < d.Height(); ++y) {
      a.Dst = lock.Ptr() + y * pitch;
      a.Mask = mlock.Ptr() + y * mpitch;
      ops.Fast[roFillMask](a);
    }
    return;
  }
  TPixelAccess px(*this, lock.Ptr(), d.Left, d.Top);
  for (int32_t y = 0; y < d.Height(); ++y)
    for (int32_t x = 0; x < d.Width(); ++x) {
      // The generic path reads the mask through GetPixel at its mirrored coordinate, capped at
      // 255.
      uint32_t m = static_cast<uint32_t>(Mask->GetPixel(mx0 + x * sx, my0 + y * sy));
      m = std::min(m, 255u);
      if (m == 0) continue;
      uint32_t w = (static_cast<uint32_t>(Alpha) * m) >> 8;
      int32_t dx = d.Left + x, dy = d.Top + y;
      px.Set(dx, dy, pixel::Blend(px.Get(dx, dy), v, w, masks));
    }
}

}  // namespace vesk
