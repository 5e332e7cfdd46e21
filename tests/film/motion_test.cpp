/*
 * Tests the motion player, which runs its own film on a host item: each Step call advances a clock
 * and draws the matching frame onto the host. MotionFixture builds that film with at most one
 * standing box track, sets its loop start, then attaches the host, and detaches it again on
 * destruction. ElapsedFor turns a frame number into the elapsed time that stands for it. The tests
 * cover the two warm-up steps, the rounding of the clock, looping from the loop start, finishing,
 * empty films, suspended and moved hosts, giving back the host's offsets, and refusing a motion
 * that nests itself.
 */
#include "film/motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "film/filmmanager.h"
#include "items/box.h"
#include "support/films.h"
#include "support/testing.h"

namespace vesk {
namespace {

// A motion of `length` frames (one standing box track) played on a box.
struct MotionFixture {
  // A length of 0 adds no track, so the film has no frames at all.
  explicit MotionFixture(int32_t length, int32_t loopStart = 0, bool repeat = true) {
    host = NewObject<TVeskBox>();
    host->SetRepeat(repeat);
    if (length > 0) {
      auto* track = motion.GetFilm().AddTrack(std::make_unique<TBoxFrameList>(&motion.GetFilm()));
      track->SetLength(length);
    }
    motion.GetFilm().LinkTracks();
    motion.GetFilm().SetLoopStart(loopStart);
    motion.SetHost(host.get());
  }
  // Detaching in the destructor body runs while both host and motion still exist.
  ~MotionFixture() { motion.SetHost(nullptr); }

  std::unique_ptr<TVeskBox> host;
  TVeskMotion motion;
};

int32_t ElapsedFor(int32_t frame) {
  // std::nearbyint under the default rounding mode rounds halves to even, which is the rule the
  // clock test expects.
  return static_cast<int32_t>(std::nearbyint(frame * static_cast<long double>(TFilmManager::kFrameTime)));
}

TEST(Motion, ClockStartsOnTheThirdStepAndRoundsHalvesToEven) {
  MotionFixture f(100);
  // The first two steps are warm-up: both return false and leave elapsed and frame at 0.
  EXPECT_FALSE(f.motion.Step());
  EXPECT_FALSE(f.motion.Step());
  EXPECT_EQ(f.motion.GetElapsed(), 0);
  EXPECT_EQ(f.motion.GetFrame(), 0);
  // Elapsed 16, 32 ... 192, 208: frames 1, 2 ... 12, 12 (11.52 and 12.48).
  std::vector<int32_t> frames;
  for (int i = 0; i < 13; ++i) {
    f.motion.Step();
    frames.push_back(f.motion.GetFrame());
  }
  // Thirteen counted steps of 16 each give 208.
  EXPECT_EQ(f.motion.GetElapsed(), 208);
  EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12}));
}

TEST(Motion, RepeatingMotionContinuesFromTheLoopStart) {
  struct Case {
    int32_t length, loopStart, frame, expected;
  } cases[] = {
      {60, 10, 65, 15},
      {60, 0, 65, 5},
      {60, 55, 62, 57},
      {60, 59, 61, 59},  // beyond the end: the last frame
  };
  for (const Case& c : cases) {
    MotionFixture f(c.length, c.loopStart);
    f.motion.Step();
    f.motion.Step();
    // Elapsed is set one step short, so the next Step adds 16 and lands on the frame's time; for
    // {60, 55, 62} frame 62 is 2 past the end and wraps to 55 + 2 = 57.
    f.motion.SetElapsed(ElapsedFor(c.frame) - 16);
    EXPECT_FALSE(f.motion.Step());
    EXPECT_EQ(f.motion.GetFrame(), c.expected) << c.length << " " << c.loopStart << " " << c.frame;
    // After wrapping, the clock is rewritten to the wrapped frame's time.
    EXPECT_EQ(f.motion.GetElapsed(), ElapsedFor(c.expected));
    EXPECT_FALSE(f.motion.GetFinished());
  }
}

TEST(Motion, MotionWithoutRepeatFinishesOnItsLastFrame) {
  MotionFixture f(3, 0, false);
  int endedAt = -1;
  for (int i = 0; i < 10; ++i)
    if (f.motion.Step()) {
      endedAt = i;
      break;
    }
  EXPECT_EQ(endedAt, 4);  // two warm-up steps, frames 1, 2, then 3 >= 3
  EXPECT_TRUE(f.motion.GetFinished());
  // Once finished, the frame stays on the last frame, 2 of 0..2.
  EXPECT_EQ(f.motion.GetFrame(), 2);
  EXPECT_FALSE(f.motion.Step());  // finished: nothing more
}

TEST(Motion, EmptyMotionNeverDividesByItsLength) {
  MotionFixture loop(0, 7, true);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(loop.motion.Step());
  EXPECT_EQ(loop.motion.GetFrame(), 0);
  EXPECT_FALSE(loop.motion.GetFinished());

  MotionFixture once(0, 0, false);
  EXPECT_TRUE(once.motion.Step());
  // Without repeat, an empty film finishes on its first counted step with frame -1, one less than
  // its length of 0.
  EXPECT_EQ(once.motion.GetFrame(), -1);
  EXPECT_TRUE(once.motion.GetFinished());
}

TEST(Motion, SuspendedHostKeepsItsFrameAndMovingHostRestartsAFinishedMotion) {
  MotionFixture f(3, 0, false);
  f.motion.GetFilm().SetFollowHost(true);
  f.motion.Step();
  f.motion.Step();
  f.host->SetSuspended(true);
  for (int i = 0; i < 5; ++i) f.motion.Step();
  // While the host is suspended no time passes, so elapsed stays 0.
  EXPECT_EQ(f.motion.GetElapsed(), 0);
  f.host->SetSuspended(false);
  while (!f.motion.Step()) {
  }
  ASSERT_TRUE(f.motion.GetFinished());
  EXPECT_FALSE(f.motion.Step());
  // Moved: un-finished, drawn again at the new anchor, and ended anew.
  f.host->SetLeft(40);
  EXPECT_TRUE(f.motion.Step());
  EXPECT_EQ(f.motion.GetFilm().GetAnchor().X, 40);
  EXPECT_EQ(f.host->GetPlusX(), 40);
}

TEST(Motion, FreeingTheMotionGivesTheHostsOffsetsBack) {
  auto host = NewObject<TVeskBox>();
  host->SetPlusX(5);
  host->SetPlusY(6);
  host->SetSubOrder(7);
  {
    TVeskMotion motion;
    motion.SetHost(host.get());
  }
  // Destroying the motion resets the host's plus offsets and sub-order to 0.
  EXPECT_EQ(host->GetPlusX(), 0);
  EXPECT_EQ(host->GetPlusY(), 0);
  EXPECT_EQ(host->GetSubOrder(), 0);
}

TEST(Motion, ControlsGetTheMotionPlayerThroughTheFactory) {
  auto motion = CreateMotion();
  ASSERT_NE(motion, nullptr);
  EXPECT_NE(dynamic_cast<TVeskMotion*>(motion.get()), nullptr);
}

// A box that, whenever its motion moves it, starts the same motion on a new
// box of its own: a motion file that reaches itself.
class TSelfLoadingBox : public TVeskBox {
 public:
  explicit TSelfLoadingBox(std::string file) : file_(std::move(file)) {}
  // Each move by a motion loads the same file on a new box and steps it, so every step nests one
  // level deeper until the limit stops it.
  void SetPlusX(int32_t v) override {
    TVeskBox::SetPlusX(v);
    if (next_) return;
    next_ = std::make_unique<TSelfLoadingBox>(file_);
    next_->Create(nullptr);
    next_->LoadMotion(file_);
    if (next_->GetMotion()) next_->GetMotion()->Step();
  }
  int Depth() const { return next_ ? 1 + next_->Depth() : 0; }

 private:
  std::string file_;
  std::unique_ptr<TSelfLoadingBox> next_;
};

TEST(Motion, MotionThatReachesItselfIsRefusedAtAFixedDepth) {
  const std::string dir = test::MakeTempDir("motion_self");
  const std::string path = dir + "/self.vmx";
  {
    TFilmManager film;
    film.SetKind(fmMotion);
    film.SetScreenSize(TPoint{64, 64});
    test::AddBox(film, 10, Bounds(1, 2, 3, 4), 0xFF);
    test::SaveFilm(film, path);
  }
  TSelfLoadingBox root(path);
  root.Create(nullptr);
  root.LoadMotion(path);
  ASSERT_NE(root.GetMotion(), nullptr);
  // The refusal surfaces as EFilmError from the outermost Step, and the chain built before it is
  // no deeper than kMaxMotionNesting.
  EXPECT_THROW(root.GetMotion()->Step(), EFilmError);
  EXPECT_LE(root.Depth(), kMaxMotionNesting);
}

}  // namespace
}  // namespace vesk
