/*
 * Records a sound's playback settings and writes them to and reads them from the film stream; the
 * setters only store state and then call Apply, which does nothing. SetSource resets the play
 * state, so LoadFromStream reads every field into locals first and replays them after SetSource.
 */
#include "items/sound.h"

#include "base/streamfields.h"
#include "scene/itemfactory.h"

namespace vesk {

uint8_t TVeskSound::GetCompoType() { return kind::Sound; }

// A new source resets playback to state 2, position 0, unpaused and not pending. State 2 is the
// value SaveToStream writes for a stopped sound.
void TVeskSound::SetSource(const std::string& name) {
  source_ = name;
  playState_ = 2;
  paused_ = false;
  position_ = 0;
  pending_ = false;
}

// Apply runs only on a real change of the flag.
void TVeskSound::SetPaused(bool v) {
  if (v == paused_) return;
  paused_ = v;
  Apply();
}

void TVeskSound::SetSuspended(bool v) {
  if (v == held_) return;
  held_ = v;
  Apply();
}

// An explicit state ends any pending state that was loaded.
void TVeskSound::SetPlayState(uint8_t v) {
  pending_ = false;
  playState_ = v;
}

void TVeskSound::Restart() {
  position_ = 0;
  paused_ = false;
  pending_ = false;
  playState_ = 1;
}

void TVeskSound::SaveToStream(TStream& stream) {
  TVeskComponent::SaveToStream(stream);
  WriteStreamString(stream, source_);
  WriteStreamByte(stream, loop_);
  WriteStreamByte(stream, autoScrap_);
  WriteStreamByte(stream, paused_);
  WriteStreamByte(stream, held_);
  WriteStreamByte(stream, pending_);
  WriteStreamInteger(stream, volume_);
  WriteStreamInteger(stream, balance_);
  WriteStreamInteger(stream, delay_);
  // The position slot is always written as 0, so a reload gets position 0 whatever position_ held.
  WriteStreamInteger(stream, 0);
  // A short sound that does not loop has stopped by the time it is read.
  const bool stopped = playState_ < 2 && !loop_ && GetCount() < 3000;
  WriteStreamByte(stream, stopped ? 2 : playState_);
  WriteStreamString(stream, onPlayEnd_);
  WriteStreamByte(stream, rewindOnLoad_);
  WriteStreamByte(stream, muteOnLoad_);
  WriteStreamInteger(stream, repeatPos_);
}

void TVeskSound::LoadFromStream(TStream& stream, int32_t version) {
  TVeskComponent::LoadFromStream(stream, version);
  const std::string source = ReadStreamString(stream);
  loop_ = ReadStreamByte(stream) != 0;
  autoScrap_ = ReadStreamByte(stream) != 0;
  const bool paused = ReadStreamByte(stream) != 0;
  const bool held = ReadStreamByte(stream) != 0;
  const bool pending = ReadStreamByte(stream) != 0;
  volume_ = ReadStreamInteger(stream);
  balance_ = ReadStreamInteger(stream);
  const int32_t delay = ReadStreamInteger(stream);
  const int32_t position = ReadStreamInteger(stream);
  const uint8_t state = ReadStreamByte(stream);
  ReadStreamString(stream, onPlayEnd_);
  // Before version 108 the current rewindOnLoad_ is kept, before 129 muteOnLoad_ becomes false,
  // and before 138 repeatPos_ is kept.
  if (version >= 108) rewindOnLoad_ = ReadStreamByte(stream) != 0;
  muteOnLoad_ = version >= 129 && ReadStreamByte(stream) != 0;
  if (version >= 138) repeatPos_ = ReadStreamInteger(stream);

  if (muteOnLoad_) volume_ = 0;
  SetSource(source);
  position_ = rewindOnLoad_ ? 0 : position;
  paused_ = paused;
  if (state == 3) SetPlayState(0);
  delay_ = delay;
  held_ = held;
  pending_ = pending;
  // A pending state is stored raw, bypassing SetPlayState, which would clear pending_.
  if (pending_)
    playState_ = state;
  else
    SetPlayState(state);
  if (paused_ || held_) Apply();
}

void RegisterSoundItem() {
  RegisterItemKind(kind::Sound, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskSound>(scene); });
}

}  // namespace vesk
