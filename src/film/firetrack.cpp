/*
 * Drives a fire item from a fire track: at each frame it eases the place, surface size, zoom and
 * clip between start and end values and pushes them, with a fixed power, to a scene item or, in a
 * motion, to the host item. Tracks chained through fire-track parents share the head's single
 * item, created lazily by CreateTarget. GetFireItem makes the tracks between this one and the head
 * release any item they hold. The last track of a chain frees the head's item once the frame
 * leaves the chain. Start values of a chained track come from its parent's end values, both when
 * drawn and when saved.
 */
#include "film/firetrack.h"

#include "base/header.h"
#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "items/fire.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"

namespace vesk {

TFireFrameList::TFireFrameList(TFilmManager* film) : TRectFrameList(film) {
  AddFrame(std::make_unique<TBoxFrame>(this));
  // The default size is a quarter of the film's width (0 without a film) by 30. The start setters
  // store these values because a new track has no parent yet.
  const int32_t width = film ? film->GetWidth() / 4 : 0;
  SetStartWidth(width);
  SetEndWidth(width);
  SetStartHeight(30);
  SetEndHeight(30);
}

TFrameDescriptor TFireFrameList::GetDescriptor() const {
  return MakeDescriptorBits({{2, 3}, {12, 16}, {19, 26}, {51, 60}, {68, 70}, {93, 93}});
}

// A chained track starts at its parent's end zoom, so the flames keep their scale across tracks.
// Its own start field is neither read nor written while it has a parent.
long double TFireFrameList::GetStartZoomX() const { return GetParent() ? GetParent()->GetEndZoomX() : startZoomX_; }
void TFireFrameList::SetStartZoomX(long double v) {
  if (!GetParent()) startZoomX_ = v;
}
long double TFireFrameList::GetStartZoomY() const { return GetParent() ? GetParent()->GetEndZoomY() : startZoomY_; }
void TFireFrameList::SetStartZoomY(long double v) {
  if (!GetParent()) startZoomY_ = v;
}

const TFireFrameList* TFireFrameList::ChainHead() const { return ChainHeadOf(this); }
TFireFrameList* TFireFrameList::ChainHead() { return ChainHeadOf(this); }

TVeskObject* TFireFrameList::GetFireItem() {
  TFireFrameList* t = this;
  // Walks up through fire-track parents only, and each track passed releases any item it holds, so
  // that only the head's item stays on the scene. The walk stops at a parent of another kind.
  while (auto* parent = dynamic_cast<TFireFrameList*>(t->GetParent())) {
    t->ReleaseTarget();
    t = parent;
  }
  return t->target_;
}

TVeskObject* TFireFrameList::CreateTarget() {
  TFireFrameList* head = ChainHead();
  // Every track of the chain draws into the head's item. The item is made once, named with the
  // film's prefix and made unique within the scene.
  if (head->target_) return head->target_;
  TVeskBaseList* scene = GetFilm() ? GetFilm()->GetScene() : nullptr;
  if (!scene) return nullptr;
  head->target_ = NewSceneItem<TVeskFire>(scene, scene->MakeUniqueName(DisplayObjectPrefix(*GetFilm())));
  return head->target_;
}

TFireFrameList::TFireState TFireFrameList::ComputeState(int32_t step) const {
  // Only the left and top of the eased rectangle are used. The surface size is eased straight from
  // the start and end widths and heights with the position modes, and the zoom with the zoom
  // modes.
  const int32_t n = InterpolationLength();
  const TRectState r = ComputeRect(step);
  TFireState st{};
  st.X = r.Left;
  st.Y = r.Top;
  st.Width = InterpolateInt(GetModeX(), GetStartWidth(), GetEndWidth(), step, n);
  st.Height = InterpolateInt(GetModeY(), GetStartHeight(), GetEndHeight(), step, n);
  st.ZoomX = InterpolateReal(zoomModeX_, GetStartZoomX(), GetEndZoomX(), step, n);
  st.ZoomY = InterpolateReal(zoomModeY_, GetStartZoomY(), GetEndZoomY(), step, n);
  st.Clip = r.Clip;
  return st;
}

bool TFireFrameList::ApplyFrame(int32_t n) {
  TFilmManager* film = GetFilm();
  const bool motion = film && film->GetMotion();
  if (!InSpan(n)) {
    // Only the last track of a chain lets the item go, and only once the
    // frame has left the whole chain.
    if (!motion && !GetChild()) {
      TFireFrameList* head = ChainHead();
      // Example: the head starts at 0 and this last track ends at 120. At frame 130 or −5 the item
      // goes, but at frame 30, inside an earlier track's span, it stays.
      if (n < head->GetStart() || n >= GetEnd()) head->ReleaseTarget();
    }
    return false;
  }
  // The head's item is made before GetFireItem reads it.
  if (!motion) CreateTarget();
  // The step counts from the track's own start, e.g. frame 75 of a track starting at 60 is step
  // 15, wrapping in 32 bits.
  const TFireState st = ComputeState(Sub32(n, GetStart()));
  TVeskObject* item = nullptr;
  if (!motion) {
    item = GetFireItem();
    if (!item) return true;  // no scene to draw into
    TVeskObject* parent = film->GetOwnerItem();
    // Without an owner item, the item hangs on scene base 0 or 1, chosen by TargetBaseIndex from
    // the wipes that ended by this track's start.
    if (!parent) parent = film->GetScene()->GetBase(TargetBaseIndex());
    item->SetParent(parent);
    item->SetOrder(GetOrder());
    item->SetLeft(st.X);
    item->SetTop(st.Y);
  } else {
    // In a motion the host item is driven instead: its order is offset from the host's, and the
    // position is applied as an offset rather than a place.
    item = film->GetHostItem();
    if (!item) return true;
    item->SetOrder(Add32(film->GetHostOrder(), GetOrder()));
    item->SetPlusX(st.X);
    item->SetPlusY(st.Y);
  }
  item->SetOrigWidth(st.Width);
  item->SetOrigHeight(st.Height);
  item->SetFloatZoomX(st.ZoomX);
  item->SetFloatZoomY(st.ZoomY);
  item->SetPower(power_);
  item->SetClipLeft(st.Clip.Left);
  item->SetClipTop(st.Clip.Top);
  // The state packs the clip width and height into Right and Bottom, so they pass on unchanged.
  item->SetClipWidth(st.Clip.Right);
  item->SetClipHeight(st.Clip.Bottom);
  return true;
}

// Start values are written through the getters, so a chained track stores its parent's end values.
// The field order must match LoadFromStream.
void TFireFrameList::SaveToStream(TStream& stream, const std::string& folder) const {
  TCustomFrameList::SaveToStream(stream, folder);
  WritePoint(stream, GetStartPos());
  WritePoint(stream, GetEndPos());
  WriteStreamByte(stream, GetModeX());
  WriteStreamByte(stream, GetModeY());
  WriteStreamInteger(stream, GetStartWidth());
  WriteStreamInteger(stream, GetStartHeight());
  WriteStreamInteger(stream, GetEndWidth());
  WriteStreamInteger(stream, GetEndHeight());
  WritePoint(stream, GetStartClipPos());
  WritePoint(stream, GetStartClipSize());
  WritePoint(stream, GetEndClipPos());
  WritePoint(stream, GetEndClipSize());
  WriteStreamByte(stream, GetClipModeX());
  WriteStreamByte(stream, GetClipModeY());
  WriteStreamDouble(stream, static_cast<double>(GetStartZoomX()));
  WriteStreamDouble(stream, static_cast<double>(GetStartZoomY()));
  WriteStreamDouble(stream, static_cast<double>(GetEndZoomX()));
  WriteStreamDouble(stream, static_cast<double>(GetEndZoomY()));
  WriteStreamByte(stream, zoomModeX_);
  WriteStreamByte(stream, zoomModeY_);
  WriteStreamInteger(stream, power_);
}

void TFireFrameList::LoadFromStream(TStream& stream, const std::string& folder, int32_t version) {
  TCustomFrameList::LoadFromStream(stream, folder, version);
  // Read before parents are linked, so the start setters store.
  SetStartPos(ReadPoint(stream));
  SetEndPos(ReadPoint(stream));
  SetModeX(ReadStreamByte(stream));
  SetModeY(ReadStreamByte(stream));
  SetStartWidth(ReadStreamInteger(stream));
  SetStartHeight(ReadStreamInteger(stream));
  SetEndWidth(ReadStreamInteger(stream));
  SetEndHeight(ReadStreamInteger(stream));
  SetStartClipPos(ReadPoint(stream));
  SetStartClipSize(ReadPoint(stream));
  SetEndClipPos(ReadPoint(stream));
  SetEndClipSize(ReadPoint(stream));
  SetClipModeX(ReadStreamByte(stream));
  SetClipModeY(ReadStreamByte(stream));
  // Zoom values go straight into the fields; a NaN or infinite value raises EFilmError.
  startZoomX_ = CheckFilmReal(ReadStreamDouble(stream));
  startZoomY_ = CheckFilmReal(ReadStreamDouble(stream));
  endZoomX_ = CheckFilmReal(ReadStreamDouble(stream));
  endZoomY_ = CheckFilmReal(ReadStreamDouble(stream));
  zoomModeX_ = ReadStreamByte(stream);
  zoomModeY_ = ReadStreamByte(stream);
  power_ = ReadStreamInteger(stream);
}

}  // namespace vesk
