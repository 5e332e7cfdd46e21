// Rotated draws: geometry, compositing on both paths, row routines.
#include "imaging/dibx_rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "draws_testing.h"
#include "imaging/dibx.h"

namespace vesk {
namespace {

using rows::RotOp;
using rows::RotRow;
using test::RawImage;

constexpr long double kPi = 3.14159265358979323846264338327950288L;

void Rotated(RawImage& dst, const RawImage& src, int32_t x, int32_t y, long double zx,
             long double zy, const TRect& sr, int32_t cx, int32_t cy, long double angle,
             uint32_t key, bool fx, bool fy, int32_t alpha, const RawImage* mask, bool rows,
             TRect clip = {0, 0, 1 << 20, 1 << 20}) {
  rows::DrawRotatedViews(dst.View, clip, x, y, zx, zy, src.View, sr, cx, cy, angle, key, fx, fy,
                         alpha, mask ? &mask->View : nullptr, rows);
}

// Angle 0 and zoom 1 is a plain copy of SrcRect to (X, Y), on every depth
// and both paths; nothing else changes.
TEST(DrawRotated, IdentityIsPlainCopy) {
  for (int bits : {15, 16, 24, 32}) {
    for (bool rowPaths : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, rows " << rowPaths);
      std::mt19937 rng(bits);
      RawImage src(6, 5, bits), dst(12, 10, bits), before(12, 10, bits);
      src.Fill(rng);
      dst.Fill(rng);
      before.Bytes = dst.Bytes;
      Rotated(dst, src, 3, 2, 1, 1, {0, 0, 6, 5}, 0, 0, 0, 0xFFFFFFFFu, false, false, 255,
              nullptr, rowPaths);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
          const bool in = x >= 3 && x < 9 && y >= 2 && y < 7;
          EXPECT_EQ(dst.Get(x, y), in ? src.Get(x - 3, y - 2) : before.Get(x, y)) << x << "," << y;
        }
    }
  }
}

// A positive angle turns clockwise with y down: source (1, 0) lands one
// pixel below the pivot after a quarter turn about (0, 0).
TEST(DrawRotated, QuarterTurnIsClockwise) {
  for (bool rowPaths : {false, true}) {
    RawImage src(3, 1, 32), dst(10, 10, 32);
    src.Set(0, 0, 10);
    src.Set(1, 0, 11);
    src.Set(2, 0, 12);
    Rotated(dst, src, 4, 4, 1, 1, {0, 0, 3, 1}, 0, 0, kPi / 2, 0xFFFFFFFFu, false, false, 255,
            nullptr, rowPaths);
    EXPECT_EQ(dst.Get(4, 4), 10u);
    EXPECT_EQ(dst.Get(4, 5), 11u);
    EXPECT_EQ(dst.Get(4, 6), 12u);
    EXPECT_EQ(dst.Get(5, 4), 0u);
  }
}

// Degenerate calls draw nothing; the mirror flags mirror on every depth.
TEST(DrawRotated, NothingDrawnAndMirrors) {
  RawImage src(4, 4, 32), dst(8, 8, 32);
  std::mt19937 rng(3);
  src.Fill(rng);
  const std::vector<uint8_t> blank = dst.Bytes;
  for (long double z : {0.0L, -1.0L, static_cast<long double>(NAN)}) {
    Rotated(dst, src, 0, 0, z, 1, {0, 0, 4, 4}, 0, 0, 0, 0xFFFFFFFFu, false, false, 255, nullptr, true);
    Rotated(dst, src, 0, 0, 1, z, {0, 0, 4, 4}, 0, 0, 0, 0xFFFFFFFFu, false, false, 255, nullptr, true);
  }
  Rotated(dst, src, 0, 0, 1, 1, {0, 0, 4, 4}, 0, 0, 0, 0xFFFFFFFFu, false, false, 0, nullptr, true);
  Rotated(dst, src, 20, 20, 1, 1, {0, 0, 4, 4}, 0, 0, 0, 0xFFFFFFFFu, false, false, 255, nullptr, true);
  EXPECT_EQ(dst.Bytes, blank);

  for (int bits : {16, 24, 32}) {
    RawImage s(4, 3, bits), d(4, 3, bits);
    s.Fill(rng);
    Rotated(d, s, 0, 0, 1, 1, {0, 0, 4, 3}, 0, 0, 0, 0xFFFFFFFFu, true, true, 255, nullptr, false);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(d.Get(x, y), s.Get(3 - x, 2 - y)) << bits;
  }
}

// A source rectangle not at (0, 0): the box takes only its size while
// sampling works in the source's own coordinates, so the unmirrored draw
// shows the part of [Left, Right) below the width; a mirror maps x to
// Right - 1 - x and so shows the whole rectangle. Both paths alike.
TEST(DrawRotated, OffsetSourceRectangle) {
  for (bool rowPaths : {false, true}) {
    RawImage src(4, 1, 32);
    for (int x = 0; x < 4; ++x) src.Set(x, 0, 10 + x);
    RawImage plain(6, 1, 32), mirrored(6, 1, 32);
    Rotated(plain, src, 0, 0, 1, 1, {1, 0, 4, 1}, 0, 0, 0, 0xFFFFFFFFu, false, false, 255, nullptr,
            rowPaths);
    Rotated(mirrored, src, 0, 0, 1, 1, {1, 0, 4, 1}, 0, 0, 0, 0xFFFFFFFFu, true, false, 255,
            nullptr, rowPaths);
    const uint32_t wantPlain[6] = {0, 11, 12, 0, 0, 0};
    const uint32_t wantMirrored[6] = {13, 12, 11, 0, 0, 0};
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(plain.Get(x, 0), wantPlain[x]) << x << " rows " << rowPaths;
      EXPECT_EQ(mirrored.Get(x, 0), wantMirrored[x]) << x << " rows " << rowPaths;
    }
  }
}

// Compositing rules: 32-bit blend and add per byte, the key -1 still skips
// an all-ones 32-bit pixel, 24 bits copies from 255 up.
TEST(DrawRotated, Compositing) {
  struct Case {
    const char* name;
    int bits;
    int32_t alpha;
    uint32_t key, s, d, want;
  };
  const Case cases[] = {
      {"32 blend", 32, 128, 0xFFFFFFFF, 0x00FF0000, 0, 0x007F0000},
      {"32 add 511", 32, 511, 0xFFFFFFFF, 0x00FF8080, 0x00808080, 0x00FFFFFF},
      {"32 add 256 adds nothing", 32, 256, 0xFFFFFFFF, 0x00FFFFFF, 0x00101010, 0x00101010},
      {"32 key -1 skips all ones", 32, 255, 0xFFFFFFFF, 0xFFFFFFFF, 5, 5},
      {"32 key", 32, 200, 7, 7, 5, 5},
      {"16 blend red", 16, 128, 0xFFFFFFFF, 0xF800, 0, 15u << 11},
      {"16 add", 16, 511, 0xFFFFFFFF, 0xF800, 0x0800, 0xF800},
      {"24 copies at 300", 24, 300, 0xFFFFFFFF, 0x123456, 0x654321, 0x123456},
      {"24 blend", 24, 128, 0xFFFFFFFF, 0xFF0000, 0, 0x7F0000},
  };
  for (const auto& c : cases) {
    for (bool rowPaths : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << " rows " << rowPaths);
      RawImage src(2, 2, c.bits), dst(2, 2, c.bits);
      for (int i = 0; i < 4; ++i) {
        src.Set(i % 2, i / 2, c.s);
        dst.Set(i % 2, i / 2, c.d);
      }
      Rotated(dst, src, 0, 0, 1, 1, {0, 0, 2, 2}, 0, 0, 0, c.key, false, false, c.alpha, nullptr,
              rowPaths);
      EXPECT_EQ(dst.Get(1, 1), c.want);
    }
  }
}

// DrawRotated gives the same picture on the row routines and per pixel.
TEST(DrawRotated, RowPathsMatchPerPixel) {
  std::mt19937 rng(11);
  for (int iter = 0; iter < 200; ++iter) {
    const int bits = iter % 2 ? 32 : 16;
    RawImage src(1 + rng() % 20, 1 + rng() % 20, bits), a(30, 30, bits);
    src.FillFew(rng, 8);
    a.Fill(rng);
    RawImage b = a;
    b.View.Row0 = b.Bytes.data();
    const int32_t alphas[] = {1, 100, 254, 255, 256, 300, 511};
    const int32_t alpha = alphas[rng() % 7];
    const uint32_t key = rng() % 2 ? 0xFFFFFFFFu : src.Get(0, 0);
    const long double angle = (rng() % 1000) / 100.0L - 5;
    const long double zx = 0.3L + (rng() % 300) / 100.0L, zy = 0.3L + (rng() % 300) / 100.0L;
    const TRect sr{static_cast<int32_t>(rng() % 3) - 1, static_cast<int32_t>(rng() % 3) - 1,
                   static_cast<int32_t>(rng() % 25), static_cast<int32_t>(rng() % 25)};
    const int32_t x = rng() % 30, y = rng() % 30, cx = rng() % 10, cy = rng() % 10;
    Rotated(a, src, x, y, zx, zy, sr, cx, cy, angle, key, false, false, alpha, nullptr, true);
    Rotated(b, src, x, y, zx, zy, sr, cx, cy, angle, key, false, false, alpha, nullptr, false);
    ASSERT_EQ(a.Bytes, b.Bytes) << iter;
  }
}

// The SSE2 row routines give the scalar bytes for every routine.
TEST(DrawRotated, RowRoutinesSse2MatchScalar) {
  std::mt19937 rng(5);
  for (int iter = 0; iter < 2000; ++iter) {
    const bool wide = iter % 2;
    const int bpp = wide ? 4 : 2;
    RawImage src(1 + rng() % 16, 1 + rng() % 16, wide ? 32 : 16), mask(src.View.Width, src.View.Height, 8);
    src.FillFew(rng, 8);
    for (auto& b : mask.Bytes) b = rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 255 : static_cast<uint8_t>(rng());
    RotRow r;
    const RotOp ops16[] = {RotOp::Copy, RotOp::KeyCopy, RotOp::MaskBlend255};
    r.Op = wide ? static_cast<RotOp>(rng() % 7) : ops16[rng() % 3];
    // Mostly small steps; some huge ones whose positions wrap around 32 bits
    // along the row.
    const int32_t range = iter % 5 == 0 ? 0x7FFFFFFF : 200000;
    r.S = {static_cast<int32_t>(rng() % range) - range / 2, static_cast<int32_t>(rng() % range) - range / 2, 0, 0};
    r.U = rng() % (20 << 16) - (2 << 16);
    r.V = rng() % (20 << 16) - (2 << 16);
    r.Src0 = src.View.Row0;
    r.SrcPitch = src.View.Pitch;
    r.Rect = {0, 0, src.View.Width, src.View.Height};
    r.Key = rng() % 2 ? 0xFFFFFFFFu : src.Get(0, 0);
    r.Alpha = 1 + rng() % 255;
    r.Mask0 = mask.View.Row0;
    r.MaskStride = mask.View.Pitch;
    r.M = rows::Masks3{0xF800, 0x7E0, 0x1F};
    const int32_t n = 1 + rng() % 40;
    std::vector<uint8_t> d1(n * bpp);
    for (auto& b : d1) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> d2 = d1;
    if (wide) {
      rows::RotRow32Scalar(r, d1.data(), n);
      rows::RotRow32Sse2(r, d2.data(), n);
    } else {
      rows::RotRow16Scalar(r, d1.data(), n);
      rows::RotRow16Sse2(r, d2.data(), n);
    }
    ASSERT_EQ(d1, d2) << iter << " op " << int(r.Op);
  }
}

// Mask draws: weight 0 leaves the destination, 255 at alpha 255 copies on
// the row path and blends with 255 per pixel.
TEST(DrawRotatedMask, Weights) {
  RawImage src(2, 1, 32), mask(2, 1, 8);
  src.Set(0, 0, 0x00FFFFFF);
  src.Set(1, 0, 0x00FFFFFF);
  mask.Set(0, 0, 0);
  mask.Set(1, 0, 255);
  for (bool rowPaths : {true, false}) {
    RawImage dst(2, 1, 32);
    dst.Set(0, 0, 9);
    Rotated(dst, src, 0, 0, 1, 1, {0, 0, 2, 1}, 0, 0, 0, 0xFFFFFFFFu, false, false, 255, &mask, rowPaths);
    EXPECT_EQ(dst.Get(0, 0), 9u);
    EXPECT_EQ(dst.Get(1, 0), rowPaths ? 0x00FFFFFFu : 0x00FEFEFEu);
  }
}

// Source rectangles beyond the picture and masks smaller than the source
// read nothing outside them.
TEST(DrawRotated, OversizedRectanglesStayInside) {
  std::mt19937 rng(9);
  for (int bits : {15, 16, 24, 32}) {
    RawImage src(5, 4, bits), mask(3, 2, 8), dst(40, 40, bits);
    src.Fill(rng);
    mask.Fill(rng);
    for (int k = 0; k < 20; ++k) {
      const long double a = k * 0.7L;
      Rotated(dst, src, 20, 20, 3.5L, 2.5L, {-10, -10, 50, 50}, 2, 2, a, 0xFFFFFFFFu, k % 2, k % 3 == 0, 300, nullptr, k % 2);
      Rotated(dst, src, 20, 20, 3.5L, 2.5L, {-10, -10, 50, 50}, 2, 2, a, 0xFFFFFFFFu, k % 2, false, 200, &mask, k % 2);
      rows::DrawRotatedSmoothViews(dst.View, {0, 0, 40, 40}, 20, 20, 2.5L, 1.5L, src.View, {-3, -3, 9, 9}, 1, 1, a, k % 2, k % 3 == 0, k % 2 ? &mask.View : nullptr, 128 + 100 * (k % 3));
    }
  }
  SUCCEED();
}

// Smooth draw: a uniform picture gives its colour through the
// (sum / hits) >> 8 rule inside; turned edges come out partly transparent.
TEST(DrawRotatedSmooth, InteriorAndEdges) {
  RawImage src(6, 6, 32);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) src.Set(x, y, 0x00C8C8C8);
  RawImage flat(10, 10, 32);
  rows::DrawRotatedSmoothViews(flat.View, {0, 0, 10, 10}, 2, 2, 1, 1, src.View, {0, 0, 6, 6}, 0, 0,
                               0, false, false, nullptr, 255);
  EXPECT_EQ(flat.Get(4, 4), 0x00C7C7C7u);  // (200 * 255) >> 8
  EXPECT_EQ(flat.Get(1, 1), 0u);
  EXPECT_EQ(flat.Get(8, 8), 0u);
  RawImage turned(16, 16, 32);
  rows::DrawRotatedSmoothViews(turned.View, {0, 0, 16, 16}, 8, 8, 1, 1, src.View, {0, 0, 6, 6}, 3,
                               3, 0.5L, false, false, nullptr, 255);
  EXPECT_EQ(turned.Get(8, 8), 0x00C7C7C7u);
  int partial = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t v = turned.Get(x, y) & 0xFF;
      partial += v > 0 && v < 0xC7;
    }
  EXPECT_GT(partial, 4);
}

// A mask of 255 everywhere weighs like no mask: the summing shortcut of the
// unmasked draw gives the general path's bytes.
TEST(DrawRotatedSmooth, FullMaskEqualsNoMask) {
  std::mt19937 rng(8);
  for (int iter = 0; iter < 90; ++iter) {
    const int bits = iter % 2 ? 32 : 24;
    RawImage src(1 + rng() % 12, 1 + rng() % 12, 32), mask(src.View.Width, src.View.Height, 8);
    src.Fill(rng);
    std::fill(mask.Bytes.begin(), mask.Bytes.end(), 255);
    RawImage a(24, 24, bits);
    a.Fill(rng);
    RawImage b = a;
    b.View.Row0 = b.Bytes.data();
    const long double ang = (rng() % 700) / 100.0L, zx = 0.4L + (rng() % 30) / 10.0L, zy = 0.4L + (rng() % 30) / 10.0L;
    const int32_t alpha = iter % 3 == 0 ? 255 : 1 + static_cast<int32_t>(rng() % 511);
    const bool fx = rng() % 2, fy = rng() % 2;
    rows::DrawRotatedSmoothViews(a.View, {0, 0, 24, 24}, 12, 12, zx, zy, src.View, {0, 0, src.View.Width, src.View.Height}, 3, 2, ang, fx, fy, nullptr, alpha);
    rows::DrawRotatedSmoothViews(b.View, {0, 0, 24, 24}, 12, 12, zx, zy, src.View, {0, 0, src.View.Width, src.View.Height}, 3, 2, ang, fx, fy, &mask.View, alpha);
    ASSERT_EQ(a.Bytes, b.Bytes) << iter;
  }
}

TEST(MapTransformedBox, UnturnedAndFlipped) {
  EXPECT_EQ(rows::MapTransformedBoxOf(5, 7, 0, 0, 0, {0, 0, 10, 5}, 1, 1, 10, 5, false, false),
            (TRect{5, 7, 16, 13}));
  EXPECT_EQ(rows::MapTransformedBoxOf(5, 7, 0, 0, 0, {0, 0, 10, 5}, 1, 1, 10, 5, true, false),
            (TRect{-4, 7, 7, 13}));
  EXPECT_EQ(rows::MapTransformedBoxOf(5, 7, 0, 0, 0, {0, 0, 10, 5}, 0, 1, 10, 5, false, false),
            (TRect{}));
}

// Through the memory surface: angle 0 and zoom 1 equals a plain Draw on
// every depth that draws, with the fast paths on and off; 8 bits draws
// nothing.
TEST(DrawRotatedMembers, MatchesDraw) {
  std::mt19937 rng(21);
  for (int bits : {8, 15, 16, 24, 32}) {
    for (bool mmx : {true, false}) {
      TUseMMXScope scope(mmx);
      TDIBX src, a, b;
      src.SetSize(7, 5, bits);
      a.SetSize(16, 12, bits);
      b.SetSize(16, 12, bits);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) src.SetPixel(x, y, static_cast<int32_t>(rng() & 0x7FFF) + 1);
      a.ClearClipRect();
      a.UnionClipRect({2, 0, 16, 12});
      b.ClearClipRect();
      b.UnionClipRect({2, 0, 16, 12});
      a.DrawRotated(1, 3, 1, 1, &src, src.GetBoundsRect(), 0, 0, 0, false, false, false, 255);
      if (bits != 8) b.Draw(1, 3, &src, src.GetBoundsRect(), false, false, false);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
          ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << bits << " bits at " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace vesk
