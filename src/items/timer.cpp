/*
 * A timer posts its OnNotify script event once interval_ milliseconds have passed since lastTime_.
 * Changing the interval, the script or the pause drops its queued events and restarts timing from
 * CurrentTime.
 */
#include "items/timer.h"

#include "base/streamfields.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/sceneclock.h"
#include "scene/timerlist.h"

namespace vesk {

uint8_t TVeskTimer::GetCompoType() { return kind::Timer; }

void TVeskTimer::RestartTimer() {
  if (Scene) Scene->GetEvents().RemoveEventsOf(this);
  lastTime_ = CurrentTime;
}

void TVeskTimer::SetDelay(int32_t v) {
  interval_ = v;
  RestartTimer();
}

void TVeskTimer::SetOnNotify(const std::string& s) {
  script_ = s;
  RestartTimer();
}

void TVeskTimer::SetPaused(bool v) {
  if (v == paused_) return;
  paused_ = v;
  RestartTimer();
}

bool TVeskTimer::Tick() {
  // A fired one-shot timer answers true only once its event is no longer pending.
  if (fired_ && once_) return !EventPending(evt::OnNotify);
  if (interval_ < 0 || paused_) return false;
  // Unsigned subtraction keeps the elapsed time correct when the clock wraps.
  const uint32_t passed = static_cast<uint32_t>(CurrentTime) - static_cast<uint32_t>(lastTime_);
  // An interval of 0 is due on every tick.
  if (interval_ != 0 && passed < static_cast<uint32_t>(interval_)) return false;
  // lastTime_ advances by one interval rather than jumping to now, so a late tick catches up one
  // interval per call.
  lastTime_ = static_cast<int32_t>(static_cast<uint32_t>(lastTime_) + static_cast<uint32_t>(interval_));
  // At most one event is queued, although the period still advances.
  if (EventPending(evt::OnNotify)) return false;
  PostEvent(evt::OnNotify, script_);
  fired_ = true;
  return false;
}

void TVeskTimer::SaveToStream(TStream& stream) {
  TVeskComponent::SaveToStream(stream);
  WriteStreamString(stream, script_);
  WriteStreamInteger(stream, interval_);
  WriteStreamByte(stream, paused_);
  WriteStreamByte(stream, once_);
  WriteStreamByte(stream, fired_);
}

void TVeskTimer::LoadFromStream(TStream& stream, int32_t version) {
  TVeskComponent::LoadFromStream(stream, version);
  ReadStreamString(stream, script_);
  interval_ = ReadStreamInteger(stream);
  paused_ = ReadStreamByte(stream) != 0;
  // Before version 104, once_ and fired_ keep their current values.
  if (version >= 104) {
    once_ = ReadStreamByte(stream) != 0;
    fired_ = ReadStreamByte(stream) != 0;
  }
  lastTime_ = CurrentTime;
}

void RegisterTimerItem() {
  RegisterItemKind(kind::Timer, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskTimer>(scene); });
}

}  // namespace vesk
