// The label track: measuring, the record's gates, and the label it drives.
#include "film/labeltrack.h"

#include <gtest/gtest.h>

#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "imaging/dibx.h"
#include "items/label.h"
#include "platform/glyphs.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"
#include "text/fontpixels.h"

namespace vesk {
namespace {

// The face name is kept as raw bytes and handed unchanged to the track and to MakeLogFont with
// kShiftJisCharset, so the test's canvas selects the same face the track measures with.
const std::string kPGothic = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

// A new track, before any setter, has one frame; KeyFrameIndexAt(3), inside the span of 5, gives
// that frame's index 0.
TEST(LabelTrack, Defaults) {
  TFilmManager film;
  TLabelFrameList t(&film);
  EXPECT_EQ(t.GetKind(), 1);
  EXPECT_EQ(t.GetLength(), 5);
  EXPECT_EQ(t.GetFontSize(), 12);
  EXPECT_EQ(t.GetFontColor(), 0xFFFFFF);
  EXPECT_EQ(t.FrameCount(), 1);
  EXPECT_EQ(t.KeyFrameIndexAt(3), 0);
}

TEST(LabelTrack, MeasuredHeightCountsLineSpaceBetweenLines) {
  TFilmManager film;
  TLabelFrameList t(&film);
  t.SetLineSpace(3);
  t.SetText("ab\r\ncd");
  // Two lines of 12 with a line space of 3 give 12 + 3 + 12 = 27; the space goes only between
  // lines, so one line is 12 and empty text is 0 both ways.
  EXPECT_EQ(t.GetMeasuredHeight(), 27);
  // SetText also resizes frame 0, so the frame follows the measure.
  EXPECT_EQ(t.GetFrame(0)->GetHeight(), 27);
  t.SetText("ab");
  EXPECT_EQ(t.GetMeasuredHeight(), 12);
  t.SetText("");
  EXPECT_EQ(t.GetMeasuredHeight(), 0);
  EXPECT_EQ(t.GetMeasuredWidth(), 0);
}

// The widest line's text width on a canvas in the track's font.
TEST(LabelTrack, MeasuredWidthIsTheWidestLine) {
  TFilmManager film;
  TLabelFrameList t(&film);
  t.SetFontName(kPGothic);
  // The trailing line break leaves an empty last line that adds no width, so the widest line is
  // "WWW".
  t.SetText("ii\r\nWWW\r\n");
  TGlyphContext dc;
  ASSERT_TRUE(dc.SelectFont(MakeLogFont(kPGothic, 12, 0, kShiftJisCharset)));
  EXPECT_EQ(t.GetMeasuredWidth(), dc.TextWidth("WWW"));
  EXPECT_EQ(t.GetFrame(0)->GetWidth(), t.GetMeasuredWidth());
  // Colour and alignment leave the measure alone; the others measure again.
  t.SetFontColor(0x123456);
  t.SetAlignment(2);
  EXPECT_EQ(t.GetMeasuredWidth(), dc.TextWidth("WWW"));
  t.SetFontSize(24);
  // Only "greater" is checked: a larger size widens the text, but by how much depends on the face.
  EXPECT_GT(t.GetMeasuredWidth(), dc.TextWidth("WWW"));
}

// Smooth, opaque, unscaled, unturned text is measured at four times the size
// and divided down.
TEST(LabelTrack, FineMeasureAtFourTimesTheSize) {
  TFilmManager film;
  TLabelFrameList t(&film);
  t.SetFontName(kPGothic);
  t.SetStartAlpha(255);
  t.SetEndAlpha(255);
  t.SetText("Label text 123");
  TGlyphContext dc;
  ASSERT_TRUE(dc.SelectFont(MakeLogFont(kPGothic, 12, 0, kShiftJisCharset)));
  EXPECT_EQ(t.GetMeasuredWidth(), dc.TextWidth("Label text 123"));
  t.SetAntiAlias(true);
  ASSERT_TRUE(dc.SelectFont(MakeLogFont(kPGothic, 48, 0, kShiftJisCharset)));
  // With anti-aliasing on, the width is taken in a 48-point font (4 x 12) and divided by 4 with
  // integer division, so it can differ from the 12-point width by rounding.
  EXPECT_EQ(t.GetMeasuredWidth(), dc.TextWidth("Label text 123") / 4);
}

TEST(LabelTrack, ItalicLinesGainTheNegativeCWidth) {
  TFilmManager film;
  TLabelFrameList t(&film);
  t.SetFontName(kPGothic);
  t.SetFontStyle(kFsItalic);
  t.SetText("fff");
  TGlyphContext dc;
  ASSERT_TRUE(dc.SelectFont(MakeLogFont(kPGothic, 12, kFsItalic, kShiftJisCharset)));
  ABC abc{};
  ASSERT_TRUE(dc.GetCharABCWidths('f', abc));
  // Subtracting the C width of 'f' means a negative C width, a glyph reaching past its advance,
  // adds to the measured width.
  EXPECT_EQ(t.GetMeasuredWidth(), dc.TextWidth("fff") - abc.abcC);
}

// Saves the track with an empty folder and returns the record's bytes, so two tracks can be
// compared byte for byte.
std::string Saved(const TLabelFrameList& t) {
  TMemoryStream m;
  t.SaveToStream(m, "");
  std::string bytes(static_cast<size_t>(m.GetSize()), '\0');
  m.SetPosition(0);
  m.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

TEST(LabelTrack, RecordRoundTripsAndOlderFormsByVersion) {
  TFilmManager film;
  TLabelFrameList a(&film);
  a.SetText("\x93\xfa\x96\x7b");
  a.SetAntiAlias(true);
  a.SetFontName("Face");
  a.SetFontSize(20);
  a.SetLineSpace(4);
  a.SetFontStyle(9);
  a.SetFontColor(0x00FF00);
  a.SetAlignment(1);
  const std::string bytes = Saved(a);
  {
    TLabelFrameList b(&film);
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), bytes.size());
    m.SetPosition(0);
    // Read as version 112, the whole record is consumed and saving again gives the same bytes.
    b.LoadFromStream(m, "", 112);
    EXPECT_EQ(m.GetPosition(), m.GetSize());
    EXPECT_EQ(Saved(b), bytes);
    EXPECT_EQ(b.GetMeasuredHeight(), 0);  // loading does not measure
    b.Prepare();
    // Prepare measures: one line at size 20 gives 20, with no line space added.
    EXPECT_EQ(b.GetMeasuredHeight(), 20);
  }
  {
    // A version 102 track: the picture-track part of that version, then the
    // label fields with four bytes skipped for the line space and no
    // alignment, one byte shorter than the newest label fields.
    TMemoryStream m;
    // These integers, bytes and doubles must match the widths the version 102 reader consumes, or
    // the label fields below would be read out of place.
    for (int i = 0; i < 6; ++i) WriteStreamInteger(m, i == 0 ? -1 : 0);
    for (int i = 0; i < 3; ++i) WriteStreamByte(m, 0);
    for (int i = 0; i < 6; ++i) WriteStreamInteger(m, 0);  // anchor, start and end position
    for (int i = 0; i < 2; ++i) WriteStreamByte(m, 0);
    for (int i = 0; i < 2; ++i) WriteStreamInteger(m, 0);  // angles, whole degrees
    const double one = 1.0;
    for (int i = 0; i < 2; ++i) m.WriteBuffer(&one, 8);
    WriteStreamByte(m, 0);
    for (int i = 0; i < 2; ++i) WriteStreamInteger(m, 0);  // alpha
    WriteStreamByte(m, 0);
    for (int i = 0; i < 8; ++i) WriteStreamInteger(m, 0);  // clip
    for (int i = 0; i < 2; ++i) WriteStreamByte(m, 0);
    const int64_t labelStart = m.GetPosition();
    WriteStreamString(m, "old");
    WriteStreamByte(m, 1);
    WriteStreamString(m, "Face");
    WriteStreamInteger(m, 16);
    WriteStreamInteger(m, 77);  // skipped
    WriteStreamByte(m, 2);
    WriteStreamInteger(m, 0x00FF00);
    // Each string is a 4-byte length then its bytes: "old" 4 + 3, anti-alias 1, "Face" 4 + 4, size
    // 4, skipped 4, style 1, colour 4, 29 bytes in all.
    EXPECT_EQ(m.GetPosition() - labelStart, 4 + 3 + 1 + 4 + 4 + 4 + 4 + 1 + 4);
    m.SetPosition(0);
    TLabelFrameList b(&film);
    b.LoadFromStream(m, "", 102);
    EXPECT_EQ(m.GetPosition(), m.GetSize());
    // The 77 written for the line space is consumed and dropped, so the line space stays 0.
    EXPECT_EQ(b.GetLineSpace(), 0);
    EXPECT_EQ(b.GetAlignment(), 0);
    EXPECT_EQ(b.GetFontSize(), 16);
    EXPECT_EQ(b.GetFontStyle(), 2);
    EXPECT_EQ(b.GetFontColor(), 0x00FF00);
    EXPECT_EQ(b.GetText(), "old");
    EXPECT_TRUE(b.GetAntiAlias());
  }
}

// Text and face lengths are checked against the bytes left; 0 or less
// keeps the string the track had.
TEST(LabelTrack, StringLengthsFromTheRecord) {
  TFilmManager film;
  TLabelFrameList a(&film);
  a.SetText("keep");
  std::string bytes = Saved(a);
  // Counted back from the end: the text's length (4), "keep" (4), anti-alias (1), the empty face
  // (4 + 0), size (4), line space (4), style (1), colour (4), alignment (1).
  const size_t at = bytes.size() - (4 + 4 + 1 + 4 + 0 + 4 + 4 + 1 + 4 + 1);  // the text length
  std::string empty = bytes;
  // The length and "keep" become a length of -1 and four zero bytes, which the next line erases.
  empty.replace(at, 8, std::string("\xff\xff\xff\xff", 4) + std::string(4, '\0'));
  empty.erase(at + 4, 4);  // no text bytes follow a negative length
  TLabelFrameList b(&film);
  b.SetText("before");
  TMemoryStream m;
  m.WriteBuffer(empty.data(), empty.size());
  m.SetPosition(0);
  b.LoadFromStream(m, "", 112);
  EXPECT_EQ(b.GetText(), "before");

  std::string huge = bytes;
  // A length of 0x40000000, stored low byte first, is far more than the bytes left, so the load
  // throws EReadError.
  huge.replace(at, 4, std::string("\x00\x00\x00\x40", 4));
  TLabelFrameList c(&film);
  TMemoryStream h;
  h.WriteBuffer(huge.data(), huge.size());
  h.SetPosition(0);
  EXPECT_THROW(c.LoadFromStream(h, "", 112), EReadError);
}

TEST(LabelTrack, LabelFollowsTheTrack) {
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(160);
  scene->SetHeight(120);
  TFilmManager film;
  film.SetScene(scene.get());
  // AddTrack takes the new track and returns a pointer to it, cast back to the label type.
  auto* t = static_cast<TLabelFrameList*>(film.AddTrack(std::make_unique<TLabelFrameList>(&film)));
  t->SetLength(3);
  t->SetText("\x8a\xbf\x8e\x9a\r\nAB");
  t->SetFontSize(16);
  t->SetLineSpace(2);
  t->SetFontColor(0x0000FF);
  t->SetAlignment(1);
  t->SetFontStyle(kFsBold);
  t->SetAntiAlias(true);
  t->SetStartPos(TPoint{10, 20});
  t->SetEndPos(TPoint{30, 40});
  t->SetStartZoomX(1.0L);
  t->SetEndZoomX(2.0L);
  t->SetFlipH(true);
  film.LinkTracks();
  film.DrawFrame(1);
  auto* label = dynamic_cast<TVeskLabel*>(t->GetTarget());
  ASSERT_NE(label, nullptr);
  // Frame 1 of a 3-frame span from (10, 20) to (30, 40) lies past the start, so X is above 10 and
  // the label sits where the track's state puts it.
  const TCustomImageFrameList::TImageState st = t->ComputeState(1);
  EXPECT_EQ(label->GetLeft(), st.X);
  EXPECT_EQ(label->GetTop(), st.Y);
  EXPECT_GT(st.X, 10);
  EXPECT_EQ(label->GetFloatZoomX(), t->ComputeState(1).ZoomX);
  // Zoom X eases from 1 to 2, so by frame 1 it is above 1.
  EXPECT_GT(label->GetFloatZoomX(), 1.0L);
  EXPECT_EQ(label->GetFontHeight(), 16);
  EXPECT_EQ(label->GetLineSpace(), 2);
  EXPECT_EQ(label->GetFontColor(), 0x0000FF);
  EXPECT_EQ(label->GetHAlign(), 1);
  EXPECT_EQ(label->GetFontStyle(), kFsBold);
  EXPECT_TRUE(label->GetAntiAlias());
  EXPECT_TRUE(label->GetFlipH());
  EXPECT_EQ(label->LineCount(), 2);
  EXPECT_EQ(label->GetParent(), scene->GetBase(0));
  EXPECT_EQ(label->GetAlpha(), 255);
  EXPECT_EQ(label->GetName()[0], '\x01');
  scene->Tick();
  scene->Draw();
  TCustomDIBX* out = scene->GetSceneSurface();
  TRect box;
  label->GetBoundingRect(box);
  // Two lines of 16 with a line space of 2: 16 + 2 + 16 = 34.
  EXPECT_EQ(t->GetMeasuredHeight(), 34);
  EXPECT_EQ(box.Height(), 36);  // the label keeps the line space below its last line
  int32_t red = 0;
  // Every pixel in the exact font colour must lie inside the label's box, and more than 20 of them
  // show that text was drawn.
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x)
      if (out->GetPixel(x, y) == out->ColorToPixel(0x0000FF)) {
        ++red;
        ASSERT_TRUE(PtInRect(box, TPoint{x, y})) << x << "," << y;
      }
  EXPECT_GT(red, 20);
  film.DrawFrame(5);  // past the span: the label is given up
  EXPECT_EQ(t->GetTarget(), nullptr);
  film.Clear();
}

}  // namespace
}  // namespace vesk
