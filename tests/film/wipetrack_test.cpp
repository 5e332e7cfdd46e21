#include "film/wipetrack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes.h"
#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "host/susies.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "platform/localmem.h"
#include "platform/settings.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"
#include "support/films.h"
#include "support/testing.h"

namespace vesk {
namespace {

std::string Bytes(TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// A film of one transition track at the given version; `fields` are the
// bytes after the record every track begins with.
std::string OneTrackFilm(int32_t version, const std::string& fields) {
  TMemoryStream s;
  const std::string sig = "VeskPadoro" + std::to_string(version);
  s.WriteBuffer(sig.data(), sig.size());
  for (int32_t v : {64, 48, 0}) WriteStreamInteger(s, v);
  if (version >= 102) WriteStreamByte(s, 0);
  if (version >= 104) {
    WriteStreamInteger(s, 0);
    WriteStreamInteger(s, 0);
  }
  if (version >= 106) WriteStreamInteger(s, 0);
  WriteStreamInteger(s, 1);
  WriteStreamByte(s, fkWipe);
  for (int32_t v : {-1, 12, 0, 3, 0, 0}) WriteStreamInteger(s, v);  // parent, length, reserved, start, loop, order
  for (int i = 0; i < 3; ++i) WriteStreamByte(s, 0);
  return Bytes(s) + fields;
}

std::string Fields(uint8_t kind, const std::string& name, int32_t p1, int32_t p2, bool reverse, int flag = -1) {
  TMemoryStream s;
  WriteStreamByte(s, kind);
  WriteStreamString(s, name);
  WriteStreamInteger(s, p1);
  WriteStreamInteger(s, p2);
  WriteStreamByte(s, reverse ? 1 : 0);
  if (flag >= 0) WriteStreamByte(s, static_cast<uint8_t>(flag));
  return Bytes(s);
}

TWipeFrameList* LoadOne(TFilmManager& film, const std::string& bytes, const std::string& name) {
  TBorrowedMemoryStream s(bytes.data(), bytes.size());
  film.LoadFromStream(s, name);
  EXPECT_EQ(s.GetPosition(), s.GetSize());
  return dynamic_cast<TWipeFrameList*>(film.GetTrack(0));
}

TEST(WipeTrack, NewTrack) {
  TFilmManager film;
  TWipeFrameList t(&film);
  EXPECT_EQ(t.GetKind(), fkWipe);
  EXPECT_EQ(t.GetWipeKind(), 1);
  EXPECT_EQ(t.GetLength(), 1);
  EXPECT_EQ(t.FrameCount(), 1);
  EXPECT_EQ(t.KeyFrameIndexAt(7), 0);
  EXPECT_FALSE(t.ApplyFrame(0));
  EXPECT_EQ(t.GetWipeName(), "");
  EXPECT_EQ(t.GetParam1(), 0);
  EXPECT_FALSE(t.GetReverse());
  EXPECT_EQ(t.GetWipeFlag(), 0);
  EXPECT_EQ(t.GetOption(5), 0);
  t.SetOption(5, 9);
  EXPECT_EQ(t.GetOption(5), 9);
}

TEST(WipeTrack, RecordByVersion) {
  struct Case {
    int32_t version;
    std::string fields;
    uint8_t kind;
    std::string name;
    int32_t p1, p2;
    bool reverse;
    uint8_t flag;
  } cases[] = {
      {100, std::string(1, '\x05'), 5, "", 0, 0, false, 0},
      {101, Fields(8, "c:\\m.bmp", 40, -2, true), 8, "c:\\m.bmp", 40, -2, true, 0},
      {110, Fields(2, "mask.bmp", 7, 3, false), 2, "c:\\f\\mask.bmp", 7, 3, false, 0},
      {111, Fields(29, "\\x\\m.bmp", 1, 2, true, 1), 29, "\\x\\m.bmp", 1, 2, true, 1},
      {112, Fields(0, "", 0, 0, false, 7), 0, "", 0, 0, false, 7},
  };
  for (const auto& c : cases) {
    TFilmManager film;
    TWipeFrameList* t = LoadOne(film, OneTrackFilm(c.version, c.fields), "c:\\f\\film.vpx");
    ASSERT_NE(t, nullptr) << c.version;
    EXPECT_EQ(t->GetWipeKind(), c.kind) << c.version;
    EXPECT_EQ(t->GetWipeName(), c.name) << c.version;
    EXPECT_EQ(t->GetParam1(), c.p1) << c.version;
    EXPECT_EQ(t->GetParam2(), c.p2) << c.version;
    EXPECT_EQ(t->GetReverse(), c.reverse) << c.version;
    EXPECT_EQ(t->GetWipeFlag(), c.flag) << c.version;
    // Time values of old films are doubled.
    EXPECT_EQ(t->GetStart(), c.version < 107 ? 6 : 3) << c.version;
  }
  // A name longer than the file is a damaged film.
  TFilmManager film;
  std::string cut = OneTrackFilm(112, Fields(1, "abcdef", 0, 0, false, 0));
  cut.resize(cut.size() - 12);
  TBorrowedMemoryStream s(cut.data(), cut.size());
  EXPECT_ANY_THROW(film.LoadFromStream(s, "c:\\f\\film.vpx"));
}

TEST(WipeTrack, SavedNamesDropTheFilmFolder) {
  struct Case {
    std::string filmName, wipeName, stored;
  } cases[] = {
      {"c:\\f\\film.vpx", "c:\\f\\mask.bmp", "mask.bmp"},
      {"c:\\f\\film.vpx", "c:\\m.bmp", "c:\\m.bmp"},
      {"c:\\f\\film.vpx", "d:\\c:\\f\\x.bmp", "d:\\c:\\f\\x.bmp"},
      // A film at the root: the folder "\" is in every path, but only a
      // name that begins with it loses it.
      {"\\film.vpx", "c:\\m.bmp", "c:\\m.bmp"},
      {"\\film.vpx", "\\m.bmp", "m.bmp"},
  };
  for (const auto& c : cases) {
    TFilmManager film;
    film.SetScreenSize({8, 8});
    auto* t = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
    t->SetWipeKind(3);
    t->SetWipeName(c.wipeName);
    t->SetParam1(-9);
    t->SetParam2(11);
    t->SetReverse(true);
    t->SetWipeFlag(1);
    film.LinkTracks();
    TMemoryStream saved;
    film.SaveToStream(saved, c.filmName);
    const std::string bytes = Bytes(saved);
    const std::string tail = Fields(3, c.stored, -9, 11, true, 1);
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail) << c.wipeName;
    // Read back from the same place, the name is whole again.
    TFilmManager back;
    TWipeFrameList* r = LoadOne(back, bytes, c.filmName);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetWipeName(), c.wipeName);
    EXPECT_EQ(r->GetWipeFlag(), 1);
  }
}

TEST(WipeTrack, ChangedValuesRestartTheTransition) {
  TFilmManager film;
  auto* t = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
  std::vector<std::function<void()>> changes = {
      [&] { t->SetWipeKind(4); },   [&] { t->SetParam1(3); },    [&] { t->SetParam2(3); },
      [&] { t->SetWipeName("a"); }, [&] { t->SetReverse(true); }, [&] { t->SetWipeFlag(2); },
  };
  // Unchanged values and options leave a running transition alone.
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(16);
  scene->SetHeight(8);
  film.SetScene(scene.get());
  t->SetLength(10);
  film.LinkTracks();
  for (size_t i = 0; i < changes.size(); ++i) {
    film.DrawFrame(1);
    ASSERT_EQ(film.GetLastWipe(), t);
    t->SetOption(0, 1);
    EXPECT_EQ(film.GetLastWipe(), t);
    changes[i]();
    EXPECT_EQ(film.GetLastWipe(), nullptr) << i;
    film.DrawFrame(2);
    changes[i]();  // the same value again
    EXPECT_EQ(film.GetLastWipe(), t) << i;
  }
}

TEST(WipeTrack, SceneMakesTheTrackTransition) {
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(32);
  scene->SetHeight(16);
  TFilmManager film;
  film.SetScene(scene.get());
  auto* t = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
  t->SetOwnStart(4);
  t->SetLength(8);
  film.LinkTracks();
  film.DrawFrame(6);
  auto* fade = dynamic_cast<TWipeFade*>(scene->GetWipe());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->Total, 8);
  EXPECT_EQ(fade->Current, 2);
  // A changed kind between two frames of the span starts afresh.
  t->SetWipeKind(2);
  t->SetParam1(7);
  t->SetParam2(0);
  t->SetReverse(true);
  t->SetWipeName("n");
  t->SetWipeFlag(1);
  film.DrawFrame(7);
  auto* blind = dynamic_cast<TWipeBlindH*>(scene->GetWipe());
  ASSERT_NE(blind, nullptr);
  EXPECT_EQ(blind->GetParam(0), 7);
  EXPECT_EQ(blind->GetParam(1), 1);  // bounded by the kind
  EXPECT_TRUE(blind->Reverse);
  EXPECT_EQ(blind->Name, "n");
  EXPECT_TRUE(blind->DiffOnly);
  EXPECT_EQ(blind->Current, 3);
  EXPECT_EQ(blind->Mask->GetWidth(), 32);  // prepared
  film.DrawFrame(8);
  EXPECT_EQ(scene->GetWipe(), blind);
  // Kind 0 and the kinds without a class compose without a transition.
  for (uint8_t kind : {0, 39}) {
    t->SetWipeKind(kind);
    film.DrawFrame(9);
    EXPECT_EQ(scene->GetWipe(), nullptr) << int(kind);
    EXPECT_FALSE(scene->GetTransitionActive()) << int(kind);
  }
}

// ---- the picture request ------------------------------------------------------

// The middle frame of a film whose two bases cross-fade: every pixel is
// the blend of the two bases at alpha 5 x 256 div 10 = 128, byte for byte
// in every build.
TEST(WipeTrack, MiddleFrameOfAFadeIsTheBlend) {
  const std::string dir = test::MakeTempDir("wipetrack");
#ifndef _WIN32
  SetEnv("VESK_CONFIG_FILE", dir + "settings.ini");
#endif
  WriteSettingInt("Susie", "Frame", 1);
  const TColor background = 0x102030, left = 0x204080, right = 0xF0C010;
  {
    TFilmManager film;
    film.SetScreenSize({64, 48});
    film.SetColor(background);
    auto* wipe = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
    wipe->SetLength(10);
    test::AddBox(film, 10, Rect(0, 0, 32, 48), left);  // the base being left
    test::AddBox(film, 10, Rect(16, 8, 64, 40), right)->SetOppositeBase(true);  // the base being entered
    test::SaveFilm(film, dir + "fade.vpx");
  }
  const test::Picture pic = test::RequestPicture(dir + "fade.vpx");
  ASSERT_EQ(pic.result, 0);
  ASSERT_EQ(pic.header.biWidth, 64);
  auto rgb = [](TColor c) { return uint32_t(c & 0xFF) << 16 | uint32_t(c & 0xFF00) | uint32_t(c >> 16 & 0xFF); };
  auto blend = [](uint32_t from, uint32_t to) {
    uint32_t out = 0;
    for (int k = 0; k < 24; k += 8) out |= ((((to >> k) & 255) * 128 + ((from >> k) & 255) * 127) >> 8) << k;
    return out;
  };
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint32_t from = rgb(x < 32 ? left : background);
      // A request colours base 0 only: base 1 shows black around its box.
      const uint32_t to = x >= 16 && y >= 8 && y < 40 ? rgb(right) : 0;
      ASSERT_EQ(pic.RgbAt(x, y), from == to ? from : blend(from, to)) << x << "," << y;
    }
  // Written out once: red (0x10 x 128 + 0x30 x 127) >> 8 = 0x1F, green 0x6F, blue 0x7F.
  EXPECT_EQ(pic.RgbAt(40, 20), 0x1F6F7Fu);
}

// Blur through white, part way into its first quarter: the blurred old
// picture lies over the old one at alpha 10 x 639 div 60 = 106. The blurred
// pictures are made from what the bases drew, so inside a box of one colour
// (farther from its edges than the blur's radius, 768 div 20) the blend
// keeps that colour, the same on every run; blurred pictures of surfaces not
// yet drawn would darken it.
TEST(WipeTrack, BlurredPicturesComeFromTheDrawnBases) {
  const std::string dir = test::MakeTempDir("wipetrack");
#ifndef _WIN32
  SetEnv("VESK_CONFIG_FILE", dir + "settings.ini");
#endif
  WriteSettingInt("Susie", "Frame", 1);
  for (uint8_t kind : {25, 26}) {
    {
      TFilmManager film;
      film.SetScreenSize({1024, 768});
      film.SetColor(0x102030);
      auto* wipe = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
      wipe->SetOwnStart(40);
      wipe->SetLength(60);
      wipe->SetWipeKind(kind);
      test::AddBox(film, 100, Rect(0, 0, 600, 768), 0x204080);
      test::AddBox(film, 100, Rect(400, 100, 1024, 700), 0xF0C010)->SetOppositeBase(true);
      test::SaveFilm(film, dir + "blur.vpx");
    }
    const test::Picture first = test::RequestPicture(dir + "blur.vpx");
    ASSERT_EQ(first.result, 0);
    EXPECT_EQ(first.RgbAt(300, 384), 0x804020u) << int(kind);
    EXPECT_EQ(first.RgbAt(700, 20), 0x302010u) << int(kind);  // the background
    const test::Picture again = test::RequestPicture(dir + "blur.vpx");
    ASSERT_EQ(first.bits, again.bits);
  }
}

}  // namespace
}  // namespace vesk
