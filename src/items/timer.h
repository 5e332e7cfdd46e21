// The timer item: queues its script event (33) on the scene's clock. That
// clock is never advanced in this library, so a timer with a positive
// interval never fires and one with interval 0 keeps exactly one event
// queued.
#pragma once

#include <cstdint>
#include <string>

#include "scene/veskcontrol.h"

namespace vesk {

// The scene clock in milliseconds; nothing advances it.
int32_t SceneClockMs();

class TVeskTimer : public TVeskComponent {
 public:
  uint8_t GetCompoType() override;
  bool GetAutoScrap() override { return once_; }
  void SetAutoScrap(bool v) override { once_ = v; }
  int32_t GetDelay() override { return interval_; }
  void SetDelay(int32_t v) override;
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override;
  std::string GetOnNotify() override { return script_; }
  void SetOnNotify(const std::string& s) override;
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  bool GetFired() const { return fired_; }

 private:
  void RestartTimer();

  std::string script_;
  int32_t interval_ = 0;  // milliseconds; negative: never
  bool paused_ = false;
  bool once_ = false;
  int32_t lastTime_ = 0;
  bool fired_ = false;
};

void RegisterTimerItem();

}  // namespace vesk
