#include "items/wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/header.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "imaging/dibxwave.h"
#include "items/box.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"
#include "support/items_helpers.h"

namespace vesk {
namespace {

struct WaveScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();

  WaveScene() {
    scene->SetWidth(64);
    scene->SetHeight(48);
    scene->GetBase(0)->SetColor(0x000000);
  }
  TVeskWave* NewWave(TRect r) {
    auto* wave = dynamic_cast<TVeskWave*>(CreateItem(scene.get(), kind::Wave));
    wave->SetParent(scene->GetBase(0));
    wave->SetLeft(r.Left);
    wave->SetTop(r.Top);
    wave->SetWidth(r.Width());
    wave->SetHeight(r.Height());
    return wave;
  }
  TVeskBox* NewBox(TVeskObject* parent, TRect r, TColor colour) {
    auto* box = dynamic_cast<TVeskBox*>(CreateItem(scene.get(), kind::Box));
    box->SetParent(parent);
    box->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    box->SetColor(colour);
    return box;
  }
  int32_t Pixel(int32_t x, int32_t y) { return scene->GetSceneSurface()->GetPixel(x, y); }
  int32_t Px(TColor c) { return scene->GetSceneSurface()->ColorToPixel(c); }
};

int32_t Expected(int32_t amplitude, int32_t phase, int32_t waveLength, int32_t row) {
  const double k = 6.283185307179586 / waveLength;
  return static_cast<int32_t>(std::nearbyint(std::sin(waveLength * phase / 256.0 * k + row * k) * amplitude));
}

TEST(Wave, FactoryDefaultsAndSetterLimits) {
  WaveScene s;
  TVeskObject* item = CreateItem(s.scene.get(), kind::Wave);
  ASSERT_NE(dynamic_cast<TVeskWave*>(item), nullptr);
  EXPECT_EQ(item->GetCompoType(), kind::Wave);
  EXPECT_EQ(item->GetAmp(), 10);
  EXPECT_EQ(item->GetWaveLen(), 200);
  EXPECT_EQ(item->GetDelay(), 2000);
  item->SetWaveLen(0);
  EXPECT_EQ(item->GetWaveLen(), 1);
  item->SetDelay(-5);
  EXPECT_EQ(item->GetDelay(), 1);
  item->SetAmp(-70000);
  EXPECT_EQ(item->GetAmp(), -70000);
}

TEST(Wave, FirstTickMovesThePhaseAndShiftsTheRows) {
  WaveScene s;
  TVeskWave* wave = s.NewWave(Rect(0, 0, 64, 48));
  ASSERT_EQ(wave->WaveSurface()->Offsets.size(), 48u);
  wave->Tick();
  EXPECT_EQ(wave->GetPhase(), 253);
  EXPECT_EQ(wave->GetTimeRemainder(), 96);
  EXPECT_EQ(wave->WaveSurface()->Target, s.scene->GetBase(0)->GetSurface());
  for (int32_t i = 0; i < 48; ++i) ASSERT_EQ(wave->WaveSurface()->Offsets[static_cast<size_t>(i)], Expected(10, 253, 200, i)) << i;
  wave->Tick();
  EXPECT_EQ(wave->GetPhase(), 251);
  EXPECT_EQ(wave->GetTimeRemainder(), 192);
}

TEST(Wave, PeriodsMoveThePhase) {
  struct Case {
    int32_t period;
    int ticks;
    int32_t phase, remainder;
  } cases[] = {
      {1, 1, 239, 0},     // 4096 units: below 0 it rises by 255 at a time
      {8000, 1, 0, 4096},  // no step yet
      {8000, 2, 254, 192},
      {2000, 128, 248, 288},
  };
  for (const auto& c : cases) {
    WaveScene s;
    TVeskWave* wave = s.NewWave(Rect(0, 0, 10, 10));
    wave->SetDelay(c.period);
    for (int i = 0; i < c.ticks; ++i) wave->Tick();
    EXPECT_EQ(wave->GetPhase(), c.phase) << c.period << " x " << c.ticks;
    EXPECT_EQ(wave->GetTimeRemainder(), c.remainder) << c.period << " x " << c.ticks;
  }
}

TEST(Wave, ChildrenDrawShiftedRowByRow) {
  WaveScene s;
  TVeskWave* wave = s.NewWave(Rect(0, 0, 64, 48));
  s.NewBox(wave, Rect(24, 8, 34, 40), 0x0000FF);
  s.scene->Tick();
  s.scene->Draw();
  const auto& offsets = wave->WaveSurface()->Offsets;
  for (int32_t y = 8; y < 40; ++y) {
    const int32_t dx = offsets[static_cast<size_t>(y)];
    ASSERT_EQ(s.Pixel(23 + dx, y), s.Px(0)) << y;
    ASSERT_EQ(s.Pixel(24 + dx, y), s.Px(0x0000FF)) << y;
    ASSERT_EQ(s.Pixel(33 + dx, y), s.Px(0x0000FF)) << y;
    ASSERT_EQ(s.Pixel(34 + dx, y), s.Px(0)) << y;
  }
  // Without amplitude the children draw straight onto the base.
  wave->SetAmp(0);
  EXPECT_EQ(wave->GetCanvas(), s.scene->GetBase(0)->GetCanvas());
  for (int i = 0; i < 200; ++i) wave->Tick();
  for (int32_t o : offsets) ASSERT_EQ(o, 0);
}

TEST(Wave, ChildInvalidationsWidenByTheAmplitude) {
  WaveScene s;
  TVeskWave* wave = s.NewWave(Rect(0, 0, 64, 48));
  wave->SetAmp(7);
  TRect r = Rect(20, 10, 30, 20);
  wave->InvalidateRect(r);
  EXPECT_EQ(r, Rect(13, 10, 37, 20));
}

using test::Saved;

TEST(Wave, RecordRoundTripAndBadValues) {
  WaveScene s;
  TVeskWave* wave = s.NewWave(Rect(5, 6, 30, 20));
  wave->SetName("waves");
  wave->SetAmp(4);
  wave->SetWaveLen(33);
  wave->SetDelay(700);
  wave->SetOnIdle("idle");
  wave->SetPaused(true);
  const std::string saved = Saved(*wave);
  const size_t fieldsAt = saved.size() - (4 * 3 + 4 + 4 + 1);

  auto load = [&](const std::string& bytes) {
    auto* back = dynamic_cast<TVeskWave*>(CreateItem(s.scene.get(), kind::Wave));
    back->SetParent(s.scene->GetBase(0));
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), bytes.size());
    in.SetPosition(0);
    back->LoadFromStream(in, kNewestRecordVersion);
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    return back;
  };
  TVeskWave* back = load(saved);
  EXPECT_EQ(back->GetAmp(), 4);
  EXPECT_EQ(back->GetWaveLen(), 33);
  EXPECT_EQ(back->GetDelay(), 700);
  EXPECT_EQ(back->GetOnIdle(), "idle");
  EXPECT_TRUE(back->GetPaused());
  EXPECT_EQ(back->WaveSurface()->Offsets.size(), 14u);
  EXPECT_EQ(back->WaveSurface()->Top, 6);
  EXPECT_EQ(back->WaveSurface()->Left, 5);
  EXPECT_EQ(Saved(*back), saved);

  // A stored wave length or period of 0 or below takes the setters' limit:
  // the tick divides by both.
  TMemoryStream bad;
  bad.WriteBuffer(saved.data(), fieldsAt);
  for (int32_t v : {9, 0, -40}) WriteStreamInteger(bad, v);
  WriteStreamString(bad, "");
  WriteStreamByte(bad, 0);
  TVeskWave* mended = load(std::string(reinterpret_cast<const char*>(bad.Memory()), static_cast<size_t>(bad.GetSize())));
  EXPECT_EQ(mended->GetWaveLen(), 1);
  EXPECT_EQ(mended->GetDelay(), 1);
  mended->Tick();
  EXPECT_EQ(mended->GetPhase(), 239);
  for (int32_t o : mended->WaveSurface()->Offsets) EXPECT_EQ(o, Expected(9, 239, 1, 0));
}

// A wave and its box child read back from their record, ticked and drawn:
// the box's rows stand shifted by the wave, and the picture is the same in
// every build (its hash is pinned).
TEST(Wave, LoadedFromItsRecordDrawsTheSamePixels) {
  std::string saved;
  {
    WaveScene s;
    TVeskWave* wave = s.NewWave(Rect(4, 2, 60, 46));
    wave->SetName("wave");
    wave->SetAmp(6);
    wave->SetWaveLen(37);
    wave->SetDelay(300);
    TVeskBox* box = s.NewBox(wave, Rect(20, 6, 40, 42), 0x2080F0);
    box->SetName("box");
    box->SetAlpha(200);
    saved = Saved(*wave);
  }
  WaveScene s;
  s.scene->GetBase(0)->SetColor(0x102030);
  auto* wave = dynamic_cast<TVeskWave*>(CreateItem(s.scene.get(), kind::Wave));
  wave->SetParent(s.scene->GetBase(0));
  TMemoryStream in;
  in.WriteBuffer(saved.data(), saved.size());
  in.SetPosition(0);
  wave->LoadFromStream(in, kNewestRecordVersion);
  ASSERT_EQ(wave->GetChildCount(), 1);
  for (int i = 0; i < 5; ++i) s.scene->Tick();
  s.scene->GetBase(0)->AddDirtyRect(s.scene->GetBase(0)->GetBoundsRect());
  s.scene->Draw();
  EXPECT_EQ(wave->GetPhase(), 187);  // 13, 14, 13, 14 and 14 steps
  const auto& offsets = wave->WaveSurface()->Offsets;
  const int32_t background = s.Px(0x102030);
  // The box stands at 20, 6 inside the wave: 24, 8 on the base.
  for (int32_t y = 8; y < 44; ++y) {
    const int32_t dx = offsets[static_cast<size_t>(y - 2)];
    ASSERT_EQ(s.Pixel(23 + dx, y), background) << y;
    ASSERT_NE(s.Pixel(24 + dx, y), background) << y;
    ASSERT_EQ(s.Pixel(24 + dx, y), s.Pixel(43 + dx, y)) << y;
    ASSERT_EQ(s.Pixel(44 + dx, y), background) << y;
  }
  uint32_t h = 2166136261u;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) h = (h ^ static_cast<uint32_t>(s.Pixel(x, y))) * 16777619u;
  EXPECT_EQ(h, 2685408965u);
}

TEST(Wave, HugeHeightsKeepTheTableBounded) {
  WaveScene s;
  TVeskWave* wave = s.NewWave(Rect(0, 0, 10, 10));
  wave->SetHeight(2000000000);
  EXPECT_EQ(wave->WaveSurface()->Offsets.size(), static_cast<size_t>(TVeskWave::kMaxRows));
}

}  // namespace
}  // namespace vesk
