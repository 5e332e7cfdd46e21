// The bitmap surface: 15-bit format, clipped blits with the source cut to
// its bounds, blends, masks, fills, conversion, colour counting, crop/trim.
#include "imaging/dibsfc.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

void Fill(TDIBSurface& s, uint32_t v) { s.FillRect(s.GetBoundsRect(), v); }

TEST(DIBSurface, FifteenBitFormat) {
  TDIBSurface s;
  s.SetSize(4, 4, 15);
  EXPECT_EQ(s.GetStoredBitCount(), 16);
  EXPECT_EQ(s.GetBitCount(), 15);
  EXPECT_EQ(s.GetPixelFormat().GreenMask, 0x3E0u);
  Fill(s, 0xFFFF);  // 15-bit fills keep bit 15 clear
  EXPECT_EQ(s.GetPixel(3, 3), 0x7FFFu);
  EXPECT_EQ(s.PackPixel(255, 0, 0), 0x7C00u);
  uint8_t r, g, b;
  s.UnpackPixel(0x7C00, true, r, g, b);
  EXPECT_EQ(r, 0xFF);
  EXPECT_EQ(g, 0);
}

TEST(DIBSurface, BlitsCutTheSourceAndClip) {
  TDIBSurface src, dst;
  src.SetSize(4, 4, 32);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) src.SetPixel(x, y, 10 * y + x);
  dst.SetSize(6, 6, 32);
  Fill(dst, 99);
  // Left of the destination: drawing starts at column 0 with the source shifted.
  dst.DrawRect(-1, 0, Rect(0, 0, 4, 4), src);
  EXPECT_EQ(dst.GetPixel(0, 0), 1u);
  EXPECT_EQ(dst.GetPixel(2, 3), 33u);
  EXPECT_EQ(dst.GetPixel(3, 0), 99u);
  // Rectangles past the source's own edges read nothing outside it.
  Fill(dst, 99);
  dst.DrawTransparent(0, 0, -1, Rect(-2, -2, 10, 10), src);
  EXPECT_EQ(dst.GetPixel(2, 2), 0u);
  EXPECT_EQ(dst.GetPixel(5, 5), 33u);
  EXPECT_EQ(dst.GetPixel(0, 0), 99u);
  Fill(dst, 99);
  dst.DrawBlend(0, 0, 128, -1, Rect(2, 2, 50, 50), src);
  dst.DrawWithMask(0, 0, 128, Rect(2, 2, 50, 50), src);
  EXPECT_NE(dst.GetPixel(1, 1), 99u);
  EXPECT_EQ(dst.GetPixel(2, 2), 99u);
  // Another depth is not read as raw rows.
  Fill(dst, 99);
  TDIBSurface s8;
  s8.SetSize(2, 2, 8);
  dst.DrawRect(0, 0, Rect(0, 0, 2, 2), s8);
  EXPECT_EQ(dst.GetPixel(0, 0), 99u);
}

TEST(DIBSurface, BlendAndMaskRules) {
  TDIBSurface src, dst;
  src.SetSize(4, 4, 8);
  dst.SetSize(4, 4, 8);
  Fill(src, 1);
  Fill(dst, 0);
  // Opacity 128 on 8 bits: the dither cells whose matrix value is at most 8.
  dst.DrawBlend(0, 0, 128, -1, src.GetBoundsRect(), src);
  int copied = 0;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) copied += dst.GetPixel(x, y) == 1;
  EXPECT_EQ(copied, 9);
  // 24 bits, opacity 255: the keyed copy.
  TDIBSurface a, b;
  a.SetSize(2, 1, 24);
  b.SetSize(2, 1, 24);
  a.SetPixel(0, 0, 0x123456);
  a.SetPixel(1, 0, 0xABCDEF);
  Fill(b, 0);
  b.DrawBlend(0, 0, 255, 0x123456, a.GetBoundsRect(), a);
  EXPECT_EQ(b.GetPixel(0, 0), 0u);
  EXPECT_EQ(b.GetPixel(1, 0), 0xABCDEFu);
  // 32 bits blend: (d*(255-a) + s*a) >> 8 per channel, top byte cleared.
  TDIBSurface c, d;
  c.SetSize(1, 1, 32);
  d.SetSize(1, 1, 32);
  c.SetPixel(0, 0, 0xFFFFFFFF);
  d.SetPixel(0, 0, 0);
  d.DrawBlend(0, 0, 128, -1, c.GetBoundsRect(), c);
  EXPECT_EQ(d.GetPixel(0, 0), 0x7F7F7Fu);
  // The mask travels with the source: 0 keeps, 255 copies, else blends.
  c.SetSize(3, 1, 32);
  Fill(c, 0xFF);
  c.CreateMask();
  c.GetMask()->SetPixel(0, 0, 0);
  c.GetMask()->SetPixel(1, 0, 255);
  c.GetMask()->SetPixel(2, 0, 128);
  d.SetSize(3, 1, 32);
  Fill(d, 0);
  d.DrawWithMask(0, 0, 255, c.GetBoundsRect(), c);
  EXPECT_EQ(d.GetPixel(0, 0), 0u);
  EXPECT_EQ(d.GetPixel(1, 0), 0xFFu);
  EXPECT_EQ(d.GetPixel(2, 0), 0x7Fu);
}

TEST(DIBSurface, ConversionCountsAndTrim) {
  TDIBSurface rgb, p8;
  rgb.SetSize(4, 2, 24);
  Fill(rgb, 0);
  rgb.SetPixel(1, 0, 0xFF0000);
  rgb.SetPixel(2, 1, 0x00FF00);
  EXPECT_EQ(rgb.CountColors(), 3);
  TDynamicRGBQuadArray list;
  EXPECT_EQ(rgb.GetColorList(list), 3);
  EXPECT_EQ(list[1].rgbRed, 0xFF);
  // Five colours to 8 bits keep the exact colours in order of appearance.
  rgb.ReduceColors(0, 8, 256, false);
  EXPECT_EQ(rgb.GetBitCount(), 8);
  EXPECT_EQ(rgb.ColorTable()[1].rgbRed, 0xFF);
  EXPECT_EQ(rgb.GetPixel(1, 0), 1u);
  EXPECT_EQ(rgb.GetPixel(2, 1), 2u);
  EXPECT_EQ(rgb.FindUnusedIndex(), 3);
  // 8 bits into 16: through the colour table.
  p8.SetSize(4, 2, 16);
  p8.DrawConverted(0, 0, -1, rgb);
  EXPECT_EQ(p8.GetPixel(1, 0), 0xF800u);
  // Trim to the content; an all-background picture becomes 1 x 1.
  TDIBSurface t;
  t.SetSize(6, 5, 32);
  Fill(t, 7);
  t.SetPixel(2, 1, 1);
  t.SetPixel(3, 3, 1);
  TRect r;
  t.GetContentRect(7, r);
  EXPECT_EQ(r, Rect(2, 1, 4, 4));
  t.Trim(7, r);
  EXPECT_EQ(t.GetWidth(), 2);
  EXPECT_EQ(t.GetHeight(), 3);
  EXPECT_EQ(t.GetPixel(0, 0), 1u);
  Fill(t, 7);
  t.Trim(7, r);
  EXPECT_EQ(t.GetWidth(), 1);
  // 1 bit, 10 wide: a ninth pixel of 0 makes two colours.
  TDIBSurface m;
  m.SetSize(10, 2, 1);
  Fill(m, 1);
  EXPECT_EQ(m.CountColors(), 1);
  m.SetPixel(8, 1, 0);
  EXPECT_EQ(m.CountColors(), 2);
}

TEST(DIBSurface, FlipsAndCopies) {
  TDIBSurface s;
  s.SetSize(3, 2, 16);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) s.SetPixel(x, y, 10 * y + x);
  s.FlipHorizontal();
  EXPECT_EQ(s.GetPixel(0, 0), 2u);
  s.FlipVertical();
  EXPECT_EQ(s.GetPixel(0, 0), 12u);
  s.CreateMask();
  s.GetMask()->SetPixel(1, 1, 77);
  TDIBSurface c;
  c.CopyFrom(s);
  EXPECT_EQ(c.GetPixel(2, 1), 0u);
  ASSERT_NE(c.GetMask(), nullptr);
  EXPECT_EQ(c.GetMask()->GetPixel(1, 1), 77u);
  c.Crop(Rect(1, 1, 3, 2));
  EXPECT_EQ(c.GetWidth(), 2);
  EXPECT_EQ(c.GetMask()->GetPixel(0, 0), 77u);
  c.Clear();
  EXPECT_EQ(c.GetMask(), nullptr);
}

}  // namespace
}  // namespace vesk
