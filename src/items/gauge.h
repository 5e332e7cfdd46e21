// The gauge item (kind 23): a level bar drawn from the first cell of a
// cached picture; after a decrease the lost part shows in the second cell,
// stays for Duration and then shrinks away, and increases grow the level at
// the speed Delay sets for the whole range.
#pragma once

#include <cstdint>
#include <string>

#include "items/cachedpicture.h"
#include "scene/veskcontrol.h"

namespace vesk {

class TVeskGauge : public TVeskControl {
 public:
  TVeskGauge();
  ~TVeskGauge() override;

  uint8_t GetCompoType() override;
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  int32_t GetMin() override { return min_; }
  void SetMin(int32_t v) override;
  int32_t GetMax() override { return max_; }
  void SetMax(int32_t v) override;
  // The stored value clamped into [Min, Max].
  int32_t GetValue() override;
  void SetValue(int32_t v) override;
  uint8_t GetOrientation() override { return orientation_; }
  void SetOrientation(uint8_t v) override;
  int32_t GetBarSize() override { return barSize_; }
  void SetBarSize(int32_t v) override;
  bool GetReverse() override { return reverse_; }
  void SetReverse(bool v) override;
  int32_t GetAlpha() override { return alpha_; }
  void SetAlpha(int32_t v) override;
  int32_t GetDelay() override { return delay_; }
  void SetDelay(int32_t v) override { delay_ = v; }
  int32_t GetDuration() override { return duration_; }
  void SetDuration(int32_t v) override { duration_ = v; }
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  bool GetPlaying() override { return animState_ != 0; }

  bool Tick() override;
  void Draw() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  int32_t GetShownValue() const { return shownValue_; }
  int32_t GetLostAmount() const { return lostAmount_; }
  int32_t GetAnimState() const { return animState_; }
  TPoint GetBarExtent() const { return barExtent_; }

  // Animation states.
  static constexpr int32_t kIdle = 0, kShrinking = 100, kGrowing = 200;

 private:
  void ComputeBarExtent();
  void SetShownValue(int32_t v);
  void SetLostAmount(int32_t v);
  void FinishAnimation();

  std::string source_;
  int32_t min_ = 0, max_ = 0, value_ = 0;
  int32_t alpha_ = 0;
  bool paused_ = false;
  uint8_t orientation_ = 0;
  int32_t delay_ = 0;     // ms for the whole range
  int32_t duration_ = 0;  // ms a lost part stays whole
  TCachedPicture barPicture_;
  TPoint barExtent_{};
  int32_t shownValue_ = 0;
  int32_t lostAmount_ = 0;
  int32_t animState_ = kIdle;
  double accumulator_ = 0.0;
  int32_t holdLeft_ = 0;
  bool reverse_ = false;
  std::string onIdle_;
  int32_t barSize_ = 0;
};

void RegisterGaugeItem();

}  // namespace vesk
