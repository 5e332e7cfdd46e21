// The media file manager: finds a file named in a film in the registered
// archive sources, the base folder (the film's folder) or at the root of a
// CD-ROM drive, and reads it into a stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/hash.h"
#include "platform/drives.h"
#include "platform/streams.h"

namespace vesk {

// Reads an archive's stored entries.
class TVrArchiveReader {
 public:
  virtual ~TVrArchiveReader() = default;
  virtual void Position(int64_t offset) = 0;
  // Copies count bytes from the current place into dest.
  virtual void CopyTo(TStream& dest, int64_t count) = 0;
};

// One file of an archive source.
class TVrSourceEntry : public THashCollectionItem {
 public:
  using THashCollectionItem::THashCollectionItem;

  int64_t Offset = 0;               // of the stored bytes in the archive
  std::unique_ptr<TStream> Stream;  // the entry's bytes when already at hand
  int64_t StoredSize = 0;
  uint8_t StoredAsIs = 1;  // 0: the stored bytes are zlib data
};

// A name-hashed collection of archive entries with an optional reader.
class TVrSource : public THashCollection {
 public:
  explicit TVrSource(TItemClass itemClass = ItemClass<TVrSourceEntry>()) : THashCollection(std::move(itemClass)) {}
  // Entry i; nullptr when item i is no TVrSourceEntry.
  TVrSourceEntry* GetSourceItem(int32_t index) const { return dynamic_cast<TVrSourceEntry*>(GetItem(index)); }

  std::unique_ptr<TVrArchiveReader> Reader;
};

// A whole file kept in memory under its lower-cased name.
class TVrCache {
 public:
  std::string Name;
  std::unique_ptr<TMemoryStream> Stream = std::make_unique<TMemoryStream>();
};

// Cached files, most recently used first, held to about 4 MiB.
class TVrLockList {
 public:
  static constexpr int64_t kSizeLimit = 4194304;

  // The entry of the name in any letter case, moved to the front; or a new
  // empty one at the front, after the oldest entries beyond the limit went.
  TVrCache* FindOrAdd(const std::string& name);
  // Frees the entry when it is in the list.
  void Remove(TVrCache* entry);
  int64_t TotalSize() const;
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  TVrCache* GetCache(int32_t index) const;  // EListError outside
  TVrCache* GetItem(int32_t index) const;   // nullptr outside
  void Clear() { entries_.clear(); }

 private:
  std::vector<std::unique_ptr<TVrCache>> entries_;
};

VESK_DECLARE_EXCEPTION(EVrFileNotFound, Exception);

class TVrFileManager {
 public:
  using TNotify = std::function<void(TVrFileManager& sender, TVrSource* source)>;

  // Probes the CD-ROM roots once (platform/drives.h), when a lookup first
  // reaches them: a film whose media all lie beside it never probes.
  TVrFileManager();
  // The given roots in place of the probe (each ending in a path delimiter).
  explicit TVrFileManager(std::vector<std::string> cdromRoots);
  ~TVrFileManager();
  TVrFileManager(const TVrFileManager&) = delete;
  TVrFileManager& operator=(const TVrFileManager&) = delete;

  // The manager owns the sources it is given.
  int32_t AddSource(std::unique_ptr<TVrSource> source);
  TVrSource* GetSource(int32_t index) const;  // EListError outside
  int32_t Count() const { return static_cast<int32_t>(sources_.size()); }
  // Tells OnSourceRemoved of each source, frees them all.
  void Clear();

  // Appends "\" to a folder that does not end in one; empty stays empty.
  void SetBaseDir(const std::string& folder);
  const std::string& GetBaseDir() const { return base_dir_; }
  const std::vector<std::string>& GetCdRomRoots() const;
  const std::string& GetTempDir() const { return temp_dir_; }
  TVrLockList& GetLockList() { return *lock_list_; }

  // Sources first, then the base folder, then the CD-ROM roots; false for
  // an empty name.
  bool FileExists(const std::string& name);
  // Fills dest with the whole file and rewinds it: the base folder first
  // (names with "*" or "?" skip it), then the sources, then the CD-ROM roots.
  // A name found nowhere raises EVrFileNotFound with the name and the
  // Japanese "file not found"; a memory-stream dest has been cleared then.
  void OpenMediaFile(TStream& dest, const std::string& name);
  // The same file found the same way, read as the caller goes: a file on
  // disk stays there, an archive entry comes in memory.
  std::unique_ptr<TStream> OpenMediaStream(const std::string& name);

  TNotify OnChange;         // by SetBaseDir, with no source
  TNotify OnSourceRemoved;  // by Clear, before each source is freed

 private:
  bool OpenFromSource(TStream& dest, TVrSourceEntry& entry, TVrSource& source);

  mutable std::vector<std::string> cdrom_roots_;
  mutable bool cdrom_probed_ = false;
  std::string base_dir_;
  std::unique_ptr<TVrLockList> lock_list_ = std::make_unique<TVrLockList>();
  std::string temp_dir_;
  std::vector<std::unique_ptr<TVrSource>> sources_;
  TFileFinder finder_;
};

}  // namespace vesk
