// Colour reduction of the bitmap surface through every method.
#include <gtest/gtest.h>

#include <set>

#include "imaging/dibsfc.h"
#include "support/imagemagick.h"

namespace vesk {
namespace {

// Collects the distinct pixel values, so the set's size is the number of indexes or colours in
// use.
std::set<uint32_t> Used(TDIBSurface& s) {
  std::set<uint32_t> used;
  for (int32_t y = 0; y < s.GetHeight(); ++y)
    for (int32_t x = 0; x < s.GetWidth(); ++x) used.insert(s.GetPixel(x, y));
  return used;
}

// A smooth picture of many colours.
void Gradient(TDIBSurface& s, int32_t w, int32_t h, int32_t bits) {
  // Red follows x and green follows y over 0-255, while blue is (x + y) & 255, all packed for the
  // surface's own depth.
  s.SetSize(w, h, bits);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      s.SetPixel(x, y, s.PackPixel(static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h),
                                   static_cast<uint8_t>((x + y) & 255)));
}

// Five colours fit any table, so every method keeps them exact and numbers them by first
// appearance in row 0; row 1 repeats them mirrored and adds nothing.
TEST(ReduceColors, FewColoursStayExactInOrderOfAppearance) {
  TDIBSurface s;
  s.SetSize(5, 2, 24);
  const uint32_t colours[5] = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  for (int32_t x = 0; x < 5; ++x) {
    s.SetPixel(x, 0, colours[x]);
    s.SetPixel(x, 1, colours[4 - x]);
  }
  for (int32_t method : {0, 1, 2, 3}) {
    TDIBSurface r;
    r.CopyFrom(s);
    r.ReduceColors(method, 8, 256, method == 1);
    ASSERT_EQ(r.GetBitCount(), 8);
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(r.GetPixel(x, 0), static_cast<uint32_t>(x));
      RGBQUAD q = r.ColorTable()[static_cast<size_t>(x)];
      EXPECT_EQ((uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) | q.rgbBlue, colours[x]);
    }
  }
}

TEST(ReduceColors, ThirtyTwoBitColourListMatchesTheCount) {
  // Equal colours with different fourth bytes are one colour.
  TDIBSurface s;
  s.SetSize(300, 1, 32);
  // Pixel x carries x in its top byte, and is red when x is divisible by 3 and green otherwise.
  for (int32_t x = 0; x < 300; ++x) s.SetPixel(x, 0, (static_cast<uint32_t>(x) << 24) | (x % 3 == 0 ? 0xFF0000u : 0x00FF00u));
  TDynamicRGBQuadArray list;
  EXPECT_EQ(s.CountColors(), 2);
  EXPECT_EQ(s.GetColorList(list), 2);
  // Pixel 0 is red, so red becomes entry 0 and the green pixel 1 gets index 1.
  s.ReduceColors(0, 1, 2, false);
  EXPECT_EQ(s.GetBitCount(), 1);
  EXPECT_EQ(s.ColorTable()[0].rgbRed, 255);
  EXPECT_EQ(s.GetPixel(1, 0), 1u);
}

TEST(ReduceColors, FastReducerLimitsAndDepths) {
  TDIBSurface s;
  Gradient(s, 64, 48, 24);
  s.ReduceColors(0, 8, 256, false);
  EXPECT_EQ(s.GetBitCount(), 8);
  EXPECT_LE(Used(s).size(), 256u);
  Gradient(s, 64, 48, 24);
  s.ReduceColors(0, 4, 16, true);
  EXPECT_EQ(s.GetBitCount(), 4);
  EXPECT_LE(Used(s).size(), 16u);
  // To 1 bit through a 4-bit intermediate: two colours.
  Gradient(s, 64, 48, 24);
  s.ReduceColors(0, 1, 2, false);
  EXPECT_EQ(s.GetBitCount(), 1);
  EXPECT_EQ(Used(s).size(), 2u);
  // Up and across: 16 bits (5-6-5 and 5-5-5), 24 with the bytes kept, 32.
  for (int32_t n : {15, 16, 24, 32}) {
    // Each target depth starts from a fresh 24-bit gradient.
    Gradient(s, 8, 8, 24);
    uint32_t before = s.GetPixel(5, 3);
    s.ReduceColors(0, n, 0, n == 16);
    EXPECT_EQ(s.GetBitCount(), n);
    uint8_t r, g, b;
    s.UnpackPixel(s.GetPixel(5, 3), false, r, g, b);
    // 5-bit channels keep steps of 8, so each channel may drift by up to 8.
    EXPECT_NEAR(r, (before >> 16) & 255u, 8);
    EXPECT_NEAR(g, (before >> 8) & 255u, 8);
    EXPECT_NEAR(b, before & 255u, 8);
  }
  s.ReduceColors(0, 32, 0, false);
  // Going to 32 bits sets the fourth byte to 0xFF.
  EXPECT_EQ(s.GetPixel(0, 0) >> 24, 0xFFu);
  // A depth of 2 is refused.
  EXPECT_THROW(s.ReduceColors(0, 2, 4, false), EInvalidGraphicOperation);
}

TEST(ReduceColors, QuantisersTakeAnyDepthAndGiveTheDepthAsked) {
  // An 8-bit picture of many colours and a 16-bit one go to 24 bits first.
  for (int32_t from : {8, 16, 32}) {
    for (int32_t method : {1, 2, 3}) {
      for (bool dither : {false, true}) {
        for (int32_t n : {1, 4, 8}) {
          TDIBSurface s;
          if (from == 8) {
            // The 8-bit start comes from converting a 24-bit gradient, keeping many colours.
            Gradient(s, 40, 30, 24);
            s.SetBitCount(8);
          } else {
            Gradient(s, 40, 30, from);
          }
          s.ReduceColors(method, n, 1 << n, dither);
          EXPECT_EQ(s.GetBitCount(), n) << from << " " << method << " " << dither;
          // Each result uses at most 2 to the depth distinct values.
          EXPECT_LE(Used(s).size(), size_t{1} << n);
        }
      }
    }
  }
}

TEST(ReduceColors, EveryMethodReducesAPhotograph) {
  std::string path = test::PhotoBmp();
  // Without the sample photograph the test is skipped rather than failed.
  if (path.empty()) GTEST_SKIP() << "mate-backgrounds or imagemagick not installed";
  TDIBSurface photo;
  photo.LoadFromFile(path);
  ASSERT_EQ(photo.GetWidth(), 1024);
  ASSERT_EQ(photo.GetHeight(), 768);
  ASSERT_EQ(photo.GetBitCount(), 24);
  ASSERT_GT(photo.CountColors(), 10000);
  // Every method with and without diffusion at 8 bits, and once at 4 and
  // at 1 bit; above 8 bits every method is the fast reducer.
  struct Run { int32_t n; bool dither; };
  for (int32_t method : {0, 1, 2, 3})
    for (Run run : {Run{8, false}, Run{8, true}, Run{4, method % 2 == 1}, Run{1, method % 2 == 0}}) {
      TDIBSurface s;
      s.CopyFrom(photo);
      s.ReduceColors(method, run.n, 1 << run.n, run.dither);
      EXPECT_EQ(s.GetBitCount(), run.n) << method;
      EXPECT_LE(s.CountColors(), 1 << run.n);
    }
  for (int32_t n : {15, 16, 24, 32}) {
    TDIBSurface s;
    s.CopyFrom(photo);
    s.ReduceColors(2, n, 0, n == 16);
    EXPECT_EQ(s.GetBitCount(), n);
  }
}

}  // namespace
}  // namespace vesk
