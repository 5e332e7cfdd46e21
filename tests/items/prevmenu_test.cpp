// The preview menu: an empty entry list whatever its source names, the
// answers outside the entries, input that finds nothing to act on, and the
// record's flag arrays with their version gates and counts.
#include "items/prevmenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/streamfields.h"
#include "items/controlrecord.h"
#include "items/picturefixtures.h"
#include "items/previmages.h"
#include "platform/exceptions.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"

namespace vesk {
namespace {

using test::PictureRequest;

// Each menu is parented to the scene's first base, which is the base whose pointer position the
// input test sets before sending mouse calls.
TVeskPrevMenu* NewPrevMenu(PictureRequest& r) {
  auto* m = dynamic_cast<TVeskPrevMenu*>(CreateItem(r.scene.get(), kind::PrevMenu));
  m->SetParent(r.scene->GetBase(0));
  return m;
}

// Gives the four bytes of v in the host's byte order, so a count can be appended by hand to a
// record built from stream fields.
std::string Int(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The menu reports compo type 25 and no current entry, and it is listed in PreviewMenus from
// creation until DetachAndFree takes it out again.
TEST(PrevMenu, AlwaysEmptyWhateverTheSource) {
  PictureRequest r("prevmenu-empty");
  test::WriteFile(r.dir + "/menu.txt", "entries nobody reads");
  TVeskPrevMenu* m = NewPrevMenu(r);
  EXPECT_EQ(m->GetCompoType(), 25);
  EXPECT_EQ(m->GetCurrentEntry(), -1);
  EXPECT_NE(std::find(PreviewMenus().begin(), PreviewMenus().end(), m), PreviewMenus().end());
  m->SetBounds(0, 0, 30, 20);
  m->SetSource("menu.txt");  // known to the file manager: the size stays
  EXPECT_EQ(m->GetCount(), 0);
  EXPECT_EQ(m->GetText(), "");
  EXPECT_EQ(m->GetWidth(), 30);
  // A source the file manager cannot find zeroes the width and height that SetBounds gave, unlike
  // the known file above.
  m->SetSource("missing.txt");
  EXPECT_EQ(m->GetWidth(), 0);
  EXPECT_EQ(m->GetHeight(), 0);
  // The indices -1, 0 and 5 fall below the range, at its start and past its end. With no entries
  // each getter answers empty, false or 0. The set calls change nothing, as the checked flag read
  // back after SetEntryChecked shows.
  for (int32_t i : {-1, 0, 5}) {
    EXPECT_EQ(m->GetItemText(i), "");
    EXPECT_FALSE(m->GetEntryEnabled(i));
    EXPECT_FALSE(m->GetEntryVisible(i));
    EXPECT_FALSE(m->GetEntryChecked(i));
    EXPECT_EQ(m->GetEntryGroup(i), 0);
    m->SetEntryEnabled(i, true);
    m->SetEntryVisible(i, true);
    m->SetEntryChecked(i, true);
    EXPECT_FALSE(m->GetEntryChecked(i));
  }
  // Tick reports false for the empty menu.
  EXPECT_FALSE(m->Tick());
  m->DetachAndFree();
  EXPECT_EQ(std::find(PreviewMenus().begin(), PreviewMenus().end(), m), PreviewMenus().end());
}

TEST(PrevMenu, InputFindsNoEntry) {
  PictureRequest r("prevmenu-input");
  TVeskPrevMenu* m = NewPrevMenu(r);
  m->SetBounds(0, 0, 30, 20);
  // Every handler is given a label, so any event the input below raised would land in the scene's
  // queue, which must stay empty.
  m->SetOnSelect("sel");
  m->SetOnMapIn("in");
  m->SetOnMapOut("out");
  m->SetOnKeyRepeat("key");
  // (5, 5) lies inside the 30 x 20 bounds, so the mouse calls reach the menu and still find
  // nothing to act on.
  r.scene->GetBase(0)->SetPointerPos(TPoint{5, 5});
  m->MouseMove();
  m->MouseLeftDown();
  m->MouseLeftUp();
  m->MouseOut();
  // Without a visible entry the key handler stops before the control's own.
  m->KeyRepeat();
  EXPECT_EQ(r.scene->GetEvents().Count(), 0);
  EXPECT_EQ(m->GetCurrentEntry(), -1);
  // Only entries answer the pointer.
  EXPECT_EQ(m->ObjectAtPoint(TPoint{5, 5}, 0xFF), nullptr);
  std::string cursor;
  // The cursor query answers with the control's own cursor, because no entry is there to give one.
  m->SetCursor("hand");
  m->QueryCursor(cursor);
  EXPECT_EQ(cursor, "hand");
}

TEST(PrevMenu, PressAndRightClickRemoveTheMenu) {
  PictureRequest r("prevmenu-press");
  TVeskPrevMenu* a = NewPrevMenu(r);
  // Press depends on the ignore-mouse value: with 1 it returns false, and with 3 it returns true
  // and starts deleting the menu.
  a->SetIgnoreMouse(1);
  EXPECT_FALSE(a->Press());
  a->SetIgnoreMouse(3);
  EXPECT_TRUE(a->Press());
  EXPECT_TRUE(a->IsDeleting());
  TVeskPrevMenu* b = NewPrevMenu(r);
  // A right press removes the menu only after SetRClickScrap(true).
  b->MouseRightDown();
  EXPECT_FALSE(b->IsDeleting());
  b->SetRClickScrap(true);
  b->MouseRightDown();
  EXPECT_TRUE(b->IsDeleting());
}

// A menu record in the form of a version, with the given flag arrays (a
// count, then that many bytes of payload).
std::string MenuRecord(int32_t version, std::vector<std::pair<int32_t, int32_t>> arrays) {
  // Writes the control part, then an empty string, three bytes and five labels. The fourth and
  // fifth labels are the ones the test reads back as OnSelect and OnPlayEnd.
  TMemoryStream m;
  test::WriteControlRecord(m, version);
  WriteStreamString(m, "");
  for (uint8_t b : {1, 0, 0}) WriteStreamByte(m, b);
  for (const char* s : {"in", "out", "idle", "sel", "end"}) WriteStreamString(m, s);
  // The fields are copied into a plain string here, so that the flag arrays can be appended to it
  // freely.
  std::string bytes(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
  // Array i is written only when the version reaches gates[i], and the loop stops at the first
  // gate it misses. Version 132 gets the first two arrays and no third.
  const int32_t gates[] = {127, 132, 136};
  for (size_t i = 0; i < arrays.size() && i < 3; ++i) {
    if (version < gates[i]) break;
    // The count and the payload length are separate, so a damaged record can be built on purpose:
    // {3, 2} writes a count of 3 followed by only two 0x01 bytes.
    bytes += Int(arrays[i].first) + std::string(static_cast<size_t>(arrays[i].second), '\x01');
  }
  return bytes;
}

TEST(PrevMenu, FlagArraysAreConsumedExactly) {
  PictureRequest r("prevmenu-record");
  struct Case {
    int32_t version;
    std::vector<std::pair<int32_t, int32_t>> arrays;
  };
  // The cases cover all three arrays (136), none (126), one (127), two with an empty first array
  // (132), and the newest form with an empty middle array.
  for (const Case& c : {Case{136, {{3, 3}, {3, 3}, {3, 3}}}, Case{126, {}}, Case{127, {{2, 2}}},
                        Case{132, {{0, 0}, {5, 5}}}, Case{kNewestRecordVersion, {{1, 1}, {0, 0}, {4, 4}}}}) {
    SCOPED_TRACE(c.version);
    const std::string bytes = MenuRecord(c.version, c.arrays);
    TVeskPrevMenu* m = NewPrevMenu(r);
    TBorrowedMemoryStream in(bytes.data(), bytes.size());
    m->LoadFromStream(in, c.version);
    // The stream ends exactly where the record ends, so each array was read in full and nothing
    // past it.
    EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(m->GetOnSelect(), "sel");
    EXPECT_EQ(m->GetOnPlayEnd(), "end");
    EXPECT_TRUE(m->GetAutoScrap());
    // The flag arrays are consumed, yet the entry count stays 0.
    EXPECT_EQ(m->GetCount(), 0);
  }
  // A v126 record followed by anything: the arrays are not read.
  std::string bytes = MenuRecord(126, {}) + Int(-1);
  TVeskPrevMenu* m = NewPrevMenu(r);
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  m->LoadFromStream(in, 126);
  // The trailing four bytes are left unread, so the position stops 4 short of the end.
  EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(bytes.size()) - 4);
}

// Negative counts, and counts larger than the bytes that follow, must raise EReadError. The last
// case claims 0x7FFFFFFF bytes while only 16 follow.
TEST(PrevMenu, DamagedFlagCountsAreRefused) {
  PictureRequest r("prevmenu-damage");
  for (const auto& arrays : std::vector<std::vector<std::pair<int32_t, int32_t>>>{
           {{-1, 0}, {0, 0}, {0, 0}},              // negative
           {{0, 0}, {INT32_MIN, 0}, {0, 0}},       // negative
           {{3, 2}},                               // past the end
           {{0, 0}, {0, 0}, {0x7FFFFFFF, 16}}}) {  // far past the end
    const std::string bytes = MenuRecord(kNewestRecordVersion, arrays);
    TVeskPrevMenu* m = NewPrevMenu(r);
    TBorrowedMemoryStream in(bytes.data(), bytes.size());
    EXPECT_THROW(m->LoadFromStream(in, kNewestRecordVersion), EReadError);
  }
}

TEST(PrevMenu, StripsStartPlainAndReportTheirEndOnce) {
  PictureRequest r("prevmenu-strip");
  r.WriteQuib("strip.qib", {16, 16});
  TVeskPrevMenu* m = NewPrevMenu(r);
  // The strip is both a child of the menu and linked to it through SetMenu, so it can report its
  // end to the menu.
  auto* s = NewSceneItem<TVeskPrevImages>(r.scene.get());
  s->SetParent(m);
  s->SetMenu(m);
  s->SetAlpha(40);
  s->SetFlipH(true);
  s->SetClipWidth(3);
  s->SetSource("strip.qib");
  // SetSource undoes the alpha, flip and clip width set just before it: the strip starts plain.
  EXPECT_EQ(s->GetAlpha(), 255);
  EXPECT_FALSE(s->GetFlipH());
  EXPECT_EQ(s->GetClipWidth(), 0);
  s->SetVisible(true);
  for (int i = 0; i < 6; ++i) s->Tick();  // runs past its last frame
  EXPECT_EQ(m->GetAnimationCount(), 0);   // no click was running
}

}  // namespace
}  // namespace vesk
