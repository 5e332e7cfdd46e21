// The slider and the scroll bar: geometry of both orientations, values and
// their events, pointer presses, drags and held repeats, keys, drawing from
// a loaded record, and the record's version gates.
#include "items/slider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/streamfields.h"
#include "items/controlrecord.h"
#include "items/picturefixtures.h"
#include "items/scrollbar.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "support/items_helpers.h"

namespace vesk {
namespace {

// Pixel values of the pictures: bar cells change by row, so the tiling's
// phase shows.
constexpr uint32_t kEmpty = 0x102000, kFilled = 0x405000;
constexpr uint32_t kThumb = 0x700000, kButton = 0x000070;

// Rows of a picture of n cells of cw x h; cell k's pixel on row y is
// value(k, y).
template <class F>
void WriteCells(test::PictureRequest& r, const std::string& name, int32_t cells, int32_t cw, int32_t h, F value,
                std::vector<uint8_t> mask = {}) {
  test::QuibFrameSpec f;
  f.width = cells * cw;
  f.height = h;
  f.bitCount = 24;
  test::QuibLayerSpec layer;
  layer.pixels = test::SolidRows(f.width, h, 24, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < f.width; ++x) test::PutPixel(layer.pixels, f.width, 24, x, y, value(x / cw, y));
  layer.alphaOn = !mask.empty();  // the first layer's mask becomes the frame's
  layer.mask = std::move(mask);
  f.layers.push_back(layer);
  test::QuibFileSpec spec;
  spec.frames.push_back(f);
  test::WriteFile(r.dir + "/" + name, test::WriteQuib(spec));
}

// Bar cells 20 x 6, thumb cells 4 x 10, button cells 5 x 8.
struct SliderScene {
  test::PictureRequest r{"slider"};
  SliderScene() {
    WriteCells(r, "bar.qib", 2, 20, 6, [](int32_t k, int32_t y) { return (k ? kFilled : kEmpty) + uint32_t(y); });
    WriteCells(r, "thumb.qib", 3, 4, 10, [](int32_t k, int32_t) { return kThumb + uint32_t(k); });
    WriteCells(r, "buttons.qib", 6, 5, 8, [](int32_t k, int32_t) { return kButton + uint32_t(k); });
  }
  TVeskBase* Base() { return r.scene->GetBase(0); }
  // A slider or scroll bar at (3, 2) over 0..10 at 5, drawn opaque.
  TVeskSlider* Make(uint8_t kind, bool vertical, int32_t barSize = 0, bool pictures = true) {
    auto* s = dynamic_cast<TVeskSlider*>(CreateItem(r.scene.get(), kind));
    s->SetParent(Base());
    s->SetLeft(3);
    s->SetTop(2);
    s->SetOrientation(vertical ? 1 : 0);
    s->SetBarSize(barSize);
    if (pictures) {
      s->SetSource("bar.qib");
      s->SetThumbSource("thumb.qib");
      s->SetButtonSource("buttons.qib");
    }
    s->SetMax(10);
    s->SetValue(5);
    s->SetAlpha(255);
    return s;
  }
  void Point(int32_t x, int32_t y) { Base()->SetPointerPos(TPoint{x, y}); }
  // "code:label:args" of every queued event.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    TTimerList& q = r.scene->GetEvents();
    for (int32_t i = 0; i < q.Count(); ++i) {
      TTimerData* e = q.GetEvent(i);
      std::string s = std::to_string(e->EventCode) + ":" + e->Label;
      for (int32_t a = 0; a < e->Args.Count(); ++a) s += ":" + e->Args[a];
      out.push_back(s);
    }
    q.Clear();
    return out;
  }
};

std::string Str(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}

TEST(Slider, GeometryOfBothItemsAndOrientations) {
  struct Case {
    uint8_t kind;
    bool vertical;
    int32_t barSize, width, height, thumbPos;
    const char *bar, *thumb, *button0, *button1;
  } cases[] = {
      {kind::Slider, false, 0, 34, 10, 10, "10,4,30,10", "18,2,22,12", "3,3,8,11", "32,3,37,11"},
      {kind::Slider, true, 30, 20, 56, 15, "3,15,23,45", "11,25,15,35", "10,2,15,10", "10,50,15,58"},
      {kind::Scrollbar, false, 0, 30, 10, 8, "8,4,28,10", "16,2,20,12", "3,3,8,11", "28,3,33,11"},
      {kind::Scrollbar, true, 30, 20, 46, 10, "3,10,23,40", "11,20,15,30", "10,2,15,10", "10,40,15,48"},
  };
  for (const Case& c : cases) {
    SliderScene s;
    TVeskSlider* item = s.Make(c.kind, c.vertical, c.barSize);
    const std::string what = std::to_string(c.kind) + (c.vertical ? " vertical" : " horizontal");
    EXPECT_EQ(item->GetCompoType(), c.kind);
    EXPECT_EQ(item->GetWidth(), c.width) << what;
    EXPECT_EQ(item->GetHeight(), c.height) << what;
    EXPECT_EQ(item->GetThumbPos(), c.thumbPos) << what;
    EXPECT_EQ(Str(item->GetBarRect()), c.bar) << what;
    EXPECT_EQ(Str(item->GetThumbRect()), c.thumb) << what;
    EXPECT_EQ(Str(item->GetButtonRect(0)), c.button0) << what;
    EXPECT_EQ(Str(item->GetButtonRect(1)), c.button1) << what;
    EXPECT_EQ(item->FirstButtonIncreases(), c.kind == kind::Slider && c.vertical) << what;
  }
  // Without a bar the item has no size.
  SliderScene s;
  TVeskSlider* bare = s.Make(kind::Slider, false, 0, false);
  bare->SetThumbSource("thumb.qib");
  EXPECT_EQ(bare->GetWidth(), 0);
  EXPECT_EQ(bare->GetHeight(), 0);
}

TEST(Slider, ValueIsClampedButStoredRaw) {
  SliderScene s;
  TVeskSlider* item = s.Make(kind::Slider, false);
  item->SetMax(100);
  item->SetValue(150);
  EXPECT_EQ(item->GetValue(), 100);
  EXPECT_EQ(item->GetThumbPos(), 20);  // the far end of the 20-pixel bar
  TMemoryStream m;
  item->SaveToStream(m);
  m.SetPosition(0);
  auto* back = dynamic_cast<TVeskSlider*>(CreateItem(s.r.scene.get(), kind::Slider));
  back->LoadFromStream(m, kNewestRecordVersion);
  EXPECT_EQ(back->GetValue(), 100);
  back->SetMax(200);
  EXPECT_EQ(back->GetValue(), 150);
  // An empty range leaves the thumb at the start, takes no press and shows
  // no hover.
  item->SetMin(100);
  EXPECT_EQ(item->GetThumbPos(), 0);
  const TRect t = item->GetThumbRect();
  s.Point(t.Left, t.Top);
  item->MouseMove();
  EXPECT_EQ(item->GetThumbState(), 0);
  item->MouseLeftDown();
  EXPECT_EQ(item->GetPressMode(), 0);
}

// Each picture is a user of its cached file of its own: two parts showing
// one file hold it twice, and the file is unused only once both let go.
TEST(Slider, PartsShowingOneFileEachHoldIt) {
  SliderScene s;
  TVeskSlider* item = s.Make(kind::Slider, false, 0, false);
  item->SetSource("bar.qib");
  item->SetThumbSource("bar.qib");
  const int32_t file = s.r.cache->IndexOf("bar.qib");
  ASSERT_GE(file, 0);
  TQuibItem* cached = s.r.cache->Items(file);
  EXPECT_EQ(cached->GetUserCount(), 2);
  item->SetSource("");
  EXPECT_EQ(cached->GetUserCount(), 1);
  EXPECT_EQ(s.r.cache->GetUnusedCount(), 0);
  item->SetThumbSource("");
  EXPECT_EQ(s.r.cache->GetUnusedCount(), 1);
}

// Vertical bar of 100 pixels over 0..10: a press 10 pixels above the bottom
// edge gives 1 and starts a drag; the top row gives 10.
TEST(Slider, PressOnVerticalBarJumpsAndDrags) {
  SliderScene s;
  WriteCells(s.r, "bar1.qib", 2, 8, 4, [](int32_t k, int32_t) { return k ? kFilled : kEmpty; });
  TVeskSlider* item = s.Make(kind::Slider, true, 100, false);
  item->SetSource("bar1.qib");
  item->SetValue(0);
  item->SetOnNotify("changed");
  item->SetOnHold("held");
  item->SetOnRelease("let go");
  const TRect b = item->GetBarRect();
  ASSERT_EQ(b.Height(), 100);
  s.Point(b.Left + 2, b.Bottom - 10);
  item->MouseLeftDown();
  EXPECT_EQ(item->GetValue(), 1);
  EXPECT_EQ(item->GetPressMode(), 1);
  EXPECT_EQ(s.Base()->GetButtonFlags() & 4, 4);
  EXPECT_EQ(s.Events(), (std::vector<std::string>{"135:held", "33:changed:1"}));
  s.Point(b.Left + 2, b.Top);
  item->MouseMove();
  EXPECT_EQ(item->GetValue(), 10);
  item->MouseMove();  // the same value again: no event
  EXPECT_EQ(s.Events(), (std::vector<std::string>{"33:changed:10"}));
  item->MouseLeftUp();
  EXPECT_EQ(item->GetPressMode(), 0);
  EXPECT_EQ(s.Events(), (std::vector<std::string>{"136:let go"}));
}

// The thumb follows the pointer from where it was grabbed; a scroll bar
// whose thumb is as long as its bar has no travel and keeps its value.
TEST(Slider, ThumbDragFollowsTheGrabPoint) {
  struct Case {
    uint8_t kind;
    int32_t barSize, move, value;
  } cases[] = {
      {kind::Slider, 0, 4, 7},      // 20 pixels for 10: two a step
      {kind::Scrollbar, 0, 4, 8},   // 16 pixels of travel
      {kind::Scrollbar, 4, 4, 5},   // thumb as long as the bar
      {kind::Scrollbar, 2, -30, 5}, // thumb longer than the bar
  };
  for (const Case& c : cases) {
    SliderScene s;
    TVeskSlider* item = s.Make(c.kind, false, c.barSize);
    const TRect t = item->GetThumbRect();
    s.Point(t.Left + 1, t.Top + 1);
    item->MouseMove();
    ASSERT_EQ(item->GetThumbState(), 1) << int(c.kind) << " " << c.barSize;
    item->MouseLeftDown();
    EXPECT_EQ(item->GetThumbState(), 2);
    EXPECT_EQ(item->GetPressMode(), 1);
    EXPECT_EQ(item->GetValue(), 5);
    s.Point(t.Left + 1 + c.move, t.Top + 1);
    item->MouseMove();
    EXPECT_EQ(item->GetValue(), c.value) << int(c.kind) << " " << c.barSize;
    item->MouseLeftUp();
    EXPECT_EQ(item->GetPressMode(), 0);
  }
}

// A held button steps at the press, on the 19th hold (300 ms at 16 a tick)
// and then each time 50 ms more are used up; leaving the button stops it.
TEST(Slider, HeldButtonRepeats) {
  SliderScene s;
  TVeskSlider* item = s.Make(kind::Slider, false);
  item->SetMax(1000);
  item->SetValue(0);
  item->SetSmallChange(5);
  const TRect b1 = item->GetButtonRect(1);
  s.Point(b1.Left + 1, b1.Top + 1);
  item->MouseMove();
  ASSERT_EQ(item->GetButtonState(1), 1);
  item->MouseLeftDown();
  EXPECT_EQ(item->GetValue(), 5);
  EXPECT_EQ(item->GetButtonState(1), 2);
  std::vector<int> steps;
  for (int hold = 1; hold <= 30; ++hold) {
    const int32_t before = item->GetValue();
    item->MouseHold();
    if (item->GetValue() != before) steps.push_back(hold);
  }
  EXPECT_EQ(steps, (std::vector<int>{19, 22, 25, 29}));
  s.Point(0, 40);
  const int32_t held = item->GetValue();
  for (int hold = 0; hold < 10; ++hold) item->MouseHold();
  EXPECT_EQ(item->GetValue(), held);
  EXPECT_EQ(item->GetButtonState(1), 0);
  item->MouseLeftUp();
  EXPECT_EQ(item->GetPressMode(), 0);
}

TEST(Slider, ButtonsStepByOrientationAndEqualValuesPostNothing) {
  struct Case {
    uint8_t kind;
    bool vertical;
    int32_t button, value;
  } cases[] = {
      {kind::Slider, false, 0, 4}, {kind::Slider, false, 1, 6},    {kind::Slider, true, 0, 6},
      {kind::Slider, true, 1, 4},  {kind::Scrollbar, true, 0, 4},  {kind::Scrollbar, true, 1, 6},
  };
  for (const Case& c : cases) {
    SliderScene s;
    TVeskSlider* item = s.Make(c.kind, c.vertical, c.vertical ? 30 : 0);
    item->SetSmallChange(1);
    item->SetOnNotify("n");
    const TRect r = item->GetButtonRect(c.button);
    s.Point(r.Left, r.Top);
    item->MouseMove();
    item->MouseLeftDown();
    EXPECT_EQ(item->GetValue(), c.value) << int(c.kind) << c.vertical << c.button;
    EXPECT_EQ(item->GetPressMode(), c.button + 2);
    item->MouseLeftUp();
    EXPECT_EQ(s.Events(), (std::vector<std::string>{"33:n:" + std::to_string(c.value)}));
  }
  SliderScene s;
  TVeskSlider* item = s.Make(kind::Slider, false);
  item->SetSmallChange(1);
  item->SetOnNotify("n");
  item->SetValue(10);
  const TRect r = item->GetButtonRect(1);
  s.Point(r.Left, r.Top);
  item->MouseMove();
  item->MouseLeftDown();  // already at Max
  EXPECT_EQ(item->GetValue(), 10);
  EXPECT_TRUE(s.Events().empty());
  // A paused slider takes no press.
  item->MouseLeftUp();
  item->SetPaused(true);
  item->MouseMove();
  EXPECT_EQ(item->GetButtonState(1), 0);
}

// Pressing the track below the thumb pages toward Max until the thumb's
// bottom edge passes the pointer.
TEST(Scrollbar, PagesUntilTheThumbReachesThePointer) {
  SliderScene s;
  TVeskSlider* item = s.Make(kind::Scrollbar, true, 100);
  auto* bar = dynamic_cast<TVeskScrollbar*>(item);
  bar->SetMax(90);  // 90 pixels of travel: the thumb's top is the value
  bar->SetValue(0);
  bar->SetLargeChange(10);
  const TRect b = bar->GetBarRect();
  s.Point(b.Left + 1, b.Top + 55);
  bar->MouseMove();
  bar->MouseLeftDown();
  EXPECT_EQ(bar->GetPressMode(), 5);
  EXPECT_EQ(bar->GetValue(), 10);
  EXPECT_TRUE(bar->GetTrackPressed());
  std::vector<int> steps;
  for (int hold = 1; hold <= 60; ++hold) {
    const int32_t before = bar->GetValue();
    bar->MouseHold();
    if (bar->GetValue() != before) steps.push_back(hold);
  }
  EXPECT_EQ(steps, (std::vector<int>{19, 22, 25, 29}));
  EXPECT_EQ(bar->GetValue(), 50);
  EXPECT_FALSE(bar->GetTrackPressed());
  bar->MouseLeftUp();
  EXPECT_EQ(bar->GetPressMode(), 0);
  // Above the thumb: toward Min.
  s.Point(b.Left + 1, b.Top + 10);
  bar->MouseLeftDown();
  EXPECT_EQ(bar->GetPressMode(), 4);
  EXPECT_EQ(bar->GetValue(), 40);
}

using test::TKeyScene;

TEST(Slider, KeysStepTowardTheirEnd) {
  struct Case {
    uint8_t kind;
    bool vertical;
    int32_t key, value;
  } cases[] = {
      {kind::Slider, false, 39, 6},    {kind::Slider, false, 37, 4},    {kind::Slider, true, 38, 6},
      {kind::Slider, true, 40, 4},     {kind::Scrollbar, false, 39, 6}, {kind::Scrollbar, false, 37, 4},
      {kind::Scrollbar, true, 40, 6},  {kind::Scrollbar, true, 38, 4},
  };
  for (const Case& c : cases) {
    auto scene = NewObject<TKeyScene>();
    auto* item = dynamic_cast<TVeskSlider*>(CreateItem(scene.get(), c.kind));
    item->SetOrientation(c.vertical ? 1 : 0);
    item->SetMax(10);
    item->SetValue(5);
    item->SetSmallChange(1);
    item->SetPaused(true);  // keys are not blocked
    scene->Repeat(c.key);
    item->KeyRepeat();
    EXPECT_EQ(item->GetValue(), c.value) << int(c.kind) << c.vertical << c.key;
  }
}

// A masked thumb is hit only where its mask reaches the level when the
// capture mask is on.
TEST(Slider, MaskedThumbHitTest) {
  SliderScene s;
  std::vector<uint8_t> mask(12 * 10, 255);
  for (int32_t y = 0; y < 10; ++y) mask[static_cast<size_t>(y) * 12] = 100;  // the first column of each row
  WriteCells(s.r, "mthumb.qib", 3, 4, 10, [](int32_t k, int32_t) { return kThumb + uint32_t(k); }, mask);
  TVeskSlider* item = s.Make(kind::Slider, false);
  item->SetThumbSource("mthumb.qib");
  const TRect t = item->GetThumbRect();
  struct Case {
    bool capture;
    int32_t level, dx, state;
  } cases[] = {{false, 128, 0, 1}, {true, 128, 0, 0}, {true, 128, 1, 1}, {true, 100, 0, 1}};
  for (const Case& c : cases) {
    item->SetCaptureMask(c.capture);
    item->SetCapMaskLevel(c.level);
    s.Point(t.Left + c.dx, t.Top + 2);
    item->MouseMove();
    EXPECT_EQ(item->GetThumbState(), c.state) << c.capture << " " << c.level << " " << c.dx;
  }
}

// What a loaded item draws along one row or column: '.' background, E / F
// bar cells (with the row of the cell), T thumb, digits button cells.
struct Drawn {
  SliderScene s;
  TVeskSlider* Load(TVeskSlider* from) {
    TMemoryStream m;
    from->SaveToStream(m);
    from->SetVisible(false);
    m.SetPosition(0);
    auto* item = dynamic_cast<TVeskSlider*>(CreateItem(s.r.scene.get(), from->GetCompoType()));
    item->LoadFromStream(m, kNewestRecordVersion);
    EXPECT_EQ(m.GetPosition(), m.GetSize());
    item->SetParent(s.Base());
    return item;
  }
  std::string Pixel(int32_t x, int32_t y) {
    const uint32_t p = static_cast<uint32_t>(s.r.Pixel(x, y));
    if (p == 0) return ".";
    if (p >= kEmpty && p < kEmpty + 6) return "E" + std::to_string(p - kEmpty);
    if (p >= kFilled && p < kFilled + 6) return "F" + std::to_string(p - kFilled);
    if (p >= kThumb && p < kThumb + 3) return "T" + std::to_string(p - kThumb);
    if (p >= kButton && p < kButton + 6) return std::to_string(p - kButton);
    return "?";
  }
  std::string Row(int32_t y, int32_t x0, int32_t x1) {
    s.Base()->Invalidate();
    s.r.scene->Draw();
    std::string out;
    for (int32_t x = x0; x < x1; ++x) out += Pixel(x, y) + " ";
    return out;
  }
  std::string Column(int32_t x, int32_t y0, int32_t y1) {
    s.Base()->Invalidate();
    s.r.scene->Draw();
    std::string out;
    for (int32_t y = y0; y < y1; ++y) out += Pixel(x, y) + " ";
    return out;
  }
};

std::string Repeat(const std::string& cell, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += cell + " ";
  return s;
}

TEST(SliderDraw, HorizontalSliderFromItsRecord) {
  Drawn d;
  ASSERT_EQ(d.s.r.scene->GetSceneSurface()->GetBitCount(), 32);
  d.Load(d.s.Make(kind::Slider, false));
  // Bar at x 10..29 (filled to 10 pixels), thumb at 18..21, buttons at 3 and 32.
  EXPECT_EQ(d.Row(5, 0, 40), Repeat(".", 3) + Repeat("0", 5) + Repeat(".", 2) + Repeat("F1", 8) + Repeat("T0", 4) +
                                 Repeat("E1", 8) + Repeat(".", 2) + Repeat("3", 5) + Repeat(".", 3));
}

TEST(SliderDraw, VerticalSliderTilesFromTheBottom) {
  Drawn d;
  // A 28-pixel bar (not a whole number of 6-row cells) filled 14 pixels.
  TVeskSlider* item = d.Load(d.s.Make(kind::Slider, true, 28));
  ASSERT_EQ(Str(item->GetBarRect()), "3,15,23,43");
  std::string want;
  for (int32_t y = 15; y < 43; ++y) {
    const int32_t row = ((y - 43) % 6 + 6) % 6;
    want += (y >= 43 - 14 ? "F" : "E") + std::to_string(row) + " ";
  }
  EXPECT_EQ(d.Column(5, 15, 43), want);
}

TEST(SliderDraw, ScrollTrackSplitsAtTheThumbWhilePaging) {
  Drawn d;
  TVeskSlider* item = d.Load(d.s.Make(kind::Scrollbar, false));
  // One track of cell 0 tiled from its start, under the thumb at 16..19.
  EXPECT_EQ(d.Row(5, 8, 28), Repeat("E1", 8) + Repeat("T0", 4) + Repeat("E1", 8));
  item->SetLargeChange(1);
  const TRect b = item->GetBarRect();
  d.s.Point(b.Left + 1, 5);
  item->MouseLeftDown();  // before the thumb: paging toward Min, value 4, thumb at 14..17
  ASSERT_EQ(item->GetPressMode(), 4);
  // Cell 1 up to the thumb's centre (pos 6 + 2), cell 0 after.
  EXPECT_EQ(d.Row(5, 8, 28), Repeat("F1", 6) + Repeat("T0", 4) + Repeat("E1", 10));
}

// A scene holding a slider, a scroll bar and a gauge, saved and read back
// from its record, draws the same pixels, pinned so that every build draws
// them alike.
TEST(SliderDraw, SceneOfEachControlFromItsRecord) {
  SliderScene s;
  s.Make(kind::Slider, false);
  TVeskSlider* bar = s.Make(kind::Scrollbar, true, 30);
  bar->SetLeft(40);
  auto* gauge = CreateItem(s.r.scene.get(), kind::Gauge);
  gauge->SetParent(s.Base());
  gauge->SetTop(20);
  gauge->SetSource("bar.qib");
  gauge->SetBarSize(30);
  gauge->SetMax(10);
  gauge->SetValue(7);
  gauge->SetAlpha(200);
  gauge->Tick();
  auto surface = [](TVeskBaseList& scene) {
    scene.GetBase(0)->Invalidate();
    scene.Draw();
    TCustomDIBX* out = scene.GetSceneSurface();
    std::string bytes;
    for (int32_t y = 0; y < out->GetHeight(); ++y)
      for (int32_t x = 0; x < out->GetWidth(); ++x) bytes += std::to_string(out->GetPixel(x, y)) + ",";
    return bytes;
  };
  const std::string drawn = surface(*s.r.scene);
  TMemoryStream m;
  s.r.scene->SaveToStream(m);
  m.SetPosition(0);
  auto again = NewObject<TVeskBaseList>();
  again->LoadFromStream(m, kNewestRecordVersion);
  EXPECT_EQ(m.GetPosition(), m.GetSize());
  ASSERT_EQ(again->GetBase(0)->GetChildCount(), 3);
  EXPECT_EQ(surface(*again), drawn);
  uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (char c : drawn) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211u;
  EXPECT_EQ(hash, 11009022842966327168u);
}

// Records: the capture byte from 119, BarSize from 128, CapMaskLevel from
// 144 (128 before); the scroll bar appends LargeChange.
TEST(SliderRecord, VersionGates) {
  auto control = [](TStream& m, int32_t version) { test::WriteControlRecord(m, version, "s"); };
  struct Case {
    uint8_t kind;
    int32_t version;
    bool capture;
    int32_t barSize, level;
  } cases[] = {
      {kind::Slider, 118, false, 0, 128},    {kind::Slider, 119, true, 0, 128},
      {kind::Slider, 128, true, 12, 128},    {kind::Slider, 143, true, 12, 128},
      {kind::Slider, 144, true, 12, 77},     {kind::Scrollbar, 118, false, 0, 128},
      {kind::Scrollbar, 144, true, 12, 77},
  };
  for (const Case& c : cases) {
    SliderScene s;
    TMemoryStream m;
    control(m, c.version);
    for (const char* name : {"bar.qib", "thumb.qib", "buttons.qib"}) WriteStreamString(m, name);
    for (int32_t v : {0, 10, 50, 2, 255}) WriteStreamInteger(m, v);  // Min, Max, Value, SmallChange, Alpha
    WriteStreamByte(m, 0);
    WriteStreamByte(m, 0);
    for (const char* label : {"n", "h", "r", "i"}) WriteStreamString(m, label);
    if (c.version >= 119) WriteStreamByte(m, 1);
    if (c.version >= 128) WriteStreamInteger(m, 12);
    if (c.version >= 144) WriteStreamInteger(m, 77);
    if (c.kind == kind::Scrollbar) WriteStreamInteger(m, 3);
    m.SetPosition(0);
    auto* item = dynamic_cast<TVeskSlider*>(CreateItem(s.r.scene.get(), c.kind));
    item->LoadFromStream(m, c.version);
    const std::string what = std::to_string(c.kind) + " v" + std::to_string(c.version);
    EXPECT_EQ(m.GetPosition(), m.GetSize()) << what;
    EXPECT_EQ(item->GetCaptureMask(), c.capture) << what;
    EXPECT_EQ(item->GetBarSize(), c.barSize) << what;
    EXPECT_EQ(item->GetCapMaskLevel(), c.level) << what;
    EXPECT_EQ(item->GetValue(), 10) << what;
    EXPECT_EQ(item->GetOnRelease(), "r") << what;
    EXPECT_EQ(item->GetWidth(), (c.barSize ? 12 : 20) + (c.kind == kind::Slider ? 4 : 0) + 10) << what;
    if (c.kind == kind::Scrollbar) EXPECT_EQ(item->GetLargeChange(), 3) << what;
    // Saved and read back at the newest form, the record says the same.
    TMemoryStream a, b;
    item->SaveToStream(a);
    a.SetPosition(0);
    auto* back = dynamic_cast<TVeskSlider*>(CreateItem(s.r.scene.get(), c.kind));
    back->LoadFromStream(a, kNewestRecordVersion);
    back->SaveToStream(b);
    EXPECT_EQ(a.GetSize(), b.GetSize()) << what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Memory()), static_cast<size_t>(a.GetSize())),
              std::string(reinterpret_cast<const char*>(b.Memory()), static_cast<size_t>(b.GetSize())))
        << what;
  }
}

TEST(SliderRecord, DamagedRecordsRaise) {
  SliderScene s;
  TVeskSlider* item = s.Make(kind::Scrollbar, false);
  TMemoryStream m;
  item->SaveToStream(m);
  const std::string whole(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
  for (size_t cut : {whole.size() - 1, whole.size() - 4, whole.size() / 2}) {
    TBorrowedMemoryStream in(whole.data(), cut);
    auto* back = CreateItem(s.r.scene.get(), kind::Scrollbar);
    EXPECT_THROW(back->LoadFromStream(in, kNewestRecordVersion), EReadError) << cut;
  }
}

}  // namespace
}  // namespace vesk
