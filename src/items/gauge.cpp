/*
 * Draws a bar gauge for a value between min and max, tiled from a picture whose left half is the
 * level and whose right half marks a lost part. SetValue starts the animation. A rise lets
 * shownValue_ climb toward the value. A fall shows the new level at once, with the drop drawn as a
 * lost part that is held for duration_ ms and then shrinks. Tick moves either one by range / delay
 * per ms of tick time. Draw converts the shown value and the lost amount into pixel lengths along
 * the orientation.
 */
#include "items/gauge.h"

#include <cmath>

#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/quibcollection.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"

namespace vesk {

using scenemath::RoundSat;
using scenemath::Sat;
using scenemath::TruncSat;
using scenemath::WideBounds;

TVeskGauge::TVeskGauge() = default;
TVeskGauge::~TVeskGauge() = default;

uint8_t TVeskGauge::GetCompoType() { return kind::Gauge; }

void TVeskGauge::ComputeBarExtent() {
  // A 64x10 picture gives a 32x10 bar, since each half is one tile.
  barExtent_ = barPicture_.Get() ? TPoint{barPicture_.Width() / 2, barPicture_.Height()} : TPoint{};
  // barSize_ replaces the length along the bar: the height for orientation 1, otherwise the width.
  if (barSize_ > 0) (orientation_ == 1 ? barExtent_.Y : barExtent_.X) = barSize_;
}

void TVeskGauge::SetSource(const std::string& name) {
  if (name == source_) return;
  source_ = name;
  // The old picture is released and the extent cleared before the new one is taken.
  barPicture_.Release();
  barExtent_ = TPoint{};
  barPicture_.Take(name);
  ComputeBarExtent();
  SetWidth(barExtent_.X);
  SetHeight(barExtent_.Y);
}

int32_t TVeskGauge::GetValue() {
  int32_t v = value_;
  // The value is clamped, max first. If min exceeds max, min wins: min 10, max 5 and value 7 give
  // 10.
  if (v > max_) v = max_;
  if (v < min_) v = min_;
  return v;
}

void TVeskGauge::SetMin(int32_t v) {
  if (v == min_) return;
  min_ = v;
  // Changing a limit drops the lost part and shows the clamped value at once.
  lostAmount_ = 0;
  shownValue_ = GetValue();
  Invalidate();
}

void TVeskGauge::SetMax(int32_t v) {
  if (v == max_) return;
  max_ = v;
  lostAmount_ = 0;
  shownValue_ = GetValue();
  Invalidate();
}

void TVeskGauge::SetValue(int32_t v) {
  if (v == value_) return;
  const int32_t before = GetValue();
  value_ = v;
  const int32_t after = GetValue();
  // A rise animates from what is shown now. A fall jumps the level down and holds the drop, so 80
  // to 50 on 0..100 shows 50 with 30 lost.
  if (after >= before) {
    lostAmount_ = 0;
    accumulator_ = shownValue_;
    animState_ = kGrowing;
  } else {
    shownValue_ = after;
    // The difference is taken in 64 bits and saturated to int32.
    lostAmount_ = Sat(int64_t{before} - after);
    accumulator_ = lostAmount_;
    holdLeft_ = duration_;
    animState_ = kShrinking;
  }
  Invalidate();
}

void TVeskGauge::SetOrientation(uint8_t v) {
  if (v == orientation_) return;
  orientation_ = v;
  ComputeBarExtent();
  SetWidth(barExtent_.X);
  SetHeight(barExtent_.Y);
}

void TVeskGauge::SetBarSize(int32_t v) {
  if (v == barSize_) return;
  barSize_ = v;
  ComputeBarExtent();
  SetWidth(barExtent_.X);
  SetHeight(barExtent_.Y);
}

void TVeskGauge::SetReverse(bool v) {
  if (v == reverse_) return;
  reverse_ = v;
  Invalidate();
}

void TVeskGauge::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

void TVeskGauge::SetShownValue(int32_t v) {
  if (v == shownValue_) return;
  shownValue_ = v;
  Invalidate();
}

void TVeskGauge::SetLostAmount(int32_t v) {
  if (v == lostAmount_) return;
  lostAmount_ = v;
  Invalidate();
}

void TVeskGauge::FinishAnimation() {
  shownValue_ = GetValue();
  lostAmount_ = 0;
  animState_ = kIdle;
  Invalidate();
}

bool TVeskGauge::Tick() {
  const bool finished = TVeskControl::Tick();
  // A 64-bit range cannot overflow even for min INT32_MIN and max INT32_MAX.
  const int64_t range = int64_t{max_} - min_;
  const bool moves = delay_ > 0 && range > 0;
  // Range 100 over delay 1000 moves 0.1 per ms of tick time. Without a delay or a range, the
  // animation finishes on the next tick after any hold.
  const double step = moves ? static_cast<double>(range) / delay_ * kTickTime : 0.0;
  if (animState_ == kShrinking) {
    if (holdLeft_ > 0) {
      holdLeft_ -= kTickTime;
    } else if (moves) {
      accumulator_ -= step;
      SetLostAmount(TruncSat(accumulator_));
      // The animation ends once less than 1 unit is lost.
      if (lostAmount_ < 1) FinishAnimation();
      Invalidate();
    } else {
      FinishAnimation();
    }
  } else if (animState_ == kGrowing) {
    if (moves) {
      accumulator_ += step;
      SetShownValue(TruncSat(accumulator_));
      // Growth ends once the shown value reaches the clamped value.
      if (GetValue() <= shownValue_) FinishAnimation();
      Invalidate();
    } else {
      FinishAnimation();
    }
  }
  return finished;
}

void TVeskGauge::Draw() {
  TCustomDIBX* canvas = GetCanvas();
  TQuibItemFrame* bar = barPicture_.Frame();
  // Nothing is drawn without a canvas or a picture frame, or at zero size.
  if (!canvas || !bar || Width == 0 || Height == 0) return;
  TRect visible;
  if (!IntersectRect(visible, GetAbsoluteRect(), canvas->GetClipRect())) return;
  // Screen positions and lengths are 64-bit so sums like T + bh - f cannot overflow.
  const int64_t L = GetScreenLeft(), T = GetScreenTop();
  const int32_t cw = barPicture_.Width() / 2, ch = barPicture_.Height();
  const int64_t bw = barExtent_.X, bh = barExtent_.Y;
  const int64_t range = int64_t{max_} - min_;
  const bool vertical = orientation_ == 1;
  const int64_t length = vertical ? bh : bw;
  int64_t f = 0, g = 0;
  if (range > 0) {
    // On min 0, max 200 and a length of 100, a shown value of 50 gives f = 25, and a lost amount
    // of 20 gives g = 10.
    f = RoundSat(static_cast<double>(length) * static_cast<double>(int64_t{shownValue_} - min_) /
                 static_cast<double>(range));
    g = RoundSat(static_cast<double>(length) * static_cast<double>(lostAmount_) / static_cast<double>(range));
  }
  const TRect level = Bounds(0, 0, cw, ch), lost = Bounds(cw, 0, cw, ch);
  // A zero-height picture draws no bar.
  if (ch >= 1) {
    if (vertical) {
      if (f > 0)
        TileDrawClipped(bar, canvas, WideBounds(L, reverse_ ? T : T + bh - f, cw, f), alpha_, reverse_, false,
                        ch - f % ch, 0, level);
      if (g >= 1)
        TileDrawClipped(bar, canvas, WideBounds(L, reverse_ ? T + f : T + bh - f - g, cw, g), alpha_, reverse_, false,
                        ch - (f + g) % ch, 0, lost);
    } else {
      // Horizontal bars grow from the left, or from the right when reversed.
      if (f > 0)
        TileDrawClipped(bar, canvas, WideBounds(reverse_ ? L + bw - f : L, T, f, ch), alpha_, false, reverse_, 0, 0,
                        level);
      if (g >= 1)
        TileDrawClipped(bar, canvas, WideBounds(reverse_ ? L + bw - f - g : L + f, T, g, ch), alpha_, false, reverse_,
                        0, f, lost);
    }
  }
  TVeskControl::Draw();
}

void TVeskGauge::SaveToStream(TStream& stream) {
  TVeskControl::SaveToStream(stream);
  WriteStreamString(stream, source_);
  // The field order must match LoadFromStream.
  for (int32_t v : {min_, max_, value_, alpha_}) WriteStreamInteger(stream, v);
  WriteStreamByte(stream, paused_ ? 1 : 0);
  WriteStreamByte(stream, orientation_);
  WriteStreamInteger(stream, delay_);
  WriteStreamInteger(stream, duration_);
  WriteStreamByte(stream, reverse_ ? 1 : 0);
  WriteStreamString(stream, onIdle_);
  WriteStreamInteger(stream, barSize_);
}

void TVeskGauge::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  SetSource(ReadStreamString(stream));
  // The limits and value are read into the fields directly, so no animation starts.
  for (int32_t* v : {&min_, &max_, &value_, &alpha_}) *v = ReadStreamInteger(stream);
  paused_ = ReadStreamByte(stream) != 0;
  orientation_ = ReadStreamByte(stream);
  delay_ = ReadStreamInteger(stream);
  duration_ = ReadStreamInteger(stream);
  reverse_ = ReadStreamByte(stream) != 0;
  // Older streams keep the current idle label and bar size.
  if (version >= 125) ReadStreamString(stream, onIdle_);
  if (version >= 128) SetBarSize(ReadStreamInteger(stream));
  // A loaded gauge shows its value at once.
  shownValue_ = GetValue();
}

void RegisterGaugeItem() {
  // The factory creates the gauge in the given scene with NewSceneItem.
  RegisterItemKind(kind::Gauge, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskGauge>(scene); });
}

}  // namespace vesk
