// Where media files may lie: the roots of removable media, the temporary
// folder, and finding a file by a name written for a case-insensitive file
// system with "\" separators.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vesk {

// Roots of the CD-ROM drives that hold a readable volume, in drive-letter
// order ("X:\"); the probe shows no system error box and leaves the error
// mode as it found it. Natively the folders listed in VESK_MEDIA_ROOTS
// (separated by ':'), each ending in "/"; none when unset.
std::vector<std::string> CdRomRoots();

// The system's temporary folder, ending in a path delimiter.
std::string TempFolder();

// Finds existing files (not folders). Under Windows a path names itself.
// Natively "\" and "/" both separate (a trail byte 0x5C does not), "." and
// ".." are taken apart as Windows does, and each part that does not exist
// as written matches a folder entry without regard to the case of ASCII
// letters (the exact spelling wins; else the first in byte order). Folder
// listings are kept while the folder's change time stays the same.
class TFileFinder {
 public:
  TFileFinder();
  ~TFileFinder();
  TFileFinder(const TFileFinder&) = delete;
  TFileFinder& operator=(const TFileFinder&) = delete;

  // The path to open, or "" when no such file exists.
  std::string Find(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesk
