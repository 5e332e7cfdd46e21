/*
 * Exercises the image item the factory builds for kind::Images: choosing a frame source by file
 * extension, stepping frames on Tick with or without repeat, ending play with an OnPlayEnd event
 * or an auto-scrap, and saving and reloading its record. Each test writes .qib files through a
 * PictureRequest, creates the item with NewImages and calls SetSource before ticking.
 */
#include "items/images.h"

#include <gtest/gtest.h>

#include "items/imagelist.h"
#include "items/picturefixtures.h"
#include "platform/streams.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"

namespace vesk {
namespace {

// Builds the item through the factory and hangs it under the scene's first base, so its events
// reach that scene's event list; the EXPECT reports a factory that returned another type.
TVeskImages* NewImages(test::PictureRequest& r) {
  auto* item = dynamic_cast<TVeskImages*>(CreateItem(r.scene.get(), kind::Images));
  EXPECT_NE(item, nullptr);
  item->SetParent(r.scene->GetBase(0));
  return item;
}

TEST(Images, SourceByExtension) {
  test::PictureRequest r("images_source");
  r.WriteQuib("a.qib", {100, 100}, 6, 3);
  r.WriteQuib("p.png", {100});
  TVeskImages* item = NewImages(r);
  EXPECT_EQ(item->GetCompoType(), kind::Images);
  EXPECT_EQ(item->GetIndex(), -1);
  item->SetSource("A.QIB");  // capitals load like .qib
  EXPECT_EQ(item->GetCount(), 2);
  EXPECT_EQ(item->GetIndex(), 0);
  ASSERT_NE(item->GetSurface(), nullptr);
  EXPECT_EQ(item->GetWidth(), 6);
  EXPECT_EQ(item->GetHeight(), 3);
  // Only a .qib source loads frames: the .png, though written, leaves no frames and a 0 by 0 size.
  item->SetSource("p.png");
  EXPECT_EQ(item->GetCount(), 0);
  EXPECT_EQ(item->GetWidth(), 0);
  EXPECT_EQ(item->GetHeight(), 0);
}

TEST(Images, FramesStepAndRepeat) {
  test::PictureRequest r("images_step");
  r.WriteQuib("two.qib", {100, 100});
  r.WriteQuib("three.qib", {20, 20, 20});
  TVeskImages* item = NewImages(r);
  item->SetRepeat(true);
  item->SetSource("two.qib");
  // Lists of fewer than 3 frames start each frame with its full delay.
  std::vector<int32_t> changes;
  int32_t last = item->GetIndex();
  for (int tick = 1; tick <= 30; ++tick) {
    item->Tick();
    if (item->GetIndex() != last) changes.push_back(tick);
    last = item->GetIndex();
  }
  // With delays of 100 and a step of 16, the first change comes after 7 ticks (112 > 100); the 12
  // left over is dropped, so the changes fall every 7 ticks.
  EXPECT_EQ(changes, (std::vector<int32_t>{7, 14, 21, 28}));
  // Three or more: the overshoot carries over.
  item->SetSource("three.qib");
  EXPECT_EQ(item->GetTimeLeft(), 20);
  item->Tick();
  item->Tick();
  EXPECT_EQ(item->GetIndex(), 1);
  EXPECT_EQ(item->GetTimeLeft(), 8);  // 20 - 32 + 20
}

TEST(Images, PlayEndEventOrAutoScrap) {
  test::PictureRequest r("images_end");
  r.WriteQuib("a.qib", {16, 16});
  TVeskImages* item = NewImages(r);
  item->SetOnPlayEnd("ended");
  item->SetSource("a.qib");
  // Two frames of delay 16 without repeat finish within four ticks; Tick keeps returning false,
  // OnPlayEnd is queued and playing stops.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(item->Tick());
  ASSERT_GE(r.scene->GetEvents().Count(), 1);
  EXPECT_EQ(r.scene->GetEvents().GetEvent(0)->EventCode, evt::OnPlayEnd);
  EXPECT_FALSE(item->GetPlaying());
  TVeskImages* scrap = NewImages(r);
  scrap->SetAutoScrap(true);
  scrap->SetSource("a.qib");
  bool finished = false;
  // With AutoScrap set, a Tick within the same four reports the item finished.
  for (int i = 0; i < 4 && !finished; ++i) finished = scrap->Tick();
  EXPECT_TRUE(finished);
}

TEST(Images, OneRepeatingFrameNeverSpins) {
  test::PictureRequest r("images_one");
  r.WriteQuib("one.qib", {0});
  TVeskImages* item = NewImages(r);
  item->SetRepeat(true);
  item->SetSource("one.qib");
  // A single repeating frame of delay 0 must not loop inside a Tick: each call returns false and
  // the index stays at 0.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(item->Tick());
  EXPECT_EQ(item->GetIndex(), 0);
}

TEST(Images, RecordRoundTrip) {
  test::PictureRequest r("images_record");
  r.WriteQuib("a.qib", {100, 100, 100});
  TVeskImages* a = NewImages(r);
  a->SetRepeat(true);
  a->SetSource("a.qib");
  a->SetIndex(2);
  a->SetOnPlayEnd("end");
  a->SetOnIdle("idle");
  TMemoryStream m;
  // The record carries the source, index, repeat flag and event names, and loading must read
  // exactly the saved bytes.
  a->SaveToStream(m);
  m.SetPosition(0);
  TVeskImages* b = NewImages(r);
  b->LoadFromStream(m, kNewestRecordVersion);
  EXPECT_EQ(m.GetPosition(), m.GetSize());
  EXPECT_EQ(b->GetSource(), "a.qib");
  EXPECT_EQ(b->GetIndex(), 2);
  EXPECT_TRUE(b->GetRepeat());
  EXPECT_EQ(b->GetOnPlayEnd(), "end");
  EXPECT_EQ(b->GetOnIdle(), "idle");
  // The restored index also picks the surface: it is frame 2's picture in the loaded list.
  EXPECT_EQ(b->GetSurface(), b->GetCurrentList()->GetItem(2)->GetPicture());
}

}  // namespace
}  // namespace vesk
