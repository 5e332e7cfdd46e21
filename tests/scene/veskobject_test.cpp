/*
 * Tests the base scene object: its saved record and how older versions read less of it, automatic
 * naming and how taking a held name displaces its holder, neutral property defaults with their
 * real-number views, and pointer input posting events to the scene's queue. The input test places
 * a control under a base and checks that posted events carry the pointer position relative to the
 * control.
 */
#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "base/streamfields.h"
#include "platform/exceptions.h"
#include "scene/timerlist.h"
#include "scenefixtures.h"

namespace vesk {
namespace {

using test::MakeScene;
using test::TTestControl;
using test::TTickItem;

TEST(VeskObjectRecord, WritesNewestFormAndReadsByVersion) {
  auto obj = NewObject<TVeskObject>();
  obj->SetName("ab");
  obj->SetOrder(5);
  obj->SetSubOrder(3);
  obj->SetTag("t");
  const std::string expected("\x02\0\0\0ab\x05\0\0\0\x03\0\0\0\x01\0\0\0t", 19);
  ASSERT_EQ(test::Saved(*obj), expected);

  TBorrowedMemoryStream in(expected.data(), expected.size());
  auto back = NewObject<TVeskObject>();
  // Version 120 reads the whole record, name, order, sub-order and tag, and stops at its end.
  back->LoadFromStream(in, 120);
  EXPECT_EQ(back->GetName(), "ab");
  EXPECT_EQ(back->GetOrder(), 5);
  EXPECT_EQ(back->GetSubOrder(), 3);
  EXPECT_EQ(back->GetTag(), "t");
  EXPECT_EQ(in.GetPosition(), 19);

  TBorrowedMemoryStream old(expected.data(), expected.size());
  auto v103 = NewObject<TVeskObject>();
  // Version 103 reads only the name and the order from the same bytes, so the sub-order and tag
  // keep their defaults of 0 and empty.
  v103->LoadFromStream(old, 103);
  EXPECT_EQ(old.GetPosition(), 10);  // name and Priority only
  EXPECT_EQ(v103->GetOrder(), 5);
  EXPECT_EQ(v103->GetSubOrder(), 0);
  EXPECT_EQ(v103->GetTag(), "");

  // Twelve bytes end inside the record, so reading at version 120 throws EReadError.
  TBorrowedMemoryStream cut(expected.data(), 12);
  EXPECT_THROW(NewObject<TVeskObject>()->LoadFromStream(cut, 120), EReadError);
}

TEST(VeskObjectNames, AutoNamesAndDisplacement) {
  auto scene = MakeScene();
  auto* a = NewSceneItem<TTickItem>(scene.get());
  auto* b = NewSceneItem<TTickItem>(scene.get());
  // Unnamed scene items are named object0 and object1 in the order they are made, and each joins
  // the scene's item list.
  EXPECT_EQ(a->GetName(), "object0");
  EXPECT_EQ(b->GetName(), "object1");
  EXPECT_EQ(scene->GetItemCount(), 2);

  // A non-visual object taking a held name displaces the holder.
  b->SetName("object0");
  EXPECT_EQ(b->GetName(), "object0");
  // Unlike a control, whose earlier holder is renamed with a suffix, the displaced non-visual item
  // loses its name and is marked for deletion while still reachable.
  EXPECT_EQ(a->GetName(), "");
  EXPECT_TRUE(a->IsDeleting());
  EXPECT_FALSE(b->IsDeleting());
}

TEST(VeskObjectProperties, NeutralDefaultsAndFloatViews) {
  auto obj = NewObject<TVeskObject>();
  // The defaults are neutral: zoom 256 reads as the real zoom 1.0, the colour is white, index,
  // menu value and border colour are -1, and an item is enabled.
  EXPECT_EQ(obj->GetZoomX(), 256);
  EXPECT_EQ(obj->GetColor(), 0xffffff);
  EXPECT_EQ(obj->GetIndex(), -1);
  EXPECT_EQ(obj->GetMenuValue(), -1);
  EXPECT_EQ(obj->GetBorderColor(), -1);
  EXPECT_EQ(obj->GetPlayState(), 2);
  EXPECT_TRUE(obj->GetRewindOnLoad());
  EXPECT_TRUE(obj->GetItemEnabled(3));
  TRect extra;
  obj->GetExtraRect(extra);
  EXPECT_EQ(extra, Bounds(0, 0, 1, 1));
  EXPECT_EQ(obj->GetFloatZoomX(), 1.0L);

  TTestControl c;
  c.SetFloatAngle(std::numbers::pi_v<long double>);
  // The real angle maps a full turn to 255: pi gives 127.5, whose fraction is dropped to leave
  // 127, and 255 reads back as 2 pi.
  EXPECT_EQ(c.GetAngle(), 127);
  c.SetAngle(255);
  EXPECT_EQ(c.GetFloatAngle(), 2.0L * std::numbers::pi_v<long double>);
  // Out-of-range reals stop at the ends of the integer range.
  c.SetFloatAngle(std::numeric_limits<long double>::infinity());
  EXPECT_EQ(c.GetAngle(), std::numeric_limits<int32_t>::max());

  // The picture items' size-dirty pair is the image-flag pair under its other name.
  struct TFlagged : TVeskObject {
    bool Flag = false;
    bool GetImageFlag() override { return Flag; }
    void SetImageFlag(bool v) override { Flag = v; }
  } flagged;
  EXPECT_FALSE(flagged.GetSizeDirty());
  flagged.SetSizeDirty(true);
  EXPECT_TRUE(flagged.Flag);
  EXPECT_TRUE(flagged.GetSizeDirty());
}

TEST(VeskObjectInput, PointerEventsCarryRelativePosition) {
  auto scene = MakeScene();
  TVeskBase* base = scene->GetBase(0);
  auto* c = test::AddControl(*scene, base, "btn", Bounds(10, 20, 30, 30));
  c->SetOnLBtnDown("down");
  c->SetOnMouseIn("in");
  // The pointer at (15, 27) lies 5 right of and 7 below the control's corner at (10, 20); these
  // become the event's two arguments.
  base->SetPointerPos(TPoint{15, 27});
  c->MouseLeftDown();
  c->MouseLeftDown();  // pending: not posted twice
  c->MouseIn();
  TTimerList& q = scene->GetEvents();
  ASSERT_EQ(q.Count(), 2);
  EXPECT_EQ(q.GetEvent(0)->EventCode, 36);
  EXPECT_EQ(q.GetEvent(0)->Label, "down");
  ASSERT_EQ(q.GetEvent(0)->Args.Count(), 2);
  EXPECT_EQ(q.GetEvent(0)->Args[0], "5");
  EXPECT_EQ(q.GetEvent(0)->Args[1], "7");
  EXPECT_EQ(q.GetEvent(1)->EventCode, 103);
  // Pressing sets bit 4 of the base's button flags, and MouseLeftUp clears it again.
  EXPECT_EQ(base->GetButtonFlags() & 4, 4);
  c->MouseLeftUp();
  EXPECT_EQ(base->GetButtonFlags() & 4, 0);
  // A base posts no button-down events.
  base->SetOnLBtnDown("base");
  base->MouseLeftDown();
  EXPECT_EQ(q.Count(), 2);
}

}  // namespace
}  // namespace vesk
