// Internal to the transition units: surface locks, mask rows and the
// composition rows (a scalar rule and an SSE2 kernel giving the same bytes).
#pragma once

#include <cstdint>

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

}  // namespace vesk::wipe_detail
