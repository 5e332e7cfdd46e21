/*
 * Tests the particle track, which drives a particle emitter in the scene by writing eased values
 * into its parameter record for each frame. ParticleRequest gives a film a scene and a 64 x 48
 * screen, Add appends tracks linked to a parent by index, and Emitter reads a track's current
 * target. Tracks chained by parent share the head's emitter, and the last one in the chain
 * releases it. In a motion film the track moves the host item instead. The record is read
 * according to version, and the motion files named as sources are listed, each once.
 */
#include "film/particletrack.h"

#include <gtest/gtest.h>

#include <string>

#include "base/classes.h"
#include "base/header.h"
#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "film/motion.h"
#include "items/particle.h"
#include "items/picturefixtures.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "support/films.h"

namespace vesk {
namespace {

struct ParticleRequest : test::PictureRequest {
  // Scene and screen size are set before any track is added, because a new track copies the film's
  // size into its start and end width and height.
  explicit ParticleRequest(const std::string& tag) : test::PictureRequest(tag) {
    film.SetScene(scene.get());
    film.SetScreenSize({64, 48});
  }
  // Clearing in the destructor body gives up the tracks' items while the scene still exists.
  ~ParticleRequest() { film.Clear(); }
  // A parent of -1 leaves the track unchained; any other value is the index of another track in
  // the film.
  TParticleFrameList* Add(int32_t length, int32_t parent = -1) {
    auto* t = static_cast<TParticleFrameList*>(film.AddTrack(std::make_unique<TParticleFrameList>(&film)));
    t->SetLength(length);
    t->SetParentIndex(parent);
    return t;
  }
  TVeskParticle* Emitter(TParticleFrameList* t) { return dynamic_cast<TVeskParticle*>(t->GetTarget()); }

  TFilmManager film;
};

TEST(ParticleTrack, ConstructionTakesTheFilmSize) {
  ParticleRequest r("ptrack_new");
  TParticleFrameList* t = r.Add(1);
  EXPECT_EQ(t->GetKind(), fkParticle);
  EXPECT_EQ(t->GetStartWidth(), 64);
  EXPECT_EQ(t->GetEndHeight(), 48);
  EXPECT_EQ(t->GetStartInterval(), 100);
  EXPECT_EQ(t->GetEndSpread(), 1);
  EXPECT_EQ(t->GetStartAreaSize().X, 1);
  EXPECT_EQ(t->FrameCount(), 1);
}

// The emitter's record gets the interval less half the spread, truncated
// toward zero; the emission then waits interval + Random(spread).
TEST(ParticleTrack, IntervalLessHalfTheSpread) {
  struct Case {
    int32_t interval, spread, expected;
  } cases[] = {{100, 1, 100}, {100, 50, 75}, {100, -3, 101}, {100, 0, 100}, {7, 15, 0}};
  for (const Case& c : cases) {
    ParticleRequest r("ptrack_interval");
    TParticleFrameList* t = r.Add(1);
    t->SetStartInterval(c.interval);
    t->SetEndInterval(c.interval);
    t->SetStartSpread(c.spread);
    t->SetEndSpread(c.spread);
    r.film.LinkTracks();
    // Frame 0 lies inside the span, so applying it makes the emitter and returns true.
    EXPECT_TRUE(t->ApplyFrame(0));
    const TVeskParticleParam* p = r.Emitter(t)->FindParticleParam();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Interval, c.expected) << c.interval << " " << c.spread;
    EXPECT_EQ(p->IntervalRange, c.spread);
  }
}

// Reals ease linearly by step / length, so the step before the last is the
// larger one; the area and its easing mode reach the record.
TEST(ParticleTrack, ValuesAlongTheSpan) {
  ParticleRequest r("ptrack_values");
  TParticleFrameList* t = r.Add(4);
  t->SetSource(r.dir + "/a.qib");
  t->SetStartParam(0, 0.0L);
  t->SetEndParam(0, 1.0L);
  t->SetStartArea({0, 0});
  t->SetEndArea({30, 60});
  t->SetStartAreaSize({10, 1});
  t->SetEndAreaSize({40, 4});
  t->SetPartMotion(pmSnow);
  t->SetIndex(500);
  t->SetStartAlpha(0);
  t->SetEndAlpha(-64);
  t->SetOrder(3);
  r.WriteQuib("a.qib", {16});
  r.film.LinkTracks();
  // Over 4 frames the real parameter goes 0, 0.25, 0.5, then 1 on the last frame, while the area's
  // left moves evenly 0, 10, 20, 30.
  const long double expected[] = {0.0L, 0.25L, 0.5L, 1.0L};
  for (int32_t n = 0; n < 4; ++n) {
    ASSERT_TRUE(t->ApplyFrame(n));
    TVeskParticle* e = r.Emitter(t);
    EXPECT_EQ(e->GetParam(0), expected[n]) << n;
    EXPECT_EQ(e->FindParticleParam()->AppearLeft, n * 10);
  }
  TVeskParticle* e = r.Emitter(t);
  EXPECT_EQ(e->FindParticleParam()->AppearTop, 60);
  // The left range is the end area size's X, 40.
  EXPECT_EQ(e->FindParticleParam()->LeftRange, 40);
  EXPECT_EQ(e->GetSource(), r.dir + "/a.qib");
  EXPECT_EQ(e->GetPartMotion(), pmSnow);
  EXPECT_EQ(e->GetIndex(), 500);
  EXPECT_EQ(e->GetAlpha(), 320);
  EXPECT_EQ(e->GetOrder(), 3);
  // The width is the film's 64, copied when the track was made.
  EXPECT_EQ(e->GetWidth(), 64);
  EXPECT_EQ(e->GetParent(), r.scene->GetBase(0));
  // The name is byte 0x01 followed by the track's index, "0".
  EXPECT_EQ(e->GetName(), "\x01" "0");
  // Outside the span the emitter goes.
  EXPECT_FALSE(t->ApplyFrame(4));
  EXPECT_EQ(t->GetTarget(), nullptr);
}

// A chain drives the first track's emitter: the particles in flight stay
// while the frame moves on; the last track releases it once the frame has
// left the whole chain.
TEST(ParticleTrack, ChainSharesTheHeadsEmitter) {
  ParticleRequest r("ptrack_chain");
  TParticleFrameList* head = r.Add(4);
  TParticleFrameList* next = r.Add(4, 0);
  head->SetPartMotion(pmSnow);
  next->SetPartMotion(pmSnow);
  head->SetEndInterval(40);
  next->SetEndInterval(20);
  r.film.LinkTracks();
  // Linking gives the child the head's end interval, 40, as its start interval.
  EXPECT_EQ(next->GetStartInterval(), 40);
  next->SetStartInterval(7);  // chained: ignored
  EXPECT_EQ(next->GetStartInterval(), 40);
  r.film.DrawFrame(2);
  TVeskParticle* e = r.Emitter(head);
  ASSERT_NE(e, nullptr);
  r.scene->Tick();
  // After one tick the emitter has particles to follow.
  const int32_t born = e->GetParticles().Count();
  EXPECT_GT(born, 0);
  r.film.DrawFrame(5);  // the head is out of its span but has a child
  EXPECT_EQ(r.Emitter(head), e);
  EXPECT_EQ(next->GetTarget(), nullptr);
  EXPECT_EQ(e->FindParticleParam()->Interval, InterpolateInt(0, 40, 20, 1, 4));
  // Moving the frame on keeps the particles already born.
  EXPECT_EQ(e->GetParticles().Count(), born);
  // Frame 8 is past both spans, so the head gives its emitter up.
  r.film.DrawFrame(8);
  EXPECT_EQ(head->GetTarget(), nullptr);
  r.film.DrawFrame(1);  // back inside: a fresh emitter
  EXPECT_NE(head->GetTarget(), nullptr);
}

// Parent links never loop, and a long chain is walked without recursion.
TEST(ParticleTrack, LoopsAndLongChains) {
  ParticleRequest r("ptrack_loops");
  // Tracks 0, 1 and 2 name 2, 0 and 1 as parents, a cycle; linking breaks it, leaving track 2 with
  // no parent.
  TParticleFrameList* a = r.Add(2, 2);
  r.Add(2, 0);
  r.Add(2, 1);
  r.film.LinkTracks();
  EXPECT_EQ(r.film.GetTrack(2)->GetParent(), nullptr);
  for (int32_t n = 0; n < 7; ++n) r.film.DrawFrame(n);
  EXPECT_EQ(a->GetTarget(), nullptr);

  ParticleRequest l("ptrack_long");
  const int32_t count = 20000;
  // Each track's parent is the one before it, 20000 deep.
  for (int32_t i = 0; i < count; ++i) l.Add(1, i - 1);
  l.film.LinkTracks();
  auto* last = static_cast<TParticleFrameList*>(l.film.GetTrack(count - 1));
  EXPECT_TRUE(last->ApplyFrame(count - 1));
  EXPECT_NE(l.film.GetTrack(0)->GetTarget(), nullptr);
  // The default interval of 100 passes unchanged down the whole chain.
  EXPECT_EQ(last->GetStartInterval(), 100);
}

TEST(ParticleTrack, MotionMovesItsHost) {
  ParticleRequest r("ptrack_motion");
  // In a motion film the track moves the host given here rather than making an emitter of its own.
  r.film.SetMotion(true);
  auto host = NewObject<TVeskParticle>();
  r.film.SetHostItem(host.get());
  r.film.SetHostOrder(10);
  TParticleFrameList* t = r.Add(2);
  t->SetStartPos({5, 6});
  t->SetEndPos({5, 6});
  t->SetStartWidth(7);
  t->SetEndWidth(7);
  t->SetOrder(2);
  r.film.LinkTracks();
  EXPECT_TRUE(t->ApplyFrame(1));
  EXPECT_EQ(host->GetPlusX(), 5);
  EXPECT_EQ(host->GetPlusY(), 6);
  EXPECT_EQ(host->GetWidth(), 7);
  // The host's order is the host order 10 plus the track's order 2.
  EXPECT_EQ(host->GetOrder(), 12);
  EXPECT_EQ(t->GetTarget(), nullptr);
  EXPECT_EQ(host->FindParticleParam(), nullptr);
  r.film.SetHostItem(nullptr);
}

// Every field is read whatever the source's length; before 112 the
// picture-source flag comes from the extension.
TEST(ParticleTrack, RecordRoundTripAndOldFlag) {
  // An empty name, a lower-case extension and an upper-case ".VMX" are each saved and read back.
  for (const char* source : {"", "rain.qib", "dust.VMX"}) {
    ParticleRequest r("ptrack_record");
    TParticleFrameList* t = r.Add(9);
    t->SetSource(source);
    t->SetIndex(1234);
    t->SetPartMotion(pmFluff);
    t->SetStartInterval(50);
    t->SetEndSpread(9);
    t->SetEndArea({-3, 4});
    t->SetAreaModeY(2);
    t->SetStartParam(2, 0.125L);
    t->SetEndParam(1, -8.5L);
    t->SetEndAlpha(77);
    t->SetPictureSource(true);
    TMemoryStream s;
    t->SaveToStream(s, "");
    for (int32_t version : {112, 111}) {
      s.SetPosition(0);
      TFilmManager other;
      TParticleFrameList back(&other);
      back.LoadFromStream(s, "", version);
      // At version 111 one byte is left unread: the picture-source flag, which is then taken from
      // the extension instead.
      EXPECT_EQ(s.GetPosition(), s.GetSize() - (version >= 112 ? 0 : 1)) << source;
      EXPECT_EQ(back.GetSource(), t->GetSource());
      EXPECT_EQ(back.GetIndex(), 1234);
      EXPECT_EQ(back.GetPartMotion(), pmFluff);
      EXPECT_EQ(back.GetStartInterval(), 50);
      EXPECT_EQ(back.GetEndSpread(), 9);
      EXPECT_EQ(back.GetEndArea().X, -3);
      EXPECT_EQ(back.GetAreaModeY(), 2);
      EXPECT_EQ(back.GetStartParam(2), 0.125L);
      EXPECT_EQ(back.GetEndParam(1), -8.5L);
      EXPECT_EQ(back.GetEndAlpha(), 77);
      EXPECT_EQ(back.GetLength(), 9);
      // Traced: at 111, "" and "rain.qib" give true and "dust.VMX" gives false.
      const bool expected = version >= 112 || std::string(source).find(".VMX") == std::string::npos;
      EXPECT_EQ(back.GetPictureSource(), expected) << source << " " << version;
    }
  }
}

// Motion files naming each other or themselves are read once each; a chain
// of them deeper than motions nest is refused.
TEST(ParticleTrack, ListFilesReadsEachMotionOnce) {
  ParticleRequest r("ptrack_files");
  // Saves a motion film with one particle track whose source is the given file.
  auto writeMotion = [&](const std::string& name, const std::string& source) {
    TFilmManager m;
    m.SetKind(fmMotion);
    m.SetScreenSize({8, 8});
    auto* t = static_cast<TParticleFrameList*>(m.AddTrack(std::make_unique<TParticleFrameList>(&m)));
    t->SetSource(source);
    test::SaveFilm(m, r.dir + "/" + name);
  };
  writeMotion("a.vmx", "b.vmx");
  writeMotion("b.vmx", "a.vmx");
  writeMotion("self.vmx", "self.vmx");
  for (const char* start : {"a.vmx", "self.vmx"}) {
    TParticleFrameList* t = r.Add(1);
    t->SetSource(start);
    TStringList list;
    t->ListFiles(list);
    // a.vmx and b.vmx name each other, so two files are listed; self.vmx names itself, so one is
    // listed.
    EXPECT_EQ(list.Count(), std::string(start) == "a.vmx" ? 2 : 1);
  }
  // Each of c0 to c11 names the next file in the series.
  for (int32_t i = 0; i < 12; ++i) writeMotion("c" + std::to_string(i) + ".vmx", "c" + std::to_string(i + 1) + ".vmx");
  TParticleFrameList* deep = r.Add(1);
  deep->SetSource("c0.vmx");
  TStringList list;
  EXPECT_THROW(deep->ListFiles(list), EFilmError);
}

// A film shown as it is whose particles play the film itself: the motion
// drives only its host, so nothing nests beyond one level.
TEST(ParticleTrack, FilmWhoseParticlesPlayItself) {
  ParticleRequest r("ptrack_self");
  {
    TFilmManager m;
    m.SetKind(fmMotion);
    m.SetScreenSize({64, 48});
    auto* t = static_cast<TParticleFrameList*>(m.AddTrack(std::make_unique<TParticleFrameList>(&m)));
    t->SetLength(30);
    t->SetSource("self.vmx");
    t->SetPartMotion(pmSnow);
    t->SetIndex(500);
    test::SaveFilm(m, r.dir + "/self.vmx");
  }
  r.film.LoadFromFile("self.vmx");
  // Each frame is drawn, ticked and drawn again, so the emitter gets time to release particles.
  for (int32_t n = 0; n < 3; ++n) {
    r.film.DrawFrame(n);
    r.scene->Tick();
    r.scene->Draw();
  }
  auto* t = static_cast<TParticleFrameList*>(r.film.GetTrack(0));
  ASSERT_NE(r.Emitter(t), nullptr);
  EXPECT_GT(r.Emitter(t)->GetParticles().Count(), 0);
}

}  // namespace
}  // namespace vesk
