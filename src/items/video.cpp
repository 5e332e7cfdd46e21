/*
 * Keeps a video item's playback settings as plain fields and saves and loads them with the film.
 * Draw and Tick do nothing here. LoadFromStream reads every field in SaveToStream's order into
 * locals first. It then applies them through SetSource and SetPlayState, so that reloading the
 * source cannot overwrite the restored position, pause flag and state.
 */
#include "items/video.h"

#include "base/streamfields.h"
#include "items/sound.h"
#include "scene/itemfactory.h"

namespace vesk {

uint8_t TVeskVideo::GetCompoType() { return kind::Video; }

void TVeskVideo::SetSource(const std::string& name) {
  // The same name again keeps the current surface and state. A new name drops the surface and puts
  // the play state back to 2.
  if (name == source_) return;
  source_ = name;
  SetSurface(nullptr);
  playState_ = 2;
}

void TVeskVideo::SetBalance(int32_t v) { balance_ = ClampBalance(v); }

bool TVeskVideo::GetPlaying() {
  if (paused_ || GetSuspended()) return false;
  // Without pause or suspension, the answer is just the loop flag.
  return loop_;  // without the loop flag: index < count - 1, never here
}

void TVeskVideo::SetFloatZoomX(long double v) {
  if (v == FloatZoomX) return;
  // Invalidate runs before the scale changes, so the area covered at the old scale is marked for
  // repainting.
  Invalidate();
  FloatZoomX = v;
}

void TVeskVideo::SetFloatZoomY(long double v) {
  if (v == FloatZoomY) return;
  Invalidate();
  FloatZoomY = v;
}

void TVeskVideo::Restart() {
  position_ = 0;
  paused_ = false;
  playState_ = 1;
}

void TVeskVideo::ReleaseSurfaces() { SetSurface(nullptr); }

void TVeskVideo::SaveToStream(TStream& stream) {
  TVeskCustomImage::SaveToStream(stream);
  WriteStreamString(stream, source_);
  WriteStreamByte(stream, loop_);
  WriteStreamByte(stream, autoScrap_);
  WriteStreamByte(stream, paused_);
  WriteStreamInteger(stream, volume_);
  WriteStreamInteger(stream, balance_);
  WriteStreamInteger(stream, delay_);
  // GetIndex always returns 0 here, so the position field is written as 0.
  WriteStreamInteger(stream, GetIndex());
  WriteStreamByte(stream, playState_);
  WriteStreamString(stream, onPlayEnd_);
  WriteStreamString(stream, onIdle_);
  WriteStreamByte(stream, rewindOnLoad_);
  WriteStreamByte(stream, flag112_);
  WriteStreamByte(stream, muteOnLoad_);
}

void TVeskVideo::LoadFromStream(TStream& stream, int32_t version) {
  TVeskCustomImage::LoadFromStream(stream, version);
  const std::string source = ReadStreamString(stream);
  loop_ = ReadStreamByte(stream) != 0;
  autoScrap_ = ReadStreamByte(stream) != 0;
  const bool paused = ReadStreamByte(stream) != 0;
  volume_ = ReadStreamInteger(stream);
  balance_ = ReadStreamInteger(stream);
  const int32_t delay = ReadStreamInteger(stream);
  const int32_t position = ReadStreamInteger(stream);
  const uint8_t state = ReadStreamByte(stream);
  ReadStreamString(stream, onPlayEnd_);
  ReadStreamString(stream, onIdle_);
  // Records older than version 108, 112 or 129 lack the later fields. Those fields keep their
  // current values, except muteOnLoad_, which becomes false.
  if (version >= 108) rewindOnLoad_ = ReadStreamByte(stream) != 0;
  if (version >= 112) flag112_ = ReadStreamByte(stream);
  muteOnLoad_ = version >= 129 && ReadStreamByte(stream) != 0;

  // Muting on load zeroes the stored volume itself, so a later save writes 0.
  if (muteOnLoad_) volume_ = 0;
  // SetSource sets the play state to 2. The stored state is applied after it, below.
  SetSource(source);
  position_ = rewindOnLoad_ ? 0 : position;
  paused_ = paused;
  // A stored state 3 passes through 0 first, so SetPlayState is called twice, with 0 and then with
  // 3.
  if (state == 3) SetPlayState(0);
  delay_ = delay;
  SetPlayState(state);
}

void RegisterVideoItem() {
  RegisterItemKind(kind::Video, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskVideo>(scene); });
}

}  // namespace vesk
