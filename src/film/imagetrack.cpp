/*
 * Turns a cached animation into a track whose key frames are its cells, and shows them on a
 * picture item or on a motion's host. TImageFrame exposes one cell's picture, mask, transparent
 * colour, size, offset and duration in film frames. TImageFrameList fetches the animation from
 * GlobalQuibCache and stays a user of that cache item until Clear. On each film frame ApplyFrame
 * checks the span, makes or releases the display object and passes the computed state to
 * ApplyState. Loading stores only the path, so Prepare must follow it.
 */
#include "film/imagetrack.h"

#include <cmath>

#include "base/classes.h"
#include "base/streamfields.h"
#include "base/vrfiles.h"
#include "film/filmmanager.h"
#include "film/filmpaths.h"
#include "film/globals.h"
#include "imaging/dibx.h"
#include "items/image.h"
#include "items/quibcollection.h"
#include "scene/basellist.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"

namespace vesk {

using scenemath::RoundSat;

// ---- TImageFrame ---------------------------------------------------------------

TCustomDIBX* TImageFrame::GetPicture() const { return cell_ ? cell_->GetImage() : nullptr; }
TCustomDIBX* TImageFrame::GetMask() const { return cell_ ? cell_->GetMask() : nullptr; }
TColor TImageFrame::GetTransColor() const { return cell_ ? cell_->TransColor : -1; }

int32_t TImageFrame::GetWidth() const {
  TCustomDIBX* p = GetPicture();
  return p ? p->GetWidth() : 0;
}

int32_t TImageFrame::GetHeight() const {
  TCustomDIBX* p = GetPicture();
  return p ? p->GetHeight() : 0;
}

TPoint TImageFrame::GetOffset() const { return cell_ ? TPoint{cell_->OffsetX, cell_->OffsetY} : TPoint{}; }

// The delay is divided by the film frame time and rounded with saturation; a missing cell, or a
// delay that rounds to 0 frames, still lasts 1 frame.
int32_t TImageFrame::GetDuration() const {
  if (!cell_) return 1;
  const int32_t frames = RoundSat(cell_->Delay / static_cast<long double>(TFilmManager::kFrameTime));
  return frames == 0 ? 1 : frames;
}

// ---- TImageFrameList ----------------------------------------------------------------

TImageFrameList::~TImageFrameList() {
  // Calls this class's Clear so the cache item is handed back; exceptions are dropped because a
  // destructor must not throw.
  try {
    TImageFrameList::Clear();
  } catch (...) {
  }
}

void TImageFrameList::Clear() {
  TCustomFrameList::Clear();
  // cached_ is emptied before RemoveUser, so a Clear reached again from inside that call finds
  // nothing to remove.
  if (cached_) {
    TQuibItem* item = cached_;
    cached_ = nullptr;
    item->RemoveUser(this);
  }
}

// An unchanged name returns at once; a new one releases the display object before the cells are
// fetched.
void TImageFrameList::SetSource(const std::string& name) {
  if (name == fileName_) return;
  fileName_ = name;
  ReleaseTarget();
  FetchSource(name);
}

void TImageFrameList::FetchSource(const std::string& name) {
  const int32_t length = GetLength();
  Clear();
  int32_t duration = 0;
  // With no cache the list stays empty and a stored length below 1 becomes 0.
  if (GlobalQuibCache) {
    cached_ = GlobalQuibCache->GetItem(this, name, false, false);
    firstWidth_ = cached_->GetWidth();
    firstHeight_ = cached_->GetHeight();
    for (int32_t i = 0; i < cached_->GetFrameCount(); ++i) {
      auto frame = std::make_unique<TImageFrame>(this, cached_->GetFrame(i));
      // Cells of 2, 1 and 3 frames give a duration of 6: a stored length of 0 becomes 6, while a
      // stored 20 stays 20 and the 6-frame loop repeats.
      duration = Add32(duration, frame->GetDuration());
      AddFrame(std::move(frame));
    }
  }
  // A stored length of 0 would keep the track out of every frame: it plays
  // the animation once instead.
  SetLength(length >= 1 ? length : duration);
  SetLoopLength(duration);
}

// Emptying fileName_ defeats SetSource's same-name return, so the cells are fetched again.
void TImageFrameList::Prepare() {
  const int32_t length = GetLength();
  const std::string name = fileName_;
  fileName_.clear();
  SetSource(name);
  if (length >= 1) SetLength(length);
}

void TImageFrameList::ListFiles(TStringList& list) const {
  if (GlobalFileManager && GlobalFileManager->FileExists(fileName_) && list.IndexOf(fileName_) < 0)
    list.Add(fileName_);
}

TVeskObject* TImageFrameList::CreateTarget() {
  if (target_) return target_;
  TVeskBaseList* scene = GetFilm() ? GetFilm()->GetScene() : nullptr;
  if (!scene) return nullptr;
  target_ = NewTargetItem(scene, scene->MakeUniqueName(DisplayObjectPrefix(*GetFilm())));
  return target_;
}

TVeskObject* TImageFrameList::NewTargetItem(TVeskBaseList* scene, const std::string& name) {
  return NewSceneItem<TVeskImage>(scene, name);
}

TVeskObject* TImageFrameList::StateTarget() const {
  TFilmManager* film = GetFilm();
  if (!film) return nullptr;
  return film->GetMotion() ? film->GetHostItem() : target_;
}

bool TImageFrameList::ApplyFrame(int32_t n) {
  TFilmManager* film = GetFilm();
  const bool motion = film && film->GetMotion();
  if (!InSpan(n)) {
    if (!motion) ReleaseTarget();
    return false;
  }
  if (!motion) CreateTarget();
  // The step is n minus the start, subtracted as unsigned so that it wraps instead of overflowing.
  const int32_t step = static_cast<int32_t>(static_cast<uint32_t>(n) - static_cast<uint32_t>(GetStart()));
  const TImageState st = ComputeState(step);
  // No key frame applies at this step, yet n lies in the span, so the result is still true.
  if (st.KeyIndex < 0) return true;
  // Without an owner item, the display object is put under the scene base on every shown frame.
  if (!motion && film && !film->GetOwnerItem() && target_ && film->GetScene())
    target_->SetParent(film->GetScene()->GetBase(TargetBaseIndex()));
  if (StateTarget()) ApplyState(st, static_cast<const TImageFrame&>(*GetFrame(st.KeyIndex)), step);
  return true;
}

void TImageFrameList::ApplyState(const TImageState& st, const TImageFrame& cell, int32_t) {
  TFilmManager* film = GetFilm();
  if (!film->GetMotion()) {
    auto* image = dynamic_cast<TVeskImage*>(target_);
    if (!image) return;
    image->ApplyFrame(film->GetOwnerItem(), st.KeyIndex, cell.GetPicture(), cell.GetMask(), cell.GetTransColor(),
                      GetOrder(), GetFlipH(), GetFlipV(), st.X, st.Y, st.OffsetX, st.OffsetY, st.ZoomX, st.ZoomY,
                      st.Angle, st.Alpha, st.Clip, st.BlurSpan, st.BlurDelay, GetExtraFlag() != 0);
    image->SetCaptureMask(true);
    return;
  }
  TVeskObject* host = film->GetHostItem();
  host->SetSurface(cell.GetPicture());
  host->SetSurface2(cell.GetMask());
  if (TCustomDIBX* s = host->GetSurface()) s->ColorKey = s->ColorToPixel(cell.GetTransColor());
  // A 40x30 cell at zoom 0.5 gives a 20x15 host; at zoom 0.01 the size rounds to 0 and the floor
  // raises it to 1.
  const int32_t w = RoundSat(cell.GetWidth() * st.ZoomX), h = RoundSat(cell.GetHeight() * st.ZoomY);
  host->SetWidth(w < 1 ? 1 : w);
  host->SetHeight(h < 1 ? 1 : h);
  host->SetSubOrder(GetOrder());
  host->SetFlipH(GetFlipH());
  host->SetFlipV(GetFlipV());
  host->SetPlusX(st.X);
  host->SetPlusY(st.Y);
  host->SetOffsetX(st.OffsetX);
  host->SetOffsetY(st.OffsetY);
  host->SetFloatZoomX(st.ZoomX);
  host->SetFloatZoomY(st.ZoomY);
  host->SetFloatAngle(st.Angle);
  host->SetAlpha(st.Alpha);
  SetItemClip(*host, st.Clip);
  host->SetBlurSpan(st.BlurSpan);
  host->SetBlurDelay(st.BlurDelay);
  host->SetCaptureMask(true);
}

void TImageFrameList::SaveToStream(TStream& stream, const std::string& folder) const {
  TCustomImageFrameList::SaveToStream(stream, folder);
  // The path is written relative to folder, and LoadFromStream expands it again; an empty name
  // stays empty.
  WriteStreamString(stream, fileName_.empty() ? std::string() : MakeRelativePath(fileName_, folder));
}

void TImageFrameList::LoadFromStream(TStream& stream, const std::string& folder, int32_t version) {
  TCustomImageFrameList::LoadFromStream(stream, folder, version);
  // The animation is fetched when the track is prepared.
  fileName_ = ExpandFilmPath(ReadStreamString(stream), folder);
}

}  // namespace vesk
