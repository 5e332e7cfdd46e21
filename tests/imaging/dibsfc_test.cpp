// The bitmap surface: 15-bit format, clipped blits with the source cut to
// its bounds, blends, masks, fills, conversion, colour counting, crop/trim.
#include "imaging/dibsfc.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <random>
#include <vector>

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

// The per-depth rules of the blends and the keyed copy, one pixel each.
TEST(DIBSurface, PerDepthBlitRules) {
  struct Case {
    const char* what;
    int32_t bits;
    uint32_t src, dst;
    int32_t mask;  // -1: no mask on the source
    std::function<void(TDIBSurface& d, TDIBSurface& s)> draw;
    uint32_t want;
  } cases[] = {
      // 15/16 bits divide by 255: a pixel blended over itself stays.
      {"blend 15 equal", 15, 0x7FFF, 0x7FFF, -1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawBlend(0, 0, 100, -1, s.GetBoundsRect(), s); }, 0x7FFF},
      {"blend 16", 16, 0x001F, 0, -1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawBlend(0, 0, 200, -1, s.GetBoundsRect(), s); }, 24},
      {"blend 16 key", 16, 0x001F, 0, -1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawBlend(0, 0, 200, 0x1F, s.GetBoundsRect(), s); }, 0},
      // 24 bits: each byte (d * (255 - a) + s * a) / 255.
      {"blend 24", 24, 0xFFFFFF, 0, -1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawBlend(0, 0, 128, -1, s.GetBoundsRect(), s); }, 0x808080},
      {"blend 24 key low bytes", 24, 0x123456, 0, -1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawBlend(0, 0, 128, 0x7F123456, s.GetBoundsRect(), s); }, 0},
      // 32 bits: >> 8, top byte cleared.
      {"blend 32", 32, 0xFF0000FF, 0, -1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawBlend(0, 0, 128, -1, s.GetBoundsRect(), s); }, 0x7F},
      // Masks: >> 8 at 16 bits, 24 bits weighs the mask by the opacity.
      {"mask 16", 16, 0x001F, 0, 128,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawWithMask(0, 0, 255, s.GetBoundsRect(), s); }, 15},
      {"mask 24 opaque", 24, 0xFF, 0, 128,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawWithMask(0, 0, 255, s.GetBoundsRect(), s); }, 0x7F},
      {"mask 24 at 100", 24, 0xFF, 0, 128,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawWithMask(0, 0, 100, s.GetBoundsRect(), s); }, 0x31},
      {"mask 24 weight 0", 24, 0xFF, 5, 1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawWithMask(0, 0, 100, s.GetBoundsRect(), s); }, 5},
      {"mask 8 below half", 8, 9, 5, 127,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawWithMask(0, 0, 255, s.GetBoundsRect(), s); }, 5},
      {"mask 8 half", 8, 9, 5, 128,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawWithMask(0, 0, 255, s.GetBoundsRect(), s); }, 9},
      // Keyed copies: 1 bit compares with (key <> 0); -1 is no value elsewhere.
      {"key 1 bit -1", 1, 1, 0, -1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawTransparent(0, 0, -1, s.GetBoundsRect(), s); }, 0},
      {"key 1 bit 0", 1, 1, 0, -1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawTransparent(0, 0, 0, s.GetBoundsRect(), s); }, 1},
      {"key 8 -1", 8, 255, 3, -1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawTransparent(0, 0, -1, s.GetBoundsRect(), s); }, 255},
      {"key 4 odd column", 4, 7, 3, -1,
       [](TDIBSurface& d, TDIBSurface& s) { d.DrawTransparent(1, 0, 2, s.GetBoundsRect(), s); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDIBSurface s, d;
    s.SetSize(1, 1, c.bits);
    d.SetSize(2, 1, c.bits);
    s.SetPixel(0, 0, c.src);
    Fill(d, c.dst);
    if (c.mask >= 0) {
      s.CreateMask();
      s.GetMask()->SetPixel(0, 0, static_cast<uint32_t>(c.mask));
    }
    c.draw(d, s);
    const int32_t x = c.bits == 4 ? 1 : 0;
    EXPECT_EQ(d.GetPixel(x, 0), c.want);
    EXPECT_EQ(d.GetPixel(1 - x, 0), c.dst);  // nothing beside the pixel
  }
}

// A row of pixels written or read at once.
void SetRow(TDIBSurface& s, int32_t y, std::initializer_list<uint32_t> v) {
  int32_t x = 0;
  for (uint32_t p : v) s.SetPixel(x++, y, p);
}
std::vector<uint32_t> Row(TDIBSurface& s, int32_t y) {
  std::vector<uint32_t> r;
  for (int32_t x = 0; x < s.GetWidth(); ++x) r.push_back(s.GetPixel(x, y));
  return r;
}
using PixelRow = std::vector<uint32_t>;

// Depth conversion: every source kind onto high-colour and palette images,
// with the key, cut at every edge of the destination.
// Keyed copies and blends of 24 and 32 bits test runs of key pixels several
// at a time; every row width and key placement against the per-pixel rule,
// including a 24-bit key with a high byte (no pixel for the copy, its low
// bytes for the blend) and fills that copy their first row.
TEST(DIBSurface, KeyedRowsMatchThePixelRule) {
  std::mt19937 rng(77);
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  for (int32_t bits : {24, 32}) {
    const uint32_t mask = bits == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    for (int round = 0; round < 300; ++round) {
      const int32_t w = static_cast<int32_t>(pick(1, 40)), h = static_cast<int32_t>(pick(1, 3));
      const uint32_t key = pick(0, 3) == 0 ? 0x01000000u | pick(0, 0xFFFFFF) : pick(0, mask) & mask;
      TDIBSurface src, dst;
      src.SetSize(w, h, bits);
      dst.SetSize(w + 3, h, bits);
      dst.FillRect(dst.GetBoundsRect(), pick(0, mask));
      uint32_t run = key;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          if (pick(0, 4) == 0) run = pick(0, 2) == 0 ? pick(0, mask) : (key & mask);
          src.SetPixel(x, y, run);
        }
      const int32_t opacity = pick(0, 1) ? 255 : static_cast<int32_t>(pick(1, 254));
      const int32_t dx = static_cast<int32_t>(pick(0, 3));
      // A negative key is none.
      const bool keyOn = static_cast<int32_t>(key) >= 0;
      std::vector<uint32_t> want;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w + 3; ++x) {
          uint32_t d = dst.GetPixel(x, y);
          if (x >= dx && x - dx < w) {
            const uint32_t v = src.GetPixel(x - dx, y);
            if (opacity == 255) {
              if (!keyOn || v != key) d = v;
            } else if (bits == 24 && (!keyOn || v != (key & 0xFFFFFFu))) {
              uint32_t out = 0;
              for (int c = 0; c < 3; ++c) {
                const uint32_t sc = (v >> (8 * c)) & 255u, dc = (d >> (8 * c)) & 255u;
                out |= ((dc * (255u - opacity) + sc * opacity) / 255u) << (8 * c);
              }
              d = out;
            } else if (bits == 32 && (!keyOn || v != key)) {
              const uint32_t a = static_cast<uint32_t>(opacity);
              d = ((((d & 0xFF00FFu) * (255u - a) + (v & 0xFF00FFu) * a) >> 8) & 0xFF00FFu) |
                  ((((d & 0xFF00u) * (255u - a) + (v & 0xFF00u) * a) >> 8) & 0xFF00u);
            }
          }
          want.push_back(d);
        }
      dst.DrawBlend(dx, 0, opacity, static_cast<int32_t>(key), src.GetBoundsRect(), src);
      for (int32_t y = 0, i = 0; y < h; ++y)
        for (int32_t x = 0; x < w + 3; ++x, ++i)
          ASSERT_EQ(dst.GetPixel(x, y), want[static_cast<size_t>(i)])
              << bits << " bits, width " << w << ", key " << key << ", opacity " << opacity << " at " << x;
    }
  }
  for (int32_t bits : {8, 16, 24, 32}) {
    TDIBSurface s;
    s.SetSize(9, 4, bits);
    Fill(s, 3);
    s.FillRect(Rect(2, 1, 7, 3), 5);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 9; ++x)
        EXPECT_EQ(s.GetPixel(x, y), (x >= 2 && x < 7 && y >= 1 && y < 3) ? 5u : 3u) << bits;
  }
}

TEST(DIBSurface, DrawConvertedByKind) {
  TDIBSurface s16, d24;
  s16.SetSize(3, 1, 16);
  SetRow(s16, 0, {0xF800, 0x0821, 0x1234});
  d24.SetSize(3, 2, 24);
  Fill(d24, 0x010101);
  // High colour to high colour with a key: channels widened with fill bits.
  d24.DrawConverted(0, 1, 0x1234, s16);
  EXPECT_EQ(Row(d24, 0), PixelRow(3, 0x010101));
  EXPECT_EQ(Row(d24, 1), (PixelRow{0xFF0000, 0x0F070F, 0x010101}));
  // Cut at the left and the bottom: only (0, 1) and (1, 1) are drawn.
  Fill(d24, 0x010101);
  d24.DrawConverted(-1, 1, 0x7FFFFFFF, s16);
  EXPECT_EQ(Row(d24, 1), (PixelRow{0x0F070F, 0x1747A7, 0x010101}));
  // At the far end of the coordinates: nothing drawn, no edge overflows.
  for (int32_t key : {-1, 0x1234}) {
    d24.DrawConverted(INT32_MAX, 0, key, s16);
    d24.DrawConverted(0, INT32_MAX, key, s16);
  }
  EXPECT_EQ(Row(d24, 1), (PixelRow{0x0F070F, 0x1747A7, 0x010101}));
  // High colour onto a palette: nearest entry.
  TDIBSurface p8, q8;
  p8.SetSize(3, 1, 8);
  for (RGBQUAD& q : p8.ColorTable()) q = RGBQuadOf(128, 128, 128);
  p8.ColorTable()[5] = RGBQuadOf(250, 0, 0);
  p8.ColorTable()[6] = RGBQuadOf(10, 10, 10);
  p8.UpdatePalette();
  p8.DrawConverted(0, 0, -1, s16);
  EXPECT_EQ(Row(p8, 0)[0], 5u);
  EXPECT_EQ(Row(p8, 0)[1], 6u);
  // Palette onto palette with the same entries: indexes as they stand, key skipped.
  q8.SetSize(3, 1, 8);
  q8.ColorTable() = p8.ColorTable();
  q8.UpdatePalette();
  SetRow(q8, 0, {6, 5, 200});
  Fill(p8, 1);
  p8.DrawConverted(0, 0, 200, q8);
  EXPECT_EQ(Row(p8, 0), (PixelRow{6, 5, 1}));
  // Palette onto high colour: through the colour table, key by index.
  TDIBSurface d15;
  d15.SetSize(3, 1, 15);
  Fill(d15, 0x1111);
  d15.DrawConverted(0, 0, 6, q8);
  EXPECT_EQ(Row(d15, 0)[0], 0x1111u);
  EXPECT_EQ(Row(d15, 0)[1], 0x7C00u);
}

TEST(DIBSurface, PixelHelpersAndColourLists) {
  TDIBSurface s;
  s.SetSize(4, 1, 16);
  EXPECT_EQ(s.MakePixel(31, 63, 31), 0xFFFFu);
  EXPECT_EQ(s.MakePixel(32, 64, 32), 0u);
  EXPECT_EQ(s.PackPixel(0xFF, 0x80, 0x08), 0xFC01u);
  uint8_t r, g, b;
  s.UnpackPixel(0x0821, false, r, g, b);
  EXPECT_EQ(r, 8);
  EXPECT_EQ(g, 4);
  EXPECT_EQ(b, 8);
  uint32_t rr = 0, gg = 0, bb = 0;
  s.UnpackPixelRaw(0xFFFF, rr, gg, bb);
  EXPECT_EQ(gg, 63u);
  // Distinct words in order of first appearance, widened without fill bits.
  SetRow(s, 0, {0x0821, 0xF800, 0x0821, 0});
  EXPECT_EQ(s.CountColors(), 3);
  TDynamicRGBQuadArray list;
  ASSERT_EQ(s.GetColorList(list), 3);
  EXPECT_EQ(list[0].rgbBlue, 8);
  EXPECT_EQ(list[1].rgbRed, 0xF8);
  EXPECT_EQ(s.FindUnusedIndex(), -1);
  // 1 bit: the other value when every pixel is the same.
  TDIBSurface m;
  m.SetSize(9, 2, 1);
  Fill(m, 0);
  EXPECT_EQ(m.FindUnusedIndex(), 1);
  m.SetPixel(8, 1, 1);
  EXPECT_EQ(m.FindUnusedIndex(), -1);
  // 4 bits into 8: the first 16 entries followed by black, indexes kept.
  TDIBSurface n;
  n.SetSize(3, 1, 4);
  n.ColorTable()[3] = RGBQuadOf(1, 2, 3);
  n.UpdatePalette();
  n.SetPixel(1, 0, 3);
  n.ReduceColors(0, 8, 256, false);
  EXPECT_EQ(n.GetBitCount(), 8);
  EXPECT_EQ(n.GetPixel(1, 0), 3u);
  EXPECT_EQ(n.ColorTable()[3].rgbBlue, 3);
  EXPECT_EQ(n.ColorTable()[16].rgbRed, 0);
  EXPECT_EQ(n.ColorTable()[16].rgbGreen, 0);
}

}  // namespace
}  // namespace vesk
