/*
 * Turns the slider into a scroll bar whose thumb moves inside the bar. The bar starts right after
 * the first button, and the thumb travels the bar length minus its own. Its position is measured
 * from the bar's start, so a vertical value grows downward. Pressing the bar beside the thumb
 * enters paging mode 4 (toward min) or 5 (toward max); MouseHold repeats the page step, and
 * DrawParts shows the pressed side of the track in the second bar cell.
 */
#include "items/scrollbar.h"

#include <algorithm>

#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/quibcollection.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"

namespace vesk {

using scenemath::RoundSat;
using scenemath::Sat;
using scenemath::WideBounds;

uint8_t TVeskScrollbar::GetCompoType() { return kind::Scrollbar; }

void TVeskScrollbar::UpdateSize() {
  const int64_t bw = barExtent_.X, bh = barExtent_.Y, tw = thumbSize_.X, th = thumbSize_.Y, nw = buttonSize_.X,
                nh = buttonSize_.Y;
  int64_t w = 0, h = 0;
  if (bw > 0 && bh > 0) {
    if (Vertical()) {
      w = std::max({bw, tw, nw});
      // Unlike the slider, the thumb adds nothing to the length because it moves inside the bar; a
      // bar with no size makes the item 0 x 0.
      h = bh + 2 * nh;
    } else {
      w = bw + 2 * nw;
      h = std::max({bh, th, nh});
    }
  }
  SetWidth(Sat(w));
  SetHeight(Sat(h));
  UpdateThumb();
}

void TVeskScrollbar::UpdateThumb() {
  // Travel is the bar length minus the thumb length, so at max the thumb's far edge meets the
  // bar's end. Example: bar 200, thumb 40 gives travel 160, and a value halfway gives 80.
  PlaceThumb(Vertical() ? int64_t{barExtent_.Y} - thumbSize_.Y : int64_t{barExtent_.X} - thumbSize_.X);
}

TRect TVeskScrollbar::GetBarRect() {
  const int64_t L = GetScreenLeft(), T = GetScreenTop();
  const int64_t bw = barExtent_.X, bh = barExtent_.Y;
  if (Vertical()) return WideBounds(L + (Width - bw) / 2, T + buttonSize_.Y, bw, bh);
  return WideBounds(L + buttonSize_.X, T + (Height - bh) / 2, bw, bh);
}

TRect TVeskScrollbar::GetThumbRect() {
  const int64_t L = GetScreenLeft(), T = GetScreenTop();
  const int64_t tw = thumbSize_.X, th = thumbSize_.Y;
  // The thumb's leading edge sits thumbPos_ past the bar's start on either axis.
  if (Vertical()) return WideBounds(L + (Width - tw) / 2, T + buttonSize_.Y + int64_t{thumbPos_}, tw, th);
  return WideBounds(L + buttonSize_.X + int64_t{thumbPos_}, T + (Height - th) / 2, tw, th);
}

int32_t TVeskScrollbar::ThumbStart() {
  const TRect t = GetThumbRect();
  return Vertical() ? t.Top : t.Left;
}

int32_t TVeskScrollbar::ThumbEnd() {
  const TRect t = GetThumbRect();
  return Vertical() ? t.Bottom : t.Right;
}

bool TVeskScrollbar::DragValue(TPoint pointer, int32_t offset, int32_t& value) {
  const TRect b = GetBarRect();
  // offset comes from GrabOffset, so p is where the thumb's leading edge would be. Example: Range
  // 100, bar 200 and thumb 40 give length 160, and p 80 gives 50 above min.
  const int64_t p = int64_t{Along(pointer)} - (Vertical() ? b.Top : b.Left) - offset;
  const int64_t length = Vertical() ? int64_t{barExtent_.Y} - thumbSize_.Y : int64_t{barExtent_.X} - thumbSize_.X;
  // A thumb as long as the bar (or longer) has nowhere to travel.
  if (length < 1) return false;
  value = Clamp(RoundSat(static_cast<double>(Range()) * static_cast<double>(p) / static_cast<double>(length)) +
                int64_t{min_});
  return true;
}

// Measured from the thumb's leading edge, not from its centre as in the slider.
int32_t TVeskScrollbar::GrabOffset(TPoint pointer) { return Sat(int64_t{Along(pointer)} - ThumbStart()); }

int32_t TVeskScrollbar::PressBar(TPoint pointer) {
  SetTrackPressed(true);
  repeatLeft_ = kRepeatDelay;
  // A pointer past the thumb's start pages toward max (mode 5), otherwise toward min (mode 4). The
  // slider's MouseLeftDown notifies the returned value, and the first repeat waits kRepeatDelay.
  pressMode_ = ThumbStart() < Along(pointer) ? 5 : 4;
  return Clamp(int64_t{GetValue()} + (pressMode_ == 4 ? -int64_t{largeChange_} : int64_t{largeChange_}));
}

void TVeskScrollbar::MouseHold() {
  // Button holds, modes 2 and 3, stay with the slider.
  if (pressMode_ != 4 && pressMode_ != 5) {
    TVeskSlider::MouseHold();
    return;
  }
  // Each tick takes kTickTime off the countdown; once it falls below 1 the interval is added back,
  // keeping any remainder.
  repeatLeft_ -= kTickTime;
  if (repeatLeft_ >= 1) return;
  repeatLeft_ += kRepeatInterval;
  bool pressed = false;
  const int32_t at = Along(Pointer());
  // Paging stops once the thumb has reached the pointer.
  const bool reached = pressMode_ == 4 ? ThumbStart() <= at : ThumbEnd() > at;
  // A page happens only while the pointer is over the bar, and the track shows as pressed only for
  // repeats that paged.
  if (HitBar() && !reached) {
    SetValueNotify(
        Clamp(int64_t{GetValue()} + (pressMode_ == 4 ? -int64_t{largeChange_} : int64_t{largeChange_})));
    pressed = true;
  }
  SetTrackPressed(pressed);
}

void TVeskScrollbar::DrawParts() {
  TCustomDIBX* canvas = GetCanvas();
  TQuibItemFrame* bar = barPicture_.Frame();
  if (!canvas || !bar) return;
  const int64_t L = GetScreenLeft(), T = GetScreenTop();
  const int32_t cw = barPicture_.Width() / 2, ch = barPicture_.Height();
  const bool v = Vertical();
  const int64_t length = v ? barExtent_.Y : barExtent_.X;
  const int64_t x = v ? L + (Width - int64_t{barExtent_.X}) / 2 : L + buttonSize_.X;
  const int64_t y = v ? T + buttonSize_.Y : T + (Height - int64_t{barExtent_.Y}) / 2;
  const TRect cells[2] = {Bounds(0, 0, cw, ch), Bounds(cw, 0, cw, ch)};
  // One part of the track from start, tiled from its own start.
  auto part = [&](int64_t start, int64_t len, const TRect& cell) {
    if (len <= 0) return;
    const TRect dest = v ? WideBounds(x, y + start, cw, len) : WideBounds(x + start, y, len, ch);
    // Tiling starts start pixels into the cell along the axis, so the pattern runs on unbroken
    // across the split.
    TileDrawClipped(bar, canvas, dest, alpha_, false, false, v ? start : 0, v ? 0 : start, cell);
  };
  if (trackPressed_ && (pressMode_ == 4 || pressMode_ == 5)) {
    // The track splits at the thumb's centre, kept within the bar's length.
    const int64_t split = std::clamp<int64_t>(thumbPos_ + (v ? thumbSize_.Y : thumbSize_.X) / 2, 0, std::max<int64_t>(length, 0));
    part(0, split, cells[pressMode_ == 4 ? 1 : 0]);
    part(split, length - split, cells[pressMode_ == 4 ? 0 : 1]);
  } else {
    part(0, length, cells[0]);
  }
  DrawThumbAndButtons(canvas);
}

void TVeskScrollbar::SaveToStream(TStream& stream) {
  TVeskSlider::SaveToStream(stream);
  // Written after the slider's fields; LoadFromStream reads it back from the same place.
  WriteStreamInteger(stream, largeChange_);
}

void TVeskScrollbar::LoadFromStream(TStream& stream, int32_t version) {
  TVeskSlider::LoadFromStream(stream, version);
  largeChange_ = ReadStreamInteger(stream);
}

void RegisterScrollbarItem() {
  RegisterItemKind(kind::Scrollbar,
                   [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskScrollbar>(scene); });
}

}  // namespace vesk
