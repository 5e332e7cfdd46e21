#include "scene/motionlink.h"

#include <mutex>

namespace vesk {

namespace {
TMotionConstructor gMotionConstructor = nullptr;
std::once_flag gMotionRegistered;
}  // namespace

void SetMotionConstructor(TMotionConstructor ctor) { gMotionConstructor = ctor; }

std::unique_ptr<TCustomMotion> CreateMotion() {
  std::call_once(gMotionRegistered, RegisterMotionPlayer);
  return gMotionConstructor ? gMotionConstructor() : nullptr;
}

}  // namespace vesk
