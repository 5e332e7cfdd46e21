// The scroll bar item (kind 22): a slider whose thumb travels inside the bar,
// whose value grows downward when vertical, and which pages by LargeChange
// while the bar is held beside the thumb.
#pragma once

#include <cstdint>

#include "items/slider.h"

namespace vesk {

class TVeskScrollbar : public TVeskSlider {
 public:
  uint8_t GetCompoType() override;
  int32_t GetLargeChange() override { return largeChange_; }
  void SetLargeChange(int32_t v) override { largeChange_ = v; }

  void MouseHold() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  void UpdateSize() override;
  void UpdateThumb() override;
  TRect GetBarRect() override;
  TRect GetThumbRect() override;
  void DrawParts() override;
  bool FirstButtonIncreases() override { return false; }

  bool GetTrackPressed() const { return trackPressed_; }

 protected:
  bool DragValue(TPoint pointer, int32_t offset, int32_t& value) override;
  int32_t GrabOffset(TPoint pointer) override;
  int32_t PressBar(TPoint pointer) override;

 private:
  // The thumb's leading edge and the pointer along the bar.
  int32_t ThumbStart();
  int32_t ThumbEnd();
  int32_t Along(TPoint p) const { return Vertical() ? p.Y : p.X; }

  int32_t largeChange_ = 0;
};

void RegisterScrollbarItem();

}  // namespace vesk
