// The sound, video, timer and property-motion items: their records, their
// property rules and the events and lifetimes their ticks give.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "items/propmotion.h"
#include "items/sound.h"
#include "items/timer.h"
#include "items/video.h"
#include "base/streamfields.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/sceneclock.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"
#include "support/items_helpers.h"

namespace vesk {
namespace {

struct MediaScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  template <class T>
  T* Make(uint8_t k) {
    auto* item = dynamic_cast<T*>(CreateItem(scene.get(), k));
    EXPECT_NE(item, nullptr);
    return item;
  }
  int32_t EventsOf(TVeskObject* o, uint8_t code) {
    int32_t n = 0;
    for (int32_t i = 0; i < scene->GetEvents().Count(); ++i) {
      const TTimerData* e = scene->GetEvents().GetEvent(i);
      if (e->Target == o && e->EventCode == code) ++n;
    }
    return n;
  }
  bool Holds(TVeskObject* o) { return scene->IndexOfItem(o) >= 0; }
};

std::string Save(TVeskObject& o) {
  TMemoryStream m;
  o.SaveToStream(m);
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

// The fields a class adds to the record its base writes.
template <class Base>
std::string OwnFields(TVeskObject& o) {
  TMemoryStream m;
  static_cast<Base&>(o).Base::SaveToStream(m);
  return Save(o).substr(static_cast<size_t>(m.GetSize()));
}

// An object record (empty name and tag) as a film of that version holds it.
std::string ObjectRecord(int32_t version) {
  TMemoryStream m;
  WriteStreamString(m, "");
  WriteStreamInteger(m, 0);
  if (version >= 104) WriteStreamInteger(m, 0);
  if (version >= 120) WriteStreamString(m, "");
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

using test::Load;

TEST(MediaItems, FactoryKindsAndDefaults) {
  MediaScene s;
  auto* video = s.Make<TVeskVideo>(kind::Video);
  auto* sound = s.Make<TVeskSound>(kind::Sound);
  auto* timer = s.Make<TVeskTimer>(kind::Timer);
  auto* motion = s.Make<TVeskPropMotion>(kind::PropMotion);
  ASSERT_TRUE(video && sound && timer && motion);
  EXPECT_EQ(video->GetCompoType(), kind::Video);
  EXPECT_EQ(sound->GetCompoType(), kind::Sound);
  EXPECT_EQ(timer->GetCompoType(), kind::Timer);
  EXPECT_EQ(motion->GetCompoType(), kind::PropMotion);
  EXPECT_EQ(video->GetPlayState(), 2);
  EXPECT_EQ(sound->GetPlayState(), 2);
  EXPECT_EQ(motion->GetPropertyIndex(), 255);
  EXPECT_EQ(video->GetFloatZoomX(), 1.0L);
  EXPECT_EQ(video->GetFloatZoomY(), 1.0L);
  // Nothing is opened: no position, no length, not playing.
  EXPECT_FALSE(video->GetPlaying());
  EXPECT_EQ(video->GetIndex(), 0);
  EXPECT_EQ(video->GetCount(), 0);
  video->SetRepeat(true);
  EXPECT_TRUE(video->GetPlaying());
  video->SetSuspended(true);
  EXPECT_FALSE(video->GetPlaying());
  video->SetSuspended(false);
  video->SetPaused(true);
  EXPECT_FALSE(video->GetPlaying());
  EXPECT_FALSE(sound->GetPlaying());
  EXPECT_TRUE(motion->GetPlaying());
}

TEST(MediaItems, BalanceClampsAndSourcesReset) {
  MediaScene s;
  auto* video = s.Make<TVeskVideo>(kind::Video);
  auto* sound = s.Make<TVeskSound>(kind::Sound);
  for (TVeskObject* o : {static_cast<TVeskObject*>(video), static_cast<TVeskObject*>(sound)}) {
    const struct {
      int32_t set, got;
    } cases[] = {{10001, 10000}, {INT32_MAX, 10000}, {-10001, -10000}, {INT32_MIN, -10000}, {-250, -250}};
    for (const auto& c : cases) {
      o->SetBalance(c.set);
      EXPECT_EQ(o->GetBalance(), c.got) << int(o->GetCompoType()) << " " << c.set;
    }
  }
  // A new source stops the sound and rewinds it, whatever it was doing.
  sound->SetPlayState(0);
  sound->SetPaused(true);
  sound->SetIndex(700);
  sound->SetSource("a.wav");
  EXPECT_EQ(sound->GetPlayState(), 2);
  EXPECT_FALSE(sound->GetPaused());
  EXPECT_EQ(sound->GetPosition(), 0);
  sound->SetPlayState(1);
  sound->SetSource("a.wav");  // even the same name
  EXPECT_EQ(sound->GetPlayState(), 2);
  video->SetPlayState(0);
  video->SetSource("a.avi");
  EXPECT_EQ(video->GetPlayState(), 2);
  video->SetPlayState(0);
  video->SetSource("a.avi");  // the same name changes nothing
  EXPECT_EQ(video->GetPlayState(), 0);
}

TEST(MediaItems, SoundRecord) {
  MediaScene s;
  auto* sound = s.Make<TVeskSound>(kind::Sound);
  sound->SetSource("bell.wav");
  sound->SetVolume(-1200);
  sound->SetBalance(300);
  sound->SetRepeatPos(77);
  sound->SetOnPlayEnd("done");
  sound->SetIndex(5000);
  // Playing without the loop flag: written as stopped.
  sound->SetPlayState(0);
  std::string bytes = Save(*sound);
  auto* back = s.Make<TVeskSound>(kind::Sound);
  Load(*back, bytes, kNewestRecordVersion);
  EXPECT_EQ(back->GetSource(), "bell.wav");
  EXPECT_EQ(back->GetPlayState(), 2);
  EXPECT_EQ(back->GetVolume(), -1200);
  EXPECT_EQ(back->GetBalance(), 300);
  EXPECT_EQ(back->GetRepeatPos(), 77);
  EXPECT_EQ(back->GetOnPlayEnd(), "done");
  EXPECT_EQ(back->GetPosition(), 0);  // the writer writes no position
  EXPECT_EQ(Save(*back), bytes);
  // With the loop flag the state is written as it stands.
  sound->SetRepeat(true);
  sound->SetPlayState(1);
  bytes = Save(*sound);
  Load(*back, bytes, kNewestRecordVersion);
  EXPECT_EQ(back->GetPlayState(), 1);
  // Mute on load gives volume 0 whatever was stored.
  sound->SetMuteOnLoad(true);
  Load(*back, Save(*sound), kNewestRecordVersion);
  EXPECT_EQ(back->GetVolume(), 0);
  EXPECT_TRUE(back->GetMuteOnLoad());
}

TEST(MediaItems, SoundRecordGatesAndPending) {
  MediaScene s;
  auto* sound = s.Make<TVeskSound>(kind::Sound);
  sound->SetRewindOnLoad(true);
  sound->SetMuteOnLoad(true);
  sound->SetRepeatPos(9);
  sound->SetVolume(500);
  const std::string own = OwnFields<TVeskComponent>(*sound);
  // Below 108 the record ends after the play-end script, below 129 after
  // rewind on load, below 138 after mute on load.
  const struct {
    int32_t version;
    size_t cut;  // bytes of the newest record left out
    bool mute;
  } cases[] = {{107, 6, false}, {128, 5, false}, {137, 4, true}, {138, 0, true}};
  for (const auto& c : cases) {
    auto* back = s.Make<TVeskSound>(kind::Sound);
    Load(*back, ObjectRecord(c.version) + own.substr(0, own.size() - c.cut), c.version);
    EXPECT_EQ(back->GetVolume(), c.mute ? 0 : 500) << c.version;
    EXPECT_EQ(back->GetRepeatPos(), c.cut == 0 ? 9 : 0) << c.version;
  }
  // A pending play state is kept as it was read, pending flag and all.
  auto* loaded = s.Make<TVeskSound>(kind::Sound);
  std::string bytes = Save(*s.Make<TVeskSound>(kind::Sound));
  // The sound's own fields of an empty source and script take 36 bytes.
  const size_t at = bytes.size() - 36;
  bytes[at + 8] = 1;   // the pending flag, after source, loop, scrap, paused, held
  bytes[at + 25] = 3;  // play state 3, after volume, balance, delay, position
  Load(*loaded, bytes, kNewestRecordVersion);
  EXPECT_TRUE(loaded->GetPending());
  EXPECT_EQ(loaded->GetPlayState(), 3);
  loaded->SetPlayState(1);
  EXPECT_FALSE(loaded->GetPending());
}

TEST(MediaItems, VideoRecord) {
  MediaScene s;
  auto* video = s.Make<TVeskVideo>(kind::Video);
  video->SetSource("clip.avi");
  video->SetRepeat(true);
  video->SetVolume(700);
  video->SetBalance(-30);
  video->SetDelay(12);
  video->SetPlayState(1);
  video->SetOnPlayEnd("end");
  video->SetOnIdle("idle");
  const std::string bytes = Save(*video);
  auto* back = s.Make<TVeskVideo>(kind::Video);
  Load(*back, bytes, kNewestRecordVersion);
  EXPECT_EQ(back->GetSource(), "clip.avi");
  EXPECT_TRUE(back->GetRepeat());
  EXPECT_EQ(back->GetVolume(), 700);
  EXPECT_EQ(back->GetBalance(), -30);
  EXPECT_EQ(back->GetDelay(), 12);
  EXPECT_EQ(back->GetPlayState(), 1);
  EXPECT_EQ(back->GetOnIdle(), "idle");
  EXPECT_EQ(Save(*back), bytes);
  video->SetMuteOnLoad(true);
  Load(*back, Save(*video), kNewestRecordVersion);
  EXPECT_EQ(back->GetVolume(), 0);
}

TEST(MediaItems, TimerWithIntervalZeroKeepsOneEventQueued) {
  MediaScene s;
  auto* timer = s.Make<TVeskTimer>(kind::Timer);
  timer->SetOnNotify("fire");
  for (int i = 0; i < 3; ++i) s.scene->Tick();
  EXPECT_EQ(s.EventsOf(timer, 33), 1);
  EXPECT_EQ(s.scene->GetEvents().GetEvent(0)->Label, "fire");
  EXPECT_TRUE(timer->GetFired());
  // Once the event has been taken, the next tick queues another.
  s.scene->GetEvents().Clear();
  s.scene->Tick();
  EXPECT_EQ(s.EventsOf(timer, 33), 1);
  // A new script restarts the timer: its queued events go.
  timer->SetOnNotify("again");
  EXPECT_EQ(s.EventsOf(timer, 33), 0);
}

TEST(MediaItems, TimerIntervalsAndOnce) {
  MediaScene s;
  auto* never = s.Make<TVeskTimer>(kind::Timer);
  never->SetDelay(-1);
  auto* later = s.Make<TVeskTimer>(kind::Timer);
  later->SetDelay(100);  // the scene clock never moves: never due
  auto* paused = s.Make<TVeskTimer>(kind::Timer);
  paused->SetPaused(true);
  auto* once = s.Make<TVeskTimer>(kind::Timer);
  once->SetAutoScrap(true);
  for (int i = 0; i < 3; ++i) s.scene->Tick();
  EXPECT_EQ(s.EventsOf(never, 33), 0);
  EXPECT_EQ(s.EventsOf(later, 33), 0);
  EXPECT_EQ(s.EventsOf(paused, 33), 0);
  EXPECT_EQ(s.EventsOf(once, 33), 1);
  // A once-timer that has fired is freed after its event has left the queue.
  EXPECT_TRUE(s.Holds(once));
  s.scene->GetEvents().Clear();
  s.scene->Tick();
  EXPECT_FALSE(s.Holds(once));
  EXPECT_TRUE(s.Holds(never));
}

// Were the scene clock driven, a timer would fire once per interval.
TEST(MediaItems, TimerOnADrivenClock) {
  struct ClockReset {
    ~ClockReset() { CurrentTime = 0; }
  } reset;
  MediaScene s;
  auto* timer = s.Make<TVeskTimer>(kind::Timer);
  timer->SetDelay(100);
  const struct {
    int32_t clock, fired;
  } steps[] = {{99, 0}, {100, 1}, {150, 0}, {199, 0}, {200, 1}, {200, 0}};
  for (const auto& st : steps) {
    CurrentTime = st.clock;
    s.scene->Tick();
    EXPECT_EQ(s.EventsOf(timer, 33), st.fired) << st.clock;
    s.scene->GetEvents().Clear();
  }
}

TEST(MediaItems, TimerRecord) {
  MediaScene s;
  auto* timer = s.Make<TVeskTimer>(kind::Timer);
  timer->SetOnNotify("tick");
  timer->SetDelay(250);
  timer->SetAutoScrap(true);
  const std::string bytes = Save(*timer);
  auto* back = s.Make<TVeskTimer>(kind::Timer);
  Load(*back, bytes, kNewestRecordVersion);
  EXPECT_EQ(back->GetOnNotify(), "tick");
  EXPECT_EQ(back->GetDelay(), 250);
  EXPECT_TRUE(back->GetAutoScrap());
  EXPECT_EQ(Save(*back), bytes);
  auto* old = s.Make<TVeskTimer>(kind::Timer);
  const std::string own = OwnFields<TVeskComponent>(*timer);
  Load(*old, ObjectRecord(103) + own.substr(0, own.size() - 2), 103);
  EXPECT_FALSE(old->GetAutoScrap());
}

TEST(MediaItems, PropertyMotionLifetime) {
  MediaScene s;
  auto* target = s.Make<TVeskTimer>(kind::Timer);
  target->SetName("target");
  target->SetDelay(-1);
  const struct {
    const char* what;
    const char* name;
    uint8_t index;
    bool kept;
  } cases[] = {
      {"target and property", "target", 10, true},
      {"index 255 frees it even with its target", "target", 255, false},
      {"index 171 is past the table", "target", 171, false},
      {"no such item", "nobody", 10, false},
  };
  for (const auto& c : cases) {
    auto* motion = s.Make<TVeskPropMotion>(kind::PropMotion);
    motion->SetTargetName(c.name);
    motion->SetPropertyIndex(c.index);
    s.scene->Tick();
    EXPECT_EQ(s.Holds(motion), c.kept) << c.what;
  }
  // A kept motion goes when its target does.
  auto* motion = s.Make<TVeskPropMotion>(kind::PropMotion);
  motion->SetTargetName("target");
  motion->SetPropertyIndex(3);
  s.scene->Tick();
  EXPECT_EQ(motion->GetTarget(), target);
  target->ClearName(true);
  s.scene->Tick();  // frees the target
  s.scene->Tick();
  EXPECT_FALSE(s.Holds(motion));
  // A paused motion is not ticked at all.
  auto* paused = s.Make<TVeskPropMotion>(kind::PropMotion);
  paused->SetPaused(true);
  s.scene->Tick();
  EXPECT_TRUE(s.Holds(paused));
}

// The target's name survives load and save, whether or not the target has
// been looked up yet.
TEST(MediaItems, PropertyMotionRecordKeepsTargetName) {
  MediaScene s;
  auto* motion = s.Make<TVeskPropMotion>(kind::PropMotion);
  motion->SetTargetName("hero");
  motion->SetPropertyIndex(7);
  const std::string bytes = Save(*motion);
  auto* back = s.Make<TVeskPropMotion>(kind::PropMotion);
  Load(*back, bytes, kNewestRecordVersion);
  EXPECT_EQ(back->GetTargetName(), "hero");
  EXPECT_EQ(back->GetPropertyIndex(), 7);
  EXPECT_EQ(Save(*back), bytes);
  // Found, then renamed: the target's own name is what is saved.
  auto* hero = s.Make<TVeskTimer>(kind::Timer);
  hero->SetName("hero");
  s.scene->Tick();
  ASSERT_EQ(back->GetTarget(), hero);
  hero->SetName("villain");
  auto* again = s.Make<TVeskPropMotion>(kind::PropMotion);
  Load(*again, Save(*back), kNewestRecordVersion);
  EXPECT_EQ(again->GetTargetName(), "villain");
  // The index is read as 32 bits and kept as a byte; before 126 no paused flag.
  auto* old = s.Make<TVeskPropMotion>(kind::PropMotion);
  const std::string own = OwnFields<TVeskComponent>(*motion);
  Load(*old, ObjectRecord(125) + own.substr(0, own.size() - 1), 125);
  EXPECT_EQ(old->GetPropertyIndex(), 7);
}

}  // namespace
}  // namespace vesk
