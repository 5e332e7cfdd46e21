// The label bitmap cache: layout, rendering on demand, and the style record.
#include "text/kwlabels.h"

#include <gtest/gtest.h>

#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "text/fontpixels.h"
#include "text/packfonts.h"
#include "text/textfixtures.h"

namespace vesk {
namespace {

using test::MakeSurface;

// target is a 200 x 60 32-bit surface of 0s, which SetUp hands to list before each test.
class KwLabels : public ::testing::Test {
 protected:
  TPixelFontManager packed;
  TFontPixelManager fonts{&packed};
  TKwLabelList list{&fonts};
  std::unique_ptr<TDIBX> target = MakeSurface(200, 60, 32, 0);
  void SetUp() override { list.Target = target.get(); }
  // Pixels that are value (or, for a negative value, are not 0).
  int32_t CountPixels(int32_t value) {
    int32_t n = 0;
    for (int32_t y = 0; y < target->GetHeight(); ++y)
      for (int32_t x = 0; x < target->GetWidth(); ++x)
        n += value < 0 ? target->GetPixel(x, y) != 0 : target->GetPixel(x, y) == value;
    return n;
  }
};

// GetLabel returns nullptr for indexes outside the labels added, a new label starts dirty, and
// GetMaxWidth is 0 before any text is laid out. The tag list's FindOrAdd returns the value by
// reference and adds 0 for a new tag, so two tags give Count 2.
TEST_F(KwLabels, DefaultsAndLabelAccess) {
  EXPECT_EQ(list.GrayMode, 3);
  EXPECT_EQ(list.FontSize, 12);
  EXPECT_EQ(list.FontName, test::kMsPGothic);
  EXPECT_EQ(list.Color, 0xFFFFFF);
  EXPECT_EQ(list.Alpha, 255);
  TKwLabelDIB* a = list.AddLabel();
  EXPECT_EQ(list.GetLabel(0), a);
  EXPECT_EQ(list.GetLabel(1), nullptr);
  EXPECT_EQ(list.GetLabel(-1), nullptr);
  EXPECT_EQ(a->Dirty, 1);
  EXPECT_EQ(list.GetMaxWidth(), 0);
  TKwTagValList tags;
  tags.FindOrAdd(7) = 3;
  EXPECT_EQ(tags.FindOrAdd(7), 3);
  EXPECT_EQ(tags.FindOrAdd(8), 0);
  EXPECT_EQ(tags.Count(), 2);
}

// With no text, Layout gives width 0, and Draw renders nothing, leaving Dirty at 1 and every
// target pixel at 0.
TEST_F(KwLabels, EmptyTextStaysDirtyAndDrawsNothing) {
  TKwLabelDIB* a = list.AddLabel();
  list.Layout();
  EXPECT_EQ(a->Width, 0);
  a->Draw(5, 5);
  EXPECT_EQ(a->Dirty, 1);
  EXPECT_EQ(CountPixels(0), 200 * 60);
}

// The text is three characters: two single-byte and one double-byte. Border 1 and shadow 2 add 1 +
// 1 + 2 = 4 to every cell and to the height (12 to 16), so the width grows by 3 x 4 = 12. The
// shorter label leaves the list's maximum at a's width.
TEST_F(KwLabels, BorderAndShadowGrowEveryCell) {
  TKwLabelDIB* a = list.AddLabel();
  a->SetText("ab\x8a\xbf");
  list.Layout();
  std::vector<int32_t> plain = a->CharWidths;
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(a->Height, 12);
  list.Border = 1;
  list.Shadow = 2;
  list.Layout();
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(a->CharWidths[i], plain[i] + 4);
  EXPECT_EQ(a->Height, 16);
  EXPECT_EQ(a->Width, plain[0] + plain[1] + plain[2] + 12);
  TKwLabelDIB* b = list.AddLabel();
  b->SetText("a");
  list.Layout();
  EXPECT_EQ(list.GetMaxWidth(), a->Width);
}

// Draw renders at the target's depth and clears Dirty. After switching to a 16-bit target with a
// border, Layout and InvalidateAll make the next Draw render at 16 bits and the new width. White
// is compared as the target's own pixel value, and the far corner stays 0.
TEST_F(KwLabels, DrawRendersOnceAndAgainForANewDepth) {
  TKwLabelDIB* a = list.AddLabel();
  a->SetText("\x8a\xbf\x8e\x9a");  // 漢字
  list.Layout();
  a->Draw(3, 4);
  EXPECT_EQ(a->Dirty, 0);
  EXPECT_GT(CountPixels(-1), 10);  // painted through the coverage
  EXPECT_EQ(a->ColorSurface->GetBitCount(), 32);
  // A 16-bit target re-renders the label at its depth on the next draw.
  auto t16 = MakeSurface(100, 40, 16, 0);
  list.Target = t16.get();
  list.Border = 1;
  list.Layout();
  list.InvalidateAll();
  a->Draw(0, 0);
  EXPECT_EQ(a->ColorSurface->GetBitCount(), 16);
  EXPECT_EQ(a->ColorSurface->GetWidth(), a->Width);
  int32_t white = t16->ColorToPixel(0xFFFFFF);
  int32_t n = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 100; ++x) n += t16->GetPixel(x, y) == white;
  EXPECT_GT(n, 10);
  EXPECT_EQ(t16->GetPixel(99, 39), 0);
}

// Saves the list and returns its bytes. Versions below 122 drop the trailing 8 bytes, and the
// loader then gives Shadow and ShadowColor as 0.
std::string Record(TKwLabelList& l, int32_t version) {
  TMemoryStream s;
  l.SaveToStream(s);
  std::string bytes(static_cast<size_t>(s.GetSize()), '\0');
  s.SetPosition(0);
  s.ReadBuffer(bytes.data(), bytes.size());
  if (version < 122) bytes.resize(bytes.size() - 8);
  return bytes;
}

// Loading must consume exactly the whole record.
void Load(TKwLabelList& l, const std::string& bytes, int32_t version) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), bytes.size());
  s.SetPosition(0);
  l.LoadFromStream(s, version);
  EXPECT_EQ(s.GetPosition(), s.GetSize());
}

// Version 108 maps stored grey 1 to 0 and 2 to 3 and keeps 0, while 109 and 121 keep the stored
// mode; only 122 carries the shadow. The record is 245 bytes below 122 and 253 from it, and every
// other field, Reserved[211] included, round-trips.
TEST_F(KwLabels, StyleRecordGates) {
  list.Border = 2;
  list.Alpha = 100;
  list.FontSize = 16;
  list.FontName = "Face";
  list.Color = 0x123456;
  list.BorderColor = 0x654321;
  list.FontStyle = 3;
  list.Reserved[211] = 9;
  list.Shadow = 4;
  list.ShadowColor = 0xABCDEF;
  struct Case {
    int32_t version, storedGray, gray, shadow;
  } cases[] = {{108, 1, 0, 0}, {108, 2, 3, 0}, {108, 0, 0, 0}, {109, 1, 1, 0}, {121, 2, 2, 0}, {122, 2, 2, 4}};
  for (const Case& c : cases) {
    list.GrayMode = c.storedGray;
    std::string bytes = Record(list, c.version);
    EXPECT_EQ(bytes.size(), (c.version >= 122 ? 249u : 241u) + 4);
    TKwLabelList loaded(&fonts);
    Load(loaded, bytes, c.version);
    EXPECT_EQ(loaded.GrayMode, c.gray) << c.version;
    EXPECT_EQ(loaded.Shadow, c.shadow) << c.version;
    EXPECT_EQ(loaded.ShadowColor, c.version >= 122 ? 0xABCDEF : 0);
    EXPECT_EQ(loaded.FontName, "Face");
    EXPECT_EQ(loaded.Border, 2);
    EXPECT_EQ(loaded.Alpha, 100);
    EXPECT_EQ(loaded.FontSize, 16);
    EXPECT_EQ(loaded.Color, 0x123456);
    EXPECT_EQ(loaded.BorderColor, 0x654321);
    EXPECT_EQ(loaded.FontStyle, 3);
    EXPECT_EQ(loaded.Reserved[211], 9);
  }
}

// A record cut after 3 bytes, after 20 bytes or one byte short of its end must throw EReadError.
TEST_F(KwLabels, DamagedStyleRecordsRaise) {
  std::string bytes = Record(list, 122);
  for (size_t cut : {size_t{3}, size_t{20}, bytes.size() - 1}) {
    TKwLabelList loaded(&fonts);
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), cut);
    s.SetPosition(0);
    EXPECT_THROW(loaded.LoadFromStream(s, 122), EReadError) << cut;
  }
  // A face name longer than the record is refused before it is read.
  std::string longName = bytes;
  // Bytes 16 and 19 are raised within an otherwise intact record, and the load must still end in
  // EReadError.
  longName[16] = '\x7f';
  longName[19] = '\x7f';
  TKwLabelList loaded(&fonts);
  TMemoryStream s;
  s.WriteBuffer(longName.data(), longName.size());
  s.SetPosition(0);
  EXPECT_THROW(loaded.LoadFromStream(s, 122), EReadError);
}

// A loaded grey mode beyond the four formats still renders.
TEST_F(KwLabels, OutOfRangeGreyModeRenders) {
  // 77 is beyond the four modes, yet drawing must still paint more than 3 pixels.
  list.GrayMode = 77;
  TKwLabelDIB* a = list.AddLabel();
  a->SetText("A");
  list.Layout();
  a->Draw(0, 0);
  EXPECT_GT(CountPixels(-1), 3);
}

}  // namespace
}  // namespace vesk
