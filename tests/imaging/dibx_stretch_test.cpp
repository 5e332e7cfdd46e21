// Stretched draws: clipping, sampling on both paths, row routines.
#include "imaging/dibx_stretch.h"

#include <gtest/gtest.h>

#include <random>

#include "draws_testing.h"
#include "imaging/dibx.h"

namespace vesk {
namespace {

using rows::StretchOp;
using rows::StretchRow;
using test::RawImage;

// One row of the ClipStretchTo table: the clip, destination and source rectangles and flips going
// in, whether the call succeeds, and the rectangles, fractions and scales it must leave behind
// (these are only read when ok is true).
struct ClipCase {
  const char* name;
  TRect clip, dest, src;
  bool flipX, flipY;
  bool ok;
  TRect wantDest, wantSrc;
  double fracX, fracY, scaleX, scaleY;
};

// Scale is source extent over destination extent, negative under a flip, and a left or top cut
// moves the source by the whole part of cut times scale. Example "left cut": 10 source pixels on 4
// destination pixels give scale 2.5; the clip at 3 removes 3 pixels, 3 * 2.5 = 7.5, so the source
// starts at 7 with fraction 0.5. In "left cut carries fraction" the clip's left 5 lies past the
// destination's right 4, so nothing is left and the call returns false.
TEST(ClipStretch, Cases) {
  const ClipCase cases[] = {
      {"inside", {0, 0, 100, 100}, {10, 10, 30, 20}, {0, 0, 10, 5}, false, false, true,
       {10, 10, 30, 20}, {0, 0, 10, 5}, 0, 0, 0.5, 0.5},
      {"left cut carries fraction", {5, 0, 100, 100}, {0, 0, 4, 1}, {0, 0, 10, 1}, false, false,
       false, {}, {}, 0, 0, 0, 0},
      {"left cut", {3, 0, 100, 100}, {0, 0, 4, 1}, {0, 0, 10, 1}, false, false, true,
       {3, 0, 4, 1}, {7, 0, 10, 1}, 0.5, 0, 2.5, 1},
      {"left cut flipped", {3, 0, 100, 100}, {0, 0, 4, 1}, {0, 0, 10, 1}, true, false, true,
       {3, 0, 4, 1}, {0, 0, 3, 1}, 0.5, 0, -2.5, 1},
      {"right cut", {0, 0, 2, 100}, {0, 0, 4, 2}, {0, 0, 8, 2}, false, true, true,
       {0, 0, 2, 2}, {0, 0, 4, 2}, 0, 0, 2, -1},
      {"right cut flipped keeps right part", {0, 0, 2, 100}, {0, 0, 4, 2}, {0, 0, 8, 2}, true,
       false, true, {0, 0, 2, 2}, {4, 0, 8, 2}, 0, 0, -2, 1},
      {"top and bottom", {0, 1, 100, 3}, {0, 0, 1, 4}, {0, 0, 1, 8}, false, false, true,
       {0, 1, 1, 3}, {0, 2, 1, 6}, 0, 0, 1, 2},
      {"zero width", {0, 0, 100, 100}, {5, 5, 5, 9}, {0, 0, 1, 1}, false, false, false,
       {}, {}, 0, 0, 0, 0},
      {"outside", {0, 0, 10, 10}, {20, 0, 30, 10}, {0, 0, 10, 10}, false, false, false,
       {}, {}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRect d = c.dest, s = c.src;
    double fx, fy, sx, sy;
    // ClipStretchTo takes the Y values before the X values: fractions fy, fx, scales sy, sx, then
    // flipY, flipX. Swapping them here would test the wrong axis.
    bool ok = ClipStretchTo(c.clip, d, s, fy, fx, sy, sx, c.flipY, c.flipX);
    ASSERT_EQ(ok, c.ok);
    // Failing cases leave d and s unchecked, so their expected rectangles are never read.
    if (!ok) continue;
    EXPECT_EQ(d, c.wantDest);
    EXPECT_EQ(s, c.wantSrc);
    EXPECT_DOUBLE_EQ(fx, c.fracX);
    EXPECT_DOUBLE_EQ(fy, c.fracY);
    EXPECT_DOUBLE_EQ(sx, c.scaleX);
    EXPECT_DOUBLE_EQ(sy, c.scaleY);
  }
}

// Builds a StretchRow with only the op, alpha and key settings filled; M keeps StretchRow's
// default, so tests that draw at 15 or 16 bits set op.M themselves. By default the key is
// 0xFFFFFFFF and UseKey is off.
StretchRow MakeStretchRow(StretchOp op, int32_t alpha, uint32_t key = 0xFFFFFFFFu, bool useKey = false) {
  StretchRow r;
  r.Op = op;
  r.Alpha = alpha;
  r.Key = key;
  r.UseKey = useKey;
  return r;
}

// Both paths, every depth: 2 x 1 stretched to 4 x 1 gives A A B B; the same
// size copies each pixel once.
TEST(StretchDraw, DoublingAndIdentityOnBothPaths) {
  for (int bits : {8, 15, 16, 24, 32}) {
    for (bool rowPath : {true, false}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, row path " << rowPath);
      RawImage src(2, 1, bits), dst(4, 1, bits);
      src.Set(0, 0, 0x11);
      src.Set(1, 0, 0x22);
      // Alpha at 255 is the copy case of the row rules, so A and B must come through unchanged; M
      // comes from the destination so the 15- and 16-bit channels are known.
      StretchRow op = MakeStretchRow(StretchOp::Alpha, 255);
      op.M = dst.View.M;
      // Arguments in order: destination view, clip, destination rectangle, source view, source
      // rectangle, mask, flipX, flipY, op, row path switch, then a final flag.
      rows::StretchDrawViews(dst.View, {0, 0, 4, 1}, {0, 0, 4, 1}, src.View, {0, 0, 2, 1},
                             nullptr, false, false, op, rowPath, true);
      EXPECT_EQ(dst.Get(0, 0), 0x11u);
      EXPECT_EQ(dst.Get(1, 0), 0x11u);
      EXPECT_EQ(dst.Get(2, 0), 0x22u);
      EXPECT_EQ(dst.Get(3, 0), 0x22u);

      RawImage same(3, 2, bits);
      std::mt19937 rng(bits);
      RawImage pic(3, 2, bits);
      // Values 1..6 differ per pixel, so a mirrored read shows up as a wrong value.
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) pic.Set(x, y, 1 + x + 3 * y);
      // FlipX is on here, so same(x, y) must equal pic(2 - x, y): column 0 gets value 3 on the top
      // row.
      rows::StretchDrawViews(same.View, {0, 0, 3, 2}, {0, 0, 3, 2}, pic.View, {0, 0, 3, 2},
                             nullptr, true, false, op, rowPath, true);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(same.Get(x, y), pic.Get(2 - x, y));
    }
  }
}

// A destination cut on the left advances the source by the whole part of
// the cut; the kept span under FlipX comes from the right edge leftwards.
TEST(StretchDraw, ClippedStarts) {
  RawImage src(10, 1, 32), dst(20, 1, 32);
  for (int x = 0; x < 10; ++x) src.Set(x, 0, 100 + x);
  StretchRow op = MakeStretchRow(StretchOp::Alpha, 255);
  // Dest (-10..10) maps 10 source pixels onto 20: clip at 0 skips 5 source pixels.
  rows::StretchDrawViews(dst.View, {0, 0, 20, 1}, {-10, 0, 10, 1}, src.View, {0, 0, 10, 1},
                         nullptr, false, false, op, true, true);
  // Each source pixel covers two destination pixels, and the cut of 10 destination pixels skips 5
  // source pixels, so x = 3 gets 100 + 5 + 1 = 106. Destination columns 10..19 are not checked.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(dst.Get(x, 0), 105u + x / 2) << x;
  RawImage flip(20, 1, 32);
  rows::StretchDrawViews(flip.View, {0, 0, 20, 1}, {-10, 0, 10, 1}, src.View, {0, 0, 10, 1},
                         nullptr, true, false, op, true, true);
  // Flipped, the leftmost destination pixel maps to source column 9; skipping 5 leaves column 4
  // first, so x = 0 gets 104 and x = 9 gets 100.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(flip.Get(x, 0), 104u - x / 2) << x;
}

// Row path compositing rules (32 bits): equal pixels skipped by the blend,
// key only with UseKey for the copy, add saturates per byte.
TEST(StretchDraw, RowRules32) {
  // s and d fill all eight source and destination pixels, w fills all eight mask bytes, and want
  // is the value every destination pixel must hold afterwards.
  struct Case {
    const char* name;
    StretchRow op;
    uint32_t s, d, w, want;
  };
  // Worked numbers: blend 0xFF * 128 >> 8 = 0x7F; add at 128 gives 0x80 + 0x40 = 0xC0 and 0xFF +
  // 0x7F saturates to 0xFF; "add mask 255 uses level" gives 255 * 100 >> 8 = 99; with mask 1 the
  // weight 1 * 100 >> 8 is 0, so nothing is added.
  const Case cases[] = {
      {"blend", MakeStretchRow(StretchOp::Alpha, 128), 0x00FF0000, 0x00000000, 255, 0x007F0000},
      {"blend skips equal", MakeStretchRow(StretchOp::Alpha, 128), 0x00FFFFFF, 0x00FFFFFF, 255, 0x00FFFFFF},
      {"blend skips key -1", MakeStretchRow(StretchOp::Alpha, 128), 0xFFFFFFFF, 0, 255, 0},
      {"copy ignores key -1 without UseKey", MakeStretchRow(StretchOp::Alpha, 255), 0xFFFFFFFF, 0, 255, 0xFFFFFFFF},
      {"copy skips key with UseKey", MakeStretchRow(StretchOp::Alpha, 255, 7, true), 7, 1, 255, 1},
      {"add", MakeStretchRow(StretchOp::Add, 128), 0x00FF8080, 0x00808080, 255, 0x00FFC0C0},
      {"mask 255 alpha 128 weighs alpha", MakeStretchRow(StretchOp::AlphaMask, 128), 0xFF, 0, 255, 0x7F},
      {"mask 128 alpha 255 blends", MakeStretchRow(StretchOp::AlphaMask, 255), 0xFF, 0, 128, 0x7F},
      {"mask 255 alpha 255 copies", MakeStretchRow(StretchOp::AlphaMask, 255), 0x01020304, 0, 255, 0x01020304},
      {"mask 0 skips", MakeStretchRow(StretchOp::AlphaMask, 255), 0xFF, 9, 0, 9},
      {"add mask 255 uses level", MakeStretchRow(StretchOp::AddMask, 100), 0xFF, 0, 255, 99},
      {"add mask 1 rounds to 0 and skips", MakeStretchRow(StretchOp::AddMask, 100), 0xFF, 5, 1, 5},
  };
  for (const auto& c : cases) {
    for (bool simd : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (simd ? " sse2" : " scalar"));
      // cols[i] = i makes destination pixel i read source pixel i, and every mask byte is the
      // same, so it does not matter how the routine indexes the mask.
      uint32_t src[8], dst[8];
      uint8_t mask[8];
      int32_t cols[8];
      for (int i = 0; i < 8; ++i) {
        src[i] = c.s;
        dst[i] = c.d;
        mask[i] = static_cast<uint8_t>(c.w);
        cols[i] = i;
      }
      // Arguments: op, depth 32, the SSE2 switch, destination, pixel count 8, source, column
      // table, mask.
      rows::StretchRowRun(c.op, 32, simd, reinterpret_cast<uint8_t*>(dst), 8,
                          reinterpret_cast<uint8_t*>(src), cols, mask);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], c.want);
    }
  }
}

// The SSE2 row routines give the scalar rule's bytes on random rows.
TEST(StretchDraw, Sse2MatchesScalar) {
  std::mt19937 rng(42);
  // The two 16-bit channel layouts, 5-5-5 and 5-6-5; one is picked at random for each 16-bit row.
  const rows::Masks3 masks[] = {{0x7C00, 0x3E0, 0x1F}, {0xF800, 0x7E0, 0x1F}};
  for (int iter = 0; iter < 3000; ++iter) {
    // One iteration in three runs 32 bits; the others run 16 bits.
    const int bits = iter % 3 == 0 ? 32 : 16;
    const int bpp = bits / 8;
    StretchRow op;
    // Picks one of the four StretchOp values by number.
    op.Op = static_cast<StretchOp>(rng() % 4);
    // Alphas sit next to the special cases: 1 and 2 near zero, 127 and 128 near half, 254 and 255
    // at full.
    const int32_t alphas[] = {1, 2, 127, 128, 200, 254, 255};
    op.Alpha = alphas[rng() % 7];
    op.M = bits == 32 ? rows::Masks3{} : masks[rng() % 2];
    op.UseKey = rng() % 2;
    const int32_t n = 1 + rng() % 37;
    const int32_t srcW = 1 + rng() % 20;
    std::vector<uint8_t> src(srcW * bpp), mask(srcW), d1(n * bpp), d2;
    // One source byte in three is 0xFF, so all-ones pixels, which meet the key -1 rules, come up
    // often.
    for (auto& b : src) b = rng() % 3 ? static_cast<uint8_t>(rng()) : 0xFF;
    // A quarter of the mask weights are 0 and a quarter are 255, so both the skip case and the
    // copy case are reached.
    for (auto& b : mask) {
      int k = rng() % 4;
      b = k == 0 ? 0 : k == 1 ? 255 : static_cast<uint8_t>(rng());
    }
    std::vector<int32_t> cols(n);
    for (auto& c : cols) c = rng() % srcW;
    // About a quarter of the destination pixels start equal to the source pixel they will read,
    // which reaches the equal-pixel skip.
    for (int i = 0; i < n; ++i) {
      if (rng() % 4 == 0)
        std::memcpy(&d1[i * bpp], &src[cols[i] * bpp], bpp);
      else
        for (int b = 0; b < bpp; ++b) d1[i * bpp + b] = static_cast<uint8_t>(rng());
    }
    uint32_t key = 0xFFFFFFFFu;
    // Half the time the key is a real source pixel, cut to 16 bits at 16-bit depth, so keyed
    // pixels occur; otherwise it stays 0xFFFFFFFF.
    if (rng() % 2) std::memcpy(&key, &src[(rng() % srcW) * bpp], bpp), key &= bits == 32 ? ~0u : 0xFFFFu;
    op.Key = key;
    // d2 is copied before either routine runs, so both start from the same bytes.
    d2 = d1;
    if (bits == 32) {
      rows::StretchRow32Scalar(op, d1.data(), n, src.data(), cols.data(), mask.data());
      rows::StretchRow32Sse2(op, d2.data(), n, src.data(), cols.data(), mask.data());
    } else {
      rows::StretchRow16Scalar(op, d1.data(), n, src.data(), cols.data(), mask.data());
      rows::StretchRow16Sse2(op, d2.data(), n, src.data(), cols.data(), mask.data());
    }
    ASSERT_EQ(d1, d2) << "iteration " << iter << " op " << int(op.Op) << " alpha " << op.Alpha;
  }
}

// Per-pixel path rules differ from the row path: no equal-pixel skip, the
// mask weight is always scaled by alpha, and 32 bits go through the masks.
TEST(StretchDraw, PerPixelRules) {
  RawImage src(1, 1, 32), dst(1, 1, 32), mask(1, 1, 8);
  // Source and destination are both all ones, so the row path's equal-pixel skip would keep the
  // pixel; the per-pixel path blends it anyway.
  src.Set(0, 0, 0xFFFFFFFF);
  dst.Set(0, 0, 0xFFFFFFFF);
  mask.Set(0, 0, 255);
  StretchRow op = MakeStretchRow(StretchOp::AlphaMask, 255);
  rows::StretchDrawViews(dst.View, {0, 0, 1, 1}, {0, 0, 1, 1}, src.View, {0, 0, 1, 1},
                         &mask.View, false, false, op, false, false);
  // w = (255 * 255) >> 8 = 254: (255 * 254 + 255 * 1) >> 8 = 254 per channel, top byte 0.
  EXPECT_EQ(dst.Get(0, 0), 0x00FEFEFEu);
}

// Sources smaller than the rectangle asked for and destinations wider than
// the usual table never read or write outside the pictures.
TEST(StretchDraw, OversizedRectanglesStayInside) {
  for (int bits : {16, 24, 32}) {
    for (bool rowPath : {true, false}) {
      // The destination is 1500 pixels wide, the mask (2 x 2) is smaller than the source (3 x 3),
      // and the rectangles below reach past every edge.
      RawImage src(3, 3, bits), mask(2, 2, 8), dst(1500, 4, bits);
      std::mt19937 rng(7);
      src.Fill(rng);
      mask.Fill(rng);
      for (StretchOp o : {StretchOp::Alpha, StretchOp::AlphaMask, StretchOp::Add, StretchOp::AddMask}) {
        StretchRow op = MakeStretchRow(o, 200);
        op.M = dst.View.M;
        // The destination rectangle runs past the top, bottom and left, and the source rectangle
        // {-2, -3, 9, 7} lies partly outside the 3 x 3 picture; the flips are random.
        rows::StretchDrawViews(dst.View, {0, 0, 1500, 4}, {-5, -1, 1499, 5}, src.View,
                               {-2, -3, 9, 7}, &mask.View, rng() % 2, rng() % 2, op, rowPath, true);
        rows::StretchDrawViews(dst.View, {0, 0, 1500, 4}, {0, 0, 1500, 4}, src.View,
                               {0, 0, 3, 3}, &mask.View, true, true, op, rowPath, true);
      }
    }
  }
  // Nothing is compared: the test passes when every draw above finishes without a fault.
  SUCCEED();
}

// Through the memory surface, both paths: A B stretched to four pixels
// gives A A B B; alpha 0 and zero-size destinations draw nothing.
TEST(StretchDrawMembers, DoublingOnBothPaths) {
  for (int bits : {8, 16, 24, 32}) {
    for (bool mmx : {true, false}) {
      TUseMMXScope scope(mmx);
      TDIBX src, dst;
      src.SetSize(2, 1, bits);
      src.SetPixel(0, 0, 0x11);
      src.SetPixel(1, 0, 0x22);
      dst.SetSize(6, 1, bits);
      // Alpha 0 must draw nothing.
      dst.StretchDrawAlpha({1, 0, 5, 1}, &src, {0, 0, 2, 1}, false, false, false, 0);
      // A destination of zero width must draw nothing, even at full alpha.
      dst.StretchDrawAlpha({1, 0, 1, 1}, &src, {0, 0, 2, 1}, false, false, false, 255);
      EXPECT_EQ(dst.GetPixel(1, 0), 0);
      // Two source pixels on the four destination pixels 1..4 give A A B B; pixels 0 and 5 keep 0.
      dst.StretchDrawAlpha({1, 0, 5, 1}, &src, {0, 0, 2, 1}, false, false, false, 255);
      const int32_t want[6] = {0, 0x11, 0x11, 0x22, 0x22, 0};
      for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.GetPixel(x, 0), want[x]) << bits << " " << mmx;
    }
  }
}

}  // namespace
}  // namespace vesk
