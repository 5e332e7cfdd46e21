// Crack: blocks of the old picture jump and fall away in a random order.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/random.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "imaging/wipes_detail.h"

namespace vesk {

using wipe_detail::TMaskRows;

// The change map belongs to the wipe. Prepare sizes it to the target.
TWipeCrack::TWipeCrack() : ChangeMap(std::make_unique<TDIBX>()) {}
TWipeCrack::~TWipeCrack() { Pieces.clear(); }

void TWipeCrack::Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) {
  TCustomWipe::Create(target, fromSurface, toSurface);
}

// Returns the smallest t of at least 300 with fall(t) >= height, using the same drop formula as
// Draw. For height 480 the root estimate is 494. fall(494)=479 is too short and fall(495)=482 is
// enough, so the result is 495.
int32_t TWipeCrack::FallStepsFor(int32_t height) {
  if (height <= 0) return 0;
  auto fall = [](int64_t t) { return (5 * t * t - 1500 * t) / 1000; };
  // The fall passes 0 at t = 300 and grows from there: start at the root
  // of 5t^2 - 1500t = 1000 x height and step to the exact answer.
  int64_t t = static_cast<int64_t>((1500 + std::sqrt(2250000.0 + 20000.0 * height)) / 10);
  // For small heights the estimate can land below 300. Example: height 1 gives about 300.6, which
  // becomes 300, and the loop then steps to 301.
  t = std::max<int64_t>(t, 300);
  while (fall(t) < height) ++t;
  while (t > 300 && fall(t - 1) >= height) --t;
  return static_cast<int32_t>(t);
}

// Returns 0 when the block's map pixels are all 0, or when the block or map is unusable. Returns 1
// when all are the same non-zero value and 2 when they are mixed. Draw shows nothing for 0, the
// whole block for 1 and a masked block for 2.
uint8_t TWipeCrack::Classify(int32_t x, int32_t y) {
  const int32_t p0 = Params[0];
  const int64_t bw = std::min<int64_t>(p0, int64_t{Target->GetWidth()} - x);
  const int64_t bh = std::min<int64_t>(p0, int64_t{Target->GetHeight()} - y);
  if (bw < 1 || bh < 1) return 0;
  TMaskRows rows(*ChangeMap);
  if (rows.Width() < x + bw || rows.Height() < y + bh) return 0;
  const uint8_t v = rows.Row(y)[x];
  for (int64_t j = 0; j < bh; ++j) {
    const uint8_t* row = rows.Row(static_cast<int32_t>(y + j)) + x;
    for (int64_t i = 0; i < bw; ++i)
      if (row[i] != v) return 2;
  }
  return v != 0 ? 1 : 0;
}

void TWipeCrack::Prepare() {
  Pieces.clear();
  // The block side is at least 16 and the per-piece delay is not negative.
  Params[0] = std::max(16, Params[0]);
  Params[1] = std::max(0, Params[1]);
  if (!Target) return;
  const int32_t W = Target->GetWidth(), H = Target->GetHeight(), p0 = Params[0], p1 = Params[1];
  ChangeMap->SetSize(W, H, 8);
  if (DiffOnly)
    BuildDifferenceMask(ChangeMap.get(), FromSurface, ToSurface);
  else
    ChangeMap->FillRect(ChangeMap->GetBoundsRect(), 255);
  // Rounded up. For example, W=100 with p0=16 gives 7 columns, the last one 4 pixels wide.
  const int64_t cols = W > 0 ? (int64_t{W} + p0 - 1) / p0 : 0, rows = H > 0 ? (int64_t{H} + p0 - 1) / p0 : 0;
  FallSteps = FallStepsFor(H);
  std::vector<int32_t> list(static_cast<size_t>(cols * rows));
  for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int32_t>(i);
  Pieces.resize(list.size());
  // The order and the drifts come from the shared generator, in this order.
  for (size_t n = 0; !list.empty(); ++n) {
    const int32_t i = Random(static_cast<int32_t>(list.size()));
    const int32_t v = list[static_cast<size_t>(i)];
    auto piece = std::make_unique<TWipeCrackDraw>();
    piece->Owner = this;
    // The n-th piece in the random order starts moving p1*n steps in.
    piece->StartStep = int64_t{p1} * static_cast<int64_t>(n);
    piece->BX = static_cast<int32_t>(v % cols);
    piece->BY = static_cast<int32_t>(v / cols);
    piece->Drift = Random(200) - 100;
    piece->BlockKind = Classify(piece->BX * p0, piece->BY * p0);
    Pieces[n] = std::move(piece);
    list.erase(list.begin() + i);
  }
  // The last piece starts Span steps in. Step runs to FallSteps+Span so that it too has time to
  // fall the full height.
  Span = Pieces.empty() ? 0 : static_cast<int64_t>(Pieces.size() - 1) * p1;
}

bool TWipeCrackDraw::Draw(int64_t s) {
  TWipeCrack& w = *Owner;
  TCustomDIBX* t = w.Target;
  const int64_t p0 = w.Params[0], H = t->GetHeight(), W = t->GetWidth();
  int64_t x = BX * p0, y = BY * p0;
  bool fallen = false;
  if (s >= StartStep) {
    const int64_t steps = s - StartStep;
    // From FallSteps on even the top row is below the picture; the
    // arithmetic stays within 64 bits.
    if (steps >= w.FallSteps) {
      fallen = true;
    } else {
      x += Drift * steps / 100;
      // The drop is negative at first, so the block jumps up. At steps=100 it is
      // 100*(500-1500)/1000 = -100. It is back at 0 at step 300 and falls from then on.
      y += steps * (5 * steps - 1500) / 1000;
      fallen = y >= H;
    }
  }
  // Returning true lets Step drop the piece for good.
  if (fallen) return true;
  const int64_t sx = BX * p0, sy = BY * p0;
  // The source rectangle is cut to the picture for blocks on the right and bottom edges.
  const TRect src = Bounds(static_cast<int32_t>(sx), static_cast<int32_t>(sy),
                           static_cast<int32_t>(std::min(p0, W - sx)), static_cast<int32_t>(std::min(p0, H - sy)));
  if (BlockKind == 1)
    t->Draw(static_cast<int32_t>(x), static_cast<int32_t>(y), w.FromSurface, src, false, false, false);
  else if (BlockKind == 2)
    t->DrawMask(static_cast<int32_t>(x), static_cast<int32_t>(y), w.FromSurface, src, false, false,
                w.ChangeMap.get());
  return false;
}

bool TWipeCrack::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  const int64_t s = Level(int64_t{FallSteps} + Span);
  Target->UnionClipRect(Target->GetBoundsRect());
  // The new picture goes down first, and the old blocks are drawn over it.
  Target->CopyFrom(ToSurface);
  // Pieces that have not started are drawn first, at their own places. Moving pieces follow in
  // reverse order, so they pass over the resting ones.
  for (auto& piece : Pieces)
    if (piece && piece->StartStep > s) piece->Draw(s);
  for (size_t i = Pieces.size(); i-- > 0;) {
    auto& piece = Pieces[i];
    // A piece that has fallen out is freed, and later steps skip it.
    if (piece && piece->StartStep <= s && piece->Draw(s)) piece.reset();
  }
  return false;
}

}  // namespace vesk
