#include "items/particle.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "base/random.h"
#include "film/filmmanager.h"
#include "film/frms.h"
#include "items/imagelist.h"
#include "items/picturefixtures.h"
#include "platform/streams.h"
#include "scene/itemfactory.h"
#include "scene/motionlink.h"
#include "support/films.h"
#include "support/picturefiles.h"

namespace vesk {
namespace {

// An emitter of the request's scene on base 0, covering the scene.
TVeskParticle* NewEmitter(test::PictureRequest& r, uint8_t kind, int32_t lead = 0) {
  auto* e = dynamic_cast<TVeskParticle*>(CreateItem(r.scene.get(), kind::Particle));
  EXPECT_NE(e, nullptr);
  e->SetName(std::string("\x01") + "E");
  e->SetParent(r.scene->GetBase(0));
  e->SetBounds(0, 0, 64, 48);
  e->SetPartMotion(kind);
  e->SetIndex(lead);
  return e;
}

void SetAppearance(TVeskParticle* e, int32_t interval, int32_t range = 0, TRect area = {0, 0, 0, 0}) {
  TVeskParticleParam& p = e->GetParticleParam();
  p.AppearLeft = area.Left;
  p.AppearTop = area.Top;
  p.LeftRange = area.Right;
  p.TopRange = area.Bottom;
  p.Interval = interval;
  p.IntervalRange = range;
}

std::vector<int32_t> AgesInFrames(TVeskParticle* e) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < e->GetParticles().Count(); ++i) v.push_back(e->GetParticles().Get(i)->GetAge() / 16);
  return v;
}

// The lead time is spent on the first tick: 1000 ms are 62 frames of 16 ms
// (992 ms); each new particle is advanced by what is left after its own gap
// (892, 792 ... 92 ms, then nothing).
TEST(Particle, LeadTimeFillsTheFirstTick) {
  struct Case {
    int32_t lead, interval;
    std::vector<int32_t> ages;
  } cases[] = {
      {1000, 100, {55, 49, 43, 37, 30, 24, 18, 12, 5, 0}},
      {100, 3, {5, 4, 4, 3, 2, 2, 1, 1, 0, 0}},  // a gap of 3 ms becomes 10
      {0, 100, {0}},
      {-40, 100, {}},  // a negative lead holds the first emission back
  };
  for (const Case& c : cases) {
    test::PictureRequest r("particle_lead");
    TVeskParticle* e = NewEmitter(r, pmSnow, c.lead);
    SetAppearance(e, c.interval);
    e->Tick();
    EXPECT_EQ(e->GetState(), 1);
    EXPECT_EQ(AgesInFrames(e), c.ages) << c.lead << " " << c.interval;
  }
}

TEST(Particle, NoAppearanceRecordGivesOneParticleAFrameAtTheOrigin) {
  test::PictureRequest r("particle_norecord");
  TVeskParticle* e = NewEmitter(r, pmFluff, 160);
  e->Tick();
  ASSERT_EQ(e->GetParticles().Count(), 1);
  for (int i = 0; i < 3; ++i) e->Tick();
  EXPECT_EQ(e->GetParticles().Count(), 4);
  EXPECT_EQ(e->GetParticles().Get(3)->GetLeft(), 0);
}

TEST(Particle, KindNoneNeverEmits) {
  test::PictureRequest r("particle_none");
  TVeskParticle* e = NewEmitter(r, pmNone, 5000);
  SetAppearance(e, 10);
  for (int i = 0; i < 10; ++i) r.scene->Tick();
  EXPECT_EQ(e->GetParticles().Count(), 0);
  EXPECT_EQ(e->GetChildCount(), 0);
}

// Every draw comes from the one generator, in this order: left, top, gap,
// then the kind's own draws.
TEST(Particle, RandomDrawsInTheirOrder) {
  test::PictureRequest r("particle_draws");
  TVeskParticle* e = NewEmitter(r, pmFluff);
  e->SetParam(0, 0.0L);
  e->SetParam(1, 1.0L);
  e->SetParam(2, 3.0L);
  SetAppearance(e, 20, 30, TRect{5, 6, 40, 30});
  RandSeed = 12345;
  e->Tick();
  const uint32_t after = RandSeed;
  ASSERT_EQ(e->GetParticles().Count(), 1);
  TVeskParticleImages* p = e->GetParticles().Get(0);
  RandSeed = 12345;
  const int32_t left = 5 + Random(40), top = 6 + Random(30);
  Random(30);
  const long double drift = RandomReal() * 2.0L + 1.0L;
  EXPECT_EQ(p->GetLeft(), left);
  EXPECT_EQ(p->GetTop(), top);
  EXPECT_EQ(p->GetParam(1), drift);
  EXPECT_EQ(RandSeed, after);  // nothing else drew
}

TEST(Particle, DurationDrainsAndTheSceneFreesTheEmitter) {
  test::PictureRequest r("particle_duration");
  r.WriteQuib("dot.qib", {16});
  TVeskParticle* e = NewEmitter(r, pmSnow);
  e->SetSource("dot.qib");
  e->SetDuration(32);
  e->SetParam(0, 20.0L);  // falls 20 pixels a frame: out of the 48 in 3 frames
  SetAppearance(e, 16);
  e->Tick();  // start
  EXPECT_EQ(e->GetState(), 1);
  e->Tick();
  EXPECT_EQ(e->GetState(), 1);
  e->Tick();
  EXPECT_EQ(e->GetState(), 2);
  const int32_t born = e->GetParticles().Count();
  EXPECT_GT(born, 0);
  bool freed = false;
  for (int i = 0; i < 20 && !freed; ++i) {
    r.scene->Tick();
    freed = r.scene->IndexOfItem(e) < 0;
  }
  EXPECT_TRUE(freed);
  EXPECT_EQ(r.scene->GetItemCount(), 0);
}

TEST(Particle, StarWithGrowthOneStaysOnItsCircle) {
  test::PictureRequest r("particle_star");
  TVeskParticle* e = NewEmitter(r, pmStar);
  e->SetParam(0, 9.9L);  // start radius 10
  e->SetParam(1, 1.0L);
  e->SetParam(2, 0.1L);
  SetAppearance(e, 1000, 0, TRect{32, 24, 0, 0});
  e->Tick();
  ASSERT_EQ(e->GetParticles().Count(), 1);
  TVeskParticleImages* p = e->GetParticles().Get(0);
  EXPECT_NEAR(p->GetLimitDistance(), std::hypot(32.0, 24.0), 1e-12);
  for (int i = 0; i < 200; ++i) {
    e->Tick();
    EXPECT_FALSE(p->GetFinished());
    EXPECT_NEAR(std::hypot(p->GetLeft() - 32, p->GetTop() - 24), 10.0, 1.0);
  }
  // Growing by 1.5 a frame it reaches its corner.
  e->SetParam(1, 1.5L);
  e->SetPartMotion(pmNone);
  e->SetPartMotion(pmStar);
  e->Tick();
  TVeskParticleImages* q = e->GetParticles().Get(e->GetParticles().Count() - 1);
  for (int i = 0; i < 10; ++i) e->Tick();
  EXPECT_TRUE(q->GetFinished());
}

TEST(Particle, TwisterOrderFollowsItsZoom) {
  test::PictureRequest r("particle_twister");
  TVeskParticle* e = NewEmitter(r, pmTwister);
  e->SetParam(0, 0.01L);
  e->SetParam(1, 40.0L);
  e->SetParam(2, 0.3L);
  SetAppearance(e, 10000, 0, TRect{32, 40, 0, 0});
  e->Tick();
  TVeskParticleImages* p = e->GetParticles().Get(0);
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int i = 0; i < 100; ++i) {
    e->Tick();
    const long double z = p->GetFloatZoomX();
    EXPECT_GE(z, 0.5L);
    EXPECT_LE(z, 1.0L);
    EXPECT_EQ(p->GetOrder(), static_cast<int32_t>(std::nearbyint((z - 0.5L) / 0.5L * 2000.0L - 1000.0L)));
    lo = std::min(lo, p->GetOrder());
    hi = std::max(hi, p->GetOrder());
  }
  EXPECT_GE(lo, -1000);
  EXPECT_LE(hi, 1000);
  EXPECT_LT(lo, -500);
  EXPECT_GT(hi, 500);
}

// A lead near 2^31 is simulated as one minute either way: every 100 ms
// one particle, each at most a minute old.
TEST(Particle, HugeLeadIsCappedAtAMinute) {
  for (int32_t lead : {INT32_MAX, INT32_MIN}) {
    test::PictureRequest r("particle_huge");
    TVeskParticle* e = NewEmitter(r, pmStar, lead);
    SetAppearance(e, 100);
    e->Tick();
    EXPECT_EQ(e->GetParticles().Count(), lead > 0 ? kMaxParticleLead / 100 + 1 : 0) << lead;
    for (int32_t i = 0; i < e->GetParticles().Count(); ++i)
      EXPECT_LE(e->GetParticles().Get(i)->GetAge(), kMaxParticleLead);
  }
}

// Many emitters with long leads stop at the scene's item budget instead of
// filling the memory.
TEST(Particle, SceneItemBudget) {
  test::PictureRequest r("particle_budget");
  std::vector<TVeskParticle*> emitters;
  for (int i = 0; i < 3; ++i) {
    emitters.push_back(NewEmitter(r, pmStar, INT32_MAX));
    SetAppearance(emitters.back(), 1);
  }
  for (TVeskParticle* e : emitters) e->Tick();
  EXPECT_EQ(r.scene->GetItemCount(), kMaxParticleSceneItems);
  EXPECT_EQ(emitters[0]->GetParticles().Count(), kMaxParticleLead / 10 + 1);
  EXPECT_LT(emitters[2]->GetParticles().Count(), kMaxParticleLead / 10 + 1);
}

// Names count from 0 under 0x01 name 0x01; a number freed by a particle is
// the next one given, as a scan of the scene would find it.
TEST(Particle, NamesAreTheSmallestFreeNumbers) {
  test::PictureRequest r("particle_names");
  TVeskParticle* e = NewEmitter(r, pmSnow, 80);
  SetAppearance(e, 16);
  e->Tick();
  ASSERT_EQ(e->GetParticles().Count(), 6);
  const std::string prefix = std::string("\x01") + "\x01" + "E" + "\x01";
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(e->GetParticles().Get(i)->GetName(), prefix + std::to_string(i));
  TVeskParticleImages* third = e->GetParticles().Get(2);
  e->GetParticles().Remove(third);
  third->DetachAndFree();
  e->GetParticles().Remove(third);  // absent: nothing
  EXPECT_EQ(e->GetParticles().Count(), 5);
  const std::string expected = r.scene->MakeUniqueName(prefix);
  EXPECT_EQ(expected, prefix + "2");
  e->Tick();
  ASSERT_EQ(e->GetParticles().Count(), 6);
  EXPECT_EQ(e->GetParticles().Get(5)->GetName(), expected);
  EXPECT_EQ(r.scene->MakeUniqueName(prefix), prefix + "6");
}

TEST(Particle, RecordRoundTrip) {
  test::PictureRequest r("particle_record");
  TVeskParticle* e = NewEmitter(r, pmTwister, 700);
  e->SetAlpha(300);
  e->SetParam(0, 1.25L);
  e->SetParam(1, -2.5L);
  e->SetParam(2, 1e-3L);
  e->SetParam(3, 9.0L);  // outside 0..2: nothing
  e->SetOnIdle("idle");
  e->SetPaused(true);
  e->SetDuration(480);
  TMemoryStream s;
  e->SaveToStream(s);
  s.SetPosition(0);
  auto* back = dynamic_cast<TVeskParticle*>(CreateItem(r.scene.get(), kind::Particle));
  back->LoadFromStream(s, kNewestRecordVersion);
  EXPECT_EQ(s.GetPosition(), s.GetSize());
  EXPECT_EQ(back->GetCompoType(), kind::Particle);
  EXPECT_EQ(back->GetPartMotion(), pmTwister);
  EXPECT_EQ(back->GetAlpha(), 300);
  EXPECT_EQ(back->GetParam(0), 1.25L);
  EXPECT_EQ(back->GetParam(1), -2.5L);
  EXPECT_EQ(back->GetParam(2), 1e-3L);
  EXPECT_EQ(back->GetParam(3), 0.0L);
  EXPECT_EQ(back->GetIndex(), 700);
  EXPECT_EQ(back->GetOnIdle(), "idle");
  EXPECT_TRUE(back->GetPaused());
  EXPECT_FALSE(back->GetPlaying());
  EXPECT_EQ(back->GetDuration(), 480);
  EXPECT_EQ(back->GetState(), 0);
}

// A motion file (".vmx") is one player shared by every particle: each tick
// makes the particle its host at its own age. Particles die and sources
// change without the motion reaching a particle already gone.
TEST(Particle, SharedMotionOutlivesNoParticle) {
  test::PictureRequest r("particle_motion");
  {
    TFilmManager motion;
    motion.SetKind(fmMotion);
    motion.SetScreenSize({8, 8});
    test::AddBox(motion, 3, TRect{0, 0, 4, 4}, 0x00FF00);
    test::SaveFilm(motion, r.dir + "/spark.vmx");
  }
  r.WriteQuib("dot.qib", {16});
  TVeskParticle* e = NewEmitter(r, pmSnow, 64);
  SetAppearance(e, 16);
  e->SetSource("spark.vmx");
  ASSERT_NE(e->GetSharedMotion(), nullptr);
  e->Tick();
  ASSERT_EQ(e->GetParticles().Count(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(e->GetParticles().Get(i)->GetMotion(), e->GetSharedMotion());
  r.scene->Tick();
  r.scene->Draw();
  // The particle the motion last played on goes: the motion lets go of it.
  TVeskObject* host = e->GetSharedMotion()->GetHost();
  ASSERT_NE(host, nullptr);
  host->DetachAndFree();
  EXPECT_EQ(e->GetSharedMotion()->GetHost(), nullptr);
  // The motion of 3 frames ends at a particle's 3rd frame (50 ms), and the
  // scene frees the particle.
  for (int i = 0; i < 6; ++i) r.scene->Tick();
  ASSERT_GT(e->GetParticles().Count(), 0);
  for (int32_t i = 0; i < e->GetParticles().Count(); ++i) EXPECT_LE(e->GetParticles().Get(i)->GetAge(), 64);
  // A new source frees the particles, then the motion.
  e->GetParticles().Get(0)->Tick();
  EXPECT_NE(e->GetSharedMotion()->GetHost(), nullptr);
  e->SetSource("dot.qib");
  EXPECT_EQ(e->GetSharedMotion(), nullptr);
  EXPECT_EQ(e->GetChildCount(), 0);
  EXPECT_EQ(e->GetPictures().Count(), 1);
  e->Tick();
  ASSERT_GT(e->GetParticles().Count(), 0);
  EXPECT_EQ(e->GetParticles().Get(0)->GetIndex(), 0);
  EXPECT_EQ(e->GetParticles().Get(0)->GetWidth(), 4);
}

// Layered images, BMP and PNG files are pictures to emit, in any letter
// case; other names give none.
TEST(Particle, PictureSourcesByExtension) {
  test::PictureRequest r("particle_pictures");
  const test::PictureSpec spec = test::PictureSpec::Pattern(3, 2, 5);
  r.WriteQuib("dot.qib", {16}, 3, 2);
  test::WriteFile(r.dir + "/dot.bmp", test::BmpFile(spec));
  test::WriteFile(r.dir + "/dot.png", test::PngFile(spec, test::PngKind::Rgb));
  test::WriteFile(r.dir + "/dot.txt", test::BmpFile(spec));
  TVeskParticle* e = NewEmitter(r, pmSnow);
  for (const auto& [name, count] : {std::pair{"dot.qib", 1}, {"DOT.BMP", 1}, {"dot.Png", 1}, {"dot.txt", 0}}) {
    e->SetSource(name);
    ASSERT_EQ(e->GetPictures().Count(), count) << name;
    if (count) {
      EXPECT_EQ(e->GetPictures().GetItem(0)->GetPicture()->GetWidth(), 3) << name;
    }
  }
}

// Freeing the emitter takes its particles; a particle freed first leaves
// the emitter's list.
TEST(Particle, FreeingInEitherOrder) {
  test::PictureRequest r("particle_free");
  TVeskParticle* e = NewEmitter(r, pmSnow, 320);
  SetAppearance(e, 16);
  e->Tick();
  ASSERT_EQ(e->GetParticles().Count(), 21);
  e->GetParticles().Get(7)->DetachAndFree();
  EXPECT_EQ(e->GetParticles().Count(), 20);
  e->DetachAndFree();
  EXPECT_EQ(r.scene->GetItemCount(), 0);
}

// A new source takes the particles out of the emitter's children in one pass
// through their order: the other children keep their places, and particles
// born afterwards sort in among them.
TEST(Particle, NewSourceLeavesTheOtherChildrenInOrder) {
  test::PictureRequest r("particle_resource");
  r.WriteQuib("dot.qib", {16});
  r.WriteQuib("spot.qib", {16});
  TVeskParticle* e = NewEmitter(r, pmSnow, 320);
  SetAppearance(e, 16);
  e->SetSource("dot.qib");
  auto* first = NewSceneItem<TVeskControl>(r.scene.get(), "\x01" "first");
  first->SetOrder(-1);
  first->SetParent(e);
  auto* last = NewSceneItem<TVeskControl>(r.scene.get(), "last");
  last->SetParent(e);
  auto particlesBetween = [&](int32_t count) {
    const std::vector<TVeskObject*>& children = e->GetChildren();
    ASSERT_EQ(children.size(), static_cast<size_t>(count) + 2);
    EXPECT_EQ(children.front(), first);
    EXPECT_EQ(children.back(), last);
    for (size_t i = 2; i + 1 < children.size(); ++i)
      EXPECT_LT(children[i - 1]->GetName(), children[i]->GetName()) << i;
  };
  e->Tick();
  ASSERT_EQ(e->GetParticles().Count(), 21);
  particlesBetween(21);
  e->SetSource("spot.qib");
  EXPECT_EQ(e->GetParticles().Count(), 0);
  particlesBetween(0);
  EXPECT_EQ(r.scene->GetItems(), (std::vector<TVeskObject*>{e, first, last}));
  e->Tick();
  ASSERT_EQ(e->GetParticles().Count(), 21);
  particlesBetween(21);
  e->DetachAndFree();
  EXPECT_EQ(r.scene->GetItemCount(), 0);
}

}  // namespace
}  // namespace vesk
