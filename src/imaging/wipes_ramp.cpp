// Fade, blinds, curtains and grids. The mask kinds give every mask element
// a start level and ramp it up to 255 over the softness in level units.
#include <algorithm>
#include <cmath>
#include <limits>

#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "imaging/wipes_detail.h"

namespace vesk {

using wipe_detail::TMaskRows;

namespace {

int32_t ClampToInt32(long double v) {
  if (!(v > static_cast<long double>(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (v > static_cast<long double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Nearest integer, halves to even; unclamped, unlike wipe_detail::Nearest.
int64_t NearestLongDouble(long double v) { return static_cast<int64_t>(std::nearbyint(v)); }

}  // namespace

// ---- fade ------------------------------------------------------------------

bool TWipeFade::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  // The incoming picture slides from (p0, p1) x (Total - 1) / Total to (0, 0).
  const long double t = static_cast<long double>(static_cast<int64_t>(Total) - 1 - Current) / Total;
  const int32_t dx = ClampToInt32(std::nearbyint(Params[0] * t));
  const int32_t dy = ClampToInt32(std::nearbyint(Params[1] * t));
  const int64_t alpha = std::clamp<int64_t>(Level(256), 0, 255);
  Target->UnionClipRect(Target->GetBoundsRect());
  Target->CopyFrom(FromSurface);
  Target->DrawAlpha(dx, dy, ToSurface, ToSurface->GetBoundsRect(), false, false, false, static_cast<int32_t>(alpha));
  return false;
}

// ---- blinds ----------------------------------------------------------------

namespace {

// Slats of p0 pixels open one line every 2 level units.
int64_t BlindSpan(int64_t p0, int64_t p1) { return (p0 - 1) * 2 + p1; }

}  // namespace

bool TWipeBlindH::UpdateMask() {
  const int64_t p0 = std::max(Params[0], 2), p1 = std::max(Params[1], 1);
  const int64_t level = Level(BlindSpan(p0, p1));
  if (!TakeLevel(level, p1 <= 1)) return false;
  TMaskRows rows(*Mask);
  if (rows.Height() < 1) return true;
  uint8_t* row = rows.Row(0);
  for (int32_t x = 0; x < rows.Width(); ++x) {
    const int64_t pos = Reverse ? p0 - 1 - x % p0 : x % p0;
    row[x] = Ramp(level, 2 * pos, p1);
  }
  return true;
}

int32_t TWipeBlindV::GetMaskHeight() {
  // A slat taller than the picture would only make the mask bigger.
  const int32_t h = Target ? Target->GetHeight() : 0;
  return std::min(std::max(Params[0], 2), h);
}

bool TWipeBlindV::UpdateMask() {
  const int64_t p0 = std::max(Params[0], 2), p1 = std::max(Params[1], 1);
  const int64_t level = Level(BlindSpan(p0, p1));
  if (!TakeLevel(level, p1 <= 1)) return false;
  TMaskRows rows(*Mask);
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(p0, rows.Height()));
  for (int32_t y = 0; y < n; ++y) {
    const int64_t pos = Reverse ? p0 - 1 - y : y;
    rows.Fill(0, y, rows.Width(), y + 1, Ramp(level, 2 * pos, p1));
  }
  return true;
}

// ---- curtains --------------------------------------------------------------

namespace {

// Bands of p0 lines over `extent`; line k of band b starts at (b + k) x 16.
int64_t CurtainSpan(int64_t extent, int64_t p0, int64_t p1) {
  const int64_t bands = (extent + p0 - 1) / p0;
  return (bands - 1 + p0 - 1) * 16 + p1;
}

int64_t CurtainStart(int64_t i, int64_t p0) { return (i / p0 + i % p0) * 16; }

}  // namespace

bool TWipeCurtainH::UpdateMask() {
  const int64_t p0 = std::max(Params[0], 1), p1 = std::max(Params[1], 1);
  TMaskRows rows(*Mask);
  const int64_t w = rows.Width();
  const int64_t level = Level(CurtainSpan(w, p0, p1));
  if (!TakeLevel(level, p1 <= 1)) return false;
  if (rows.Height() < 1) return true;
  uint8_t* row = rows.Row(0);
  for (int64_t x = 0; x < w; ++x) row[x] = Ramp(level, CurtainStart(Reverse ? w - 1 - x : x, p0), p1);
  return true;
}

bool TWipeCurtainV::UpdateMask() {
  const int64_t p0 = std::max(Params[0], 1), p1 = std::max(Params[1], 1);
  TMaskRows rows(*Mask);
  const int64_t h = rows.Height();
  const int64_t level = Level(CurtainSpan(h, p0, p1));
  if (!TakeLevel(level, p1 <= 1)) return false;
  for (int64_t y = 0; y < h; ++y)
    rows.Fill(0, y, rows.Width(), y + 1, Ramp(level, CurtainStart(Reverse ? h - 1 - y : y, p0), p1));
  return true;
}

// ---- grids -----------------------------------------------------------------

int32_t TWipeGridH::GetMaskHeight() {
  // Cells start by column only: one row of cells repeats down the picture.
  const int32_t h = Target ? Target->GetHeight() : 0;
  return std::min(std::max(Params[0], 2), h);
}

bool TWipeGrid::UpdateMask() {
  const int64_t p0 = std::max(Params[0], 2), p1 = std::max(Params[1], 1);
  TMaskRows rows(*Mask);
  const int64_t cols = (rows.Width() + p0 - 1) / p0;
  const int64_t lines = (rows.Height() + p0 - 1) / p0;
  auto distance = [](int64_t c, int64_t r) {
    return NearestLongDouble(std::sqrt(static_cast<long double>(c) * c + static_cast<long double>(r) * r));
  };
  const TGridOrder order = Order();
  int64_t span = order == goColumns ? (cols - 1) * 4 + p1
                 : order == goRows  ? (lines - 1) * 4 + p1
                                    : (distance(cols - 1, lines - 1) - 1) * 4 + p1;
  // A picture of one cell (or none) must still have a level to reach.
  span = std::max<int64_t>(span, 1);
  const int64_t level = Level(span);
  if (!TakeLevel(level, p1 <= 1)) return false;
  rows.Fill(0, 0, rows.Width(), rows.Height(), 0);
  for (int64_t r = 0; r < lines; ++r) {
    for (int64_t c = 0; c < cols; ++c) {
      int64_t index;
      switch (order) {
        case goColumns: index = Reverse ? cols - 1 - c : c; break;
        case goRows: index = Reverse ? lines - 1 - r : r; break;
        default: index = Reverse ? distance(cols - 1 - c, lines - 1 - r) : distance(c, r); break;
      }
      const int64_t d = 4 * index;
      const uint8_t value = Ramp(level, d, p1);
      if (value == 0) continue;
      // The square grows from the cell's centre while its value rises.
      const int64_t size = level - d >= p1 ? p0 : (level - d) * p0 / p1;
      if (size <= 0) continue;
      const int64_t off = (p0 - size) / 2;
      const int64_t x = c * p0 + off, y = r * p0 + off;
      rows.Fill(x, y, x + size, y + size, value);
    }
  }
  return true;
}

}  // namespace vesk
