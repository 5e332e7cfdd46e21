// Internal to the transition units: surface locks, mask rows and the
// composition rows (a scalar rule and an SSE2 kernel giving the same bytes).
#pragma once

#include <cstdint>
#include <numbers>
#include <vector>

#include "imaging/dibx.h"
#include "imaging/pixelformats.h"

namespace vesk::wipe_detail {

// One Lock held for a scope; Unlock only when the lock gave pixels.
class TLock {
 public:
  TLock(TCustomDIBX* s, int32_t x, int32_t y) : s_(s), p_(s ? s->Lock(x, y) : nullptr) {}
  ~TLock() {
    if (p_) s_->Unlock();
  }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;
  uint8_t* Ptr() const { return p_; }

 private:
  TCustomDIBX* s_;
  uint8_t* p_;
};

// The rows of an 8-bit mask, top first, through its own signed pitch.
class TMaskRows {
 public:
  explicit TMaskRows(TCustomDIBX& mask)
      : lock_(&mask, 0, 0), pitch_(mask.GetPitch()), width_(mask.GetWidth()), height_(mask.GetHeight()) {
    if (!lock_.Ptr() || mask.GetStoredBitCount() != 8) width_ = height_ = 0;
  }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Row y, 0 <= y < Height().
  uint8_t* Row(int32_t y) const { return lock_.Ptr() + static_cast<intptr_t>(y) * pitch_; }
  // Sets columns [x0, x1) of rows [y0, y1), cut to the mask.
  void Fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t value) const;

 private:
  TLock lock_;
  intptr_t pitch_;
  int32_t width_, height_;
};

// One row of a composition: Dst[i] from From[i] and To[i] with weight
// Mask[i] (0 the from-pixel, 255 the to-pixel, else the blend).
struct TComposeRow {
  uint8_t* Dst = nullptr;
  const uint8_t* From = nullptr;
  const uint8_t* To = nullptr;
  const uint8_t* Mask = nullptr;
  int32_t Count = 0;
};

// 32 bits: all four bytes blended, (to x a + from x (255 - a)) >> 8.
void ComposeRow32Model(const TComposeRow& r);
void ComposeRow32Fast(const TComposeRow& r);
// 32 bits, hard masks: any non-zero weight takes the to-pixel, no arithmetic.
void ComposeRow32HardModel(const TComposeRow& r);
void ComposeRow32HardFast(const TComposeRow& r);
// 15/16 bits: the channels of the masks blended alike; copies keep the
// whole word.
void ComposeRow16Model(const TComposeRow& r, const TChannelMasks& m);
void ComposeRow16Fast(const TComposeRow& r, const TChannelMasks& m);

// ---- shared by kinds 14 to 38 ----

// x to the nearest integer, halves to the even neighbour, held within
// +-2^62 (NaN gives 0).
int64_t Nearest(double x);
int32_t Clamp32(int64_t v);
constexpr double kPi = std::numbers::pi;
// nearest(sqrt(a^2 + b^2)) in integers: the same in every build.
int64_t HypotNearest(int64_t a, int64_t b);
// Sine and cosine from + - x / only, so that every build rounds alike.
double WipeSin(double x);
double WipeCos(double x);
// The pixel value of grey level k (0-255) on a surface.
int32_t GreyPixel(TCustomDIBX& s, int32_t k);

// Pixels of a surface by position, raw through its format's primitives
// when it has them, else GetPixel/SetPixel; outside the surface Get gives
// 0 and Set does nothing.
class TPixels {
 public:
  explicit TPixels(TCustomDIBX* s);
  uint32_t Get(int32_t x, int32_t y) const;
  void Set(int32_t x, int32_t y, uint32_t v) const;

 private:
  TCustomDIBX* s_;
  TLock lock_;
  intptr_t pitch_;
  int32_t w_, h_;
  const TPixelFormatOps* ops_ = nullptr;
};

// The target, old and new pictures as three planes of W x H pixels of one
// width (2 or 4 bytes), addressed by row. When all three share the
// target's size and a 16- or 32-bit format the planes are their own pixel
// memory; otherwise they are 32-bit copies (pixels outside a smaller
// picture read 0) and the target's copy is written back at the end.
class TPlanes {
 public:
  // directOnly: no copies; not Ok unless the planes can be the pixels.
  TPlanes(TCustomDIBX* target, TCustomDIBX* from, TCustomDIBX* to, bool directOnly = false);
  ~TPlanes();
  TPlanes(const TPlanes&) = delete;
  TPlanes& operator=(const TPlanes&) = delete;

  bool Ok() const { return ok_; }
  // The planes are the surfaces' own pixels (not copies).
  bool Direct() const { return direct_; }
  // 2 or 4.
  int32_t Bytes() const { return bytes_; }
  int32_t Width() const { return w_; }
  int32_t Height() const { return h_; }
  // Row y of plane 0 (target), 1 (old) or 2 (new).
  template <class T>
  T* Row(int k, int32_t y) const {
    return reinterpret_cast<T*>(base_[k] + y * pitch_[k]);
  }
  const TChannelMasks& Masks() const { return masks_; }

 private:
  TCustomDIBX* target_;
  bool ok_ = false, direct_ = false;
  int32_t bytes_ = 4, w_ = 0, h_ = 0;
  uint8_t* base_[3] = {};
  intptr_t pitch_[3] = {};
  TChannelMasks masks_;
  TCustomDIBX* surf_[3] = {};
  std::vector<uint32_t> copy_[3];
};

}  // namespace vesk::wipe_detail
