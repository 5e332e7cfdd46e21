/*
 * Holds the two motion constructors the film code sets. Both create calls share one once flag, so
 * RegisterMotionPlayer runs a single time before either constructor is read, and a constructor
 * left unset gives no motion.
 */
#include "scene/motionlink.h"

#include <mutex>

namespace vesk {

namespace {
TMotionConstructor gMotionConstructor = nullptr;
TParticleMotionConstructor gParticleMotionConstructor = nullptr;
std::once_flag gMotionRegistered;
}  // namespace

void SetMotionConstructor(TMotionConstructor ctor) { gMotionConstructor = ctor; }

std::unique_ptr<TCustomMotion> CreateMotion() {
  std::call_once(gMotionRegistered, RegisterMotionPlayer);
  return gMotionConstructor ? gMotionConstructor() : nullptr;
}

void SetParticleMotionConstructor(TParticleMotionConstructor ctor) { gParticleMotionConstructor = ctor; }

std::unique_ptr<TCustomMotion> CreateParticleMotion(TVeskObject* emitter) {
  std::call_once(gMotionRegistered, RegisterMotionPlayer);
  return gParticleMotionConstructor ? gParticleMotionConstructor(emitter) : nullptr;
}

}  // namespace vesk
