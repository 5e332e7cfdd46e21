// Media roots from the environment and case-insensitive file lookup over
// POSIX folders.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/drives.h"
#include "platform/sysutils.h"

namespace vesk {

std::vector<std::string> CdRomRoots() {
  std::vector<std::string> roots;
  std::string list = GetEnv("VESK_MEDIA_ROOTS");
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string root = list.substr(start, end - start);
    if (!root.empty()) {
      if (root.back() != '/') root += '/';
      roots.push_back(root);
    }
    start = end + 1;
  }
  return roots;
}

std::string TempFolder() {
  std::string dir = GetEnv("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

namespace {

struct Listing {
  bool filled = false;
  struct timespec mtime {};
  struct timespec ctime {};
  // (ASCII-lower-cased name, name), sorted, so the first of a folded name
  // is the first spelling in byte order.
  std::vector<std::pair<std::string, std::string>> entries;
};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Parts of a path split at "\" and "/", stepping over double-byte
// characters so that a trail byte 0x5C stays inside its part.
std::vector<std::string> SplitParts(const std::string& path) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(path[i]);
    if (IsSjisLeadByte(c) && i + 1 < path.size()) {
      parts.back() += path[i];
      parts.back() += path[++i];
    } else if (c == '\\' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += path[i];
    }
  }
  return parts;
}

bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

}  // namespace

struct TFileFinder::Impl {
  std::unordered_map<std::string, Listing> folders;

  const Listing* List(const std::string& folder) {
    struct stat st;
    if (!StatPath(folder, st) || !S_ISDIR(st.st_mode)) return nullptr;
    Listing& l = folders[folder];
    if (l.filled && SameTime(l.mtime, st.st_mtim) && SameTime(l.ctime, st.st_ctim)) return &l;
    l.mtime = st.st_mtim;
    l.ctime = st.st_ctim;
    l.entries.clear();
    l.filled = true;
    if (DIR* d = ::opendir(folder.c_str())) {
      while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        l.entries.emplace_back(AnsiLowerCaseAscii(name), name);
      }
      ::closedir(d);
    }
    std::sort(l.entries.begin(), l.entries.end());
    return &l;
  }

  // The entry of folder that part names: as written when it exists, else the
  // first that matches without regard to ASCII case; "" when none. st gets
  // the entry's status.
  std::string Match(const std::string& folder, const std::string& part, struct stat& st) {
    if (StatPath(folder + part, st)) return part;
    const Listing* l = List(folder.empty() ? "." : folder);
    if (!l) return {};
    std::string key = AnsiLowerCaseAscii(part);
    auto it = std::lower_bound(l->entries.begin(), l->entries.end(), std::make_pair(key, std::string()));
    if (it == l->entries.end() || it->first != key || !StatPath(folder + it->second, st)) return {};
    return it->second;
  }
};

TFileFinder::TFileFinder() : impl_(std::make_unique<Impl>()) {}
TFileFinder::~TFileFinder() = default;

std::string TFileFinder::Find(const std::string& path) {
  if (path.empty()) return {};
  std::vector<std::string> raw = SplitParts(path);
  bool absolute = raw.front().empty() && raw.size() > 1;
  // "." and ".." are resolved on the text first, as Windows does.
  std::vector<std::string> parts;
  for (const std::string& p : raw) {
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(p);
      }
      continue;
    }
    parts.push_back(p);
  }
  if (parts.empty() || parts.back() == "..") return {};

  std::string folder = absolute ? "/" : "";
  struct stat st;
  // Names spelt as on disk need one look.
  std::string whole = folder;
  for (size_t i = 0; i < parts.size(); ++i) whole += (i ? "/" : "") + parts[i];
  if (StatPath(whole, st) && !S_ISDIR(st.st_mode)) return whole;

  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string found = parts[i] == ".." ? parts[i] : impl_->Match(folder, parts[i], st);
    if (found.empty()) return {};
    std::string full = folder + found;
    if (found == ".." && !StatPath(full, st)) return {};
    if (S_ISDIR(st.st_mode) != !last) return {};
    if (last) return full;
    folder = full + "/";
  }
  return {};
}

}  // namespace vesk
