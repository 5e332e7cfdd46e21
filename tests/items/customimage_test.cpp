/*
 * Checks the picture item that PictureScene puts on base 0 of a 64 x 48 scene: a solid 0x0000FF
 * picture at (10, 10), read back from the scene surface. Scale is kept both as a real number and
 * as an integer in 256ths, and the angle both as a real and as an integer where 255 is a full
 * turn; an explicit width sets the scale to 0, which stretches the picture. A size change that
 * comes from the scale waits for the next Tick, while hit tests, alpha, rectangle lists and the
 * wave's canvas are checked through ObjectAtPoint and drawn pixels. Record loads are checked field
 * by field across the version gates, and a moving item leaves trail copies that fade out and
 * forget their source once it is freed.
 */
#include "items/customimage.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/header.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "imaging/dibxwave.h"
#include "items/blurimage.h"
#include "items/wave.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"

namespace vesk {
namespace {

using scenemath::kPi;

// A picture item on base 0 of a 64 x 48 scene, showing its own picture.
struct PictureScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  TVeskCustomImage* item = nullptr;

  PictureScene(int32_t w = 8, int32_t h = 4) {
    scene->SetWidth(64);
    scene->SetHeight(48);
    item = NewSceneItem<TVeskCustomImage>(scene.get());
    item->SetParent(scene->GetBase(0));
    TCustomDIBX* p = item->GetSurface();
    p->SetSize(w, h, 32);
    // Every test below looks for this colour to tell the picture from the base.
    p->Clear(p->ColorToPixel(0x0000FF));
    item->SetBounds(10, 10, w, h);
  }
  int32_t Pixel(int32_t x, int32_t y) { return scene->GetSceneSurface()->GetPixel(x, y); }
};

TEST(CustomImage, WholeTurnsCountAsUnturned) {
  PictureScene s;
  struct Case {
    long double angle;
    bool turned;
  } cases[] = {{0.0L, false}, {2 * kPi, false}, {-4 * kPi, false}, {0.001L, true}, {kPi, true}};
  for (const Case& c : cases) {
    s.item->SetFloatAngle(c.angle);
    EXPECT_EQ(s.item->IsTurned(), c.turned) << static_cast<double>(c.angle);
  }
}

TEST(CustomImage, ScalesAndAnglesAsIntegers) {
  PictureScene s;
  s.item->SetFloatZoomX(1.5L);
  // 1.5 × 256 = 384.
  EXPECT_EQ(s.item->GetZoomX(), 384);
  s.item->SetZoomY(128);
  // 128 / 256 = 0.5.
  EXPECT_EQ(s.item->GetFloatZoomY(), 0.5L);
  s.item->SetAngle(255);  // a full turn
  EXPECT_NEAR(static_cast<double>(s.item->GetFloatAngle()), static_cast<double>(2 * kPi), 1e-12);
  // An explicit width without a motion stretches the picture: scale 0.
  s.item->SetWidth(100);
  EXPECT_EQ(s.item->GetZoomX(), 0);
  EXPECT_EQ(s.item->GetWidth(), 100);
}

TEST(CustomImage, SizeFollowsPictureAndScalesOnTheNextTick) {
  PictureScene s(8, 4);
  s.item->SetSurface(s.item->GetOwnPicture());  // a picture set from outside
  s.item->SetFloatZoomX(2.0L);
  s.item->SetFloatZoomY(0.1L);
  // The scale marks the size dirty, but the width stays 8 until the next Tick.
  EXPECT_TRUE(s.item->GetSizeDirty());
  EXPECT_EQ(s.item->GetWidth(), 8);
  s.item->Tick();
  EXPECT_FALSE(s.item->GetSizeDirty());
  // 8 × 2.0 = 16, and 4 × 0.1 = 0.4 is raised to 1.
  EXPECT_EQ(s.item->GetWidth(), 16);
  EXPECT_EQ(s.item->GetHeight(), 1);  // at least 1
}

TEST(CustomImage, PositionZoomedChildOfAParentWithoutWidthUsesThePlainRule) {
  PictureScene s(8, 4);
  auto* parent = s.item;
  parent->SetSurface(parent->GetOwnPicture());
  parent->SetWidth(0);  // scale 0, width 0: no ratio to the parent's picture
  auto* child = NewSceneItem<TVeskCustomImage>(s.scene.get());
  child->GetSurface()->SetSize(6, 2, 32);
  child->SetSurface(child->GetOwnPicture());
  child->SetParent(parent);
  child->SetWidth(3);  // scale 0 too, equal to the parent's
  child->SetPosZoomed(true);
  // The child's size is worked out on its own Tick.
  child->Tick();
  EXPECT_EQ(child->GetWidth(), 1);  // 6 x 0.0, at least 1
}

TEST(CustomImage, MaskHitTestHonoursTheLevelAndNeverDividesByAZeroScale) {
  PictureScene s(8, 4);
  auto mask = std::make_unique<TDIBX>();
  mask->SetSize(8, 4, 8);
  mask->Clear(0);
  // The mask value 127 misses and 128 hits, so by default a point gets through only from 128 up.
  mask->SetPixel(1, 1, 127);
  mask->SetPixel(2, 1, 128);
  s.item->SetSurface2(mask.get());
  s.item->SetCaptureMask(true);
  s.item->SetIgnoreMouse(0);
  const TIgnoreMouseSet all = 0xFF;
  // (11, 11) is mask (1, 1), value 127, so there is no hit; (12, 11) is mask (2, 1), value 128, so
  // it hits.
  EXPECT_EQ(s.item->ObjectAtPoint(TPoint{11, 11}, all), nullptr);
  EXPECT_EQ(s.item->ObjectAtPoint(TPoint{12, 11}, all), s.item);
  EXPECT_EQ(s.item->ObjectAtPoint(TPoint{30, 30}, all), nullptr);
  // Width 16 set explicitly: scale 0, the picture stretched twice as wide.
  s.item->SetWidth(16);
  ASSERT_EQ(s.item->GetFloatZoomX(), 0.0L);
  // With the picture stretched to 16, screen x 14 maps to mask x (14 - 10) / 2 = 2.
  EXPECT_EQ(s.item->ObjectAtPoint(TPoint{14, 11}, all), s.item);  // mask x 2
  EXPECT_EQ(s.item->ObjectAtPoint(TPoint{12, 11}, all), nullptr);  // mask x 1
  s.item->SetWidth(0);
  // Width 0 leaves no pixel to hit and no division by the zero scale.
  EXPECT_EQ(s.item->ObjectAtPoint(TPoint{10, 11}, all), nullptr);
  // Turned by a quarter: the rotated test through the stretched mask.
  s.item->SetWidth(16);
  s.item->SetFloatAngle(kPi / 2);
  TRect r;
  s.item->GetBoundingRect(r);
  // There is no expectation here: the rotated test only has to run through every point of the
  // bounding rectangle.
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) s.item->ObjectAtPoint(TPoint{x, y}, all);
  // The mask is detached before `mask` frees it at the end of the test.
  s.item->SetSurface2(nullptr);
}

TEST(CustomImage, DrawsByAlpha) {
  struct Case {
    int32_t alpha;
    bool sameSize;
    TColor expected;
  } cases[] = {
      {0, true, 0x000000},     {255, true, 0x0000FF}, {255, false, 0x0000FF},
      {256, true, 0x000000},   {300, true, 0x00002C},  // factor 44
      {128, true, 0x000080},
  };
  // Alpha above 255 wraps: 256 draws as 0, and 300 draws as 300 - 256 = 44, which is 0x2C.
  for (const Case& c : cases) {
    PictureScene s(8, 4);
    s.scene->GetBase(0)->SetColor(0x000000);
    s.item->SetAlpha(c.alpha);
    // The 16 x 8 bounds stretch the picture, which must still draw at the same strength as an
    // unstretched one.
    if (!c.sameSize) s.item->SetBounds(10, 10, 16, 8);
    s.scene->Draw();
    const int32_t got = s.Pixel(12, 11), want = s.scene->GetSceneSurface()->ColorToPixel(c.expected);
    // Each channel may be off by one step for rounding.
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR((got >> shift) & 0xFF, (want >> shift) & 0xFF, 1) << c.alpha;
  }
}

TEST(CustomImage, RectangleListDrawsOnlyItsPartsMirroredWithTheFlips) {
  // A 16 x 8 picture naming two parts; a canvas clip 14 pixels wide from the
  // item's screen position cuts the right-hand part and is the same
  // afterwards. Rectangles are relative to that position.
  struct Case {
    const char* name;
    bool flipH, flipV;
    TRect drawn[2];
  } cases[] = {
      {"plain", false, false, {{0, 0, 4, 8}, {12, 1, 14, 3}}},
      {"flipped across", true, false, {{12, 0, 14, 8}, {0, 1, 4, 3}}},
      {"flipped down", false, true, {{0, 0, 4, 8}, {12, 5, 14, 7}}},
  };
  for (const Case& c : cases) {
    PictureScene s(16, 8);
    s.item->SetSurface(s.item->GetOwnPicture());  // a flip keeps the picture's size
    // Two parts: the left 4 columns and a strip 4 wide and 2 high at the right, which the clip
    // below cuts off at 14.
    s.item->GetSurface()->RectList = {TRect{0, 0, 4, 8}, TRect{12, 1, 16, 3}};
    s.item->SetBounds(30, 20, 16, 8);
    // Flipping across mirrors x inside the 16-wide picture, so 0..4 goes to 12..16 (cut to 14) and
    // 12..16 goes to 0..4; flipping down maps rows 1..3 to 5..7.
    s.item->SetFlipH(c.flipH);
    s.item->SetFlipV(c.flipV);
    const int32_t sx = s.item->GetScreenLeft(), sy = s.item->GetScreenTop();
    TCustomDIBX* canvas = s.item->GetCanvas();
    canvas->Clear(0);
    const TRect clip{0, 0, sx + 14, 48};
    canvas->ClearClipRect();
    canvas->UnionClipRect(clip);
    s.item->Draw();
    // Drawing must leave the canvas clip as it found it.
    EXPECT_EQ(canvas->GetClipRect(), clip) << c.name;
    const int32_t red = canvas->ColorToPixel(0x0000FF);
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const TPoint p{x - sx, y - sy};
        const bool inside = PtInRect(c.drawn[0], p) || PtInRect(c.drawn[1], p);
        // Every pixel is checked: it must be red inside the drawn parts and nowhere else.
        ASSERT_EQ(canvas->GetPixel(x, y) == red, inside) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(CustomImage, RectangleListOnAWaveDrawsTheWholePicture) {
  PictureScene s(16, 8);
  s.scene->GetBase(0)->SetColor(0x000000);
  auto* wave = dynamic_cast<TVeskWave*>(CreateItem(s.scene.get(), kind::Wave));
  wave->SetParent(s.scene->GetBase(0));
  wave->SetBounds(0, 0, 64, 48);
  s.item->SetParent(wave);
  s.item->SetBounds(20, 20, 16, 8);
  // Only the left half is listed, yet all 16 × 8 pixels are drawn; counting red pixels holds even
  // where the wave shifts rows.
  s.item->GetSurface()->RectList = {TRect{0, 0, 8, 8}};
  // The Tick makes the wave's surface the item's canvas.
  s.scene->Tick();
  ASSERT_EQ(s.item->GetCanvas(), wave->WaveSurface());
  s.scene->Draw();
  const int32_t red = s.scene->GetSceneSurface()->ColorToPixel(0x0000FF);
  int32_t count = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) count += s.Pixel(x, y) == red;
  EXPECT_EQ(count, 16 * 8);
}

TEST(CustomImage, RecordGates) {
  struct Case {
    int32_t version;
    long double zoomY;
    bool antiAlias;
    int32_t blurSpan, capLevel;
  } cases[] = {
      // The control record before the picture's is the same from 130 on.
      {130, 0.5L, false, 0, 128}, {139, 0.5L, false, 0, 128},
      {140, 0.5L, false, 30, 128}, {143, 0.75L, true, 30, 128}, {144, 0.75L, true, 30, 77},
  };
  for (const Case& c : cases) {
    PictureScene src;
    TMemoryStream m;
    // Only the control part is written, through the base class, so the picture fields that follow
    // can be shaped for each version.
    src.item->TVeskControl::SaveToStream(m);
    WriteStreamInteger(m, 200);  // alpha
    if (c.version >= 143) {
      WriteStreamExtended(m, 2.0L);
      WriteStreamExtended(m, kPi);
      WriteStreamByte(m, 1);
    } else {
      // 512 / 256 = 2.0.
      WriteStreamInteger(m, 512);  // zoom X 2.0
      WriteStreamInteger(m, 255);  // a full turn
    }
    WriteStreamByte(m, 1);  // flip H
    WriteStreamByte(m, 0);
    WriteStreamByte(m, 1);  // capture mask
    // Zoom Y is a real 0.75 from version 143, an integer 128 (0.5) from 104, and absent before
    // that.
    if (c.version >= 143)
      WriteStreamExtended(m, 0.75L);
    else if (c.version >= 104)
      WriteStreamInteger(m, 128);
    // Blur span 30 and a second integer are present from version 140.
    if (c.version >= 140) {
      WriteStreamInteger(m, 30);
      WriteStreamInteger(m, 60);
    }
    // The capture level is stored only from version 144; earlier records leave it at 128.
    if (c.version >= 144) WriteStreamInteger(m, 77);
    const int64_t size = m.GetSize();
    m.SetPosition(0);
    PictureScene dst;
    dst.item->LoadFromStream(m, c.version);
    // The load consumes exactly what each version wrote.
    EXPECT_EQ(m.GetPosition(), size) << c.version;
    EXPECT_EQ(dst.item->GetAlpha(), 200);
    EXPECT_EQ(dst.item->GetFloatZoomX(), 2.0L) << c.version;
    EXPECT_EQ(dst.item->GetFloatZoomY(), c.zoomY) << c.version;
    EXPECT_EQ(dst.item->GetAntiAlias(), c.antiAlias) << c.version;
    EXPECT_TRUE(dst.item->GetFlipH());
    EXPECT_TRUE(dst.item->GetCaptureMask());
    EXPECT_EQ(dst.item->GetBlurSpan(), c.blurSpan) << c.version;
    EXPECT_EQ(dst.item->GetCapMaskLevel(), c.capLevel) << c.version;
  }
  // The newest form reads back whole.
  PictureScene a;
  a.item->SetFloatZoomY(0.25L);
  a.item->SetCapMaskLevel(9);
  TMemoryStream m;
  // The newest form comes from the item's own save, so no field is shaped by hand.
  a.item->SaveToStream(m);
  m.SetPosition(0);
  PictureScene b;
  b.item->LoadFromStream(m, kNewestRecordVersion);
  EXPECT_EQ(m.GetPosition(), m.GetSize());
  EXPECT_EQ(b.item->GetFloatZoomY(), 0.25L);
  EXPECT_EQ(b.item->GetCapMaskLevel(), 9);
}

TEST(CustomImage, TrailCopiesOnlyWhileMovingAndFadeOut) {
  PictureScene s;
  s.item->SetBlurDelay(160);
  s.item->SetBlurSpan(100);
  auto copies = [&] {
    int n = 0;
    for (TVeskObject* o : s.scene->GetItems()) n += dynamic_cast<TVeskBlurImage*>(o) != nullptr;
    return n;
  };
  for (int i = 0; i < 20; ++i) s.item->Tick();
  // The trail copies only a moving item, so twenty ticks standing still make nothing.
  EXPECT_EQ(copies(), 0);  // standing still
  s.item->SetBlurSpan(0);
  // Dropping the span to 0 and back restarts the trail clock at zero.
  s.item->SetBlurSpan(100);  // the trail clock starts again
  for (int i = 0; i < 6; ++i) {
    s.item->SetLeft(s.item->GetLeft() + 1);
    s.item->Tick();
  }
  // Six moving ticks of 16 ms make 96 ms, short of the 100 ms span.
  EXPECT_EQ(copies(), 0);
  s.item->SetLeft(s.item->GetLeft() + 1);
  s.item->Tick();  // the seventh tick: 112 ms >= 100
  ASSERT_EQ(copies(), 1);
  TVeskBlurImage* copy = nullptr;
  for (TVeskObject* o : s.scene->GetItems())
    if (auto* b = dynamic_cast<TVeskBlurImage*>(o)) copy = b;
  // The copy starts at alpha 127 and keeps a pointer to its source.
  EXPECT_EQ(copy->GetTrailState().GetStartAlpha(), 127);
  EXPECT_EQ(copy->GetTrailSource(), s.item);
  EXPECT_NE(copy->GetSurface(), nullptr);
  EXPECT_NE(copy->GetSurface(), s.item->GetSurface());  // its own copy of the pixels
  // A copy's Tick returns true once it has faded out; after one 16 ms tick of its 160 ms delay it
  // has lost 13.
  EXPECT_FALSE(copy->Tick());
  EXPECT_EQ(copy->GetAlpha(), 127 - 13);  // 16 / 160 x 127 = 12.7
  bool done = false;
  // Losing 12.7 per tick from 127 takes 10 ticks, well under 20.
  for (int i = 0; i < 20 && !done; ++i) done = copy->Tick();
  EXPECT_TRUE(done);
}

// A picture item that always lives at one address: the next one made takes
// the place in memory of the one freed before it.
class TPlacedImage : public TVeskCustomImage {
 public:
  // Every construction gets the one static block, so the next item lands where the last one lived,
  // and only one may be alive at a time.
  static void* operator new(size_t);
  // The block is static, so deleting frees nothing.
  static void operator delete(void*) {}
};
alignas(TPlacedImage) unsigned char gPlacedImageStore[sizeof(TPlacedImage)];
void* TPlacedImage::operator new(size_t) { return gPlacedImageStore; }

// A copy whose source was freed has no source, also when a new item took the
// freed one's address: it neither borrows from nor sorts beside the newcomer.
TEST(CustomImage, TrailCopyForgetsAFreedSourceWhoseAddressIsTaken) {
  PictureScene s;
  auto* source = NewSceneItem<TPlacedImage>(s.scene.get());
  source->SetParent(s.scene->GetBase(0));
  TCustomDIBX* p = source->GetSurface();
  p->SetSize(4, 4, 32);
  p->Clear(p->ColorToPixel(0x00FF00));
  source->SetBlurDelay(160);
  // A span of 16 ms lets the single moving tick below make the copy.
  source->SetBlurSpan(16);
  source->SetLeft(5);
  source->Tick();
  TVeskBlurImage* copy = nullptr;
  for (TVeskObject* o : s.scene->GetItems())
    if (auto* b = dynamic_cast<TVeskBlurImage*>(o)) copy = b;
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetTrailSource(), source);
  const auto at = reinterpret_cast<uintptr_t>(source);
  // Freeing the source clears the copy's pointer to it.
  source->DetachAndFree();
  EXPECT_EQ(copy->GetTrailSource(), nullptr);
  auto* newcomer = NewSceneItem<TPlacedImage>(s.scene.get());
  ASSERT_EQ(reinterpret_cast<uintptr_t>(newcomer), at);
  newcomer->SetParent(s.scene->GetBase(0));
  // The newcomer does reuse the freed address, and the copy still reports no source.
  EXPECT_EQ(copy->GetTrailSource(), nullptr);
}

}  // namespace
}  // namespace vesk
