// The glyph renderer: cache keys and eviction, level tables, fallbacks,
// blanks, and the composites of Draw.
#include "text/fontpixels.h"

#include <gtest/gtest.h>

#include <set>

#include "imaging/dibx.h"
#include "platform/streams.h"
#include "text/glyphblits.h"
#include "text/packfonts.h"
#include "text/textfixtures.h"

namespace vesk {
namespace {

using test::kKan;
using test::kMsGothic;
using test::MakeSurface;

// fonts takes packed's address, so packed is declared, and therefore built, first.
class FontPixels : public ::testing::Test {
 protected:
  TPixelFontManager packed;
  TFontPixelManager fonts{&packed};
};

// The cache holds 256 glyphs: size 12 plus sizes 13 to 267 fill it exactly. Right = 12345 marks
// the object, so a surviving mark proves a hit returned the same glyph rather than a new render.
TEST_F(FontPixels, SameRequestSameGlyphAndThe257thEvictsTheLeastRecent) {
  TFontPixel* first = fonts.GetGlyph('A', kMsGothic, 0, 12);
  EXPECT_EQ(fonts.GetGlyph('A', kMsGothic, 0, 12), first);
  first->Right = 12345;  // marks this object
  for (int32_t size = 13; size < 13 + 255; ++size) fonts.GetGlyph('A', kMsGothic, 0, size);
  EXPECT_EQ(fonts.CachedGlyphCount(), 256u);
  // A hit moves the glyph to the front, so the next miss evicts size 13.
  EXPECT_EQ(fonts.GetGlyph('A', kMsGothic, 0, 12)->Right, 12345);
  // 'B' misses with the cache full and evicts size 13, now the least recently used since size 12
  // was just read.
  fonts.GetGlyph('B', kMsGothic, 0, 12);
  EXPECT_EQ(fonts.CachedGlyphCount(), 256u);
  EXPECT_EQ(fonts.GetGlyph('A', kMsGothic, 0, 12)->Right, 12345);
  // size / 10 runs from 30 to 55, so only 26 new entries are made and the other requests are hits.
  for (int32_t size = 300; size < 300 + 256; ++size) fonts.GetGlyph('C', kMsGothic, 0, size / 10);
  // These 256 distinct codes all miss, which is enough to push every older glyph out, so 'A' at 12
  // is rendered anew without the mark.
  for (int32_t i = 0; i < 256; ++i) fonts.GetGlyph(static_cast<uint16_t>(0x8140 + i), kMsGothic, 0, 12);
  EXPECT_NE(fonts.GetGlyph('A', kMsGothic, 0, 12)->Right, 12345);
}

// Grey mode, style and face each belong to the key, so changing any of them misses the marked
// glyph. Going back to grey mode 3 returns the marked glyph, which shows the fixture starts in
// grey mode 3.
TEST_F(FontPixels, EveryKeyPartMakesItsOwnEntry) {
  TFontPixel* g = fonts.GetGlyph('A', kMsGothic, 0, 16);
  g->Right = 777;
  fonts.GrayMode = 1;
  EXPECT_NE(fonts.GetGlyph('A', kMsGothic, 0, 16)->Right, 777);
  fonts.GrayMode = 3;
  EXPECT_NE(fonts.GetGlyph('A', kMsGothic, kFsBold, 16)->Right, 777);
  EXPECT_NE(fonts.GetGlyph('A', test::kMsPGothic, 0, 16)->Right, 777);
  EXPECT_EQ(fonts.GetGlyph('A', kMsGothic, 0, 16)->Right, 777);
}

// Every stored coverage comes from the mode's level table.
TEST_F(FontPixels, CoverageTakesTheLevelsOfTheGreyMode) {
  // Each set lists every coverage value a glyph of that mode may hold, from the two-value table of
  // mode 0 to the finest table in mode 3.
  const std::set<int> tables[4] = {
      {0, 255},
      {0, 79, 127, 207, 255},
      {0, 43, 55, 67, 79, 91, 103, 115, 159, 171, 183, 195, 207, 219, 231, 243, 255},
      {0,   18,  21,  24,  27,  30,  33,  36,  55,  58,  61,  64,  67,  70,  73,  76,  79,  82,  85,  88,  91,  94,
       97,  100, 119, 122, 125, 128, 131, 134, 137, 140, 143, 146, 149, 152, 155, 158, 161, 164, 183, 186, 189, 192,
       195, 198, 201, 204, 207, 210, 213, 216, 219, 222, 225, 228, 231, 234, 237, 240, 243, 246, 249, 252, 255}};
  // For each mode, every pixel must belong to that mode's set and full coverage 255 must appear.
  // Modes above 0 must also show at least one level between 0 and 255, and the glyph records the
  // mode it was rendered in.
  for (int mode = 0; mode < 4; ++mode) {
    fonts.GrayMode = mode;
    TFontPixel* g = fonts.GetGlyph(kKan, kMsGothic, 0, 24);
    ASSERT_FALSE(g->Surface->IsEmpty());
    EXPECT_EQ(g->GrayMode, mode);
    std::set<int> seen;
    for (int32_t y = 0; y < g->GetHeight(); ++y)
      for (int32_t x = 0; x < g->GetWidth(); ++x) seen.insert(g->Surface->GetPixel(x, y));
    for (int v : seen) EXPECT_TRUE(tables[mode].count(v)) << "mode " << mode << " value " << v;
    EXPECT_TRUE(seen.count(255)) << mode;
    if (mode > 0) EXPECT_GT(seen.size(), 2u) << mode;
  }
}

// A space has no pixels but still advances by the width the same font gives " ". Drawing it, even
// with border and shadow, must leave both surfaces untouched and turn the non-empty bounds passed
// in to empty.
TEST_F(FontPixels, BlankHasNoPixelsAndAdvances) {
  TFontPixel* space = fonts.GetGlyph(' ', kMsGothic, 0, 16);
  EXPECT_TRUE(space->Surface->IsEmpty());
  EXPECT_EQ(space->GetWidth(), 0);
  TGlyphContext dc;
  ASSERT_TRUE(dc.SelectFont(MakeLogFont(kMsGothic, 16, 0, kShiftJisCharset)));
  EXPECT_EQ(space->Right, dc.TextWidth(" "));
  EXPECT_GT(space->Right, 0);
  auto color = MakeSurface(20, 20, 32, 0x123456);
  auto alpha = MakeSurface(20, 20, 8, 7);
  TRect bounds{1, 1, 2, 2};
  space->Draw(*color, *alpha, Bounds(0, 0, 16, 16), 2, 2, true, true, 1, 2, 3, bounds);
  EXPECT_TRUE(IsRectEmpty(bounds));
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      ASSERT_EQ(color->GetPixel(x, y), 0x123456);
      ASSERT_EQ(alpha->GetPixel(x, y), 7);
    }
}

// A face that is not installed renders pixel for pixel like kMsGothic, yet is cached as a separate
// entry under its own name; GetFontCharset is expected to give 1 for it.
TEST_F(FontPixels, MissingFaceRendersWithTheDefaultFace) {
  TFontPixel* a = fonts.GetGlyph(kKan, "No Such Face 0123", 0, 20);
  TFontPixel* b = fonts.GetGlyph(kKan, kMsGothic, 0, 20);
  ASSERT_NE(a, b);
  ASSERT_EQ(a->GetWidth(), b->GetWidth());
  ASSERT_EQ(a->GetHeight(), b->GetHeight());
  EXPECT_EQ(a->Left, b->Left);
  EXPECT_EQ(a->Top, b->Top);
  for (int32_t y = 0; y < a->GetHeight(); ++y)
    for (int32_t x = 0; x < a->GetWidth(); ++x) ASSERT_EQ(a->Surface->GetPixel(x, y), b->Surface->GetPixel(x, y));

  EXPECT_EQ(fonts.GetFontCharset("No Such Face 0123"), 1);
  EXPECT_EQ(fonts.GetFontCharset(kMsGothic), kShiftJisCharset);
  ASSERT_NE(fonts.FindInstalledFont(kMsGothic), nullptr);
}

// With no installed fonts there is no default face to fall back to, so GetGlyph throws Exception
// carrying kNoDefaultFontMessage, and FAIL catches a call that returns; GetCharMetrics raises the
// same way.
TEST_F(FontPixels, WithoutTheDefaultFaceGlyphRequestsRaise) {
  fonts.InstalledFonts.Clear();
  try {
    fonts.GetGlyph('A', kMsGothic, 0, 12);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kNoDefaultFontMessage);
  }
  int32_t h, l, w, r;
  EXPECT_THROW(fonts.GetCharMetrics('A', "X", 0, 12, h, l, w, r), Exception);
}

// Only the total advance Left + width + Right is compared, so metrics and rendering may split it
// differently; the space, with zero width, is included.
TEST_F(FontPixels, CharMetricsAgreeWithTheRenderedGlyph) {
  for (uint16_t code : {uint16_t('i'), uint16_t('W'), kKan, uint16_t(' ')}) {
    int32_t h, l, w, r;
    fonts.GetCharMetrics(code, test::kMsPGothic, 0, 18, h, l, w, r);
    TFontPixel* g = fonts.GetGlyph(code, test::kMsPGothic, 0, 18);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(l + w + r, g->Left + g->GetWidth() + g->Right) << code;
  }
}

// Underline and strikeout sizes stay 0 unless their style bits are set, and the strikeout top must
// then fall strictly inside the 24-pixel cell.
TEST_F(FontPixels, StyleBarsComeFromTheFontMetrics) {
  TFontPixel* plain = fonts.GetGlyph('A', kMsGothic, 0, 24);
  EXPECT_EQ(plain->UnderlineSize, 0);
  EXPECT_EQ(plain->StrikeoutSize, 0);
  TFontPixel* barred = fonts.GetGlyph('A', kMsGothic, kFsUnderline | kFsStrikeout, 24);
  EXPECT_GT(barred->UnderlineSize, 0);
  EXPECT_GT(barred->StrikeoutSize, 0);
  EXPECT_GT(barred->StrikeoutTop, 0);
  EXPECT_LT(barred->StrikeoutTop, 24);
}

// Draw without border and shadow paints the text pixel where there is
// coverage and keeps the larger coverage in the alpha surface; the bars go
// into the alpha surface only.
TEST_F(FontPixels, PlainDrawPaintsThroughCoverage) {
  TFontPixel* g = fonts.GetGlyph(kKan, kMsGothic, 0, 24);
  auto color = MakeSurface(40, 30, 16, 0);
  auto alpha = MakeSurface(40, 30, 8, 0);
  // This pixel lies outside the glyph and must keep its 200 after the draw.
  alpha->SetPixel(39, 0, 200);
  TRect cell = Bounds(2, 1, 24, 24), bounds;
  // Alpha starts at 0, so taking the larger coverage stores exactly the glyph's coverage, and the
  // colour gets 0x1234 wherever coverage is non-zero.
  g->Draw(*color, *alpha, cell, 0, 0, true, true, 0x1234, 0, 0, bounds);
  ASSERT_FALSE(IsRectEmpty(bounds));
  EXPECT_EQ(bounds.Top, cell.Top + g->Top);
  EXPECT_EQ(bounds.Width(), g->GetWidth());
  for (int32_t y = 0; y < g->GetHeight(); ++y)
    for (int32_t x = 0; x < g->GetWidth(); ++x) {
      int32_t c = g->Surface->GetPixel(x, y);
      ASSERT_EQ(alpha->GetPixel(bounds.Left + x, bounds.Top + y), c);
      ASSERT_EQ(color->GetPixel(bounds.Left + x, bounds.Top + y), c ? 0x1234 : 0);
    }
  EXPECT_EQ(alpha->GetPixel(39, 0), 200);

  // The underline of '-' must fill the cell's bottom row across the full cell width with alpha
  // 255. It must leave the colour at 0 and stretch the bounds to the cell's bottom and left.
  TFontPixel* u = fonts.GetGlyph('-', kMsGothic, kFsUnderline, 24);
  auto ucolor = MakeSurface(40, 30, 16, 0);
  auto ualpha = MakeSurface(40, 30, 8, 0);
  u->Draw(*ucolor, *ualpha, cell, 0, 0, true, true, 0x1234, 0, 0, bounds);
  for (int32_t x = cell.Left; x < cell.Right; ++x) EXPECT_EQ(ualpha->GetPixel(x, cell.Bottom - 1), 255);
  EXPECT_EQ(ucolor->GetPixel(cell.Left, cell.Bottom - 1), 0);  // the bar is alpha only
  EXPECT_EQ(bounds.Bottom, cell.Bottom);  // and joins the bounds
  EXPECT_EQ(bounds.Left, cell.Left);
}

// The same glyph is drawn with cell left 10 and cell left 3. Each alpha pixel of the second draw
// must equal the first draw's pixel 7 columns (10 - 3) further right, so columns falling left of 0
// are dropped, not moved inward.
TEST_F(FontPixels, GlyphOverTheLeftEdgeIsCutNotShifted) {
  fonts.GrayMode = 3;
  TFontPixel* g = fonts.GetGlyph(kKan, kMsGothic, 0, 24);
  auto whole = MakeSurface(40, 30, 32), wholeA = MakeSurface(40, 30, 8);
  auto cut = MakeSurface(40, 30, 32), cutA = MakeSurface(40, 30, 8);
  TRect b;
  g->Draw(*whole, *wholeA, Bounds(10, 0, 24, 24), 0, 0, true, true, 0xFFFFFF, 0, 0, b);
  g->Draw(*cut, *cutA, Bounds(3, 0, 24, 24), 0, 0, true, true, 0xFFFFFF, 0, 0, b);
  int32_t cutLeft = b.Left;  // may be < 0 after the centring
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(cutA->GetPixel(x, y), wholeA->GetPixel(x + 7, y)) << x << "," << y;
  (void)cutLeft;
}

// Border and shadow: the text pixel over full coverage, the border colour
// around it, the shadow beyond, and a full alpha under all of them.
TEST_F(FontPixels, BorderAndShadowSurroundTheText) {
  fonts.GrayMode = 0;  // solid coverage keeps the colours exact
  TFontPixel* g = fonts.GetGlyph('I', kMsGothic, 0, 24);
  auto color = MakeSurface(40, 40, 32, 0);
  auto alpha = MakeSurface(40, 40, 8, 0);
  TRect cell = Bounds(0, 0, 30, 24), bounds;
  const int32_t text = 0xFFFFFF, border = 0x0000FF, shadow = 0x00FF00;
  // Border 1 and shadow 2 widen the bounds by 1 + 1 for the border sides plus 2 for the shadow, so
  // width and height grow by 4.
  g->Draw(*color, *alpha, cell, 1, 2, true, true, text, border, shadow, bounds);
  EXPECT_EQ(bounds.Width(), g->GetWidth() + 2 + 2);
  EXPECT_EQ(bounds.Height(), g->GetHeight() + 2 + 2);
  int32_t x0 = bounds.Left + 1, y0 = bounds.Top + 1;  // the glyph's own place
  // In the middle row, the first lit column holds the text colour, and the column left of it holds
  // the border colour with full alpha.
  int32_t mid = g->GetHeight() / 2;
  int32_t first = -1;
  for (int32_t x = 0; x < g->GetWidth(); ++x)
    if (g->Surface->GetPixel(x, mid)) {
      first = x;
      break;
    }
  ASSERT_GE(first, 0);
  EXPECT_EQ(color->GetPixel(x0 + first, y0 + mid), text);
  EXPECT_EQ(color->GetPixel(x0 + first - 1, y0 + mid), border);
  EXPECT_EQ(alpha->GetPixel(x0 + first - 1, y0 + mid), 255);
  // The lit run starting at first ends at last. One column past it is border, and three past it is
  // shadow: the border ring shifted by 2 reaches 1 + 2 = 3. Four columns past, alpha stays 0.
  int32_t last = first;
  while (last + 1 < g->GetWidth() && g->Surface->GetPixel(last + 1, mid)) ++last;
  EXPECT_EQ(color->GetPixel(x0 + last + 1, y0 + mid), border);
  EXPECT_EQ(color->GetPixel(x0 + last + 3, y0 + mid), shadow);
  EXPECT_EQ(alpha->GetPixel(x0 + last + 3, y0 + mid), 255);
  EXPECT_EQ(alpha->GetPixel(x0 + last + 4, y0 + mid), 0);
}

// The section is keyed by face "Pix", size 10, style 0 and holds one 2 x 2 glyph stored as 8
// bytes, each row padded to 4. GlyphIndex maps 'x' to record 0, so only 'x' comes from the
// section.
TEST_F(FontPixels, PackedSectionServesAFaceThatIsNotInstalled) {
  auto* s = static_cast<TPixelFontSection*>(packed.Sections.Add(TPixelFontSection::GetKey("Pix", 10, 0)));
  auto stream = std::make_unique<TMemoryStream>();
  uint8_t pixels[8] = {0, 255, 128, 0, 255, 0, 0, 0};  // 2 x 2, rows padded to 4
  stream->WriteBuffer(pixels, sizeof pixels);
  s->GlyphStream = std::move(stream);
  s->GlyphRecords.push_back(TPixelGlyphRecord{2, 2, 1, 8, 6, 0, 0});
  s->GlyphIndex['x'] = 0;
  s->Metrics.otmTextMetrics.tmAscent = 9;
  s->Metrics.otmsStrikeoutPosition = 4;
  s->Metrics.otmsStrikeoutSize = 1;
  s->Metrics.otmsUnderscoreSize = 2;
  // Left 1, width 2 and Right 3 make an advance of 6, which GetCharMetrics must also report. The
  // underline and strikeout sizes must match the metrics set above.
  TFontPixel* g = fonts.GetGlyph('x', "Pix", kFsUnderline | kFsStrikeout, 10);
  ASSERT_EQ(g->GetWidth(), 2);
  EXPECT_EQ(g->Left, 1);
  EXPECT_EQ(g->Top, 1);
  EXPECT_EQ(g->Right, 3);
  EXPECT_EQ(g->UnderlineSize, 2);
  EXPECT_EQ(g->StrikeoutTop, 5);
  EXPECT_EQ(g->StrikeoutSize, 1);
  int32_t h, l, w, r;
  fonts.GetCharMetrics('x', "Pix", 0, 10, h, l, w, r);
  EXPECT_EQ(l + w + r, 6);
  // A code the section lacks falls through to the default face.
  EXPECT_EQ(fonts.GetGlyph('y', "Pix", 0, 10)->GetHeight() > 2, true);
}

// A face name from a film longer than the field is cut before a character
// that would not fit whole, and the style bits become weight and flags.
TEST(FontPixelsLogFont, FaceCutOnACharacterBoundary) {
  std::string name(30, 'a');
  name += "\x8a\xbf\x8a\xbf";  // the first double-byte character would take bytes 30 and 31
  LOGFONTA lf = MakeLogFont(name, 20, kFsBold | kFsItalic | kFsUnderline | kFsStrikeout, 128);
  EXPECT_EQ(std::string(lf.lfFaceName), std::string(30, 'a'));
  EXPECT_EQ(lf.lfHeight, 20);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfStrikeOut, 1);
  EXPECT_EQ(lf.lfCharSet, 128);
  // Twenty-eight bytes plus one whole double-byte character make 30 bytes, which fit and are kept
  // whole.
  EXPECT_EQ(std::string(MakeLogFont(std::string(28, 'a') + "\x8a\xbf", 1, 0, 0).lfFaceName).size(), 30u);
  // Without the bold bit the weight is 400.
  EXPECT_EQ(MakeLogFont("x", 1, 0, 0).lfWeight, 400);
}

// The blit rules on one pixel of a 5-6-5 surface.
TEST(GlyphBlits, RulesPerCoverage) {
  // Each case paints one pixel of a 3 x 3 16-bit surface at (1, 1). PaintSolid writes the pixel
  // only where coverage is non-zero. MaskSolid sets alpha to 255, MaskMax keeps the larger of old
  // alpha and coverage, and CopyCoverage stores the coverage; all three leave colour alone.
  struct Case {
    TGlyphBlit kind;
    int cover, oldAlpha;
    uint32_t oldPixel;
    uint32_t pixel, pixel2;
    uint32_t wantPixel;
    int wantAlpha;
  } cases[] = {
      {TGlyphBlit::PaintSolid, 1, 9, 0x0000, 0xF800, 0, 0xF800, 9},
      {TGlyphBlit::PaintSolid, 0, 9, 0x0001, 0xF800, 0, 0x0001, 9},
      {TGlyphBlit::PaintOverColor, 255, 9, 0, 0xF800, 0x001F, 0xF800, 9},
      // red by 128 over blue by 127, not over the old pixel
      {TGlyphBlit::PaintOverColor, 128, 9, 0x07E0, 0xF800, 0x001F, (((128u * 0xF800) >> 8) & 0xF800) | ((127u * 0x1F) >> 8), 9},
      {TGlyphBlit::PaintOver, 255, 10, 0x07E0, 0xF800, 0, 0xF800, 255},
      // a' = 0 + 255 x 128 / 255 = 128; w = 128 x 255 / 128 = 255
      {TGlyphBlit::PaintOver, 128, 0, 0x07E0, 0xF800, 0, ((255u * 0xF800) >> 8) & 0xF800, 128},
      // a' = 128 + 127 x 64 / 255 = 159; w = 64 x 255 / 159 = 102
      {TGlyphBlit::PaintOver, 64, 128, 0x001F, 0xF800, 0, (((102u * 0xF800) >> 8) & 0xF800) | ((153u * 0x1F) >> 8), 159},
      {TGlyphBlit::MaskSolid, 3, 9, 5, 0, 0, 5, 255},
      {TGlyphBlit::MaskMax, 30, 90, 5, 0, 0, 5, 90},
      {TGlyphBlit::MaskMax, 200, 90, 5, 0, 0, 5, 200},
      {TGlyphBlit::CopyCoverage, 30, 90, 5, 0, 0, 5, 30},
  };
  // PaintOver raises alpha to old + (255 - old) x cover / 255, and the old pixel keeps the weight
  // the new one leaves, 255 - 102 = 153 in the last PaintOver case. Alpha at (0, 0) must keep its
  // old value, so a blit writes only under the glyph.
  for (const Case& c : cases) {
    auto glyph = MakeSurface(1, 1, 8, c.cover);
    auto color = MakeSurface(3, 3, 16, static_cast<int32_t>(c.oldPixel));
    auto alpha = MakeSurface(3, 3, 8, c.oldAlpha);
    BlitGlyph(c.kind, *glyph, color.get(), alpha.get(), 1, 1, static_cast<int32_t>(c.pixel),
              static_cast<int32_t>(c.pixel2));
    EXPECT_EQ(static_cast<uint32_t>(color->GetPixel(1, 1)), c.wantPixel) << static_cast<int>(c.kind) << " " << c.cover;
    EXPECT_EQ(alpha->GetPixel(1, 1), c.wantAlpha) << static_cast<int>(c.kind) << " " << c.cover;
    EXPECT_EQ(alpha->GetPixel(0, 0), c.oldAlpha);
  }
}

// A full 1 x 1 glyph stamped at radius 1 around (2, 2) lights the 8 neighbours but not the centre.
// At radius 2 around (0, 0), (2, 2) is reached while the centre (0, 0) keeps 0.
TEST(GlyphBlits, BorderStampsTheSquareButItsCentre) {
  auto glyph = MakeSurface(1, 1, 8, 255);
  auto color = MakeSurface(5, 5, 32, 0);
  auto alpha = MakeSurface(5, 5, 8, 0);
  PaintGlyphBorder(*glyph, *color, *alpha, 2, 2, 0xABCDEF, 1);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      bool ring = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1 && !(x == 2 && y == 2);
      EXPECT_EQ(alpha->GetPixel(x, y), ring ? 255 : 0) << x << "," << y;
    }
  // Stamps over the edges are cut there.
  PaintGlyphBorder(*glyph, *color, *alpha, 0, 0, 0x111111, 2);
  EXPECT_EQ(color->GetPixel(2, 2), 0x111111);
  EXPECT_EQ(color->GetPixel(0, 0), 0);
}

// The border is gathered per pixel; stamping the glyph at every offset in
// order with Paint over must give the same pixels, over any content.
TEST(GlyphBlits, BorderEqualsStampingInOrder) {
  TPixelFontManager packed;
  TFontPixelManager fonts(&packed);
  fonts.GrayMode = 3;
  for (uint16_t code : {kKan, uint16_t('g')})
    for (int32_t bits : {16, 32})
      for (int32_t radius : {1, 2, 3}) {
        TFontPixel* g = fonts.GetGlyph(code, kMsGothic, 0, 20);
        auto color = MakeSurface(40, 36, bits), alpha = MakeSurface(40, 36, 8);
        for (int32_t y = 0; y < 36; ++y)
          for (int32_t x = 0; x < 40; ++x) {
            // A scrambled pattern fills colour and alpha so a match cannot come from blank
            // surfaces; the mask keeps colours within 16 or 24 bits.
            color->SetPixel(x, y, (x * 2654435761u + y * 40503u) & (bits == 16 ? 0xFFFF : 0xFFFFFF));
            alpha->SetPixel(x, y, (x * 7 + y * 13) % 256);
          }
        auto refColor = MakeSurface(40, 36, bits), refAlpha = MakeSurface(40, 36, 8);
        refColor->CopyFrom(color.get());
        refAlpha->CopyFrom(alpha.get());
        // x0 = -1 puts the glyph's first column off the left edge.
        const int32_t x0 = -1, y0 = 3, pixel = bits == 16 ? 0x7BEF : 0x3366CC;
        PaintGlyphBorder(*g->Surface, *color, *alpha, x0, y0, pixel, radius);
        // The reference applies PaintOver at each offset of the (2r + 1) x (2r + 1) square except
        // (0, 0), rows top to bottom and columns left to right.
        for (int32_t dy = -radius; dy <= radius; ++dy)
          for (int32_t dx = -radius; dx <= radius; ++dx)
            if (dx || dy) BlitGlyph(TGlyphBlit::PaintOver, *g->Surface, refColor.get(), refAlpha.get(), x0 + dx, y0 + dy, pixel);
        for (int32_t y = 0; y < 36; ++y)
          for (int32_t x = 0; x < 40; ++x) {
            ASSERT_EQ(color->GetPixel(x, y), refColor->GetPixel(x, y)) << bits << " r" << radius << " " << x << "," << y;
            ASSERT_EQ(alpha->GetPixel(x, y), refAlpha->GetPixel(x, y)) << bits << " r" << radius << " " << x << "," << y;
          }
      }
}

// The same over every grey mode (two-level glyphs are all full stamps, the
// finest mostly partial ones), every border width up to 4 and one beyond the
// masked path's reach, and colour surfaces the border paints and one it
// leaves alone; the glyph also hangs over the top and right edges.
TEST(GlyphBlits, BorderEqualsStampingInOrderInEveryModeAndWidth) {
  TPixelFontManager packed;
  TFontPixelManager fonts(&packed);
  for (int32_t mode = 0; mode < 4; ++mode)
    for (int32_t bits : {16, 24, 32})
      for (int32_t radius : {0, 1, 2, 3, 4, 16}) {
        fonts.GrayMode = mode;
        TFontPixel* g = fonts.GetGlyph(kKan, kMsGothic, 0, 24);
        ASSERT_FALSE(g->Surface->IsEmpty());
        const int32_t w = 34, h = 30;
        auto color = MakeSurface(w, h, bits), alpha = MakeSurface(w, h, 8);
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            color->SetPixel(x, y, (x * 2654435761u + y * 40503u) & (bits == 16 ? 0xFFFF : 0xFFFFFF));
            // Alpha is 0 left of column 22 and patterned from there on, so the border meets both a
            // transparent and a painted destination.
            alpha->SetPixel(x, y, x < 22 ? 0 : (x * 7 + y * 13) % 256);
          }
        auto refColor = MakeSurface(w, h, bits), refAlpha = MakeSurface(w, h, 8);
        refColor->CopyFrom(color.get());
        refAlpha->CopyFrom(alpha.get());
        const int32_t x0 = 13, y0 = -3, pixel = bits == 16 ? 0x7BEF : 0x3366CC;
        // Radius 0 makes no stamps, so the border must then leave both surfaces as they were.
        for (int32_t dy = -radius; dy <= radius; ++dy)
          for (int32_t dx = -radius; dx <= radius; ++dx)
            if (dx || dy) BlitGlyph(TGlyphBlit::PaintOver, *g->Surface, refColor.get(), refAlpha.get(), x0 + dx, y0 + dy, pixel);
        // The reference is stamped once, and the pass border-paints fresh copies of the originals
        // before comparing.
        for (int32_t pass = 0; pass < 1; ++pass) {
          auto c = MakeSurface(w, h, bits), a = MakeSurface(w, h, 8);
          c->CopyFrom(color.get());
          a->CopyFrom(alpha.get());
          PaintGlyphBorder(*g->Surface, *c, *a, x0, y0, pixel, radius);
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
              ASSERT_EQ(c->GetPixel(x, y), refColor->GetPixel(x, y))
                  << "mode " << mode << " bits " << bits << " r" << radius << " pass " << pass << " " << x << "," << y;
              ASSERT_EQ(a->GetPixel(x, y), refAlpha->GetPixel(x, y))
                  << "mode " << mode << " bits " << bits << " r" << radius << " pass " << pass << " " << x << "," << y;
            }
        }
      }
}

// The styled composite stands for the blits Draw makes one after another
// (shadow, border, mask, text) in every grey mode, border 0..4 and shadow
// 0..3, over a destination transparent on the left and painted on the
// right, with the glyph over the top and right edges; its cache, made by
// the first draw, serves the next draws alike, also onto another content.
TEST(GlyphBlits, StyledCompositeEqualsTheBlitsInOrder) {
  TPixelFontManager packed;
  TFontPixelManager fonts(&packed);
  for (int32_t mode = 0; mode < 4; ++mode)
    for (int32_t bits : {16, 24, 32})
      for (int32_t b = 0; b <= 4; ++b)
        for (int32_t s = 0; s <= 3; ++s) {
          // With neither border nor shadow there is no styled composite to check, so the case is
          // skipped.
          if (b == 0 && s == 0) continue;
          fonts.GrayMode = mode;
          TFontPixel* g = fonts.GetGlyph(kKan, kMsGothic, 0, 24);
          const int32_t w = 36, h = 30, text = bits == 16 ? 0xF81F : 0xEE2211, border = bits == 16 ? 0x7BEF : 0x3366CC,
                        shadow = bits == 16 ? 0x0421 : 0x101010;
          // One cache serves all three passes, and pass is mixed into the pattern so later passes
          // draw onto different content.
          TGlyphDrawCache cache;
          for (int32_t pass = 0; pass < 3; ++pass) {
            auto color = MakeSurface(w, h, bits), alpha = MakeSurface(w, h, 8);
            for (int32_t y = 0; y < h; ++y)
              for (int32_t x = 0; x < w; ++x) {
                color->SetPixel(x, y, (x * 2654435761u + y * 40503u + pass) & (bits == 16 ? 0xFFFF : 0xFFFFFF));
                alpha->SetPixel(x, y, x < 20 ? 0 : (x * 7 + y * 13 + pass) % 256);
              }
            auto refColor = MakeSurface(w, h, bits), refAlpha = MakeSurface(w, h, 8);
            refColor->CopyFrom(color.get());
            refAlpha->CopyFrom(alpha.get());
            const int32_t x0 = 12, y0 = -2;
            ASSERT_TRUE(DrawStyledGlyph(*g->Surface, *color, *alpha, x0, y0, b, s, text, border, shadow, cache));
            TCustomDIBX& glyph = *g->Surface;
            // With a border, the shadow is the border ring of radius b in the shadow colour at
            // offset s. Without one, the shadow stores the glyph's coverage as alpha and paints
            // its colour where coverage is non-zero.
            if (s > 0 && b > 0) PaintGlyphBorder(glyph, *refColor, *refAlpha, x0 + s, y0 + s, shadow, b);
            if (s > 0 && b == 0) {
              BlitGlyph(TGlyphBlit::CopyCoverage, glyph, nullptr, refAlpha.get(), x0 + s, y0 + s, 0);
              BlitGlyph(TGlyphBlit::PaintSolid, glyph, refColor.get(), nullptr, x0 + s, y0 + s, shadow);
            }
            // Text alone is blended with PaintOver. With a border, the ring is painted, alpha is
            // forced to 255 under the glyph, and the text is blended over the border colour by
            // coverage.
            if (b == 0) {
              BlitGlyph(TGlyphBlit::PaintOver, glyph, refColor.get(), refAlpha.get(), x0, y0, text);
            } else {
              PaintGlyphBorder(glyph, *refColor, *refAlpha, x0, y0, border, b);
              BlitGlyph(TGlyphBlit::MaskSolid, glyph, nullptr, refAlpha.get(), x0, y0, 0);
              BlitGlyph(TGlyphBlit::PaintOverColor, glyph, refColor.get(), nullptr, x0, y0, text, border);
            }
            for (int32_t y = 0; y < h; ++y)
              for (int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(color->GetPixel(x, y), refColor->GetPixel(x, y))
                    << "mode " << mode << " bits " << bits << " b" << b << " s" << s << " pass " << pass << " " << x
                    << "," << y;
                ASSERT_EQ(alpha->GetPixel(x, y), refAlpha->GetPixel(x, y))
                    << "mode " << mode << " bits " << bits << " b" << b << " s" << s << " pass " << pass << " " << x
                    << "," << y;
              }
          }
        }
}

// A damaged style's far shadow or wide border is left to the blits, never
// cached as a composite of gigabytes.
TEST(GlyphBlits, StyledCompositeLeavesFarShadowsToTheBlits) {
  TPixelFontManager packed;
  TFontPixelManager fonts(&packed);
  TFontPixel* g = fonts.GetGlyph(kKan, kMsGothic, 0, 24);
  auto color = MakeSurface(8, 8, 32), alpha = MakeSurface(8, 8, 8);
  TGlyphDrawCache cache;
  // A 60000-pixel shadow or a 40-pixel border makes DrawStyledGlyph return false, and nothing is
  // added to the cache.
  EXPECT_FALSE(DrawStyledGlyph(*g->Surface, *color, *alpha, 0, 0, 2, 60000, 1, 2, 3, cache));
  EXPECT_FALSE(DrawStyledGlyph(*g->Surface, *color, *alpha, 0, 0, 40, 0, 1, 2, 3, cache));
  EXPECT_TRUE(cache.Colors.empty());
}

}  // namespace
}  // namespace vesk
