/*
 * Tests the scene's event queue: finding events by target and event code, dropping a freed item's
 * events while keeping those marked Keep, and saving and reading the queue at the newest and at an
 * older record version. Each test builds a scene with MakeScene and posts events to items created
 * in it, reading them back through GetEvent.
 */
#include <gtest/gtest.h>

#include "base/lists.h"
#include "base/streamfields.h"
#include "platform/exceptions.h"
#include "scene/timerlist.h"
#include "scenefixtures.h"

namespace vesk {
namespace {

using test::MakeScene;
using test::TTickItem;

TEST(EventQueue, FindAndRemoveByTarget) {
  auto scene = MakeScene();
  TTimerList& q = scene->GetEvents();
  auto* item = NewSceneItem<TTickItem>(scene.get());
  auto* other = NewSceneItem<TTickItem>(scene.get());
  // FindEvent gives the index of an event matching both the target and the code, or -1 when none
  // does; the same target with another code does not match.
  EXPECT_EQ(q.FindEvent(item, 113), -1);
  q.PostEvent(item, "a", 113);
  EXPECT_EQ(q.FindEvent(item, 113), 0);
  EXPECT_EQ(q.FindEvent(item, 33), -1);
  q.PostEvent(other, "b", 33);
  q.PostEvent(item, "c", 33);
  q.PostEvent(other, "d", 33);
  // PostEvent returns the new event's index, which is used here to set Keep on that event
  // directly.
  int32_t kept = q.PostEvent(item, "e", 43);
  q.GetEvent(kept)->Keep = 1;
  // Freeing the item drops its events whose Keep is 0 and leaves the rest in their posted order,
  // so of a, b, c, d and e only b, d and e remain.
  item->DetachAndFree();
  ASSERT_EQ(q.Count(), 3);
  EXPECT_EQ(q.GetEvent(0)->Label, "b");
  EXPECT_EQ(q.GetEvent(1)->Label, "d");
  // A kept event stays, without its freed target.
  EXPECT_EQ(q.GetEvent(2)->Label, "e");
  EXPECT_EQ(q.GetEvent(2)->Target, nullptr);
}

TEST(EventQueue, RecordRoundTripAndOldKeepByte) {
  auto scene = MakeScene();
  TTimerList& q = scene->GetEvents();
  auto* item = NewSceneItem<TTickItem>(scene.get());
  item->SetName("it");
  TArrayString args;
  args.Add("x");
  q.PostEvent(item, "lbl", 33, &args);
  TTickItem outsider;  // never in the scene's items
  q.PostEvent(&outsider, "out", 35);
  const std::string bytes = test::Saved(q);
  const std::string expected = std::string("\x02\0\0\0", 4) +                        //
                               std::string("\x03\0\0\0lbl\x02\0\0\0it\x21", 14) +    //
                               std::string("\0\0\0\0\x01\0\0\0\x01\0\0\0x", 13) +    //
                               std::string("\x03\0\0\0out\0\0\0\0\x23", 12) +        //
                               std::string("\0\0\0\0\0\0\0\0", 8);
  EXPECT_EQ(bytes, expected);
  q.Clear();

  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  q.LoadFromStream(in, kNewestRecordVersion);
  ASSERT_EQ(q.Count(), 2);
  EXPECT_EQ(q.GetEvent(0)->Target, item);
  EXPECT_EQ(q.GetEvent(0)->Args[0], "x");
  // The item's event gets the item back as its target, while the outsider's event comes back with
  // none.
  EXPECT_EQ(q.GetEvent(1)->Target, nullptr);

  TMemoryStream old;
  WriteStreamInteger(old, 1);
  WriteStreamString(old, "k");
  WriteStreamString(old, "");
  WriteStreamByte(old, 43);
  WriteStreamByte(old, 5);  // Keep as a byte before version 114
  WriteStreamInteger(old, 0);
  old.SetPosition(0);
  // At version 113 Keep is read as a single byte; the nonzero byte 5 comes back as Keep 1, and the
  // reader stops exactly at the end of the stream.
  q.LoadFromStream(old, 113);
  ASSERT_EQ(q.Count(), 1);
  EXPECT_EQ(q.GetEvent(0)->Keep, 1);
  EXPECT_EQ(old.GetPosition(), old.GetSize());

  TMemoryStream many;
  WriteStreamInteger(many, 1000000);
  many.SetPosition(0);
  // A count of a million events with no bytes behind it is refused with EReadError instead of
  // being read.
  EXPECT_THROW(q.LoadFromStream(many, kNewestRecordVersion), EReadError);
}

}  // namespace
}  // namespace vesk
