/*
 * Advances a particle motion by one tick for its current host particle: the frame is picked from
 * the host's elapsed time and drawn through the film manager, and then the elapsed count moves on.
 * The result tells the caller the particle is done, either because a motion that does not loop has
 * run out or because the particle's rectangle has passed an edge chosen by its motion kind,
 * measured against the parent's size.
 */
#include "film/motionparticle.h"

#include <cmath>

#include "items/particle.h"
#include "scene/scenemath.h"

namespace vesk {

bool TVeskMotionParticle::Step() {
  TVeskObject* host = GetHost();
  if (!host) return false;
  TMotionNestingGuard guard;
  TFilmManager& film = GetFilm();
  const int32_t t = GetElapsed();
  // The host's order is recorded on the first tick only; track ApplyFrame calls add their own
  // order to it.
  if (t == 0) film.SetHostOrder(host->GetOrder());
  film.SetAnchor(film.GetFollowHost() ? TPoint{host->GetLeft(), host->GetTop()} : TPoint{});
  int64_t frame = scenemath::RoundSat(t / static_cast<long double>(TFilmManager::kFrameTime));
  const int64_t length = film.GetLength();
  bool ended = false;
  if (frame >= length) {
    if (loop_) {
      // A loop start at or past the length falls back to 0. With length 10, loop start 4 and frame
      // 12, the frame becomes 12 % 6 + 4 = 4.
      const int64_t start = length > film.GetLoopStart() ? film.GetLoopStart() : 0;
      // A film of no frames past its loop start has nothing to cycle.
      frame = length - start >= 1 ? frame % (length - start) + start : length - 1;
    } else {
      frame = length - 1;
      ended = true;
    }
  }
  frame_ = scenemath::Sat(frame);
  film.DrawFrame(frame_);
  // Elapsed time is advanced in unsigned arithmetic, so it wraps instead of overflowing.
  SetElapsed(static_cast<int32_t>(static_cast<uint32_t>(t) + kTickTime));
  if (ended) return true;
  auto* particle = dynamic_cast<TVeskParticleImages*>(host);
  if (!particle) return false;
  const TRect r = host->GetAbsoluteRect();
  TVeskObject* parent = host->GetParent();
  const int64_t parentWidth = parent ? parent->GetWidth() : 0, parentHeight = parent ? parent->GetHeight() : 0;
  switch (particle->GetPartMotion()) {
    case pmSnow:
      return parentHeight <= r.Top;
    case pmFluff:
      if (particle->GetParam(1) >= 0.0L) return parentWidth <= r.Left || int64_t{host->GetHeight()} + r.Top < 0;
      return int64_t{host->GetWidth()} + r.Left < 0 || int64_t{host->GetHeight()} + r.Top < 0;
    case pmTwister:
      return r.Bottom < 0;
    default:
      return false;
  }
}

}  // namespace vesk
