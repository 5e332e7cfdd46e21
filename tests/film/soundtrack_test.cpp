// The sound track: its record, the sound item it makes when the scene is
// set up (one per chain of tracks), the repeat rule and the film's volume.
#include "film/soundtrack.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "film/globals.h"
#include "film/wipetrack.h"
#include "items/sound.h"
#include "platform/streams.h"
#include "scene/basellist.h"

namespace vesk {
namespace {

// A film whose sound items go into a scene standing for the request's.
struct SoundFilm {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  TFilmManager film;
  SoundFilm() {
    GlobalScene = scene.get();
    film.SetScreenSize(TPoint{64, 48});
    film.SetScene(scene.get());
  }
  ~SoundFilm() { GlobalScene = nullptr; }
  TSoundFrameList* Add(int32_t start, int32_t length, int32_t parent = -1) {
    auto* t = static_cast<TSoundFrameList*>(film.AddTrack(std::make_unique<TSoundFrameList>(&film)));
    t->SetOwnStart(start);
    t->SetLength(length);
    t->SetParentIndex(parent);
    t->SetSource("a.wav");
    return t;
  }
  int32_t Sounds() {
    int32_t n = 0;
    for (TVeskObject* o : scene->GetItems())
      if (dynamic_cast<TVeskSound*>(o) && !scene->IsDeleting(o)) ++n;
    return n;
  }
};

// A track record as a film file holds it.
std::string TrackRecord(const std::string& name, int32_t v0, int32_t v1) {
  TMemoryStream m;
  for (int32_t v : {-1, 10, 0, 0, 0, 0}) WriteStreamInteger(m, v);
  for (int i = 0; i < 3; ++i) WriteStreamByte(m, 0);
  WriteStreamString(m, name);
  for (int32_t v : {v0, v1, -20000, 20000}) WriteStreamInteger(m, v);
  WriteStreamByte(m, 7);
  WriteStreamByte(m, 9);
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

TEST(SoundTrack, RecordAndOldVolumeScale) {
  const struct {
    int32_t version, stored, read;
  } cases[] = {
      {107, -2000, 800}, {108, -2000, -2000}, {107, 0, 1000}, {107, -10000, 0}, {107, -15, 999}, {107, 15, 1001},
  };
  for (const auto& c : cases) {
    TFilmManager film;
    TSoundFrameList t(&film);
    const std::string bytes = TrackRecord("snd\\a.wav", c.stored, c.stored);
    TBorrowedMemoryStream in(bytes.data(), bytes.size());
    t.LoadFromStream(in, "C:\\films\\", c.version);
    EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(t.GetStartVolume(), c.read) << c.version << " " << c.stored;
    EXPECT_EQ(t.GetEndVolume(), c.read);
    EXPECT_EQ(t.GetStartBalance(), -20000);  // stored as read; the item clamps
    EXPECT_EQ(t.GetFlagA(), 7);
    EXPECT_EQ(t.GetFlagB(), 9);
    EXPECT_EQ(t.GetSource(), "C:\\films\\snd\\a.wav");
    EXPECT_EQ(t.GetLength(), c.version < 107 ? 20 : 10);
  }
  // Written back relative to the film's folder, at the newest scale.
  TFilmManager film;
  TSoundFrameList t(&film);
  // (folder names are written in capitals)
  const std::string bytes = TrackRecord("SND\\a.wav", 700, 300);
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  t.LoadFromStream(in, "C:\\films\\", 112);
  TMemoryStream out;
  t.SaveToStream(out, "C:\\films\\");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize())), bytes);
  // A name longer than the record is refused before anything is allocated.
  std::string cut = TrackRecord("abc", 1, 1);
  cut[27] = 0x7F;  // the name's length
  TBorrowedMemoryStream bad(cut.data(), cut.size());
  TSoundFrameList u(&film);
  EXPECT_THROW(u.LoadFromStream(bad, "", 112), EReadError);
}

TEST(SoundTrack, TrackInterface) {
  TFilmManager film;
  film.SetScreenSize(TPoint{320, 200});
  TSoundFrameList t(&film);
  EXPECT_EQ(t.GetKind(), fkSound);
  EXPECT_EQ(t.GetDescriptor(), MakeDescriptor(0, 2016, 2, 0));
  EXPECT_EQ(t.KeyFrameIndexAt(5), 0);
  EXPECT_FALSE(t.ApplyFrame(0));
  ASSERT_EQ(t.FrameCount(), 1);
  EXPECT_EQ(t.GetFrame(0)->GetWidth(), 320);
  EXPECT_EQ(t.GetFrame(0)->GetHeight(), 200);
  EXPECT_EQ(t.GetStartVolume(), 1000);
  // No request: no scene to own a sound.
  EXPECT_EQ(t.CreateSound(), nullptr);
}

TEST(SoundTrack, SetUpMakesOneSoundPerChain) {
  SoundFilm f;
  f.film.SetVolume(500);
  TSoundFrameList* head = f.Add(0, 30);
  head->SetStartVolume(800);
  head->SetEndVolume(600);
  head->SetStartBalance(-12000);
  TSoundFrameList* child = f.Add(0, 30, 0);
  f.film.LinkTracks();
  f.film.SetupScene();
  EXPECT_EQ(f.Sounds(), 1);
  TVeskObject* item = head->GetTarget();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(child->CreateSound(), item);
  EXPECT_EQ(child->GetStartVolume(), 600);
  EXPECT_EQ(item->GetVolume(), 400);      // 800 x 500 div 1000
  EXPECT_EQ(item->GetBalance(), -10000);  // clamped by the item
  EXPECT_EQ(item->GetSource(), "a.wav");
  EXPECT_TRUE(item->GetPaused());
  EXPECT_EQ(item->GetPlayState(), 0);
  EXPECT_EQ(item->GetName()[0], '\x01');
  // The film pauses and silences its sounds through the tracks.
  item->SetPaused(false);
  f.film.SetSoundEnabled(false);
  EXPECT_TRUE(item->GetPaused());
  item->SetPaused(false);
  f.film.SetPaused(true);
  EXPECT_TRUE(item->GetPaused());
  f.film.SetPaused(false);
  EXPECT_FALSE(item->GetPaused());
  // Another name gives the item up; the next set-up makes a new one.
  head->SetSource("b.wav");
  EXPECT_EQ(head->GetTarget(), nullptr);
  f.scene->Tick();
  EXPECT_EQ(f.Sounds(), 0);
  f.film.SetupScene();
  EXPECT_EQ(f.Sounds(), 1);
  EXPECT_EQ(head->GetTarget()->GetSource(), "b.wav");
}

// However long a chain, its one sound is found without a call per track;
// a track continuing another kind makes none.
TEST(SoundTrack, LongChainAndForeignParent) {
  SoundFilm f;
  const int32_t count = 200000;
  for (int32_t i = 0; i < count; ++i) f.Add(0, 30, i - 1);
  f.film.LinkTracks();
  auto* last = static_cast<TSoundFrameList*>(f.film.GetTrack(count - 1));
  TVeskObject* item = last->CreateSound();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(f.film.GetTrack(0)->GetTarget(), item);
  EXPECT_EQ(last->GetTarget(), nullptr);
  EXPECT_EQ(f.Sounds(), 1);

  SoundFilm g;
  g.film.AddTrack(std::make_unique<TWipeFrameList>(&g.film));
  TSoundFrameList* after = g.Add(0, 30, 0);
  g.film.LinkTracks();
  EXPECT_EQ(after->CreateSound(), nullptr);
  EXPECT_EQ(g.Sounds(), 0);
}

// A sound of length 0 (no sound is ever opened) repeats for every span of
// one frame or more; a span of no frames gives it nothing to fill.
TEST(SoundTrack, RepeatRule) {
  const struct {
    int32_t length;
    bool repeat;
  } cases[] = {{0, false}, {1, true}, {2, true}, {600, true}};
  for (const auto& c : cases) {
    SoundFilm f;
    TSoundFrameList* t = f.Add(0, c.length);
    f.film.LinkTracks();
    f.film.SetupScene();
    ASSERT_NE(t->GetTarget(), nullptr);
    EXPECT_EQ(t->GetTarget()->GetRepeat(), c.repeat) << c.length;
  }
}

TEST(SoundTrack, FreedTrackGivesItsSoundUp) {
  SoundFilm f;
  f.Add(0, 10);
  f.film.LinkTracks();
  f.film.SetupScene();
  EXPECT_EQ(f.Sounds(), 1);
  f.film.Clear();
  f.scene->Tick();
  EXPECT_EQ(f.Sounds(), 0);
}

}  // namespace
}  // namespace vesk
