// Pattern fills and reduced draws.
#include "imaging/dibx_pattern.h"

#include <gtest/gtest.h>

#include <random>

#include "draws_testing.h"
#include "imaging/dibx.h"

namespace vesk {
namespace {

using test::RawImage;

// The clip is {2, 3, 20, 30}. When the left or top edge is cut, the offset grows by the amount
// removed, so the pattern keeps the phase of the rectangle's original corner. For example, a
// rectangle starting at (0, 0) is cut to (2, 3) and gets offsets 2 and 3. Rectangles wholly
// outside the clip return false.
TEST(ClipPatternRect, CutsMoveOffsetsAndClippedRectDecides) {
  struct Case {
    const char* name;
    TRect rect;
    bool ok;
    TRect want;
    int32_t ox, oy;
  };
  const TRect clip{2, 3, 20, 30};
  const Case cases[] = {
      {"inside", {4, 5, 10, 10}, true, {4, 5, 10, 10}, 0, 0},
      {"left and top cut", {0, 0, 10, 10}, true, {2, 3, 10, 10}, 2, 3},
      {"right and bottom cut", {10, 10, 40, 40}, true, {10, 10, 20, 30}, 0, 0},
      {"left of the clip", {-10, 5, -5, 10}, false, {}, 0, 0},
      {"below the clip", {4, 31, 10, 40}, false, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRect r = c.rect;
    int32_t ox = 0, oy = 0;
    // ClipPatternRectTo takes the vertical offset before the horizontal one. On a false return the
    // rectangle and offsets are not checked, and the loop moves to the next case.
    ASSERT_EQ(ClipPatternRectTo(clip, r, oy, ox), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r, c.want);
    EXPECT_EQ(ox, c.ox);
    EXPECT_EQ(oy, c.oy);
  }
}

// The destination is 8 wide and the source 32, so the horizontal ratio is 4; the vertical ratio is
// 16 / 4 = 4. Each destination column cut removes 4 source columns. The two columns cut on the
// left move the source left edge to 8, and the two cut on the right bring its right edge to 24.
TEST(ClipReduced, RatiosAndFlippedEdges) {
  TRect d{-2, 0, 6, 4}, s{0, 0, 32, 16};
  int32_t rx, ry;
  ASSERT_TRUE(ClipReducedTo({0, 0, 4, 100}, d, s, ry, rx, false, false));
  EXPECT_EQ(rx, 4);
  EXPECT_EQ(ry, 4);
  EXPECT_EQ(d, (TRect{0, 0, 4, 4}));
  EXPECT_EQ(s, (TRect{8, 0, 24, 16}));
  d = {-2, 0, 6, 4};
  s = {0, 0, 32, 16};
  // With the last flag set, columns cut from the destination's left come off the source's right,
  // and the reverse. A symmetric cut therefore gives the same source rectangle.
  ASSERT_TRUE(ClipReducedTo({0, 0, 4, 100}, d, s, ry, rx, false, true));
  EXPECT_EQ(s, (TRect{8, 0, 24, 16}));
  d = {-2, 0, 6, 4};
  s = {0, 0, 32, 16};
  // With a clip 5 wide, the destination loses 2 columns on the left and 1 on the right. Flipped,
  // the source loses 8 columns from its right and 4 from its left, which gives {4, 0, 24, 16}.
  ASSERT_TRUE(ClipReducedTo({0, 0, 5, 100}, d, s, ry, rx, false, true));
  EXPECT_EQ(s, (TRect{4, 0, 24, 16}));
  // A zero-width destination leaves nothing to draw, so the call returns false.
  d = {0, 0, 0, 4};
  EXPECT_FALSE(ClipReducedTo({0, 0, 5, 100}, d, s, ry, rx, false, false));
}

// Reference: pattern pixel at destination (x, y) of a fill anchored at rect
// (L, T) with offsets, as the modulo rule gives it.
uint32_t PatternAt(const RawImage& p, int x, int y, int L, int T, int ox, int oy, bool fx, bool fy) {
  const int w = p.View.Width, h = p.View.Height;
  // Both offsets are first brought into 0..w-1 and 0..h-1, even when negative. For example, ox =
  // -1 on a 4-wide pattern gives column 3.
  int c = (((ox % w) + w) % w), r = (((oy % h) + h) % h);
  // Unflipped, the column advances from the phase by the distance to the anchor L. Flipped, it
  // walks backwards from w-1-c; the extra + w keeps the modulo non-negative.
  c = fx ? ((w - 1 - c - (x - L)) % w + w) % w : (c + x - L) % w;
  r = fy ? ((h - 1 - r - (y - T)) % h + h) % h : (r + y - T) % h;
  return p.Get(c, r);
}

TEST(PatternFillRect, PhaseFlipsAndAnchoringOnEveryDepth) {
  std::mt19937 rng(1);
  for (int bits : {8, 15, 16, 24, 32}) {
    RawImage pat(5, 3, bits);
    pat.Fill(rng);
    for (int ox : {0, -1, 3, -13}) {
      for (int flips = 0; flips < 4; ++flips) {
        const bool fx = flips & 1, fy = flips & 2;
        RawImage dst(17, 9, bits);
        // The rectangle starts left of and above the clip: the phase follows.
        rows::PatternFillViews(dst.View, {2, 1, 17, 9}, {-1, -2, 15, 8}, pat.View, ox, 2, fx, fy);
        for (int y = 0; y < 9; ++y)
          for (int x = 0; x < 17; ++x) {
            // Pixels outside the intersection must stay at the picture's initial 0.
            const bool in = x >= 2 && x < 15 && y >= 1 && y < 8;
            ASSERT_EQ(dst.Get(x, y), in ? PatternAt(pat, x, y, -1, -2, ox, 2, fx, fy) : 0u)
                << bits << " bits, ox " << ox << ", flips " << flips << " at " << x << "," << y;
          }
      }
    }
  }
  // OffsetX = -1 puts the last pattern column at the first destination column.
  RawImage pat(4, 1, 32), dst(4, 1, 32);
  for (int x = 0; x < 4; ++x) pat.Set(x, 0, 10 + x);
  rows::PatternFillViews(dst.View, {0, 0, 4, 1}, {0, 0, 4, 1}, pat.View, -1, 0, false, false);
  EXPECT_EQ(dst.Get(0, 0), 13u);
  EXPECT_EQ(dst.Get(1, 0), 10u);
}

TEST(PatternFillRectZoom, ModesPhaseAndLimits) {
  RawImage pat(10, 1, 32);
  for (int x = 0; x < 10; ++x) pat.Set(x, 0, 0x00808080 + x);
  for (bool rowPaths : {true, false}) {
    SCOPED_TRACE(rowPaths);
    RawImage dst(10, 1, 32);
    auto fill = [&](long double zx, int32_t ox, int32_t alpha) {
      // Each call fills the whole 10 x 1 picture with vertical zoom 1 and no mask. The test runs
      // with both values of the last flag and expects the same results.
      rows::PatternFillZoomViews(dst.View, {0, 0, 10, 1}, {0, 0, 10, 1}, pat.View, zx, 1, ox, 0,
                                 0xFFFFFFFFu, false, false, false, nullptr, alpha, rowPaths);
    };
    // Alpha 256, a zoom of 0 and a negative zoom are all expected to leave the first pixel at its
    // initial 0.
    fill(1, 0, 256);
    fill(0, 0, 255);
    fill(-2, 0, 255);
    EXPECT_EQ(dst.Get(0, 0), 0u);
    fill(1, 0, 255);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(dst.Get(x, 0), pat.Get(x, 0));
    // Offsets count in units of W * Zoom / 256: offset 1 on a 10-pixel
    // pattern is 25.6 periods, a phase of 6 columns.
    fill(1, 1, 255);
    EXPECT_EQ(dst.Get(0, 0), pat.Get(6, 0));
    // Alpha 300 adds the pattern scaled by 44 (0x80 * 44 >> 8 = 22).
    RawImage add(1, 1, 32);
    // The target starts at 0, so the result is the added part alone. Alpha 300 is 44 above 256.
    rows::PatternFillZoomViews(add.View, {0, 0, 1, 1}, {0, 0, 1, 1}, pat.View, 1, 1, 0, 0,
                               0xFFFFFFFFu, false, false, false, nullptr, 300, rowPaths);
    EXPECT_EQ(add.Get(0, 0), 0x00161616u);
    // A zoom far below 1 / W still steps at most one period per pixel.
    fill(0.001L, 0, 255);
    // With this zoom every pixel reads the same pattern column as the first.
    for (int x = 1; x < 10; ++x) EXPECT_EQ(dst.Get(x, 0), dst.Get(0, 0));
  }
}

// Masked and keyed fills on odd inputs stay inside every picture.
TEST(PatternFillRectZoom, OddInputsStayInside) {
  std::mt19937 rng(4);
  for (int bits : {8, 16, 24, 32}) {
    RawImage pat(3, 2, bits), mask(2, 1, 8), dst(1400, 3, bits), empty(0, 0, bits);
    pat.Fill(rng);
    mask.Fill(rng);
    for (int k = 0; k < 12; ++k) {
      const long double z = k * 0.37L;
      // There are no expectations here; the picture must only not be overrun. The rectangle
      // reaches past the clip on every side, and k = 0 gives a zoom of 0. The mask, the flags and
      // the last argument change with k. Alpha runs from 100 to 540.
      rows::PatternFillZoomViews(dst.View, {0, 0, 1400, 3}, {-3, -1, 1403, 4}, pat.View, z, 1.0L / (k + 1), -k * 7, k * 5, pat.Get(0, 0), k % 2, k % 3 == 0, k % 2, k % 2 ? &mask.View : nullptr, 100 + 40 * k, k % 4 != 0);
      // An empty pattern is passed to both fill functions and must be accepted.
      rows::PatternFillZoomViews(dst.View, {0, 0, 1400, 3}, {0, 0, 9, 3}, empty.View, 1, 1, 0, 0, 0, false, false, false, nullptr, 255, true);
      rows::PatternFillViews(dst.View, {0, 0, 1400, 3}, {0, 0, 9, 3}, empty.View, 0, 0, false, false);
    }
  }
  SUCCEED();
}

RawImage MonoBlock(int clearBits) {
  RawImage src(4, 4, 1);
  // The first clearBits pixels in row order are 0 and the rest 1. The cases below treat the 0
  // pixels as covered.
  for (int i = 0; i < 16; ++i) src.Set(i % 4, i / 4, i < clearBits ? 0 : 1);
  return src;
}

TEST(DrawMonoReduced, CoverageWeights) {
  struct Case {
    int bits, clear, alpha;
    uint32_t color, d, want;
  };
  // Coverage scales the colour over the destination. For example, 8 covered pixels out of 16 at
  // alpha 255 give 0xFF * 8 >> 4 = 0x7F per channel. At 16 bits, red is 31 * 8 >> 4 = 15. Full
  // coverage replaces the destination, as the 0x001F case shows.
  const Case cases[] = {
      {32, 16, 255, 0x00FFFFFF, 0, 0x00FFFFFF},
      {32, 8, 255, 0x00FFFFFF, 0, 0x007F7F7F},
      {32, 0, 255, 0x00FFFFFF, 0x00123456, 0x00123456},
      {32, 16, 128, 0x00FF0000, 0, 0x007F0000},  // count 16 * 128 >> 8 = 8
      {16, 16, 255, 0xF800, 0x001F, 0xF800},
      {16, 8, 255, 0xF800, 0, 15u << 11},
  };
  for (const auto& c : cases) {
    RawImage src = MonoBlock(c.clear), dst(1, 1, c.bits);
    dst.Set(0, 0, c.d);
    rows::DrawMonoReducedViews(dst.View, {0, 0, 1, 1}, 0, 0, src.View, {0, 0, 4, 4}, c.color,
                               false, false, c.alpha, 4);
    EXPECT_EQ(dst.Get(0, 0), c.want) << c.bits << " bits, " << c.clear << " clear";
  }
  // Factor 0 and depths without a rule draw nothing.
  RawImage src = MonoBlock(16), dst24(1, 1, 24), dst32(1, 1, 32);
  rows::DrawMonoReducedViews(dst24.View, {0, 0, 1, 1}, 0, 0, src.View, {0, 0, 4, 4}, 0xFFFFFF, false, false, 255, 4);
  rows::DrawMonoReducedViews(dst32.View, {0, 0, 1, 1}, 0, 0, src.View, {0, 0, 4, 4}, 0xFFFFFF, false, false, 255, 0);
  EXPECT_EQ(dst24.Get(0, 0), 0u);
  EXPECT_EQ(dst32.Get(0, 0), 0u);
}

TEST(DrawGrayReduced, Classes) {
  const uint32_t colors[3] = {0x00112233, 0x00445566, 0x00FFFFFF};
  struct Case {
    const char* name;
    // Pixels are written in row order with value class | 4. Class 0 leaves the destination
    // visible, and classes 1 to 3 take colours[0] to colours[2].
    int cls[4];  // class counts 0..3 over the 16 pixels
    int alpha;
    uint32_t d, want;
  };
  // A block of a single class replaces the whole pixel and clears the top byte. Partial coverage
  // blends only the low three bytes, and an alpha above 255 adds with saturation: 0x80 + 0xFF
  // gives 0xFF.
  const Case cases[] = {
      {"transparent block keeps", {16, 0, 0, 0}, 255, 0x00ABCDEF, 0x00ABCDEF},
      {"uniform class 1 writes the colour", {0, 16, 0, 0}, 255, 0x7F000000, 0x00112233},
      {"half class 3 over black", {8, 0, 0, 8}, 255, 0, 0x007F7F7F},
      {"half class 3 at alpha 128", {8, 0, 0, 8}, 128, 0, 0x003F3F3F},
      {"top byte kept", {8, 0, 0, 8}, 255, 0x7F000000, 0x7F7F7F7F},
      {"additive saturates", {0, 0, 0, 16}, 511, 0x00808080, 0x00FFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawImage src(4, 4, 4), dst(1, 1, 32);
    int i = 0;
    for (int k = 0; k < 4; ++k)
      for (int n = 0; n < c.cls[k]; ++n, ++i) src.Set(i % 4, i / 4, static_cast<uint32_t>(k | 4));
    dst.Set(0, 0, c.d);
    rows::DrawGrayReducedViews(dst.View, {0, 0, 1, 1}, 0, 0, src.View, {0, 0, 4, 4}, colors, false,
                               false, c.alpha, 4);
    EXPECT_EQ(dst.Get(0, 0), c.want);
  }
}

// Blocks reaching past the picture count the pixels outside as uncovered,
// whichever way they are walked; a huge factor over a rectangle far beyond
// the picture walks only the part inside (it used to walk factor^2 pixels
// per destination pixel and never finish).
TEST(ReducedDraws, BlocksBeyondThePicture) {
  struct Case {
    TRect sr;
    bool fx, fy;
    uint32_t want;  // white over black, 255 * clear >> 4
  };
  const Case cases[] = {
      {{-2, 0, 2, 4}, false, false, 0x007F7F7F},  // 8 of 16 inside
      {{1, 0, 5, 4}, false, false, 0x00BFBFBF},   // 12
      {{1, 0, 5, 4}, true, false, 0x00BFBFBF},    // columns 4, 3, 2, 1
      {{1, -1, 5, 3}, true, true, 0x008F8F8F},    // 3 x 3 inside
  };
  RawImage src = MonoBlock(16);
  for (const auto& c : cases) {
    RawImage dst(1, 1, 32);
    rows::DrawMonoReducedViews(dst.View, {0, 0, 1, 1}, 0, 0, src.View, c.sr, 0x00FFFFFF, c.fx,
                               c.fy, 255, 4);
    EXPECT_EQ(dst.Get(0, 0), c.want) << c.sr.Left << "," << c.sr.Top << " " << c.fx << c.fy;
  }
  // The factor 1 << 24, with a rectangle spanning ±2^30, must finish without any expectations
  // being checked. The same call is also made through the 4-bit gray path.
  const TRect huge{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
  RawImage nib(4, 4, 4), dst(4, 4, 32);
  const uint32_t colors[3] = {1, 2, 3};
  for (bool flip : {false, true}) {
    rows::DrawMonoReducedViews(dst.View, {0, 0, 4, 4}, -64, -64, src.View, huge, 0x00FFFFFF, flip,
                               flip, 255, 1 << 24);
    rows::DrawGrayReducedViews(dst.View, {0, 0, 4, 4}, -64, -64, nib.View, huge, colors, flip,
                               flip, 200, 1 << 24);
  }
}

// The members keep to the clip rectangle and draw through the memory surface.
TEST(PatternMembers, FillThroughTDIBX) {
  TDIBX dst, pat;
  dst.SetSize(8, 4, 32);
  pat.SetSize(3, 2, 32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) pat.SetPixel(x, y, 1 + x + 3 * y);
  // The clip becomes {1, 0, 7, 4}. The fill is anchored at (0, 0) on a 3-wide pattern, so
  // destination column 1 reads pattern column 1 (value 2). Pixel (3, 1) wraps to pattern (0, 1),
  // which holds 4. Columns 0 and 7 lie outside the clip and keep 0.
  dst.ClearClipRect();
  dst.UnionClipRect({1, 0, 7, 4});
  dst.PatternFillRect({0, 0, 8, 4}, &pat, 0, 0, false, false);
  EXPECT_EQ(dst.GetPixel(0, 0), 0);
  EXPECT_EQ(dst.GetPixel(1, 0), 2);
  EXPECT_EQ(dst.GetPixel(3, 1), 4);
  EXPECT_EQ(dst.GetPixel(7, 0), 0);
  TDIBX empty;
  // An empty pattern is accepted by both members; nothing is checked afterwards.
  dst.PatternFillRect({0, 0, 8, 4}, &empty, 0, 0, false, false);
  dst.PatternFillRectZoom({0, 0, 8, 4}, &empty, 1, 1, 0, 0, false, false, false, 255);
}

}  // namespace
}  // namespace vesk
