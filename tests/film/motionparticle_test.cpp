#include "film/motionparticle.h"

#include <gtest/gtest.h>

#include "film/filmmanager.h"
#include "items/particle.h"
#include "items/picturefixtures.h"
#include "scene/itemfactory.h"
#include "support/films.h"

namespace vesk {
namespace {

// A particle of an emitter on base 0, with a motion of `length` frames (one
// standing box track) played at a given age.
struct Fixture : test::PictureRequest {
  explicit Fixture(int32_t length, int32_t loopStart, bool loop) : test::PictureRequest("motionparticle") {
    emitter = dynamic_cast<TVeskParticle*>(CreateItem(scene.get(), kind::Particle));
    emitter->SetParent(scene->GetBase(0));
    emitter->SetBounds(0, 0, 64, 48);
    particle = emitter->GetParticles().Add();
    particle->SetParent(emitter);
    if (length > 0) test::AddBox(motion.GetFilm(), length, TRect{0, 0, 4, 4}, 0xFFFFFF);
    motion.GetFilm().LinkTracks();
    motion.GetFilm().SetLoopStart(loopStart);
    motion.SetLoop(loop);
    motion.SetHost(particle);
  }
  ~Fixture() { motion.SetHost(nullptr); }
  bool StepAt(int32_t frame) {
    motion.SetElapsed(static_cast<int32_t>(frame * 16.666666666666668 + 0.5));
    return motion.Step();
  }

  TVeskParticle* emitter = nullptr;
  TVeskParticleImages* particle = nullptr;
  TVeskMotionParticle motion{nullptr};
};

// Frame = the age in 60ths of a second; past the end a looping motion
// cycles from its loop start (or from 0 when the start is not inside), one
// that does not loop stops on its last frame and ends.
TEST(MotionParticle, FrameOfTheAge) {
  struct Case {
    int32_t length, loopStart;
    bool loop;
    int32_t frame, expected;
    bool ended;
  } cases[] = {
      {10, 0, false, 4, 4, false},  {10, 0, false, 10, 9, true}, {10, 0, true, 13, 3, false},
      {10, 4, true, 13, 5, false},  {10, 12, true, 13, 3, false}, {0, 0, true, 5, -1, false},
      {0, 0, false, 5, -1, true},
  };
  for (const Case& c : cases) {
    Fixture f(c.length, c.loopStart, c.loop);
    EXPECT_EQ(f.StepAt(c.frame), c.ended) << c.length << " " << c.loopStart << " " << c.frame;
    EXPECT_EQ(f.motion.GetFrame(), c.expected) << c.length << " " << c.loopStart << " " << c.frame;
  }
}

// A particle that has left its area ends its motion: snow below the
// emitter's bottom, a twister above its top; a star never.
TEST(MotionParticle, ParticleLeavingItsArea) {
  struct Case {
    uint8_t kind;
    int32_t top;
    bool ended;
  } cases[] = {{pmSnow, 47, false}, {pmSnow, 48, true}, {pmTwister, -3, false}, {pmTwister, -5, true},
               {pmStar, 500, false}};
  for (const Case& c : cases) {
    Fixture f(100, 0, false);
    f.particle->SetPartMotion(c.kind);
    f.particle->SetTop(c.top);
    f.particle->SetHeight(4);
    // The box track moves the host by its plus values: keep it at its place.
    f.motion.GetFilm().SetFollowHost(true);
    EXPECT_EQ(f.StepAt(1), c.ended) << int(c.kind) << " " << c.top;
  }
}

}  // namespace
}  // namespace vesk
