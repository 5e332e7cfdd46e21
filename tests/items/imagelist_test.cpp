/*
 * Checks the frame list that loads .qib files from the picture cache: how AdvanceFrame spends each
 * frame's delay, how it treats out-of-range indexes, how it holds and frees its cache entry, and
 * how a frame's brightness builds a tinted copy of the cached picture. Each test writes its files
 * through a PictureRequest and loads them with LoadFromCache.
 */
#include "items/imagelist.h"

#include <gtest/gtest.h>

#include "items/picturefixtures.h"

namespace vesk {
namespace {

TEST(ImageList, AdvancesByTheFramesDelays) {
  test::PictureRequest r("imagelist_delays");
  r.WriteQuib("a.qib", {100, 100, 100});
  r.WriteQuib("b.qib", {1, 1, 1});
  TVeskImageList list;
  list.LoadFromCache(&list, "a.qib", false);
  ASSERT_EQ(list.Count(), 3);
  list.SetIndex(0);
  // SetIndex gives the frame its delay plus one: 101 for a delay of 100.
  EXPECT_EQ(list.GetTimeLeft(), 101);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(list.AdvanceFrame()) << i;
  // The numbers fit a step of 16 per call: six steps leave 5, the seventh overshoots by 11, and
  // frame 1 starts with 100 - 11 = 89.
  EXPECT_TRUE(list.AdvanceFrame());
  EXPECT_EQ(list.GetIndex(), 1);
  EXPECT_EQ(list.GetTimeLeft(), 89);
  // Short frames: one tick passes 1 and 2 and wraps to 0 with its full delay.
  list.LoadFromCache(&list, "b.qib", false);
  list.SetIndex(0);
  EXPECT_TRUE(list.AdvanceFrame());
  EXPECT_EQ(list.GetIndex(), 0);
  EXPECT_EQ(list.GetTimeLeft(), 1);
  EXPECT_EQ(list.GetItem(3), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
}

TEST(ImageList, OutOfRangeIndexesAndSmallLists) {
  test::PictureRequest r("imagelist_ranges");
  r.WriteQuib("one.qib", {100});
  TVeskImageList list;
  list.SetIndex(3);
  EXPECT_EQ(list.GetIndex(), -1);
  EXPECT_EQ(list.GetItem(list.GetIndex()), nullptr);
  EXPECT_FALSE(list.AdvanceFrame());
  list.LoadFromCache(&list, "one.qib", false);
  list.SetIndex(5);
  // On a one-frame list an index past the end lands on 0, while on the empty list above 3 gave -1.
  EXPECT_EQ(list.GetIndex(), 0);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(list.AdvanceFrame());
  // The list is a user of the cached file until it lets go.
  TQuibItem* item = list.GetCacheItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetUserCount(), 1);
  list.Clear();
  EXPECT_EQ(item->GetUserCount(), 0);
  EXPECT_EQ(list.GetCacheItem(), nullptr);
}

TEST(ImageList, TintedCopiesKeepTheirTransparency) {
  test::PictureRequest r("imagelist_tint");
  r.WriteQuib("k.qib", {100}, 4, 2, 24, 0x808080, 0x808080);
  // The two files differ only in the last argument, which gives k.qib a colour key.
  r.WriteQuib("p.qib", {100}, 4, 2, 24, 0x808080);
  TVeskImageList list;
  list.LoadFromCache(&list, "k.qib", false);
  TVeskImageData* frame = list.GetItem(0);
  TCustomDIBX* cached = frame->GetPicture();
  ASSERT_NE(cached->ColorKey, -1);
  frame->SetBrightness(-255);
  TCustomDIBX* dark = frame->GetPicture();
  ASSERT_NE(dark, cached);
  // Brightness -255 takes the 0x80 grey to black in a new picture and leaves the cached one as it
  // was.
  EXPECT_EQ(dark->GetPixel(1, 1), dark->ColorToPixel(0));
  EXPECT_EQ(dark->ColorKey, dark->GetPixel(1, 1));  // the key follows the tint
  frame->SetBrightness(0);
  EXPECT_EQ(frame->GetPicture(), cached);
  frame->SetBrightness(-255);
  frame->ReleasePicture();
  EXPECT_EQ(frame->GetPicture(), nullptr);
  frame->SetBrightness(-255);  // unchanged level: no rebuild
  EXPECT_EQ(frame->GetPicture(), nullptr);
  frame->Reload();
  ASSERT_NE(frame->GetPicture(), nullptr);
  list.LoadFromCache(&list, "p.qib", false);
  list.GetItem(0)->SetBrightness(64);
  TCustomDIBX* light = list.GetItem(0)->GetPicture();
  EXPECT_EQ(light->ColorKey, -1);
  // +64 raises 0x80 to 0xC0 in each channel, and a file without a key keeps ColorKey at -1.
  EXPECT_EQ(light->GetPixel(0, 0), light->ColorToPixel(0xC0C0C0));
}

}  // namespace
}  // namespace vesk
