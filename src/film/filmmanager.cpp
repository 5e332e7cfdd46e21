/*
 * Loads, saves and plays films. A film file starts with magic text and a three-digit version, then
 * header fields gated by that version, then tracks tagged by kind. LoadFromFile checks the head
 * and the size before it reads the whole file into memory. LoadFromStream then clears the manager,
 * builds tracks through AddTrack, links their chains and prepares them. DrawFrame applies every
 * track; for a top-level film with a scene, it then composes the two bases, remembering the
 * previous frame's wipe. wipes_ and lastWipe_ point into the owned track list, so Clear resets
 * them along with it.
 */
#include "film/filmmanager.h"

#include <cstring>

#include "base/streamfields.h"
#include "base/vrfiles.h"
#include "film/globals.h"
#include "imaging/wipes.h"
#include "platform/sysutils.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"

namespace vesk {

namespace {

constexpr char kPresentationMagic[] = "VeskPadoro";
constexpr char kMotionMagic[] = "VeskMotion";
// The length of either magic text. The three version digits follow, making up kSignatureSize.
constexpr size_t kMagicSize = 10;
constexpr size_t kSignatureSize = 13;
// A kind byte and the record every track begins with.
constexpr int64_t kMinTrackBytes = 1 + 6 * 4 + 3;

// The film's folder: up to and including the last backslash of the name.
std::string FolderOf(const std::string& name) {
  size_t end = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    // The trail byte of a Shift_JIS pair is skipped, so a trail byte equal to a backslash is not
    // taken as a delimiter. "a\b.vsk" gives "a\", and a name with no backslash gives "".
    if (IsSjisLeadByte(static_cast<uint8_t>(name[i])) && i + 1 < name.size()) {
      ++i;
    } else if (name[i] == '\\') {
      end = i + 1;
    }
  }
  return name.substr(0, end);
}

int32_t ParseVersion(const char* digits) {
  int32_t v = 0;
  for (size_t i = 0; i < 3; ++i) {
    // Exactly three ASCII digits are needed: "106" gives 106, and "1a6" throws.
    if (digits[i] < '0' || digits[i] > '9')
      throw EConvertError("'" + std::string(digits, strnlen(digits, 3)) + "' is not a valid integer value");
    v = v * 10 + (digits[i] - '0');
  }
  return v;
}

// Reads up to the signature's bytes; answers how many there were.
size_t ReadHead(TStream& stream, char (&head)[kSignatureSize]) {
  size_t got = 0;
  while (got < kSignatureSize) {
    // Read may return fewer bytes than asked, so the loop repeats until the head is full or the
    // stream ends. A short stream leaves the rest of the caller's zeroed buffer as it was.
    const size_t n = stream.Read(head + got, kSignatureSize - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

uint8_t KindOf(const char* head) {
  if (std::memcmp(head, kPresentationMagic, kMagicSize) == 0) return fmPresentation;
  if (std::memcmp(head, kMotionMagic, kMagicSize) == 0) return fmMotion;
  return fmNotAFilm;
}

void CheckFileSize(int64_t size) {
  // Checked before the whole file is loaded into memory.
  if (size > kMaxFilmFileBytes)
    throw EFilmError("Film file of " + std::to_string(size) + " bytes is larger than any film");
}

// A transition the scene has just made starts from both bases as drawn now,
// with the wipe track's values.
void StartWipe(TVeskBaseList& scene, TCustomWipe& made, const TCustomFrameList& track) {
  // Both bases are drawn first, so the wipe starts from what they show now.
  for (int32_t i = 0; i < 2; ++i)
    if (TVeskBase* base = scene.GetBase(i)) base->Draw();
  made.SetParam(0, track.GetParam1());
  made.SetParam(1, track.GetParam2());
  made.SetName(track.GetWipeName());
  made.DiffOnly = track.GetWipeFlag() != 0;
  made.Files = GlobalFileManager;
  made.Prepare();
}

}  // namespace

// No tracks exist yet, so this only sets the flag.
TFilmManager::TFilmManager() { SetSoundEnabled(true); }

TFilmManager::~TFilmManager() { tracks_.Clear(); }

void TFilmManager::Clear() {
  // Cleared before the tracks are freed, since lastWipe_ and wipes_ point into them.
  lastWipe_ = nullptr;
  wipes_.clear();
  tracks_.Clear();
  TouchTimes();
  followHost_ = false;
  origin_ = TPoint{};
  loopStart_ = 0;
  length_ = 0;
}

TCustomFrameList* TFilmManager::GetTrack(int32_t index) const {
  return index < 0 || index >= tracks_.Count() ? nullptr : tracks_.Get(index);
}

TCustomFrameList* TFilmManager::AddTrack(std::unique_ptr<TCustomFrameList> track) {
  TCustomFrameList* t = tracks_.Get(tracks_.Add(std::move(track)));
  // wipes_ keeps wipe tracks in the order they were added. The track list owns them.
  if (t->GetKind() == fkWipe) wipes_.push_back(t);
  TouchTimes();
  return t;
}

void TFilmManager::LinkTracks() {
  const int32_t count = tracks_.Count();
  for (int32_t i = 0; i < count; ++i) {
    tracks_[i]->SetParent(nullptr);
    tracks_[i]->SetChild(nullptr);
  }
  // Any track may continue any other. Links are made in list order; root[]
  // leads from each track to the first track of its chain so far. A link
  // whose parent's chain begins at the track itself would close a loop
  // (start times and values would recurse for ever) and is dropped: in
  // every loop, the link of the loop's last track in list order.
  std::vector<int32_t> root(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) root[static_cast<size_t>(i)] = i;
  auto findRoot = [&root](int32_t i) {
    int32_t r = i;
    while (root[static_cast<size_t>(r)] != r) r = root[static_cast<size_t>(r)];
    while (root[static_cast<size_t>(i)] != r) {
      const int32_t next = root[static_cast<size_t>(i)];
      root[static_cast<size_t>(i)] = r;
      i = next;
    }
    return r;
  };
  for (int32_t i = 0; i < count; ++i) {
    TCustomFrameList* track = tracks_[i];
    const int32_t p = track->GetParentIndex();
    if (p < 0 || p >= count) continue;
    // Each root is found with path halving to the chain's head. With parent indices 2, 0, 1 for
    // tracks 0, 1, 2, track 0 links to 2 and track 1 links to 0. Track 2's parent 1 leads back to
    // root 2 itself, so that link is dropped. A track naming itself as parent is dropped the same
    // way.
    const int32_t top = findRoot(p);
    if (top == i) continue;
    root[static_cast<size_t>(i)] = top;
    track->SetParent(tracks_[p]);
  }
  // A track's child is the first track in list order that continues it.
  for (int32_t i = 0; i < count; ++i)
    if (TCustomFrameList* parent = tracks_[i]->GetParent())
      if (!parent->GetChild()) parent->SetChild(tracks_[i]);
  UpdateLength();
}

void TFilmManager::UpdateLength() {
  // Tracks that all end before frame 0 give a negative length.
  length_ = 0;
  for (int32_t i = 0; i < tracks_.Count(); ++i) {
    const int32_t end = tracks_[i]->GetEnd();
    // The first track sets the length even when it is negative. With no tracks, the length stays
    // 0.
    if (i == 0 || end > length_) length_ = end;
  }
}

void TFilmManager::LoadFromFile(const std::string& name) {
  std::unique_ptr<TStream> file = GlobalFileManager
                                      ? GlobalFileManager->OpenMediaStream(name)
                                      : std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyWrite);
  // The head decides first: a file that is no film (or one whose version
  // is damaged) is never read whole.
  char head[kSignatureSize] = {};
  const size_t got = ReadHead(*file, head);
  // A non-film is loaded from its head bytes alone. LoadFromStream then clears the manager and
  // records fmNotAFilm without the rest of the file being read.
  if (KindOf(head) == fmNotAFilm) {
    TBorrowedMemoryStream shortStream(head, got);
    LoadFromStream(shortStream, name);
    return;
  }
  // Called only for its throw on a damaged version; the value is read again in LoadFromStream.
  ParseVersion(head + kMagicSize);
  CheckFileSize(file->GetSize());
  TMemoryStream whole;
  whole.LoadFromStream(*file);
  // LoadFromStream reads the signature again from the in-memory copy.
  LoadFromStream(whole, name);
}

void TFilmManager::LoadFromStream(TStream& stream, const std::string& name) {
  Clear();
  const std::string folder = FolderOf(name);
  char head[kSignatureSize] = {};
  ReadHead(stream, head);
  kind_ = KindOf(head);
  if (kind_ == fmNotAFilm) return;  // not a film: it stays empty

  const int32_t version = ParseVersion(head + kMagicSize);
  width_ = ReadStreamInteger(stream);
  height_ = ReadStreamInteger(stream);
  color_ = ReadStreamInteger(stream);
  // Older versions leave these fields at the values Clear gave them: a version 103 film reads
  // followHost_ but keeps origin (0, 0).
  if (version >= 102) followHost_ = ReadStreamByte(stream) != 0;
  if (version >= 104) {
    origin_.X = ReadStreamInteger(stream);
    origin_.Y = ReadStreamInteger(stream);
  }
  if (version >= 106) loopStart_ = StoredFrameTime(ReadStreamInteger(stream), version);

  const int32_t count = ReadStreamInteger(stream);
  // Each track takes at least kMinTrackBytes (28), so 280 bytes left allow at most 10 tracks. A
  // negative count reads no tracks.
  if (count > 0 && count > stream.Remaining() / kMinTrackBytes)
    throw EFilmError("Film track count " + std::to_string(count) + " exceeds the file");
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t kind = ReadStreamByte(stream);
    // The track joins the list before it loads, so a load that throws leaves it in the manager.
    AddTrack(CreateFrameList(kind, this))->LoadFromStream(stream, folder, version);
  }
  // Linking also sets the length, which stands when skipPrepare_ skips the preparation.
  LinkTracks();
  if (!skipPrepare_) {
    for (int32_t i = 0; i < tracks_.Count(); ++i) tracks_[i]->Prepare();
    // A picture track stored without length got its animation's.
    UpdateLength();
  }
}

void TFilmManager::CheckPictureSize() const {
  if (kind_ == fmNotAFilm) return;
  // The picture of a film is width x height 24-bit pixels in padded rows.
  const int64_t rowBytes = (static_cast<int64_t>(width_) * 3 + 3) & ~int64_t{3};
  // Dividing the limit by height, rather than multiplying, keeps the product from overflowing.
  if (width_ <= 0 || height_ <= 0 || rowBytes > kMaxFilmPictureBytes / height_)
    throw EFilmError("Film size " + std::to_string(width_) + " x " + std::to_string(height_) + " is not valid");
}

void TFilmManager::SaveToStream(TStream& stream, const std::string& name) const {
  const std::string folder = FolderOf(name);
  // The current version is always written, along with every version-gated field, so a saved film
  // carries all of them.
  const std::string signature = kind_ == fmMotion ? std::string(kMotionMagic) + std::to_string(kMotionVersion)
                                                  : std::string(kPresentationMagic) + std::to_string(kPresentationVersion);
  stream.WriteBuffer(signature.data(), signature.size());
  WriteStreamInteger(stream, width_);
  WriteStreamInteger(stream, height_);
  WriteStreamInteger(stream, color_);
  WriteStreamByte(stream, followHost_ ? 1 : 0);
  WriteStreamInteger(stream, origin_.X);
  WriteStreamInteger(stream, origin_.Y);
  WriteStreamInteger(stream, loopStart_);
  WriteStreamInteger(stream, tracks_.Count());
  for (int32_t i = 0; i < tracks_.Count(); ++i) {
    WriteStreamByte(stream, tracks_[i]->GetKind());
    tracks_[i]->SaveToStream(stream, folder);
  }
}

void TFilmManager::SetScreenSize(TPoint size) {
  width_ = size.X;
  height_ = size.Y;
  if (scene_) {
    scene_->SetWidth(width_);
    scene_->SetHeight(height_);
  }
}

void TFilmManager::SetColor(TColor colour) {
  color_ = colour;
  if (scene_) scene_->SetColor(colour);
}

void TFilmManager::SetupScene() {
  // Size and colour reach the scene only for a top-level presentation, one that is neither a
  // motion nor owned by an item.
  if (!motion_ && !ownerItem_) {
    SetScreenSize(TPoint{width_, height_});
    SetColor(color_);
  }
  for (int32_t i = 0; i < tracks_.Count(); ++i) tracks_[i]->CreateSound();
}

bool TFilmManager::HasWipeTrack() const {
  for (int32_t i = 0; i < tracks_.Count(); ++i)
    if (tracks_[i]->GetKind() == fkWipe || tracks_[i]->GetOppositeBase()) return true;
  return false;
}

void TFilmManager::PrepareFrame(int32_t n) {
  for (int32_t i = 0; i < tracks_.Count(); ++i) tracks_[i]->PrepareIfActive(n);
}

TCustomFrameList* TFilmManager::FindActiveWipe(int32_t n, int32_t& parity) const {
  parity = 0;
  TCustomFrameList* active = nullptr;
  for (TCustomFrameList* t : wipes_) {
    // The last wipe in wipes_ whose span holds n becomes the active one. Each other wipe whose
    // last frame is at or before n flips the parity.
    if (t->InSpan(n))
      active = t;
    else if (static_cast<int32_t>(static_cast<uint32_t>(t->GetEnd()) - 1u) <= n)
      parity ^= 1;
  }
  return active;
}

int32_t TFilmManager::GetWipeParity(int32_t n) const {
  int32_t parity = 0;
  for (TCustomFrameList* t : wipes_)
    if (static_cast<int32_t>(static_cast<uint32_t>(t->GetEnd()) - 1u) <= n) parity ^= 1;
  return parity;
}

void TFilmManager::DrawFrame(int32_t n) {
  // Every track takes its frame-n values before the scene is composed.
  for (int32_t i = 0; i < tracks_.Count(); ++i) tracks_[i]->ApplyFrame(n);
  if (!motion_ && !ownerItem_ && scene_) {
    int32_t parity = 0;
    TCustomFrameList* wipe = FindActiveWipe(n, parity);
    if (wipe) {
      // Computed unsigned, so a start far below n cannot overflow.
      const int32_t progress = static_cast<int32_t>(static_cast<uint32_t>(n) - static_cast<uint32_t>(wipe->GetStart()));
      TCustomWipe* made = scene_->ComposeBases(parity, wipe->GetWipeKind(), wipe->GetLength(), progress,
                                               wipe != lastWipe_, wipe->GetReverse());
      if (made) StartWipe(*scene_, *made, *wipe);
    } else {
      // lastWipe_ being set here signals that a wipe has just ended.
      scene_->ComposeBases(parity, 0, 0, 0, lastWipe_ != nullptr, false);
    }
    if (TVeskBase* shown = scene_->GetShownBase()) shown->SortChildren();
    lastWipe_ = wipe;
  }
  // Recorded for every film, even one whose scene is not composed here.
  lastFrame_ = n;
}

void TFilmManager::SetPaused(bool paused) {
  // An unchanged state is not passed on to the tracks.
  if (paused == paused_) return;
  paused_ = paused;
  for (int32_t i = 0; i < tracks_.Count(); ++i) tracks_[i]->SetPaused(paused);
}

void TFilmManager::SetSoundEnabled(bool enabled) {
  soundEnabled_ = enabled;
  // Enabling only sets the flag; only disabling is passed on to the tracks.
  if (!enabled)
    for (int32_t i = 0; i < tracks_.Count(); ++i) tracks_[i]->SoundOff();
}

void TFilmManager::ListFiles(TStringList& list) const {
  for (int32_t i = 0; i < tracks_.Count(); ++i) tracks_[i]->ListFiles(list);
}

}  // namespace vesk
