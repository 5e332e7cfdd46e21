// Screen transitions between two full-screen pictures, created by kind code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/types.h"

namespace vesk {

class TCustomDIBX;

class TCustomWipe {
 public:
  TCustomWipe() = default;
  virtual ~TCustomWipe() = default;
  TCustomWipe(const TCustomWipe&) = delete;
  TCustomWipe& operator=(const TCustomWipe&) = delete;

  virtual void SetReverse(bool flag) { Reverse = flag; }
  virtual int32_t GetParam(int32_t index) { return (index == 0 || index == 1) ? Params[index] : 0; }
  virtual void SetParam(int32_t index, int32_t value) {
    if (index == 0 || index == 1) Params[index] = value;
  }
  virtual void SetName(const std::string& text) { Name = text; }
  // Second creation phase: stores the three surfaces (not owned).
  virtual void Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) {
    Target = target;
    FromSurface = fromSurface;
    ToSurface = toSurface;
  }
  virtual void Prepare() {}
  // Draws the picture for Current onto Target; true when the transition is over.
  virtual bool Step() { return false; }
  virtual TCustomWipe* GetSelf() { return this; }

  bool Reverse = false;
  std::string Name;
  bool DiffOnly = false;
  TCustomDIBX* Target = nullptr;
  TCustomDIBX* FromSurface = nullptr;
  TCustomDIBX* ToSurface = nullptr;
  int32_t Total = 0;
  int32_t Current = 0;
  int32_t Params[2] = {0, 0};
  TRect ChangedRect{};
};

// A new transition of the kind (1..38) with the kind's default parameters,
// or none for kind 0, 39 and above, or a kind not built in.
std::unique_ptr<TCustomWipe> CreateWipe(uint8_t kind, TCustomDIBX* target, TCustomDIBX* fromSurface,
                                        TCustomDIBX* toSurface);

}  // namespace vesk
