/*
 * Checks the box scene item through a 64 x 48 scene whose base layer is black. It covers the box's
 * factory defaults, how fill, border and alpha are drawn, the fill rectangles the box builds, the
 * fading copies it leaves while moving, and its record across record versions. BoxScene owns the
 * scene and makes boxes parented to base 0. The tests then call Draw or Tick on the scene and read
 * back pixels or items.
 */
#include "items/box.h"

#include <gtest/gtest.h>
#include <cstdint>

#include "base/lists.h"
#include "imaging/dibx.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/padorovariants.h"
#include "scene/veskbase.h"

namespace vesk {
namespace {

struct BoxScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();

  BoxScene() {
    scene->SetWidth(64);
    scene->SetHeight(48);
    // A black base means every pixel the box leaves alone reads as colour 0.
    scene->GetBase(0)->SetColor(0x000000);
  }
  TVeskBox* NewBox(TRect r, TColor colour) {
    auto* box = dynamic_cast<TVeskBox*>(CreateItem(scene.get(), kind::Box));
    box->SetParent(scene->GetBase(0));
    // Rect takes the right and bottom edges, and SetBounds takes width and height: Rect(10, 10,
    // 30, 30) becomes 20 x 20 at (10, 10).
    box->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    box->SetColor(colour);
    return box;
  }
  int32_t Pixel(int32_t x, int32_t y) { return scene->GetSceneSurface()->GetPixel(x, y); }
  // Expected colours are converted to the scene surface's format, so the comparisons hold at
  // whatever depth the scene uses.
  int32_t Px(TColor c) { return scene->GetSceneSurface()->ColorToPixel(c); }
};

TEST(Box, FactoryMakesBoxesWithTheirDefaults) {
  BoxScene s;
  TVeskObject* item = CreateItem(s.scene.get(), kind::Box);
  ASSERT_NE(dynamic_cast<TVeskBox*>(item), nullptr);
  EXPECT_EQ(item->GetCompoType(), kind::Box);
  EXPECT_EQ(item->GetAlpha(), 255);
  EXPECT_EQ(item->GetBorderWidth(), 0);
}

TEST(Box, DrawsByAlphaAndBorder) {
  struct Case {
    const char* what;
    TColor fill, borderColour;
    int32_t borderWidth, alpha;
    // A fill or border colour of -1 is not drawn. Alpha above 255 is additive, while 0 and 512
    // draw nothing.
    TColor edge, inside;  // expected at the corner and at the centre; -2: as a reference blend
  } cases[] = {
      {"opaque fill", 0x0000FF, 0, 0, 255, 0x0000FF, 0x0000FF},
      {"nothing to draw", -1, 0, 0, 255, 0x000000, 0x000000},
      {"border and fill", 0x0000FF, 0xFFFFFF, 2, 255, 0xFFFFFF, 0x0000FF},
      {"border alone", -1, 0x00FF00, 3, 255, 0x00FF00, 0x000000},
      {"border width without colour", 0x0000FF, -1, 2, 255, 0x000000, 0x0000FF},
      {"additive 300", 0xFFFFFF, 0, 0, 300, 0x2B2B2B, 0x2B2B2B},  // 255 * 44 >> 8
      {"alpha 0 draws nothing", 0xFFFFFF, 0, 0, 0, 0x000000, 0x000000},
      {"alpha 512 draws nothing", 0xFFFFFF, 0, 0, 512, 0x000000, 0x000000},
  };
  for (const auto& c : cases) {
    BoxScene s;
    TVeskBox* box = s.NewBox(Rect(10, 10, 30, 30), c.fill);
    box->SetBorderWidth(c.borderWidth);
    box->SetBorderColor(c.borderColour);
    box->SetAlpha(c.alpha);
    s.scene->Draw();
    EXPECT_EQ(s.Pixel(10, 10), s.Px(c.edge)) << c.what;
    EXPECT_EQ(s.Pixel(20, 20), s.Px(c.inside)) << c.what;
    // Pixel (30, 30) lies just past the box, since its right and bottom edges are exclusive.
    EXPECT_EQ(s.Pixel(30, 30), s.Px(0)) << c.what;
  }
}

// A box at alpha 100 must match TDIBX::FillRectAlpha of the same colour over black at the same
// depth.
TEST(Box, BlendMatchesTheSurfaceFill) {
  BoxScene s;
  TVeskBox* box = s.NewBox(Rect(0, 0, 16, 16), 0x3366CC);
  box->SetAlpha(100);
  s.scene->Draw();
  TDIBX ref;
  ref.SetSize(4, 4, s.scene->GetSceneSurface()->GetBitCount());
  ref.Clear(ref.ColorToPixel(0));
  ref.FillRectAlpha(Rect(0, 0, 4, 4), ref.ColorToPixel(0x3366CC), 100);
  EXPECT_EQ(s.Pixel(5, 5), ref.GetPixel(1, 1));
}

// BuildFillRects gives at most one record. Its OpaqueRects equal its Rects only when the drawing
// covers fully, which these cases expect at alpha 255.
TEST(Box, FillRectangles) {
  struct Case {
    const char* what;
    TColor fill, borderColour;
    int32_t borderWidth, alpha;
    std::vector<TRect> rects;
    bool opaque;
  } cases[] = {
      {"fill", 0x0000FF, 0, 0, 255, {Rect(10, 10, 30, 20)}, true},
      {"blended fill", 0x0000FF, 0, 0, 128, {Rect(10, 10, 30, 20)}, false},
      {"inset fill", 0x0000FF, -1, 2, 255, {Rect(12, 12, 28, 18)}, true},
      {"border alone",
       -1,
       0xFFFFFF,
       2,
       255,
       {Rect(10, 10, 30, 12), Rect(10, 18, 30, 20), Rect(10, 10, 12, 20), Rect(28, 10, 30, 20)},
       true},
      {"thick border alone", -1, 0xFFFFFF, 5, 255, {Rect(10, 10, 30, 15), Rect(10, 15, 30, 20)}, true},
      {"nothing", -1, 0xFFFFFF, 0, 255, {}, false},
      {"additive out of range", 0x0000FF, 0, 0, 600, {}, false},
      // A border width of a damaged film: the edges stop at the integer range.
      {"huge border alone", -1, 0xFFFFFF, INT32_MAX, 255,
       {TRect{10, 10, 30, INT32_MAX}, TRect{10, 20 - INT32_MAX, 30, 20}}, true},
      {"huge inset fill", 0x0000FF, -1, INT32_MAX, 255, {TRect{INT32_MAX, INT32_MAX, 30 - INT32_MAX, 20 - INT32_MAX}},
       true},
  };
  for (const auto& c : cases) {
    BoxScene s;
    TVeskBox* box = s.NewBox(Rect(10, 10, 30, 20), c.fill);
    box->SetBorderWidth(c.borderWidth);
    box->SetBorderColor(c.borderColour);
    box->SetAlpha(c.alpha);
    box->BuildFillRects();
    // An empty list means the box must build no record at all.
    if (c.rects.empty()) {
      EXPECT_TRUE(box->FillRecords().empty()) << c.what;
      continue;
    }
    ASSERT_EQ(box->FillRecords().size(), 1u) << c.what;
    EXPECT_EQ(box->FillRecords()[0]->Rects, c.rects) << c.what;
    EXPECT_EQ(box->FillRecords()[0]->OpaqueRects, c.opaque ? c.rects : std::vector<TRect>{}) << c.what;
  }
}

// Trail copies in the scene, in item order after the box.
std::vector<TVeskBlurBox*> Copies(TVeskBaseList& scene) {
  // Collects the trail copies, keeping them in the scene's item order.
  std::vector<TVeskBlurBox*> out;
  for (int32_t i = 0; i < scene.GetItemCount(); ++i)
    if (auto* c = dynamic_cast<TVeskBlurBox*>(scene.GetItem(i))) out.push_back(c);
  return out;
}

TEST(Box, MovingBoxLeavesFadingCopies) {
  BoxScene s;
  TVeskBox* box = s.NewBox(Rect(0, 0, 10, 10), 0x0000FF);
  box->SetAlpha(200);
  box->SetBlurDelay(160);
  box->SetBlurSpan(32);
  // Moving one pixel per tick with span 32 makes a copy on ticks 2, 4 and 6.
  for (int tick = 1; tick <= 6; ++tick) {
    box->SetLeft(tick);
    s.scene->Tick();
    // One copy every second tick.
    EXPECT_EQ(Copies(*s.scene).size(), static_cast<size_t>(tick / 2)) << tick;
  }
  std::vector<TVeskBlurBox*> copies = Copies(*s.scene);
  ASSERT_EQ(copies.size(), 3u);
  TVeskBlurBox* newest = copies.back();
  // The newest copy starts at half the box's alpha of 200, sits at the box's left of 6, one order
  // below the box, under the same parent.
  EXPECT_EQ(newest->GetStartAlpha(), 100);
  EXPECT_EQ(newest->GetDelay(), 160);
  EXPECT_EQ(newest->GetLeft(), 6);
  EXPECT_EQ(newest->GetOrder(), box->GetOrder() - 1);
  EXPECT_EQ(newest->GetParent(), box->GetParent());
  // Made and ticked in the same pass: 16 of 160 ms gone.
  EXPECT_EQ(newest->GetAge(), 16);
  // For example, 100 x (160 - 16) / 160 = 90.
  EXPECT_EQ(newest->GetAlpha(), 90);
  // Each copy is freed when its lifetime is over.
  box->SetBlurSpan(0);
  for (int tick = 0; tick < 9; ++tick) s.scene->Tick();
  EXPECT_EQ(Copies(*s.scene).size(), 0u);
}

// At the lowest order the copy must stay at INT32_MIN, where one below the box would go out of the
// int32 range.
TEST(Box, TrailCopyOfTheLowestOrderStaysAtIt) {
  BoxScene s;
  TVeskBox* box = s.NewBox(Rect(0, 0, 10, 10), 0x0000FF);
  box->SetOrder(INT32_MIN);
  box->SetBlurDelay(160);
  // With span 16, a single moving tick is enough to leave one copy.
  box->SetBlurSpan(16);
  box->SetLeft(1);
  s.scene->Tick();
  ASSERT_EQ(Copies(*s.scene).size(), 1u);
  EXPECT_EQ(Copies(*s.scene)[0]->GetOrder(), INT32_MIN);
}

// A box that never moves leaves no copies, whatever its trail settings.
TEST(Box, StillBoxLeavesNoCopies) {
  BoxScene s;
  TVeskBox* box = s.NewBox(Rect(0, 0, 10, 10), 0x0000FF);
  box->SetBlurDelay(160);
  box->SetBlurSpan(32);
  for (int tick = 0; tick < 20; ++tick) s.scene->Tick();
  EXPECT_TRUE(Copies(*s.scene).empty());
}

TEST(Box, RecordRoundTripAndTrailGate) {
  BoxScene s;
  TVeskBox* box = s.NewBox(Rect(1, 2, 3, 4), 0x123456);
  box->SetBorderWidth(3);
  box->SetBorderColor(0x654321);
  box->SetAlpha(-7 + 300);
  box->SetOnIdle("idle");
  box->SetOnPlayEnd("end");
  box->SetAutoScrap(true);
  box->SetPaused(true);
  box->SetAniPaused(true);
  box->SetShowFrame(true);
  box->SetBlurSpan(48);
  box->SetBlurDelay(96);
  TMemoryStream saved;
  box->SaveToStream(saved);
  // Versions from 140 on read the whole record. Version 139 leaves the last 8 bytes unread, so the
  // blur span and delay stay 0, while every other field still round-trips.
  for (int32_t version : {kNewestRecordVersion, 140, 139}) {
    BoxScene t;
    auto* back = dynamic_cast<TVeskBox*>(CreateItem(t.scene.get(), kind::Box));
    saved.SetPosition(0);
    back->LoadFromStream(saved, version);
    EXPECT_EQ(saved.GetPosition(), saved.GetSize() - (version >= 140 ? 0 : 8)) << version;
    EXPECT_EQ(back->GetBorderWidth(), 3);
    EXPECT_EQ(back->GetBorderColor(), 0x654321);
    EXPECT_EQ(back->GetAlpha(), 293);
    EXPECT_EQ(back->GetOnIdle(), "idle");
    EXPECT_EQ(back->GetOnPlayEnd(), "end");
    EXPECT_TRUE(back->GetAutoScrap());
    EXPECT_TRUE(back->GetPaused());
    EXPECT_TRUE(back->GetAniPaused());
    EXPECT_TRUE(back->GetShowFrame());
    EXPECT_EQ(back->GetBlurSpan(), version >= 140 ? 48 : 0);
    EXPECT_EQ(back->GetBlurDelay(), version >= 140 ? 96 : 0);
  }
}

}  // namespace
}  // namespace vesk
