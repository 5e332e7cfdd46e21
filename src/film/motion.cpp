/*
 * Plays a motion film on a host item in ticks of 16 milliseconds. TVeskMotion owns a film manager
 * flagged as a motion. After LoadFromFile and Reset, each Step advances the time, turns it into a
 * frame, stops or loops at the end, and redraws when the frame changes or the host moves. A
 * thread-local depth count, raised by TMotionNestingGuard, refuses nesting past kMaxMotionNesting.
 */
#include "film/motion.h"

#include <cmath>

#include "film/motionparticle.h"
#include "scene/veskobject.h"

namespace vesk {

namespace {

// Milliseconds one scene tick advances.
constexpr int32_t kTickMs = 16;

// Rounds by the current rounding mode, which is half to even by default, and clamps to the int32
// range.
int32_t RoundToFrameTime(long double v) {
  const long double r = std::nearbyint(v);
  if (r >= 2147483647.0L) return INT32_MAX;
  if (r <= -2147483648.0L) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// Motion loads and steps on the stack right now: a motion that (through its
// host's setters) loads or steps another one nests, and a file naming itself
// would nest for ever.
thread_local int gMotionNesting = 0;

}  // namespace

TMotionNestingGuard::TMotionNestingGuard() {
  // The depth is checked before it grows, so a guard that throws leaves the count unchanged.
  if (gMotionNesting >= kMaxMotionNesting)
    throw EFilmError("Motion files nest more than " + std::to_string(kMaxMotionNesting) + " deep");
  ++gMotionNesting;
}

TMotionNestingGuard::~TMotionNestingGuard() { --gMotionNesting; }

TVeskMotion::TVeskMotion() : film_(std::make_unique<TFilmManager>()) { film_->SetMotion(true); }

TVeskMotion::~TVeskMotion() {
  // Zeroes the host's offsets and sub-order left by the last frame; exceptions are dropped in the
  // destructor.
  if (TVeskObject* host = film_->GetHostItem()) {
    try {
      host->SetPlusX(0);
      host->SetPlusY(0);
      host->SetSubOrder(0);
    } catch (...) {
    }
  }
}

void TVeskMotion::LoadFromFile(const std::string& name) {
  TMotionNestingGuard guard;
  film_->LoadFromFile(name);
  Reset();
}

void TVeskMotion::Reset() {
  elapsed_ = 0;
  warmUp_ = 2;
  finished_ = false;
}

void TVeskMotion::Redraw() {
  if (frame_ >= 0 && frame_ < film_->GetLength()) {
    TMotionNestingGuard guard;
    film_->DrawFrame(frame_);
  }
}

bool TVeskMotion::Step() {
  TVeskObject* host = film_->GetHostItem();
  if (!host) return false;
  TMotionNestingGuard guard;
  bool ended = false, moved = false;
  const TPoint pos{host->GetLeft(), host->GetTop()};
  // After warm-up, a moved host re-anchors a film that follows it and revives a finished one.
  if (warmUp_ < 1 && (pos.X != lastHostPos_.X || pos.Y != lastHostPos_.Y) && film_->GetFollowHost()) {
    film_->SetAnchor(pos);
    finished_ = false;
    moved = true;
  }
  if (finished_) return false;
  // The first step anchors the film and takes the host's order and position.
  if (warmUp_ == 2) {
    film_->SetAnchor(film_->GetFollowHost() ? pos : TPoint{});
    film_->SetHostOrder(host->GetOrder());
    lastHostPos_ = pos;
  }
  // Time stands still during warm-up and while the host is suspended; the unsigned add wraps.
  if (warmUp_ < 1 && !host->GetSuspended())
    elapsed_ = static_cast<int32_t>(static_cast<uint32_t>(elapsed_) + kTickMs);
  frame_ = RoundToFrameTime(elapsed_ / static_cast<long double>(TFilmManager::kFrameTime));
  const int32_t length = film_->GetLength();
  if (frame_ >= length) {
    if (!host->GetRepeat()) {
      frame_ = length - 1;
      finished_ = true;
      ended = true;
    } else {
      if (length > 0) {
        // With repeat on, length 10 and loop start 3, frame 12 becomes 2 + 3 = 5, while frame 17
        // becomes 10 and is held at 9; elapsed is then reset to match.
        frame_ = static_cast<int32_t>(static_cast<int64_t>(frame_ % length) + film_->GetLoopStart());
        if (frame_ >= length) frame_ = length - 1;
      } else {
        frame_ = 0;
      }
      elapsed_ = RoundToFrameTime(frame_ * static_cast<long double>(TFilmManager::kFrameTime));
    }
  }
  if (warmUp_ == 2 || frame_ != film_->GetLastFrame() || moved) film_->DrawFrame(frame_);
  if (warmUp_ > 0) --warmUp_;
  // The position is read after drawing, so a move made while drawing is not taken as a host move
  // on the next step.
  lastHostPos_ = TPoint{host->GetLeft(), host->GetTop()};
  return ended;
}

void RegisterMotionPlayer() {
  SetMotionConstructor([]() -> std::unique_ptr<TCustomMotion> { return std::make_unique<TVeskMotion>(); });
  SetParticleMotionConstructor([](TVeskObject* emitter) -> std::unique_ptr<TCustomMotion> {
    return std::make_unique<TVeskMotionParticle>(emitter);
  });
}

}  // namespace vesk
