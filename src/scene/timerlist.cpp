/*
 * Keeps the scene's pending events as owned records in posting order. Posting appends and answers
 * the new index, and lookups scan from the front. When a target goes away, its events are dropped
 * or only lose the target, depending on Keep. Saving writes each target as a name, left empty
 * unless the scene still lists that item. Loading clears the queue first and turns the names back
 * into objects through the scene.
 */
#include "scene/timerlist.h"

#include "base/streamfields.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskobject.h"

namespace vesk {

TTimerData* TTimerList::GetEvent(int32_t i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return Events[static_cast<size_t>(i)].get();
}

int32_t TTimerList::PostEvent(TVeskObject* target, const std::string& label, uint8_t code,
                              const TArrayString* args) {
  auto e = std::make_unique<TTimerData>(this);
  e->Label = label;
  e->Target = target;
  e->EventCode = code;
  e->Keep = 0;
  if (args) e->Args.Assign(*args);
  Events.push_back(std::move(e));
  return Count() - 1;
}

int32_t TTimerList::FindEvent(const TVeskObject* target, uint8_t code) const {
  for (size_t i = 0; i < Events.size(); ++i)
    if (Events[i]->Target == target && Events[i]->EventCode == code) return static_cast<int32_t>(i);
  return -1;
}

void TTimerList::RemoveEventsOf(const TVeskObject* target) {
  if (!target) return;
  // Walks from the back, so erasing index i cannot shift an event that is still to be visited.
  for (size_t i = Events.size(); i-- > 0;) {
    TTimerData& e = *Events[i];
    if (e.Target != target) continue;
    if (e.Keep == 0)
      Events.erase(Events.begin() + static_cast<std::ptrdiff_t>(i));
    else
      e.Target = nullptr;  // the event outlives its target
  }
}

void TTimerList::SaveToStream(TStream& stream) const {
  WriteStreamInteger(stream, Count());
  for (const auto& e : Events) {
    WriteStreamString(stream, e->Label);
    std::string target;
    // An empty name is written when there is no target, no scene, or the scene no longer lists the
    // item.
    if (e->Target && Scene && Scene->IndexOfItem(e->Target) >= 0) target = e->Target->GetName();
    WriteStreamString(stream, target);
    WriteStreamByte(stream, e->EventCode);
    WriteStreamInteger(stream, e->Keep);
    e->Args.SaveToStream(stream);
  }
}

void TTimerList::LoadFromStream(TStream& stream, int32_t version) {
  Clear();
  int32_t n = ReadStreamInteger(stream);
  // Label, target name and argument count take 4 bytes each, the code 1,
  // Keep 1 or 4.
  const int64_t minRecord = version >= 114 ? 17 : 14;
  // The count is passed to CheckFieldCount together with the smallest size a record can take,
  // before any event is built.
  if (n > 0) CheckFieldCount(stream, n, minRecord);
  for (int32_t i = 0; i < n; ++i) {
    auto e = std::make_unique<TTimerData>(this);
    ReadStreamString(stream, e->Label);
    std::string target = ReadStreamString(stream);
    e->EventCode = ReadStreamByte(stream);
    if (version >= 114)
      e->Keep = ReadStreamInteger(stream);
    else
      e->Keep = ReadStreamByte(stream) != 0 ? 1 : 0;
    e->Args.LoadFromStream(stream);
    // The name is resolved only after the whole record is read. An empty name or no scene leaves
    // Target at its default nullptr.
    if (!target.empty() && Scene) e->Target = Scene->FindObject(target);
    Events.push_back(std::move(e));
  }
}

}  // namespace vesk
