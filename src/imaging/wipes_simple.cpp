// Scrolls, dither, and the flashes through white and black.
#include <algorithm>
#include <cstring>
#include <limits>

#include "base/kwrandom.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "imaging/wipes_detail.h"

namespace vesk {

using wipe_detail::Clamp32;
using wipe_detail::TMaskRows;

// ---- scrolls ---------------------------------------------------------------

// The old picture is pushed out while the new one follows it in.
bool TWipeScrollH::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  Target->UnionClipRect(Target->GetBoundsRect());
  const int64_t w = Target->GetWidth(), off = Level(w);
  const int64_t from = Reverse ? off : -off, to = Reverse ? off - w : w - off;
  Target->Draw(Clamp32(from), 0, FromSurface, FromSurface->GetBoundsRect(), false, false, false);
  Target->Draw(Clamp32(to), 0, ToSurface, ToSurface->GetBoundsRect(), false, false, false);
  return false;
}

bool TWipeScrollV::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  Target->UnionClipRect(Target->GetBoundsRect());
  const int64_t h = Target->GetHeight(), off = Level(h);
  const int64_t from = Reverse ? off : -off, to = Reverse ? off - h : h - off;
  Target->Draw(0, Clamp32(from), FromSurface, FromSurface->GetBoundsRect(), false, false, false);
  Target->Draw(0, Clamp32(to), ToSurface, ToSurface->GetBoundsRect(), false, false, false);
  return false;
}

// ---- dither ----------------------------------------------------------------

void TWipeDither::Prepare() {
  TWipeMask::Prepare();
  // The same order for every dither.
  TKwRandom order(12341);
  order.Reset(kCells);
  Offsets.resize(kCells);
  for (int32_t& cell : Offsets) cell = order.Next();
}

bool TWipeDither::UpdateMask() {
  const int64_t level = Level(kCells);
  if (!TakeLevel(level, true)) return false;
  TMaskRows rows(*Mask);
  if (rows.Width() < 1 || rows.Height() < 1 || Offsets.size() != static_cast<size_t>(kCells)) return true;
  const int32_t on = static_cast<int32_t>(std::clamp<int64_t>(level, 0, kCells));
  // The tile, cut to the mask: a narrow picture keeps only its columns.
  const int32_t tileW = std::min(kTile, rows.Width()), tileH = std::min(kTile, rows.Height());
  auto set = [&](int32_t i, uint8_t v) {
    const int32_t cell = Offsets[static_cast<size_t>(i)], x = cell % kTile, y = cell / kTile;
    if (x < tileW && y < tileH) rows.Row(y)[x] = v;
  };
  // Either way gives the same tile; the shorter walk is taken.
  if (on < kCells / 2) {
    rows.Fill(0, 0, kTile, kTile, 0);
    for (int32_t i = 0; i < on; ++i) set(i, 255);
  } else {
    rows.Fill(0, 0, kTile, kTile, 255);
    for (int32_t i = kCells - 1; i >= on; --i) set(i, 0);
  }
  // Repeated across the mask; the last copy is cut at its right edge.
  for (int32_t x = kTile; x < rows.Width(); x += kTile) {
    const size_t n = static_cast<size_t>(std::min(kTile, rows.Width() - x));
    for (int32_t y = 0; y < tileH; ++y) std::memmove(rows.Row(y) + x, rows.Row(y), n);
  }
  return true;
}

// ---- white and black -------------------------------------------------------

namespace {

// The old picture fades to a flat grey level v and the new one comes back
// from it: v rises over the first half and falls over the second.
bool StepFlash(TCustomWipe& w, int64_t level, bool add) {
  TCustomDIBX* target = w.Target;
  target->UnionClipRect(target->GetBoundsRect());
  int64_t v;
  if (level < 256) {
    target->CopyFrom(w.FromSurface);
    v = level;
  } else {
    target->CopyFrom(w.ToSurface);
    v = 511 - level;
  }
  const int32_t grey = static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
  const int32_t pixel = target->ColorToPixel(grey | grey << 8 | grey << 16);
  if (add)
    target->FillRectAdd(target->GetBoundsRect(), pixel);
  else
    target->FillRectSub(target->GetBoundsRect(), pixel);
  return false;
}

}  // namespace

bool TWipeWhite::Step() {
  if (BeginStep()) return true;
  const int64_t level = Level(511);
  if (level >= 511) return true;
  if (!FromSurface || !ToSurface) return false;
  return StepFlash(*this, level, true);
}

bool TWipeBlack::Step() {
  if (BeginStep()) return true;
  const int64_t level = Level(511);
  if (level >= 511) return true;
  if (!FromSurface || !ToSurface) return false;
  return StepFlash(*this, level, false);
}

}  // namespace vesk
