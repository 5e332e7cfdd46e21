// Internal to the drawing-surface units: a locked surface seen through its
// format's primitives, and the lock pairing that every fill and blit needs.
#pragma once

#include <cstdint>

#include "imaging/dibx.h"
#include "imaging/pixelformats.h"

namespace vesk::dibx_detail {

// Lock held for one operation; Unlock runs on every path.
class TLockedSurface {
 public:
  TLockedSurface(TCustomDIBX& s, int32_t x, int32_t y) : s_(s), p_(s.Lock(x, y)) {}
  ~TLockedSurface() {
    if (p_) s_.Unlock();
  }
  TLockedSurface(const TLockedSurface&) = delete;
  TLockedSurface& operator=(const TLockedSurface&) = delete;
  uint8_t* Ptr() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  TCustomDIBX& s_;
  uint8_t* p_;
};

inline uint32_t ReadRaw(const uint8_t* p, int32_t bytes) {
  switch (bytes) {
    case 1: return *p;
    case 2: return pixel::Read16(p);
    case 3: return pixel::Read24(p);
    default: return pixel::Read32(p);
  }
}
inline void WriteRaw(uint8_t* p, int32_t bytes, uint32_t v) {
  switch (bytes) {
    case 1: *p = static_cast<uint8_t>(v); break;
    case 2: pixel::Write16(p, v); break;
    case 3: pixel::Write24(p, v); break;
    default: pixel::Write32(p, v); break;
  }
}

// Pixel access from a locked origin: GetPixel/SetPixel of the surface,
// answered from raw memory when the format has primitives.
struct TPixelAccess {
  TCustomDIBX* Surface = nullptr;
  const TPixelFormatOps* Ops = nullptr;
  uint8_t* Origin = nullptr;  // pixel (X0, Y0)
  intptr_t Pitch = 0;
  int32_t X0 = 0, Y0 = 0;

  TPixelAccess(TCustomDIBX& s, uint8_t* origin, int32_t x0, int32_t y0)
      : Surface(&s), Ops(&PixelOps(s.GetBitCount())), Origin(origin), Pitch(s.GetPitch()), X0(x0), Y0(y0) {
    if (!Ops->Read || !Origin || Ops->Bytes != BytesPerPixel(s.GetStoredBitCount())) Ops = nullptr;
  }
  uint32_t Get(int32_t x, int32_t y) const {
    if (!Ops) return static_cast<uint32_t>(Surface->GetPixel(x, y));
    return ReadRaw(Origin + (y - Y0) * Pitch + static_cast<intptr_t>(x - X0) * Ops->Bytes, Ops->Bytes);
  }
  void Set(int32_t x, int32_t y, uint32_t v) const {
    if (!Ops)
      Surface->SetPixel(x, y, static_cast<int32_t>(v));
    else
      WriteRaw(Origin + (y - Y0) * Pitch + static_cast<intptr_t>(x - X0) * Ops->Bytes, Ops->Bytes, v);
  }
};

inline TChannelMasks MasksOf(TCustomDIBX& s) {
  return TChannelMasks{s.GetRedMask(), s.GetGreenMask(), s.GetBlueMask()};
}

// Fast (SSE2 / MMX-rule) paths serve 15/16 and 32 bits while UseMMX is set.
inline bool FastDepth(int32_t bits) { return UseMMX && (bits == 15 || bits == 16 || bits == 32); }

// Bounds(x, y, w, h) without signed overflow: the far edges saturate.
inline TRect SafeBounds(int32_t x, int32_t y, int32_t w, int32_t h) {
  auto edge = [](int64_t v) {
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
  };
  return TRect{x, y, edge(int64_t{x} + w), edge(int64_t{y} + h)};
}

// Cuts SrcRect to the source's own bounds before anything is read,
// moving the destination origin by what a cut removes from its near side
// (the right or bottom cut under a mirror). False when nothing is left.
bool CutToSource(int32_t& X, int32_t& Y, TRect& SrcRect, int32_t srcW, int32_t srcH, bool FlipX,
                 bool FlipY);

// Clips a blit of SrcRect at (X, Y): source cut, destination built and
// clipped. Dest and SrcRect come back matching in size. Without cutSource
// the caller checks SrcRect against the source itself.
bool PrepareBlit(TCustomDIBX& dst, int32_t X, int32_t Y, TCustomDIBX& src, TRect& SrcRect,
                 bool FlipX, bool FlipY, TRect& Dest, bool cutSource = true);

}  // namespace vesk::dibx_detail
