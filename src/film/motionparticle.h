// The motion file a particle emitter shares among its particles: each
// particle, on its tick, becomes the host and has the motion drawn at its
// own age.
#pragma once

#include <cstdint>

#include "film/motion.h"

namespace vesk {

class TVeskMotionParticle : public TVeskMotion {
 public:
  explicit TVeskMotionParticle(TVeskObject* emitter) : emitter_(emitter) {}

  // Draws the frame of the host's age; true when a motion that does not
  // loop has passed its end, or the host particle has left its area.
  bool Step() override;
  int32_t GetFrame() const override { return frame_; }
  void SetLoop(bool v) override { loop_ = v; }
  bool GetLoop() const { return loop_; }
  TVeskObject* GetEmitter() const { return emitter_; }

 private:
  TVeskObject* emitter_;
  bool loop_ = false;
  int32_t frame_ = 0;
};

}  // namespace vesk
