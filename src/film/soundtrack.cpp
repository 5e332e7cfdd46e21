/*
 * Implements the sound track, which never draws. CreateSound walks to the chain's first sound
 * track and makes a single TVeskSound there. That sound gets the source, a volume scaled by the
 * film's volume, a balance and a repeat flag, and is left paused. Later tracks in the chain give
 * up any item of their own and take their start values from the track they continue. Save and load
 * keep a fixed field order and convert volumes from older films.
 */
#include "film/soundtrack.h"

#include <cmath>
#include <memory>

#include "base/lists.h"
#include "base/streamfields.h"
#include "base/vrfiles.h"
#include "film/filmmanager.h"
#include "film/filmpaths.h"
#include "film/globals.h"
#include "items/sound.h"
#include "scene/basellist.h"

namespace vesk {

namespace {

// The one key frame: the film's screen.
class TSoundFrame : public TCustomFrame {
 public:
  using TCustomFrame::TCustomFrame;
  // The frame takes the film's screen size, or 0 when the track has no film.
  int32_t GetWidth() const override { return Film() ? Film()->GetWidth() : 0; }
  int32_t GetHeight() const override { return Film() ? Film()->GetHeight() : 0; }

 private:
  TFilmManager* Film() const { return GetOwner() ? GetOwner()->GetFilm() : nullptr; }
};

}  // namespace

TSoundFrameList::TSoundFrameList(TFilmManager* film) : TCustomFrameList(film) {
  AddFrame(std::make_unique<TSoundFrame>(this));
}

TSoundFrameList::~TSoundFrameList() {
  // A destructor must not raise; see TRectFrameList.
  if (item_) {
    try {
      item_->ClearName(true);
    } catch (...) {
    }
  }
  item_ = nullptr;
}

TSoundFrameList* TSoundFrameList::SoundParent() const { return dynamic_cast<TSoundFrameList*>(GetParent()); }

// item_ is set to null before ClearName runs, so the track holds no pointer to the item while it
// is being cleared.
void TSoundFrameList::ReleaseTarget() {
  if (!item_) return;
  TVeskObject* item = item_;
  item_ = nullptr;
  item->ClearName(true);
}

// A repeated value is ignored; with no item yet, the paused state is only stored.
void TSoundFrameList::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (item_) item_->SetPaused(paused);
}

std::string TSoundFrameList::GetSource() const {
  // A chained track reports its parent's source, so the whole chain plays the head's file.
  if (GetParent()) return GetParent()->GetSource();
  return fileName_;
}

void TSoundFrameList::SetSource(const std::string& name) {
  if (name == fileName_) return;
  fileName_ = name;
  ReleaseTarget();
}

void TSoundFrameList::ListFiles(TStringList& list) const {
  if (GlobalFileManager && GlobalFileManager->FileExists(fileName_) && list.IndexOf(fileName_) < 0)
    list.Add(fileName_);
}

// Volume and balance start where the previous sound track ended; a parent of another kind is not
// followed.
int32_t TSoundFrameList::GetStartVolume() const {
  if (TSoundFrameList* p = SoundParent()) return p->GetEndVolume();
  return startVolume_;
}

int32_t TSoundFrameList::GetStartBalance() const {
  if (TSoundFrameList* p = SoundParent()) return p->GetEndBalance();
  return startBalance_;
}

// A loop, not a recursion: a chain may be as long as the film has tracks.
TSoundFrameList* TSoundFrameList::ChainHead() {
  TSoundFrameList* t = this;
  // Every track passed on the way up releases its own item, so only the head keeps one.
  while (t->GetParent()) {
    t->ReleaseTarget();
    t = t->SoundParent();
    if (!t) return nullptr;  // continues a track of another kind: no sound
  }
  return t;
}

TVeskObject* TSoundFrameList::CreateSound() {
  TSoundFrameList* head = ChainHead();
  if (!head) return nullptr;
  // An existing head item is reused, so repeated calls make only one sound.
  return head->item_ ? head->item_ : head->NewSound();
}

TVeskObject* TSoundFrameList::NewSound() {
  TFilmManager* film = GetFilm();
  if (!GlobalScene || !film) return nullptr;  // no request: no scene to own it
  auto* sound = NewSceneItem<TVeskSound>(GlobalScene, GlobalScene->MakeUniqueName(DisplayObjectPrefix(*film)));
  item_ = sound;
  sound->SetSource(GetSource());
  // Wraps at 32 bits like every film value.
  const int32_t scaled = static_cast<int32_t>(static_cast<uint32_t>(GetStartVolume()) * static_cast<uint32_t>(film->GetVolume()));
  // Volumes are in thousandths: start 800 with film volume 500 gives 400000 / 1000 = 400.
  sound->SetVolume(scaled / 1000);
  // The span's duration in milliseconds at 60 frames a second.
  const int32_t length = GetLength();
  const int64_t duration = static_cast<int64_t>(std::nearbyint(static_cast<long double>(length) * 1000.0L / 60.0L));
  // The sound repeats when it is shorter than the span: a 120-frame span is 2000 ms, so a count
  // below 2000 repeats.
  bool repeat = sound->GetCount() < duration;
  if (!repeat) {
    const int64_t start = GetStart(), end = int64_t{GetStart()} + length;
    const int64_t loopStart = film->GetLoopStart(), filmLength = film->GetLength();
    // Otherwise it repeats when the span covers the film's loop start and reaches the film's end.
    // With film length 300 and loop start 100, a span from 50 to 300 repeats.
    repeat = end >= filmLength && start <= loopStart && loopStart < end && loopStart >= 1 && filmLength - 1 > loopStart;
  }
  sound->SetRepeat(repeat);
  sound->SetBalance(GetStartBalance());
  // The sound is left paused at play state 0, so creating it does not start playback.
  sound->SetPaused(true);
  sound->SetPlayState(0);
  return sound;
}

void TSoundFrameList::SoundOff() {
  if (item_) item_->SetPaused(true);
}

void TSoundFrameList::SaveToStream(TStream& stream, const std::string& folder) const {
  TCustomFrameList::SaveToStream(stream, folder);
  WriteStreamString(stream, fileName_.empty() ? std::string() : MakeRelativePath(fileName_, folder));
  WriteStreamInteger(stream, GetStartVolume());
  WriteStreamInteger(stream, GetEndVolume());
  WriteStreamInteger(stream, GetStartBalance());
  WriteStreamInteger(stream, GetEndBalance());
  WriteStreamByte(stream, flagA_);
  WriteStreamByte(stream, flagB_);
}

void TSoundFrameList::LoadFromStream(TStream& stream, const std::string& folder, int32_t version) {
  TCustomFrameList::LoadFromStream(stream, folder, version);
  const std::string name = ReadStreamString(stream);
  fileName_ = name.empty() ? std::string() : ExpandFilmPath(name, folder);
  startVolume_ = ReadStreamInteger(stream);
  endVolume_ = ReadStreamInteger(stream);
  startBalance_ = ReadStreamInteger(stream);
  endBalance_ = ReadStreamInteger(stream);
  flagA_ = ReadStreamByte(stream);
  flagB_ = ReadStreamByte(stream);
  // Older films counted volume in hundredths of a decibel below full.
  if (version < 108) {
    // For example, -2000 becomes -2000 / 10 + 1000 = 800.
    startVolume_ = startVolume_ / 10 + 1000;
    endVolume_ = endVolume_ / 10 + 1000;
  }
}

}  // namespace vesk
