// Clock hand, fans and circle, and the rasteriser of their mask shapes: the
// pixels whose centres lie inside the ellipse (and sector), decided in
// integers so that every build draws the same mask.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/extmath.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "imaging/wipes_detail.h"

namespace vesk {

using wipe_detail::Clamp32;
using wipe_detail::kPi;
using wipe_detail::Nearest;
using wipe_detail::TMaskRows;
using wipe_detail::WipeCos;
using wipe_detail::WipeSin;

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Pixel centres and directions are taken doubled, relative to the box's
// centre, so everything stays in integers.
struct TSector {
  bool Full = true;
  int64_t Ax = 0, Ay = 0, Bx = 0, By = 0, C = 0;
  // Clockwise on the screen (y down) from A to B.
  template <class N>
  bool Holds(N x, N y) const {
    if (Full) return true;
    const N ca = static_cast<N>(Ax) * y - static_cast<N>(Ay) * x;  // cross(A, v)
    const N cb = x * static_cast<N>(By) - y * static_cast<N>(Bx);  // cross(v, B)
    if (C > 0) return ca >= 0 && cb >= 0;
    if (C < 0) return ca >= 0 || cb >= 0;
    return ca >= 0;  // half a turn
  }
};

void Rasterise(TCustomDIBX& mask, const TRect& box, const TSector& sector, uint8_t value) {
  TMaskRows rows(mask);
  const int64_t l = box.Left, t = box.Top, r = box.Right, b = box.Bottom;
  const int64_t W = r - l, H = b - t;
  if (W <= 0 || H <= 0 || rows.Width() < 1) return;
  const bool small = W < 65536 && H < 65536;
  const int64_t y0 = std::max<int64_t>(t, 0), y1 = std::min<int64_t>(b, rows.Height());
  for (int64_t y = y0; y < y1; ++y) {
    const int64_t Y2 = 2 * y + 1 - (t + b);
    // The widest doubled offset X2 with X2^2 H^2 + Y2^2 W^2 <= W^2 H^2.
    int64_t m;
    if (small) {
      const uint64_t q = static_cast<uint64_t>(W * W) * static_cast<uint64_t>(H * H - Y2 * Y2);
      m = static_cast<int64_t>(IntSqrt(q / static_cast<uint64_t>(H * H)));
    } else {
      const long double q = static_cast<long double>(W) * W * (static_cast<long double>(H) * H - static_cast<long double>(Y2) * Y2);
      m = static_cast<int64_t>(std::sqrt(std::floor(q / (static_cast<long double>(H) * H))));
    }
    // X2 = 2x + 1 - (l + r) has the parity of W + 1.
    if (((m ^ (W + 1)) & 1) != 0) --m;
    if (m < 0) continue;
    const int64_t xa = std::max<int64_t>((l + r - 1 - m) / 2, 0);
    const int64_t xb = std::min<int64_t>((l + r - 1 + m) / 2, rows.Width() - 1);
    uint8_t* row = rows.Row(static_cast<int32_t>(y));
    auto fill = [&](int64_t a, int64_t b) {
      a = std::max(a, xa), b = std::min(b, xb);
      if (a <= b) std::memset(row + a, value, static_cast<size_t>(b - a + 1));
    };
    if (sector.Full) {
      fill(xa, xb);
    } else if (small) {
      // Each side of the sector cuts the row at one column: the columns
      // where c1 x X2 + c0 >= 0, X2 = 2x + k.
      const int64_t k = 1 - (l + r);
      auto side = [&](int64_t c1, int64_t c0, int64_t& lo, int64_t& hi) {
        const int64_t d = 2 * c1, rhs = -(c1 * k + c0);
        lo = xa, hi = xb;
        if (d > 0)
          lo = CeilDiv(rhs, d);
        else if (d < 0)
          hi = FloorDiv(-rhs, -d);
        else if (rhs > 0)
          lo = xb + 1;
      };
      int64_t lo1, hi1, lo2, hi2;
      side(-sector.Ay, sector.Ax * Y2, lo1, hi1);   // cross(A, v) >= 0
      side(sector.By, -Y2 * sector.Bx, lo2, hi2);  // cross(v, B) >= 0
      if (sector.C > 0) {
        fill(std::max(lo1, lo2), std::min(hi1, hi2));
      } else if (sector.C < 0) {
        fill(lo1, hi1);
        fill(lo2, hi2);
      } else {
        fill(lo1, hi1);
      }
    } else {
      for (int64_t x = xa; x <= xb; ++x) {
        const int64_t X2 = 2 * x + 1 - (l + r);
        if (sector.Holds<long double>(static_cast<long double>(X2), static_cast<long double>(Y2))) row[x] = value;
      }
    }
  }
}

}  // namespace

void MaskEllipse(TCustomDIBX& mask, const TRect& box, uint8_t value) { Rasterise(mask, box, TSector{}, value); }

void MaskPie(TCustomDIBX& mask, const TRect& box, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value) {
  const int64_t sx = int64_t{box.Left} + box.Right, sy = int64_t{box.Top} + box.Bottom;
  TSector s;
  // Anticlockwise from the first point to the second is clockwise from
  // the second to the first.
  s.Ax = 2 * int64_t{x2} - sx, s.Ay = 2 * int64_t{y2} - sy;
  s.Bx = 2 * int64_t{x1} - sx, s.By = 2 * int64_t{y1} - sy;
  const bool zero = (s.Ax == 0 && s.Ay == 0) || (s.Bx == 0 && s.By == 0);
  const long double c = static_cast<long double>(s.Ax) * s.By - static_cast<long double>(s.Ay) * s.Bx;
  const long double dot = static_cast<long double>(s.Ax) * s.Bx + static_cast<long double>(s.Ay) * s.By;
  s.C = c > 0 ? 1 : c < 0 ? -1 : 0;
  // One direction twice: the whole ellipse, as the system's Pie draws it.
  s.Full = zero || (s.C == 0 && dot > 0);
  Rasterise(mask, box, s, value);
}

namespace {

// The centre, the half diagonal and the pie box of a mask.
struct TDial {
  double Cx, Cy, R;
  TRect Box;
  explicit TDial(TCustomDIBX& mask) {
    const int32_t cx = mask.GetWidth() / 2, cy = mask.GetHeight() / 2;
    Cx = cx, Cy = cy;
    R = std::sqrt(Cx * Cx + Cy * Cy);
    Box = TRect{Clamp32(Nearest(Cx - R)), Clamp32(Nearest(Cy - R)), Clamp32(Nearest(Cx + R)), Clamp32(Nearest(Cy + R))};
  }
  void Point(double a, int32_t& x, int32_t& y) const {
    x = Clamp32(Nearest(Cx + R * WipeCos(a)));
    y = Clamp32(Nearest(Cy + R * WipeSin(a)));
  }
  void Pie(TCustomDIBX& mask, double a1, double a2) const {
    int32_t x1, y1, x2, y2;
    Point(a1, x1, y1);
    Point(a2, x2, y2);
    MaskPie(mask, Box, x1, y1, x2, y2, 255);
  }
};

// Degrees from straight up, clockwise, as radians from the x axis.
double StartOf(int32_t p0) { return p0 / 360.0 * 2 * kPi - kPi / 2; }

double Progress(const TCustomWipe& w) { return static_cast<double>(w.Current) / w.Total; }

}  // namespace

// ---- clock hand ----------------------------------------------------------------------

void TWipeClockhand::SetParam(int32_t index, int32_t value) {
  TCustomWipe::SetParam(index, value);
  if (index == 0) LastAngle = StartAngle = StartOf(value);
}

bool TWipeClockhand::UpdateMask() {
  const double s = StartOf(Params[0]), turn = Progress(*this) * 2 * kPi;
  const double a = Reverse ? s - turn : s + turn;
  if (a == LastAngle) return false;
  const TRect bounds = Mask->GetBoundsRect();
  if (Reverse ? a >= StartAngle : a <= StartAngle) {
    Mask->FillRect(bounds, 255);
    return true;
  }
  Mask->FillRect(bounds, 0);
  const TDial dial(*Mask);
  if (Reverse)
    dial.Pie(*Mask, StartAngle, a);
  else
    dial.Pie(*Mask, a, StartAngle);
  LastAngle = a;
  return true;
}

// ---- fans ----------------------------------------------------------------------------

void TWipeFan::SetParam(int32_t index, int32_t value) {
  TCustomWipe::SetParam(index, value);
  if (index == 0) LastAngle = StartOf(value);
}

bool TWipeFan::UpdateMask() {
  const double s = StartOf(Params[0]), theta = Progress(*this) * kPi;
  const double a1 = s + theta, a2 = s - theta;
  if (a1 == LastAngle) return false;
  const TRect bounds = Mask->GetBoundsRect();
  if (a1 <= a2) {
    Mask->FillRect(bounds, 255);
    return true;
  }
  Mask->FillRect(bounds, 0);
  TDial(*Mask).Pie(*Mask, a1, a2);
  LastAngle = a1;
  return true;
}

void TWipeWFan::SetParam(int32_t index, int32_t value) {
  TCustomWipe::SetParam(index, value);
  if (index == 0) LastAngle = StartOf(value);
}

bool TWipeWFan::UpdateMask() {
  const double s = StartOf(Params[0]), theta = Progress(*this) * kPi / 2;
  const double a1 = s + theta, a2 = s - theta;
  if (a1 == LastAngle) return false;
  const TRect bounds = Mask->GetBoundsRect();
  if (a1 <= a2) {
    Mask->FillRect(bounds, 255);
    return true;
  }
  Mask->FillRect(bounds, 0);
  const TDial dial(*Mask);
  dial.Pie(*Mask, a1, a2);
  const double opposite = Params[0] / 360.0 * 2 * kPi + kPi / 2;
  dial.Pie(*Mask, opposite + theta, opposite - theta);
  LastAngle = a1;
  return true;
}

// ---- circle ----------------------------------------------------------------------------

bool TWipeCircle::UpdateMask() {
  const TDial dial(*Mask);
  const double c = Current, T = Total;
  const int32_t r = Clamp32(Nearest(Reverse ? dial.R * (T - c) / T : dial.R * c / T));
  if (r == LastRadius) return false;
  LastRadius = r;
  Mask->FillRect(Mask->GetBoundsRect(), Reverse ? 255 : 0);
  if (r > 0) {
    const int64_t cx = Mask->GetWidth() / 2, cy = Mask->GetHeight() / 2;
    MaskEllipse(*Mask, TRect{Clamp32(cx - r), Clamp32(cy - r), Clamp32(cx + r), Clamp32(cy + r)},
                Reverse ? 0 : 255);
  }
  return true;
}

}  // namespace vesk
