// The embedded film item: its clock at 60 frames a second over the scene's
// ticks, looping and the play-end event, the private scene it copies onto
// its base, a film played straight into the scene, its record, and the
// nesting bound. The pictures are checked pixel for pixel after the scene
// is read back from its record, as a film stored with a scene would be.
#include "items/padoro.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/streamfields.h"
#include "base/vrfiles.h"
#include "film/filmmanager.h"
#include "film/frms.h"
#include "film/globals.h"
#include "items/controlrecord.h"
#include "film/soundtrack.h"
#include "imaging/dibx.h"
#include "items/sound.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/filmlink.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"
#include "support/films.h"
#include "support/testing.h"

namespace vesk {
namespace {

struct EmbedScene {
  std::string dir = test::MakeTempDir("padoro");
  TVrFileManager files{std::vector<std::string>{}};
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();

  EmbedScene() {
    files.SetBaseDir(dir);
    GlobalFileManager = &files;
    GlobalScene = scene.get();
    scene->SetWidth(64);
    scene->SetHeight(48);
    scene->GetBase(0)->SetColor(0x000000);
  }
  ~EmbedScene() {
    scene.reset();
    GlobalFileManager = nullptr;
    GlobalScene = nullptr;
  }
  // A film of one still box over `length` frames.
  std::string Film(const std::string& name, TPoint size, TColor colour, int32_t length, const TRect& box,
                   TColor boxColour, int32_t loopStart = 0) {
    TFilmManager film;
    film.SetScreenSize(size);
    film.SetColor(colour);
    film.SetLoopStart(loopStart);
    test::AddBox(film, length, box, boxColour);
    test::SaveFilm(film, dir + name);
    return name;
  }
  TVeskPadoro* Make(TVeskBaseList* in = nullptr) {
    if (!in) in = scene.get();
    auto* p = dynamic_cast<TVeskPadoro*>(CreateItem(in, kind::Padoro));
    EXPECT_NE(p, nullptr);
    p->SetParent(in->GetBase(0));
    return p;
  }
  int32_t PlayEnds(TVeskObject* o) {
    int32_t n = 0;
    for (int32_t i = 0; i < scene->GetEvents().Count(); ++i)
      if (scene->GetEvents().GetEvent(i)->Target == o && scene->GetEvents().GetEvent(i)->EventCode == 43) ++n;
    return n;
  }
  uint32_t Pixel(int32_t x, int32_t y) { return static_cast<uint32_t>(scene->GetSceneSurface()->GetPixel(x, y)); }
  uint32_t Px(TColor c) { return static_cast<uint32_t>(scene->GetSceneSurface()->ColorToPixel(c)); }
};

TEST(Padoro, ClockRunsAfterTwoTicks) {
  EmbedScene s;
  TVeskPadoro* p = s.Make();
  p->SetSource(s.Film("a.vpx", {20, 16}, 0x0000FF, 100, Bounds(0, 0, 4, 4), 0x00FF00));
  ASSERT_NE(p->GetFilm(), nullptr);
  EXPECT_TRUE(p->PlaysPrivately());
  EXPECT_EQ(p->GetCount(), 100);
  EXPECT_EQ(p->GetWidth(), 20);
  EXPECT_EQ(p->GetHeight(), 16);
  // Frame 0 for two ticks, then the nearest frame to the time played.
  const struct {
    int32_t time, frame;
  } ticks[] = {{0, 0}, {0, 0}, {16, 1}, {32, 2}, {48, 3}, {64, 4}, {80, 5}, {96, 6}};
  for (const auto& t : ticks) {
    s.scene->Tick();
    EXPECT_EQ(p->GetTime(), t.time);
    EXPECT_EQ(p->GetIndex(), t.frame) << t.time;
  }
  EXPECT_TRUE(p->GetPlaying());
  p->SetIndex(30);
  EXPECT_EQ(p->GetTime(), 500);
  p->SetVolume(-3);
  EXPECT_EQ(p->GetVolume(), 0);
}

TEST(Padoro, LoopAndPlayEnd) {
  EmbedScene s;
  const std::string name = s.Film("a.vpx", {20, 16}, 0x0000FF, 100, Bounds(0, 0, 4, 4), 0x00FF00);
  // With the loop flag, frame 100 becomes frame 0 and the time goes back.
  TVeskPadoro* looped = s.Make();
  looped->SetSource(name);
  looped->SetRepeat(true);
  looped->SetIndex(99);
  s.scene->Tick();
  s.scene->Tick();
  EXPECT_EQ(looped->GetIndex(), 99);
  s.scene->Tick();
  EXPECT_EQ(looped->GetIndex(), 0);
  EXPECT_EQ(looped->GetTime(), 0);
  // Without it, event 43 is queued once and frame 99 stays.
  TVeskPadoro* once = s.Make();
  once->SetSource(name);
  once->SetOnPlayEnd("ended");
  once->SetIndex(99);
  for (int i = 0; i < 6; ++i) s.scene->Tick();
  EXPECT_EQ(s.PlayEnds(once), 1);
  EXPECT_TRUE(once->GetEnded());
  EXPECT_EQ(once->GetIndex(), 99);
  EXPECT_FALSE(once->GetPlaying());
  s.scene->GetEvents().Clear();
  s.scene->Tick();
  EXPECT_EQ(s.PlayEnds(once), 0);
  // With auto scrap the scene frees the item at the end instead.
  TVeskPadoro* scrap = s.Make();
  scrap->SetSource(name);
  scrap->SetAutoScrap(true);
  scrap->SetIndex(99);
  for (int i = 0; i < 3; ++i) s.scene->Tick();
  EXPECT_LT(s.scene->IndexOfItem(scrap), 0);
}

TEST(Padoro, LoopStartOfTheFilm) {
  EmbedScene s;
  TVeskPadoro* p = s.Make();
  p->SetSource(s.Film("a.vpx", {20, 16}, 0x0000FF, 10, Bounds(0, 0, 4, 4), 0x00FF00, 4));
  p->SetRepeat(true);
  p->SetIndex(9);
  for (int i = 0; i < 3; ++i) s.scene->Tick();
  EXPECT_EQ(p->GetIndex(), 4);  // 10 mod 10 + the loop start
  EXPECT_EQ(p->GetTime(), 67);  // 4 x 16.67, rounded
}

TEST(Padoro, MissingFilmLeavesNoFilm) {
  EmbedScene s;
  TVeskPadoro* p = s.Make();
  p->SetSource(s.Film("a.vpx", {20, 16}, 0x0000FF, 10, Bounds(0, 0, 4, 4), 0x00FF00));
  ASSERT_NE(p->GetFilm(), nullptr);
  p->SetSource("nothing.vpx");
  EXPECT_EQ(p->GetFilm(), nullptr);
  EXPECT_EQ(p->GetCount(), 0);
  EXPECT_EQ(p->GetIndex(), 0);
  EXPECT_FALSE(p->GetPlaying());
  s.scene->Tick();
  s.scene->Draw();
}

// The film's size sizes the item's private scene, with a colour or without
// one: a size of no pixels or past the picture budget is a load error and
// leaves the item without a film.
TEST(Padoro, FilmSizeHeldWhereItSizesThePrivateScene) {
  EmbedScene s;
  for (TColor colour : {TColor{0x0000FF}, TColor{-1}})
    for (TPoint size : {TPoint{0, 0}, TPoint{16, -1}, TPoint{100000, 100000}}) {
      TVeskPadoro* p = s.Make();
      EXPECT_THROW(p->SetSource(s.Film("a.vpx", size, colour, 10, Bounds(0, 0, 4, 4), 0x00FF00)), EFilmError)
          << colour << ": " << size.X << " x " << size.Y;
      EXPECT_EQ(p->GetFilm(), nullptr);
      EXPECT_EQ(p->GetWidth(), 0);
      EXPECT_EQ(p->GetHeight(), 0);
      delete p;
    }
}

// A film without a background colour plays into the item's own scene: its
// objects are the item's children, placed inside the item.
TEST(Padoro, FilmWithoutColourPlaysAsChildren) {
  EmbedScene s;
  TVeskPadoro* p = s.Make();
  p->SetBounds(30, 20, 0, 0);
  p->SetSource(s.Film("a.vpx", {16, 12}, -1, 10, Bounds(1, 1, 6, 5), 0xFF0000));
  EXPECT_FALSE(p->PlaysPrivately());
  EXPECT_EQ(p->GetWidth(), 16);
  s.scene->Tick();
  ASSERT_EQ(p->GetChildCount(), 1);
  TVeskObject* box = p->GetChild(0);
  EXPECT_TRUE(IsReservedName(box->GetName()));
  EXPECT_EQ(box->GetScreenLeft(), 31);
  // The film's objects are not what a pointer finds.
  EXPECT_EQ(p->ObjectAtPoint(TPoint{32, 22}, 0xFF), p);
  // One freed by someone else is forgotten by the film, which makes another.
  delete box;
  EXPECT_EQ(p->GetChildCount(), 0);
  p->SetIndex(0);
  s.scene->Tick();
  EXPECT_EQ(p->GetChildCount(), 1);
}

// Two embedded films, one in a private scene, one without a colour, read
// back from the scene's record and drawn.
TEST(Padoro, PicturesFromTheSceneRecord) {
  EmbedScene s;
  TVeskPadoro* a = s.Make();
  a->SetBounds(4, 4, 0, 0);
  a->SetSource(s.Film("a.vpx", {20, 16}, 0x0000FF, 10, Bounds(2, 2, 8, 6), 0x00FF00));
  TVeskPadoro* b = s.Make();
  b->SetBounds(30, 20, 0, 0);
  b->SetSource(s.Film("b.vpx", {16, 12}, -1, 10, Bounds(1, 1, 6, 5), 0xFF0000));
  TMemoryStream record;
  s.scene->SaveToStream(record);
  record.SetPosition(0);
  auto loaded = NewObject<TVeskBaseList>();
  GlobalScene = loaded.get();
  loaded->LoadFromStream(record, kNewestRecordVersion);
  loaded->Tick();
  loaded->Draw();
  TCustomDIBX* out = loaded->GetSceneSurface();
  const int32_t black = out->ColorToPixel(0x000000), red = out->ColorToPixel(0x0000FF),
                green = out->ColorToPixel(0x00FF00), blue = out->ColorToPixel(0xFF0000);
  const struct {
    int32_t x, y, pixel;
  } expected[] = {
      {0, 0, black},  {3, 3, black},    {4, 4, red},    {23, 19, red},   {24, 19, black},
      {23, 20, black}, {5, 5, red},     {6, 6, green},  {13, 9, green},  {14, 10, red},
      {30, 20, black}, {31, 21, blue},  {36, 25, blue}, {37, 25, black}, {36, 26, black},
      {63, 47, black},
  };
  for (const auto& e : expected) EXPECT_EQ(out->GetPixel(e.x, e.y), e.pixel) << e.x << "," << e.y;
  // Every pixel outside the two films stays the background.
  int32_t others = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const bool inA = x >= 4 && x < 24 && y >= 4 && y < 20, inB = x >= 31 && x < 37 && y >= 21 && y < 26;
      if (!inA && !inB && out->GetPixel(x, y) != black) ++others;
    }
  EXPECT_EQ(others, 0);
  // A second pass with nothing changed leaves the picture as it is.
  loaded->Tick();
  loaded->Draw();
  EXPECT_EQ(out->GetPixel(6, 6), green);
  EXPECT_EQ(out->GetPixel(4, 4), red);
  loaded.reset();
}

// A control record (empty, no children) as a film of that version holds it.
std::string ControlRecord(int32_t version) {
  TMemoryStream m;
  test::WriteControlRecord(m, version, "");
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

TEST(Padoro, Record) {
  EmbedScene s;
  const std::string name = s.Film("a.vpx", {20, 16}, 0x0000FF, 100, Bounds(0, 0, 4, 4), 0x00FF00);
  TVeskPadoro* p = s.Make();
  p->SetSource(name);
  p->SetRepeat(true);
  p->SetOnPlayEnd("end");
  p->SetOnIdle("idle");
  p->SetVolume(640);
  p->SetIndex(40);
  s.scene->Tick();
  ASSERT_EQ(p->GetIndex(), 40);
  TMemoryStream whole, control;
  p->SaveToStream(whole);
  p->TVeskControl::SaveToStream(control);
  const std::string own = std::string(reinterpret_cast<const char*>(whole.Memory()), static_cast<size_t>(whole.GetSize()))
                              .substr(static_cast<size_t>(control.GetSize()));
  const struct {
    int32_t version;
    size_t cut;
    int32_t time, volume;
  } cases[] = {{kNewestRecordVersion, 0, 666, 640}, {132, 1, 666, 640}, {128, 6, 666, 0}, {116, 11, 0, 0}};
  for (const auto& c : cases) {
    TVeskPadoro* back = s.Make();
    const std::string bytes = ControlRecord(c.version) + own.substr(0, own.size() - c.cut);
    TBorrowedMemoryStream in(bytes.data(), bytes.size());
    back->LoadFromStream(in, c.version);
    EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(bytes.size())) << c.version;
    EXPECT_EQ(back->GetSource(), name);
    EXPECT_TRUE(back->GetRepeat());
    EXPECT_EQ(back->GetOnIdle(), "idle");
    EXPECT_EQ(back->GetTime(), c.time) << c.version;  // SetIndex(40): trunc(666.67)
    EXPECT_EQ(back->GetVolume(), c.volume) << c.version;
  }
}

TEST(Padoro, VolumeReachesTheFilmsSounds) {
  EmbedScene s;
  TFilmManager film;
  film.SetScreenSize(TPoint{20, 16});
  film.SetColor(0x0000FF);
  auto* sound = static_cast<TSoundFrameList*>(film.AddTrack(std::make_unique<TSoundFrameList>(&film)));
  sound->SetLength(30);
  sound->SetStartVolume(800);
  test::SaveFilm(film, s.dir + "s.vpx");
  TVeskPadoro* p = s.Make();
  p->SetVolume(500);
  p->SetSource("s.vpx");
  TVeskSound* item = nullptr;
  for (TVeskObject* o : s.scene->GetItems())
    if (auto* snd = dynamic_cast<TVeskSound*>(o)) item = snd;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetVolume(), 400);
}

// Embedded films nested in each other's private scenes are refused beyond
// a fixed depth instead of recursing without bound.
TEST(Padoro, NestingIsBounded) {
  for (int depth : {kMaxFilmNesting, kMaxFilmNesting + 1}) {
    EmbedScene s;
    const std::string name = s.Film("a.vpx", {20, 16}, 0x0000FF, 10, Bounds(0, 0, 4, 4), 0x00FF00);
    TVeskBaseList* in = s.scene.get();
    for (int i = 0; i < depth; ++i) {
      TVeskPadoro* p = s.Make(in);
      p->SetSource(name);
      in = p->GetPrivateScene();
    }
    if (depth <= kMaxFilmNesting) {
      EXPECT_NO_THROW(s.scene->Tick());
      EXPECT_NO_THROW(s.scene->Draw());
    } else {
      EXPECT_THROW(s.scene->Tick(), EFilmNestingError);
    }
  }
}

}  // namespace
}  // namespace vesk
