// Packed pixel-font sections, filled here as a filler of the manager would.
#include "text/packfonts.h"

#include <gtest/gtest.h>

#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace vesk {
namespace {

TEST(PackFonts, KeysLeaveUnderlineAndStrikeoutOut) {
  EXPECT_EQ(TPixelFontSection::GetKey("A", 12, 1 | 4), "A_12_1_0");
  EXPECT_EQ(TPixelFontSection::GetKey("A", 12, 2), "A_12_0_1");
  EXPECT_EQ(TPixelFontSection::GetKey("A", 12, 15), "A_12_1_1");
}

TEST(PackFonts, NoSectionsNoGlyphs) {
  TPixelFontManager m;
  const OUTLINETEXTMETRICA* metrics = nullptr;
  GLYPHMETRICS gm;
  TDIBX s;
  EXPECT_EQ(m.FindSection("A", 12, 0), nullptr);
  EXPECT_FALSE(m.GetGlyphInfo("A", 12, 0, metrics, gm, 'a'));
  EXPECT_FALSE(m.ReadGlyph("A", 12, 0, s, metrics, gm, 'a'));
}

// Two glyphs of 3 x 2 and 5 x 1 behind a 7-byte prefix; rows are padded to
// the 8-bit surface's pitch (4 and 8 bytes) in the surface's row order.
class Section : public ::testing::Test {
 protected:
  void SetUp() override {
    s = static_cast<TPixelFontSection*>(m.Sections.Add(TPixelFontSection::GetKey("Pix", 16, 1)));
    auto stream = std::make_unique<TMemoryStream>();
    std::string bytes(7, 'x');
    bytes += Rows(3, 2, 10);
    second = static_cast<uint32_t>(bytes.size() - 7);
    bytes += Rows(5, 1, 50);
    stream->WriteBuffer(bytes.data(), bytes.size());
    s->GlyphStream = std::move(stream);
    s->DataOffset = 7;
    s->GlyphRecords = {{3, 2, -1, 12, 9, 0, 0}, {5, 1, 2, 6, 8, 0, second}};
    s->GlyphIndex[0xFFFF] = 0;
    s->GlyphIndex[0x8ABF] = 1;
    s->Metrics.otmTextMetrics.tmAscent = 14;
  }
  // Pixel (x, y) = base + y * 10 + x, laid out as the surface holds rows.
  static std::string Rows(int32_t w, int32_t h, int base) {
    TDIBX probe;
    probe.SetSize(w, h, 8);
    int32_t pitch = probe.GetPitch();
    int32_t stride = std::abs(pitch);
    std::string out(static_cast<size_t>(stride * h), '\0');
    for (int32_t y = 0; y < h; ++y) {
      int32_t memRow = pitch < 0 ? h - 1 - y : y;
      for (int32_t x = 0; x < w; ++x) out[static_cast<size_t>(memRow * stride + x)] = static_cast<char>(base + y * 10 + x);
    }
    return out;
  }
  TPixelFontManager m;
  TPixelFontSection* s = nullptr;
  uint32_t second = 0;
};

TEST_F(Section, CodeFFFFIsAnOrdinaryPositionAndTheLastGlyphReadsToTheEnd) {
  const OUTLINETEXTMETRICA* metrics = nullptr;
  GLYPHMETRICS gm;
  TDIBX surface;
  ASSERT_TRUE(m.ReadGlyph("Pix", 16, 1 | 8, surface, metrics, gm, 0xFFFF));
  EXPECT_EQ(metrics, &s->Metrics);
  EXPECT_EQ(gm.gmBlackBoxX, 3u);
  EXPECT_EQ(gm.gmptGlyphOriginX, -1);
  EXPECT_EQ(gm.gmCellIncX, 9);
  EXPECT_EQ(surface.GetPixel(2, 1), 10 + 12);
  ASSERT_TRUE(m.ReadGlyph("Pix", 16, 1, surface, metrics, gm, 0x8ABF));
  EXPECT_EQ(surface.GetWidth(), 5);
  EXPECT_EQ(surface.GetPixel(4, 0), 54);
  EXPECT_FALSE(m.GetGlyphInfo("Pix", 16, 1, metrics, gm, 'a'));
  EXPECT_FALSE(m.GetGlyphInfo("Pix", 16, 0, metrics, gm, 0xFFFF));  // other key
}

TEST_F(Section, DamagedSectionsAnswerFalseOrRaise) {
  const OUTLINETEXTMETRICA* metrics = nullptr;
  GLYPHMETRICS gm;
  TDIBX surface;
  s->GlyphIndex['b'] = 7;  // past the two records: no glyph
  EXPECT_FALSE(m.ReadGlyph("Pix", 16, 1, surface, metrics, gm, 'b'));
  s->GlyphRecords[1].BlackBoxY = 40;  // more rows than the stream holds
  EXPECT_THROW(m.ReadGlyph("Pix", 16, 1, surface, metrics, gm, 0x8ABF), EReadError);
  s->GlyphStream.reset();
  EXPECT_FALSE(m.GetGlyphInfo("Pix", 16, 1, metrics, gm, 0xFFFF));
}

}  // namespace
}  // namespace vesk
