/*
 * Shared machinery of film tracks. TCustomFrameList holds a track's timing (a parent link, length,
 * own start, loop length and order) and derives its start by walking the parent chain, caching
 * each result against the film's time stamp. Its stream record is the prefix every track kind
 * writes. TRectFrameList, TBoxFrameList and TCustomImageFrameList add eased values whose start is
 * the parent's end when a parent is set, so a chain moves on without a jump. On each frame a
 * track's ApplyFrame computes its state at step n − start with the interpolation helpers here and
 * pushes it to a scene item, or to the host item in a motion; CreateFrameList builds a track from
 * its stored kind.
 */
#include "film/frms.h"

#include <cmath>
#include <limits>

#include "base/header.h"
#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "film/firetrack.h"
#include "film/imagetrack.h"
#include "film/labeltrack.h"
#include "film/particletrack.h"
#include "film/soundtrack.h"
#include "film/tiletrack.h"
#include "film/wipetrack.h"
#include "items/box.h"
#include "scene/basellist.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"
#include "base/extmath.h"

namespace vesk {

namespace {

// Multiplies in unsigned arithmetic so an overflow wraps to the low 32 bits, e.g. 65536 × 65536
// gives 0.
int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// The extended constant the easing curves use.
constexpr long double kHalfPi = 1.5707963267948966L;

// Nearest integer, halves to even, wrapped into 32 bits like the store of
// a 64-bit rounding result.
int64_t RoundHalfEven(long double v) { return static_cast<int64_t>(std::nearbyint(v)); }

}  // namespace

// Time values from a file older than version 107 are doubled on read, wrapping in 32 bits, e.g. a
// stored 30 becomes 60. Newer files are read as they are.
int32_t StoredFrameTime(int32_t v, int32_t version) { return version < 107 ? Mul32(v, 2) : v; }

// Two 32-bit integers, X then Y; WritePoint writes the same order.
TPoint ReadPoint(TStream& s) {
  TPoint p;
  p.X = ReadStreamInteger(s);
  p.Y = ReadStreamInteger(s);
  return p;
}

void WritePoint(TStream& s, TPoint p) {
  WriteStreamInteger(s, p.X);
  WriteStreamInteger(s, p.Y);
}

std::string DisplayObjectPrefix(const TFilmManager& film) {
  // Example: with an owner item named HOST the prefix is the reserved byte, HOST, then the
  // reserved byte again. Without an owner it is the reserved byte alone, and the scene makes the
  // final name unique.
  std::string prefix(1, kReservedNameByte);
  if (TVeskObject* owner = film.GetOwnerItem()) prefix += owner->GetName() + kReservedNameByte;
  return prefix;
}

void SetItemClip(TVeskObject& item, const TRect& clip) {
  item.SetClipLeft(clip.Left);
  item.SetClipTop(clip.Top);
  // The clip arrives as a rectangle of edges. Width and height are the differences, taken in 64
  // bits and passed through scenemath::Sat so that far-apart edges cannot overflow before the
  // result is stored.
  item.SetClipWidth(scenemath::Sat(int64_t{clip.Right} - clip.Left));
  item.SetClipHeight(scenemath::Sat(int64_t{clip.Bottom} - clip.Top));
}

// Step runs from 0 to length − 1 across a span, and the two ends return a and b exactly in every
// mode.
int32_t InterpolateInt(uint8_t mode, int32_t a, int32_t b, int32_t step, int32_t length) {
  if (step == 0) return a;
  if (step == Sub32(length, 1)) return b;
  if (length == 0) return a;  // no span: nothing to divide by
  const int32_t diff = Sub32(b, a);
  // Linear: diff × step / (length − 1), truncated toward zero, all wrapping in 32 bits. Example: a
  // 10, b 20, length 5, step 2 gives 10 × 2 / 4 = 5, result 15.
  if (mode == 0) {
    const int32_t divisor = Sub32(length, 1);
    if (divisor == 0) return a;
    const int32_t product = Mul32(diff, step);
    // INT32_MIN / -1 does not fit; the quotient wraps to itself.
    const int32_t quotient = divisor == -1 ? Sub32(0, product) : product / divisor;
    return Add32(quotient, a);
  }
  // Mode 1 eases back from b: b − sin((length − step − 1) · π/2 / length) · diff, rounded.
  // Example: a 0, b 100, length 4, step 1 gives sin(π/4) · 100 ≈ 70.7 → 71, result 29.
  if (mode == 1) {
    const long double x = static_cast<long double>(Sub32(Sub32(length, step), 1)) * kHalfPi / length;
    return Sub32(b, static_cast<int32_t>(static_cast<uint64_t>(RoundHalfEven(SinExt(x) * diff))));
  }
  // Any other mode: a + sin(step · π/2 / length) · diff, rounded and cut to its low 32 bits.
  // Example: a 0, b 100, length 4, step 1 gives sin(π/8) · 100 ≈ 38.3 → 38.
  const long double x = static_cast<long double>(step) * kHalfPi / length;
  return Add32(static_cast<int32_t>(static_cast<uint64_t>(RoundHalfEven(SinExt(x) * diff))), a);
}

long double InterpolateReal(uint8_t mode, long double a, long double b, int32_t step, int32_t length) {
  if (step == 0) return a;
  if (step == Sub32(length, 1)) return b;
  if (length == 0) return a;
  // Linear with length as the divisor: a 0, b 10, length 5, step 2 gives 4, and only the last step
  // returns b.
  if (mode == 0) return (b - a) * step / length + a;
  // The sine modes follow InterpolateInt's formulas without rounding.
  if (mode == 1) {
    const long double x = static_cast<long double>(Sub32(Sub32(length, step), 1)) * kHalfPi / length;
    return b - SinExt(x) * (b - a);
  }
  const long double x = static_cast<long double>(step) * kHalfPi / length;
  return SinExt(x) * (b - a) + a;
}

int32_t InterpolateAlpha(int32_t start, int32_t end, int32_t step, int32_t length) {
  // A zero end stands for 255, and two zero ends skip easing. Example: start 0, end 128, length 3,
  // step 1 gives 255 + (−127 × 1 / 2) = 255 − 63 = 192.
  if (start == 0 && end == 0) return 255;
  const int32_t r = InterpolateInt(0, start == 0 ? 255 : start, end == 0 ? 255 : end, step, length);
  // Wraps like every film value: the few results near INT32_MIN that would
  // leave 32 bits turn negative and, like those beyond 511, draw nothing.
  return r < 0 ? Sub32(256, r) : r;
}

long double CheckFilmReal(long double value) {
  // NaN and both infinities raise EFilmError; a finite value comes back unchanged.
  if (!std::isfinite(value)) throw EFilmError("Film holds a real value that is not a number");
  return value;
}

long double CheckFilmIntegralReal(long double value) {
  CheckFilmReal(value);
  // The value is range-checked but not rounded, so 3.5 passes as 3.5.
  if (value < static_cast<long double>(std::numeric_limits<int32_t>::min()) ||
      value > static_cast<long double>(std::numeric_limits<int32_t>::max()))
    throw EFilmError("Film holds a real value out of the integer range");
  return value;
}

TFrameDescriptor MakeDescriptor(uint32_t a, uint32_t b, uint32_t c, uint8_t d) {
  TFrameDescriptor r{};
  const uint32_t v[3] = {a, b, c};
  // Packs a, b and c low byte first into bytes 0–11 of the 13-byte descriptor, and d into byte 12.
  // For example, a = 0x01020304 fills bytes 0–3 with 04 03 02 01.
  for (size_t i = 0; i < 3; ++i)
    for (size_t k = 0; k < 4; ++k) r[i * 4 + k] = static_cast<uint8_t>(v[i] >> (8 * k));
  r[12] = d;
  return r;
}

TFrameDescriptor MakeDescriptorBits(std::initializer_list<std::pair<int, int>> ranges) {
  TFrameDescriptor r{};
  // Each pair is an inclusive bit range, and bit k sets bit k % 8 of byte k / 8, so {2, 3} gives
  // byte 0 the value 0x0C. Bits outside 0–103 are ignored, and a reversed range sets nothing.
  for (const auto& [first, last] : ranges)
    for (int bit = first; bit <= last; ++bit)
      if (bit >= 0 && bit < 13 * 8) r[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
  return r;
}

// ---- TCustomFrameList ------------------------------------------------------

TCustomFrameList::~TCustomFrameList() = default;

// 0 when the track has no frames.
int32_t TCustomFrameList::GetFirstWidth() const { return frames_.empty() ? 0 : frames_.front()->GetWidth(); }

int32_t TCustomFrameList::GetFirstHeight() const { return frames_.empty() ? 0 : frames_.front()->GetHeight(); }

void TCustomFrameList::Clear() {
  frames_.clear();
  // Goes through SetLength so the film's time stamp moves and cached starts are recomputed.
  SetLength(0);
}

// Maps a step to the key frame shown. The step is taken modulo the loop length (at least 1), then
// each frame's duration is subtracted until the rest goes negative. Example: durations 3, 2, 4
// with loop 9 and offset 4 give 4 − 3 = 1, then 1 − 2 = −1, so frame 1. A loop length below 1 maps
// every step to the first frame of positive duration, and a rest that outlasts every frame gives
// FrameCount() − 1.
int32_t TCustomFrameList::KeyFrameIndexAt(int32_t offset) const {
  const int32_t loop = loopLength_ < 1 ? 1 : loopLength_;
  int32_t r = offset % loop;
  for (size_t i = 0; i < frames_.size(); ++i) {
    r = Sub32(r, frames_[i]->GetDuration());
    if (r < 0) return static_cast<int32_t>(i);
  }
  return FrameCount() - 1;
}

void TCustomFrameList::PrepareIfActive(int32_t n) {
  if (InSpan(n)) Prepare();
}

void TCustomFrameList::SetLength(int32_t v) {
  length_ = v;
  // Each of these three setters bumps the film's stamp, which voids every track's cached start.
  if (film_) film_->TouchTimes();
}

void TCustomFrameList::SetOwnStart(int32_t v) {
  ownStart_ = v;
  if (film_) film_->TouchTimes();
}

void TCustomFrameList::SetParent(TCustomFrameList* parent) {
  parent_ = parent;
  if (film_) film_->TouchTimes();
}

int32_t TCustomFrameList::GetStart() const {
  // The film links no loop of parents, so every chain ends. A film of long
  // chains would cost a walk per track and frame; starts are kept until a
  // time value of the film changes.
  const uint32_t stamp = film_ ? film_->GetTimeStamp() : 0;
  // Fast path: this track's start was computed after the last time change.
  if (film_ && startStamp_ == stamp) return startCache_;
  std::vector<const TCustomFrameList*> chain;
  const TCustomFrameList* t = this;
  // Climbs until it reaches a track with no parent or one whose cache is current, remembering the
  // tracks passed.
  while (t->parent_ && !(film_ && t->startStamp_ == stamp)) {
    chain.push_back(t);
    t = t->parent_;
  }
  // Without a film nothing is cached, and each call walks the whole chain.
  int32_t start = film_ && t->startStamp_ == stamp ? t->startCache_ : t->ownStart_;
  if (film_) {
    t->startCache_ = start;
    t->startStamp_ = stamp;
  }
  // Back down the chain, each start is the previous start plus the parent's length, wrapping in 32
  // bits, and every track passed is cached. Example: A starts at 10 with length 20, B is A's child
  // with length 5, and C is B's child; B starts at 30 and C at 35.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    start = Add32(start, (*it)->parent_->length_);
    if (film_) {
      (*it)->startCache_ = start;
      (*it)->startStamp_ = stamp;
    }
  }
  return start;
}

int32_t TCustomFrameList::GetEnd() const { return Add32(GetStart(), length_); }

bool TCustomFrameList::InSpan(int32_t n) const {
  const int32_t start = GetStart();
  // Half-open span: a track starting at 30 with length 5 covers frames 30–34, and a length of 0
  // covers none.
  return n >= start && n < Add32(start, length_);
}

int32_t TCustomFrameList::TargetBaseIndex() const {
  // The parity of the wipes ended by the track's start picks scene base 0 or 1; oppositeBase_
  // takes the other one.
  const int32_t parity = film_ ? film_->GetWipeParity(GetStart()) : 0;
  return oppositeBase_ ? parity ^ 1 : parity;
}

void TCustomFrameList::SaveToStream(TStream& stream, const std::string&) const {
  // The parent is stored as its index in the film's track list, or −1 for none;
  // TFilmManager::LinkTracks turns it back into a link. The field order must match LoadFromStream.
  WriteStreamInteger(stream, parent_ && film_ ? film_->IndexOfTrack(parent_) : -1);
  WriteStreamInteger(stream, length_);
  WriteStreamInteger(stream, reserved_);
  WriteStreamInteger(stream, ownStart_);
  WriteStreamInteger(stream, loopLength_);
  WriteStreamInteger(stream, order_);
  WriteStreamByte(stream, flipH_ ? 1 : 0);
  WriteStreamByte(stream, flipV_ ? 1 : 0);
  WriteStreamByte(stream, oppositeBase_ ? 1 : 0);
}

void TCustomFrameList::LoadFromStream(TStream& stream, const std::string&, int32_t version) {
  // Only the index is kept here. Until the film links its tracks no parent is set, so the kinds'
  // start setters store what they read.
  parentIndex_ = ReadStreamInteger(stream);
  length_ = StoredFrameTime(ReadStreamInteger(stream), version);
  reserved_ = ReadStreamInteger(stream);
  ownStart_ = StoredFrameTime(ReadStreamInteger(stream), version);
  loopLength_ = StoredFrameTime(ReadStreamInteger(stream), version);
  order_ = ReadStreamInteger(stream);
  flipH_ = ReadStreamByte(stream) != 0;
  flipV_ = ReadStreamByte(stream) != 0;
  oppositeBase_ = ReadStreamByte(stream) != 0;
  // The fields were set directly, so the stamp is moved here to void cached starts.
  if (film_) film_->TouchTimes();
}

// ---- TRectFrameList --------------------------------------------------------

TRectFrameList::TRectFrameList(TFilmManager* film) : TCustomFrameList(film) { SetLength(1); }

TRectFrameList::~TRectFrameList() {
  // A destructor must not raise: an item the scene has no memory to take
  // back stays with the scene, which frees it with its other items.
  if (target_) {
    try {
      target_->ClearName(true);
    } catch (...) {
    }
  }
  target_ = nullptr;
}

void TRectFrameList::ReleaseTarget() {
  if (!target_) return;
  // The scene item is invalidated and its name cleared, then the track drops its pointer; a later
  // CreateTarget makes a new item.
  target_->Invalidate();
  target_->ClearName(true);
  target_ = nullptr;
}

// A chained track's start value is its parent's end value, so a chain eases on without a jump, and
// a start setter is ignored while a parent is set. The same rule holds for each start value below.
TPoint TRectFrameList::GetStartPos() const { return GetParent() ? GetParent()->GetEndPos() : startPos_; }
void TRectFrameList::SetStartPos(TPoint v) {
  if (!GetParent()) startPos_ = v;
}
int32_t TRectFrameList::GetStartWidth() const { return GetParent() ? GetParent()->GetEndWidth() : startSize_.X; }
void TRectFrameList::SetStartWidth(int32_t v) {
  if (!GetParent()) startSize_.X = v;
}
int32_t TRectFrameList::GetStartHeight() const { return GetParent() ? GetParent()->GetEndHeight() : startSize_.Y; }
void TRectFrameList::SetStartHeight(int32_t v) {
  if (!GetParent()) startSize_.Y = v;
}
TPoint TRectFrameList::GetStartClipPos() const { return GetParent() ? GetParent()->GetEndClipPos() : startClipPos_; }
void TRectFrameList::SetStartClipPos(TPoint v) {
  if (!GetParent()) startClipPos_ = v;
}
TPoint TRectFrameList::GetStartClipSize() const { return GetParent() ? GetParent()->GetEndClipSize() : startClipSize_; }
void TRectFrameList::SetStartClipSize(TPoint v) {
  if (!GetParent()) startClipSize_ = v;
}

TRectFrameList::TRectState TRectFrameList::ComputeRect(int32_t step) const {
  const int32_t n = InterpolationLength();
  TPoint p0 = GetStartPos();
  TPoint p1 = GetEndPos();
  // While a motion follows its host, both ends shift by anchor − origin. For example, anchor (110,
  // 50) and origin (100, 40) move every point by (10, 10).
  if (GetFilm() && GetFilm()->GetMotion() && GetFilm()->GetFollowHost()) {
    const TPoint shift{Sub32(GetFilm()->GetAnchor().X, GetFilm()->GetOrigin().X),
                       Sub32(GetFilm()->GetAnchor().Y, GetFilm()->GetOrigin().Y)};
    p0 = {Add32(p0.X, shift.X), Add32(p0.Y, shift.Y)};
    p1 = {Add32(p1.X, shift.X), Add32(p1.Y, shift.Y)};
  }
  TRectState st{};
  st.Left = InterpolateInt(GetModeX(), p0.X, p1.X, step, n);
  // Right and Bottom are inclusive edges, eased from position + size − 1: x 0 with width 100 gives
  // Right 99.
  st.Right = InterpolateInt(GetModeX(), Sub32(Add32(p0.X, GetStartWidth()), 1), Sub32(Add32(p1.X, GetEndWidth()), 1),
                            step, n);
  st.Top = InterpolateInt(GetModeY(), p0.Y, p1.Y, step, n);
  st.Bottom = InterpolateInt(GetModeY(), Sub32(Add32(p0.Y, GetStartHeight()), 1),
                             Sub32(Add32(p1.Y, GetEndHeight()), 1), step, n);
  const TPoint cs0 = GetStartClipSize(), cs1 = GetEndClipSize();
  const int32_t cw = InterpolateInt(GetClipModeX(), cs0.X, cs1.X, step, n);
  const int32_t ch = InterpolateInt(GetClipModeY(), cs0.Y, cs1.Y, step, n);
  // A clip exists only while both eased sizes are positive. It is packed as left, top, width,
  // height, and otherwise stays all zero.
  if (cw > 0 && ch > 0) {
    const TPoint cp0 = GetStartClipPos(), cp1 = GetEndClipPos();
    st.Clip = TRect{InterpolateInt(GetClipModeX(), cp0.X, cp1.X, step, n),
                    InterpolateInt(GetClipModeY(), cp0.Y, cp1.Y, step, n), cw, ch};
  }
  return st;
}

// ---- TBoxFrameList ---------------------------------------------------------

TBoxFrameList::TBoxFrameList(TFilmManager* film) : TRectFrameList(film) {
  AddFrame(std::make_unique<TBoxFrame>(this));
}

int32_t TBoxFrameList::GetStartAlpha() const { return GetParent() ? GetParent()->GetEndAlpha() : startAlpha_; }
void TBoxFrameList::SetStartAlpha(int32_t v) {
  if (!GetParent()) startAlpha_ = v;
}
TColor TBoxFrameList::GetStartColor() const { return GetParent() ? GetParent()->GetEndColor() : startColor_; }
void TBoxFrameList::SetStartColor(TColor v) {
  if (!GetParent()) startColor_ = v;
}
int32_t TBoxFrameList::GetStartBorderWidth() const {
  return GetParent() ? GetParent()->GetEndBorderWidth() : startBorderWidth_;
}
void TBoxFrameList::SetStartBorderWidth(int32_t v) {
  if (!GetParent()) startBorderWidth_ = v;
}
TColor TBoxFrameList::GetStartBorderColor() const {
  return GetParent() ? GetParent()->GetEndBorderColor() : startBorderColor_;
}
void TBoxFrameList::SetStartBorderColor(TColor v) {
  if (!GetParent()) startBorderColor_ = v;
}
int32_t TBoxFrameList::GetStartBlurSpan() const { return GetParent() ? GetParent()->GetEndBlurSpan() : startBlurSpan_; }
void TBoxFrameList::SetStartBlurSpan(int32_t v) {
  if (!GetParent()) startBlurSpan_ = v;
}
int32_t TBoxFrameList::GetStartBlurDelay() const {
  return GetParent() ? GetParent()->GetEndBlurDelay() : startBlurDelay_;
}
void TBoxFrameList::SetStartBlurDelay(int32_t v) {
  if (!GetParent()) startBlurDelay_ = v;
}

namespace {

// Each byte of a 0x00BBGGRR colour eased linearly on its own.
TColor BlendColor(TColor a, TColor b, int32_t step, int32_t n) {
  // Equal colours come back unchanged, top byte included. Otherwise each of the low three bytes is
  // eased linearly and the top byte comes out 0. Example: step 1 of 3 from 0x0000FF to 0x00FF00
  // eases the low byte 255 → 0 to 128 and the next 0 → 255 to 127, giving 0x007F80.
  if (a == b) return a;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= (static_cast<uint32_t>(InterpolateInt(0, ca, cb, step, n)) & 0xFF) << shift;
  }
  return static_cast<TColor>(out);
}

}  // namespace

int32_t ClampCoord(int32_t v) {
  // Limits a coordinate to ±2^28 (268435456); 300000000 becomes 268435456.
  constexpr int32_t kCoordLimit = 1 << 28;
  return v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v;
}

TBoxFrameList::TBoxState TBoxFrameList::ComputeState(int32_t step) const {
  const int32_t n = InterpolationLength();
  const TRectState r = ComputeRect(step);
  TBoxState st{};
  st.Left = ClampCoord(r.Left);
  st.Top = ClampCoord(r.Top);
  // Inclusive edges give the size: Left 0 and Right 99 make width 100.
  st.Width = ClampCoord(Add32(Sub32(r.Right, r.Left), 1));
  st.Height = ClampCoord(Add32(Sub32(r.Bottom, r.Top), 1));
  st.ClipLeft = ClampCoord(r.Clip.Left);
  st.ClipTop = ClampCoord(r.Clip.Top);
  st.ClipWidth = ClampCoord(r.Clip.Right);
  st.ClipHeight = ClampCoord(r.Clip.Bottom);

  st.Alpha = InterpolateAlpha(GetStartAlpha(), GetEndAlpha(), step, n);
  st.Color = BlendColor(GetStartColor(), GetEndColor(), step, n);
  const int32_t bw0 = GetStartBorderWidth(), bw1 = GetEndBorderWidth();
  // The border width is eased only when its ends differ. Blur span and delay skip easing when both
  // of their ends are 0.
  st.BorderWidth = ClampCoord(bw0 == bw1 ? bw0 : InterpolateInt(0, bw0, bw1, step, n));
  st.BorderColor = BlendColor(GetStartBorderColor(), GetEndBorderColor(), step, n);
  const int32_t s0 = GetStartBlurSpan(), s1 = GetEndBlurSpan();
  st.BlurSpan = s0 == 0 && s1 == 0 ? 0 : InterpolateInt(0, s0, s1, step, n);
  const int32_t d0 = GetStartBlurDelay(), d1 = GetEndBlurDelay();
  st.BlurDelay = d0 == 0 && d1 == 0 ? 0 : InterpolateInt(0, d0, d1, step, n);
  return st;
}

TFrameDescriptor TBoxFrameList::GetDescriptor() const {
  return MakeDescriptorBits({{2, 3}, {12, 13}, {15, 16}, {19, 22}, {25, 26}, {51, 60},  // the rectangle
                             {18, 18}, {29, 35}, {94, 97}});
}

TVeskObject* TBoxFrameList::CreateTarget() {
  // One item per track, made only while the film has a scene. Its name starts with the film's
  // prefix, and the scene makes it unique.
  if (target_) return target_;
  TVeskBaseList* scene = GetFilm() ? GetFilm()->GetScene() : nullptr;
  if (!scene) return nullptr;
  auto* box = NewSceneItem<TVeskBox>(scene, scene->MakeUniqueName(DisplayObjectPrefix(*GetFilm())));
  target_ = box;
  return box;
}

bool TBoxFrameList::ApplyFrame(int32_t n) {
  TFilmManager* film = GetFilm();
  const bool motion = film && film->GetMotion();
  if (!InSpan(n)) {
    // Leaving the span frees the item in a presentation; a motion's host item is not released
    // here.
    if (!motion) ReleaseTarget();
    return false;
  }
  if (!motion) CreateTarget();
  const TBoxState st = ComputeState(Sub32(n, GetStart()));
  TVeskObject* item = nullptr;
  if (!motion) {
    item = target_;
    if (!item) return true;  // no scene to draw into
    TVeskObject* parent = film->GetOwnerItem();
    if (!parent) parent = film->GetScene()->GetBase(TargetBaseIndex());
    item->SetParent(parent);
    // Bounds are set only on an item that is a TVeskControl.
    if (auto* control = dynamic_cast<TVeskControl*>(item)) control->SetBounds(st.Left, st.Top, st.Width, st.Height);
    item->SetOrder(GetOrder());
  } else {
    // A motion moves the item that plays it.
    item = film->GetHostItem();
    if (!item) return true;
    item->SetPlusX(st.Left);
    item->SetPlusY(st.Top);
    item->SetWidth(st.Width);
    item->SetHeight(st.Height);
    item->SetOrder(Add32(film->GetHostOrder(), GetOrder()));
  }
  item->SetAlpha(st.Alpha);
  item->SetColor(st.Color);
  item->SetBorderWidth(st.BorderWidth);
  item->SetBorderColor(st.BorderColor);
  item->SetBlurSpan(st.BlurSpan);
  item->SetBlurDelay(st.BlurDelay);
  item->SetClipLeft(st.ClipLeft);
  item->SetClipTop(st.ClipTop);
  item->SetClipWidth(st.ClipWidth);
  item->SetClipHeight(st.ClipHeight);
  return true;
}

// Start values go through the getters, so a chained track writes its parent's end values. The
// order must match LoadFromStream.
void TBoxFrameList::SaveToStream(TStream& stream, const std::string& folder) const {
  TCustomFrameList::SaveToStream(stream, folder);
  WritePoint(stream, GetStartPos());
  WritePoint(stream, GetEndPos());
  WriteStreamByte(stream, GetModeX());
  WriteStreamByte(stream, GetModeY());
  WriteStreamInteger(stream, GetStartAlpha());
  WriteStreamInteger(stream, GetEndAlpha());
  WriteStreamInteger(stream, GetStartWidth());
  WriteStreamInteger(stream, GetStartHeight());
  WriteStreamInteger(stream, GetEndWidth());
  WriteStreamInteger(stream, GetEndHeight());
  WriteStreamInteger(stream, GetStartColor());
  WriteStreamInteger(stream, GetEndColor());
  WriteStreamInteger(stream, GetStartBorderWidth());
  WriteStreamInteger(stream, GetEndBorderWidth());
  WriteStreamInteger(stream, GetStartBorderColor());
  WriteStreamInteger(stream, GetEndBorderColor());
  WritePoint(stream, GetStartClipPos());
  WritePoint(stream, GetStartClipSize());
  WritePoint(stream, GetEndClipPos());
  WritePoint(stream, GetEndClipSize());
  WriteStreamByte(stream, GetClipModeX());
  WriteStreamByte(stream, GetClipModeY());
  WriteStreamInteger(stream, GetStartBlurSpan());
  WriteStreamInteger(stream, GetStartBlurDelay());
  WriteStreamInteger(stream, GetEndBlurSpan());
  WriteStreamInteger(stream, GetEndBlurDelay());
}

void TBoxFrameList::LoadFromStream(TStream& stream, const std::string& folder, int32_t version) {
  TCustomFrameList::LoadFromStream(stream, folder, version);
  // Read before parents are linked, so the start setters store.
  SetStartPos(ReadPoint(stream));
  SetEndPos(ReadPoint(stream));
  SetModeX(ReadStreamByte(stream));
  SetModeY(ReadStreamByte(stream));
  startAlpha_ = ReadStreamInteger(stream);
  endAlpha_ = ReadStreamInteger(stream);
  SetStartWidth(ReadStreamInteger(stream));
  SetStartHeight(ReadStreamInteger(stream));
  SetEndWidth(ReadStreamInteger(stream));
  SetEndHeight(ReadStreamInteger(stream));
  startColor_ = ReadStreamInteger(stream);
  endColor_ = ReadStreamInteger(stream);
  startBorderWidth_ = ReadStreamInteger(stream);
  endBorderWidth_ = ReadStreamInteger(stream);
  startBorderColor_ = ReadStreamInteger(stream);
  endBorderColor_ = ReadStreamInteger(stream);
  // Clip values exist from version 101 and blur values from version 109; an older file leaves
  // these fields as they were.
  if (version >= 101) {
    SetStartClipPos(ReadPoint(stream));
    SetStartClipSize(ReadPoint(stream));
    SetEndClipPos(ReadPoint(stream));
    SetEndClipSize(ReadPoint(stream));
    SetClipModeX(ReadStreamByte(stream));
    SetClipModeY(ReadStreamByte(stream));
  }
  if (version >= 109) {
    startBlurSpan_ = ReadStreamInteger(stream);
    startBlurDelay_ = ReadStreamInteger(stream);
    endBlurSpan_ = ReadStreamInteger(stream);
    endBlurDelay_ = ReadStreamInteger(stream);
  }
}

// ---- TCustomImageFrameList -------------------------------------------------

TCustomImageFrameList::~TCustomImageFrameList() {
  // A destructor must not raise; see TRectFrameList.
  if (target_) {
    try {
      target_->ClearName(true);
    } catch (...) {
    }
  }
  target_ = nullptr;
}

void TCustomImageFrameList::ReleaseTarget() {
  if (!target_) return;
  // The field is cleared before the item is touched, so the track holds no pointer even if a later
  // call raises. The surface is detached before the name is cleared.
  TVeskObject* t = target_;
  target_ = nullptr;
  t->Invalidate();
  t->SetSurface(nullptr);
  t->ClearName(true);
}

// Defines the getter and setter pair of one start value, with the chained-track rule given above.
#define VESK_START_VALUE(Type, Name, field)                                                        \
  Type TCustomImageFrameList::GetStart##Name() const { return GetParent() ? GetParent()->GetEnd##Name() : field; } \
  void TCustomImageFrameList::SetStart##Name(Type v) {                                              \
    if (!GetParent()) field = v;                                                                     \
  }
VESK_START_VALUE(TPoint, Pos, startPos_)
VESK_START_VALUE(long double, Angle, startAngle_)
VESK_START_VALUE(long double, ZoomX, startZoomX_)
VESK_START_VALUE(long double, ZoomY, startZoomY_)
VESK_START_VALUE(int32_t, Alpha, startAlpha_)
VESK_START_VALUE(TPoint, ClipPos, startClipPos_)
VESK_START_VALUE(TPoint, ClipSize, startClipSize_)
VESK_START_VALUE(int32_t, BlurSpan, startBlurSpan_)
VESK_START_VALUE(int32_t, BlurDelay, startBlurDelay_)
#undef VESK_START_VALUE

void TCustomImageFrameList::TranslatedPositions(TPoint& p0, TPoint& p1) const {
  // Applies the same host shift as ComputeRect.
  p0 = GetStartPos();
  p1 = GetEndPos();
  if (GetFilm() && GetFilm()->GetMotion() && GetFilm()->GetFollowHost()) {
    const TPoint shift{Sub32(GetFilm()->GetAnchor().X, GetFilm()->GetOrigin().X),
                       Sub32(GetFilm()->GetAnchor().Y, GetFilm()->GetOrigin().Y)};
    p0 = {Add32(p0.X, shift.X), Add32(p0.Y, shift.Y)};
    p1 = {Add32(p1.X, shift.X), Add32(p1.Y, shift.Y)};
  }
}

TCustomImageFrameList::TImageState TCustomImageFrameList::ComputeState(int32_t step) const {
  const int32_t n = InterpolationLength();
  TImageState st{};
  // A step with no key frame, as in a track without frames, leaves KeyIndex −1 and the other
  // fields at their initial values.
  st.KeyIndex = KeyFrameIndexAt(step);
  if (st.KeyIndex < 0 || st.KeyIndex >= FrameCount()) {
    st.KeyIndex = -1;
    return st;
  }
  const TPoint cellOffset = GetFrame(st.KeyIndex)->GetOffset();
  // The drawing offset is the track's anchor minus the key frame's offset.
  st.OffsetX = Sub32(anchor_.X, cellOffset.X);
  st.OffsetY = Sub32(anchor_.Y, cellOffset.Y);
  TPoint p0, p1;
  TranslatedPositions(p0, p1);
  st.X = InterpolateInt(GetModeX(), p0.X, p1.X, step, n);
  st.Y = InterpolateInt(GetModeY(), p0.Y, p1.Y, step, n);
  st.ZoomX = InterpolateReal(zoomModeX_, GetStartZoomX(), GetEndZoomX(), step, n);
  st.ZoomY = InterpolateReal(zoomModeY_, GetStartZoomY(), GetEndZoomY(), step, n);
  const TPoint cs0 = GetStartClipSize(), cs1 = GetEndClipSize();
  const int32_t cw = InterpolateInt(GetClipModeX(), cs0.X, cs1.X, step, n);
  const int32_t ch = InterpolateInt(GetClipModeY(), cs0.Y, cs1.Y, step, n);
  // Unlike ComputeRect, this clip is a rectangle of edges: left, top, left + width, top + height.
  if (cw >= 1 && ch >= 1) {
    const TPoint cp0 = GetStartClipPos(), cp1 = GetEndClipPos();
    const int32_t cl = InterpolateInt(GetClipModeX(), cp0.X, cp1.X, step, n);
    const int32_t ct = InterpolateInt(GetClipModeY(), cp0.Y, cp1.Y, step, n);
    st.Clip = TRect{cl, ct, Add32(cl, cw), Add32(ct, ch)};
  }
  const long double a0 = GetStartAngle(), a1 = GetEndAngle();
  // Angles are eased in degrees and turned into radians, so 90 degrees becomes about 1.5708. When
  // both ends are 0, the angle stays 0 without easing.
  if (a0 != 0.0L || a1 != 0.0L)
    st.Angle = InterpolateReal(angleMode_, a0, a1, step, n) / 360.0L * (2.0L * 3.141592653589793238462643383279502884L);
  st.Alpha = InterpolateAlpha(GetStartAlpha(), GetEndAlpha(), step, n);
  const int32_t s0 = GetStartBlurSpan(), s1 = GetEndBlurSpan();
  st.BlurSpan = s0 == 0 && s1 == 0 ? 0 : InterpolateInt(0, s0, s1, step, n);
  const int32_t d0 = GetStartBlurDelay(), d1 = GetEndBlurDelay();
  st.BlurDelay = d0 == 0 && d1 == 0 ? 0 : InterpolateInt(0, d0, d1, step, n);
  return st;
}

void TCustomImageFrameList::WriteClip(TStream& stream) const {
  WritePoint(stream, GetStartClipPos());
  WritePoint(stream, GetStartClipSize());
  WritePoint(stream, GetEndClipPos());
  WritePoint(stream, GetEndClipSize());
  WriteStreamByte(stream, GetClipModeX());
  WriteStreamByte(stream, GetClipModeY());
}

void TCustomImageFrameList::ReadClip(TStream& stream) {
  SetStartClipPos(ReadPoint(stream));
  SetStartClipSize(ReadPoint(stream));
  SetEndClipPos(ReadPoint(stream));
  SetEndClipSize(ReadPoint(stream));
  SetClipModeX(ReadStreamByte(stream));
  SetClipModeY(ReadStreamByte(stream));
}

void TCustomImageFrameList::SaveToStream(TStream& stream, const std::string& folder) const {
  TCustomFrameList::SaveToStream(stream, folder);
  WritePoint(stream, anchor_);
  WritePoint(stream, GetStartPos());
  WritePoint(stream, GetEndPos());
  WriteStreamByte(stream, GetModeX());
  WriteStreamByte(stream, GetModeY());
  WriteStreamDouble(stream, static_cast<double>(GetStartAngle()));
  WriteStreamDouble(stream, static_cast<double>(GetEndAngle()));
  WriteStreamDouble(stream, static_cast<double>(GetStartZoomX()));
  WriteStreamDouble(stream, static_cast<double>(GetEndZoomX()));
  WriteStreamByte(stream, zoomModeX_);
  WriteStreamInteger(stream, GetStartAlpha());
  WriteStreamInteger(stream, GetEndAlpha());
  WriteStreamByte(stream, angleMode_);
  WriteClip(stream);
  WriteStreamDouble(stream, static_cast<double>(GetStartZoomY()));
  WriteStreamDouble(stream, static_cast<double>(GetEndZoomY()));
  WriteStreamByte(stream, zoomModeY_);
  WriteStreamInteger(stream, GetStartBlurSpan());
  WriteStreamInteger(stream, GetStartBlurDelay());
  WriteStreamInteger(stream, GetEndBlurSpan());
  WriteStreamInteger(stream, GetEndBlurDelay());
}

void TCustomImageFrameList::LoadFromStream(TStream& stream, const std::string& folder, int32_t version) {
  TCustomFrameList::LoadFromStream(stream, folder, version);
  // Read before parents are linked, so the start setters store.
  auto angle = [&]() -> long double {
    // Files before version 110 store angles as integers.
    if (version < 110) return ReadStreamInteger(stream);
    return CheckFilmReal(ReadStreamDouble(stream));
  };
  anchor_ = ReadPoint(stream);
  SetStartPos(ReadPoint(stream));
  SetEndPos(ReadPoint(stream));
  SetModeX(ReadStreamByte(stream));
  SetModeY(ReadStreamByte(stream));
  startAngle_ = angle();
  endAngle_ = angle();
  startZoomX_ = CheckFilmReal(ReadStreamDouble(stream));
  endZoomX_ = CheckFilmReal(ReadStreamDouble(stream));
  zoomModeX_ = ReadStreamByte(stream);
  startAlpha_ = ReadStreamInteger(stream);
  endAlpha_ = ReadStreamInteger(stream);
  angleMode_ = ReadStreamByte(stream);
  // Clip values are read from version 101 and blur values from 109. Before version 105 the Y zoom
  // copies the X zoom, mode included.
  if (version >= 101) ReadClip(stream);
  if (version >= 105) {
    startZoomY_ = CheckFilmReal(ReadStreamDouble(stream));
    endZoomY_ = CheckFilmReal(ReadStreamDouble(stream));
    zoomModeY_ = ReadStreamByte(stream);
  } else {
    startZoomY_ = startZoomX_;
    endZoomY_ = endZoomX_;
    zoomModeY_ = zoomModeX_;
  }
  if (version >= 109) {
    startBlurSpan_ = ReadStreamInteger(stream);
    startBlurDelay_ = ReadStreamInteger(stream);
    endBlurSpan_ = ReadStreamInteger(stream);
    endBlurDelay_ = ReadStreamInteger(stream);
  }
}

// ---- track factory ---------------------------------------------------------

std::unique_ptr<TCustomFrameList> CreateFrameList(uint8_t kind, TFilmManager* film) {
  // The kind byte read from the file picks the track class; an unknown kind raises EFilmError
  // naming it.
  switch (kind) {
    case fkImage:
      return std::make_unique<TImageFrameList>(film);
    case fkBox:
      return std::make_unique<TBoxFrameList>(film);
    case fkLabel:
      return std::make_unique<TLabelFrameList>(film);
    case fkTile:
      return std::make_unique<TTileFrameList>(film);
    case fkWipe:
      return std::make_unique<TWipeFrameList>(film);
    case fkSound:
      return std::make_unique<TSoundFrameList>(film);
    case fkParticle:
      return std::make_unique<TParticleFrameList>(film);
    case fkFire:
      return std::make_unique<TFireFrameList>(film);
    default:
      break;
  }
  throw EFilmError("Unknown film track kind " + std::to_string(kind));
}

}  // namespace vesk
