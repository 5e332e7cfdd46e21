/*
 * Checks the transition machinery from four sides: the factory that maps kind numbers to
 * transition classes and their default parameters, the row composition routines, whose fast and
 * model versions must agree byte for byte, the stepping rules shared by all kinds, and the mask
 * geometry and colours of single kinds. Most tests use the Rig helper. It builds target, from and
 * to surfaces, creates a transition and sets Total, then sets both parameters and Reverse before
 * Prepare. After that it sets Current and calls Step for each step it checks. TUseMMXScope
 * switches mask kinds between the fast and the generic composition path, and the path taken is
 * read back from TWipeMask::LastPath.
 */
#include "imaging/wipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "imaging/dibx.h"
#include "imaging/pixelformats.h"
#include "imaging/wipes_detail.h"
#include "imaging/wipes_testing.h"

namespace vesk {
namespace {

// ---- factory ---------------------------------------------------------------

TEST(WipeFactory, KindsAndDefaults) {
  // One set of 8 x 8 surfaces serves every kind, because each transition is only checked to hold
  // these exact pointers.
  auto t = Surface(8, 8, 32), f = Surface(8, 8, 32), o = Surface(8, 8, 32);
  // Kinds 0, 39 and 255 lie outside the 1 to 38 covered by the table below, so the factory must
  // return nullptr for them.
  for (int kind : {0, 39, 255}) EXPECT_EQ(CreateWipe(static_cast<uint8_t>(kind), t.get(), f.get(), o.get()), nullptr) << kind;
  // Each case pairs a kind with a class check and its two default parameters. The checks for kinds
  // 8, 20 and 25 also rule out the named subclasses, so only an instance of the base class itself
  // passes.
  struct Case {
    uint8_t kind;
    std::function<bool(TCustomWipe*)> isClass;
    int32_t p0, p1;
  } cases[] = {
      {1, [](TCustomWipe* w) { return dynamic_cast<TWipeFade*>(w) != nullptr; }, 0, 0},
      {2, [](TCustomWipe* w) { return dynamic_cast<TWipeBlindH*>(w) != nullptr; }, 20, 1},
      {3, [](TCustomWipe* w) { return dynamic_cast<TWipeBlindV*>(w) != nullptr; }, 20, 1},
      {4, [](TCustomWipe* w) { return dynamic_cast<TWipeCurtainH*>(w) != nullptr; }, 30, 1},
      {5, [](TCustomWipe* w) { return dynamic_cast<TWipeCurtainV*>(w) != nullptr; }, 30, 1},
      {6, [](TCustomWipe* w) { return dynamic_cast<TWipeScrollH*>(w) != nullptr; }, 0, 0},
      {7, [](TCustomWipe* w) { return dynamic_cast<TWipeScrollV*>(w) != nullptr; }, 0, 0},
      {8, [](TCustomWipe* w) { return dynamic_cast<TWipeGrid*>(w) && !dynamic_cast<TWipeGridH*>(w) && !dynamic_cast<TWipeGridV*>(w); }, 80, 30},
      {9, [](TCustomWipe* w) { return dynamic_cast<TWipeGridH*>(w) != nullptr; }, 80, 30},
      {10, [](TCustomWipe* w) { return dynamic_cast<TWipeGridV*>(w) != nullptr; }, 80, 30},
      {11, [](TCustomWipe* w) { return dynamic_cast<TWipeDither*>(w) != nullptr; }, 2, 1},  // zeros raised
      {12, [](TCustomWipe* w) { return dynamic_cast<TWipeWhite*>(w) != nullptr; }, 0, 0},
      {13, [](TCustomWipe* w) { return dynamic_cast<TWipeBlack*>(w) != nullptr; }, 0, 0},
      {14, [](TCustomWipe* w) { return dynamic_cast<TWipeFlash*>(w) != nullptr; }, 0, 0},
      {15, [](TCustomWipe* w) { return dynamic_cast<TWipeMosaic*>(w) != nullptr; }, 0, 0},
      {16, [](TCustomWipe* w) { return dynamic_cast<TWipeSudareH*>(w) != nullptr; }, 0, 0},
      {17, [](TCustomWipe* w) { return dynamic_cast<TWipeSudareV*>(w) != nullptr; }, 0, 0},
      {18, [](TCustomWipe* w) { return dynamic_cast<TWipeSpot*>(w) != nullptr; }, 0, 0},
      {19, [](TCustomWipe* w) { return dynamic_cast<TWipeShadow*>(w) != nullptr; }, 2, 1},  // mask bounds
      {20, [](TCustomWipe* w) { return dynamic_cast<TWipeShadowWhite*>(w) && !dynamic_cast<TWipeShadowBlack*>(w); }, 0, 0},
      {21, [](TCustomWipe* w) { return dynamic_cast<TWipeShadowBlack*>(w) != nullptr; }, 0, 0},
      {22, [](TCustomWipe* w) { return dynamic_cast<TWipeSmall*>(w) != nullptr; }, 0, 0},
      {23, [](TCustomWipe* w) { return dynamic_cast<TWipeBig*>(w) != nullptr; }, 0, 0},
      {24, [](TCustomWipe* w) { return dynamic_cast<TWipeRipple*>(w) != nullptr; }, 5, 0},
      {25, [](TCustomWipe* w) { return dynamic_cast<TWipeBlurWhite*>(w) && !dynamic_cast<TWipeBlurBlack*>(w); }, 0, 0},
      {26, [](TCustomWipe* w) { return dynamic_cast<TWipeBlurBlack*>(w) != nullptr; }, 0, 0},
      {27, [](TCustomWipe* w) { return dynamic_cast<TWipeTwistH*>(w) != nullptr; }, 0, 0},
      {28, [](TCustomWipe* w) { return dynamic_cast<TWipeTwistV*>(w) != nullptr; }, 0, 0},
      {29, [](TCustomWipe* w) { return dynamic_cast<TWipeCrack*>(w) != nullptr; }, 64, 3},
      {30, [](TCustomWipe* w) { return dynamic_cast<TWipeZoomin*>(w) != nullptr; }, 0, 0},
      {31, [](TCustomWipe* w) { return dynamic_cast<TWipeClockhand*>(w) != nullptr; }, 0, 0},
      {32, [](TCustomWipe* w) { return dynamic_cast<TWipeRubberH*>(w) != nullptr; }, 0, 0},
      {33, [](TCustomWipe* w) { return dynamic_cast<TWipeRubberV*>(w) != nullptr; }, 0, 0},
      {34, [](TCustomWipe* w) { return dynamic_cast<TWipeFan*>(w) != nullptr; }, 0, 0},
      {35, [](TCustomWipe* w) { return dynamic_cast<TWipeWFan*>(w) != nullptr; }, 0, 0},
      {36, [](TCustomWipe* w) { return dynamic_cast<TWipeCircle*>(w) != nullptr; }, 2, 1},  // mask bounds
      {37, [](TCustomWipe* w) { return dynamic_cast<TWipeBlockCoil*>(w) != nullptr; }, 60, 0},
      {38, [](TCustomWipe* w) { return dynamic_cast<TWipeBlockRandom*>(w) != nullptr; }, 60, 0},
  };
  // Every kind must give a non-null object of the right class with its defaults, hold the three
  // surfaces it was given, and return itself from GetSelf.
  for (const auto& c : cases) {
    auto w = CreateWipe(c.kind, t.get(), f.get(), o.get());
    ASSERT_NE(w, nullptr) << int(c.kind);
    EXPECT_TRUE(c.isClass(w.get())) << int(c.kind);
    EXPECT_EQ(w->GetParam(0), c.p0) << int(c.kind);
    EXPECT_EQ(w->GetParam(1), c.p1) << int(c.kind);
    EXPECT_EQ(w->Target, t.get());
    EXPECT_EQ(w->FromSurface, f.get());
    EXPECT_EQ(w->ToSurface, o.get());
    EXPECT_EQ(w->GetSelf(), w.get());
    // Mask kinds start with LastLevel -1, so no level counts as already drawn before the first
    // Step.
    if (auto* m = dynamic_cast<TWipeMask*>(w.get())) {
      EXPECT_EQ(m->LastLevel, -1);
    }
  }
  // The free defaults table agrees with the created objects, and an unknown kind gives {0, 0}
  // instead of failing.
  EXPECT_EQ(WipeDefaultParams(29), (std::array<int32_t, 2>{64, 3}));
  EXPECT_EQ(WipeDefaultParams(37), (std::array<int32_t, 2>{60, 0}));
  EXPECT_EQ(WipeDefaultParams(200), (std::array<int32_t, 2>{0, 0}));
}

// SetParam clamps per kind: blinds raise 0 or -7 to (2, 1), curtains raise to (1, 1), the grid
// turns 1 into (2, 1), and the fade keeps -5 in both parameters.
TEST(WipeFactory, ParameterBounds) {
  auto t = Surface(8, 8, 32);
  // Each case gives the same value to both parameters, and p0 and p1 are the values expected after
  // clamping.
  struct Case {
    uint8_t kind;
    int32_t given, p0, p1;
  } cases[] = {{2, 0, 2, 1}, {2, -7, 2, 1}, {4, 0, 1, 1}, {5, -3, 1, 1}, {1, -5, -5, -5}, {8, 1, 2, 1}};
  for (const auto& c : cases) {
    auto w = CreateWipe(c.kind, t.get(), t.get(), t.get());
    w->SetParam(0, c.given);
    w->SetParam(1, c.given);
    // An index past the two parameters is ignored when set and reads back as 0.
    w->SetParam(2, 99);  // no third parameter
    EXPECT_EQ(w->GetParam(0), c.p0) << int(c.kind);
    EXPECT_EQ(w->GetParam(1), c.p1) << int(c.kind);
    EXPECT_EQ(w->GetParam(2), 0);
  }
}

// ---- composition -----------------------------------------------------------

TEST(WipeCompose, FastRowsMatchTheRule) {
  // A fixed seed makes the random rows repeatable, so a failing count can be reproduced.
  std::mt19937 rng(7);
  // Channel masks of the 5-6-5 and 5-5-5 sixteen-bit layouts, as passed to the 16-bit composers.
  const TChannelMasks m565{0xF800, 0x7E0, 0x1F}, m555{0x7C00, 0x3E0, 0x1F};
  // The lengths fall below, at and just past multiples of 4 and 8, together with zero and longer
  // odd lengths.
  for (int32_t count : {0, 1, 3, 4, 7, 8, 9, 31, 64, 133}) {
    // Each buffer has 16 bytes of slack past the row (the mask has 8). Because whole vectors are
    // compared after a 0xAB fill, any write past count would show up as a mismatch.
    std::vector<uint8_t> from(count * 4 + 16), to(count * 4 + 16), mask(count + 8), a(count * 4 + 16), b(count * 4 + 16);
    for (int round = 0; round < 20; ++round) {
      for (auto& v : from) v = static_cast<uint8_t>(rng());
      // About one to-byte in three copies the matching from-byte, so equal byte pairs occur next
      // to different ones.
      for (auto& v : to) v = static_cast<uint8_t>(rng() % 3 == 0 ? from[&v - to.data()] : rng());
      // Runs of 0 and 255 next to arbitrary weights.
      for (auto& v : mask) {
        const uint32_t r = rng() % 8;
        v = static_cast<uint8_t>(r < 3 ? 0 : r < 6 ? 255 : rng());
      }
      // Every fifth round makes the mask uniform: all 0 in rounds 0 and 10, all 255 in rounds 5
      // and 15.
      if (round % 5 == 0) std::fill(mask.begin(), mask.end(), round % 10 == 0 ? 0 : 255);
      // Dst is the first field, so the model writes into a first; Dst is then pointed at b for the
      // fast version.
      wipe_detail::TComposeRow row{a.data(), from.data(), to.data(), mask.data(), count};
      std::fill(a.begin(), a.end(), 0xAB);
      std::fill(b.begin(), b.end(), 0xAB);
      // The model result is the reference, and the fast routine must reproduce it exactly, slack
      // bytes included.
      wipe_detail::ComposeRow32Model(row);
      row.Dst = b.data();
      wipe_detail::ComposeRow32Fast(row);
      ASSERT_EQ(a, b) << count;
      // Hard masks: every non-zero weight selects the to-pixel.
      std::fill(a.begin(), a.end(), 0xAB);
      std::fill(b.begin(), b.end(), 0xAB);
      row.Dst = a.data();
      wipe_detail::ComposeRow32HardModel(row);
      row.Dst = b.data();
      wipe_detail::ComposeRow32HardFast(row);
      ASSERT_EQ(a, b) << count;
      // Besides agreeing with each other, hard composition must copy the whole 4-byte to-pixel
      // wherever the weight is non-zero and the from-pixel where it is 0.
      for (int32_t i = 0; i < count; ++i)
        ASSERT_EQ(0, std::memcmp(&a[4 * i], &(mask[i] ? to : from)[4 * i], 4)) << i;
      // The 16-bit composers are compared under both channel layouts on the same random rows.
      for (const TChannelMasks& m : {m565, m555}) {
        std::fill(a.begin(), a.end(), 0xAB);
        std::fill(b.begin(), b.end(), 0xAB);
        row.Dst = a.data();
        wipe_detail::ComposeRow16Model(row, m);
        row.Dst = b.data();
        wipe_detail::ComposeRow16Fast(row, m);
        ASSERT_EQ(a, b) << count << " " << m.R;
      }
    }
  }
}

// A mask transition whose mask the test writes itself.
class TFixedMask : public TWipeMask {
 public:
  // Returning true without touching Mask leaves the composed picture resting only on the weights
  // the test writes.
  bool UpdateMask() override { return true; }
};

TEST(WipeCompose, MaskRuleOnEachPath) {
  // Every byte of the two pixels differs, the top byte included, so a composer that skipped the
  // fourth byte would be caught.
  const uint32_t f = 0x10203040u, t = 0xF0E0D0C0u;
  // The weights for columns 0 to 3: 0 must give from, 255 must give to, 128 a per-byte blend, and
  // 1 the same as Blend4 with weight 1.
  const int32_t weights[] = {0, 128, 255, 1};
  for (bool mmx : {true, false}) {
    // The scope chooses the fast path when mmx is true and the generic path otherwise, for the
    // lifetime of the scope.
    TUseMMXScope scope(mmx);
    auto target = Surface(4, 3, 32), from = Surface(4, 3, 32), to = Surface(4, 3, 32);
    from->Clear(static_cast<int32_t>(f));
    to->Clear(static_cast<int32_t>(t));
    TFixedMask wipe;
    wipe.Create(target.get(), from.get(), to.get());
    wipe.Total = 2;
    wipe.Prepare();
    // An 8-bit mask one row high is applied to all three target rows, as the loop over y checks.
    wipe.Mask->SetSize(4, 1, 8);  // one row, repeated down the target
    for (int32_t x = 0; x < 4; ++x) wipe.Mask->SetPixel(x, 0, weights[x]);
    EXPECT_FALSE(wipe.Step());
    // LastPath records which composer the Step used, so each pass can be tied to the path it is
    // meant to test.
    EXPECT_EQ(wipe.LastPath, mmx ? TWipeMask::cpFast : TWipeMask::cpGeneric);
    for (int32_t y = 0; y < 3; ++y) {
      EXPECT_EQ(static_cast<uint32_t>(target->GetPixel(0, y)), f);
      EXPECT_EQ(static_cast<uint32_t>(target->GetPixel(2, y)), t);
      EXPECT_EQ(static_cast<uint32_t>(target->GetPixel(3, y)), pixel::Blend4(f, t, 1));
      // Every byte, the fourth included: (to x 128 + from x 127) >> 8.
      uint32_t want = 0;
      // For example, with the low bytes 0xC0 and 0x40: (192 x 128 + 64 x 127) >> 8 = 32704 >> 8 =
      // 127.
      for (int k = 0; k < 32; k += 8) want |= ((((t >> k) & 255) * 128 + ((f >> k) & 255) * 127) >> 8) << k;
      EXPECT_EQ(static_cast<uint32_t>(target->GetPixel(1, y)), want);
    }
  }
}

// Every mask kind composes the same bytes on the fast and the generic path.
TEST(WipeCompose, FastAndGenericAgree) {
  // Both 16-bit layouts and 32 bits, crossed with the blind, curtain, grid and dither kinds.
  for (int32_t bits : {15, 16, 32}) {
    for (uint8_t kind : {2, 3, 4, 5, 8, 9, 10, 11}) {
      std::vector<int32_t> results[2];
      for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 runs the fast path and pass 1 the generic path. The target pixels of all 9 steps
        // are appended so that whole runs can be compared.
        TUseMMXScope scope(pass == 0);
        Rig r(kind, 70, 37, bits, 9);
        Scribble(*r.from, 1);
        Scribble(*r.to, 2);
        // The parameters are 7 and 5, and the even kinds run reversed, so both directions are
        // covered.
        r.Prepare(7, 5, kind % 2 == 0);
        for (int32_t s = 0; s < 9; ++s) {
          r.StepAt(s);
          const auto p = Pixels(*r.target);
          results[pass].insert(results[pass].end(), p.begin(), p.end());
        }
        EXPECT_EQ(r.Mask().LastPath, pass == 0 ? TWipeMask::cpFast : TWipeMask::cpGeneric);
      }
      ASSERT_EQ(results[0], results[1]) << bits << " bits, kind " << int(kind);
    }
  }
}

TEST(WipeCompose, SixteenBitFormatsBlendPerChannel) {
  // The same colours at 5-6-5 and 5-5-5 give the same per-channel blend.
  const TColor a = 0x0000F8, b = 0xF80000;  // red only, blue only
  std::vector<TColor> seen;
  for (int32_t bits : {16, 15}) {
    // A horizontal blind 40 x 1 with 48 steps and slats of 20 at softness 10.
    Rig r(2, 40, 1, bits, 48, a, b);
    r.Prepare(20, 10);
    r.StepAt(5);  // column 0 of each slat: 5 levels past its start: 5 x 255 div 10 = 127
    ASSERT_EQ(r.MaskAt(0, 0), 127);
    const uint32_t p = static_cast<uint32_t>(r.target->GetPixel(0, 0));
    // Red starts at bit 11 in 5-6-5 and at bit 10 in 5-5-5, while blue is the low five bits in
    // both. Each expected value works out to 15.
    const int sh = bits == 16 ? 11 : 10;
    EXPECT_EQ((p >> sh) & 0x1F, (31u * 128) >> 8) << bits;  // from's red x (255 - 127)
    EXPECT_EQ(p & 0x1F, (31u * 127) >> 8) << bits;          // to's blue x 127
  }
}

// The fast path needs from to match the target in both bit count and width. Any difference sends
// the composition to the generic path.
TEST(WipeCompose, FormatsThatDifferTakeTheGenericPath) {
  TUseMMXScope scope(true);
  struct Case {
    int32_t targetBits, fromBits, fromW;
  } cases[] = {{32, 32, 16}, {32, 16, 20}, {16, 15, 20}, {32, 32, 20}};
  for (const auto& c : cases) {
    auto target = Surface(20, 6, c.targetBits), from = Surface(c.fromW, 6, c.fromBits, 0x00FF00),
         to = Surface(20, 6, c.targetBits, 0x0000FF);
    auto w = CreateWipe(2, target.get(), from.get(), to.get());
    // Current is one short of Total, so the step still composes a picture and Step returns false.
    w->Total = 39;
    w->Prepare();
    w->Current = 38;
    EXPECT_FALSE(w->Step());
    const bool same = c.fromBits == c.targetBits && c.fromW == 20;
    EXPECT_EQ(dynamic_cast<TWipeMask&>(*w).LastPath, same ? TWipeMask::cpFast : TWipeMask::cpGeneric);
  }
}

// Kinds 1 to 13 run on scribbled pictures with their own default parameters.
TEST(WipeStep, EndRepeatAndStart) {
  for (uint8_t kind = 1; kind <= 13; ++kind) {
    Rig r(kind, 30, 20, 32, 5);
    Scribble(*r.from, 3);
    Scribble(*r.to, 4);
    r.Prepare(r.wipe->GetParam(0), r.wipe->GetParam(1));
    // The target is cleared and ChangedRect emptied, so the end step's effects can be seen on
    // their own.
    r.target->Clear(0x11223344);
    r.wipe->ChangedRect = TRect{};
    // At Current equal to Total, Step returns true and marks the whole target as changed, yet
    // leaves the cleared pixels in place.
    EXPECT_TRUE(r.StepAt(5)) << int(kind);
    EXPECT_EQ(r.wipe->ChangedRect, r.target->GetBoundsRect());
    EXPECT_EQ(r.target->GetPixel(7, 7), 0x11223344) << int(kind);
    // A step at 0 is not the end, so Step returns false.
    EXPECT_FALSE(r.StepAt(0)) << int(kind);
    // Fade, scroll and flash kinds are excluded, since the from-picture and no-redraw checks are
    // made only for mask kinds.
    if (kind != 1 && kind != 12 && kind != 13 && kind != 6 && kind != 7) {
      // Mask kinds at level 0 are all from-picture...
      EXPECT_EQ(Pixels(*r.target), Pixels(*r.from)) << int(kind);
      // ...and the same level again draws nothing.
      r.target->Clear(0x55);
      // Level 0 is now equal to LastLevel, so the target keeps its 0x55 clear.
      EXPECT_FALSE(r.StepAt(0));
      EXPECT_EQ(r.target->GetPixel(3, 3), 0x55) << int(kind);
    }
  }
  // No steps at all: over at once, nothing divided.
  Rig r(2, 8, 8, 32, 0);
  r.Prepare(20, 1);
  EXPECT_TRUE(r.StepAt(-1));
}

// ---- fade, blinds, curtains, grids -------------------------------------------

TEST(WipeFade, AlphasAndSlide) {
  // These pixels are the TColors 0x804020 and 0xA0C0E0 passed to the Rig below, with their bytes
  // in reverse order.
  const uint32_t f = 0x00204080, t = 0x00E0C0A0;
  // With Total 4 the blend alpha is 64 per step. Step 0 must show from exactly, not a blend with
  // weight 0.
  const int32_t alphas[] = {0, 64, 128, 192};
  for (int32_t s = 0; s < 4; ++s) {
    Rig r(1, 8, 4, 32, 4, 0x804020, 0xA0C0E0);
    r.Prepare(0, 0);
    r.StepAt(s);
    const uint32_t want = s == 0 ? f : pixel::Blend4(f, t, static_cast<uint32_t>(alphas[s]));
    EXPECT_EQ(static_cast<uint32_t>(r.target->GetPixel(5, 2)), want) << s;
  }
  // With offsets the incoming picture starts at (p0, p1) x 3/4, rounded.
  Rig r(1, 16, 8, 32, 4, 0x000000, 0xFFFFFF);
  // At step 1 the offset is (5, -3). Columns left of 5 stay old, and the 8-row picture moved up by
  // 3 covers rows 0 to 4 only.
  r.Prepare(10, -6);
  r.StepAt(1);  // t = 2/4: (5, -3)
  EXPECT_EQ(r.target->GetPixel(4, 0), 0);
  EXPECT_NE(r.target->GetPixel(5, 0), 0);
  EXPECT_NE(r.target->GetPixel(5, 4), 0);
  EXPECT_EQ(r.target->GetPixel(5, 5), 0);
}

// A 60-wide target holds three slats of 20. Each case lists the positions within a slat whose mask
// is 255 after the given step.
TEST(WipeBlind, ColumnsOpenPerSlat) {
  struct Case {
    uint8_t kind;
    bool reverse;
    int32_t step;
    std::vector<int32_t> open;  // positions in the slat that are 255
  } cases[] = {
      {2, false, 2, {0}},  {2, false, 3, {0, 1}}, {2, true, 2, {19}},
      {3, false, 3, {0, 1}}, {3, true, 3, {19, 18}},
  };
  for (const auto& c : cases) {
    // Total 39 with softness 1 makes the level equal the step.
    Rig r(c.kind, 60, 50, 32, 39);
    r.Prepare(20, 1, c.reverse);
    r.StepAt(c.step);
    EXPECT_TRUE(r.Mask().HardMask);
    for (int32_t i = 0; i < 60; ++i) {
      const bool open = std::find(c.open.begin(), c.open.end(), i % 20) != c.open.end();
      // The horizontal kind reads its single mask row across x. The vertical kind reads down y,
      // but its mask is only 20 rows high, so positions 20 and up are given the expected value.
      const int32_t v = c.kind == 2 ? r.MaskAt(i, 0) : (i < 20 ? r.MaskAt(0, i) : 255 * open);
      EXPECT_EQ(v, open ? 255 : 0) << int(c.kind) << " " << c.step << " " << i;
    }
  }
  Rig soft(2, 40, 4, 32, 48);  // span (19 x 2) + 10: the level is the step
  soft.Prepare(20, 10);
  soft.StepAt(3);
  // For example, 3 x 255 div 10 = 76, and column 20 starts a second slat at the same level.
  EXPECT_EQ(soft.MaskAt(0, 0), 76);
  EXPECT_EQ(soft.MaskAt(20, 0), 76);
  EXPECT_FALSE(soft.Mask().HardMask);
}

// The vertical blind mask is min(p0, target height) rows high: p0 values of 1000 and the int32
// maximum give 40, while 8 gives 8.
TEST(WipeBlind, VerticalMaskIsBoundedByTheTarget) {
  for (int32_t p0 : {1000, std::numeric_limits<int32_t>::max()}) {
    Rig r(3, 10, 40, 32, 7);
    r.Prepare(p0, 1);
    EXPECT_EQ(r.Mask().Mask->GetHeight(), 40);
    // Every step must run with these extreme slat sizes.
    for (int32_t s = 0; s < 7; ++s) r.StepAt(s);
  }
  Rig r(3, 10, 40, 32, 7);
  r.Prepare(8, 1);
  EXPECT_EQ(r.Mask().Mask->GetHeight(), 8);
}

// Film parameters near the 32-bit limits: spans and levels are computed in
// 64 bits, so the last step of a long transition is nearly complete rather
// than wrapped around.
TEST(WipeLevels, HugeParametersAndSpans) {
  const int32_t big = std::numeric_limits<int32_t>::max();
  struct Case {
    uint8_t kind;
    int32_t p0, p1, total, current;
    int32_t x, y, want;
  } cases[] = {
      {2, big, 1, big, big - 1, 15, 0, 255},    // level near 2^32: every column open
      {2, 20, big, big, big - 1, 0, 0, 255},    // level big + 36 passes the softness
      {4, big, 1, big, big - 1, 15, 0, 255},
      {5, 3, big, big, big / 2, 0, 0, 127},     // level big / 2 + 31: half way up the ramp
      {8, big, big, big, big - 1, 5, 5, 254},   // level big - 5: square from (2, 2)
      {8, big, big, big, big - 1, 1, 1, 0},
      {11, 0, 0, big, big - 1, 5, 5, 255},
  };
  // Each case runs on a 16 x 8 target. Step must return false, since current is below total in
  // every case.
  for (const auto& c : cases) {
    Rig r(c.kind, 16, 8, 32, c.total);
    r.Prepare(c.p0, c.p1);
    EXPECT_FALSE(r.StepAt(c.current));
    EXPECT_EQ(r.MaskAt(c.x, c.y), c.want) << int(c.kind);
  }
  // Steps before the span (a negative progress) show the old picture.
  Rig r(2, 16, 8, 32, 10);
  r.Prepare(20, 1);
  r.StepAt(std::numeric_limits<int32_t>::min());
  EXPECT_EQ(Pixels(*r.target), Pixels(*r.from));
}

TEST(WipeCurtain, StaggeredBands) {
  // Width 90, bands of 30: span (2 + 29) x 16 + 1 = 497, so the level is the step.
  struct Case {
    int32_t column, start;
  } cases[] = {{0, 0}, {30, 16}, {31, 32}, {59, 480}, {60, 32}};
  // Each case names a column and the step after which it opens: 0 at start and 255 at start + 1.
  for (const auto& c : cases) {
    Rig r(4, 90, 3, 32, 497);
    r.Prepare(30, 1);
    r.StepAt(c.start);
    EXPECT_EQ(r.MaskAt(c.column, 0), 0) << c.column;
    r.StepAt(c.start + 1);
    EXPECT_EQ(r.MaskAt(c.column, 0), 255) << c.column;
  }
  // Reverse mirrors from the right edge; the vertical kind works on rows.
  Rig h(4, 90, 3, 32, 497), v(5, 3, 90, 32, 497);
  h.Prepare(30, 1, true);
  v.Prepare(30, 1);
  h.StepAt(17);
  v.StepAt(17);
  // At step 17, reversed column 59 mirrors column 30 (which starts at 16) and is open, while 58
  // mirrors 31 (which starts at 32) and is still shut.
  EXPECT_EQ(h.MaskAt(89 - 30, 0), 255);
  EXPECT_EQ(h.MaskAt(89 - 31, 0), 0);
  EXPECT_EQ(v.MaskAt(2, 30), 255);
  EXPECT_EQ(v.MaskAt(2, 31), 0);
}

TEST(WipeGrid, CellsStartInOrder) {
  // GridH over 800 with the defaults: 10 columns, span 66, an 80-row mask.
  {
    // Total 66 equals the span, so the level is the step itself.
    Rig r(9, 800, 300, 32, 66);
    r.Prepare(80, 30);
    EXPECT_EQ(r.Mask().Mask->GetHeight(), 80);
    r.StepAt(37);  // column 9 starts at 36: its square has side 80 / 30 = 2
    EXPECT_EQ(r.MaskAt(9 * 80 + 39, 39), 8);  // 1 x 255 div 30
    EXPECT_EQ(r.MaskAt(9 * 80 + 38, 39), 0);
    EXPECT_EQ(r.MaskAt(8 * 80 + 40, 40), 42);  // column 8: 5 levels in, 5 x 255 div 30
    // The 80-row mask repeats down the picture.
    EXPECT_EQ(r.target->GetPixel(9 * 80 + 39, 80 + 39), r.target->GetPixel(9 * 80 + 39, 39));
  }
  // Grid over 800 x 600: cols 10, rows 8, span (11 - 1) x 4 + 30 = 70; the
  // cell at row 7, column 9 starts at level 44.
  {
    // An 800 x 600 grid with total 70, so again each step is one level.
    Rig r(8, 800, 600, 32, 70);
    r.Prepare(80, 30);
    r.StepAt(44);
    EXPECT_EQ(r.MaskAt(9 * 80 + 40, 7 * 80 + 40), 0);
    r.StepAt(45);
    EXPECT_EQ(r.MaskAt(9 * 80 + 39, 7 * 80 + 39), 8);
    EXPECT_EQ(r.MaskAt(39, 39), 255);  // the first cell has long been full
  }
  // GridV with Reverse starts from the bottom row.
  {
    // Reversed GridV on two rows of 80. At step 1 the bottom cell's centre is already at level 1
    // (value 8), while the top row is still 0.
    Rig r(10, 160, 160, 32, 34);  // rows 2: span 4 + 30
    r.Prepare(80, 30, true);
    r.StepAt(1);
    EXPECT_EQ(r.MaskAt(40, 120), 8);
    EXPECT_EQ(r.MaskAt(40, 40), 0);
  }
}

TEST(WipeGrid, SpanOfAtLeastOne) {
  // One cell with softness 1 would give a negative span.
  for (uint8_t kind : {8, 9, 10}) {
    // Width 10 holds a single cell, and width 0 holds no cells at all.
    for (int32_t w : {10, 0}) {
      Rig r(kind, w, 10, 32, 6);
      r.Prepare(80, 1);
      for (int32_t s = 0; s < 6; ++s) EXPECT_FALSE(r.StepAt(s));
      // Every step must have computed a level, leaving no -1 behind.
      EXPECT_GE(r.Mask().LastLevel, 0);
    }
  }
}

// ---- scroll, dither, white, black ---------------------------------------------

TEST(WipeScroll, PicturesAtHalfWay) {
  // Row 0 encodes its x in each pixel, with to offset by 0x10000, so each target pixel shows which
  // source column landed there.
  for (bool reverse : {false, true}) {
    Rig r(6, 640, 2, 32, 10);
    for (int32_t x = 0; x < 640; ++x) {
      r.from->SetPixel(x, 0, x);
      r.to->SetPixel(x, 0, 0x10000 + x);
    }
    r.Prepare(0, 0, reverse);
    r.StepAt(5);
    if (!reverse) {  // old at -320, new at 320
      EXPECT_EQ(r.target->GetPixel(0, 0), 320);
      EXPECT_EQ(r.target->GetPixel(319, 0), 639);
      EXPECT_EQ(r.target->GetPixel(320, 0), 0x10000);
    } else {  // old at 320, new at -320
      EXPECT_EQ(r.target->GetPixel(320, 0), 0);
      EXPECT_EQ(r.target->GetPixel(0, 0), 0x10000 + 320);
    }
  }
  Rig v(7, 2, 10, 32, 10);
  for (int32_t y = 0; y < 10; ++y) {
    v.from->SetPixel(0, y, y);
    v.to->SetPixel(0, y, 100 + y);
  }
  v.Prepare(0, 0);
  // Rows move up 3 at step 3: the old picture shows row 3 at the top, and the new one starts at
  // row 7.
  v.StepAt(3);  // off 3
  EXPECT_EQ(v.target->GetPixel(0, 0), 3);
  EXPECT_EQ(v.target->GetPixel(0, 7), 100);
}

// Counts the mask pixels that are fully on over 64 rows and columns x0 to x0 + w - 1, which is one
// dither tile high.
int32_t CountOn(Rig& r, int32_t x0, int32_t w) {
  int32_t n = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) n += r.MaskAt(x, y) == 255;
  return n;
}

TEST(WipeDither, FixedOrderPerTile) {
  {
    // Total 4096 equals the cells of a 64 x 64 tile, so each step turns on one more cell of the
    // order.
    Rig r(11, 200, 100, 32, 4096);
    r.Prepare(0, 0);
    ASSERT_EQ(r.wipe->GetParam(0), 2);
    // Rows are stored bottom-up: cells must still land by picture row.
    ASSERT_LT(r.Mask().Mask->GetPitch(), 0);
    r.StepAt(1);  // one cell: the first of the order, 53 (row 0, column 53)
    EXPECT_EQ(CountOn(r, 0, 64), 1);
    EXPECT_EQ(r.MaskAt(53, 0), 255);
    EXPECT_EQ(r.MaskAt(64 + 53, 0), 255);
    EXPECT_EQ(r.MaskAt(128 + 53, 0), 255);
    EXPECT_EQ(CountOn(r, 192, 8), 0);  // the last copy is cut at 200: column 53 is not in it
    r.StepAt(2);  // second cell 337: row 5, column 17
    EXPECT_EQ(r.MaskAt(17, 5), 255);
    EXPECT_EQ(CountOn(r, 0, 64), 2);
  }
  {
    // Total 2 means step 1 turns on half the order, 2048 cells.
    Rig r(11, 100, 70, 32, 2);
    r.Prepare(0, 0);
    r.StepAt(0);
    EXPECT_EQ(Pixels(*r.target), Pixels(*r.from));
    r.StepAt(1);
    EXPECT_TRUE(r.Mask().HardMask);
    EXPECT_EQ(CountOn(r, 0, 64), 2048);
    // The target shows the new picture exactly where the mask is on, the
    // 64-row tile repeating downward.
    for (int32_t y = 0; y < 70; ++y)
      for (int32_t x = 0; x < 100; ++x)
        ASSERT_EQ(r.target->GetPixel(x, y), (r.MaskAt(x, y % 64) ? r.to : r.from)->GetPixel(x, y)) << x << "," << y;
    // Offsets is the cell order. Sorted, it must be 0 to 4095, so each tile cell appears exactly
    // once.
    const auto& cells = dynamic_cast<TWipeDither&>(*r.wipe).Offsets;
    for (int32_t x = 64; x < 100; ++x)
      for (int32_t y = 0; y < 64; ++y) ASSERT_EQ(r.MaskAt(x, y), r.MaskAt(x - 64, y));
    std::vector<int32_t> sorted(cells);
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(sorted[i], i);
  }
}

// Targets narrower than a tile count only those of the first 2048 cells whose column (c % 64)
// falls inside the width.
TEST(WipeDither, NarrowTargetsKeepToTheMask) {
  for (int32_t w : {1, 40, 63}) {
    Rig r(11, w, 10, 32, 2);
    r.Prepare(0, 0);
    r.StepAt(1);
    const auto& cells = dynamic_cast<TWipeDither&>(*r.wipe).Offsets;
    const int32_t expected = static_cast<int32_t>(
        std::count_if(cells.begin(), cells.begin() + 2048, [w](int32_t c) { return c % 64 < w; }));
    EXPECT_EQ(CountOn(r, 0, w), expected) << w;
    for (int32_t s : {2, 3}) {  // the other branch of the tile build
      Rig q(11, w, 10, 32, 4);
      q.Prepare(0, 0);
      q.StepAt(s);
    }
  }
}

// White (12) adds v to each channel, capped at 255, and black (13) subtracts it, floored at 0. The
// source picture changes from from to to late in the transition.
TEST(WipeFlash, WhiteAndBlack) {
  const TColor from = 0x204060, to = 0x806040;
  struct Case {
    uint8_t kind;
    int32_t total, step;
    TColor source;
    int32_t v;
  } cases[] = {
      {12, 2, 0, from, 0}, {12, 2, 1, from, 255}, {12, 3, 2, to, 171}, {12, 3, 1, from, 170},
      {13, 2, 1, from, 255}, {13, 3, 2, to, 171}, {13, 4, 1, from, 127},
  };
  for (const auto& c : cases) {
    Rig r(c.kind, 8, 8, 32, c.total, from, to);
    r.Prepare(0, 0);
    EXPECT_FALSE(r.StepAt(c.step));
    // For example, white at step 1 of 3 with v 170: 0x20 + 170 = 202, 0x40 + 170 = 234, and 0x60 +
    // 170 = 266, capped at 255.
    uint32_t want = 0;
    for (int k = 0; k < 24; k += 8) {
      const int32_t s = (c.source >> k) & 0xFF;
      const int32_t ch = c.kind == 12 ? std::min(255, s + c.v) : std::max(0, s - c.v);
      want |= static_cast<uint32_t>(ch) << k;
    }
    // A 1 x 1 surface at 32 bits turns the expected TColor into the pixel format of the 32-bit
    // target.
    auto px = std::make_unique<TDIBX>();
    px->SetSize(1, 1, 32);
    EXPECT_EQ(r.target->GetPixel(3, 3), px->ColorToPixel(static_cast<TColor>(want))) << int(c.kind) << " " << c.step;
  }
}

// ---- difference mask ------------------------------------------------------------

TEST(WipeDifference, MaskMarksChangedPixels) {
  // The 8-bit mask starts at 0x77, so pixels the builder never writes stay visible.
  for (int32_t bits : {16, 24, 32}) {
    auto a = Surface(9, 5, bits), b = Surface(9, 5, bits), mask = Surface(9, 5, 8, 0x77);
    Scribble(*a, 5);
    // Identical copies must give an all-zero mask. Flipping one bit in the corner must then set
    // only that pixel to 255.
    b->CopyFrom(a.get());
    BuildDifferenceMask(mask.get(), a.get(), b.get());
    EXPECT_EQ(Pixels(*mask), std::vector<int32_t>(45, 0)) << bits;
    b->SetPixel(8, 4, a->GetPixel(8, 4) ^ 1);
    BuildDifferenceMask(mask.get(), a.get(), b.get());
    EXPECT_EQ(mask->GetPixel(8, 4), 255);
    EXPECT_EQ(mask->GetPixel(7, 4), 0);
  }
  // 8 bits, or a b of another format: the mask stays as it was.
  auto a8 = Surface(4, 4, 8, 1), b8 = Surface(4, 4, 8, 2), mask = Surface(4, 4, 8, 0x77);
  // An 8-bit source and a 32 against 16 format pair must both leave every mask pixel at 0x77.
  BuildDifferenceMask(mask.get(), a8.get(), b8.get());
  auto a32 = Surface(4, 4, 32, 1), b16 = Surface(4, 4, 16, 2);
  BuildDifferenceMask(mask.get(), a32.get(), b16.get());
  EXPECT_EQ(Pixels(*mask), std::vector<int32_t>(16, 0x77));
  // A smaller b or mask bounds the area.
  auto small = Surface(2, 3, 32, 5), tiny = Surface(3, 2, 8, 0x77);
  // The written area is the 2 x 2 overlap of b and the mask, and there pixel 1 differs from pixel
  // 5. The mask's third column stays at 0x77.
  BuildDifferenceMask(tiny.get(), a32.get(), small.get());
  EXPECT_EQ(Pixels(*tiny), (std::vector<int32_t>{255, 255, 0x77, 255, 255, 0x77}));
}

// ---- every kind, every step, full size -----------------------------------------

TEST(WipeSweep, EveryKindEveryStepFullSize) {
  // Each depth runs kinds 1 to 13 on a full 1024 x 768 target, reusing the same target, with odd
  // kinds reversed. Step may return true only at the last step.
  for (int32_t bits : {16, 24, 32}) {
    auto target = Surface(1024, 768, bits), from = Surface(1024, 768, bits, 0x336699), to = Surface(1024, 768, bits, 0xCC9966);
    for (uint8_t kind = 1; kind <= 13; ++kind) {
      auto w = CreateWipe(kind, target.get(), from.get(), to.get());
      w->Total = 6;
      w->SetReverse(kind % 2 == 1);
      w->Prepare();
      for (int32_t s = 0; s <= 6; ++s) {
        w->Current = s;
        EXPECT_EQ(w->Step(), s == 6) << bits << " " << int(kind) << " " << s;
      }
    }
  }
}

}  // namespace
}  // namespace vesk
