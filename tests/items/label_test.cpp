// The label item: lines, layout, the sizes the scales give, drawing paths
// and the record's version gates.
#include "items/label.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/header.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/box.h"
#include "items/controlrecord.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"
#include "text/fontpixels.h"

namespace vesk {
namespace {

using scenemath::kPi;

// A 160 by 120 scene whose base is painted black, so any pixel a label or its children draw shows
// as non-zero in Lit.
struct LabelScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  LabelScene() {
    scene->SetWidth(160);
    scene->SetHeight(120);
    scene->GetBase(0)->SetColor(0x000000);
  }
  TVeskLabel* NewLabel(const std::string& text = "") {
    auto* l = dynamic_cast<TVeskLabel*>(CreateItem(scene.get(), kind::Label));
    l->SetParent(scene->GetBase(0));
    l->SetText(text);
    return l;
  }
  TCustomDIBX* Surface() { return scene->GetSceneSurface(); }
  int32_t Lit() {  // pixels that are not black
    int32_t n = 0;
    for (int32_t y = 0; y < Surface()->GetHeight(); ++y)
      for (int32_t x = 0; x < Surface()->GetWidth(); ++x) n += Surface()->GetPixel(x, y) != 0;
    return n;
  }
};

// Creating a label puts the shared FontPixelManager back to GrayMode 0 after it was set to 3, and
// an empty label still reports a 1 by 1 size, font height 12 and full alpha.
TEST(Label, CreatedEmptyInBitImageMode) {
  LabelScene s;
  FontPixelManager().GrayMode = 3;
  TVeskLabel* l = s.NewLabel();
  EXPECT_EQ(FontPixelManager().GrayMode, 0);
  EXPECT_EQ(l->GetCompoType(), kind::Label);
  EXPECT_EQ(l->LineCount(), 0);
  EXPECT_EQ(l->GetWidth(), 1);
  EXPECT_EQ(l->GetHeight(), 1);
  EXPECT_EQ(l->GetFontHeight(), 12);
  EXPECT_EQ(l->GetAlpha(), 255);
  EXPECT_EQ(l->GetFontName(), "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e");
}

// A trailing CRLF is dropped from the stored text and empty lines at the end do not count, so a
// lone CRLF leaves no lines and nothing is drawn.
TEST(Label, LinesFromText) {
  LabelScene s;
  TVeskLabel* l = s.NewLabel("abc\r\n");
  EXPECT_EQ(l->LineCount(), 1);
  EXPECT_EQ(l->GetText(), "abc");
  l->SetText("a\r\nb\r\n\r\n");  // the empty last line goes
  EXPECT_EQ(l->LineCount(), 2);
  l->SetText("\r\n");
  EXPECT_EQ(l->LineCount(), 0);
  EXPECT_EQ(l->GetWidth(), 1);
  EXPECT_EQ(l->GetHeight(), 1);
  s.scene->Draw();
  EXPECT_EQ(s.Lit(), 0);
}

// Every line, the last included, adds the line space to the 12-row font height: two lines give 2 x
// (12 + 3) = 30 and one line gives 15.
TEST(Label, HeightCountsTheLineSpaceOfEveryLine) {
  LabelScene s;
  TVeskLabel* l = s.NewLabel("ab\r\ncd");
  l->SetLineSpace(3);
  EXPECT_EQ(l->GetTextHeight(), 30);
  EXPECT_EQ(l->GetHeight(), 30);
  l->SetText("ab");
  EXPECT_EQ(l->GetTextHeight(), 15);
}

// Each line starts at 0, at half the room (toward zero) or at the room.
TEST(Label, AlignmentPlacesEachLine) {
  LabelScene s;
  TVeskLabel* shortLine = s.NewLabel("ab");
  TVeskLabel* longLine = s.NewLabel("abcdefg");
  int32_t room = longLine->GetTextWidth() - shortLine->GetTextWidth();
  ASSERT_GT(room, 0);
  int32_t inkLeft = shortLine->GetLineRects().at(0).Left;
  // Alignment 7 lands where 2 does, so any value past 1 moves the short line by the whole room,
  // while 1 moves it by room / 2, truncated.
  for (uint8_t align : {0, 1, 2, 7}) {
    TVeskLabel* l = s.NewLabel("ab\r\nabcdefg");
    l->SetHAlign(align);
    int32_t shift = align == 0 ? 0 : align == 1 ? room / 2 : room;
    EXPECT_EQ(l->GetLineRects().at(0).Left, inkLeft + shift) << int(align);
    // Vertical placement ignores the alignment: the second line's ink starts 12 rows, one font
    // height, below where a single line's ink starts.
    EXPECT_EQ(l->GetLineRects().at(1).Top, 12 + longLine->GetLineRects().at(0).Top);
  }
}

TEST(Label, ScalesRoundHalvesToEven) {
  LabelScene s;
  TVeskLabel* l = s.NewLabel("i");
  std::string text = "i";
  // Adds letters until the text width is odd, so 1.5 times it ends in exactly .5 and the rounding
  // rule decides the width.
  while (l->GetTextWidth() % 2 == 0) {
    text += "i";
    l->SetText(text);
  }
  int32_t w = l->GetTextWidth();
  l->SetFloatZoomX(1.5L);
  long double exact = 1.5L * w;  // k + 0.5
  // For w = 7, 10.5 floors to 10, which is even and kept; for w = 9, 13.5 floors to 13 and steps
  // up to 14.
  int32_t even = static_cast<int32_t>(std::floor(exact));
  if (even % 2) ++even;
  EXPECT_EQ(l->GetWidth(), even);
  // Zooms are kept in 256ths: 1.5 x 256 = 384, and 512 below doubles the 12-row text to 24.
  EXPECT_EQ(l->GetZoomX(), 384);
  l->SetZoomY(512);
  EXPECT_EQ(l->GetHeight(), 24);
}

TEST(Label, AnglesInTurnsOf255) {
  LabelScene s;
  TVeskLabel* l = s.NewLabel("A");
  // Angles are stored in 255ths of a turn: half a turn gives 127, and a whole turn counts as not
  // turned.
  l->SetFloatAngle(kPi);
  EXPECT_EQ(l->GetAngle(), 127);
  EXPECT_TRUE(l->IsTurned());
  l->SetFloatAngle(2 * kPi);
  EXPECT_FALSE(l->IsTurned());
  l->SetAngle(64);
  EXPECT_EQ(l->GetFloatAngle(), 64 / 255.0L * kPi * 2);
}

// At scale 1 the text colour is painted through the coverage.
TEST(Label, DrawsTheTextAtItsPlace) {
  LabelScene s;
  TVeskLabel* l = s.NewLabel("\x8a\xbf");
  l->SetFontColor(0xFFFFFF);
  l->SetFontHeight(24);
  l->SetLeft(10);
  l->SetTop(20);
  s.scene->Draw();
  // More than 20 lit pixels shows the glyph was drawn; each lit pixel must lie in the box from
  // (10, 20) spanning the text width and the 24-row font height.
  ASSERT_GT(s.Lit(), 20);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x)
      if (s.Surface()->GetPixel(x, y) != 0) {
        ASSERT_GE(x, 10);
        ASSERT_GE(y, 20);
        ASSERT_LT(x, 10 + l->GetTextWidth());
        ASSERT_LT(y, 20 + 24);
      }
}

TEST(Label, AdditiveAlphaAtAScaleAddsTheScaledText) {
  LabelScene s;
  TVeskLabel* l = s.NewLabel("\x81\xa1");  // ■, solid
  l->SetFontColor(0xFFFFFF);
  l->SetFontHeight(24);
  l->SetFloatZoomX(2);
  // Alpha above 255 takes the additive path; over the black base the brightest low byte must stay
  // between 40 and 44, so the doubled-width text is not painted at full white.
  l->SetAlpha(300);
  s.scene->Draw();
  int32_t brightest = 0;
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x) brightest = std::max(brightest, s.Surface()->GetPixel(x, y) & 0xFF);
  EXPECT_GE(brightest, 40);
  EXPECT_LE(brightest, 44);
}

TEST(Label, AlphaZeroHidesTheChildrenToo) {
  LabelScene s;
  TVeskLabel* l = s.NewLabel("AB");
  l->SetFontColor(0xFFFFFF);
  auto* box = dynamic_cast<TVeskBox*>(CreateItem(s.scene.get(), kind::Box));
  box->SetParent(l);
  box->SetBounds(0, 0, 5, 5);
  box->SetColor(0xFFFFFF);
  // The 5 by 5 white box is a child of the label, so alpha 0 on the label must hide its 25 pixels
  // too; at 255 box and text together light more than 25.
  l->SetAlpha(0);
  s.scene->Draw();
  EXPECT_EQ(s.Lit(), 0);
  l->SetAlpha(255);
  s.scene->Draw();
  EXPECT_GT(s.Lit(), 25);
}

// Rotated and stretched draws take the colour surface with the mask.
TEST(Label, RotatedAndMirroredDrawsStayInTheirBox) {
  LabelScene s;
  TVeskLabel* l = s.NewLabel("Ab");
  l->SetFontColor(0xFFFFFF);
  l->SetLeft(60);
  l->SetTop(50);
  // A quarter turn with a horizontal flip goes through the rotated path; every lit pixel must then
  // fall inside the label's bounding rectangle.
  l->SetFloatAngle(kPi / 2);
  l->SetFlipH(true);
  s.scene->Draw();
  TRect box;
  l->GetBoundingRect(box);
  EXPECT_GT(s.Lit(), 5);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x)
      if (s.Surface()->GetPixel(x, y) != 0) {
        ASSERT_TRUE(PtInRect(box, TPoint{x, y})) << x << "," << y;
      }
}

TEST(Label, WithoutAParentNothingIsDrawn) {
  LabelScene s;
  auto* l = dynamic_cast<TVeskLabel*>(CreateItem(s.scene.get(), kind::Label));
  l->SetText("orphan");
  l->SetFloatZoomX(2);
  // With no parent, Draw and Invalidate must return without painting, while the text is still
  // measured and the colour surface is 32 bits.
  l->Draw();
  l->Invalidate();
  EXPECT_GT(l->GetTextWidth(), 0);
  EXPECT_EQ(l->GetColorSurface().GetBitCount(), 32);
}

// Copies a label's saved record into a string, so tests can reload it or cut it short.
std::string SaveLabel(TVeskLabel& l) {
  TMemoryStream m;
  l.SaveToStream(m);
  std::string bytes(static_cast<size_t>(m.GetSize()), '\0');
  m.SetPosition(0);
  m.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

TEST(Label, RecordRoundTripsAtTheNewestForm) {
  LabelScene s;
  TVeskLabel* a = s.NewLabel("one\r\ntwo");
  a->SetFontStyle(kFsBold);
  a->SetLineSpace(2);
  a->SetFontColor(0x102030);
  a->SetHAlign(2);
  a->SetAntiAlias(true);
  a->SetFlipV(true);
  a->SetFloatAngle(0.5L);
  a->SetFloatZoomX(1.25L);
  a->SetFloatZoomY(0.75L);
  a->SetOnIdle("idle");
  a->SetOnPlayEnd("end");
  a->SetAutoScrap(true);
  a->SetPaused(true);
  std::string bytes = SaveLabel(*a);
  TVeskLabel* b = s.NewLabel();
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), bytes.size());
  m.SetPosition(0);
  // Loads as version 143 and must consume every byte SaveToStream wrote.
  b->LoadFromStream(m, 143);
  EXPECT_EQ(m.GetPosition(), m.GetSize());
  EXPECT_EQ(b->GetText(), "one\r\ntwo");
  EXPECT_EQ(b->GetFontStyle(), kFsBold);
  EXPECT_EQ(b->GetLineSpace(), 2);
  EXPECT_EQ(b->GetFontColor(), 0x102030);
  EXPECT_EQ(b->GetHAlign(), 2);
  EXPECT_TRUE(b->GetAntiAlias());
  EXPECT_TRUE(b->GetFlipV());
  EXPECT_EQ(b->GetFloatAngle(), 0.5L);
  EXPECT_EQ(b->GetFloatZoomX(), 1.25L);
  EXPECT_EQ(b->GetFloatZoomY(), 0.75L);
  EXPECT_EQ(b->GetOnIdle(), "idle");
  EXPECT_EQ(b->GetOnPlayEnd(), "end");
  EXPECT_TRUE(b->GetAutoScrap());
  EXPECT_TRUE(b->GetPaused());
  // The height came from the text's render, before the vertical scale was read.
  EXPECT_EQ(b->GetHeight(), b->GetTextHeight());
  EXPECT_EQ(b->GetWidth(), a->GetWidth());
}

// Older records: integer angle and scales before 143; a 103 record ends
// after the text and keeps the vertical scale it had.
TEST(Label, OlderRecordsByVersion) {
  LabelScene s;
  // Builds a record field by field for the given version; only the angle, scales and text are
  // checked, and the other fields hold fixed values.
  auto record = [&](int32_t version) {
    TMemoryStream m;
    test::WriteControlRecord(m, version);
    WriteStreamString(m, "Face");
    WriteStreamInteger(m, 12);
    WriteStreamInteger(m, 0);
    WriteStreamByte(m, 0);
    WriteStreamInteger(m, 255);
    WriteStreamInteger(m, 0xFF);
    for (int i = 0; i < 4; ++i) WriteStreamByte(m, 0);
    WriteStreamInteger(m, 64);   // angle, 255ths of a turn
    WriteStreamInteger(m, 512);  // zoom x, 256ths
    WriteStreamString(m, "hi\r\n");
    // Fields from version 104 on follow the text; a 103 record stops right after it.
    if (version >= 104) {
      WriteStreamString(m, "");
      WriteStreamString(m, "");
      for (int i = 0; i < 2; ++i) WriteStreamByte(m, 0);
      WriteStreamString(m, "");
      WriteStreamByte(m, 0);
      WriteStreamInteger(m, 384);  // zoom y
    }
    m.SetPosition(0);
    TVeskLabel* l = s.NewLabel();
    // A vertical scale of 3 set before loading shows which versions keep it: 103 has no field for
    // it.
    l->SetFloatZoomY(3);
    l->LoadFromStream(m, version);
    EXPECT_EQ(m.GetPosition(), m.GetSize()) << version;
    return l;
  };
  TVeskLabel* v142 = record(142);
  // Before 143 the angle is an integer in 255ths of a turn and the scales in 256ths: 64 gives
  // 64/255 of 2 pi, 512 gives 2.0 and 384 gives 1.5.
  EXPECT_EQ(v142->GetFloatAngle(), 64 / 255.0L * kPi * 2);
  EXPECT_EQ(v142->GetFloatZoomX(), 2.0L);
  EXPECT_EQ(v142->GetFloatZoomY(), 1.5L);
  EXPECT_EQ(v142->GetWidth(), 2 * v142->GetTextWidth());
  EXPECT_EQ(v142->GetHeight(), 3 * v142->GetTextHeight());  // the vertical scale held before field 20
  TVeskLabel* v103 = record(103);
  // The trailing CRLF goes as it does in SetText, and with no vertical-scale field the value set
  // before loading stays.
  EXPECT_EQ(v103->GetText(), "hi");
  EXPECT_EQ(v103->GetFloatZoomY(), 3.0L);
}

TEST(Label, DamagedRecordsRaise) {
  LabelScene s;
  std::string bytes = SaveLabel(*s.NewLabel("text"));
  // Cuts one byte short, twelve bytes short and at the middle; each must raise EReadError instead
  // of loading a partial label.
  for (size_t cut : {bytes.size() - 1, bytes.size() - 12, bytes.size() / 2}) {
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), cut);
    m.SetPosition(0);
    EXPECT_THROW(s.NewLabel()->LoadFromStream(m, 143), EReadError) << cut;
  }
}

}  // namespace
}  // namespace vesk
