// The timer item: queues its script event (33) on the scene clock. Nothing
// in this library advances that clock, so a timer with a positive interval
// never fires here and one with interval 0 keeps exactly one event queued.
#pragma once

#include <cstdint>
#include <string>

#include "scene/veskcontrol.h"

namespace vesk {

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
