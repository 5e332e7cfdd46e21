// The glyph service gives GDI's shapes of result for the faces films name.
#include "platform/glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vesk {
namespace {

const char kMsGothic[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック

LOGFONTA Font(const char* face, int32_t height, int32_t weight = 400) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = kShiftJisCharset;
  std::strncpy(lf.lfFaceName, face, kLfFaceSize - 1);
  return lf;
}

TEST(Glyphs, MetricsOfTheJapaneseFaceAtCellHeight) {
  TGlyphContext dc;
  ASSERT_TRUE(dc.SelectFont(Font(kMsGothic, 24)));
  OUTLINETEXTMETRICA m;
  ASSERT_TRUE(dc.GetOutlineTextMetrics(m));
  // A positive height is the cell: ascent and descent, each rounded.
  EXPECT_NEAR(m.otmTextMetrics.tmAscent + m.otmTextMetrics.tmDescent, 24, 1);
  EXPECT_GT(m.otmTextMetrics.tmAscent, m.otmTextMetrics.tmDescent);
  EXPECT_GT(m.otmsStrikeoutSize, 0u);
  EXPECT_GT(m.otmsUnderscoreSize, 0);
  EXPECT_GT(m.otmsStrikeoutPosition, 0);
}

// Each format answers its buffer size first, then fills rows padded to 4
// bytes (grey, levels up to 4, 16, 64) or 32 bits (bit image).
TEST(Glyphs, BitmapsAtEveryLevelCount) {
  TGlyphContext dc;
  ASSERT_TRUE(dc.SelectFont(Font(kMsGothic, 24)));
  struct Case {
    uint32_t format;
    uint8_t maxLevel;
  } cases[] = {{kGgoBitmap, 0xFF}, {kGgoGray2Bitmap, 4}, {kGgoGray4Bitmap, 16}, {kGgoGray8Bitmap, 64}};
  for (uint16_t code : {uint16_t('A'), uint16_t(0x8ABF) /* 漢 */}) {
    for (const Case& c : cases) {
      GLYPHMETRICS gm;
      uint32_t size = dc.GetGlyphOutline(code, c.format, gm, 0, nullptr);
      ASSERT_NE(size, kGdiError);
      uint32_t pitch = c.format == kGgoBitmap ? (gm.gmBlackBoxX + 31) / 32 * 4 : (gm.gmBlackBoxX + 3) & ~3u;
      EXPECT_EQ(size, pitch * gm.gmBlackBoxY) << code << " " << c.format;
      EXPECT_GT(gm.gmCellIncX, 0);
      EXPECT_LE(gm.gmptGlyphOriginY, 24);
      std::vector<uint8_t> buffer(size);
      ASSERT_EQ(dc.GetGlyphOutline(code, c.format, gm, size, buffer.data()), size);
      uint8_t top = *std::max_element(buffer.begin(), buffer.end());
      if (c.format == kGgoBitmap) {
        EXPECT_GT(top, 0);
      } else {
        EXPECT_EQ(top, c.maxLevel) << code << " " << c.format;  // solid strokes reach full coverage
      }
    }
  }
}

TEST(Glyphs, BlankNeedsNoBufferAndAdvances) {
  TGlyphContext dc;
  ASSERT_TRUE(dc.SelectFont(Font(kMsGothic, 16)));
  GLYPHMETRICS gm;
  EXPECT_EQ(dc.GetGlyphOutline(' ', kGgoGray8Bitmap, gm, 0, nullptr), 0u);
  EXPECT_EQ(dc.TextWidth(" "), gm.gmCellIncX);
  // The em is a little less than the cell height; double-byte characters
  // are taken whole.
  int32_t kanji = dc.TextWidth("\x8a\xbf");
  EXPECT_GE(kanji, 14);
  EXPECT_LE(kanji, 16);
  EXPECT_EQ(dc.TextWidth("A\x8a\xbf" "B"), dc.TextWidth("A") + kanji + dc.TextWidth("B"));
}

TEST(Glyphs, AbcWidthsSumToTheAdvance) {
  TGlyphContext dc;
  ASSERT_TRUE(dc.SelectFont(Font(kMsGothic, 20)));
  for (uint16_t code : {uint16_t('W'), uint16_t('i'), uint16_t(0x82A0)}) {
    ABC abc;
    ASSERT_TRUE(dc.GetCharABCWidths(code, abc));
    GLYPHMETRICS gm;
    dc.GetGlyphOutline(code, kGgoGray8Bitmap, gm, 0, nullptr);
    EXPECT_EQ(abc.abcA + static_cast<int32_t>(abc.abcB) + abc.abcC, gm.gmCellIncX) << code;
  }
}

TEST(Glyphs, NoFontNoGlyphs) {
  TGlyphContext dc;
  GLYPHMETRICS gm;
  OUTLINETEXTMETRICA m;
  ABC abc;
  EXPECT_EQ(dc.GetGlyphOutline('A', kGgoGray8Bitmap, gm, 0, nullptr), kGdiError);
  EXPECT_FALSE(dc.GetOutlineTextMetrics(m));
  EXPECT_FALSE(dc.GetCharABCWidths('A', abc));
  EXPECT_EQ(dc.TextWidth("abc"), 0);
}

// Two contexts share the face's glyph slot: a bitmap asked for after its
// size, after the other context loaded a glyph of another size, or twice
// in a row, is always the bitmap a fresh context gives.
TEST(Glyphs, InterleavedContextsGiveTheirOwnBitmaps) {
  auto bitmap = [](TGlyphContext& dc, uint16_t code, bool askSize) {
    GLYPHMETRICS gm;
    uint32_t size = dc.GetGlyphOutline(code, kGgoGray8Bitmap, gm, 0, nullptr);
    std::vector<uint8_t> buffer(size);
    if (size != kGdiError && askSize) dc.GetGlyphOutline(code, kGgoGray8Bitmap, gm, size, buffer.data());
    return std::make_pair(gm.gmBlackBoxX * 1000 + gm.gmBlackBoxY, buffer);
  };
  TGlyphContext fresh24, fresh12;
  ASSERT_TRUE(fresh24.SelectFont(Font(kMsGothic, 24)));
  ASSERT_TRUE(fresh12.SelectFont(Font(kMsGothic, 12)));
  const auto want24 = bitmap(fresh24, 0x8ABF, true), want12 = bitmap(fresh12, 'g', true);
  TGlyphContext a, b;
  ASSERT_TRUE(a.SelectFont(Font(kMsGothic, 24)));
  ASSERT_TRUE(b.SelectFont(Font(kMsGothic, 12)));
  GLYPHMETRICS gm;
  const uint32_t size = a.GetGlyphOutline(0x8ABF, kGgoGray8Bitmap, gm, 0, nullptr);
  ASSERT_NE(size, kGdiError);
  EXPECT_EQ(bitmap(b, 'g', true), want12);
  std::vector<uint8_t> buffer(size);
  ASSERT_EQ(a.GetGlyphOutline(0x8ABF, kGgoGray8Bitmap, gm, size, buffer.data()), size);
  EXPECT_EQ(buffer, want24.second);
  EXPECT_EQ(bitmap(a, 0x8ABF, true), want24);
  EXPECT_EQ(bitmap(a, 0x8ABF, true), want24);
  ABC abc{};
  EXPECT_TRUE(b.GetCharABCWidths('g', abc));
  EXPECT_EQ(bitmap(b, 'g', true), want12);
}

}  // namespace
}  // namespace vesk
