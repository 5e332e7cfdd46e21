/*
 * Tests the fire item's factory defaults, its heat table and palette, the tick cycle that builds
 * and then burns an 8-bit work surface, sizing by zoom, drawing and the record's version gates.
 * The first tick after a size change fills the work surface with the colour key and takes one
 * random draw per pixel. Later ticks burn without drawing from the generator, and suspending the
 * fire freezes it. Drawing adds the palette colour of every index above the key onto the scene.
 * Records from before 143 and before 104 store fewer fields and zooms in 1/256 units.
 */
#include "items/fire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/header.h"
#include "base/random.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/controlrecord.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"
#include "support/items_helpers.h"

namespace vesk {
namespace {

// NewFire creates a fire through the factory and sets its original size and both zooms, so the
// item's size is the original size times the zoom.
struct FireScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();

  FireScene() {
    scene->SetWidth(64);
    scene->SetHeight(48);
    scene->GetBase(0)->SetColor(0x000000);
  }
  TVeskFire* NewFire(int32_t w, int32_t h, long double zoom = 1.0L) {
    auto* fire = dynamic_cast<TVeskFire*>(CreateItem(scene.get(), kind::Fire));
    fire->SetParent(scene->GetBase(0));
    fire->SetOrigWidth(w);
    fire->SetOrigHeight(h);
    fire->SetFloatZoomX(zoom);
    fire->SetFloatZoomY(zoom);
    return fire;
  }
};

// The work surface's bytes, row by row.
std::vector<uint8_t> Bytes(TVeskFire& fire) {
  // The work surface is 8 bits deep, so each pixel's low byte is its palette index.
  TDIBX* s = fire.WorkSurface();
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < s->GetHeight(); ++y)
    for (int32_t x = 0; x < s->GetWidth(); ++x) out.push_back(static_cast<uint8_t>(s->GetPixel(x, y)));
  return out;
}

TEST(Fire, FactoryMakesFiresWithTheirDefaults) {
  FireScene s;
  TVeskObject* item = CreateItem(s.scene.get(), kind::Fire);
  auto* fire = dynamic_cast<TVeskFire*>(item);
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(item->GetCompoType(), kind::Fire);
  EXPECT_EQ(item->GetPower(), 1);
  EXPECT_EQ(item->GetOrigWidth(), 0);
  EXPECT_EQ(item->GetFloatZoomX(), 0.0L);
  EXPECT_EQ(fire->GetDecayDivisor(), 4.5);
  EXPECT_EQ(fire->WorkSurface()->GetWidth(), 8);
  EXPECT_EQ(fire->WorkSurface()->GetBitCount(), 8);
  // The work surface keeps index 16 as its colour key, and unburnt pixels hold it.
  EXPECT_EQ(fire->WorkSurface()->ColorKey, 16);
  EXPECT_EQ(fire->GetState(), 0);
}

TEST(Fire, HeatTableByPower) {
  FireScene s;
  TVeskFire* fire = s.NewFire(8, 8);
  // heat is a reference, so every later check reads the table rebuilt by the last SetPower.
  const auto& heat = fire->HeatTable();
  EXPECT_EQ(heat[0], 0);
  EXPECT_EQ(heat[64], 14);
  EXPECT_EQ(heat[512], 114);
  EXPECT_EQ(heat[1016], 226);

  fire->SetPower(255);
  EXPECT_NEAR(fire->GetDecayDivisor(), 2.945, 0.001);
  EXPECT_EQ(heat[512], 174);
  EXPECT_LT(heat[1023 - 277], 254);
  // At power 255 the top 277 entries saturate at 254.
  for (int i = 1024 - 277; i < 1024; ++i) ASSERT_EQ(heat[static_cast<size_t>(i)], 254) << i;
  const auto at255 = heat;

  fire->SetPower(0);
  EXPECT_EQ(fire->GetDecayDivisor(), 5.5);
  EXPECT_EQ(heat[1016], 185);

  // Power is clamped to 0..255, and 300 rebuilds exactly the table for 255.
  fire->SetPower(300);
  EXPECT_EQ(fire->GetPower(), 255);
  EXPECT_EQ(heat, at255);
  fire->SetPower(-5);
  EXPECT_EQ(fire->GetPower(), 0);
  EXPECT_EQ(fire->GetDecayDivisor(), 5.5);

  // A divisor of 0 or below stands for a tiny positive one.
  fire->BuildHeatTable(0.0);
  EXPECT_EQ(fire->GetDecayDivisor(), 0.0001);
}

TEST(Fire, PaletteInBothForms) {
  const auto p32 = FirePalette32();
  const auto p16 = FirePalette16();
  EXPECT_EQ(p32[0], 0);
  EXPECT_EQ(p32[16], 0x331301);
  EXPECT_EQ(p32[128], 0xDF7509);
  EXPECT_EQ(p32[255], 0xFFE6AF);
  EXPECT_EQ(p16[255], 0xFF35);
  for (size_t i = 0; i < 256; ++i) {
    const int32_t c = p32[i];
    // The 16-bit form keeps the top 5 bits of the high byte, the top 6 of the middle byte and the
    // top 5 of the low byte. For 0xFFE6AF that gives 31 << 11 | 57 << 5 | 21 = 0xFF35.
    ASSERT_EQ(p16[i], ((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F)) << i;
  }
}

TEST(Fire, FirstTickBuildsThenStepsEvery40Milliseconds) {
  FireScene s;
  TVeskFire* fire = s.NewFire(80, 60);
  const uint32_t seed = RandSeed;
  fire->Tick();
  EXPECT_EQ(fire->GetState(), 1);
  EXPECT_EQ(fire->WorkSurface()->GetWidth(), 80);
  EXPECT_EQ(fire->WorkSurface()->GetHeight(), 60);
  // The noise took one draw per pixel from the shared generator, and nothing else.
  uint32_t expected = seed;
  // Each draw is one step of the generator, seed * 134775813 + 1. An 80 x 60 build takes 4800
  // steps.
  for (int i = 0; i < 80 * 60; ++i) expected = expected * 134775813u + 1u;
  EXPECT_EQ(RandSeed, expected);
  std::vector<uint8_t> before = Bytes(*fire);
  // A fresh build leaves every pixel at the key.
  for (uint8_t b : before) ASSERT_EQ(b, 16);

  std::vector<int> steps;
  for (int tick = 2; tick <= 12; ++tick) {
    fire->Tick();
    std::vector<uint8_t> now = Bytes(*fire);
    if (now != before) steps.push_back(tick);
    before = now;
  }
  // In ticks 2..12 the bytes change only at ticks 4, 6, 9 and 11.
  EXPECT_EQ(steps, (std::vector<int>{4, 6, 9, 11}));
  EXPECT_EQ(RandSeed, expected);  // steps draw nothing
  for (uint8_t b : before) ASSERT_GE(b, 16);

  // A held fire does not burn; a size change rebuilds at the next tick.
  fire->SetSuspended(true);
  for (int i = 0; i < 5; ++i) fire->Tick();
  EXPECT_EQ(Bytes(*fire), before);
  fire->SetSuspended(false);
  // A size change drops the state back to 0, and the next tick rebuilds at the new size.
  fire->SetOrigHeight(30);
  EXPECT_EQ(fire->GetState(), 0);
  fire->Tick();
  EXPECT_EQ(fire->WorkSurface()->GetHeight(), 30);
  for (uint8_t b : Bytes(*fire)) ASSERT_EQ(b, 16);
}

TEST(Fire, SurfacesOfEveryShapeBurnInsideTheirBytes) {
  struct Case {
    int32_t w, h;
  } cases[] = {{0, 0}, {1, 1}, {3, 1}, {5, 2}, {2, 5}, {3, 3}, {300, 6}, {7, 270}, {257, 259}};
  for (const auto& c : cases) {
    FireScene s;
    TVeskFire* fire = s.NewFire(c.w, c.h);
    fire->SetPower(255);
    for (int i = 0; i < 40; ++i) fire->Tick();
    const std::vector<uint8_t> bytes = Bytes(*fire);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(c.w) * static_cast<size_t>(c.h));
    for (uint8_t b : bytes) ASSERT_GE(b, 16) << c.w << "x" << c.h;
    // With at most two rows, every pixel is a feed row holding 254, the top of the power-255
    // table.
    if (c.h <= 2) {
      // Only the feed: nothing is averaged.
      for (uint8_t b : bytes) ASSERT_EQ(b, 254) << c.w << "x" << c.h;
    }
  }
}

// The same seed gives the same flames in every build: a hash of the work
// surface after 30 ticks, pinned.
TEST(Fire, FlamesAreTheSameInEveryBuild) {
  FireScene s;
  TVeskFire* fire = s.NewFire(64, 40);
  fire->SetPower(200);
  RandSeed = 0x1234567;
  for (int i = 0; i < 30; ++i) fire->Tick();
  // This is a 32-bit FNV-1a hash over the work surface's bytes.
  uint32_t h = 2166136261u;
  for (uint8_t b : Bytes(*fire)) h = (h ^ b) * 16777619u;
  EXPECT_EQ(h, 1060765200u);
}

TEST(Fire, ZoomSizesTheItem) {
  FireScene s;
  TVeskFire* fire = s.NewFire(50, 30, 2.0L);
  EXPECT_EQ(fire->GetWidth(), 100);
  EXPECT_EQ(fire->GetHeight(), 60);
  // ZoomX is kept in 1/256 units: 2.0 reads as 512.
  EXPECT_EQ(fire->GetZoomX(), 512);
  // The size comes from the original size and the zoom, so direct size changes are ignored.
  fire->SetWidth(7);
  fire->SetHeight(7);
  EXPECT_EQ(fire->GetWidth(), 100);
  fire->SetZoomX(128);
  EXPECT_EQ(fire->GetFloatZoomX(), 0.5L);
  EXPECT_EQ(fire->GetWidth(), 25);
  fire->SetFloatZoomY(0.0L);
  EXPECT_EQ(fire->GetHeight(), 1);  // never below 1
  // 50 x 0.01 = 0.5, which rounds to 0, and the floor of 1 then applies.
  fire->SetFloatZoomX(0.01L);       // 0.5 rounds to even
  EXPECT_EQ(fire->GetWidth(), 1);
  // Zoom changes keep the flames.
  fire->Tick();
  fire->SetFloatZoomX(3.0L);
  // A zoom change keeps the built surface (state 1), unlike a change of original size.
  EXPECT_EQ(fire->GetState(), 1);
}

TEST(Fire, DrawsAddingThePaletteAboveTheKey) {
  for (long double zoom : {1.0L, 2.0L}) {
    FireScene s;
    TVeskFire* fire = s.NewFire(20, 16, zoom);
    fire->SetLeft(4);
    fire->SetTop(6);
    fire->SetPower(255);
    for (int i = 0; i < 40; ++i) fire->Tick();
    s.scene->Draw();
    TDIBX* surface = s.scene->GetSceneSurface();
    const int32_t bits = surface->GetStoredBitCount();
    // A 32-bit scene uses the 32-bit palette; 16-bit and 15-bit scenes use the 16-bit one.
    ASSERT_TRUE(bits == 32 || bits == 16 || bits == 15) << bits;
    // The same work surface added through the palette onto black by hand:
    // lit exactly where the index is above the key.
    TDIBX ref;
    ref.SetSize(20 * static_cast<int32_t>(zoom), 16 * static_cast<int32_t>(zoom), bits);
    ref.FillRect(ref.GetBoundsRect(), 0);
    const auto palette = bits == 32 ? FirePalette32() : FirePalette16();
    TDIBX* work = fire->WorkSurface();
    if (zoom == 1.0L)
      ref.DrawPaletteAdd(0, 0, work, work->GetBoundsRect(), 0, false, false, 255, palette);
    else
      ref.StretchDrawPaletteAdd(ref.GetBoundsRect(), work, work->GetBoundsRect(), 0, false, false, 255, palette);
    const int32_t z = static_cast<int32_t>(zoom);
    int lit = 0;
    for (int32_t y = 0; y < 16 * z; ++y)
      for (int32_t x = 0; x < 20 * z; ++x) {
        // x / z maps each scene pixel back to the work pixel it was stretched from.
        const bool hot = work->GetPixel(x / z, y / z) > 16;
        const int32_t want = hot ? ref.GetPixel(x, y) : 0;
        lit += hot;
        ASSERT_EQ(surface->GetPixel(4 + x, 6 + y), want) << "zoom " << z << " at " << x << "," << y;
      }
    // More than a quarter of the fire's area must be lit, so the check cannot pass on an empty
    // fire.
    EXPECT_GT(lit, 20 * z * 4 * z);
    EXPECT_EQ(surface->GetPixel(4 + 20 * z, 6 + 16 * z - 1), 0);
    EXPECT_EQ(surface->GetPixel(3, 6 + 16 * z - 1), 0);
    // An invisible fire draws nothing.
    fire->SetVisible(false);
    // Base 0 is marked dirty in full, so the next draw repaints the spot where the fire was.
    s.scene->GetBase(0)->AddDirtyRect(s.scene->GetBase(0)->GetBoundsRect());
    s.scene->Draw();
    EXPECT_EQ(surface->GetPixel(4 + 10 * z, 6 + 16 * z - 1), 0);
  }
}

using test::Saved;

TEST(Fire, RecordRoundTripAndVersionGates) {
  FireScene s;
  TVeskFire* fire = s.NewFire(40, 25, 2.5L);
  fire->SetName("flames");
  fire->SetFloatZoomY(3.25L);
  fire->SetPower(77);
  fire->SetOnIdle("idle");
  fire->SetPaused(true);
  const std::string saved = Saved(*fire);

  FireScene t;
  auto* back = dynamic_cast<TVeskFire*>(CreateItem(t.scene.get(), kind::Fire));
  TMemoryStream in;
  in.WriteBuffer(saved.data(), saved.size());
  in.SetPosition(0);
  back->LoadFromStream(in, kNewestRecordVersion);
  // The load must use up the whole record.
  EXPECT_EQ(in.GetPosition(), in.GetSize());
  EXPECT_EQ(back->GetPower(), 77);
  EXPECT_EQ(back->GetOrigWidth(), 40);
  EXPECT_EQ(back->GetOrigHeight(), 25);
  EXPECT_EQ(back->GetFloatZoomX(), 2.5L);
  EXPECT_EQ(back->GetFloatZoomY(), 3.25L);
  // The width is the original width times the X zoom: 40 x 2.5 = 100.
  EXPECT_EQ(back->GetWidth(), 100);
  EXPECT_EQ(back->GetOnIdle(), "idle");
  EXPECT_TRUE(back->GetPaused());
  EXPECT_FALSE(back->GetPlaying());
  EXPECT_EQ(Saved(*back), saved);

  // Older records: zooms in 1/256 units before 143, no idle script, paused
  // flag and vertical zoom before 104.
  for (int32_t version : {142, 103}) {
    TMemoryStream m;
    test::WriteControlRecord(m, version, "old", {10, 20, 30, 40});
    // 300 reads back as power 255, clamped. 12 is the original width. 640 is a zoom of 640 / 256 =
    // 2.5, so the width is 12 x 2.5 = 30.
    for (int32_t v : {300, 12, 9, 640}) WriteStreamInteger(m, v);
    // From version 104 the record adds the idle script, the paused byte and the vertical zoom,
    // here 128 / 256 = 0.5.
    if (version >= 104) {
      WriteStreamString(m, "x");
      WriteStreamByte(m, 0);
      WriteStreamInteger(m, 128);
    }
    m.SetPosition(0);
    auto* old = dynamic_cast<TVeskFire*>(CreateItem(t.scene.get(), kind::Fire));
    old->LoadFromStream(m, version);
    EXPECT_EQ(m.GetPosition(), m.GetSize()) << version;
    EXPECT_EQ(old->GetPower(), 255) << version;
    EXPECT_EQ(old->GetOrigWidth(), 12) << version;
    EXPECT_EQ(old->GetFloatZoomX(), 2.5L) << version;
    EXPECT_EQ(old->GetWidth(), 30) << version;
    EXPECT_EQ(old->GetFloatZoomY(), version >= 104 ? 0.5L : 0.0L) << version;
  }
}

}  // namespace
}  // namespace vesk
