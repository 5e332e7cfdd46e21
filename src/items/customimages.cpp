/*
 * Plays a list of picture frames: it keeps the current frame index, the time left on that frame, a
 * brightness and a paused flag. When a motion is attached, the index and count come from the
 * motion, and SetIndex only moves the motion's elapsed time. Otherwise Tick counts timeLeft_ down
 * and steps forward through SetIndex. SetIndex applies the frame's picture, mask, transparent
 * colour and delay, and resizes the item. Subclasses supply the list through GetCurrentList and
 * react to the end through EndOfFrames.
 */
#include "items/customimages.h"

#include <cmath>

#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "imaging/dibx.h"
#include "items/imagelist.h"
#include "scene/motionlink.h"
#include "scene/scenemath.h"

namespace vesk {

void TVeskCustomImages::Create(TVeskObject* owner) {
  TVeskCustomImage::Create(owner);
  // -1 means no frame is selected until SetIndex gives one.
  index_ = -1;
}

bool TVeskCustomImages::IsValidFrame(int32_t i) {
  TVeskImageList* list = GetCurrentList();
  return list && i >= 0 && i < list->Count();
}

int32_t TVeskCustomImages::GetIndex() {
  if (TCustomMotion* m = GetMotion()) return m->GetFrame();
  return index_;
}

int32_t TVeskCustomImages::GetCount() {
  if (TCustomMotion* m = GetMotion()) return m->GetFrameCount();
  TVeskImageList* list = GetCurrentList();
  return list ? list->Count() : 0;
}

void TVeskCustomImages::SetIndex(int32_t i) {
  if (i == index_) return;
  if (TCustomMotion* m = GetMotion()) {
    // The motion is set to i frame times, so index 3 becomes an elapsed time of 3 * kFrameTime.
    m->SetElapsed(scenemath::TruncSat(i * static_cast<long double>(TFilmManager::kFrameTime)));
    return;
  }
  // The old frame's area is redrawn. With no valid old frame, time left restarts at 0, so no stale
  // time is carried into the first frame.
  if (IsValidFrame(index_))
    Invalidate();
  else
    timeLeft_ = 0;
  index_ = i;
  if (!IsValidFrame(i)) return;
  TVeskImageData* frame = GetCurrentList()->GetItem(i);
  frame->SetBrightness(brightness_);
  SetSurface(frame->GetPicture());
  SetSurface2(frame->GetMask());
  Color = frame->GetTransColor();
  // The delay is added to what is left, which may be negative after a tick overshoot, so the
  // overshoot shortens this frame. The addition wraps instead of overflowing.
  timeLeft_ = static_cast<int32_t>(static_cast<uint32_t>(timeLeft_) + static_cast<uint32_t>(frame->GetDelay()));
  // The size follows the frame only without a motion; the old and new areas are both invalidated.
  if (HasNoMotion()) {
    const int32_t w = Width, h = Height;
    UpdateWidth();
    UpdateHeight();
    if (w != Width || h != Height) {
      // The old area, then the new one.
      const int32_t nw = Width, nh = Height;
      Width = w;
      Height = h;
      Invalidate();
      Width = nw;
      Height = nh;
      Invalidate();
    }
  }
}

void TVeskCustomImages::SetBrightness(int32_t v) {
  if (v == brightness_) return;
  brightness_ = v;
  if (!IsValidFrame(index_)) return;
  TVeskImageData* frame = GetCurrentList()->GetItem(index_);
  frame->SetBrightness(v);
  SetSurface(frame->GetPicture());
  Invalidate();
}

bool TVeskCustomImages::GetPlaying() {
  if (!GetMotion()) {
    // A non-repeating list stops playing at its last frame once less than 1 ms is left.
    if (!GetRepeat() && index_ >= GetCount() - 1 && timeLeft_ < 1) return false;
    if (paused_) return false;
  } else if (GetMotion()->GetFinished() || paused_) {
    return false;
  }
  return !GetSuspended();
}

bool TVeskCustomImages::Tick() {
  bool result = TVeskCustomImage::Tick();
  TVeskImageList* list = GetCurrentList();
  if (GetMotion() || !list || index_ < 0 || index_ >= list->Count() || !GetVisible() || paused_ || GetSuspended())
    return result;
  // A frame whose time has already run out is not pushed further below zero.
  if (timeLeft_ > 0) timeLeft_ -= kTickTime;
  while (timeLeft_ <= 0) {
    list = GetCurrentList();
    const int32_t count = list ? list->Count() : 0;
    if (index_ < count - 1) {
      // With fewer than 3 frames, time left restarts at 0 before stepping, so overshoot is
      // dropped.
      if (count < 3) timeLeft_ = 0;
      SetIndex(index_ + 1);
      continue;
    }
    const bool repeat = GetRepeat();
    if (!repeat) EndOfFrames();
    if (!repeat) {
      // An auto-scrapped item returns true at once, skipping the play-end event.
      if (GetAutoScrap()) return true;
      const std::string label = GetOnPlayEnd();
      if (!label.empty()) PostEvent(evt::OnPlayEnd, label);
      break;
    }
    timeLeft_ = 0;
    const int32_t before = index_;
    SetIndex(0);
    // A list of frames without time left (or an index that did not move)
    // would spin; one pass per tick is enough.
    if (before == index_ || timeLeft_ <= 0) break;
  }
  return result;
}

void TVeskCustomImages::SaveToStream(TStream& stream) {
  TVeskCustomImage::SaveToStream(stream);
  WriteStreamInteger(stream, timeLeft_);
  // With a motion, the motion's frame is saved rather than index_.
  WriteStreamInteger(stream, GetIndex());
  WriteStreamInteger(stream, brightness_);
  WriteStreamByte(stream, paused_ ? 1 : 0);
}

void TVeskCustomImages::LoadFromStream(TStream& stream, int32_t version) {
  TVeskCustomImage::LoadFromStream(stream, version);
  timeLeft_ = ReadStreamInteger(stream);
  // The index is restored as is; the frame's surfaces are not applied here.
  index_ = ReadStreamInteger(stream);
  brightness_ = ReadStreamInteger(stream);
  paused_ = ReadStreamByte(stream) != 0;
}

}  // namespace vesk
