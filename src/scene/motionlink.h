// What a control needs of the motion player that moves it. The player itself
// lives with the film code; a control reaches it only through this interface
// and CreateMotion, so the scene does not depend on the film loader.
#pragma once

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
};

// A new, empty motion player, or none while no player is linked in.
std::unique_ptr<TCustomMotion> CreateMotion();

}  // namespace vesk
