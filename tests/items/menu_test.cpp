// The menu: the open and close requests, the animation of its height over
// the scene clock, the events of both, closing after a choice, on Escape,
// on a right click or a press elsewhere, removal once the closing events
// are gone, the menu list and the record.
#include "items/menu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "items/listmenufixtures.h"
#include "scene/sceneclock.h"

namespace vesk {
namespace {

using test::ListRequest;

constexpr int32_t kVkReturn = 13, kVkEscape = 27;

// The scene clock back at 0 after each test.
struct Clock {
  // CurrentTime is global, so a test that moves the clock must put it back or later tests start
  // from a moved clock.
  ~Clock() { CurrentTime = 0; }
};

// Each menu carries all four open and close scripts so that the queued event codes can be checked;
// with these arguments its open height is 5 * 12 = 60.
TVeskMenu* NewMenu(ListRequest& r) {
  TVeskMenu* m = r.NewList(5, 5);
  m->SetOnOpening("opening");
  m->SetOnOpened("opened");
  m->SetOnClosing("closing");
  m->SetOnClosed("closed");
  return m;
}

TEST(Menu, CreatedClosedAndListed) {
  ListRequest r("menu-create");
  TVeskMenu* m = NewMenu(r);
  EXPECT_EQ(m->GetOpenState(), 2);
  EXPECT_EQ(m->GetMenuState(), 0);
  EXPECT_EQ(m->GetHoverFillColor(), 0);
  EXPECT_FALSE(m->IsClosing());
  EXPECT_EQ(std::count(MenuList().begin(), MenuList().end(), m), 1);
  m->DetachAndFree();
  EXPECT_EQ(std::count(MenuList().begin(), MenuList().end(), m), 0);
}

// Open states 0 and 2 act at once, while 1 and 3 animate; a request that matches what the menu
// already is changes nothing and queues nothing.
TEST(Menu, OpenAndCloseAtOnce) {
  ListRequest r("menu-atonce");
  TVeskMenu* m = NewMenu(r);
  // Opening at once sets the full height and queues both opening events in the same call.
  m->SetOpenState(0);
  EXPECT_EQ(m->GetOpenState(), 0);
  EXPECT_EQ(m->GetHeight(), 5 * 12);
  EXPECT_EQ(r.Codes(), (std::vector<int32_t>{evt::OnOpening, evt::OnOpened}));
  r.Events().Clear();
  m->SetOpenState(1);  // already open: nothing
  EXPECT_EQ(m->GetOpenState(), 0);
  EXPECT_EQ(m->GetMenuState(), 0);
  EXPECT_EQ(r.Events().Count(), 0);
  m->SetOpenState(2);
  EXPECT_EQ(m->GetHeight(), 0);
  EXPECT_EQ(r.Codes(), (std::vector<int32_t>{evt::OnClosing, evt::OnClosed}));
  r.Events().Clear();
  m->SetOpenState(3);  // already closed: nothing
  EXPECT_EQ(m->GetOpenState(), 2);
  EXPECT_EQ(r.Events().Count(), 0);
}

TEST(Menu, OpensAndClosesOverItsDelay) {
  Clock clock;
  ListRequest r("menu-animate");
  TVeskMenu* m = NewMenu(r);
  // The delay is the animation's length in clock units.
  m->SetDelay(400);
  m->SetRowCount(70);  // full height 60 + 140 = 200
  CurrentTime = 1000;
  m->SetOpenState(1);
  // A requested open waits as menu state 100 until ticks start it, so this first tick leaves the
  // height at 0 and returns false.
  EXPECT_EQ(m->GetMenuState(), 100);
  EXPECT_FALSE(m->Tick());
  EXPECT_EQ(m->GetHeight(), 0);
  EXPECT_EQ(m->GetFullHeight(), 200);
  EXPECT_EQ(m->GetOrigHeight(), 200);
  EXPECT_EQ(r.Codes(), std::vector<int32_t>{evt::OnOpening});
  // This tick takes 1000 as the start, so the height grows linearly: at 1100 it is 200 * 100 / 400
  // = 50.
  m->Tick();  // the animation's start
  CurrentTime = 1100;
  m->Tick();
  EXPECT_EQ(m->GetHeight(), 50);
  CurrentTime = 1400;
  m->Tick();
  EXPECT_EQ(m->GetHeight(), 200);
  EXPECT_EQ(m->GetMenuState(), 0);
  EXPECT_EQ(m->GetOpenState(), 1);  // keeps 1 after its animation
  EXPECT_EQ(r.Codes(), (std::vector<int32_t>{evt::OnOpening, evt::OnOpened}));
  r.Events().Clear();
  // The close starts on the next tick at 1400, so at 1500 the height is 200 - 200 * 100 / 400 =
  // 150, and at 1800 it is finished.
  m->SetOpenState(3);
  m->Tick();
  EXPECT_TRUE(m->IsClosing());
  CurrentTime = 1500;
  m->Tick();
  EXPECT_EQ(m->GetHeight(), 150);
  CurrentTime = 1800;
  EXPECT_FALSE(m->Tick());
  EXPECT_EQ(m->GetMenuState(), 302);
  EXPECT_EQ(r.Codes(), (std::vector<int32_t>{evt::OnClosing, evt::OnClosed}));
  // Tick returns true only once the menu's closing events have left the queue.
  EXPECT_FALSE(m->Tick());  // its events are still queued
  r.Events().Clear();
  EXPECT_TRUE(m->Tick());
}

// With the default delay, a clock moved back from 500 to 100 still finishes the open at the full
// height of 60.
TEST(Menu, AClockRunningBackwardsEndsAZeroDelayAnimation) {
  Clock clock;
  ListRequest r("menu-backwards");
  TVeskMenu* m = NewMenu(r);
  CurrentTime = 500;
  m->SetOpenState(1);
  m->Tick();
  m->Tick();
  CurrentTime = 100;
  m->Tick();
  EXPECT_EQ(m->GetMenuState(), 0);
  EXPECT_EQ(m->GetHeight(), 60);
}

TEST(Menu, AChoiceWithAutoScrapClosesAndWaitsForTheQueue) {
  ListRequest r("menu-autoscrap");
  TVeskMenu* m = NewMenu(r);
  m->SetOnSelect("sel");
  m->SetAutoScrap(true);
  m->SetOpenState(0);
  r.Events().Clear();
  m->SetHoverIndex(1);
  // With AutoScrap, a choice queues OnSelect and starts the close as menu state 300; two ticks
  // then finish it.
  m->SelectHovered();
  EXPECT_TRUE(m->IsClosing());
  EXPECT_EQ(m->GetMenuState(), 300);
  m->Tick();
  m->Tick();
  EXPECT_EQ(r.Codes(), (std::vector<int32_t>{evt::OnSelect, evt::OnClosing, evt::OnClosed}));
  // The OnClosing event carries no arguments.
  EXPECT_EQ(r.Events().GetEvent(1)->Args.Count(), 0);
  EXPECT_EQ(m->GetMenuState(), 302);
  EXPECT_FALSE(m->Tick());
  r.Events().Clear();
  EXPECT_TRUE(m->Tick());
  // A closing menu takes no more choices.
  m->MouseLeftDown();
  m->MouseLeftUp();
  EXPECT_EQ(r.Events().Count(), 0);
}

TEST(Menu, KeysChooseOrClose) {
  ListRequest r("menu-keys");
  TVeskMenu* m = NewMenu(r);
  m->SetOnSelect("sel");
  m->SetRClickScrap(true);
  m->SetOpenState(0);
  // The menu is reopened at once at 539 while it is still closing.
  m->SetOpenState(3);  // closing: keys do nothing at all
  m->SetHoverIndex(2);
  r.Events().Clear();
  r.keys->SetKeyPressed(kVkReturn, true);
  m->KeyRepeat();
  EXPECT_EQ(r.Events().Count(), 0);
  m->SetOpenState(0);
  r.Events().Clear();
  m->KeyRepeat();
  EXPECT_EQ(r.Codes(), std::vector<int32_t>{evt::OnSelect});
  EXPECT_EQ(m->GetIndex(), 2);
  r.keys->SetKeyPressed(kVkReturn, false);
  // Enter with no hovered item falls through to Escape.
  m->SetHoverIndex(-1);
  r.keys->SetKeyPressed(kVkReturn, true);
  r.keys->SetKeyPressed(kVkEscape, true);
  m->KeyRepeat();
  EXPECT_EQ(m->GetMenuState(), 10);
  m->Tick();
  EXPECT_EQ(m->GetOpenState(), 3);
  EXPECT_EQ(m->GetMenuState(), 200);
}

TEST(Menu, PressAndRightClickClose) {
  ListRequest r("menu-press");
  TVeskMenu* m = NewMenu(r);
  m->SetOnRBtnDown("right");
  m->SetOpenState(0);
  r.Events().Clear();
  m->MouseRightDown();  // without RClickScrap: the inherited event
  EXPECT_EQ(r.Codes(), std::vector<int32_t>{evt::OnRBtnDown});
  r.Events().Clear();
  m->SetRClickScrap(true);
  // With RClickScrap, a right click starts the close directly and queues no OnRBtnDown.
  m->MouseRightDown();
  EXPECT_EQ(m->GetOpenState(), 3);
  EXPECT_EQ(m->GetMenuState(), 200);
  EXPECT_EQ(r.Events().Count(), 0);

  TVeskMenu* other = NewMenu(r);
  // With ignore-mouse set to 1, Press does nothing; with 3, it requests the close as menu state
  // 10, and only once.
  other->SetIgnoreMouse(1);
  EXPECT_FALSE(other->Press());
  other->SetIgnoreMouse(3);
  EXPECT_TRUE(other->Press());
  EXPECT_EQ(other->GetMenuState(), 10);
  EXPECT_FALSE(other->Press());  // already closing
}

// Round trip: the reader consumes exactly the bytes written, the full height of 60 is laid out
// again, and saving gives the same bytes; a record cut short by 1 or 20 bytes throws EReadError.
TEST(Menu, RecordRoundTripsAndLaysOut) {
  ListRequest r("menu-record");
  TVeskMenu* a = NewMenu(r);
  a->SetDelay(250);
  a->SetHoverFillColor(-1);
  a->SetAutoScrap(true);
  a->SetFontHoverColor(0x00FF00);
  a->SetOpenState(0);
  const std::string bytes = test::Saved(*a);
  auto* b = dynamic_cast<TVeskMenu*>(CreateItem(r.scene.get(), kind::Menu));
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  b->LoadFromStream(in, kNewestRecordVersion);
  EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(b->GetDelay(), 250);
  EXPECT_EQ(b->GetHoverFillColor(), -1);
  EXPECT_TRUE(b->GetAutoScrap());
  EXPECT_EQ(b->GetOpenState(), 0);
  EXPECT_EQ(b->GetOnClosed(), "closed");
  EXPECT_EQ(b->GetFontHoverColor(), 0x00FF00);
  EXPECT_EQ(b->GetFullHeight(), 60);
  EXPECT_EQ(test::Saved(*b), bytes);
  for (size_t cut : {bytes.size() - 1, bytes.size() - 20}) {
    TBorrowedMemoryStream part(bytes.data(), cut);
    auto* c = dynamic_cast<TVeskMenu*>(CreateItem(r.scene.get(), kind::Menu));
    EXPECT_THROW(c->LoadFromStream(part, kNewestRecordVersion), EReadError) << cut;
  }
}

}  // namespace
}  // namespace vesk
