/*
 * Tests a scene embedded in a host control, whose bases take the host's position and draw on the
 * outer scene's surface, plus small list helpers.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "base/lists.h"
#include "scene/padorovariants.h"
#include "scenefixtures.h"

namespace vesk {
namespace {

TEST(EmbeddedScene, BasesStandWhereTheHostStands) {
  auto outer = test::MakeScene(100, 100);
  TVeskBase* outerBase = outer->GetBase(0);
  auto* host = test::AddControl(*outer, outerBase, "host", Bounds(30, 40, 20, 20));
  auto inner = NewObject<TVeskBaseListPadoro>();
  inner->HostItem = host;
  auto* b0 = dynamic_cast<TVeskBasePadoro*>(inner->GetBase(0));
  ASSERT_NE(b0, nullptr);
  inner->SetWidth(10);
  inner->SetHeight(10);
  EXPECT_EQ(b0->GetLeft(), 30);
  EXPECT_EQ(b0->GetTop(), 40);
  EXPECT_EQ(b0->GetCanvas(), outer->GetSceneSurface());
  outerBase->GetDirtyRects().Clear();
  b0->GetDirtyRects().Clear();
  b0->AddDirtyRect(Rect(0, 0, 100, 100));
  ASSERT_EQ(b0->GetDirtyRects().Count(), 1);
  // The 100x100 area is clipped to the 10x10 base placed at the host's (30,40) and forwarded
  // unchanged to the outer base.
  EXPECT_EQ(b0->GetDirtyRects().GetRect(0), Bounds(30, 40, 10, 10));
  ASSERT_EQ(outerBase->GetDirtyRects().Count(), 1);
  EXPECT_EQ(outerBase->GetDirtyRects().GetRect(0), Bounds(30, 40, 10, 10));
  // The host's clip cuts the area.
  host->SetClipWidth(5);
  host->SetClipHeight(5);
  b0->GetDirtyRects().Clear();
  b0->AddDirtyRect(Rect(0, 0, 100, 100));
  EXPECT_EQ(b0->GetDirtyRects().GetRect(0), Bounds(30, 40, 5, 5));
  // A host at the far end of the coordinates keeps the part that exists.
  host->SetClipWidth(0);
  // The left is 3 short of INT32_MAX, so the area is clamped to right INT32_MAX, 3 wide, with
  // bottom 40 plus 10, which is 50.
  host->SetLeft(INT32_MAX - 3);
  b0->GetDirtyRects().Clear();
  b0->AddDirtyRect(Rect(INT32_MAX - 10, 0, INT32_MAX, 100));
  ASSERT_EQ(b0->GetDirtyRects().Count(), 1);
  EXPECT_EQ(b0->GetDirtyRects().GetRect(0), Rect(INT32_MAX - 3, 40, INT32_MAX, 50));
  // Clear makes plain bases again.
  inner->Clear();
  EXPECT_EQ(dynamic_cast<TVeskBasePadoro*>(inner->GetBase(0)), nullptr);
}

TEST(ListHelpers, AddUniqueRemoveAndClipData) {
  std::vector<int*> list;
  int a = 0, b = 0;
  ListAddUnique(list, &a);
  ListAddUnique(list, &b);
  // Adding a pointer that is already present changes nothing, and removing an absent one is a
  // no-op.
  ListAddUnique(list, &a);
  EXPECT_EQ(list, (std::vector<int*>{&a, &b}));
  ListRemove(list, &a);
  ListRemove(list, &a);
  EXPECT_EQ(list, (std::vector<int*>{&b}));

  std::vector<std::unique_ptr<TClipData>> clips;
  // AddClipData appends a new entry and returns it; plain and opaque rectangles are kept in
  // separate lists.
  TClipData* d = AddClipData(clips);
  d->AddRect(Rect(0, 0, 1, 1));
  d->AddOpaqueRect(Rect(1, 1, 2, 2));
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0]->Rects.size(), 1u);
  EXPECT_EQ(clips[0]->OpaqueRects[0], Rect(1, 1, 2, 2));
}

}  // namespace
}  // namespace vesk
