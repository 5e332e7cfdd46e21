// Flash, mosaic, and the smears: sudare and rubber.
#include <algorithm>
#include <cmath>

#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "imaging/wipes_detail.h"

namespace vesk {

using wipe_detail::Clamp32;
using wipe_detail::Nearest;

namespace {

void Stretch(TCustomDIBX* target, const TRect& dest, TCustomDIBX* source, const TRect& src) {
  target->StretchDrawAlpha(dest, source, src, false, false, false, 255);
}

void DrawPlain(TCustomDIBX* target, const TRect& src, TCustomDIBX* source, int32_t x, int32_t y) {
  target->Draw(x, y, source, src, false, false, false);
}

// Sudare and rubber: column (or row) k of the picture passed so far is
// stretched over it; strip() gives the stretched source strip's start and
// width along the axis.
// level is (2n - 1) x c div T for the n columns (rows).
template <class Strip>
bool Smear(TCustomWipe& w, bool vertical, int64_t level, Strip strip) {
  TCustomDIBX* t = w.Target;
  const int64_t n = vertical ? t->GetHeight() : t->GetWidth();
  const int32_t W = t->GetWidth(), H = t->GetHeight();
  if (n < 1) return false;
  int64_t k = std::clamp<int64_t>(level, 0, 2 * n - 1);
  TCustomDIBX* source = w.FromSurface;
  if (k >= n) {
    k = 2 * n - 1 - k;
    source = w.ToSurface;
  }
  t->UnionClipRect(t->GetBoundsRect());
  const int32_t kk = static_cast<int32_t>(k), len = static_cast<int32_t>(n);
  auto [from, width] = strip(kk, len);
  // The smeared part: from the start edge, or from the far edge reversed.
  const int32_t at = w.Reverse ? len - (kk + 1) : 0;
  if (vertical)
    Stretch(t, Bounds(0, at, W, kk + 1), source, Bounds(0, from, W, width));
  else
    Stretch(t, Bounds(at, 0, kk + 1, H), source, Bounds(from, 0, width, H));
  if (kk + 1 < len) {
    const int32_t rest = w.Reverse ? 0 : kk + 1;
    if (vertical)
      DrawPlain(t, Bounds(0, rest, W, len - (kk + 1)), source, 0, rest);
    else
      DrawPlain(t, Bounds(rest, 0, len - (kk + 1), H), source, rest, 0);
  }
  return false;
}

bool SudareStep(TCustomWipe& w, bool vertical, int64_t level) {
  return Smear(w, vertical, level, [&w](int32_t k, int32_t n) {
    return std::pair<int32_t, int32_t>{w.Reverse ? n - 1 - k : k, 1};
  });
}

bool RubberStep(TCustomWipe& w, bool vertical, int64_t level) {
  return Smear(w, vertical, level, [&w](int32_t k, int32_t n) {
    const double c = w.Current, half = w.Total / 2.0;
    const double along = w.Reverse ? (n - (n - 1 - k)) / 2.0 : k / 2.0;
    const int32_t e = Clamp32(std::max<int64_t>(1, Nearest(std::fabs(c - half) * along / half)));
    if (w.Reverse) return std::pair<int32_t, int32_t>{n - 1 - k, e};
    return std::pair<int32_t, int32_t>{std::max(0, k - e), e};
  });
}

}  // namespace

// ---- flash -----------------------------------------------------------------------

bool TWipeFlash::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  Target->UnionClipRect(Target->GetBoundsRect());
  const int32_t g = static_cast<int32_t>(std::clamp<int64_t>(255 - Level(255), 0, 255));
  const int32_t p = Target->ColorToPixel(g | g << 8 | g << 16);
  Target->CopyFrom(ToSurface);
  Target->FillRectAdd(Target->GetBoundsRect(), p);
  return false;
}

// ---- mosaic ----------------------------------------------------------------------

TWipeMosaic::TWipeMosaic() : Work(std::make_unique<TDIBX>()) {}
TWipeMosaic::~TWipeMosaic() = default;

void TWipeMosaic::Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) {
  TCustomWipe::Create(target, fromSurface, toSurface);
  if (target) Work->SetSize(target->GetWidth(), target->GetHeight(), target->GetBitCount());
}

bool TWipeMosaic::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  Target->UnionClipRect(Target->GetBoundsRect());
  const int64_t m = std::clamp<int64_t>(Level(1023), 0, 1022);
  const int64_t s = m < 512 ? 263 - ((m / 2) * 15 / 16) : ((m - 512) / 2) * 15 / 16 + 24;
  const int64_t W = Target->GetWidth(), H = Target->GetHeight();
  const int32_t w = static_cast<int32_t>(std::max<int64_t>(1, (W / 4) * s / 256));
  const int32_t h = static_cast<int32_t>(std::max<int64_t>(1, (H / 4) * s / 256));
  const TRect small = Bounds(0, 0, w, h);
  TDIBX* work = Work.get();
  if (m < 768) Stretch(work, small, FromSurface, FromSurface->GetBoundsRect());
  if (m >= 256 && m < 512)
    work->StretchDrawAlpha(small, ToSurface, ToSurface->GetBoundsRect(), false, false, false,
                           static_cast<int32_t>((m - 256) / 4));
  else if (m >= 512 && m < 768)
    work->StretchDrawAlpha(small, ToSurface, ToSurface->GetBoundsRect(), false, false, false,
                           static_cast<int32_t>((m - 256) / 2));
  else if (m >= 768)
    Stretch(work, small, ToSurface, ToSurface->GetBoundsRect());
  Stretch(Target, Target->GetBoundsRect(), work, small);
  return false;
}

// ---- sudare and rubber ------------------------------------------------------------

bool TWipeSudareH::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  return SudareStep(*this, false, Level(2 * int64_t{Target->GetWidth()} - 1));
}

bool TWipeSudareV::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  return SudareStep(*this, true, Level(2 * int64_t{Target->GetHeight()} - 1));
}

bool TWipeRubberH::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  return RubberStep(*this, false, Level(2 * int64_t{Target->GetWidth()} - 1));
}

bool TWipeRubberV::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  return RubberStep(*this, true, Level(2 * int64_t{Target->GetHeight()} - 1));
}

}  // namespace vesk
