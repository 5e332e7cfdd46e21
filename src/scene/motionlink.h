// What a control needs of the motion player that moves it. The player itself
// lives with the film code; a control reaches it only through this interface
// and CreateMotion, so the scene does not depend on the film loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vesk {

class TVeskObject;

class TCustomMotion {
 public:
  virtual ~TCustomMotion() = default;
  // One step; true only on the step at which a motion that does not repeat
  // reaches its end.
  virtual bool Step() = 0;
  virtual bool GetFinished() const = 0;
  virtual void Reset() = 0;
  virtual void Redraw() = 0;
  virtual TVeskObject* GetHost() const = 0;
  virtual void SetHost(TVeskObject* host) = 0;
  virtual void LoadFromFile(const std::string& name) = 0;
  virtual int32_t GetFrameCount() const = 0;
  // The frame the last step worked out.
  virtual int32_t GetFrame() const = 0;
  // Milliseconds played.
  virtual int32_t GetElapsed() const = 0;
  virtual void SetElapsed(int32_t ms) = 0;
  // The loop flag of a motion that keeps its own (a particle emitter's); the
  // others loop by their host.
  virtual void SetLoop(bool) {}
};

using TMotionConstructor = std::unique_ptr<TCustomMotion> (*)();

// The film code links its player in here (from RegisterMotionPlayer).
void SetMotionConstructor(TMotionConstructor ctor);

// Defined by the film code: calls SetMotionConstructor. CreateMotion calls it
// once, before its first use, so the link is made in this one place.
void RegisterMotionPlayer();

// A new, empty motion player, or none while no player is linked in.
std::unique_ptr<TCustomMotion> CreateMotion();

// The motion a particle emitter plays on each of its particles in turn;
// RegisterMotionPlayer links it in beside the plain player.
using TParticleMotionConstructor = std::unique_ptr<TCustomMotion> (*)(TVeskObject* emitter);
void SetParticleMotionConstructor(TParticleMotionConstructor ctor);
std::unique_ptr<TCustomMotion> CreateParticleMotion(TVeskObject* emitter);

}  // namespace vesk
