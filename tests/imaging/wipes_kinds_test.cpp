// Transitions 14 to 38: the facts of each kind, their bad-input cases and
// a sweep of every kind over every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/random.h"
#include "base/vrfiles.h"
#include "formats/quibs.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "imaging/wipes_testing.h"
#include "platform/streams.h"
#include "support/quibwriter.h"
#include "support/testing.h"

namespace vesk {
namespace {

uint32_t Rgb(TCustomDIBX& s, int32_t x, int32_t y) {
  return static_cast<uint32_t>(s.GetPixel(x, y)) & (s.GetBitCount() == 32 ? 0xFFFFFFu : 0xFFFFFFFFu);
}

bool AllMask(TWipeMask& w, uint8_t v) {
  for (int32_t y = 0; y < w.Mask->GetHeight(); ++y)
    for (int32_t x = 0; x < w.Mask->GetWidth(); ++x)
      if (w.Mask->GetPixel(x, y) != v) return false;
  return true;
}

// ---- flash, mosaic, sudare, rubber ----------------------------------------------

TEST(WipeSweepKinds, FlashStartsWhiteAndEndsOnTheNewPicture) {
  Rig r(14, 16, 12, 32, 10);
  Scribble(*r.to, 3);
  EXPECT_FALSE(r.StepAt(0));
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(Rgb(*r.target, x, y), 0xFFFFFFu);
  // The last step adds grey 255 - 9 x 255 div 10 = 26 to the new picture.
  r.StepAt(9);
  const uint32_t n = Rgb(*r.to, 3, 4), t = Rgb(*r.target, 3, 4);
  for (int k = 0; k < 24; k += 8) EXPECT_EQ((t >> k) & 255, std::min(255u, ((n >> k) & 255) + 26)) << k;
  EXPECT_TRUE(r.StepAt(10));
}

TEST(WipeSweepKinds, MosaicStartsWith263By197BlocksOnAFullScreen) {
  Rig r(15, 1024, 768, 32, 100, 0x405060);
  auto& work = *dynamic_cast<TWipeMosaic&>(*r.wipe).Work;
  ASSERT_EQ(work.GetWidth(), 1024);
  work.FillRect(work.GetBoundsRect(), 0x123456);
  r.StepAt(0);
  EXPECT_EQ(Rgb(work, 262, 196), Rgb(*r.from, 0, 0));
  EXPECT_EQ(Rgb(work, 263, 0), 0x123456u);
  EXPECT_EQ(Rgb(work, 0, 197), 0x123456u);
  EXPECT_EQ(Rgb(*r.target, 1023, 767), Rgb(*r.from, 0, 0));
  // A target narrower than 4 pixels still has one column of blocks.
  Rig narrow(15, 3, 40, 32, 4);
  narrow.StepAt(2);
}

TEST(WipeSweepKinds, SudareAndRubberSmearOneColumnOrRow) {
  for (uint8_t kind : {16, 32}) {
    Rig r(kind, 8, 4, 32, 1);
    Scribble(*r.from, 5);
    // T = 1: k = 0, column 0 of the old picture over column 0 and the rest copied.
    r.StepAt(0);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(r.target->GetPixel(x, y), r.from->GetPixel(x, y)) << int(kind);
  }
  // At the turning point the whole target is the old picture's last column.
  Rig v(17, 6, 5, 32, 10);
  Scribble(*v.from, 6);
  v.StepAt(4);  // k = 9 x 4 div 10 = 3: rows 0..3 from row 3
  for (int32_t x = 0; x < 6; ++x)
    for (int32_t y = 0; y < 4; ++y) ASSERT_EQ(v.target->GetPixel(x, y), v.from->GetPixel(x, 3));
  // Reversed: the smear runs in from the bottom edge.
  Rig rv(33, 6, 5, 32, 10);
  Scribble(*rv.from, 7);
  rv.wipe->SetReverse(true);
  rv.StepAt(0);
  for (int32_t x = 0; x < 6; ++x) {
    EXPECT_EQ(rv.target->GetPixel(x, 4), rv.from->GetPixel(x, 4));
    EXPECT_EQ(rv.target->GetPixel(x, 0), rv.from->GetPixel(x, 0));
  }
}

// ---- spot and pattern kinds ---------------------------------------------------------

TEST(WipePatternKinds, SpotStartsOnTheOldPictureAndReversesFromTheCorners) {
  for (int32_t bits : {16, 24, 32}) {
    Rig r(18, 20, 14, bits, 10);
    Scribble(*r.from, 8);
    Scribble(*r.to, 9);
    r.wipe->SetReverse(false);
    r.StepAt(0);
    EXPECT_EQ(Pixels(*r.target), Pixels(*r.from)) << bits;
  }
  Rig r(18, 20, 14, 32, 100, 0x000000, 0x000000);
  r.wipe->SetReverse(true);
  auto& spot = dynamic_cast<TWipeSpot&>(*r.wipe);
  EXPECT_EQ(spot.Distances[0], 0);                       // a corner first
  EXPECT_EQ(spot.Distances[7 * 20 + 10], spot.TopLevel - 512);  // the centre last
  r.StepAt(10);  // level 10 x 524 div 100 = 52: the corner is brightened by 52
  EXPECT_EQ(Rgb(*r.target, 0, 0), 0x343434u);
  EXPECT_EQ(Rgb(*r.target, 10, 7), 0x282828u);  // the centre, 12 levels behind
  r.StepAt(1);  // level 5: the centre is not reached yet
  EXPECT_EQ(Rgb(*r.target, 10, 7), 0u);
}

TEST(WipePatternKinds, MaskFadeWithoutAPatternIsAPlainCrossFade) {
  Rig r(19, 12, 8, 32, 512);
  r.wipe->Prepare();
  r.StepAt(128);
  EXPECT_TRUE(AllMask(r.Mask(), 127));
  EXPECT_FALSE(r.StepAt(128));
  EXPECT_EQ(r.Mask().LastPath, TWipeMask::cpNone);  // unchanged level: nothing drawn
  r.StepAt(300);
  EXPECT_TRUE(AllMask(r.Mask(), 255));
}

TEST(WipePatternKinds, MaskWhiteAndBlackPassThroughFullBrightness) {
  for (uint8_t kind : {20, 21}) {
    Rig r(kind, 10, 6, 32, 768, 0x404040, 0x808080);
    r.wipe->Prepare();
    r.StepAt(100);  // v = 100 - 1: old brightened (or darkened) by 99
    EXPECT_EQ(Rgb(*r.target, 3, 3), kind == 20 ? 0xA3A3A3u : 0u) << int(kind);
    r.StepAt(256);  // v = 256: the new picture at full strength
    EXPECT_EQ(Rgb(*r.target, 3, 3), kind == 20 ? 0xFFFFFFu : 0u) << int(kind);
    r.StepAt(600);
    EXPECT_EQ(Rgb(*r.target, 3, 3), 0x808080u) << int(kind);
  }
}

TEST(WipePatternKinds, APatternFileThatCannotBeReadIsTheReadersError) {
  const std::string dir = test::MakeTempDir("wipepattern");
  {
    TMemoryStream s;
    s.WriteBuffer("Quib\x01\x02", 6);
    s.SaveToFile(dir + "pattern.qib");
  }
  TVrFileManager files;
  files.SetBaseDir(dir);
  for (uint8_t kind : {19, 20, 21}) {
    Rig r(kind, 10, 6, 32, 10);
    r.wipe->Files = &files;
    r.wipe->SetName("pattern.qib");
    EXPECT_ANY_THROW(r.wipe->Prepare()) << int(kind);
    // A name the manager does not know leaves the pattern uniform.
    r.wipe->SetName("none.qib");
    EXPECT_NO_THROW(r.wipe->Prepare()) << int(kind);
  }
}

// A pattern of 4 x 2 grey levels tiled over a 10 x 6 target: entries are
// the level less 255, cut at the right and bottom; reversed, the negative.
TEST(WipePatternKinds, PatternPicturesAreTiledFromTheTopLeft) {
  // Links the layered image reader, which registers itself at load.
  ASSERT_TRUE(IsQuibBitCount(24));
  const std::string dir = test::MakeTempDir("wipepattern");
  test::QuibFileSpec spec;
  test::QuibFrameSpec frame;
  frame.width = 4, frame.height = 2, frame.bitCount = 24;
  test::QuibLayerSpec layer;
  layer.pixels.assign(static_cast<size_t>(test::RowBytes(4, 24)) * 2, 0);
  auto grey = [](int32_t x, int32_t y) { return static_cast<uint32_t>(40 * x + 100 * y + 10); };
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) test::PutPixel(layer.pixels, 4, 24, x, y, grey(x, y) * 0x010101u);
  frame.layers.push_back(layer);
  spec.frames.push_back(frame);
  test::WriteFile(dir + "p.qib", test::WriteQuib(spec));
  // A frame without area tiles nothing.
  spec.frames[0].width = 0;
  spec.frames[0].layers[0].pixels.clear();
  test::WriteFile(dir + "empty.qib", test::WriteQuib(spec));
  TVrFileManager files;
  files.SetBaseDir(dir);
  for (bool reverse : {false, true}) {
    Rig fade(19, 10, 6, 32, 512), white(20, 10, 6, 32, 768);
    for (Rig* r : {&fade, &white}) {
      r->wipe->Files = &files;
      r->wipe->SetName("p.qib");
      r->wipe->SetReverse(reverse);
      r->wipe->Prepare();
    }
    const auto& a = dynamic_cast<TWipeShadow&>(*fade.wipe).Pattern;
    const auto& b = dynamic_cast<TWipeShadowWhite&>(*white.wipe).Pattern;
    ASSERT_EQ(a.size(), 60u);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        const int32_t g = static_cast<int32_t>(grey(x % 4, y % 2));
        EXPECT_EQ(a[static_cast<size_t>(y * 10 + x)], reverse ? -g : g - 255) << x << "," << y;
      }
    EXPECT_EQ(a, b);
  }
  Rig r(21, 10, 6, 32, 10);
  r.wipe->Files = &files;
  r.wipe->SetName("empty.qib");
  try {
    r.wipe->Prepare();
  } catch (const Exception&) {
  }
}

// ---- zoom kinds ------------------------------------------------------------------------

TEST(WipeZoomKinds, SmallAndBigWithOneStep) {
  Rig small(22, 16, 12, 32, 1);
  Scribble(*small.from, 10);
  Scribble(*small.to, 11);
  small.StepAt(0);
  EXPECT_EQ(Pixels(*small.target), Pixels(*small.to));
  Rig big(23, 16, 12, 32, 1);
  Scribble(*big.from, 12);
  Scribble(*big.to, 13);
  big.StepAt(0);
  EXPECT_EQ(Pixels(*big.target), Pixels(*big.from));
}

TEST(WipeZoomKinds, DiffOnlyKeepsTheEqualPixels) {
  Rig r(22, 16, 12, 32, 4, 0x203040, 0x203040);
  r.to->FillRect(Bounds(0, 0, 4, 12), r.to->ColorToPixel(0xFFFFFF));
  r.wipe->DiffOnly = true;
  r.wipe->Prepare();
  r.StepAt(0);
  // Where the pictures agree the new picture copied first stays.
  EXPECT_EQ(Rgb(*r.target, 8, 6), Rgb(*r.to, 8, 6));
}

TEST(WipeZoomKinds, ZoominHalfWayFillsTheTargetWithOnePixel) {
  Rig r(30, 16, 12, 32, 10);
  Scribble(*r.from, 14);
  r.wipe->SetParam(0, 5);
  r.wipe->SetParam(1, 7);
  r.StepAt(5);
  const int32_t p = r.from->GetPixel(5, 7);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(r.target->GetPixel(x, y), p);
  // A point far outside is pulled back inside the picture.
  r.wipe->SetParam(0, 1 << 30);
  r.wipe->SetParam(1, -(1 << 30));
  r.StepAt(5);
  EXPECT_EQ(r.target->GetPixel(0, 0), r.from->GetPixel(15, 0));
}

// ---- ripple, blur, twist ------------------------------------------------------------------

TEST(WipeRippleKinds, RippleStartsOnTheOldPictureAndSurvivesTinyTargets) {
  Rig r(24, 21, 15, 32, 10);
  Scribble(*r.from, 15);
  Scribble(*r.to, 16);
  r.target->FillRect(r.target->GetBoundsRect(), 0x777777);
  r.StepAt(0);
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 21; ++x) {
      // The middle column and row are never written.
      const int32_t want = x == 10 || y == 7 ? 0x777777 : r.from->GetPixel(x, y);
      ASSERT_EQ(r.target->GetPixel(x, y), want) << x << "," << y;
    }
  // Tooth lengths of 0 (targets of half-size 2 to 5) and empty tables.
  for (int32_t side : {1, 2, 4, 6, 8, 10, 11}) {
    Rig t(24, side, side, 32, 5);
    for (int32_t c = 0; c <= 5; ++c) t.StepAt(c);
  }
  // SetParam(0) rebuilds the wave, SetParam(1) does not.
  Rig w(24, 64, 64, 32, 5);
  auto& ripple = dynamic_cast<TWipeRipple&>(*w.wipe);
  const auto before = ripple.WaveTable;
  w.wipe->SetParam(1, 50);
  EXPECT_EQ(ripple.WaveTable, before);
  w.wipe->SetParam(0, 50);
  EXPECT_NE(ripple.WaveTable, before);
}

TEST(WipeRippleKinds, BlurPassesThroughWhiteOrBlack) {
  for (uint8_t kind : {25, 26}) {
    Rig r(kind, 40, 30, 32, 639, 0x406080, 0x406080);
    r.wipe->Prepare();
    auto& blur = dynamic_cast<TWipeBlurWhite&>(*r.wipe);
    // A picture of one colour blurs to itself.
    EXPECT_EQ(Rgb(*blur.BlurredOld, 5, 5), Rgb(*r.from, 5, 5));
    r.StepAt(320);  // the blurred new picture and grey 252
    EXPECT_EQ(Rgb(*r.target, 5, 5), kind == 25 ? 0xFFFFFFu : 0u) << int(kind);
  }
}

TEST(WipeRippleKinds, TwistsStartAtTheFirstRowAndLeaveNoStaleRow) {
  Rig h(27, 8, 6, 32, 1);
  Scribble(*h.from, 17);
  h.target->FillRect(h.target->GetBoundsRect(), 0x777777);
  h.StepAt(0);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(h.target->GetPixel(x, 0), h.from->GetPixel(x, 0));
  EXPECT_EQ(Rgb(*h.target, 0, 1), 0x777777u);
  // Odd heights: the rows below each column's picture are cleared to the bottom.
  Rig v(28, 40, 9, 32, 4);
  v.target->FillRect(v.target->GetBoundsRect(), 0x777777);
  v.StepAt(1);
  for (int32_t x = 0; x < 30; ++x) EXPECT_NE(Rgb(*v.target, x, 8), 0x777777u) << x;
}

// ---- crack ---------------------------------------------------------------------------------

TEST(WipeCrackKind, FallStepsAndStartOrder) {
  EXPECT_EQ(TWipeCrack::FallStepsFor(768), 570);
  EXPECT_EQ(TWipeCrack::FallStepsFor(0), 0);
  EXPECT_EQ(TWipeCrack::FallStepsFor(1), 301);
  Rig r(29, 40, 20, 32, 100);
  r.wipe->SetParam(0, 3);
  r.wipe->SetParam(1, -5);
  RandSeed = 0;
  r.wipe->Prepare();
  auto& crack = dynamic_cast<TWipeCrack&>(*r.wipe);
  EXPECT_EQ(crack.GetParam(0), 16);
  EXPECT_EQ(crack.GetParam(1), 0);
  ASSERT_EQ(crack.Pieces.size(), 6u);  // 3 x 2 blocks of 16
  // Two draws per piece from the shared generator: the order, then the drift.
  uint32_t seed = 0;
  auto random = [&seed](uint32_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<int32_t>((uint64_t{seed} * n) >> 32);
  };
  std::vector<int32_t> left = {0, 1, 2, 3, 4, 5};
  for (const auto& piece : crack.Pieces) {
    const int32_t i = random(static_cast<uint32_t>(left.size()));
    EXPECT_EQ(piece->BX + piece->BY * 3, left[static_cast<size_t>(i)]);
    EXPECT_EQ(piece->Drift, random(200) - 100);
    EXPECT_EQ(piece->BlockKind, 1);
    left.erase(left.begin() + i);
  }
  EXPECT_EQ(RandSeed, seed);
}

TEST(WipeCrackKind, LargeStartGapsKeepTheirArithmetic) {
  Rig r(29, 64, 64, 32, 2);
  r.wipe->SetParam(0, 16);
  r.wipe->SetParam(1, INT32_MAX);
  r.wipe->Prepare();
  auto& crack = dynamic_cast<TWipeCrack&>(*r.wipe);
  EXPECT_EQ(crack.Span, int64_t{15} * INT32_MAX);
  r.StepAt(1);  // s = (F + span) div 2: pieces 0 to 7 have fallen long since
  for (size_t n = 0; n < 16; ++n) EXPECT_EQ(crack.Pieces[n] == nullptr, n <= 7) << n;
  // Equal pictures with DiffOnly: nothing of the old picture is drawn.
  Rig same(29, 40, 40, 32, 10, 0x112233, 0x112233);
  same.wipe->DiffOnly = true;
  same.wipe->Prepare();
  for (const auto& piece : dynamic_cast<TWipeCrack&>(*same.wipe).Pieces) EXPECT_EQ(piece->BlockKind, 0);
}

// ---- clock, fans, circle ---------------------------------------------------------------

TEST(WipeShapeKinds, AngularKindsStartWithNothingDrawn) {
  for (uint8_t kind : {31, 34, 35}) {
    Rig r(kind, 40, 30, 32, 8);
    r.wipe->Prepare();
    EXPECT_FALSE(r.StepAt(0));
    EXPECT_EQ(r.Mask().LastPath, TWipeMask::cpNone) << int(kind);
    EXPECT_TRUE(AllMask(r.Mask(), 0)) << int(kind);
  }
}

TEST(WipeShapeKinds, ClockHandSweepsClockwiseFromItsStart) {
  Rig r(31, 40, 40, 32, 4);
  r.wipe->SetParam(0, 90);  // pointing right
  r.wipe->Prepare();
  r.StepAt(1);  // a quarter turn: the lower right quarter
  EXPECT_EQ(r.MaskAt(30, 30), 255);
  EXPECT_EQ(r.MaskAt(10, 30), 0);
  EXPECT_EQ(r.MaskAt(30, 10), 0);
  r.wipe->SetReverse(true);
  r.StepAt(1);  // anticlockwise: the upper right quarter
  EXPECT_EQ(r.MaskAt(30, 10), 255);
  EXPECT_EQ(r.MaskAt(30, 30), 0);
  // Back at the start the whole new picture shows.
  r.wipe->SetReverse(false);
  r.StepAt(0);
  EXPECT_TRUE(AllMask(r.Mask(), 255));
}

TEST(WipeShapeKinds, FansAndCircle) {
  Rig fan(34, 40, 40, 32, 100);
  fan.wipe->Prepare();
  fan.StepAt(99);  // nearly a full circle: a thin wedge straight down stays
  EXPECT_EQ(fan.MaskAt(20, 1), 255);
  EXPECT_EQ(fan.MaskAt(0, 0), 255);
  EXPECT_EQ(fan.MaskAt(20, 38), 0);
  Rig wfan(35, 40, 40, 32, 2);
  wfan.wipe->Prepare();
  wfan.StepAt(1);  // two quarter fans, about up and down
  EXPECT_EQ(wfan.MaskAt(20, 2), 255);
  EXPECT_EQ(wfan.MaskAt(20, 37), 255);
  EXPECT_EQ(wfan.MaskAt(2, 20), 0);
  Rig circle(36, 40, 30, 32, 10);
  circle.wipe->Prepare();
  EXPECT_FALSE(circle.StepAt(0));
  EXPECT_EQ(circle.Mask().LastPath, TWipeMask::cpNone);
  circle.wipe->SetReverse(true);
  circle.StepAt(0);  // reversed: 255 only outside a disc reaching the corners
  EXPECT_EQ(circle.MaskAt(20, 15), 0);
  EXPECT_EQ(circle.MaskAt(0, 0), 0);
  circle.StepAt(5);
  EXPECT_EQ(circle.MaskAt(0, 0), 255);
  EXPECT_EQ(circle.MaskAt(20, 15), 0);
}

TEST(WipeShapeKinds, RasteriserIsSymmetric) {
  TDIBX mask;
  mask.SetSize(21, 13, 8);
  mask.FillRect(mask.GetBoundsRect(), 0);
  MaskEllipse(mask, TRect{0, 0, 21, 13}, 255);
  for (int32_t y = 0; y < 13; ++y)
    for (int32_t x = 0; x < 21; ++x) {
      ASSERT_EQ(mask.GetPixel(x, y), mask.GetPixel(20 - x, y));
      ASSERT_EQ(mask.GetPixel(x, y), mask.GetPixel(x, 12 - y));
    }
  EXPECT_EQ(mask.GetPixel(10, 0), 255);
  EXPECT_EQ(mask.GetPixel(0, 0), 0);
  // Half a turn anticlockwise from the right to the left: the upper half.
  mask.FillRect(mask.GetBoundsRect(), 0);
  MaskPie(mask, TRect{0, 0, 21, 13}, 30, 6, -10, 6, 255);
  EXPECT_EQ(mask.GetPixel(10, 2), 255);
  EXPECT_EQ(mask.GetPixel(10, 10), 0);
}

// The pie's rows are filled as spans; each pixel must agree with the rule
// taken pixel by pixel: centre inside the ellipse, and inside the sector
// running clockwise on the screen from the second point to the first.
TEST(WipeShapeKinds, PieSpansMatchThePixelRule) {
  std::mt19937 rng(7);
  for (int n = 0; n < 300; ++n) {
    const int32_t mw = 1 + static_cast<int32_t>(rng() % 40), mh = 1 + static_cast<int32_t>(rng() % 40);
    TDIBX mask;
    mask.SetSize(mw, mh, 8);
    mask.FillRect(mask.GetBoundsRect(), 0);
    auto any = [&](int32_t lo, int32_t span) { return lo + static_cast<int32_t>(rng() % span); };
    const int32_t l = any(-10, 30), t = any(-10, 30);
    const TRect box{l, t, l + any(1, 40), t + any(1, 40)};
    const int32_t x1 = any(-20, 80), y1 = any(-20, 80), x2 = any(-20, 80), y2 = any(-20, 80);
    MaskPie(mask, box, x1, y1, x2, y2, 255);
    const int64_t sx = int64_t{box.Left} + box.Right, sy = int64_t{box.Top} + box.Bottom;
    const int64_t W = box.Right - box.Left, H = box.Bottom - box.Top;
    const int64_t ax = 2 * x2 - sx, ay = 2 * y2 - sy, bx = 2 * x1 - sx, by = 2 * y1 - sy;
    const int64_t c = ax * by - ay * bx, dot = ax * bx + ay * by;
    const bool full = (ax == 0 && ay == 0) || (bx == 0 && by == 0) || (c == 0 && dot > 0);
    for (int32_t y = 0; y < mh; ++y)
      for (int32_t x = 0; x < mw; ++x) {
        const int64_t X = 2 * x + 1 - sx, Y = 2 * y + 1 - sy;
        bool in = x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom &&
                  X * X * H * H + Y * Y * W * W <= W * W * H * H;
        if (in && !full) {
          const int64_t ca = ax * Y - ay * X, cb = X * by - Y * bx;
          in = c > 0 ? (ca >= 0 && cb >= 0) : c < 0 ? (ca >= 0 || cb >= 0) : ca >= 0;
        }
        ASSERT_EQ(mask.GetPixel(x, y), in ? 255 : 0) << n << ": " << x << "," << y;
      }
  }
}

// ---- blocks ----------------------------------------------------------------------------------

TEST(WipeBlockKinds, CoilVisitsTheSpiral) {
  Rig r(37, 30, 20, 32, 10);
  r.wipe->SetParam(0, 10);
  r.wipe->Prepare();
  auto& coil = dynamic_cast<TWipeBlockCoil&>(*r.wipe);
  const std::vector<std::pair<int32_t, int32_t>> want = {{0, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}};
  ASSERT_EQ(coil.Blocks.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ((std::pair{coil.Blocks[i].Left, coil.Blocks[i].Top}), want[i]) << i;
  r.StepAt(0);  // block 0 turns at the first step
  EXPECT_EQ(r.MaskAt(5, 5), 255);
  EXPECT_EQ(r.MaskAt(15, 5), 0);
  EXPECT_FALSE(r.StepAt(0));
  EXPECT_EQ(r.Mask().LastPath, TWipeMask::cpNone);
  Rig big(37, 1024, 768, 32, 10);
  big.wipe->Prepare();
  EXPECT_EQ(dynamic_cast<TWipeBlocks&>(*big.wipe).Blocks.size(), 234u);
  // Block sizes: 0 gives 10, larger than the picture gives its smaller side.
  for (auto [given, b] : std::vector<std::pair<int32_t, int32_t>>{{0, 10}, {500, 20}}) {
    Rig s(38, 30, 20, 32, 10);
    s.wipe->SetParam(0, given);
    s.wipe->Prepare();
    EXPECT_EQ(s.wipe->GetParam(0), b);
  }
}

TEST(WipeBlockKinds, CoilReversedStartsInsideAndRandomDrawsFromTheGenerator) {
  Rig r(37, 30, 20, 32, 10);
  r.wipe->SetParam(0, 10);
  r.wipe->SetReverse(true);
  r.wipe->Prepare();
  r.StepAt(0);  // k = 5: the innermost block
  EXPECT_EQ(r.MaskAt(5, 15), 255);
  EXPECT_EQ(r.MaskAt(5, 5), 0);
  Rig random(38, 30, 20, 32, 10);
  random.wipe->SetParam(0, 10);
  RandSeed = 0;
  random.wipe->Prepare();
  uint32_t seed = 0;
  std::vector<int32_t> left = {0, 1, 2, 3, 4, 5};
  for (const TRect& b : dynamic_cast<TWipeBlocks&>(*random.wipe).Blocks) {
    seed = seed * 134775813u + 1u;
    const size_t i = static_cast<size_t>((uint64_t{seed} * left.size()) >> 32);
    EXPECT_EQ(b.Left / 10 + b.Top / 10 * 3, left[i]);
    left.erase(left.begin() + static_cast<ptrdiff_t>(i));
  }
  EXPECT_EQ(RandSeed, seed);
}

// Paths that must give the same pixels: the vertical twist written row by
// row (pictures of the target's size) and through its column draws
// (pictures larger than the target, the same within it); mask white and
// black adding whole pixels and channel by channel.
TEST(WipeKindsSweep, FastAndGenericPathsAgree) {
  for (int32_t bits : {16, 32})
    for (bool reverse : {false, true})
      for (int32_t c : {0, 3, 7, 12}) {
        auto t1 = Surface(50, 31, bits), t2 = Surface(50, 31, bits);
        auto f1 = Surface(50, 31, bits), o1 = Surface(50, 31, bits), f2 = Surface(53, 34, bits), o2 = Surface(53, 34, bits);
        Scribble(*f1, 20), Scribble(*o1, 21), Scribble(*f2, 20), Scribble(*o2, 21);
        for (int32_t y = 0; y < 31; ++y)
          for (int32_t x = 0; x < 50; ++x) f2->SetPixel(x, y, f1->GetPixel(x, y)), o2->SetPixel(x, y, o1->GetPixel(x, y));
        auto a = CreateWipe(28, t1.get(), f1.get(), o1.get()), b = CreateWipe(28, t2.get(), f2.get(), o2.get());
        for (auto* w : {a.get(), b.get()}) {
          w->Total = 13, w->Current = c;
          w->SetReverse(reverse);
          w->Step();
        }
        ASSERT_EQ(Pixels(*t1), Pixels(*t2)) << bits << " " << reverse << " " << c;
      }
  for (uint8_t kind : {20, 21})
    for (int32_t c : {30, 200, 400, 700}) {
      std::vector<int32_t> out[2];
      for (int mmx = 0; mmx < 2; ++mmx) {
        TUseMMXScope scope(mmx == 1);
        Rig r(kind, 17, 9, 32, 768);
        Scribble(*r.from, 22), Scribble(*r.to, 23);
        for (TDIBX* s : {r.from.get(), r.to.get()})  // the fourth byte kept at 0, as surfaces hold it
          for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 17; ++x) s->SetPixel(x, y, s->GetPixel(x, y) & 0xFFFFFF);
        r.wipe->Prepare();
        r.StepAt(c);
        out[mmx] = Pixels(*r.target);
      }
      ASSERT_EQ(out[0], out[1]) << int(kind) << " " << c;
    }
}

// ---- every kind, every step --------------------------------------------------------------------

// Pictures smaller than the target and of another format take the generic
// paths; nothing may read outside them (the sanitizer builds watch).
TEST(WipeKindsSweep, SmallerPicturesOfOtherFormats) {
  for (uint8_t kind = 14; kind <= 38; ++kind)
    for (bool reverse : {false, true}) {
      auto target = Surface(37, 23, 32), from = Surface(20, 11, 24, 0x304050), to = Surface(29, 30, 16, 0xA0B0C0);
      Scribble(*from, kind);
      auto w = CreateWipe(kind, target.get(), from.get(), to.get());
      ASSERT_NE(w, nullptr);
      w->Total = 5;
      w->SetReverse(reverse);
      w->DiffOnly = reverse;
      w->Prepare();
      for (int32_t c = 0; c <= 5; ++c) {
        w->Current = c;
        EXPECT_EQ(w->Step(), c == 5) << int(kind);
      }
    }
}

// Every kind through all the steps of a 3-step transition on a full screen
// at 16, 24 and 32 bits. Three steps keep the sanitizer build fast while
// reaching the first, a middle and the last step of every kind.
TEST(WipeKindsSweep, FullScreenEveryDepth) {
  for (int32_t bits : {16, 24, 32}) {
    auto target = Surface(1024, 768, bits), from = Surface(1024, 768, bits), to = Surface(1024, 768, bits);
    from->FillRect(Bounds(100, 100, 500, 300), from->ColorToPixel(0x2080F0));
    to->FillRect(Bounds(300, 200, 600, 500), to->ColorToPixel(0xF08020));
    for (uint8_t kind = 14; kind <= 38; ++kind) {
      auto w = CreateWipe(kind, target.get(), from.get(), to.get());
      w->Total = 3;
      w->SetReverse(kind % 2 == 0);
      w->Prepare();
      for (int32_t c = 0; c <= 3; ++c) {
        w->Current = c;
        EXPECT_EQ(w->Step(), c == 3) << int(kind) << " at " << bits;
      }
    }
  }
}

}  // namespace
}  // namespace vesk
