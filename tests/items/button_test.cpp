// The button item: its state machine through pointer, keys and ticks, the
// radio groups, the caption's place and the record's version gates.
#include "items/button.h"

#include <gtest/gtest.h>

#include "items/imagelist.h"
#include "items/oldrecords.h"
#include "items/picturefixtures.h"
#include "base/streamfields.h"
#include "platform/streams.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "support/items_helpers.h"
#include "text/kwlabels.h"

namespace vesk {
namespace {

using test::TKeyScene;

// Builds a 64 x 48 key scene with a grey base 0 and writes the four look files the buttons load;
// all four are 20 x 10 at 24 bits and differ in colour, so a drawn look can be told apart by its
// pixels.
struct ButtonRequest : test::PictureRequest {
  explicit ButtonRequest(const std::string& tag) : PictureRequest(tag) {
    scene = NewObject<TKeyScene>();
    scene->SetWidth(64);
    scene->SetHeight(48);
    scene->GetBase(0)->SetColor(0x808080);
    GlobalScene = scene.get();
    WriteQuib("normal.qib", {100}, 20, 10, 24, 0x0000FF);
    WriteQuib("hover.qib", {100}, 20, 10, 24, 0x00FF00);
    WriteQuib("pressed.qib", {100}, 20, 10, 24, 0xFF0000);
    WriteQuib("clicked.qib", {32, 32}, 20, 10, 24, 0xFFFFFF);
  }
  // The cast is valid only because the constructor made the scene a TKeyScene.
  TKeyScene& Keys() { return static_cast<TKeyScene&>(*scene); }
  // Looks are indexed 0 normal, 1 hover, 2 pressed and 3 clicked, as the tests below show. With
  // looks false only list 0 gets a picture and the other lists stay empty. Without a parent the
  // button sits on base 0.
  TVeskButton* NewButton(bool looks = true, TVeskObject* parent = nullptr) {
    auto* b = dynamic_cast<TVeskButton*>(CreateItem(scene.get(), kind::Button));
    EXPECT_NE(b, nullptr);
    b->SetParent(parent ? parent : scene->GetBase(0));
    b->SetSource("normal.qib");
    if (looks) {
      b->SetHoverSource("hover.qib");
      b->SetPressedSource("pressed.qib");
      b->SetClickedSource("clicked.qib");
    }
    return b;
  }
  // Pointer over (x, y), then the item's move handler.
  void PointAt(TVeskButton* b, int32_t x, int32_t y) {
    scene->GetBase(0)->SetPointerPos({x, y});
    b->MouseMove();
  }
  // Gathers the event codes in queue order, so a test can compare the whole posted sequence at
  // once.
  std::vector<uint8_t> Codes() {
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < scene->GetEvents().Count(); ++i) out.push_back(scene->GetEvents().GetEvent(i)->EventCode);
    return out;
  }
};

TEST(Button, LooksWithoutPicturesAreNeverEntered) {
  ButtonRequest r("button_nolooks");
  TVeskButton* b = r.NewButton(false);
  EXPECT_EQ(b->GetCompoType(), kind::Button);
  EXPECT_EQ(b->GetListCount(), 4);
  r.PointAt(b, 5, 5);
  // The pointer is over the button, but list 1 is empty, so the look stays 0.
  EXPECT_EQ(b->GetListIndex(), 0);
  b->MouseLeftDown();
  EXPECT_EQ(b->GetListIndex(), 0);
  // The press is still tracked in the press phase, apart from the look that is shown.
  EXPECT_EQ(b->GetPressPhase(), 1);
  // A look file that is neither ".qib" nor ".vmx" loads nothing.
  b->SetHoverSource("hover.png");
  EXPECT_EQ(b->GetList(1)->Count(), 0);
}

TEST(Button, ClickPlaysTheClickedLookOnceThenResumes) {
  ButtonRequest r("button_click");
  TVeskButton* b = r.NewButton();
  b->SetOnNotify("clicked");
  b->SetOnPlayEnd("ended");
  r.PointAt(b, 5, 5);
  // Pointing inside enters the hover look, and the surface becomes that look's first picture.
  EXPECT_EQ(b->GetListIndex(), 1);
  EXPECT_EQ(b->GetSurface(), b->GetList(1)->GetItem(0)->GetPicture());
  b->MouseLeftDown();
  EXPECT_EQ(b->GetListIndex(), 2);
  // Pressing also sets bit 4 in the base's button flags.
  EXPECT_EQ(r.scene->GetBase(0)->GetButtonFlags() & 4, 4);
  b->MouseLeftUp();
  // Releasing inside starts the clicked look and posts OnNotify at once, before the look has
  // played.
  EXPECT_EQ(b->GetListIndex(), 3);
  EXPECT_EQ(r.Codes(), (std::vector<uint8_t>{evt::OnNotify}));
  // Requests while clicked wait for the end of the look.
  r.PointAt(b, 5, 5);
  // While look 3 plays, a requested index is kept as the resume state instead of being shown.
  b->SetListIndex(2);
  EXPECT_EQ(b->GetListIndex(), 3);
  EXPECT_EQ(b->GetResumeState(), 2);
  // A later request replaces the stored one, so the button resumes at 1, not 2.
  b->SetListIndex(1);
  int ticks = 0;
  while (b->GetListIndex() == 3 && ticks < 100) {
    // Tick returns false while the button lives on; only an auto-scrapped button reports true.
    EXPECT_FALSE(b->Tick());
    ++ticks;
  }
  EXPECT_LT(ticks, 100);
  EXPECT_EQ(b->GetListIndex(), 1);
  // OnPlayEnd follows when the clicked look runs out.
  EXPECT_EQ(r.Codes(), (std::vector<uint8_t>{evt::OnNotify, evt::OnPlayEnd}));
}

TEST(Button, ReleaseOutsidePostsNothing) {
  ButtonRequest r("button_outside");
  TVeskButton* b = r.NewButton();
  b->SetOnNotify("clicked");
  r.PointAt(b, 5, 5);
  b->MouseLeftDown();
  r.PointAt(b, 50, 40);  // dragged off: the normal look while pressed
  EXPECT_EQ(b->GetListIndex(), 0);
  r.PointAt(b, 5, 5);
  EXPECT_EQ(b->GetListIndex(), 2);
  // The pointer moves without a call to MouseMove, so only the release sees it outside.
  r.scene->GetBase(0)->SetPointerPos({50, 40});
  b->MouseLeftUp();
  // A release outside the 20 x 10 button at the origin returns to the normal look and clears the
  // press without posting OnNotify.
  EXPECT_EQ(b->GetListIndex(), 0);
  EXPECT_EQ(b->GetPressPhase(), 0);
  EXPECT_EQ(r.scene->GetEvents().Count(), 0);
}

TEST(Button, AutoScrapWithoutClickedLookEndsOnTheNextTick) {
  ButtonRequest r("button_scrap");
  TVeskButton* b = r.NewButton(false);
  b->SetAutoScrap(true);
  r.scene->GetBase(0)->SetPointerPos({5, 5});
  b->MouseLeftDown();
  b->MouseLeftUp();
  // With no clicked look, auto scrap sets the press phase to -1 on release, and the next Tick
  // returns true so the button is freed.
  EXPECT_EQ(b->GetPressPhase(), -1);
  EXPECT_TRUE(b->Tick());
  // With a clicked look it is freed at the look's end instead.
  TVeskButton* c = r.NewButton();
  c->SetAutoScrap(true);
  // RunClick drives a click without the pointer and enters look 3 at once.
  c->RunClick();
  EXPECT_EQ(c->GetListIndex(), 3);
  bool done = false;
  for (int i = 0; i < 100 && !done; ++i) done = c->Tick();
  EXPECT_TRUE(done);
}

TEST(Button, KeysClick) {
  ButtonRequest r("button_keys");
  TVeskButton* b = r.NewButton();
  b->SetOnNotify("n");
  // Enter (13) and space (32) each click and post OnNotify, while 65 posts nothing, so two codes
  // are expected.
  for (int32_t key : {13, 32, 65}) {
    r.Keys().Repeat(key);
    b->KeyRepeat();
  }
  EXPECT_EQ(r.Codes(), (std::vector<uint8_t>{evt::OnNotify, evt::OnNotify}));
}

TEST(Button, RadioGroups) {
  ButtonRequest r("button_group");
  TVeskButton* lone = r.NewButton();
  lone->SetSelected(true);  // no group: refused
  EXPECT_FALSE(lone->GetSelected());
  EXPECT_EQ(lone->GetListIndex(), 0);
  TVeskButton* a = r.NewButton();
  TVeskButton* b = r.NewButton();
  // Selection needs a group index other than 0, as the lone button shows.
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  a->SetSelected(true);
  // A selected group button shows the pressed look 2.
  EXPECT_EQ(a->GetListIndex(), 2);
  // Clicking b selects it and releases a, which drops back to look 0.
  b->RunClick();
  EXPECT_TRUE(b->GetSelected());
  EXPECT_FALSE(a->GetSelected());
  EXPECT_EQ(a->GetListIndex(), 0);
  EXPECT_EQ(b->GetListIndex(), 2);
  b->RunClick();  // a held group button stays down
  EXPECT_TRUE(b->GetSelected());
  // AllowAllUp is shared across the group: setting it on b reads back on a.
  b->SetAllowAllUp(true);
  EXPECT_TRUE(a->GetAllowAllUp());
  // Only with AllowAllUp can a click on the held button leave the whole group up.
  b->RunClick();
  EXPECT_FALSE(b->GetSelected());
  EXPECT_FALSE(a->GetSelected());
  // Releasing a group button keeps its look.
  a->SetSelected(true);
  r.scene->GetBase(0)->SetPointerPos({50, 40});
  // A release outside brings an ungrouped button back to look 0, as shown above, but a selected
  // group button keeps look 2.
  a->MouseLeftUp();
  EXPECT_EQ(a->GetListIndex(), 2);
}

TEST(Button, CaptionIsCentredAndShiftedWhenPressed) {
  ButtonRequest r("button_caption");
  TVeskButton* b = r.NewButton();
  b->SetLeft(10);
  b->SetTop(20);
  b->SetFloatZoomX(5);  // 100 x 30 in every look
  b->SetFloatZoomY(3);
  TKwLabelDIB* label = b->GetCaption().GetLabel(0);
  label->Width = 41;
  label->Height = 14;
  b->SetListIndex(1);  // the new look takes the scaled size
  ASSERT_EQ(b->GetWidth(), 100);
  ASSERT_EQ(b->GetHeight(), 30);
  // The caption is centred: X = 10 + (100 - 41) / 2 = 10 + 29 = 39 and Y = 20 + (30 - 14) / 2 = 20
  // + 8 = 28.
  EXPECT_EQ(b->GetCaptionOrigin(), (TPoint{39, 28}));
  b->SetListIndex(2);
  // The pressed look 2 shifts the caption one pixel right and one pixel down.
  EXPECT_EQ(b->GetCaptionOrigin(), (TPoint{40, 29}));
  b->SetListIndex(0);
  EXPECT_EQ(b->GetCaptionOrigin(), (TPoint{39, 28}));
  // Odd differences truncate toward zero, also for a caption wider than
  // the button.
  label->Width = 103;
  // (100 - 103) / 2 truncates to -1, so X is 9; flooring would give 8.
  EXPECT_EQ(b->GetCaptionOrigin().X, 10 - 1);
}

TEST(Button, CaptionDrawsInsideThePicture) {
  ButtonRequest r("button_drawcaption");
  TVeskButton* b = r.NewButton();
  b->SetBounds(4, 4, 40, 20);  // the picture stretched to the button
  r.scene->Draw();
  const int32_t blue = r.Px(0xFF0000);
  int32_t before = 0;
  for (int32_t y = 4; y < 24; ++y)
    for (int32_t x = 4; x < 44; ++x) before += r.Pixel(x, y) == blue;
  // Before any text, each of the 40 x 20 pixels inside the button is the stretched normal picture.
  EXPECT_EQ(before, 40 * 20);
  b->SetFontColor(0xFFFFFF);
  b->SetText("OK");
  r.scene->Draw();
  int32_t lit = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const int32_t p = r.Pixel(x, y);
      const bool inside = x >= 4 && x < 44 && y >= 4 && y < 24;
      if (!inside) {
        // The caption never draws outside the button's rectangle, so every pixel there stays base
        // grey.
        ASSERT_EQ(p, r.Px(0x808080)) << x << "," << y;
      }
      lit += inside && p != blue;
    }
  // At least one pixel inside must change colour for the text to count as drawn.
  EXPECT_GT(lit, 0);
}

TEST(Button, RecordRoundTrip) {
  ButtonRequest r("button_record");
  TVeskButton* a = r.NewButton();
  a->SetOnNotify("note");
  a->SetOnIdle("idle");
  a->SetFontHeight(20);
  a->SetFontColor(0x123456);
  a->SetAntiAlias(false);
  a->SetText("not stored");
  a->SetGroupIndex(3);
  a->SetSelected(true);
  TMemoryStream m;
  a->SaveToStream(m);
  m.SetPosition(0);
  // The loading button has no look sources of its own, so the checks below can only pass from the
  // record.
  TVeskButton* b = r.NewButton(false);
  b->LoadFromStream(m, kNewestRecordVersion);
  // The load consumes exactly the bytes that the save wrote.
  EXPECT_EQ(m.GetPosition(), m.GetSize());
  EXPECT_EQ(b->GetHoverSource(), "hover.qib");
  EXPECT_EQ(b->GetPressedSource(), "pressed.qib");
  EXPECT_EQ(b->GetClickedSource(), "clicked.qib");
  EXPECT_EQ(b->GetGroupIndex(), 3);
  EXPECT_EQ(b->GetOnNotify(), "note");
  EXPECT_EQ(b->GetOnIdle(), "idle");
  EXPECT_EQ(b->GetFontHeight(), 20);
  EXPECT_EQ(b->GetFontColor(), 0x123456);
  EXPECT_FALSE(b->GetAntiAlias());
  // The text is not part of the record and loads empty.
  EXPECT_EQ(b->GetText(), "");
  EXPECT_TRUE(b->GetSelected());
  // Selection with group 3 survives, and the load puts the button straight into look 2, with that
  // look's first picture as its surface.
  EXPECT_EQ(b->GetListIndex(), 2);
  EXPECT_EQ(b->GetSurface(), b->GetList(2)->GetItem(0)->GetPicture());
}

TEST(Button, OlderRecordsByVersion) {
  ButtonRequest r("button_old");
  // A label list with font size 20 and its colour, copied into the record only from version 137
  // on.
  TMemoryStream style;
  TKwLabelList styled;
  styled.SetFontSize(20);
  styled.Color = 0x123456;
  styled.SaveToStream(style);
  // Each gate is straddled: 103 and 104 for the idle event and the clicked look, 136 and 137 for
  // the font style.
  for (int32_t version : {103, 104, 136, 137}) {
    SCOPED_TRACE(version);
    TMemoryStream m;
    test::WriteOldImages(m, version, "old" + std::to_string(version), "normal.qib");
    WriteStreamString(m, "hover.qib");
    WriteStreamString(m, "pressed.qib");
    WriteStreamInteger(m, 0);
    WriteStreamByte(m, 1);  // selected, refused without a group
    WriteStreamByte(m, 0);
    WriteStreamString(m, "note");
    if (version >= 104) {
      WriteStreamString(m, "idle");
      WriteStreamString(m, "clicked.qib");
    }
    if (version >= 137) {
      style.SetPosition(0);
      CopyStream(m, style, 0);
    }
    m.SetPosition(0);
    TVeskButton* b = r.NewButton(false);
    b->LoadFromStream(m, version);
    EXPECT_EQ(m.GetPosition(), m.GetSize());
    EXPECT_EQ(b->GetHoverSource(), "hover.qib");
    EXPECT_EQ(b->GetOnNotify(), "note");
    EXPECT_EQ(b->GetOnIdle(), version >= 104 ? "idle" : "");
    EXPECT_EQ(b->GetClickedSource(), version >= 104 ? "clicked.qib" : "");
    // Without the style block the font falls back to height 12 and white.
    EXPECT_EQ(b->GetFontHeight(), version >= 137 ? 20 : 12);
    EXPECT_EQ(b->GetFontColor(), version >= 137 ? 0x123456 : 0xFFFFFF);
    EXPECT_EQ(b->GetFontName(), "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e");
    // The selected byte is read but refused, because the stored group is 0, so look 0 stays.
    EXPECT_FALSE(b->GetSelected());
    EXPECT_EQ(b->GetListIndex(), 0);
    EXPECT_EQ(b->GetIndex(), 0);
  }
}

// A picture request's scene: read from its record, a selected group
// button shows its pressed look on the 32-bit scene surface.
TEST(Button, SceneFromItsRecordDraws) {
  ButtonRequest r("button_scene");
  TVeskButton* a = r.NewButton();
  TVeskButton* b = r.NewButton();
  a->SetLeft(3);
  a->SetTop(4);
  b->SetLeft(30);
  b->SetTop(20);
  a->SetGroupIndex(2);
  b->SetGroupIndex(2);
  // Only b is selected, so a draws its normal look and b its pressed look.
  b->SetSelected(true);
  TMemoryStream record;
  // The whole scene is saved and read into a fresh base list, so the pixels checked come from the
  // record alone.
  r.scene->SaveToStream(record);
  record.SetPosition(0);
  auto scene = NewObject<TVeskBaseList>();
  scene->LoadFromStream(record, kNewestRecordVersion);
  // Only the two buttons count as items.
  ASSERT_EQ(scene->GetItemCount(), 2);
  scene->Draw();
  TCustomDIBX* s = scene->GetSceneSurface();
  ASSERT_EQ(s->GetBitCount(), 32);
  const int32_t normal = s->ColorToPixel(0xFF0000), pressed = s->ColorToPixel(0x0000FF);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      int32_t want = s->ColorToPixel(0x808080);
      // Each 20 x 10 button rectangle must hold exactly its look's colour, and every other pixel
      // the base grey.
      if (x >= 3 && x < 23 && y >= 4 && y < 14) want = normal;
      if (x >= 30 && x < 50 && y >= 20 && y < 30) want = pressed;
      ASSERT_EQ(s->GetPixel(x, y), want) << x << "," << y;
    }
}

}  // namespace
}  // namespace vesk
