// The slider item (kind 21): a bar that fills up to the value, a thumb at the
// value's place and a step button at each end, drawn from cells of cached
// pictures, horizontal or vertical; it follows pointer and key input and
// reports each value the user sets.
#pragma once

#include <cstdint>
#include <string>

#include "items/cachedpicture.h"
#include "scene/veskcontrol.h"

namespace vesk {

class TVeskSlider : public TVeskControl {
 public:
  TVeskSlider();
  ~TVeskSlider() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  std::string GetThumbSource() override { return thumbSource_; }
  void SetThumbSource(const std::string& name) override;
  std::string GetButtonSource() override { return buttonSource_; }
  void SetButtonSource(const std::string& name) override;
  int32_t GetMin() override { return min_; }
  void SetMin(int32_t v) override;
  int32_t GetMax() override { return max_; }
  void SetMax(int32_t v) override;
  // The stored value clamped into [Min, Max]; the stored one is kept.
  int32_t GetValue() override;
  void SetValue(int32_t v) override;
  uint8_t GetOrientation() override { return orientation_; }
  void SetOrientation(uint8_t v) override;
  int32_t GetBarSize() override { return barSize_; }
  void SetBarSize(int32_t v) override;
  int32_t GetAlpha() override { return alpha_; }
  void SetAlpha(int32_t v) override;
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  int32_t GetSmallChange() override { return smallChange_; }
  void SetSmallChange(int32_t v) override { smallChange_ = v; }
  bool GetCaptureMask() override { return captureMask_; }
  void SetCaptureMask(bool v) override { captureMask_ = v; }
  int32_t GetCapMaskLevel() override { return capMaskLevel_; }
  void SetCapMaskLevel(int32_t v) override { capMaskLevel_ = v; }
  std::string GetOnNotify() override { return onNotify_; }
  void SetOnNotify(const std::string& s) override { onNotify_ = s; }
  std::string GetOnHold() override { return onHold_; }
  void SetOnHold(const std::string& s) override { onHold_ = s; }
  std::string GetOnRelease() override { return onRelease_; }
  void SetOnRelease(const std::string& s) override { onRelease_ = s; }
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }

  void Draw() override;
  void MouseLeftDown() override;
  void MouseLeftUp() override;
  void MouseMove() override;
  void MouseOut() override;
  void MouseHold() override;
  void KeyRepeat() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  // Added operations.
  virtual void UpdateSize();
  virtual void UpdateThumb();
  virtual TRect GetBarRect();
  virtual TRect GetThumbRect();
  virtual TRect GetButtonRect(int32_t index);
  virtual void DrawParts();
  // The first (left or top) button steps up.
  virtual bool FirstButtonIncreases();

  int32_t GetThumbPos() const { return thumbPos_; }
  int32_t GetThumbState() const { return thumbState_; }
  int32_t GetButtonState(int32_t i) const { return buttonStates_[i & 1]; }
  int32_t GetPressMode() const { return pressMode_; }
  TPoint GetBarExtent() const { return barExtent_; }

  // Milliseconds from a press to the first repeat, and between repeats.
  static constexpr int32_t kRepeatDelay = 300;
  static constexpr int32_t kRepeatInterval = 50;

 protected:
  bool Vertical() const { return orientation_ == 1; }
  int64_t Range() const { return int64_t{max_} - min_; }
  // The value under the pointer, the thumb grabbed offset pixels from its
  // reference point; false when the bar leaves the thumb no travel.
  virtual bool DragValue(TPoint pointer, int32_t offset, int32_t& value);
  // Pointer minus the point of the thumb that follows it.
  virtual int32_t GrabOffset(TPoint pointer);
  // A press on the bar away from the thumb: starts the mode it begins and
  // answers the value it sets.
  virtual int32_t PressBar(TPoint pointer);
  // Places the thumb for a bar of this many pixels of travel.
  void PlaceThumb(int64_t travel);
  void ComputeBarExtent();
  int32_t Clamp(int64_t v) const;
  TPoint Pointer();
  // Left button held on the base, its click taken.
  void HoldPointer();
  void SetValueNotify(int32_t v);
  void PostHold();
  void SetThumbState(int32_t v);
  void SetButtonState(int32_t i, int32_t v);
  void SetTrackPressed(bool v);
  // Thumb and button states from what the pointer is over.
  void UpdateHover();
  bool HitBar();
  bool HitThumb();
  bool HitButton(int32_t i);
  // +1 or -1: the way button i steps the value.
  int32_t ButtonDirection(int32_t i);
  void DrawThumbAndButtons(TCustomDIBX* canvas);

  std::string source_, thumbSource_, buttonSource_;
  int32_t min_ = 0, max_ = 0, value_ = 0;
  int32_t alpha_ = 0;
  bool paused_ = false;
  uint8_t orientation_ = 0;
  std::string onNotify_;
  TPoint barExtent_{}, thumbSize_{}, buttonSize_{};
  TCachedPicture barPicture_, thumbPicture_, buttonPicture_;
  int32_t thumbPos_ = 0;
  int32_t thumbState_ = 0;
  int32_t buttonStates_[2] = {0, 0};
  int32_t dragOffset_ = 0;
  int32_t repeatLeft_ = 0;
  bool trackPressed_ = false;
  std::string onHold_, onRelease_;
  int32_t smallChange_ = 0;
  std::string onIdle_;
  bool captureMask_ = false;
  int32_t capMaskLevel_ = 128;
  int32_t barSize_ = 0;
  int32_t pressMode_ = 0;  // 0 idle, 1 drag, 2/3 button held, 4/5 page held
};

void RegisterSliderItem();

}  // namespace vesk
