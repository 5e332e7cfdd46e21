// Zoom transitions: small, big and zoom-in.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "imaging/wipes_detail.h"

namespace vesk {

using wipe_detail::Clamp32;
using wipe_detail::Nearest;

namespace {

// A difference mask of the two pictures, or none without DiffOnly.
std::unique_ptr<TDIBX> MakeDiffMask(const TCustomWipe& w) {
  if (!w.DiffOnly || !w.Target || !w.FromSurface || !w.ToSurface) return nullptr;
  auto mask = std::make_unique<TDIBX>();
  mask->SetSize(w.Target->GetWidth(), w.Target->GetHeight(), 8);
  BuildDifferenceMask(mask.get(), w.FromSurface, w.ToSurface);
  return mask;
}

// The picture `top`, centre on the target's centre, scaled by f, turned by
// turns x p0 / 256 of a full turn, at alpha nearest(f x 255), over `under`.
void ScaledOver(TCustomWipe& w, TCustomDIBX* under, TCustomDIBX* top, double f, double turns, TDIBX* mask) {
  TCustomDIBX* t = w.Target;
  t->UnionClipRect(t->GetBoundsRect());
  const int32_t alpha = Clamp32(Nearest(f * 255));
  const double p0 = w.Reverse ? -static_cast<double>(w.Params[0]) : static_cast<double>(w.Params[0]);
  const long double angle = static_cast<long double>(p0 * turns / 256 * 2 * std::numbers::pi);
  t->CopyFrom(under);
  const int32_t cx = t->GetWidth() / 2, cy = t->GetHeight() / 2;
  const int32_t sx = top->GetWidth() / 2, sy = top->GetHeight() / 2;
  if (mask)
    t->DrawRotatedMask(cx, cy, f, f, top, top->GetBoundsRect(), sx, sy, angle, false, false, mask, alpha);
  else
    t->DrawRotated(cx, cy, f, f, top, top->GetBoundsRect(), sx, sy, angle, false, false, false, alpha);
}

}  // namespace

// ---- small and big ---------------------------------------------------------------

TWipeSmall::TWipeSmall() = default;
TWipeSmall::~TWipeSmall() = default;

void TWipeSmall::Prepare() {
  DiffMask.reset();
  DiffMask = MakeDiffMask(*this);
}

bool TWipeSmall::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  const double c = Current, T = Total;
  ScaledOver(*this, ToSurface, FromSurface, (T - 1 - c) / T, c / T, DiffMask.get());
  return false;
}

TWipeBig::TWipeBig() = default;
TWipeBig::~TWipeBig() = default;

void TWipeBig::Prepare() {
  DiffMask.reset();
  DiffMask = MakeDiffMask(*this);
}

bool TWipeBig::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  const double c = Current, T = Total;
  ScaledOver(*this, FromSurface, ToSurface, c / T, (T - 1 - c) / T, DiffMask.get());
  return false;
}

// ---- zoom-in ---------------------------------------------------------------------

bool TWipeZoomin::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  Target->UnionClipRect(Target->GetBoundsRect());
  const double v = 2.0 * Current / Total;
  const bool first = v <= 1;
  const double s = first ? 1 - v : v - 1, q = first ? v : 2 - v;
  TCustomDIBX* source = first ? FromSurface : ToSurface;
  const int64_t W = Target->GetWidth(), H = Target->GetHeight();
  // One axis: the window's size and its start, kept inside the picture.
  auto axis = [&](int64_t n, int32_t p, int64_t& size) {
    size = std::max<int64_t>(1, Nearest(static_cast<double>(n) * s));
    int64_t at = Nearest((p - n / 2.0) * q) + n / 2 - size / 2;
    if (at < 0)
      at = 0;
    else if (at + size > n)
      at = n - size;
    return at;
  };
  int64_t sw, sh;
  const int64_t x = axis(W, Params[0], sw), y = axis(H, Params[1], sh);
  Target->StretchDrawAlpha(Target->GetBoundsRect(), source,
                           TRect{Clamp32(x), Clamp32(y), Clamp32(x + sw), Clamp32(y + sh)}, false, false, false,
                           255);
  return false;
}

}  // namespace vesk
