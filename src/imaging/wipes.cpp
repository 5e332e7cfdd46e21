#include "imaging/wipes.h"

#include <algorithm>
#include <cstring>

#include "imaging/dibx.h"
#include "imaging/wipes_detail.h"

namespace vesk {

using wipe_detail::TComposeRow;
using wipe_detail::TLock;
using wipe_detail::TMaskRows;
using wipe_detail::TPixels;

// ---- TCustomWipe -----------------------------------------------------------

bool TCustomWipe::BeginStep() {
  ChangedRect = Target ? Target->GetBoundsRect() : TRect{};
  // A transition without steps has nothing to draw (and nothing to divide by).
  return !Target || Total < 1 || Current >= Total;
}

int64_t TCustomWipe::Level(int64_t span) const {
  // Total >= 1 here (BeginStep). Spans from a film may pass 32 bits, so
  // the product is split: Current x span = Current x q x Total + Current x r.
  const int64_t c = Current, t = Total, q = span / t, r = span % t;
  int64_t whole;
  // Only a step outside the span (Current far below 0) can reach this.
  if (__builtin_mul_overflow(c, q, &whole)) return (c < 0) == (q < 0) ? kLevelLimit : -kLevelLimit;
  whole = std::clamp<int64_t>(whole, -kLevelLimit, kLevelLimit);
  return std::clamp<int64_t>(whole + c * r / t, -kLevelLimit, kLevelLimit);
}

// ---- TWipeMask -------------------------------------------------------------

TWipeMask::TWipeMask() : Mask(std::make_unique<TDIBX>()) {}
TWipeMask::~TWipeMask() = default;

void TWipeMask::SetParam(int32_t index, int32_t value) {
  if (index == 0)
    Params[0] = std::max(value, 2);
  else if (index == 1)
    Params[1] = std::max(value, 1);
}

void TWipeMask::Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) {
  TCustomWipe::Create(target, fromSurface, toSurface);
  LastLevel = -1;
}

int32_t TWipeMask::GetMaskHeight() { return Target ? Target->GetHeight() : 0; }

void TWipeMask::Prepare() {
  if (!Target) return;
  Mask->SetSize(Target->GetWidth(), GetMaskHeight(), 8);
  Mask->FillRect(Mask->GetBoundsRect(), 0);
}

uint8_t TWipeMask::Ramp(int64_t level, int64_t d, int64_t soft) {
  if (level < d) return 0;
  soft = std::max<int64_t>(soft, 1);
  if (level - d >= soft) return 255;
  return static_cast<uint8_t>((level - d) * 255 / soft);
}

bool TWipeMask::Step() {
  LastPath = cpNone;
  if (BeginStep()) return true;
  if (!UpdateMask()) return false;
  if (!FromSurface || !ToSurface) return false;
  const int32_t stored = Target->GetStoredBitCount();
  // The fast path reads all three pictures with the target's layout: only
  // when they share its size and format and the mask spans its width.
  auto same = [this](TCustomDIBX* s) {
    return s->GetWidth() == Target->GetWidth() && s->GetHeight() == Target->GetHeight() &&
           s->GetBitCount() == Target->GetBitCount() && s->GetStoredBitCount() == Target->GetStoredBitCount() &&
           s->GetRedMask() == Target->GetRedMask() && s->GetGreenMask() == Target->GetGreenMask() &&
           s->GetBlueMask() == Target->GetBlueMask();
  };
  if (UseMMX && (stored == 16 || stored == 32) && same(FromSurface) && same(ToSurface) &&
      Mask->GetStoredBitCount() == 8 && Mask->GetWidth() >= Target->GetWidth() && Mask->GetHeight() >= 1) {
    if (ComposeFast()) LastPath = cpFast;
  } else {
    ComposeGeneric();
    LastPath = cpGeneric;
  }
  return false;
}

bool TWipeMask::ComposeFast() {
  const int32_t w = Target->GetWidth(), h = Target->GetHeight();
  // Released in reverse: mask, from, to, target.
  TLock target(Target, 0, 0);
  TLock to(ToSurface, 0, 0);
  TLock from(FromSurface, 0, 0);
  TMaskRows mask(*Mask);
  if (!target.Ptr() || !to.Ptr() || !from.Ptr() || mask.Height() < 1) return false;
  const intptr_t tp = Target->GetPitch(), op = ToSurface->GetPitch(), fp = FromSurface->GetPitch();
  const bool wide = Target->GetStoredBitCount() == 32;
  const TChannelMasks masks{Target->GetRedMask(), Target->GetGreenMask(), Target->GetBlueMask()};
  // Hard masks select whole pixels at 32 bits: any weight above 0 is the to-pixel.
  int32_t my = 0;
  for (int32_t y = 0; y < h; ++y) {
    TComposeRow row;
    row.Dst = target.Ptr() + y * tp;
    row.To = to.Ptr() + y * op;
    row.From = from.Ptr() + y * fp;
    row.Mask = mask.Row(my);
    row.Count = w;
    if (wide && HardMask)
      wipe_detail::ComposeRow32HardFast(row);
    else if (wide)
      wipe_detail::ComposeRow32Fast(row);
    else
      wipe_detail::ComposeRow16Fast(row, masks);
    if (++my == mask.Height()) my = 0;
  }
  return true;
}

void TWipeMask::ComposeGeneric() {
  Target->UnionClipRect(Target->GetBoundsRect());
  const int32_t w = Target->GetWidth(), h = Target->GetHeight();
  const int32_t fw = FromSurface->GetWidth(), fh = FromSurface->GetHeight();
  const int32_t tw = ToSurface->GetWidth(), th = ToSurface->GetHeight();
  const bool wide = Target->GetStoredBitCount() == 32;
  const TChannelMasks masks{Target->GetRedMask(), Target->GetGreenMask(), Target->GetBlueMask()};
  TPixels target(Target), to(ToSurface), from(FromSurface);
  TMaskRows mask(*Mask);
  if (mask.Height() < 1) return;
  // The old picture where it reaches, then the new one through the mask;
  // per pixel the same rule as the fast rows.
  int32_t my = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* mrow = mask.Row(my);
    for (int32_t x = 0; x < w; ++x) {
      const bool hasFrom = x < fw && y < fh;
      const uint32_t a = x < mask.Width() ? mrow[x] : 0;
      if (a == 0 || x >= tw || y >= th) {
        if (hasFrom) target.Set(x, y, from.Get(x, y));
        continue;
      }
      const uint32_t t = to.Get(x, y);
      if (a == 255) {
        target.Set(x, y, t);
        continue;
      }
      const uint32_t f = hasFrom ? from.Get(x, y) : target.Get(x, y);
      target.Set(x, y, wide ? pixel::Blend4(f, t, a) : pixel::Blend(f, t, a, masks));
    }
    if (++my == mask.Height()) my = 0;
  }
}

void TWipeOrderHMask::SetParam(int32_t index, int32_t value) {
  if (index == 0 || index == 1) Params[index] = std::max(value, 1);
}

// ---- factory ---------------------------------------------------------------

namespace {

struct TKindRow {
  std::unique_ptr<TCustomWipe> (*Make)();
  int32_t P0, P1;
};

template <class T>
std::unique_ptr<TCustomWipe> Make() {
  return std::make_unique<T>();
}

// Indexed by kind.
const TKindRow kKinds[kWipeKindCount] = {
    {nullptr, 0, 0},                // WP_NONE
    {Make<TWipeFade>, 0, 0},        // WP_FADE
    {Make<TWipeBlindH>, 20, 1},     // WP_BLINDH
    {Make<TWipeBlindV>, 20, 1},     // WP_BLINDV
    {Make<TWipeCurtainH>, 30, 1},   // WP_CURTAINH
    {Make<TWipeCurtainV>, 30, 1},   // WP_CURTAINV
    {Make<TWipeScrollH>, 0, 0},     // WP_SCROLLH
    {Make<TWipeScrollV>, 0, 0},     // WP_SCROLLV
    {Make<TWipeGrid>, 80, 30},      // WP_GRID
    {Make<TWipeGridH>, 80, 30},     // WP_GRIDH
    {Make<TWipeGridV>, 80, 30},     // WP_GRIDV
    {Make<TWipeDither>, 0, 0},      // WP_DITHER
    {Make<TWipeWhite>, 0, 0},       // WP_WHITE
    {Make<TWipeBlack>, 0, 0},       // WP_BLACK
    {Make<TWipeFlash>, 0, 0},           // WP_FLASH
    {Make<TWipeMosaic>, 0, 0},          // WP_MOSAIC
    {Make<TWipeSudareH>, 0, 0},         // WP_SUDAREH
    {Make<TWipeSudareV>, 0, 0},         // WP_SUDAREV
    {Make<TWipeSpot>, 0, 0},            // WP_SPOT
    {Make<TWipeShadow>, 0, 0},          // WP_MASKFADE
    {Make<TWipeShadowWhite>, 0, 0},     // WP_MASKWHITE
    {Make<TWipeShadowBlack>, 0, 0},     // WP_MASKBLACK
    {Make<TWipeSmall>, 0, 0},           // WP_SMALL
    {Make<TWipeBig>, 0, 0},             // WP_BIG
    {Make<TWipeRipple>, 5, 0},          // WP_RIPPLE
    {Make<TWipeBlurWhite>, 0, 0},       // WP_BLURWHITE
    {Make<TWipeBlurBlack>, 0, 0},       // WP_BLURBLACK
    {Make<TWipeTwistH>, 0, 0},          // WP_TWISTH
    {Make<TWipeTwistV>, 0, 0},          // WP_TWISTV
    {Make<TWipeCrack>, 64, 3},          // WP_CRACK
    {Make<TWipeZoomin>, 0, 0},          // WP_ZOOMIN
    {Make<TWipeClockhand>, 0, 0},       // WP_CLOCKHAND
    {Make<TWipeRubberH>, 0, 0},         // WP_RUBBERH
    {Make<TWipeRubberV>, 0, 0},         // WP_RUBBERV
    {Make<TWipeFan>, 0, 0},             // WP_FAN
    {Make<TWipeWFan>, 0, 0},            // WP_WFAN
    {Make<TWipeCircle>, 0, 0},          // WP_CIRCLE
    {Make<TWipeBlockCoil>, 60, 0},      // WP_BLOCKCOIL
    {Make<TWipeBlockRandom>, 60, 0},    // WP_BLOCKRANDOM
};

}  // namespace

std::array<int32_t, 2> WipeDefaultParams(uint8_t kind) {
  if (kind >= kWipeKindCount) return {0, 0};
  return {kKinds[kind].P0, kKinds[kind].P1};
}

std::unique_ptr<TCustomWipe> CreateWipe(uint8_t kind, TCustomDIBX* target, TCustomDIBX* fromSurface,
                                        TCustomDIBX* toSurface) {
  if (kind == 0 || kind >= kWipeKindCount || !kKinds[kind].Make) return nullptr;
  std::unique_ptr<TCustomWipe> wipe = kKinds[kind].Make();
  wipe->Create(target, fromSurface, toSurface);
  wipe->SetParam(0, kKinds[kind].P0);
  wipe->SetParam(1, kKinds[kind].P1);
  return wipe;
}

// ---- difference mask -------------------------------------------------------

void BuildDifferenceMask(TCustomDIBX* mask, TCustomDIBX* a, TCustomDIBX* b) {
  if (!mask || !a || !b) return;
  const int32_t bits = a->GetStoredBitCount();
  if (bits != 16 && bits != 24 && bits != 32) return;
  // Pixels are compared as stored: b must hold them the same way.
  if (b->GetStoredBitCount() != bits) return;
  TMaskRows rows(*mask);
  TLock la(a, 0, 0), lb(b, 0, 0);
  if (!la.Ptr() || !lb.Ptr()) return;
  // a's area, as far as b and the mask reach.
  const int32_t w = std::min({a->GetWidth(), b->GetWidth(), rows.Width()});
  const int32_t h = std::min({a->GetHeight(), b->GetHeight(), rows.Height()});
  const size_t bytes = static_cast<size_t>(bits / 8);
  const intptr_t pa = a->GetPitch(), pb = b->GetPitch();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* ra = la.Ptr() + y * pa;
    const uint8_t* rb = lb.Ptr() + y * pb;
    uint8_t* m = rows.Row(y);
    for (int32_t x = 0; x < w; ++x, ra += bytes, rb += bytes) m[x] = std::memcmp(ra, rb, bytes) == 0 ? 0 : 255;
  }
}

}  // namespace vesk
