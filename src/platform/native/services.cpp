// Native back end of the OS services: INI settings, stderr message boxes,
// heap-backed local memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

#include "platform/localmem.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sysutils.h"

namespace vesk {

// VESK_CONFIG_FILE is used as given; otherwise XDG_CONFIG_HOME, or HOME plus /.config, is followed
// by vesk/VeskPadoro.ini. The path is empty when none of these is set, and then reads give
// defaults and writes store nothing.
std::string SettingsFilePath() {
  std::string p = GetEnv("VESK_CONFIG_FILE");
  if (!p.empty()) return p;
  std::string base = GetEnv("XDG_CONFIG_HOME");
  if (base.empty()) {
    std::string home = GetEnv("HOME");
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/vesk/VeskPadoro.ini";
}

namespace {

// A missing or unreadable file gives no lines.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    // A trailing carriage return is dropped so that files with CRLF line endings match the same
    // keys.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsSection(const std::string& line, const std::string& section) { return line == "[" + section + "]"; }

}  // namespace

int32_t ReadSettingInt(const std::string& section, const std::string& name, int32_t def) {
  std::string path = SettingsFilePath();
  if (path.empty()) return def;
  bool in = false;
  // Section headers are lines that start with '['. A key matches only as an exact "name=" prefix
  // inside the section, and the first match wins; a section that appears again is searched again.
  for (const std::string& line : ReadLines(path)) {
    if (!line.empty() && line[0] == '[') {
      in = IsSection(line, section);
    } else if (in && line.compare(0, name.size() + 1, name + "=") == 0) {
      // The value is the rest of the line after '='.
      return StrToIntDef(line.substr(name.size() + 1), def);
    }
  }
  return def;
}

// The whole file is rewritten. The first matching line in the section is replaced; otherwise the
// entry goes at the end of the section, and a missing section is appended at the end of the file.
void WriteSettingInt(const std::string& section, const std::string& name, int32_t value) {
  std::string path = SettingsFilePath();
  if (path.empty()) return;
  std::vector<std::string> lines = ReadLines(path);
  std::string entry = name + "=" + IntToStr(value);
  bool in = false, done = false;
  size_t sectionEnd = lines.size();
  bool haveSection = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    if (!lines[i].empty() && lines[i][0] == '[') {
      // The next header closes the matching section, so sectionEnd is where a new entry is
      // inserted.
      if (in) sectionEnd = i;
      in = IsSection(lines[i], section);
      haveSection |= in;
      // Entering the section resets its end to the end of the file, so the last section runs to
      // the end.
      if (in) sectionEnd = lines.size();
    } else if (in && lines[i].compare(0, name.size() + 1, name + "=") == 0) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done) {
    if (!haveSection) {
      lines.push_back("[" + section + "]");
      sectionEnd = lines.size();
    }
    // Example: with lines "[A]", "x=1", "[B]" and writing y in A, sectionEnd becomes 2 at "[B]",
    // so "y=..." lands before "[B]".
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
  }
  std::error_code ec;
  // A failure to create the directory is kept in ec; if the file then cannot be opened, nothing is
  // written.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream f(path, std::ios::trunc);
  for (const std::string& l : lines) f << l << '\n';
}

// The box becomes a "[caption] text" line on stderr; the style flags are ignored and no answer is
// awaited.
void ShowNativeMessageBox(const std::string& text, const std::string& caption, uint32_t) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
}

namespace {
// A local block is a size header followed by data aligned to 16 bytes; the handle is the malloc'd
// header itself.
struct BlockHeader {
  size_t size;
  alignas(16) unsigned char data[1];
};
BlockHeader* AsBlock(LocalHandle h) { return static_cast<BlockHeader*>(h); }
}  // namespace

LocalHandle LocalAllocBackend(size_t size) {
  // A zero-size request still allocates one data byte so that a real block comes back; the
  // recorded size stays 0.
  void* p = std::malloc(offsetof(BlockHeader, data) + (size ? size : 1));
  if (!p) return nullptr;
  AsBlock(p)->size = size;
  return p;
}

void* LocalLockBlock(LocalHandle h) { return h ? AsBlock(h)->data : nullptr; }
// Blocks never move, so locking only returns the data pointer and unlocking does nothing.
void LocalUnlockBlock(LocalHandle) {}
size_t LocalBlockSize(LocalHandle h) { return h ? AsBlock(h)->size : 0; }
void LocalFreeBlock(LocalHandle h) { std::free(h); }

// Milliseconds of the steady clock truncated to 32 bits, so the count wraps after about 49.7 days.
uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace vesk
