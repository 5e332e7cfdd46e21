// The glyph-image label: lines of cell numbers from the map text, layout,
// drawing cells of the current frame, and the record.
#include "items/cglabel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/controlrecord.h"
#include "items/imagelist.h"
#include "items/picturefixtures.h"
#include "platform/exceptions.h"
#include "scene/itemfactory.h"
#include "support/items_helpers.h"
#include "support/quibwriter.h"

namespace vesk {
namespace {

using test::PictureRequest;

// Copies one laid-out line of cell numbers into a vector so it can be checked with one
// expectation.
std::vector<int32_t> Cells(const TIntArray& line) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < line.Count(); ++i) v.push_back(line.GetItem(i));
  return v;
}

using test::Saved;

// A 6 x 4 picture of 3 x 2 cells, 2 x 2 pixels each, every cell its own
// colour.
void WriteCellFont(PictureRequest& r, const std::string& name, int32_t frames = 1) {
  test::QuibFileSpec spec;
  for (int32_t f = 0; f < frames; ++f) {
    test::QuibFrameSpec frame;
    frame.width = 6;
    frame.height = 4;
    frame.bitCount = 24;
    frame.delay = 16;
    test::QuibLayerSpec layer;
    layer.pixels = test::SolidRows(6, 4, 24, 0);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        // The cell number runs row by row over the 3 x 2 grid: pixel (5, 3) gives 3 / 2 * 3 + 5 /
        // 2 = 3 + 2 = 5.
        const uint32_t k = static_cast<uint32_t>(y / 2 * 3 + x / 2);
        // Each cell gets colour 0x102030 × (k + 1), which differs for k from 0 to 5, and each
        // further frame adds 0x40 so the frames differ too.
        test::PutPixel(layer.pixels, 6, 24, x, y, 0x102030u * (k + 1) + 0x40u * static_cast<uint32_t>(f));
      }
    frame.layers.push_back(layer);
    spec.frames.push_back(frame);
  }
  test::WriteFile(r.dir + "/" + name, test::WriteQuib(spec));
}

// Every label here sits on base 0 of the request's scene.
TVeskCGLabel* NewLabel(PictureRequest& r) {
  auto* l = dynamic_cast<TVeskCGLabel*>(CreateItem(r.scene.get(), kind::CGLabel));
  l->SetParent(r.scene->GetBase(0));
  return l;
}

TEST(CGLabel, LinesHoldCellNumbersFromTheMap) {
  PictureRequest r("cglabel-lines");
  TVeskCGLabel* l = NewLabel(r);
  // A fresh label has a cell size of 1 x 1.
  EXPECT_EQ(l->GetCompoType(), 24);
  EXPECT_EQ(l->GetGlyphWidth(), 1);
  EXPECT_EQ(l->GetGlyphHeight(), 1);
  const std::string kanji = "\x88\x9f";  // one double-byte character
  // Position in the map gives the cell number: A is 0, B is 1, the double-byte character is 2 and
  // C is 3.
  l->SetMapText("AB" + kanji + "C");
  // A character missing from the map, such as x, gives -1, and the trailing line break opens no
  // third line.
  l->SetText("CA" + kanji + "\r\nxB\r\n");
  ASSERT_EQ(l->GetLines().size(), 2u);
  EXPECT_EQ(Cells(l->GetLines()[0]), (std::vector<int32_t>{3, 0, 2}));
  EXPECT_EQ(Cells(l->GetLines()[1]), (std::vector<int32_t>{-1, 1}));
  // A trail byte equal to an ASCII character is no match for it.
  l->SetMapText("\x82" "AC");
  EXPECT_EQ(Cells(l->GetLines()[0]), (std::vector<int32_t>{1, -1, -1}));
}

TEST(CGLabel, LayoutFromCellSizesLinesAndSpacing) {
  PictureRequest r("cglabel-layout");
  TVeskCGLabel* l = NewLabel(r);
  l->SetGlyphWidth(10);
  l->SetGlyphHeight(16);
  l->SetLineSpace(4);
  l->SetText("a\r\nbcd\r\n\x82\xa0\x82\xa0");
  // Three lines of 16 with two gaps of 4: 3 × 16 + 2 × 4 = 56.
  EXPECT_EQ(l->GetHeight(), 56);
  // The widest line is three cells wide: 3 × 10 = 30.
  EXPECT_EQ(l->GetWidth(), 30);
  l->SetText("one");
  EXPECT_EQ(l->GetHeight(), 16);  // no spacing for a single line
  // Cell sizes below 1 are stored as 1.
  for (int32_t bad : {0, -7}) {
    l->SetGlyphWidth(bad);
    l->SetGlyphHeight(bad);
    EXPECT_EQ(l->GetGlyphWidth(), 1);
    EXPECT_EQ(l->GetGlyphHeight(), 1);
  }
  // With 1-pixel cells, "one" is 3 wide.
  EXPECT_EQ(l->GetWidth(), 3);
  l->SetText("");
  // Empty text lays out as no lines at all, so the size is 0 x 0.
  EXPECT_EQ(l->GetWidth(), 0);
  EXPECT_EQ(l->GetHeight(), 0);
}

TEST(CGLabel, DrawsCellsOfTheCurrentFrame) {
  PictureRequest r("cglabel-draw");
  WriteCellFont(r, "font.qib");
  TVeskCGLabel* l = NewLabel(r);
  l->SetSource("font.qib");
  // There is one frame, and the original size is the whole 6 x 4 picture, not a single cell.
  ASSERT_EQ(l->GetImages().Count(), 1);
  EXPECT_EQ(l->GetOrigWidth(), 6);
  EXPECT_EQ(l->GetOrigHeight(), 4);
  TCustomDIBX* font = l->GetImages().GetItem(0)->GetPicture();
  l->SetGlyphWidth(2);
  l->SetGlyphHeight(2);
  l->SetLineSpace(1);
  // Seven map characters, six cells: "G" is past the cells, "?" is absent;
  // both leave a gap of one cell.
  l->SetMapText("ABCDEFG");
  l->SetText("AGF\r\nE?B");
  l->SetLeft(4);
  l->SetTop(3);
  l->SetAlpha(255);
  r.scene->Draw();
  // Cell k sits at column k % 3 × 2 and row k / 3 × 2 of the font picture, so cell 5 starts at (4,
  // 2).
  auto cellPixel = [&](int32_t k, int32_t dx, int32_t dy) { return font->GetPixel(k % 3 * 2 + dx, k / 3 * 2 + dy); };
  // The expected cells are A 0, a gap and F 5 on the first line, and E 4, a gap and B 1 on the
  // second; -1 marks a gap of black pixels.
  const int32_t want[2][3] = {{0, -1, 5}, {4, -1, 1}};
  for (int32_t line = 0; line < 2; ++line)
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx) {
          const int32_t x = 4 + c * 2 + dx, y = 3 + line * 3 + dy;
          const int32_t k = want[line][c];
          EXPECT_EQ(r.Pixel(x, y), k < 0 ? 0 : cellPixel(k, dx, dy)) << line << " " << c;
        }
  for (int32_t x = 4; x < 10; ++x) EXPECT_EQ(r.Pixel(x, 5), 0);  // the line space
}

TEST(CGLabel, AlignmentPlacesEachLine) {
  PictureRequest r("cglabel-align");
  WriteCellFont(r, "font.qib");
  TVeskCGLabel* l = NewLabel(r);
  l->SetSource("font.qib");
  l->SetGlyphWidth(2);
  l->SetGlyphHeight(2);
  l->SetMapText("ABCDEF");
  // The first line is 4 cells, or 8 pixels. The second line, B, is one cell of 2 pixels, which
  // leaves it 6 pixels to spare.
  l->SetText("AAAA\r\nB");
  l->SetAlpha(255);
  TCustomDIBX* font = l->GetImages().GetItem(0)->GetPicture();
  struct Case {
    uint8_t align;
    int32_t x;  // where "B" starts on the second line
  };
  // Left alignment puts B at 10, centred at 10 + 6 / 2 = 13 and right at 10 + 6 = 16; the value 7
  // lands where right alignment does.
  for (Case c : {Case{0, 10}, Case{1, 13}, Case{2, 16}, Case{7, 16}}) {
    SCOPED_TRACE(c.align);
    // The base is reset to black before each draw, so the neighbours checked beside B read 0.
    r.scene->GetBase(0)->SetColor(0);
    l->SetLeft(10);
    l->SetHAlign(c.align);
    r.scene->Draw();
    // Row 2 is the second line's top row, and B is cell 1, whose top-left pixel is at (2, 0) in
    // the font.
    EXPECT_EQ(r.Pixel(c.x, 2), font->GetPixel(2, 0));
    EXPECT_EQ(r.Pixel(c.x - 1, 2), 0);
    EXPECT_EQ(r.Pixel(c.x + 2, 2), 0);
  }
  // Right alignment of a line longer than the item starts left of it.
  l->SetHAlign(2);
  l->SetText("AAAA");
  l->SetWidth(4);
  r.scene->GetBase(0)->SetColor(0);
  r.scene->Draw();
  // The 8-pixel line in a 4-wide item starts 4 pixels to the left, at 10 - 4 = 6, where the first
  // pixel of cell 0 lands.
  EXPECT_EQ(r.Pixel(6, 0), font->GetPixel(0, 0));
}

TEST(CGLabel, NothingDrawnWithoutAlphaOrFrames) {
  PictureRequest r("cglabel-none");
  WriteCellFont(r, "font.qib");
  TVeskCGLabel* l = NewLabel(r);
  l->SetMapText("A");
  l->SetText("AAA");
  l->SetAlpha(255);
  r.scene->Draw();  // no source: no frame
  EXPECT_EQ(r.Pixel(0, 0), 0);
  l->SetSource("font.qib");
  // With a frame but alpha 0 nothing is drawn either; only the last draw, which has both, lights
  // pixel (0, 0).
  l->SetAlpha(0);
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(0, 0), 0);
  l->SetAlpha(255);
  r.scene->Draw();
  EXPECT_NE(r.Pixel(0, 0), 0);
}

TEST(CGLabel, AnAnimatedSourceAdvancesPerTick) {
  PictureRequest r("cglabel-tick");
  WriteCellFont(r, "two.qib", 2);
  TVeskCGLabel* l = NewLabel(r);
  l->SetSource("two.qib");
  ASSERT_EQ(l->GetImages().Count(), 2);
  EXPECT_TRUE(l->GetPlaying());
  // The frame delay is 16, so the second frame must come within three ticks.
  for (int i = 0; i < 3 && l->GetImages().GetIndex() == 0; ++i) l->Tick();
  EXPECT_EQ(l->GetImages().GetIndex(), 1);
  // Pausing clears the playing state.
  l->SetPaused(true);
  EXPECT_FALSE(l->GetPlaying());
}

// A label record in the form of a version: "AB" / "A" over the map "AB".
std::string Record(int32_t version, int32_t cellW, int32_t cellH) {
  // After the control record come an empty source, the text, the map, then the cell width, the
  // cell height and a spacing of 3; the height check below, 2 × 7 + 3 = 17, bears the spacing out.
  TMemoryStream m;
  test::WriteControlRecord(m, version);
  WriteStreamString(m, "");
  WriteStreamString(m, "AB\r\nA");
  WriteStreamString(m, "AB");
  WriteStreamInteger(m, cellW);
  WriteStreamInteger(m, cellH);
  WriteStreamInteger(m, 3);
  // These two bytes load as alignment 1 and paused, and 200 is the alpha.
  WriteStreamByte(m, 1);
  WriteStreamByte(m, 1);
  WriteStreamInteger(m, 200);
  // The idle event is stored only from version 125 on.
  if (version >= 125) WriteStreamString(m, "idle");
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

TVeskCGLabel* LoadLabel(PictureRequest& r, const std::string& bytes, int32_t version) {
  TVeskCGLabel* l = NewLabel(r);
  // Reads straight from the string's bytes, which stay alive for the whole load.
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  l->LoadFromStream(in, version);
  // Every load must consume its record exactly.
  EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(bytes.size()));
  return l;
}

TEST(CGLabel, RecordRoundTripAndVersionGate) {
  PictureRequest r("cglabel-load");
  TVeskCGLabel* l = LoadLabel(r, Record(kNewestRecordVersion, 5, 7), kNewestRecordVersion);
  EXPECT_EQ(l->GetGlyphWidth(), 5);
  // The width comes from the longer line, AB: 2 × 5 = 10.
  EXPECT_EQ(l->GetWidth(), 10);
  EXPECT_EQ(l->GetHeight(), 17);  // laid out after the load
  EXPECT_EQ(l->GetAlpha(), 200);
  EXPECT_EQ(l->GetHAlign(), 1);
  EXPECT_TRUE(l->GetPaused());
  EXPECT_EQ(l->GetOnIdle(), "idle");
  EXPECT_EQ(Cells(l->GetLines()[0]), (std::vector<int32_t>{0, 1}));
  const std::string normal = Saved(*l);
  // Saving, loading and saving again gives identical bytes.
  EXPECT_EQ(Saved(*LoadLabel(r, normal, kNewestRecordVersion)), normal);

  // Straddles the idle gate; the layout is the same on both sides of it.
  for (int32_t version : {124, 125}) {
    TVeskCGLabel* o = LoadLabel(r, Record(version, 5, 7), version);
    EXPECT_EQ(o->GetOnIdle(), version >= 125 ? "idle" : "");
    EXPECT_EQ(o->GetHeight(), 17);
  }
}

TEST(CGLabel, StoredCellSizesBelowOneReadAsOne) {
  PictureRequest r("cglabel-cells");
  WriteCellFont(r, "font.qib");
  // Zero, negative and INT32_MIN cell sizes must each load as at least 1 before the draw divides
  // by them.
  for (auto [w, h] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-5, INT32_MIN}}) {
    TVeskCGLabel* l = LoadLabel(r, Record(kNewestRecordVersion, w, h), kNewestRecordVersion);
    EXPECT_GE(l->GetGlyphWidth(), 1);
    EXPECT_GE(l->GetGlyphHeight(), 1);
    l->SetSource("font.qib");
    r.scene->Draw();  // divides by the cell sizes
  }
}

}  // namespace
}  // namespace vesk
