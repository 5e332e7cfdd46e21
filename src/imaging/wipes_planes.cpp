// Helpers shared by the transitions: rounding, integer distances, the
// build-independent sine and cosine, and the pixel planes of the kinds that
// address pixels themselves.
#include <algorithm>
#include <cmath>
#include <limits>

#include "imaging/wipes_detail.h"

namespace vesk::wipe_detail {

// Halves go to even in the default rounding mode (2.5 gives 2, 3.5 gives 4); NaN gives 0, and the
// clamp keeps infinities and huge values inside int64 for the cast.
int64_t Nearest(double x) {
  if (!(x == x)) return 0;
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  return static_cast<int64_t>(std::nearbyint(std::clamp(x, -kLimit, kLimit)));
}

// Saturates rather than wraps: 3000000000 gives 2147483647.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Rounded length of (a, b) in integers: r is the exact floor square root, and sqrt(n) >= r + 1/2
// holds exactly when n - r^2 > r. For (2, 2), n = 8, r = 2 and 4 > 2, so 3; for (1, 2), n = 5, r =
// 2 and 1 <= 2, so 2.
int64_t HypotNearest(int64_t a, int64_t b) {
  // Sides beyond 2^31 do not occur on a surface; held there so n fits.
  a = std::min<int64_t>(a < 0 ? -a : a, int64_t{1} << 31);
  b = std::min<int64_t>(b < 0 ? -b : b, int64_t{1} << 31);
  // With both sides at most 2^31 each square is at most 2^62, so the sum fits in uint64.
  const uint64_t n = static_cast<uint64_t>(a * a) + static_cast<uint64_t>(b * b);
  // The double square root can be one off for large n; the two loops move r to the exact floor.
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  // sqrt(n) is an integer or irrational: never a half.
  return static_cast<int64_t>(n - r * r > r ? r + 1 : r);
}

namespace {

// sin and cos of r, |r| <= pi/4, by their series.
void SinCosSmall(double r, double& s, double& c) {
  const double r2 = r * r;
  double ts = r, tc = 1;
  s = r, c = 1;
  for (int k = 1; k <= 11; ++k) {
    // Each term is the previous one times -r^2 over the next two factorial factors: k = 1 gives
    // -r^3/6 for the sine and -r^2/2 for the cosine.
    ts = -ts * r2 / ((2 * k) * (2 * k + 1));
    tc = -tc * r2 / ((2 * k - 1) * (2 * k));
    s += ts;
    c += tc;
  }
}

void SinCos(double x, double& s, double& c) {
  if (!std::isfinite(x) || std::fabs(x) > 1e9) {
    s = 0, c = 1;
    return;
  }
  // Cody-Waite: pi/2 in two parts.
  constexpr double kHalfPi1 = 1.5707963267948966, kHalfPi2 = 6.123233995736766e-17;
  // k counts quarter turns, leaving r within about pi/4 of zero; taking off k times each part in
  // turn keeps the low bits of pi/2 that one product would lose.
  const double k = std::nearbyint(x / kHalfPi1);
  const double r = (x - k * kHalfPi1) - k * kHalfPi2;
  double sr, cr;
  SinCosSmall(r, sr, cr);
  // Shifts by k quarter turns; & 3 maps negative k as well: k = -1 gives 3, so sin = -cos r and
  // cos = sin r, which are the sine and cosine of r - pi/2.
  switch (static_cast<int64_t>(k) & 3) {
    case 0: s = sr, c = cr; break;
    case 1: s = cr, c = -sr; break;
    case 2: s = -sr, c = -cr; break;
    default: s = -cr, c = sr; break;
  }
}

}  // namespace

double WipeSin(double x) {
  double s, c;
  SinCos(x, s, c);
  return s;
}

double WipeCos(double x) {
  double s, c;
  SinCos(x, s, c);
  return c;
}

// k = 128 becomes 0x808080 before ColorToPixel converts it to the surface's pixel format.
int32_t GreyPixel(TCustomDIBX& s, int32_t k) {
  k = std::clamp(k, 0, 255);
  return s.ColorToPixel(k | k << 8 | k << 16);
}

// ---- TPixels -------------------------------------------------------------------

TPixels::TPixels(TCustomDIBX* s)
    : s_(s), lock_(s, 0, 0), pitch_(s->GetPitch()), w_(s->GetWidth()), h_(s->GetHeight()) {
  const TPixelFormatOps& ops = PixelOps(s->GetBitCount());
  // Without a lock, accessors or a width matching the stored depth, ops_ stays unset and Get and
  // Set go through GetPixel and SetPixel.
  if (lock_.Ptr() && ops.Read && ops.Write && ops.Bytes == BytesPerPixel(s->GetStoredBitCount())) ops_ = &ops;
}

uint32_t TPixels::Get(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
  if (!ops_) return static_cast<uint32_t>(s_->GetPixel(x, y));
  return ops_->Read(lock_.Ptr() + y * pitch_ + static_cast<intptr_t>(x) * ops_->Bytes);
}

void TPixels::Set(int32_t x, int32_t y, uint32_t v) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  if (!ops_)
    s_->SetPixel(x, y, static_cast<int32_t>(v));
  else
    ops_->Write(lock_.Ptr() + y * pitch_ + static_cast<intptr_t>(x) * ops_->Bytes, v);
}

// ---- TPlanes -------------------------------------------------------------------

TPlanes::TPlanes(TCustomDIBX* target, TCustomDIBX* from, TCustomDIBX* to, bool directOnly) : target_(target) {
  if (!target || !from || !to) return;
  w_ = target->GetWidth(), h_ = target->GetHeight();
  if (w_ < 1 || h_ < 1) return;
  masks_ = TChannelMasks{target->GetRedMask(), target->GetGreenMask(), target->GetBlueMask()};
  surf_[0] = target, surf_[1] = from, surf_[2] = to;
  const int32_t stored = target->GetStoredBitCount();
  auto same = [&](TCustomDIBX* s) {
    // Direct access needs all three alike in size, depth and masks, so one x and one row address
    // the same pixel in each.
    return s->GetWidth() == w_ && s->GetHeight() == h_ && s->GetBitCount() == target->GetBitCount() &&
           s->GetStoredBitCount() == stored && s->GetRedMask() == target->GetRedMask() &&
           s->GetGreenMask() == target->GetGreenMask() && s->GetBlueMask() == target->GetBlueMask();
  };
  if ((stored == 16 || stored == 32) && same(from) && same(to)) {
    // Locks held for the planes' life; released in reverse.
    for (int k = 0; k < 3; ++k) {
      base_[k] = surf_[k]->Lock(0, 0);
      pitch_[k] = surf_[k]->GetPitch();
      // A failed lock releases those already taken, newest first, and leaves the planes not ok.
      if (!base_[k]) {
        for (int j = k - 1; j >= 0; --j) surf_[j]->Unlock();
        return;
      }
    }
    bytes_ = stored / 8;
    direct_ = ok_ = true;
    return;
  }
  if (directOnly) return;
  // Other formats and sizes: 32-bit copies of W x H.
  const size_t n = static_cast<size_t>(w_) * static_cast<size_t>(h_);
  for (int k = 0; k < 3; ++k) {
    copy_[k].assign(n, 0);
    TPixels px(surf_[k]);
    // Copies are zero-filled and cropped to the target: a 120 x 60 source on a 100 x 80 target
    // fills 100 x 60 and leaves rows 60 to 79 at 0.
    const int32_t sw = std::min(w_, surf_[k]->GetWidth()), sh = std::min(h_, surf_[k]->GetHeight());
    for (int32_t y = 0; y < sh; ++y)
      for (int32_t x = 0; x < sw; ++x) copy_[k][static_cast<size_t>(y) * w_ + x] = px.Get(x, y);
    base_[k] = reinterpret_cast<uint8_t*>(copy_[k].data());
    pitch_[k] = static_cast<intptr_t>(w_) * 4;
  }
  bytes_ = 4;
  ok_ = true;
}

// Writes to plane 0 of copied planes reach the target only here, so the planes must be destroyed
// before the target is used; the copies of planes 1 and 2 are dropped.
TPlanes::~TPlanes() {
  if (!ok_) return;
  if (direct_) {
    for (int k = 2; k >= 0; --k) surf_[k]->Unlock();
    return;
  }
  TPixels px(target_);
  for (int32_t y = 0; y < h_; ++y)
    for (int32_t x = 0; x < w_; ++x) px.Set(x, y, copy_[0][static_cast<size_t>(y) * w_ + x]);
}

}  // namespace vesk::wipe_detail
