/*
 * Shifts a container's children sideways, row by row, along a moving sine wave. Tick advances
 * phase_ and refills the wave surface's Offsets table, one entry per row, and invalidates only
 * when some offset changed. Draw forwards the wave surface to the base's current surface and draws
 * each named, visible child into it under a clip cut against the target's clip. Position and size
 * setters keep the wave surface aligned with the item's screen rectangle. InvalidateRect widens
 * dirty rectangles by the amplitude so that shifted pixels are repainted.
 */
#include "items/wave.h"

#include <algorithm>

#include "base/extmath.h"
#include "base/streamfields.h"
#include "imaging/dibxwave.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"

namespace vesk {

namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

TVeskWave::TVeskWave() = default;
TVeskWave::~TVeskWave() = default;

void TVeskWave::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  wave_ = std::make_unique<TDIBXWave>();
  amplitude_ = 10;
  waveLength_ = 200;
  period_ = 2000;
}

uint8_t TVeskWave::GetCompoType() { return kind::Wave; }

TCustomDIBX* TVeskWave::GetCanvas() {
  // An amplitude of 0 means nothing is shifted. Children then draw straight onto the base's
  // canvas, and Draw takes the ordinary control path.
  if (amplitude_ != 0) return wave_.get();
  TVeskBase* base = GetBase();
  return base ? base->GetCanvas() : nullptr;
}

bool TVeskWave::GetPlaying() { return !GetPaused() && !GetSuspended(); }

// The table gets one row per pixel of height, capped at kMaxRows; rows past the cap are not drawn.
void TVeskWave::SizeSurface() { wave_->SetSize(Width, std::min(Height, kMaxRows), 0); }

void TVeskWave::PlaceSurface() {
  wave_->Left = GetScreenLeft();
  wave_->Top = GetScreenTop();
}

void TVeskWave::SetLeft(int32_t v) {
  TVeskControl::SetLeft(v);
  wave_->Left = GetScreenLeft();
}

void TVeskWave::SetTop(int32_t v) {
  TVeskControl::SetTop(v);
  wave_->Top = GetScreenTop();
}

void TVeskWave::SetWidth(int32_t v) {
  TVeskControl::SetWidth(v);
  SizeSurface();
}

void TVeskWave::SetHeight(int32_t v) {
  TVeskControl::SetHeight(v);
  SizeSurface();
}

void TVeskWave::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TVeskControl::SetBounds(left, top, width, height);
  SizeSurface();
  PlaceSurface();
}

// Both setters clamp to at least 1, because Tick divides by the period and by the wave length.
void TVeskWave::SetDelay(int32_t v) { period_ = std::max(v, 1); }
void TVeskWave::SetWaveLen(int32_t v) { waveLength_ = std::max(v, 1); }

void TVeskWave::InvalidateRect(TRect& r) {
  TVeskControl::InvalidateRect(r);
  // The sum is computed in 64 bits and saturated, so a large amplitude cannot wrap the edges.
  r.Left = scenemath::Sat(int64_t{r.Left} - amplitude_);
  r.Right = scenemath::Sat(int64_t{r.Right} + amplitude_);
}

void TVeskWave::Invalidate() {
  if (!GetVisible()) return;
  TVeskBase* base = GetBase();
  if (!base) return;
  TRect r = GetAbsoluteRect();
  // An item wholly outside its parent, or outside its own non-empty clip, marks nothing dirty.
  if (Parent && !Parent->IntersectBounds(r)) return;
  const TRect clip = GetClipRect();
  if (!IsRectEmpty(clip) && !ClipRect(r, clip)) return;
  // r is passed by reference, so a parent that widens rectangles, such as another wave, widens it
  // before it is added as dirty.
  if (Parent) Parent->InvalidateRect(r);
  base->AddDirtyRect(r);
}

bool TVeskWave::Tick() {
  TVeskBase* base = GetBase();
  // The target is refreshed on every tick as well as in Draw, so the surface never forwards to a
  // replaced base surface.
  wave_->Target = base ? base->GetSurface() : nullptr;
  const bool result = TVeskControl::Tick();
  if (GetSuspended()) return result;
  // Time is counted in 1/256 of a period, and the remainder carries to the next tick. For example,
  // with a tick time of 16 and a period of 2000, t is 4096: 2 steps, with 96 carried over.
  const int64_t t = int64_t{kTickTime} * 256 + remainder_;
  const int64_t steps = t / period_;
  remainder_ = static_cast<int32_t>(t % period_);
  if (steps == 0) return result;
  // Steps are subtracted, so the phase decreases as time passes and is wrapped back to a
  // non-negative value.
  int64_t phase = phase_ - steps;
  while (phase < 0) phase += 255;
  phase_ = static_cast<int32_t>(phase);
  const double k = kTwoPi / waveLength_;
  // This is 2π·phase/256. Each row then adds k = 2π/waveLength, so one full sine cycle spans
  // waveLength rows.
  double a = static_cast<double>(waveLength_) * phase_ / 256.0 * k;
  bool changed = false;
  for (int32_t& offset : wave_->Offsets) {
    // Each row's offset is the sine scaled by the amplitude and rounded with saturation to an
    // int32.
    const int32_t v = scenemath::RoundSat(SinExt(a) * amplitude_);
    changed |= v != offset;
    offset = v;
    a += k;
  }
  if (changed) Invalidate();
  return result;
}

void TVeskWave::Draw() {
  TVeskBase* base = GetBase();
  TCustomDIBX* s = base ? base->GetSurface() : nullptr;
  // The base's surface may have been made anew since the last tick; the
  // wave never forwards to one that is gone.
  wave_->Target = s;
  TCustomDIBX* canvas = GetCanvas();
  if (!s || !canvas) return;
  const TRect bounds = GetAbsoluteRect();
  // Two frames are drawn on the canvas around the item's bounds, a width-2 one in 0x808080 and
  // then a width-1 one in 0xC0C0C0.
  canvas->FrameRect(bounds, 2, s->ColorToPixel(0x808080));
  canvas->FrameRect(bounds, 1, s->ColorToPixel(0xC0C0C0));
  const TRect clip = s->GetClipRect();
  // The wave surface starts from the target's current clip, whichever path follows.
  wave_->RestoreClipRect(clip);
  if (canvas != wave_.get()) {
    TVeskControl::Draw();
    return;
  }
  // The wave surface's rectangles are the target's, not its own bounds
  // from (0, 0): the children's clips are cut here, against the target's
  // clip, and the target's clip is put back afterwards.
  const TRect savedTarget = s->ClipRectField();
  TRect r = bounds;
  if (ClipRect(r, clip)) {
    const std::vector<TVeskObject*>& children = GetChildren();
    for (size_t i = 0; i < children.size(); ++i) {
      TVeskObject* c = children[i];
      // Children with an empty name or that are hidden are skipped.
      if (c->GetName().empty() || !c->GetVisible()) continue;
      TRect t = r;
      const TRect k = c->GetClipRect();
      // A child with an empty clip is drawn under the item's clipped bounds. Otherwise it is drawn
      // under the intersection, and not at all if that is empty.
      if (IsRectEmpty(k) || ClipRect(t, k)) {
        wave_->ClearClipRect();
        wave_->UnionClipRect(t);
        c->Draw();
      }
    }
  }
  wave_->RestoreClipRect(clip);
  // The target's own clip field is put back, as it was before the children were drawn.
  s->RestoreClipRect(savedTarget);
}

void TVeskWave::SaveToStream(TStream& stream) {
  TVeskControl::SaveToStream(stream);
  WriteStreamInteger(stream, amplitude_);
  WriteStreamInteger(stream, waveLength_);
  WriteStreamInteger(stream, period_);
  WriteStreamString(stream, onIdle_);
  // Written in the same order LoadFromStream reads.
  WriteStreamByte(stream, paused_ ? 1 : 0);
}

void TVeskWave::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  amplitude_ = ReadStreamInteger(stream);
  // A stored length or period below 1 would divide by zero at the next tick.
  SetWaveLen(ReadStreamInteger(stream));
  SetDelay(ReadStreamInteger(stream));
  // The surface is resized and placed from the loaded bounds before the version check, so old
  // records get a usable surface too.
  SizeSurface();
  PlaceSurface();
  // Records before version 104 end here, and onIdle_ and paused_ keep their current values.
  if (version < 104) return;
  onIdle_ = ReadStreamString(stream);
  paused_ = ReadStreamByte(stream) != 0;
}

void RegisterWaveItem() {
  RegisterItemKind(kind::Wave, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskWave>(scene); });
}

}  // namespace vesk
