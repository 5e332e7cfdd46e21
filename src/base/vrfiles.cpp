/*
 * Implements the media lookup chain and a recently-used memory cache. TVrFileManager searches the
 * archive sources it owns, the base folder through a TFileFinder, and CD-ROM roots probed on first
 * use. Archive entries come back as memory streams, with zlib-stored ones inflated by
 * InflateStreamInPlace. Disk files are opened read-only, with writes denied to others. TVrLockList
 * keeps cached files in order of use and drops the oldest when a new entry is added.
 */
#include "base/vrfiles.h"

#include "base/jconvert.h"
#include "base/streamfields.h"
#include "base/utils.h"

namespace vesk {

namespace {

// "%s:" then "file not found" in Shift_JIS.
const char kNotFound[] = "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

// MbPos gives 0 when the pattern is absent, so any other result means the name holds "*" or "?".
bool HasWildcard(const std::string& name) { return MbPos("*", name) != 0 || MbPos("?", name) != 0; }

}  // namespace

TVrCache* TVrLockList::FindOrAdd(const std::string& name) {
  // Names are compared lower-cased, so "Intro.BMP" and "intro.bmp" share one entry.
  std::string key = AnsiLowerCase(name);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->Name != key) continue;
    // A hit moves to the front, which keeps the vector in most-recently-used order.
    std::unique_ptr<TVrCache> hit = std::move(entries_[i]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    entries_.insert(entries_.begin(), std::move(hit));
    return entries_.front().get();
  }
  auto fresh = std::make_unique<TVrCache>();
  fresh->Name = key;
  // The new entry is empty, sits at the front and at least two entries must remain, so only older
  // entries are dropped, from the back. With sizes 0, 3 MiB and 2 MiB, the 2 MiB entry goes and 3
  // MiB is under the limit. The caller fills the new stream afterwards, so the total can pass the
  // limit until the next call.
  entries_.insert(entries_.begin(), std::move(fresh));
  while (entries_.size() >= 2 && TotalSize() > kSizeLimit) entries_.pop_back();
  return entries_.front().get();
}

void TVrLockList::Remove(TVrCache* entry) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].get() == entry) {
      // Erasing the owning pointer frees the entry, so the caller's pointer is dangling
      // afterwards.
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

int64_t TVrLockList::TotalSize() const {
  int64_t total = 0;
  for (const auto& e : entries_) total += e->Stream->GetSize();
  return total;
}

TVrCache* TVrLockList::GetCache(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return entries_[static_cast<size_t>(index)].get();
}

TVrCache* TVrLockList::GetItem(int32_t index) const {
  return index < 0 || index >= Count() ? nullptr : entries_[static_cast<size_t>(index)].get();
}

TVrFileManager::TVrFileManager() : temp_dir_(TempFolder()) {}

TVrFileManager::TVrFileManager(std::vector<std::string> cdromRoots)
    : cdrom_roots_(std::move(cdromRoots)), cdrom_probed_(true), temp_dir_(TempFolder()) {}

// The method is const but fills the mutable roots on its first call. Later calls reuse them.
const std::vector<std::string>& TVrFileManager::GetCdRomRoots() const {
  if (!cdrom_probed_) {
    cdrom_roots_ = CdRomRoots();
    cdrom_probed_ = true;
  }
  return cdrom_roots_;
}

TVrFileManager::~TVrFileManager() { Clear(); }

int32_t TVrFileManager::AddSource(std::unique_ptr<TVrSource> source) {
  sources_.push_back(std::move(source));
  return Count() - 1;
}

TVrSource* TVrFileManager::GetSource(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return sources_[static_cast<size_t>(index)].get();
}

void TVrFileManager::Clear() {
  for (auto& s : sources_) {
    // The handler runs while the source is still alive, so it may read it.
    if (OnSourceRemoved) OnSourceRemoved(*this, s.get());
    s.reset();
  }
  sources_.clear();
}

void TVrFileManager::SetBaseDir(const std::string& folder) {
  base_dir_ = folder;
  // OnChange fires on every call, even when the folder is unchanged.
  if (!base_dir_.empty() && !EndsWithPathDelimiter(base_dir_)) base_dir_ += '\\';
  if (OnChange) OnChange(*this, nullptr);
}

// A name with "*" or "?" is never matched as a pattern in a folder: a
// pattern names no file the open could read, so it exists only as an
// archive entry of that very name.
bool TVrFileManager::FileExists(const std::string& name) {
  if (name.empty()) return false;
  for (auto& s : sources_)
    if (s->IndexOf(name) >= 0) return true;
  // An empty base folder is skipped here, while OpenMediaStream still searches with the bare name.
  if (!base_dir_.empty() && !finder_.Find(base_dir_ + name).empty()) return true;
  for (const std::string& root : GetCdRomRoots())
    if (!finder_.Find(root + name).empty()) return true;
  return false;
}

// False when the entry cannot be read here (no bytes, no reader): the next
// source is asked then.
bool TVrFileManager::OpenFromSource(TStream& dest, TVrSourceEntry& entry, TVrSource& source) {
  if (entry.Stream) {
    CopyStream(dest, *entry.Stream, 0);
    return true;
  }
  if (!source.Reader) return false;
  source.Reader->Position(entry.Offset);
  // An entry with no stored bytes counts as opened and leaves dest as it was.
  if (entry.StoredSize <= 0) return true;
  auto* memory = dynamic_cast<TMemoryStream*>(&dest);
  // A memory dest takes the stored bytes directly and, for zlib data, is inflated in place. The
  // inflation reads the whole stream, so dest must hold nothing else. Any other dest gets the
  // bytes through a temporary memory stream.
  if (entry.StoredAsIs || memory) {
    source.Reader->CopyTo(dest, entry.StoredSize);
    if (!entry.StoredAsIs) InflateStreamInPlace(*memory);
  } else {
    TMemoryStream packed;
    source.Reader->CopyTo(packed, entry.StoredSize);
    InflateStreamInPlace(packed);
    CopyStream(dest, packed, 0);
  }
  return true;
}

void TVrFileManager::OpenMediaFile(TStream& dest, const std::string& name) {
  // Clearing before the lookup leaves a memory dest empty when the lookup throws.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&dest)) memory->Clear();
  std::unique_ptr<TStream> found = OpenMediaStream(name);
  if (auto* memory = dynamic_cast<TMemoryStream*>(&dest))
    memory->LoadFromStream(*found);
  else
    CopyStream(dest, *found, 0);
  dest.SetPosition(0);
}

std::unique_ptr<TStream> TVrFileManager::OpenMediaStream(const std::string& name) {
  auto open = [](const std::string& path) { return std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite); };
  if (!HasWildcard(name)) {
    std::string path = finder_.Find(base_dir_ + name);
    if (!path.empty()) return open(path);
  }
  for (size_t i = 0; i < sources_.size(); ++i) {
    TVrSource& source = *sources_[i];
    int32_t index = source.IndexOf(name);
    // Sources are asked in the order they were added. One whose entry cannot be read passes the
    // name on to the next.
    if (index < 0) continue;
    TVrSourceEntry* entry = source.GetSourceItem(index);
    auto memory = std::make_unique<TMemoryStream>();
    if (entry && OpenFromSource(*memory, *entry, source)) {
      memory->SetPosition(0);
      return memory;
    }
  }
  for (const std::string& root : GetCdRomRoots()) {
    std::string path = finder_.Find(root + name);
    if (!path.empty()) return open(path);
  }
  // The message is the name, a colon and the fixed Shift_JIS text.
  throw EVrFileNotFound(name + ":" + kNotFound);
}

}  // namespace vesk
