/*
 * Implements the particle track. Each applied frame interpolates rectangle, clip, alpha, emission
 * interval and spread, appearance area and three parameters for its step. The result is written
 * onto the film's host item when the film is a motion, or otherwise onto a TVeskParticle emitter
 * created in the scene. Tracks in a chain share the head track's emitter and read their start
 * values from their parent's end values, so the emitter belongs to the head alone. Save and load
 * use one fixed field order, and ListFiles follows motion-file sources into the films they name.
 */
#include "film/particletrack.h"

#include "base/classes.h"
#include "base/header.h"
#include "base/streamfields.h"
#include "base/vrfiles.h"
#include "film/filmmanager.h"
#include "film/filmpaths.h"
#include "film/globals.h"
#include "film/motion.h"
#include "items/particle.h"
#include "platform/sysutils.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"

namespace vesk {

namespace {

// The extension is compared in ASCII lower case, so ".VMX" also counts as a motion file.
bool IsMotionFile(const std::string& name) { return AnsiLowerCaseAscii(ExtractFileExt(name)) == ".vmx"; }

}  // namespace

// Starts with a single box key frame; when there is a film, the start and end size are the film's
// screen size.
TParticleFrameList::TParticleFrameList(TFilmManager* film) : TRectFrameList(film) {
  AddFrame(std::make_unique<TBoxFrame>(this));
  if (film) {
    SetStartWidth(film->GetWidth());
    SetStartHeight(film->GetHeight());
    SetEndWidth(film->GetWidth());
    SetEndHeight(film->GetHeight());
  }
}

// Only the emitter's particle parameter block is released in this body, and only when the target
// really is a particle emitter.
TParticleFrameList::~TParticleFrameList() {
  if (auto* emitter = dynamic_cast<TVeskParticle*>(target_)) emitter->FreeParticleParam();
}

TFrameDescriptor TParticleFrameList::GetDescriptor() const {
  return MakeDescriptorBits(
      {{2, 3}, {12, 13}, {15, 16}, {18, 22}, {25, 26}, {29, 29}, {51, 60}, {65, 65}, {71, 92}, {99, 99}});
}

TParticleFrameList* TParticleFrameList::ChainHead() const {
  return ChainHeadOf(const_cast<TParticleFrameList*>(this));
}

// Assigning the same name keeps the current emitter; a different name drops it.
void TParticleFrameList::SetSource(const std::string& name) {
  if (name == source_) return;
  source_ = name;
  ReleaseTarget();
}

// A chained track keeps no emitter of its own: this call releases any emitter it had and returns
// the head's target.
TVeskObject* TParticleFrameList::GetEmitter() {
  TParticleFrameList* head = ChainHead();
  if (head != this) ReleaseTarget();
  return head->target_;
}

// The emitter is always stored on the head, so every track of a chain drives one object. The
// result is null when the head has no film or the film has no scene. The name is made unique from
// the film's display prefix.
TVeskObject* TParticleFrameList::CreateTarget() {
  TParticleFrameList* head = ChainHead();
  if (head->target_) return head->target_;
  TVeskBaseList* scene = head->GetFilm() ? head->GetFilm()->GetScene() : nullptr;
  if (!scene) return nullptr;
  head->target_ = NewSceneItem<TVeskParticle>(scene, scene->MakeUniqueName(DisplayObjectPrefix(*head->GetFilm())));
  return head->target_;
}

// ---- start values ------------------------------------------------------------

#define VESK_PARTICLE_START(Type, Name, field)                               \
  Type TParticleFrameList::GetStart##Name() const {                          \
    if (auto* p = dynamic_cast<const TParticleFrameList*>(GetParent()))      \
      return p->GetEnd##Name();                                              \
    return field;                                                            \
  }                                                                          \
  void TParticleFrameList::SetStart##Name(Type v) {                          \
    if (!GetParent()) field = v;                                             \
  }
// A chained track's start getter reads its parent's end, and its start setter is ignored while a
// parent exists. A track's start therefore cannot drift from the previous track's end.
VESK_PARTICLE_START(int32_t, Interval, startInterval_)
VESK_PARTICLE_START(int32_t, Spread, startSpread_)
VESK_PARTICLE_START(TPoint, Area, startArea_)
VESK_PARTICLE_START(TPoint, AreaSize, startAreaSize_)
#undef VESK_PARTICLE_START

int32_t TParticleFrameList::GetStartAlpha() const { return GetParent() ? GetParent()->GetEndAlpha() : startAlpha_; }
// Alpha reads the end of any parent, not only a particle parent; the value is stored only on an
// unchained track.
void TParticleFrameList::SetStartAlpha(int32_t v) {
  if (!GetParent()) startAlpha_ = v;
}

// An index outside 0..2 yields 0 instead of reading past the array.
long double TParticleFrameList::GetStartParam(int32_t i) const {
  if (i < 0 || i > 2) return 0.0L;
  if (auto* p = dynamic_cast<const TParticleFrameList*>(GetParent())) return p->GetEndParam(i);
  return startParams_[static_cast<size_t>(i)];
}

// An out-of-range index, or a call on a chained track, is ignored without notice.
void TParticleFrameList::SetStartParam(int32_t i, long double v) {
  if (i >= 0 && i <= 2 && !GetParent()) startParams_[static_cast<size_t>(i)] = v;
}

long double TParticleFrameList::GetEndParam(int32_t i) const {
  return i < 0 || i > 2 ? 0.0L : endParams_[static_cast<size_t>(i)];
}

void TParticleFrameList::SetEndParam(int32_t i, long double v) {
  if (i >= 0 && i <= 2) endParams_[static_cast<size_t>(i)] = v;
}

// ---- apply -------------------------------------------------------------------

TParticleFrameList::TParticleState TParticleFrameList::ComputeState(int32_t step) const {
  // The step counts from the track's start; ApplyFrame passes the frame minus GetStart().
  const int32_t n = InterpolationLength();
  const TRectState r = ComputeRect(step);
  TParticleState st{};
  st.Left = ClampCoord(r.Left);
  st.Top = ClampCoord(r.Top);
  // Width and height are inclusive edge distances: Left 10 and Right 19 give a width of 10.
  st.Width = ClampCoord(Add32(Sub32(r.Right, r.Left), 1));
  st.Height = ClampCoord(Add32(Sub32(r.Bottom, r.Top), 1));
  // The clip rectangle holds left, top, width and height in its four fields, as TParticleState
  // describes.
  st.Clip = TRect{ClampCoord(r.Clip.Left), ClampCoord(r.Clip.Top), ClampCoord(r.Clip.Right),
                  ClampCoord(r.Clip.Bottom)};
  st.Interval = InterpolateInt(0, GetStartInterval(), GetEndInterval(), step, n);
  st.Spread = InterpolateInt(0, GetStartSpread(), GetEndSpread(), step, n);
  // The base interval drops by half the spread; integer division makes a spread of 1 lower it by
  // 0. Interval 100 with spread 20 gives a base of 90, and ApplyFrame stores the 20 as
  // IntervalRange.
  st.Interval = Sub32(st.Interval, st.Spread / 2);
  const TPoint a0 = GetStartArea(), a1 = GetEndArea();
  // Only the area position follows its own curve modes; sizes and parameters interpolate with mode
  // 0.
  st.AreaLeft = InterpolateInt(areaModeX_, a0.X, a1.X, step, n);
  st.AreaTop = InterpolateInt(areaModeY_, a0.Y, a1.Y, step, n);
  const TPoint s0 = GetStartAreaSize(), s1 = GetEndAreaSize();
  st.AreaWidth = InterpolateInt(0, s0.X, s1.X, step, n);
  st.AreaHeight = InterpolateInt(0, s0.Y, s1.Y, step, n);
  for (int32_t i = 0; i < 3; ++i) st.Params[i] = InterpolateReal(0, GetStartParam(i), GetEndParam(i), step, n);
  st.Alpha = InterpolateAlpha(GetStartAlpha(), GetEndAlpha(), step, n);
  return st;
}

bool TParticleFrameList::ApplyFrame(int32_t n) {
  TFilmManager* film = GetFilm();
  // In motion mode the state goes onto the film's host item, and no emitter is created.
  const bool motion = film && film->GetMotion();
  if (!InSpan(n)) {
    // The last track of a chain decides when the emitter goes: only once
    // the frame has left the whole chain.
    if (!motion && !GetChild()) {
      TParticleFrameList* head = ChainHead();
      // Only the last track of the chain releases, and only outside the whole chain. With a head
      // at 0 and this track ending at 200, frame 250 releases, but a frame inside an earlier track
      // does not.
      if (n < head->GetStart() || n >= GetEnd()) head->ReleaseTarget();
    }
    return false;
  }
  // The emitter is created or reused before the state is applied, so the first in-span frame of a
  // chain sets it up.
  if (!motion) CreateTarget();
  const TParticleState st = ComputeState(Sub32(n, GetStart()));
  if (motion) {
    TVeskObject* host = film->GetHostItem();
    // The result is true even without a host, because the frame was inside the span.
    if (!host) return true;
    host->SetPlusX(st.Left);
    host->SetPlusY(st.Top);
    host->SetWidth(st.Width);
    host->SetHeight(st.Height);
    // The host's order is offset from the order the motion recorded on its first tick.
    host->SetOrder(Add32(film->GetHostOrder(), GetOrder()));
    host->SetAlpha(st.Alpha);
    host->SetClipLeft(st.Clip.Left);
    host->SetClipTop(st.Clip.Top);
    host->SetClipWidth(st.Clip.Right);
    host->SetClipHeight(st.Clip.Bottom);
    return true;
  }
  // The emitter is looked up through the head, so a chained track drives the same emitter; a
  // failed cast means none could be made.
  TVeskObject* item = GetEmitter();
  auto* emitter = dynamic_cast<TVeskParticle*>(item);
  if (!emitter) return true;  // no scene to draw into
  TVeskObject* parent = film->GetOwnerItem();
  // Without an owner item, the emitter is placed under the scene base chosen by TargetBaseIndex.
  if (!parent) parent = film->GetScene()->GetBase(TargetBaseIndex());
  emitter->SetParent(parent);
  emitter->SetBounds(st.Left, st.Top, st.Width, st.Height);
  emitter->SetOrder(GetOrder());
  emitter->SetAlpha(st.Alpha);
  emitter->SetSource(source_);
  emitter->SetPictureSource(pictureSource_);
  emitter->SetPartMotion(partMotion_);
  emitter->SetIndex(index_);
  for (int32_t i = 0; i < 3; ++i) emitter->SetParam(i, st.Params[i]);
  // Emission values go straight into the emitter's parameter block rather than through setters.
  TVeskParticleParam& param = emitter->GetParticleParam();
  param.AppearLeft = st.AreaLeft;
  param.AppearTop = st.AreaTop;
  param.LeftRange = st.AreaWidth;
  param.TopRange = st.AreaHeight;
  param.Interval = st.Interval;
  param.IntervalRange = st.Spread;
  emitter->SetClipLeft(st.Clip.Left);
  emitter->SetClipTop(st.Clip.Top);
  emitter->SetClipWidth(st.Clip.Right);
  emitter->SetClipHeight(st.Clip.Bottom);
  return true;
}

void TParticleFrameList::ListFiles(TStringList& list) const {
  // Only a name not yet listed is read: motion files naming each other (or
  // themselves) are each read once, and a chain of them stops at the
  // motions' nesting depth.
  if (!GlobalFileManager || !GlobalFileManager->FileExists(source_) || list.IndexOf(source_) >= 0) return;
  list.Add(source_);
  if (!IsMotionFile(source_)) return;
  TMotionNestingGuard guard;
  TFilmManager motion;
  // This temporary film serves only to list its files and is discarded when the method returns.
  motion.SetSkipPrepare(true);
  motion.LoadFromFile(source_);
  motion.ListFiles(list);
}

// ---- film record -------------------------------------------------------------

void TParticleFrameList::SaveToStream(TStream& stream, const std::string& folder) const {
  // The field order here must match LoadFromStream exactly.
  TCustomFrameList::SaveToStream(stream, folder);
  // The path is stored relative to the folder, and an empty source stays empty.
  WriteStreamString(stream, source_.empty() ? std::string() : MakeRelativePath(source_, folder));
  WriteStreamByte(stream, partMotion_);
  WriteStreamInteger(stream, index_);
  // Start values are written through the getters, so a chained track saves its parent's end values
  // as its own start.
  WriteStreamInteger(stream, GetStartInterval());
  WriteStreamInteger(stream, GetEndInterval());
  WriteStreamInteger(stream, GetStartSpread());
  WriteStreamInteger(stream, GetEndSpread());
  WritePoint(stream, GetStartArea());
  WritePoint(stream, GetEndArea());
  WritePoint(stream, GetStartAreaSize());
  WritePoint(stream, GetEndAreaSize());
  WriteStreamByte(stream, areaModeX_);
  WriteStreamByte(stream, areaModeY_);
  // The parameters are narrowed from long double to double for storage.
  for (int32_t i = 0; i < 3; ++i) WriteStreamDouble(stream, static_cast<double>(GetStartParam(i)));
  for (int32_t i = 0; i < 3; ++i) WriteStreamDouble(stream, static_cast<double>(GetEndParam(i)));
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
  WriteStreamInteger(stream, GetStartAlpha());
  WriteStreamInteger(stream, GetEndAlpha());
  // Motion files are written at a version before the flag.
  if (!GetFilm() || GetFilm()->GetKind() != fmMotion) WriteStreamByte(stream, pictureSource_ ? 1 : 0);
}

void TParticleFrameList::LoadFromStream(TStream& stream, const std::string& folder, int32_t version) {
  TCustomFrameList::LoadFromStream(stream, folder, version);
  // Read before parents are linked, so the start setters store.
  const std::string stored = ReadStreamString(stream);
  // A stored relative path is expanded against the film's folder; an empty name stays empty.
  source_ = stored.empty() ? std::string() : ExpandFilmPath(stored, folder);
  partMotion_ = ReadStreamByte(stream);
  index_ = ReadStreamInteger(stream);
  startInterval_ = ReadStreamInteger(stream);
  endInterval_ = ReadStreamInteger(stream);
  startSpread_ = ReadStreamInteger(stream);
  endSpread_ = ReadStreamInteger(stream);
  startArea_ = ReadPoint(stream);
  endArea_ = ReadPoint(stream);
  startAreaSize_ = ReadPoint(stream);
  endAreaSize_ = ReadPoint(stream);
  areaModeX_ = ReadStreamByte(stream);
  areaModeY_ = ReadStreamByte(stream);
  for (long double& v : startParams_) v = CheckFilmReal(ReadStreamDouble(stream));
  for (long double& v : endParams_) v = CheckFilmReal(ReadStreamDouble(stream));
  // The rectangle and clip fields go through the base class setters, in the same order
  // SaveToStream writes them.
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
  startAlpha_ = ReadStreamInteger(stream);
  endAlpha_ = ReadStreamInteger(stream);
  // Films before version 112 carry no flag; for them it is true unless the source is a motion
  // file.
  pictureSource_ = version >= 112 ? ReadStreamByte(stream) != 0 : !IsMotionFile(source_);
}

}  // namespace vesk
