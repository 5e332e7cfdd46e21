// The image-map item: the region file, the current region and its events,
// keys, closing, the cut pictures and the record.
#include "items/mapimage.h"

#include <gtest/gtest.h>

#include <climits>

#include "items/imagelist.h"
#include "items/oldrecords.h"
#include "items/picturefixtures.h"
#include "base/streamfields.h"
#include "platform/streams.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "support/items_helpers.h"
#include "support/regionfile.h"

namespace vesk {
namespace {

using test::RegionSpec;

using test::TKeyScene;

// kNormal is written in the picture file's channel order, so the draw tests expect it back as
// Px(0xFF0000); kHover and kBackground read the same in either order.
constexpr uint32_t kNormal = 0x0000FF, kHover = 0x00FF00, kBackground = 0x808080;

// A picture request whose scene is a 64 x 48 key scene on a grey background, holding a 40 x 30
// normal picture and a hover picture, so every map made by NewMap has the same pictures and a size
// of 40 x 30.
struct MapRequest : test::PictureRequest {
  explicit MapRequest(const std::string& tag) : PictureRequest(tag) {
    scene = NewObject<TKeyScene>();
    scene->SetWidth(64);
    scene->SetHeight(48);
    scene->GetBase(0)->SetColor(kBackground);
    GlobalScene = scene.get();
    WriteQuib("normal.qib", {100}, 40, 30, 24, kNormal);
    // The hover picture is transparent where it is black.
    WriteQuib("hover.qib", {50, 50}, 40, 30, 24, kHover, 0);
  }
  // The static cast holds only because the constructor always makes the scene a TKeyScene.
  TKeyScene& Keys() { return static_cast<TKeyScene&>(*scene); }
  void WriteRegions(const std::string& name, const std::vector<RegionSpec>& regions) {
    test::WriteFile(dir + "/" + name, test::RegionFile(regions));
  }
  // Each call adds one more item to the scene, parented to base 0. Passing "none.rgn",
  // "missing.rgn" or "" gives a map that starts with no regions. EXPECT_NE only records a failure,
  // so a null result would still be used by the next line.
  TVeskMapImage* NewMap(const std::string& regions = "map.rgn") {
    auto* m = dynamic_cast<TVeskMapImage*>(CreateItem(scene.get(), kind::MapImg));
    EXPECT_NE(m, nullptr);
    m->SetParent(scene->GetBase(0));
    m->SetSource("normal.qib");
    m->SetHoverSource("hover.qib");
    m->SetMapSource(regions);
    return m;
  }
  // Flattens the scene's event queue into code and argument pairs so that a test can compare the
  // whole queue, in order, with one expected vector.
  std::vector<std::pair<uint8_t, std::vector<std::string>>> Events() {
    std::vector<std::pair<uint8_t, std::vector<std::string>>> out;
    for (int32_t i = 0; i < scene->GetEvents().Count(); ++i) {
      const TTimerData* e = scene->GetEvents().GetEvent(i);
      std::vector<std::string> args;
      for (int32_t k = 0; k < e->Args.Count(); ++k) args.push_back(e->Args[k]);
      out.emplace_back(e->EventCode, args);
    }
    return out;
  }
};

// Boxes are inclusive on all four sides. The draw test shows that kind 1 fills an ellipse inside
// its box, because the box corner (20, 5) keeps the normal picture.
const std::vector<RegionSpec> kTwoRegions{
    {"left", 0, {2, 2, 11, 11}, {}},
    {"right", 1, {20, 5, 35, 24}, {}},
};

// (19, 19) lies in both a (10..19) and b (15..30), and a is returned. (20, 20) is only in b. (1,
// 1) is inside the triangle c. (39, 0) is inside the picture but in no region.
TEST(MapImage, RegionsFromTheFile) {
  MapRequest r("map_regions");
  r.WriteRegions("map.rgn", {{"a", 0, {10, 10, 19, 19}, {}},
                             {"b", 0, {15, 15, 30, 25}, {}},
                             {"c", 7, {}, {{0, 0}, {8, 0}, {0, 8}}}});
  TVeskMapImage* m = r.NewMap();
  EXPECT_EQ(m->GetCompoType(), kind::MapImg);
  EXPECT_EQ(m->GetWidth(), 40);
  EXPECT_EQ(m->GetHeight(), 30);
  ASSERT_EQ(m->GetRegionCount(), 3);
  EXPECT_EQ(m->GetRegionName(2), "c");
  EXPECT_EQ(m->RegionAt({19, 19}), 0);  // inclusive right and bottom; the first of two wins
  EXPECT_EQ(m->RegionAt({20, 20}), 1);
  EXPECT_EQ(m->RegionAt({1, 1}), 2);
  EXPECT_EQ(m->RegionAt({39, 0}), -1);
  // A file the manager does not know leaves no regions.
  m->SetMapSource("missing.rgn");
  EXPECT_EQ(m->GetRegionCount(), 0);
  EXPECT_EQ(m->GetCurrentRegion(), -1);
  // A source without frames gives the size 0 x 0.
  r.WriteQuib("empty.qib", {});
  m->SetSource("empty.qib");
  EXPECT_EQ(m->GetWidth(), 0);
  EXPECT_EQ(m->GetHeight(), 0);
}

// Each damaged file must give exactly the records that fit fully in its bytes. The count says how
// many records to read, but reading stops at the end of the data.
TEST(MapImage, DamagedRegionFilesStopAtTheEndOfTheData) {
  MapRequest r("map_damaged");
  const std::string good = test::RegionFile(kTwoRegions);
  // The file starts with a four-byte record count; this swaps it for n and leaves the records as
  // they are.
  auto withCount = [](std::string s, int32_t n) {
    std::string c;
    test::PutInt(c, n);
    return s.replace(0, 4, c);
  };
  std::string hugeName = test::RegionFile({kTwoRegions[0]});
  test::PutInt(hugeName, 0x7FFFFFF0);  // a second record's name length
  std::string hugePoints = test::RegionFile({kTwoRegions[0], {"p", 2, {}, {}}});
  // The last four bytes are overwritten with 0x20000000. The case name treats this as the second
  // record's point count, far more than the bytes that are left.
  hugePoints.resize(hugePoints.size() - 4);
  test::PutInt(hugePoints, 0x20000000);
  const struct {
    const char* what;
    std::string bytes;
    int32_t regions;
  } cases[] = {
      {"whole", good, 2},
      {"count beyond the records", withCount(good, 1000000), 2},
      {"negative count", withCount(good, -5), 0},
      {"cut inside the second record", good.substr(0, good.size() - 3), 1},
      {"name longer than the file", withCount(hugeName, 2), 1},
      {"more points than bytes", withCount(hugePoints, 2), 1},
      {"empty file", "", 0},
  };
  // bad.rgn is rewritten for every case and loaded into a fresh map. A map that failed on an
  // earlier case therefore cannot affect the next count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(r.dir + "/bad.rgn", c.bytes);
    TVeskMapImage* m = r.NewMap("none.rgn");
    m->SetMapSource("bad.rgn");
    EXPECT_EQ(m->GetRegionCount(), c.regions);
  }
}

// The map is moved to (10, 5), so the pointer positions are written as offset plus local point.
// Local (5, 5) is in left and (25, 10) is inside right's ellipse. Moving between them queues
// left's out before right's in, and MouseOut closes right. Each event carries the region name and
// its index as text.
TEST(MapImage, EnteringAndLeavingQueueEvents) {
  MapRequest r("map_events");
  r.WriteRegions("map.rgn", kTwoRegions);
  TVeskMapImage* m = r.NewMap();
  m->SetLeft(10);
  m->SetTop(5);
  m->SetOnMapIn("in");
  m->SetOnMapOut("out");
  TVeskBase* base = r.scene->GetBase(0);
  base->SetPointerPos({10 + 5, 5 + 5});
  m->MouseMove();
  base->SetPointerPos({10 + 25, 5 + 10});
  m->MouseMove();
  EXPECT_EQ(m->GetCurrentRegion(), 1);
  m->MouseOut();
  EXPECT_EQ(r.Events(), (std::vector<std::pair<uint8_t, std::vector<std::string>>>{
                            {evt::OnMapIn, {"left", "0"}},
                            {evt::OnMapOut, {"left", "0"}},
                            {evt::OnMapIn, {"right", "1"}},
                            {evt::OnMapOut, {"right", "1"}},
                        }));
  // Without labels nothing is queued.
  r.scene->GetEvents().Clear();
  // With both labels empty, even a direct change of the current region queues nothing.
  m->SetOnMapIn("");
  m->SetOnMapOut("");
  m->SetCurrentRegion(0);
  m->SetCurrentRegion(-1);
  EXPECT_EQ(r.scene->GetEvents().Count(), 0);
}

// Adding region offsets such as 35 to a left of INT32_MAX - 5 would pass INT32_MAX. The mouse,
// tick and draw paths must all finish on these boxes and leave the last region set still current.
TEST(MapImage, RegionBoxesAtTheFarEdgesSaturate) {
  MapRequest r("map_far");
  r.WriteRegions("map.rgn", kTwoRegions);
  TVeskMapImage* m = r.NewMap();
  m->SetLeft(INT32_MAX - 5);
  m->SetTop(INT32_MIN + 3);
  r.scene->GetBase(0)->SetPointerPos({0, 0});
  m->MouseMove();
  m->SetCurrentRegion(1);
  m->Tick();
  m->SetCurrentRegion(0);
  r.scene->Draw();
  EXPECT_EQ(m->GetCurrentRegion(), 0);
}

// A press with no current region queues nothing. A second press does not add a second OnSelect
// while the first is still queued.
TEST(MapImage, SelectQueuesOnceAndAutoScrapCloses) {
  MapRequest r("map_select");
  r.WriteRegions("map.rgn", kTwoRegions);
  TVeskMapImage* m = r.NewMap();
  m->SetOnSelect("pick");
  m->MouseLeftDown();  // no region current
  EXPECT_EQ(r.scene->GetEvents().Count(), 0);
  m->SetCurrentRegion(1);
  m->MouseLeftDown();
  m->MouseLeftDown();  // the first is still queued
  EXPECT_EQ(r.Events(), (std::vector<std::pair<uint8_t, std::vector<std::string>>>{{evt::OnSelect, {"right", "1"}}}));
  // Closing takes ticks: Select with auto scrap sets state 100, the first Tick moves it to 101 and
  // returns false, and the next Tick returns true.
  m->SetAutoScrap(true);
  m->Select();
  EXPECT_TRUE(m->IsClosing());
  EXPECT_EQ(m->GetCloseState(), 100);
  EXPECT_FALSE(m->Tick());
  EXPECT_EQ(m->GetCloseState(), 101);
  EXPECT_TRUE(m->Tick());
}

// The keys are the common virtual key codes: 37 left, 38 up, 39 right, 40 down, 13 Enter and 27
// Escape. Right and down step forward, left and up step back, and both wrap around the three
// regions. From no region, forward picks the first region and back picks the last.
TEST(MapImage, ArrowKeysWrapAndNeedRegions) {
  MapRequest r("map_keys");
  r.WriteRegions("map.rgn", {{"a", 0, {0, 0, 4, 4}, {}}, {"b", 0, {5, 0, 9, 4}, {}}, {"c", 0, {10, 0, 14, 4}, {}}});
  TVeskMapImage* m = r.NewMap();
  const struct {
    int32_t from, key, to;
  } steps[] = {
      {-1, 39, 0}, {2, 39, 0}, {0, 40, 1}, {-1, 37, 2}, {0, 38, 2}, {2, 37, 1},
  };
  for (const auto& s : steps) {
    m->SetCurrentRegion(s.from);
    r.Keys().Repeat(s.key);
    m->KeyRepeat();
    EXPECT_EQ(m->GetCurrentRegion(), s.to) << s.from << " key " << s.key;
  }
  // Enter selects the current region; Escape closes only with right-click scrap.
  m->SetOnSelect("pick");
  // The last step left region 1 current, so Enter queues exactly one select.
  r.Keys().Repeat(13);
  m->KeyRepeat();
  EXPECT_EQ(r.scene->GetEvents().Count(), 1);
  r.Keys().Repeat(27);
  m->KeyRepeat();
  EXPECT_EQ(m->GetCloseState(), 0);
  m->SetRClickScrap(true);
  // Key 27 is still the repeated key, so this second KeyRepeat is Escape again, now with
  // right-click scrap on.
  m->KeyRepeat();
  EXPECT_EQ(m->GetCloseState(), 100);
  // No regions: the arrows choose nothing.
  TVeskMapImage* empty = r.NewMap("missing.rgn");
  for (int32_t key : {37, 38, 39, 40}) {
    r.Keys().Repeat(key);
    empty->KeyRepeat();
    EXPECT_EQ(empty->GetCurrentRegion(), -1);
  }
}

// IgnoreMouse 1 makes Press refuse; 3 lets it start closing. A second Press returns false because
// the map is already closing.
TEST(MapImage, PressClosesUnlessTheMouseIsIgnored) {
  MapRequest r("map_press");
  TVeskMapImage* m = r.NewMap();
  m->SetIgnoreMouse(1);
  EXPECT_FALSE(m->Press());
  m->SetIgnoreMouse(3);
  EXPECT_TRUE(m->Press());
  EXPECT_FALSE(m->Press());  // already closing
  EXPECT_EQ(m->GetCloseState(), 100);
}

// Scene pixels of the map at (0, 0): normal outside the region, the hover
// picture inside it (the normal picture's cut is black, and the hover
// picture's black outside the region is its transparent colour).
TEST(MapImage, DrawShowsTheHoverPictureInsideTheRegion) {
  // The map sits at (0, 0), so x 45 is past its 40-pixel width and shows the background. (27, 14)
  // is inside the right ellipse and (5, 5) inside the left box.
  MapRequest r("map_draw");
  r.WriteRegions("map.rgn", kTwoRegions);
  TVeskMapImage* m = r.NewMap();
  const int32_t normal = r.Px(0xFF0000), hover = r.Px(kHover), background = r.Px(kBackground);
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(5, 5), normal);
  EXPECT_EQ(r.Pixel(27, 14), normal);
  EXPECT_EQ(r.Pixel(45, 5), background);
  m->SetCurrentRegion(1);
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(5, 5), normal);
  EXPECT_EQ(r.Pixel(27, 14), hover);
  EXPECT_EQ(r.Pixel(20, 5), normal);  // the ellipse's corner
  // The cut is black where the hover picture is not drawn.
  m->SetHoverSource("");
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(27, 14), 0);
  EXPECT_EQ(r.Pixel(5, 5), normal);
}

// Both maps load the same region file. a's cached normal picture must stay uncut: its pixel (5,
// 5), inside a's current region, still equals (0, 0). The same holds for b when its cut shows
// black.
TEST(MapImage, TwoMapsOnOneFileKeepTheirOwnPictures) {
  MapRequest r("map_shared");
  r.WriteRegions("map.rgn", kTwoRegions);
  TVeskMapImage* a = r.NewMap();
  TVeskMapImage* b = r.NewMap();
  b->SetHoverSource("");
  b->SetLeft(20);
  b->SetTop(15);
  const int32_t normal = r.Px(0xFF0000);
  a->SetCurrentRegion(0);
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(5, 5), r.Px(kHover));
  EXPECT_EQ(r.Pixel(20 + 5, 15 + 5), normal);  // b shows no region
  TCustomDIBX* cached = a->GetNormalList().GetItem(0)->GetPicture();
  EXPECT_EQ(cached->GetPixel(5, 5), cached->GetPixel(0, 0));
  b->SetCurrentRegion(1);
  a->SetCurrentRegion(-1);
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(5, 5), normal);
  EXPECT_EQ(r.Pixel(20 + 27, 15 + 14), 0);
}

// Brightness 40 adds 0x28 to each channel and 0xFF stays 0xFF, so 0xFF0000 becomes 0xFF2828 and
// 0x00FF00 becomes 0x28FF28. The picture for a region must be rebuilt on every change, in both
// directions.
TEST(MapImage, TintFollowsEveryRegionChange) {
  MapRequest r("map_tint");
  r.WriteRegions("map.rgn", kTwoRegions);
  TVeskMapImage* m = r.NewMap();
  m->SetBrightness(40);
  m->SetCurrentRegion(0);
  r.scene->Draw();
  const int32_t tintedNormal = r.Px(0xFF2828), tintedHover = r.Px(0x28FF28);
  EXPECT_EQ(r.Pixel(5, 5), tintedHover);
  EXPECT_EQ(r.Pixel(27, 14), tintedNormal);
  // The old region shows the tinted normal picture again, not its old cut.
  m->SetCurrentRegion(1);
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(5, 5), tintedNormal);
  EXPECT_EQ(r.Pixel(27, 14), tintedHover);
  m->SetCurrentRegion(-1);
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(27, 14), tintedNormal);
}

// Press sets close state 100 before saving, so the close state is part of the record. b starts
// with no regions and gets its two regions only from the loaded map source. The stream must be
// read to its end.
TEST(MapImage, RecordRoundTrip) {
  MapRequest r("map_record");
  r.WriteRegions("map.rgn", kTwoRegions);
  TVeskMapImage* a = r.NewMap();
  a->SetAlpha(128);
  a->SetBrightness(-3);
  a->SetOnMapIn("in");
  a->SetOnMapOut("out");
  a->SetOnSelect("sel");
  a->SetOnIdle("idle");
  a->SetAutoScrap(true);
  a->SetRClickScrap(true);
  a->SetPaused(true);
  a->Press();
  TMemoryStream m;
  a->SaveToStream(m);
  m.SetPosition(0);
  TVeskMapImage* b = r.NewMap("");
  b->LoadFromStream(m, kNewestRecordVersion);
  EXPECT_EQ(m.GetPosition(), m.GetSize());
  EXPECT_EQ(b->GetSource(), "normal.qib");
  EXPECT_EQ(b->GetHoverSource(), "hover.qib");
  EXPECT_EQ(b->GetMapSource(), "map.rgn");
  EXPECT_EQ(b->GetRegionCount(), 2);
  EXPECT_EQ(b->GetAlpha(), 128);
  EXPECT_EQ(b->GetBrightness(), -3);
  EXPECT_EQ(b->GetOnMapIn(), "in");
  EXPECT_EQ(b->GetOnMapOut(), "out");
  EXPECT_EQ(b->GetOnSelect(), "sel");
  EXPECT_EQ(b->GetOnIdle(), "idle");
  EXPECT_TRUE(b->GetAutoScrap());
  EXPECT_TRUE(b->GetRClickScrap());
  EXPECT_TRUE(b->GetPaused());
  EXPECT_EQ(b->GetCloseState(), 100);
}

TEST(MapImage, OlderRecordsByVersion) {
  MapRequest r("map_old");
  r.WriteRegions("map.rgn", kTwoRegions);
  // Version 104 adds the idle label, the paused byte and the select label, and 115 adds the close
  // state. Each older record must read to its end with the later fields left at their defaults.
  for (int32_t version : {103, 104, 114, 115}) {
    SCOPED_TRACE(version);
    TMemoryStream m;
    test::WriteControlRecord(m, version, "old" + std::to_string(version));
    for (const char* s : {"normal.qib", "hover.qib", "map.rgn"}) WriteStreamString(m, s);
    WriteStreamInteger(m, 200);
    WriteStreamInteger(m, 5);
    WriteStreamString(m, "in");
    WriteStreamString(m, "out");
    WriteStreamByte(m, 1);
    WriteStreamByte(m, 0);
    if (version >= 104) {
      WriteStreamString(m, "idle");
      WriteStreamByte(m, 1);
      WriteStreamString(m, "sel");
    }
    if (version >= 115) WriteStreamInteger(m, 101);
    m.SetPosition(0);
    TVeskMapImage* b = r.NewMap("");
    b->LoadFromStream(m, version);
    EXPECT_EQ(m.GetPosition(), m.GetSize());
    EXPECT_EQ(b->GetRegionCount(), 2);
    EXPECT_EQ(b->GetAlpha(), 200);
    EXPECT_EQ(b->GetBrightness(), 5);
    EXPECT_EQ(b->GetOnMapOut(), "out");
    EXPECT_TRUE(b->GetAutoScrap());
    EXPECT_EQ(b->GetOnIdle(), version >= 104 ? "idle" : "");
    EXPECT_EQ(b->GetPaused(), version >= 104);
    EXPECT_EQ(b->GetOnSelect(), version >= 104 ? "sel" : "");
    EXPECT_EQ(b->GetCloseState(), version >= 115 ? 101 : 0);
  }
}

// A picture request's scene: read from its record, the map shows its
// normal picture (no region is current) on the 32-bit scene surface.
TEST(MapImage, SceneFromItsRecordDraws) {
  // The current region is not restored from the record, so the loaded map shows only the normal
  // picture. Brightness -16 turns 0xFF into 0xEF. The map covers x 12..51 and y 9..38, which is 40
  // x 30 from (12, 9), and every other pixel is background.
  MapRequest r("map_scene");
  r.WriteRegions("map.rgn", kTwoRegions);
  TVeskMapImage* m = r.NewMap();
  m->SetLeft(12);
  m->SetTop(9);
  m->SetBrightness(-16);
  m->SetCurrentRegion(1);
  TMemoryStream record;
  r.scene->SaveToStream(record);
  record.SetPosition(0);
  auto scene = NewObject<TVeskBaseList>();
  scene->LoadFromStream(record, kNewestRecordVersion);
  ASSERT_EQ(scene->GetItemCount(), 1);
  auto* loaded = dynamic_cast<TVeskMapImage*>(scene->GetItem(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetCurrentRegion(), -1);
  EXPECT_EQ(loaded->GetRegionCount(), 2);
  scene->Draw();
  TCustomDIBX* s = scene->GetSceneSurface();
  ASSERT_EQ(s->GetBitCount(), 32);
  const int32_t tinted = s->ColorToPixel(0xEF0000), background = s->ColorToPixel(kBackground);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const bool inside = x >= 12 && x < 52 && y >= 9 && y < 39;
      ASSERT_EQ(s->GetPixel(x, y), inside ? tinted : background) << x << "," << y;
    }
}

}  // namespace
}  // namespace vesk
