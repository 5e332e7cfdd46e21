/*
 * Picks a log path for each platform and appends lines by reopening the file for each one, so
 * nothing stays open between writes.
 */
#include "platform/logfile.h"

#include <cstdio>

#include "platform/sysutils.h"

namespace vesk {

std::string LogFilePath(const char* windowsPath, const char* nativeName) {
#ifdef _WIN32
  (void)nativeName;
  return windowsPath;
#else
  (void)windowsPath;
  std::string dir = GetEnv("VESK_LOG_DIR");
  if (dir.empty()) return {};
  // VESK_LOG_DIR=/var/log gives /var/log/ followed by the name.
  if (dir.back() != '/') dir += '/';
  return dir + nativeName;
#endif
}

void AppendLogLine(const std::string& path, const std::string& text) noexcept {
  if (path.empty()) return;
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fwrite("\r\n", 1, 2, f);
  std::fclose(f);
}

}  // namespace vesk
