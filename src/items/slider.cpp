/*
 * Implements the slider item from three strip pictures: a bar of two cells (empty and filled), a
 * thumb of three state cells, and buttons of six cells, three states for each of the two buttons.
 * The picture, orientation and bar-size setters recompute the bar extent, then the item size, then
 * the thumb position; drawing and hit tests derive their rectangles from those values. The value
 * stays raw in value_ and is clamped to min..max on each read. pressMode_ tracks the pointer: 0
 * idle, 1 dragging, 2 and 3 holding button 0 or 1, and 4 and 5 are the scroll bar's paging.
 */
#include "items/slider.h"

#include <algorithm>

#include "base/lists.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/quibcollection.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"

namespace vesk {

using scenemath::RoundSat;
using scenemath::Sat;
using scenemath::WideBounds;

namespace {

int64_t Max3(int64_t a, int64_t b, int64_t c) { return std::max(a, std::max(b, c)); }

}  // namespace

TVeskSlider::TVeskSlider() = default;

TVeskSlider::~TVeskSlider() { Invalidate(); }

void TVeskSlider::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  // The thumb's mask hit level starts at 128, the same level LoadFromStream gives older records.
  capMaskLevel_ = 128;
}

uint8_t TVeskSlider::GetCompoType() { return kind::Slider; }

// ---- pictures ------------------------------------------------------------------

void TVeskSlider::ComputeBarExtent() {
  // The bar picture holds two cells side by side, so the extent is half its width by its height; a
  // positive barSize_ replaces the length along the axis. Example: a 40 x 12 picture, horizontal,
  // with barSize_ 150 gives 150 x 12.
  barExtent_ = barPicture_.Get() ? TPoint{barPicture_.Width() / 2, barPicture_.Height()} : TPoint{};
  if (barSize_ > 0) (Vertical() ? barExtent_.Y : barExtent_.X) = barSize_;
}

void TVeskSlider::SetSource(const std::string& name) {
  if (name == source_) return;
  source_ = name;
  // The old bar is released and the extent zeroed first, so a name that loads nothing leaves the
  // item sized 0 x 0.
  barPicture_.Release();
  barExtent_ = TPoint{};
  barPicture_.Take(name);
  ComputeBarExtent();
  UpdateSize();
}

void TVeskSlider::SetThumbSource(const std::string& name) {
  if (name == thumbSource_) return;
  thumbSource_ = name;
  thumbPicture_.Take(name);
  // Three state cells, normal, hover and pressed, indexed by thumbState_.
  thumbSize_ = thumbPicture_.Get() ? TPoint{thumbPicture_.Width() / 3, thumbPicture_.Height()} : TPoint{};
  UpdateSize();
}

void TVeskSlider::SetButtonSource(const std::string& name) {
  if (name == buttonSource_) return;
  buttonSource_ = name;
  buttonPicture_.Take(name);
  // Six cells: states 0 to 2 of the first button, then those of the second.
  buttonSize_ = buttonPicture_.Get() ? TPoint{buttonPicture_.Width() / 6, buttonPicture_.Height()} : TPoint{};
  UpdateSize();
}

// ---- values --------------------------------------------------------------------

int32_t TVeskSlider::Clamp(int64_t v) const {
  // max_ is applied before min_, so when min_ exceeds max_ every value becomes min_: min 10, max 5
  // and v 7 give 5, then 10.
  if (v > max_) v = max_;
  if (v < min_) v = min_;
  return static_cast<int32_t>(v);
}

// value_ may lie outside the range after a load or a change of limits; reads always clamp it.
int32_t TVeskSlider::GetValue() { return Clamp(value_); }

void TVeskSlider::SetValue(int32_t v) {
  // The raw value is compared and stored, so a value outside the range is kept as given.
  if (v == value_) return;
  value_ = v;
  UpdateThumb();
}

void TVeskSlider::SetMin(int32_t v) {
  if (v == min_) return;
  min_ = v;
  UpdateThumb();
}

void TVeskSlider::SetMax(int32_t v) {
  if (v == max_) return;
  max_ = v;
  UpdateThumb();
}

void TVeskSlider::SetOrientation(uint8_t v) {
  if (v == orientation_) return;
  orientation_ = v;
  ComputeBarExtent();
  UpdateSize();
}

void TVeskSlider::SetBarSize(int32_t v) {
  if (v == barSize_) return;
  barSize_ = v;
  ComputeBarExtent();
  UpdateSize();
}

void TVeskSlider::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

void TVeskSlider::SetValueNotify(int32_t v) {
  // The comparison uses the clamped value, and the notification carries the clamped value as read
  // back.
  if (GetValue() == v) return;
  SetValue(v);
  if (onNotify_.empty()) return;
  TArrayString args;
  args.Add(std::to_string(GetValue()));
  PostEvent(evt::OnNotify, onNotify_, &args);
}

void TVeskSlider::SetThumbState(int32_t v) {
  if (v == thumbState_) return;
  thumbState_ = v;
  Invalidate();
}

void TVeskSlider::SetButtonState(int32_t i, int32_t v) {
  if (v == buttonStates_[i]) return;
  buttonStates_[i] = v;
  Invalidate();
}

void TVeskSlider::SetTrackPressed(bool v) {
  if (v == trackPressed_) return;
  trackPressed_ = v;
  Invalidate();
}

// ---- geometry ------------------------------------------------------------------

void TVeskSlider::UpdateSize() {
  const int64_t bw = barExtent_.X, bh = barExtent_.Y, tw = thumbSize_.X, th = thumbSize_.Y, nw = buttonSize_.X,
                nh = buttonSize_.Y;
  int64_t w = 0, h = 0;
  if (bw > 0 && bh > 0) {
    if (Vertical()) {
      w = Max3(bw, tw, nw);
      // The thumb overhangs the bar by half its length at each end, so its whole length is added
      // along the axis.
      h = bh + th + 2 * nh;
    } else {
      w = bw + tw + 2 * nw;
      h = Max3(bh, th, nh);
    }
  }
  SetWidth(Sat(w));
  SetHeight(Sat(h));
  UpdateThumb();
}

void TVeskSlider::PlaceThumb(int64_t travel) {
  const int64_t range = Range();
  int32_t pos = 0;
  if (range > 0)
    pos = RoundSat(static_cast<double>(int64_t{GetValue()} - min_) / static_cast<double>(range) *
                   static_cast<double>(travel));
  if (pos == thumbPos_) return;
  thumbPos_ = pos;
  Invalidate();
}

// The whole bar length is the travel: the bar is inset by half a thumb, so the thumb's centre runs
// from end to end.
void TVeskSlider::UpdateThumb() { PlaceThumb(Vertical() ? barExtent_.Y : barExtent_.X); }

TRect TVeskSlider::GetBarRect() {
  const int64_t L = GetScreenLeft(), T = GetScreenTop();
  const int64_t bw = barExtent_.X, bh = barExtent_.Y;
  if (Vertical())
    return WideBounds(L + (int64_t{Width} - bw) / 2, T + buttonSize_.Y + thumbSize_.Y / 2, bw, bh);
  return WideBounds(L + buttonSize_.X + thumbSize_.X / 2, T + (int64_t{Height} - bh) / 2, bw, bh);
}

TRect TVeskSlider::GetThumbRect() {
  const int64_t L = GetScreenLeft(), T = GetScreenTop();
  const int64_t tw = thumbSize_.X, th = thumbSize_.Y;
  if (Vertical())
    return WideBounds(L + (int64_t{Width} - tw) / 2, T + buttonSize_.Y + int64_t{barExtent_.Y} - thumbPos_, tw, th);
  return WideBounds(L + buttonSize_.X + int64_t{thumbPos_}, T + (int64_t{Height} - th) / 2, tw, th);
}

TRect TVeskSlider::GetButtonRect(int32_t index) {
  const int64_t L = GetScreenLeft(), T = GetScreenTop();
  const int64_t nw = buttonSize_.X, nh = buttonSize_.Y;
  // Button 0 is at the top or left end, button 1 at the bottom or right end.
  if (Vertical()) return WideBounds(L + (Width - nw) / 2, index == 0 ? T : T + Height - nh, nw, nh);
  return WideBounds(index == 0 ? L : L + Width - nw, T + (Height - nh) / 2, nw, nh);
}

bool TVeskSlider::FirstButtonIncreases() { return orientation_ == 1; }

// Gives +1 when button i is the increasing one. Example: with orientation_ other than 1, button 0
// gives -1 and button 1 gives +1.
int32_t TVeskSlider::ButtonDirection(int32_t i) { return (i == 0) == FirstButtonIncreases() ? 1 : -1; }

// ---- hit tests -----------------------------------------------------------------

TPoint TVeskSlider::Pointer() {
  TVeskBase* b = GetBase();
  // Without a base the pointer reads as 0,0.
  return b ? b->GetPointerPos() : TPoint{};
}

bool TVeskSlider::HitBar() {
  const TPoint p = Pointer();
  const TRect r = GetBarRect();
  // A point inside the rectangle counts only where the bar picture's mask holds at level 128.
  return PtInRect(r, p) && barPicture_.MaskHolds(p.X - r.Left, p.Y - r.Top, 128);
}

bool TVeskSlider::HitThumb() {
  const TPoint p = Pointer();
  const TRect r = GetThumbRect();
  if (!PtInRect(r, p)) return false;
  // The thumb's mask is tested only when capture by mask is on, using the stored level.
  return !GetCaptureMask() || thumbPicture_.MaskHolds(p.X - r.Left, p.Y - r.Top, GetCapMaskLevel());
}

bool TVeskSlider::HitButton(int32_t i) {
  const TPoint p = Pointer();
  const TRect r = GetButtonRect(i);
  return PtInRect(r, p) &&
         buttonPicture_.MaskHolds(Sat(int64_t{p.X} - r.Left + int64_t{i} * 3 * buttonSize_.X), p.Y - r.Top, 128);
}

// ---- pointer and keys ----------------------------------------------------------

void TVeskSlider::UpdateHover() {
  // With no range to choose from, the thumb and both buttons show as normal.
  if (Range() <= 0) {
    SetThumbState(0);
    SetButtonState(0, 0);
    SetButtonState(1, 0);
    return;
  }
  // Hover shows only while ignore-mouse is not 1 and the item is not paused.
  const bool live = GetIgnoreMouse() != 1 && !GetPaused();
  SetThumbState(live && HitThumb() ? 1 : 0);
  for (int32_t i = 0; i < 2; ++i) SetButtonState(i, live && HitButton(i) ? 1 : 0);
}

bool TVeskSlider::DragValue(TPoint pointer, int32_t offset, int32_t& value) {
  const TRect b = GetBarRect();
  int64_t p, length;
  if (Vertical()) {
    // Vertical values count from the bar's bottom pixel. Example: a bar 100 tall with top 50 and
    // offset 0: pointer y 149 gives p 0, which is min; y 50 gives p 99, Range x 0.99 above min.
    p = int64_t{barExtent_.Y} - 1 - (int64_t{pointer.Y} - b.Top - offset);
    length = barExtent_.Y;
  } else {
    p = int64_t{pointer.X} - b.Left - offset;
    length = barExtent_.X;
  }
  if (length < 1) return false;
  value = Clamp(RoundSat(static_cast<double>(Range()) * static_cast<double>(p) / static_cast<double>(length)) +
                int64_t{min_});
  return true;
}

int32_t TVeskSlider::GrabOffset(TPoint pointer) {
  const TRect t = GetThumbRect();
  // Grab distance from the thumb's centre; DragValue subtracts it so the thumb does not jump to
  // the pointer.
  return Vertical() ? Sat(int64_t{pointer.Y} - (t.Top + int64_t{thumbSize_.Y} / 2))
                    : Sat(int64_t{pointer.X} - (t.Left + int64_t{thumbSize_.X} / 2));
}

void TVeskSlider::PostHold() {
  if (!onHold_.empty()) PostEvent(evt::OnHold, onHold_);
}

void TVeskSlider::HoldPointer() {
  if (TVeskBase* b = GetBase()) {
    b->SetButtonFlags(b->GetButtonFlags() | 4);
    b->SetPressReset(0);
  }
}

int32_t TVeskSlider::PressBar(TPoint pointer) {
  PostHold();
  SetThumbState(2);
  pressMode_ = 1;
  // A bar click centres the thumb under the pointer and goes on as a drag with no offset; if the
  // bar has no length the value stays as it was.
  dragOffset_ = 0;
  int32_t v = GetValue();
  DragValue(pointer, 0, v);
  return v;
}

void TVeskSlider::MouseMove() {
  if (pressMode_ == 0) {
    // Idle movement only updates hover; a drag turns the pointer into a value.
    UpdateHover();
  } else if (pressMode_ == 1) {
    int32_t v;
    if (DragValue(Pointer(), dragOffset_, v)) SetValueNotify(v);
  }
  TVeskControl::MouseMove();
}

void TVeskSlider::MouseOut() {
  // While a press is active, leaving the item resets nothing, so a drag or hold goes on outside
  // it.
  if (pressMode_ == 0) {
    SetThumbState(0);
    SetButtonState(0, 0);
    SetButtonState(1, 0);
  }
  TVeskControl::MouseOut();
}

void TVeskSlider::MouseLeftDown() {
  TVeskControl::MouseLeftDown();
  const uint8_t im = GetIgnoreMouse();
  // Ignored while paused, while a press is already active, when ignore-mouse is neither 0 nor 4,
  // or when the range is empty.
  if (GetPaused() || pressMode_ != 0 || (im != 0 && im != 4) || Range() < 1) return;
  const TPoint p = Pointer();
  // Targets come from the hover states of the last UpdateHover: the thumb first, then the buttons,
  // then a fresh hit test on the bar.
  if (thumbState_ == 1) {
    PostHold();
    HoldPointer();
    dragOffset_ = GrabOffset(p);
    SetThumbState(2);
    pressMode_ = 1;
    return;
  }
  for (int32_t i = 0; i < 2; ++i) {
    if (buttonStates_[i] != 1) continue;
    // A button steps once straight away; further steps wait kRepeatDelay in MouseHold.
    SetValueNotify(Clamp(int64_t{GetValue()} + int64_t{smallChange_} * ButtonDirection(i)));
    HoldPointer();
    SetButtonState(i, 2);
    repeatLeft_ = kRepeatDelay;
    pressMode_ = i + 2;
    return;
  }
  if (!HitBar()) return;
  SetValueNotify(Clamp(PressBar(p)));
  HoldPointer();
}

void TVeskSlider::MouseHold() {
  if (pressMode_ != 2 && pressMode_ != 3) return;
  // The countdown loses kTickTime per tick, and the interval is added back once it falls below 1,
  // so repeats keep the kRepeatInterval period.
  repeatLeft_ -= kTickTime;
  if (repeatLeft_ >= 1) return;
  repeatLeft_ += kRepeatInterval;
  const int32_t i = pressMode_ - 2;
  // The button shows pressed and steps only while the pointer is on it; coming back onto it
  // resumes stepping.
  SetButtonState(i, HitButton(i) ? 2 : 0);
  if (buttonStates_[i] == 2)
    SetValueNotify(Clamp(int64_t{GetValue()} + int64_t{smallChange_} * ButtonDirection(i)));
}

void TVeskSlider::MouseLeftUp() {
  TVeskControl::MouseLeftUp();
  if (pressMode_ < 1 || pressMode_ > 5) return;
  // OnRelease follows only a drag, mode 1, not a button or paging hold.
  if (pressMode_ == 1 && !onRelease_.empty()) PostEvent(evt::OnRelease, onRelease_);
  UpdateHover();
  SetTrackPressed(false);
  pressMode_ = 0;
}

void TVeskSlider::KeyRepeat() {
  if (Scene) {
    // The increase key points at the button that steps up.
    const bool firstUp = FirstButtonIncreases();
    const int32_t towardFirst = Vertical() ? vk::Up : vk::Left, towardSecond = Vertical() ? vk::Down : vk::Right;
    // Example: when the first button does not increase, Right steps up and Left down on a
    // horizontal slider, and Down steps up on a vertical one.
    const int32_t up = firstUp ? towardFirst : towardSecond, down = firstUp ? towardSecond : towardFirst;
    const int32_t v = GetValue();
    // Up is checked first; each step stops at the limit and is saturated to int32.
    if (Scene->KeyRepeated(up) && v < max_)
      SetValueNotify(Sat(std::min<int64_t>(max_, int64_t{v} + smallChange_)));
    else if (Scene->KeyRepeated(down) && v > min_)
      SetValueNotify(Sat(std::max<int64_t>(min_, int64_t{v} - smallChange_)));
  }
  TVeskControl::KeyRepeat();
}

// ---- drawing -------------------------------------------------------------------

void TVeskSlider::Draw() {
  TCustomDIBX* canvas = GetCanvas();
  // Nothing is drawn for a zero size or for an item outside the canvas clip.
  if (!canvas || Width == 0 || Height == 0) return;
  TRect visible;
  if (!IntersectRect(visible, GetAbsoluteRect(), canvas->GetClipRect())) return;
  DrawParts();
  TVeskControl::Draw();
}

void TVeskSlider::DrawThumbAndButtons(TCustomDIBX* canvas) {
  const int32_t tw = thumbSize_.X, th = thumbSize_.Y, nw = buttonSize_.X, nh = buttonSize_.Y;
  // The thumb is drawn only for a non-empty range, from the cell of its state.
  if (TQuibItemFrame* thumb = thumbPicture_.Frame(); thumb && tw >= 1 && th >= 1 && Range() > 0) {
    const TRect r = GetThumbRect();
    thumb->Draw(canvas, r.Left, r.Top, WideBounds(int64_t{thumbState_} * tw, 0, tw, th), false, false, alpha_);
  }
  if (TQuibItemFrame* buttons = buttonPicture_.Frame(); buttons && nw >= 1 && nh >= 1) {
    for (int32_t i = 0; i < 2; ++i) {
      const TRect r = GetButtonRect(i);
      // Button i in state s uses cell s + 3i.
      const int64_t cell = int64_t{buttonStates_[i]} + 3 * i;
      buttons->Draw(canvas, r.Left, r.Top, WideBounds(cell * nw, 0, nw, nh), false, false, alpha_);
    }
  }
}

void TVeskSlider::DrawParts() {
  TCustomDIBX* canvas = GetCanvas();
  TQuibItemFrame* bar = barPicture_.Frame();
  if (!canvas || !bar) return;
  const int64_t L = GetScreenLeft(), T = GetScreenTop();
  const int32_t cw = barPicture_.Width() / 2, ch = barPicture_.Height();
  const int64_t bw = barExtent_.X, bh = barExtent_.Y, pos = thumbPos_;
  const TRect empty = Bounds(0, 0, cw, ch), filled = Bounds(cw, 0, cw, ch);
  // A bar picture with no height is not tiled; ch is also a divisor below.
  if (ch >= 1) {
    if (Vertical()) {
      const int64_t x = L + (Width - bw) / 2, y0 = T + buttonSize_.Y + thumbSize_.Y / 2;
      // Vertically the filled part sits at the bottom, pos tall, and its tiling starts ch - pos %
      // ch into the cell so tiles end on a cell boundary at the bar's bottom: ch 10 and pos 25
      // give 5, then rows of 5, 10 and 10.
      if (pos > 0)
        TileDrawClipped(bar, canvas, WideBounds(x, y0 + bh - pos, cw, pos), alpha_, false, false, ch - pos % ch, 0,
                        filled);
      if (bh - pos > 0)
        TileDrawClipped(bar, canvas, WideBounds(x, y0, cw, bh - pos), alpha_, false, false, ch - bh % ch, 0, empty);
    } else {
      const int64_t x0 = L + buttonSize_.X + thumbSize_.X / 2, y = T + (Height - bh) / 2;
      // Horizontally the filled part runs pos long from the bar's start; the empty part's tiling
      // starts pos into the cell, so its tiles keep the grid of the bar's start.
      if (pos > 0) TileDrawClipped(bar, canvas, WideBounds(x0, y, pos, bh), alpha_, false, false, 0, 0, filled);
      if (bw - pos > 0)
        TileDrawClipped(bar, canvas, WideBounds(x0 + pos, y, bw - pos, bh), alpha_, false, false, 0, pos, empty);
    }
  }
  DrawThumbAndButtons(canvas);
}

// ---- record --------------------------------------------------------------------

void TVeskSlider::SaveToStream(TStream& stream) {
  // The field order is the record layout; LoadFromStream reads the same order, with the last three
  // fields gated by version.
  TVeskControl::SaveToStream(stream);
  for (const std::string* s : {&source_, &thumbSource_, &buttonSource_}) WriteStreamString(stream, *s);
  for (int32_t v : {min_, max_, value_, smallChange_, alpha_}) WriteStreamInteger(stream, v);
  WriteStreamByte(stream, paused_ ? 1 : 0);
  WriteStreamByte(stream, orientation_);
  for (const std::string* s : {&onNotify_, &onHold_, &onRelease_, &onIdle_}) WriteStreamString(stream, *s);
  WriteStreamByte(stream, captureMask_ ? 1 : 0);
  WriteStreamInteger(stream, barSize_);
  WriteStreamInteger(stream, capMaskLevel_);
}

void TVeskSlider::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  // The pictures go through the setters so they are taken and sized; the numbers after them are
  // stored directly, without moving the thumb.
  SetSource(ReadStreamString(stream));
  SetThumbSource(ReadStreamString(stream));
  SetButtonSource(ReadStreamString(stream));
  for (int32_t* v : {&min_, &max_, &value_, &smallChange_, &alpha_}) *v = ReadStreamInteger(stream);
  paused_ = ReadStreamByte(stream) != 0;
  orientation_ = ReadStreamByte(stream);
  for (std::string* s : {&onNotify_, &onHold_, &onRelease_, &onIdle_}) ReadStreamString(stream, *s);
  // Older records keep the current capture mask and bar size and get mask level 128.
  if (version >= 119) captureMask_ = ReadStreamByte(stream) != 0;
  if (version >= 128) SetBarSize(ReadStreamInteger(stream));
  capMaskLevel_ = version >= 144 ? ReadStreamInteger(stream) : 128;
  // The orientation was stored past the setters: the bar's length follows it.
  ComputeBarExtent();
  UpdateSize();
}

void RegisterSliderItem() {
  RegisterItemKind(kind::Slider, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskSlider>(scene); });
}

}  // namespace vesk
