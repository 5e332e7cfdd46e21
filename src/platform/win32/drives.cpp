// Drive probing and file lookup through the Win32 file API.
#include <windows.h>

#include "platform/drives.h"

namespace vesk {

// Lists roots such as "D:\" only for CD-ROM drives whose volume information can be read; a drive
// without media fails that call and is left out.
std::vector<std::string> CdRomRoots() {
  std::vector<std::string> roots;
  // Suppresses the system's error box for drives without media during probing; the earlier mode is
  // restored afterward.
  UINT old = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  for (char d = 'A'; d <= 'Z'; ++d) {
    char root[4] = {d, ':', '\\', 0};
    if (GetDriveTypeA(root) != DRIVE_CDROM) continue;
    char volume[512], fs[512];
    DWORD serial = 0, maxLen = 0, flags = 0;
    if (GetVolumeInformationA(root, volume, sizeof volume, &serial, &maxLen, &flags, fs, sizeof fs))
      roots.push_back(root);
  }
  SetErrorMode(old);
  return roots;
}

std::string TempFolder() {
  char buf[512];
  DWORD n = GetTempPathA(sizeof buf, buf);
  // A zero or too-long answer yields an empty string, which the next line turns into a lone
  // backslash.
  std::string s = n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
  if (s.empty() || (s.back() != '\\' && s.back() != '/')) s += '\\';
  return s;
}

struct TFileFinder::Impl {};

TFileFinder::TFileFinder() = default;
TFileFinder::~TFileFinder() = default;

// Answers the path itself when it names an existing non-directory, and an empty string otherwise.
std::string TFileFinder::Find(const std::string& path) {
  DWORD attr = GetFileAttributesA(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return path;
}

}  // namespace vesk
