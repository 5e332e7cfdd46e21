// Base of the picture-list items (images, tile, and the button and particle
// pictures built on them): the current frame of the current list, the time
// left on it, its tint, and the per-tick stepping through the frames.
#pragma once

#include <cstdint>

#include "items/customimage.h"

namespace vesk {

class TVeskImageList;

class TVeskCustomImages : public TVeskCustomImage {
 public:
  void Create(TVeskObject* owner) override;

  int32_t GetIndex() override;
  void SetIndex(int32_t i) override;
  int32_t GetCount() override;
  int32_t GetBrightness() override { return brightness_; }
  void SetBrightness(int32_t v) override;
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  bool GetPlaying() override;
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  // The picture list being shown; none here.
  virtual TVeskImageList* GetCurrentList() { return nullptr; }
  // The last frame ran out and the frames do not repeat.
  virtual void EndOfFrames() {}

  int32_t GetTimeLeft() const { return timeLeft_; }

 protected:
  // The frame of the current list, or none.
  bool IsValidFrame(int32_t i);
  int32_t timeLeft_ = 0;
  int32_t index_ = -1;
  int32_t brightness_ = 0;
  bool paused_ = false;
};

}  // namespace vesk
