// The scene's pending-event queue: what items report (a click, the end of
// an animation, an idle tick) waits here in posting order, and travels with
// the scene record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/lists.h"

namespace vesk {

class TStream;
class TVeskObject;
class TVeskBaseList;
class TTimerList;

class TTimerData {
 public:
  explicit TTimerData(TTimerList* owner) : Owner(owner) {}

  TTimerList* Owner;
  std::string Label;
  TVeskObject* Target = nullptr;
  uint8_t EventCode = 0;
  int32_t Keep = 0;  // not 0: survives its target's destruction (without the target)
  TArrayString Args;
};

class TTimerList {
 public:
  explicit TTimerList(TVeskBaseList* scene) : Scene(scene) {}
  TTimerList(const TTimerList&) = delete;
  TTimerList& operator=(const TTimerList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(Events.size()); }
  TTimerData* GetEvent(int32_t i) const;
  // Appends an event (with a copy of args when given); answers its index.
  int32_t PostEvent(TVeskObject* target, const std::string& label, uint8_t code,
                    const TArrayString* args = nullptr);
  // Index of the first event for (target, code), -1 when none.
  int32_t FindEvent(const TVeskObject* target, uint8_t code) const;
  // Drops target's events whose Keep is 0; kept ones lose the target.
  void RemoveEventsOf(const TVeskObject* target);
  void Clear() { Events.clear(); }

  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream, int32_t version);

  TVeskBaseList* GetScene() const { return Scene; }

 private:
  TVeskBaseList* Scene;
  std::vector<std::unique_ptr<TTimerData>> Events;
};

}  // namespace vesk
