#include "items/box.h"

#include <cmath>

#include "base/lists.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "platform/sysutils.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/motionlink.h"
#include "scene/padorovariants.h"
#include "scene/scenemath.h"

namespace vesk {

TVeskBox::TVeskBox() = default;

TVeskBox::~TVeskBox() { Invalidate(); }

void TVeskBox::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  alpha_ = 255;
}

uint8_t TVeskBox::GetCompoType() { return kind::Box; }

void TVeskBox::SetBorderWidth(int32_t v) {
  if (v == borderWidth_) return;
  borderWidth_ = v;
  Invalidate();
}

void TVeskBox::SetBorderColor(TColor v) {
  if (v == borderColor_) return;
  borderColor_ = v;
  Invalidate();
}

void TVeskBox::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

void TVeskBox::SetSource(const std::string& name) {
  if (name == source_) return;
  source_ = name;
  if (Motion) {
    Motion->SetHost(nullptr);
    Motion.reset();
  }
  if (AnsiLowerCaseAscii(ExtractFileExt(name)) == ".vmx") LoadMotion(name);
}

void TVeskBox::SetRepeat(bool v) {
  if (v && !motionPaused_ && Motion && !Motion->GetFinished()) Motion->Reset();
  motionPaused_ = v;
}

void TVeskBox::SetBlurSpan(int32_t v) {
  if (v == trailInterval_) return;
  trailInterval_ = v;
  trailTimer_ = 0;
  RememberTrailGeometry();
}

void TVeskBox::RememberTrailGeometry() {
  lastLeft_ = Left;
  lastTop_ = Top;
  lastWidth_ = Width;
  lastHeight_ = Height;
  lastBorderWidth_ = borderWidth_;
}

void TVeskBox::Draw() {
  TCustomDIBX* canvas = GetCanvas();
  if (!GetVisible() || !canvas || alpha_ <= 0 || alpha_ >= 512) return;
  BeforeDraw();
  const TRect r = GetAbsoluteRect();
  const int32_t alpha = alpha_;
  // Below 255 blends, 255 copies, above adds the colour scaled by alpha - 256.
  auto fill = [&](const TRect& rect, TColor c) {
    if (alpha < 255)
      canvas->FillRectAlpha(rect, canvas->ColorToPixel(c), alpha);
    else if (alpha == 255)
      canvas->FillRect(rect, canvas->ColorToPixel(c));
    else
      canvas->FillRectAdd(rect, canvas->ColorToPixel(ScaleColor(c, alpha - 256)));
  };
  auto frame = [&](const TRect& rect, int32_t width, TColor c) {
    if (alpha < 255)
      canvas->FrameRectAlpha(rect, width, canvas->ColorToPixel(c), alpha);
    else if (alpha == 255)
      canvas->FrameRect(rect, width, canvas->ColorToPixel(c));
    else
      canvas->FrameRectAdd(rect, width, canvas->ColorToPixel(ScaleColor(c, alpha - 256)));
  };
  const TColor colour = GetColor();
  const int32_t bw = borderWidth_;
  if (bw < 1) {
    if (colour >= 0) fill(r, colour);
  } else {
    if (borderColor_ >= 0) frame(r, bw, borderColor_);
    if (colour >= 0) {
      const int64_t w = static_cast<int64_t>(r.Width()) - 2 * static_cast<int64_t>(bw);
      const int64_t h = static_cast<int64_t>(r.Height()) - 2 * static_cast<int64_t>(bw);
      if (w > 0 && h > 0)
        fill(Bounds(r.Left + bw, r.Top + bw, static_cast<int32_t>(w), static_cast<int32_t>(h)), colour);
    }
  }
  AfterDraw();
  TVeskControl::Draw();
}

bool TVeskBox::Tick() {
  const bool result = TVeskControl::Tick();
  if (trailInterval_ <= 0 || trailLifetime_ <= 0) return result;
  trailTimer_ += kTickTime;
  if (trailTimer_ < trailInterval_) return result;
  trailTimer_ = 0;
  if (Left == lastLeft_ && Top == lastTop_ && Width == lastWidth_ && Height == lastHeight_ &&
      borderWidth_ == lastBorderWidth_)
    return result;
  TVeskBaseList* scene = GetScene();
  if (scene) {
    auto* copy = NewSceneItem<TVeskBlurBox>(GetOwner());
    copy->SetName(scene->MakeUniqueName(GetName()));
    copy->SetParent(GetParent());
    copy->SetOrder(scenemath::Sat(int64_t{GetOrder()} - 1));
    copy->SetBounds(Left, Top, Width, Height);
    copy->SetColor(GetColor());
    copy->SetBorderWidth(borderWidth_);
    copy->SetBorderColor(borderColor_);
    copy->SetStartAlpha(alpha_ / 2);
    copy->SetDelay(trailLifetime_);
  }
  RememberTrailGeometry();
  return result;
}

void TVeskBox::SaveToStream(TStream& stream) {
  TVeskControl::SaveToStream(stream);
  WriteStreamInteger(stream, borderWidth_);
  WriteStreamInteger(stream, borderColor_);
  WriteStreamInteger(stream, alpha_);
  WriteStreamString(stream, onIdle_);
  WriteStreamString(stream, source_);
  WriteStreamByte(stream, motionPaused_ ? 1 : 0);
  WriteStreamByte(stream, autoScrap_ ? 1 : 0);
  WriteStreamString(stream, onPlayEnd_);
  WriteStreamByte(stream, paused_ ? 1 : 0);
  WriteStreamByte(stream, ShowFrame ? 1 : 0);
  WriteStreamInteger(stream, trailInterval_);
  WriteStreamInteger(stream, trailLifetime_);
}

void TVeskBox::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  borderWidth_ = ReadStreamInteger(stream);
  borderColor_ = ReadStreamInteger(stream);
  alpha_ = ReadStreamInteger(stream);
  if (version >= 104) {
    onIdle_ = ReadStreamString(stream);
    SetSource(ReadStreamString(stream));
    motionPaused_ = ReadStreamByte(stream) != 0;
    autoScrap_ = ReadStreamByte(stream) != 0;
    onPlayEnd_ = ReadStreamString(stream);
    paused_ = ReadStreamByte(stream) != 0;
    ShowFrame = ReadStreamByte(stream) != 0;
  }
  if (version >= 140) {
    trailInterval_ = ReadStreamInteger(stream);
    trailLifetime_ = ReadStreamInteger(stream);
  }
}

void TVeskBox::BuildFillRects() {
  const TColor colour = GetColor();
  if (!GetVisible() || alpha_ < 1 || alpha_ > 511) return;
  if (colour < 0 && (borderWidth_ < 1 || borderColor_ < 0)) return;
  const TRect r = GetAbsoluteRect();
  const int32_t bw = borderWidth_;
  // A border width read from a film can be anything; edges stop at the
  // ends of the integer range instead of wrapping.
  auto plus = [bw](int32_t edge) { return scenemath::Sat(int64_t{edge} + bw); };
  auto minus = [bw](int32_t edge) { return scenemath::Sat(int64_t{edge} - bw); };
  std::vector<TRect> rects;
  if (colour < 0) {
    // The border alone.
    rects.push_back(TRect{r.Left, r.Top, r.Right, plus(r.Top)});
    rects.push_back(TRect{r.Left, minus(r.Bottom), r.Right, r.Bottom});
    if (static_cast<int64_t>(r.Height()) > 2 * static_cast<int64_t>(bw)) {
      rects.push_back(TRect{r.Left, r.Top, plus(r.Left), r.Bottom});
      rects.push_back(TRect{minus(r.Right), r.Top, r.Right, r.Bottom});
    }
  } else if (bw >= 1 && borderColor_ < 0) {
    rects.push_back(TRect{plus(r.Left), plus(r.Top), minus(r.Right), minus(r.Bottom)});
  } else {
    rects.push_back(r);
  }
  TClipData* record = AddClipData(fillRecords_);
  if (alpha_ == 255)
    for (const TRect& q : rects) record->AddOpaqueRect(q);
  for (const TRect& q : rects) record->AddRect(q);
}

bool TVeskBlurBox::Tick() {
  const bool result = TVeskBox::Tick();
  age_ += kTickTime;
  if (age_ >= lifetime_) return true;
  const long double fade = static_cast<long double>(age_) / lifetime_ * (startAlpha_ % 256);
  SetAlpha(startAlpha_ - static_cast<int32_t>(std::nearbyint(fade)));
  return result;
}

void RegisterBoxItem() {
  RegisterItemKind(kind::Box, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskBox>(scene); });
}

}  // namespace vesk
