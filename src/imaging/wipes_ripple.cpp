// Ripple, blur through white or black, and the twists.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "imaging/dibsfc.h"
#include "imaging/dibx_stretch.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "imaging/wipes_detail.h"

namespace vesk {

using wipe_detail::Clamp32;
using wipe_detail::GreyPixel;
using wipe_detail::HypotNearest;
using wipe_detail::kPi;
using wipe_detail::Nearest;
using wipe_detail::TPlanes;
using wipe_detail::WipeCos;

// ---- ripple ----------------------------------------------------------------------

void TWipeRipple::Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) {
  TCustomWipe::Create(target, fromSurface, toSurface);
  DistanceMap.clear(), CosMap.clear(), SinMap.clear();
  // The tables cover only the top-left quarter, cx_ by cy_ entries, which RippleRows mirrors into
  // the other three quarters; a 101 x 50 target gives 50 x 25.
  cx_ = target ? std::max(target->GetWidth(), 0) / 2 : 0;
  cy_ = target ? std::max(target->GetHeight(), 0) / 2 : 0;
  const size_t n = static_cast<size_t>(cx_) * static_cast<size_t>(cy_);
  DistanceMap.resize(n), CosMap.resize(n), SinMap.resize(n);
  for (int32_t y = 0; y < cy_; ++y)
    for (int32_t x = 0; x < cx_; ++x) {
      // x < cx_ and y < cy_ make dx and dy at most -1, so h below is never zero.
      const int64_t dx = int64_t{x} - cx_, dy = int64_t{y} - cy_;
      const size_t i = static_cast<size_t>(y) * cx_ + x;
      DistanceMap[i] = static_cast<uint16_t>(std::min<int64_t>(HypotNearest(dx, dy), 0xFFFF));
      // cos and sin of the direction, without trigonometry: the same in every build.
      const double h = std::sqrt(static_cast<double>(dx * dx + dy * dy));
      // 16.16 fixed point: dx = -3, dy = -4 gives h = 5, CosMap -39322 and SinMap -52429.
      CosMap[i] = Clamp32(Nearest(static_cast<double>(dx) * 65536.0 / h));
      SinMap[i] = Clamp32(Nearest(static_cast<double>(dy) * 65536.0 / h));
    }
  BuildWave(5);
}

void TWipeRipple::BuildWave(int32_t height) {
  // A sawtooth of L entries, L two thirds of the smaller half size, in teeth of L / 4 rising from
  // 0 towards height. With cx_ = 50, cy_ = 25 and height 5: L = 16, tooth = 4, and entries 0, 1,
  // 2, 3 repeat four times.
  const int32_t L = (2 * std::min(cx_, cy_)) / 3;
  // Small targets give teeth shorter than one entry: one entry then.
  const int32_t tooth = std::max(L / 4, 1);
  WaveTable.resize(static_cast<size_t>(std::max(L, 0)));
  for (int32_t i = 0; i < L; ++i) WaveTable[static_cast<size_t>(i)] = Clamp32(int64_t{i % tooth} * height / tooth);
}

void TWipeRipple::SetParam(int32_t index, int32_t value) {
  TCustomWipe::SetParam(index, value);
  // Parameter 0 is the wave height; changing it rebuilds the table at once.
  if (index == 0) BuildWave(value);
}

namespace {

// Planes 0, 1 and 2 are the target, old and new pictures. j = d + L - 1 - r places distance d
// against the ring of radius r: j > L - 1 (not yet reached) copies the old picture, 0 <= j <= L -
// 1 samples the new picture pushed outward by WaveTable[j], and j < 0 copies the new picture. With
// L = 16, r = 40: d = 45 gives j = 60, old; d = 30 gives j = 5, wave; d = 20 gives j = -5, new.
template <class T>
void RippleRows(const TPlanes& pl, const TWipeRipple& w, int32_t cx, int32_t cy, int64_t r) {
  const int32_t W = pl.Width(), H = pl.Height();
  const int64_t L = static_cast<int64_t>(w.WaveTable.size());
  for (int32_t y = 0; y < cy; ++y) {
    const int32_t y2 = H - 1 - y;
    T* d1 = pl.Row<T>(0, y);
    T* d2 = pl.Row<T>(0, y2);
    const T* o1 = pl.Row<T>(1, y);
    const T* o2 = pl.Row<T>(1, y2);
    const T* n1 = pl.Row<T>(2, y);
    const T* n2 = pl.Row<T>(2, y2);
    for (int32_t x = 0; x < cx; ++x) {
      const int32_t x2 = W - 1 - x;
      const size_t i = static_cast<size_t>(y) * cx + x;
      const int64_t d = w.DistanceMap[i], j = d + (L - 1) - r;
      if (j > L - 1) {
        d1[x] = o1[x], d1[x2] = o1[x2], d2[x] = o2[x], d2[x2] = o2[x2];
        continue;
      }
      if (j >= 0) {
        const int64_t a = w.WaveTable[static_cast<size_t>(j)] + d;
        // The sample lies a from the centre along the pixel's direction, with division truncating
        // towards zero. For dx = -3, dy = -4, d = 5 and a wave of 2, a = 7 gives sx = cx - 4 and
        // sy = cy - 5, one step further out.
        const int64_t sx = int64_t{w.CosMap[i]} * a / 65536 + cx, sy = int64_t{w.SinMap[i]} * a / 65536 + cy;
        if (sx >= 0 && sx < W && sy >= 0 && sy < H) {
          const T* s1 = pl.Row<T>(2, static_cast<int32_t>(sy));
          // The other quarters mirror the sample position instead of recomputing it: row H - 1 -
          // sy and column W - 1 - sx.
          const T* s2 = pl.Row<T>(2, static_cast<int32_t>(H - 1 - sy));
          d1[x] = s1[sx], d1[x2] = s1[W - 1 - sx], d2[x] = s2[sx], d2[x2] = s2[W - 1 - sx];
          continue;
        }
      }
      // Samples falling outside the picture, and pixels the ring has passed, show the new picture
      // in place.
      d1[x] = n1[x], d1[x2] = n1[x2], d2[x] = n2[x], d2[x2] = n2[x2];
    }
  }
}

}  // namespace

bool TWipeRipple::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  Target->UnionClipRect(Target->GetBoundsRect());
  const int64_t L = static_cast<int64_t>(WaveTable.size());
  // The farthest entry, (0, 0), lies at most HypotNearest(cx_, cy_) from the centre, so once r
  // reaches that plus L every j is negative and the whole frame is the new picture.
  const int64_t r = Level(HypotNearest(cx_, cy_) + L);
  // Copied planes are written back to the target when planes goes out of scope at the return.
  TPlanes planes(Target, FromSurface, ToSurface);
  // The tables belong to the target's size at creation.
  if (!planes.Ok() || planes.Width() / 2 != cx_ || planes.Height() / 2 != cy_) return false;
  // Two bytes only for direct 16-bit planes; copied planes always hold 4.
  if (planes.Bytes() == 2)
    RippleRows<uint16_t>(planes, *this, cx_, cy_, r);
  else
    RippleRows<uint32_t>(planes, *this, cx_, cy_, r);
  return false;
}

// ---- blur white and black -----------------------------------------------------------

TWipeBlurWhite::TWipeBlurWhite() : BlurredOld(std::make_unique<TDIBX>()), BlurredNew(std::make_unique<TDIBX>()) {}
TWipeBlurWhite::~TWipeBlurWhite() = default;

void TWipeBlurWhite::Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) {
  TCustomWipe::Create(target, fromSurface, toSurface);
  // Each Create marks the blurred pictures unbuilt, so the next Prepare or Step rebuilds them for
  // the new surfaces.
  built_ = false;
  if (fromSurface) {
    BlurredOld->SetSize(fromSurface->GetWidth(), fromSurface->GetHeight(), fromSurface->GetBitCount());
    BlurredNew->SetSize(fromSurface->GetWidth(), fromSurface->GetHeight(), fromSurface->GetBitCount());
  }
}

// The blurred pictures are made from the pictures as the bases have drawn
// them, which in a picture request is only so by Prepare.
void TWipeBlurWhite::Prepare() { BuildBlurred(); }

void TWipeBlurWhite::BuildBlurred() {
  // Set first, so missing surfaces are not tried again on every step.
  built_ = true;
  if (!Target || !FromSurface || !ToSurface) return;
  const int32_t W = Target->GetWidth(), H = Target->GetHeight();
  // The blur radius is a twentieth of the target's smaller side: 640 x 480 gives 24.
  const int32_t b = W < H ? W / 20 : H / 20;
  const int32_t w = FromSurface->GetWidth(), h = FromSurface->GetHeight(), bits = FromSurface->GetBitCount();
  const bool sixteen = FromSurface->GetStoredBitCount() == 16;
  TCustomDIBX* sources[2] = {FromSurface, ToSurface};
  TDIBX* outs[2] = {BlurredOld.get(), BlurredNew.get()};
  for (int k = 0; k < 2; ++k) {
    TDIBX* out = outs[k];
    out->SetSize(w, h, bits);
    if (sixteen) {
      // 16-bit pictures are blurred through a 16-bit bitmap image.
      TDIBSurface temp;
      temp.SetSize(w, h, 16);
      // A temporary that could not be sized leaves that output sized but unblurred.
      if (temp.GetEmpty()) continue;
      sources[k]->StretchDrawToDC(&temp, 0, 0, w, h, 0, 0, w, h);
      temp.Blur(16, b);
      out->SetSize(w, h, bits);
      if (TDIBXDC dc = out->GetDC()) temp.StretchDrawToDC(*dc, Bounds(0, 0, w, h), Bounds(0, 0, w, h));
      out->ReleaseDC();
      out->GetSurface().ConvertToMemoryImage();
    } else {
      out->CopyFrom(sources[k]);
      out->GetSurface().Blur(out->GetStoredBitCount(), b);
    }
  }
}

bool TWipeBlurWhite::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  if (!built_) BuildBlurred();
  Target->UnionClipRect(Target->GetBoundsRect());
  // m runs through four phases: 0-255 blends the old picture towards its blurred copy, 256-383
  // adds or subtracts grey on the blurred old and then the blurred new, and 384-638 blends the
  // blurred new away to the sharp new.
  const int64_t m = std::clamp<int64_t>(Level(639), 0, 638);
  const TRect bounds = Target->GetBoundsRect();
  auto grey = [&](int64_t k) {
    const int32_t g = GreyPixel(*Target, static_cast<int32_t>(k));
    if (Brighten())
      Target->FillRectAdd(bounds, g);
    else
      Target->FillRectSub(bounds, g);
  };
  if (m < 256) {
    Target->CopyFrom(FromSurface);
    Target->DrawAlpha(0, 0, BlurredOld.get(), BlurredOld->GetBoundsRect(), false, false, false,
                      static_cast<int32_t>(m));
  } else if (m < 320) {
    Target->CopyFrom(BlurredOld.get());
    // Grey rises in steps of 4 from 0 to 252; m = 300 gives 176. The next phase brings it back
    // down from 252 to 0.
    grey((m - 256) * 4);
  } else if (m < 384) {
    Target->CopyFrom(BlurredNew.get());
    grey((383 - m) * 4);
  } else {
    Target->CopyFrom(ToSurface);
    // Alpha 639 - m falls from 255 to 1, so the blurred copy fades out.
    Target->DrawAlpha(0, 0, BlurredNew.get(), BlurredNew->GetBoundsRect(), false, false, false,
                      static_cast<int32_t>(639 - m));
  }
  return false;
}

// ---- twists ----------------------------------------------------------------------

namespace {

// The phase runs from 0 to 1.5 pi over the transition. Each row or column lags by up to pi/2 by
// its position, so at the end even the last one has theta above pi and is finished.
double TwistPhase(const TCustomWipe& w) { return static_cast<double>(w.Current) * 1.5 * kPi / w.Total; }

}  // namespace

bool TWipeTwistH::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  Target->UnionClipRect(Target->GetBoundsRect());
  const int32_t W = Target->GetWidth(), H = Target->GetHeight();
  const double phi = TwistPhase(*this);
  int32_t last = -1;
  for (int32_t i = 0; i < H; ++i) {
    const int32_t r = Reverse ? H - 1 - i : i;
    const double theta = phi - (static_cast<double>(i) / H) * (kPi / 2);
    // Later rows start later still.
    if (theta < 0) break;
    if (theta >= kPi) {
      // Finished rows come first in sweep order, so last ends as the edge of one solid block,
      // which is drawn from the new picture after the loop.
      last = r;
      continue;
    }
    Target->FillRect(Bounds(0, r, W, 1), 0);
    // Positive widths squeeze the old picture and negative ones the new; W = 200 at theta = pi/3
    // gives w = 100, drawn at columns 50 to 149.
    const int32_t w = Clamp32(Nearest(WipeCos(theta) * W));
    if (w > 0)
      Target->StretchDrawAlpha(Bounds((W - w) / 2, r, w, 1), FromSurface, Bounds(0, r, W, 1), false, false, false,
                               255);
    else if (w < 0)
      Target->StretchDrawAlpha(Bounds((W + w) / 2, r, -w, 1), ToSurface, Bounds(0, r, W, 1), false, false, false,
                               255);
  }
  if (last >= 0) {
    if (!Reverse)
      Target->Draw(0, 0, ToSurface, Bounds(0, 0, W, last + 1), false, false, false);
    else
      Target->Draw(0, last, ToSurface, Bounds(0, last, W, H - last), false, false, false);
  }
  return false;
}

namespace {

// The vertical twist written row by row straight into the pixels, for
// pictures of the target's size and format with the row-table stretch in
// use: the same pixels as its column draws, which walk the memory across
// the rows once per column. width[x] is the column's signed picture height,
// kSkip for a column not started, kDone for one finished.
constexpr int32_t kSkip = INT32_MIN, kDone = INT32_MAX;

template <class T>
void TwistColumns(TCustomDIBX& target, const TPlanes& pl, const std::vector<int32_t>& width) {
  const int32_t W = pl.Width(), H = pl.Height();
  // The stretch's row stepping for each picture height, as its draws
  // compute it (16.16, sampled at the middle of each row).
  std::vector<int64_t> step(static_cast<size_t>(H) + 1, -1), start(static_cast<size_t>(H) + 1, 0);
  const TRect clip = target.GetClipRect();
  for (int32_t w : width) {
    if (w == kSkip || w == kDone || w == 0) continue;
    const int32_t a = w < 0 ? -w : w;
    if (a > H || step[static_cast<size_t>(a)] >= 0) continue;
    TRect dest = Bounds(0, (H - a) / 2, 1, a), src = Bounds(0, 0, 1, H);
    double fracY, fracX, scaleY, scaleX;
    // A height whose stretch clips away keeps step -1, and its columns leave their picture rows as
    // they were.
    if (!ClipStretchTo(clip, dest, src, fracY, fracX, scaleY, scaleX, false, false)) continue;
    const int64_t st = Fixed16Trunc(scaleY);
    step[static_cast<size_t>(a)] = st;
    // start is the sample for the first destination row, taken half a step in.
    start[static_cast<size_t>(a)] = int64_t{src.Top} * 65536 + Fixed16Trunc(fracY) + st / 2;
  }
  // Per column: the rows of its picture [top, bottom), the stepping and the
  // picture it samples; finished columns copy the new picture.
  struct TColumn {
    int32_t Top, Bottom;
    int64_t Start, Step;
    int Plane;  // 1 old, 2 new, 0 none
  };
  std::vector<TColumn> cols(static_cast<size_t>(W));
  for (int32_t x = 0; x < W; ++x) {
    const int32_t w = width[static_cast<size_t>(x)];
    TColumn& c = cols[static_cast<size_t>(x)];
    if (w == kSkip || w == kDone) {
      // -1 copies the new picture down the whole column; -2 (not started) leaves it untouched.
      c = TColumn{0, 0, 0, 0, w == kDone ? -1 : -2};
      continue;
    }
    const int32_t a = w < 0 ? -w : w, m = (H - a) / 2;
    const bool sampled = a > 0 && a <= H && step[static_cast<size_t>(a)] >= 0;
    // Start is moved back m steps so that row y samples (Start + y Step) >> 16 and row m gets the
    // first sample: H = 100, a = 50 gives m = 25.
    c = TColumn{m, m + a, sampled ? start[static_cast<size_t>(a)] - int64_t{m} * step[static_cast<size_t>(a)] : 0,
                sampled ? step[static_cast<size_t>(a)] : 0, sampled ? (w > 0 ? 1 : 2) : 0};
  }
  for (int32_t y = 0; y < H; ++y) {
    T* dst = pl.Row<T>(0, y);
    const T* nw = pl.Row<T>(2, y);
    for (int32_t x = 0; x < W; ++x) {
      const TColumn& c = cols[static_cast<size_t>(x)];
      if (c.Plane < 0) {
        if (c.Plane == -1) dst[x] = nw[x];
        continue;
      }
      // Rows above and below the picture are black; width 0 makes Top equal Bottom, so the whole
      // column is black.
      if (y < c.Top || y >= c.Bottom) {
        dst[x] = 0;
        continue;
      }
      if (c.Plane == 0) continue;
      const int64_t sy = (c.Start + int64_t{y} * c.Step) >> 16;
      if (sy >= 0 && sy < H) dst[x] = pl.Row<T>(c.Plane, static_cast<int32_t>(sy))[x];
    }
  }
}

}  // namespace

bool TWipeTwistV::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  Target->UnionClipRect(Target->GetBoundsRect());
  const int32_t W = Target->GetWidth(), H = Target->GetHeight();
  const double phi = TwistPhase(*this);
  // The row-by-row path needs the clip to cover the target and direct planes; otherwise the
  // columns are drawn in runs below.
  if (UseMMX && Target->GetClipRect() == Target->GetBoundsRect()) {
    TPlanes planes(Target, FromSurface, ToSurface, true);
    if (planes.Ok()) {
      std::vector<int32_t> width(static_cast<size_t>(W), kSkip);
      for (int32_t i = 0; i < W; ++i) {
        const double theta = phi - (static_cast<double>(i) / W) * (kPi / 2);
        if (theta < 0) break;
        const int32_t r = Reverse ? W - 1 - i : i;
        width[static_cast<size_t>(r)] = theta >= kPi ? kDone : Clamp32(Nearest(WipeCos(theta) * H));
      }
      if (planes.Bytes() == 2)
        TwistColumns<uint16_t>(*Target, planes, width);
      else
        TwistColumns<uint32_t>(*Target, planes, width);
      return false;
    }
  }
  // Neighbouring columns of equal width are gathered into a run and drawn with one stretch.
  int32_t last = -1;
  // The run of neighbouring columns of one width: from x0, n columns.
  int32_t runW = 0, x0 = 0, n = 0;
  auto flush = [&]() {
    if (n == 0) return;
    // H = 100 and runW = -31 give a = 31 and m = 34: black rows 0-33 and 65-99, with the new
    // picture in rows 34-64.
    const int32_t a = runW < 0 ? -runW : runW, m = (H - a) / 2;
    if (m > 0) Target->FillRect(Bounds(x0, 0, n, m), 0);
    // Below the picture: to the bottom edge, so an odd remainder leaves no
    // stale row.
    if (H - m - a > 0) Target->FillRect(Bounds(x0, m + a, n, H - m - a), 0);
    if (runW != 0)
      Target->StretchDrawAlpha(Bounds(x0, m, n, a), runW > 0 ? FromSurface : ToSurface, Bounds(x0, 0, n, H), false,
                               false, false, 255);
    n = 0;
  };
  for (int32_t i = 0; i < W; ++i) {
    const int32_t r = Reverse ? W - 1 - i : i;
    const double theta = phi - (static_cast<double>(i) / W) * (kPi / 2);
    if (theta < 0) break;
    if (theta >= kPi) {
      flush();
      last = r;
      continue;
    }
    const int32_t w = Clamp32(Nearest(WipeCos(theta) * H));
    if (n > 0 && w != runW) flush();
    if (n == 0) {
      runW = w;
      x0 = r;
    }
    // In reverse r falls, so x0 keeps the run's leftmost column.
    x0 = std::min(x0, r);
    ++n;
  }
  flush();
  // Finished columns form one block, drawn from the new picture in one call.
  if (last >= 0) {
    if (!Reverse)
      Target->Draw(0, 0, ToSurface, Bounds(0, 0, last + 1, H), false, false, false);
    else
      Target->Draw(last, 0, ToSurface, Bounds(last, 0, W - last, H), false, false, false);
  }
  return false;
}

}  // namespace vesk
