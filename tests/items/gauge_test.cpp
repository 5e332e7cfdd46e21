// The gauge: the level and the lost part drawn from a loaded record in both
// orientations and with Reverse, the hold-then-shrink and growth
// animations, and the record's version gates.
#include "items/gauge.h"

#include <gtest/gtest.h>

#include <string>

#include "base/streamfields.h"
#include "items/picturefixtures.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/itemfactory.h"

namespace vesk {
namespace {

// Cell 0 (level) and cell 1 (lost part) of 6 x 8, each row its own value.
constexpr uint32_t kLevel = 0x304000, kLost = 0x600000;
constexpr int32_t kCellH = 8;

struct GaugeScene {
  test::PictureRequest r{"gauge"};
  GaugeScene() {
    r.scene->SetHeight(220);
    test::QuibFrameSpec f;
    f.width = 12;
    f.height = kCellH;
    f.bitCount = 24;
    test::QuibLayerSpec layer;
    layer.pixels = test::SolidRows(12, kCellH, 24, 0);
    for (int32_t y = 0; y < kCellH; ++y)
      for (int32_t x = 0; x < 12; ++x)
        test::PutPixel(layer.pixels, 12, 24, x, y, (x < 6 ? kLevel : kLost) + uint32_t(y));
    f.layers.push_back(layer);
    test::QuibFileSpec spec;
    spec.frames.push_back(f);
    test::WriteFile(r.dir + "/bar.qib", test::WriteQuib(spec));
  }
  TVeskGauge* Make(bool vertical, int32_t barSize, int32_t value) {
    auto* g = dynamic_cast<TVeskGauge*>(CreateItem(r.scene.get(), kind::Gauge));
    g->SetParent(r.scene->GetBase(0));
    g->SetLeft(4);
    g->SetTop(3);
    g->SetOrientation(vertical ? 1 : 0);
    g->SetSource("bar.qib");
    g->SetBarSize(barSize);
    g->SetMax(100);
    g->SetValue(value);
    g->SetAlpha(255);
    g->Tick();  // no delay: the level is there on the next tick
    return g;
  }
  // The same gauge read back from its record, drawn in its place.
  TVeskGauge* Reload(TVeskGauge* from) {
    TMemoryStream m;
    from->SaveToStream(m);
    from->SetVisible(false);
    m.SetPosition(0);
    auto* g = dynamic_cast<TVeskGauge*>(CreateItem(r.scene.get(), kind::Gauge));
    g->LoadFromStream(m, kNewestRecordVersion);
    EXPECT_EQ(m.GetPosition(), m.GetSize());
    g->SetParent(r.scene->GetBase(0));
    return g;
  }
  // "L<row>" level, "X<row>" lost part, "." background.
  std::string At(int32_t x, int32_t y) {
    const uint32_t p = static_cast<uint32_t>(r.Pixel(x, y));
    if (p == 0) return ".";
    if (p >= kLevel && p < kLevel + kCellH) return "L" + std::to_string(p - kLevel);
    if (p >= kLost && p < kLost + kCellH) return "X" + std::to_string(p - kLost);
    return "?";
  }
  std::string Line(bool vertical, int32_t from, int32_t to) {
    r.scene->GetBase(0)->Invalidate();
    r.scene->Draw();
    std::string out;
    for (int32_t i = from; i < to; ++i) out += (vertical ? At(5, i) : At(i, 4)) + " ";
    return out;
  }
};

int32_t Mod(int32_t a, int32_t m) { return (a % m + m) % m; }

// 0..100 at 50 on a 200-pixel vertical bar: 100 pixels from the bottom, or
// from the top with Reverse (the picture mirrored along the bar).
TEST(GaugeDraw, VerticalLevelFromEitherEnd) {
  for (bool reverse : {false, true}) {
    GaugeScene s;
    ASSERT_EQ(s.r.scene->GetSceneSurface()->GetBitCount(), 32);
    TVeskGauge* g = s.Make(true, 200, 50);
    g->SetReverse(reverse);
    g = s.Reload(g);
    EXPECT_EQ(g->GetWidth(), 6);
    EXPECT_EQ(g->GetHeight(), 200);
    std::string want;
    for (int32_t y = 3; y < 203; ++y) {
      const int32_t k = y - 3;  // row within the bar
      if (!reverse)
        want += k >= 100 ? "L" + std::to_string(Mod(4 + k - 100, kCellH)) + " " : ". ";
      else
        want += k < 100 ? "L" + std::to_string(Mod(4 + 99 - k, kCellH)) + " " : ". ";
    }
    EXPECT_EQ(s.Line(true, 3, 203), want) << reverse;
  }
}

TEST(GaugeDraw, HorizontalLevelOfAnOffsetRange) {
  GaugeScene s;
  TVeskGauge* g = s.Make(false, 40, 100);
  g->SetMin(50);
  g->SetMax(150);  // 100 of 50..150: half of the 40 pixels
  g = s.Reload(g);
  std::string want;
  for (int32_t x = 4; x < 44; ++x) want += x < 24 ? "L1 " : ". ";
  EXPECT_EQ(s.Line(false, 4, 44), want);
  g->SetReverse(true);
  want.clear();
  for (int32_t x = 4; x < 44; ++x) want += x >= 24 ? "L1 " : ". ";
  EXPECT_EQ(s.Line(false, 4, 44), want);
}

// 80 to 30 with Duration 160 and Delay 1000 on a range of 100: the level
// drops at once, the lost 50 stays 10 ticks, then loses 1.6 a tick and is
// gone 31 ticks later.
TEST(Gauge, DecreaseHoldsThenShrinks) {
  GaugeScene s;
  TVeskGauge* g = s.Make(true, 100, 80);
  g->SetDuration(160);
  g->SetDelay(1000);
  g->SetValue(30);
  EXPECT_EQ(g->GetShownValue(), 30);
  EXPECT_EQ(g->GetLostAmount(), 50);
  EXPECT_TRUE(g->GetPlaying());
  // Level rows 73..102, the lost part the 50 rows above, tiled on from it.
  std::string want;
  for (int32_t y = 3; y < 103; ++y) {
    const int32_t k = y - 3;
    if (k >= 70)
      want += "L" + std::to_string(Mod(8 - 30 % 8 + k - 70, kCellH)) + " ";
    else if (k >= 20)
      want += "X" + std::to_string(Mod(8 - 80 % 8 + k - 20, kCellH)) + " ";
    else
      want += ". ";
  }
  EXPECT_EQ(s.Line(true, 3, 103), want);
  for (int tick = 0; tick < 10; ++tick) g->Tick();
  EXPECT_EQ(g->GetLostAmount(), 50);
  g->Tick();
  EXPECT_EQ(g->GetLostAmount(), 48);  // 50 - 1.6, truncated
  int ticks = 1;
  while (g->GetPlaying() && ticks < 100) {
    g->Tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 31);
  EXPECT_EQ(g->GetLostAmount(), 0);
  EXPECT_EQ(g->GetShownValue(), 30);
}

TEST(Gauge, IncreaseGrowsAtTheDelaysSpeed) {
  GaugeScene s;
  TVeskGauge* g = s.Make(true, 100, 30);
  g->SetValue(80);  // Delay 0: there on the next tick
  EXPECT_EQ(g->GetShownValue(), 30);
  g->Tick();
  EXPECT_EQ(g->GetShownValue(), 80);
  EXPECT_FALSE(g->GetPlaying());
  g->SetDelay(1000);
  g->SetValue(30);
  g->Tick();  // no Duration: the lost part shrinks from the first tick
  g->SetValue(80);
  EXPECT_EQ(g->GetLostAmount(), 0);
  for (int tick = 1; tick <= 31; ++tick) g->Tick();
  EXPECT_EQ(g->GetShownValue(), 79);  // 30 + 31 x 1.6, truncated
  EXPECT_TRUE(g->GetPlaying());
  g->Tick();
  EXPECT_EQ(g->GetShownValue(), 80);
  EXPECT_FALSE(g->GetPlaying());
  // An empty range ends any animation on its first tick.
  g->SetValue(40);
  g->SetMax(0);
  g->Tick();
  EXPECT_FALSE(g->GetPlaying());
}

TEST(GaugeRecord, VersionGatesAndShownValue) {
  auto control = [](TStream& m, int32_t version) {
    WriteStreamString(m, "g");
    WriteStreamInteger(m, 0);
    WriteStreamInteger(m, 0);
    if (version >= 120) WriteStreamString(m, "");
    for (int i = 0; i < 6; ++i) WriteStreamInteger(m, 0);
    WriteStreamByte(m, 0);
    if (version >= 130)
      for (int i = 0; i < 4; ++i) WriteStreamInteger(m, 0);
    for (int i = 0; i < 4; ++i) WriteStreamInteger(m, 0);
    WriteStreamByte(m, 0);
    WriteStreamByte(m, 1);
    for (int i = 0; i < 5; ++i) WriteStreamInteger(m, 0);
    WriteStreamByte(m, 0);
    for (int i = 0; i < 10; ++i) WriteStreamString(m, "");
    WriteStreamByte(m, 0);
    for (int i = 0; i < 5; ++i) WriteStreamString(m, "");
    WriteStreamInteger(m, 0);  // no children
  };
  for (int32_t version : {124, 125, 127, 128}) {
    GaugeScene s;
    TMemoryStream m;
    control(m, version);
    WriteStreamString(m, "bar.qib");
    for (int32_t v : {0, 100, 70, 255}) WriteStreamInteger(m, v);  // Min, Max, Value, Alpha
    WriteStreamByte(m, 0);
    WriteStreamByte(m, 1);  // vertical
    WriteStreamInteger(m, 500);
    WriteStreamInteger(m, 200);
    WriteStreamByte(m, 1);
    if (version >= 125) WriteStreamString(m, "idle");
    if (version >= 128) WriteStreamInteger(m, 50);
    m.SetPosition(0);
    auto* g = dynamic_cast<TVeskGauge*>(CreateItem(s.r.scene.get(), kind::Gauge));
    g->LoadFromStream(m, version);
    EXPECT_EQ(m.GetPosition(), m.GetSize()) << version;
    EXPECT_EQ(g->GetOnIdle(), version >= 125 ? "idle" : "") << version;
    EXPECT_EQ(g->GetBarSize(), version >= 128 ? 50 : 0) << version;
    EXPECT_EQ(g->GetHeight(), version >= 128 ? 50 : kCellH) << version;
    EXPECT_EQ(g->GetShownValue(), 70) << version;
    EXPECT_FALSE(g->GetPlaying());
    EXPECT_TRUE(g->GetReverse());
    EXPECT_EQ(g->GetDelay(), 500);
    EXPECT_EQ(g->GetDuration(), 200);
    const std::string whole(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
    TBorrowedMemoryStream cut(whole.data(), whole.size() - 1);
    EXPECT_THROW(CreateItem(s.r.scene.get(), kind::Gauge)->LoadFromStream(cut, version), EReadError);
  }
}

}  // namespace
}  // namespace vesk
