#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#include <fstream>
#include <iterator>

#include "support/testing.h"

namespace vesk::test {

namespace {
long ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

// Build paths are Unix paths; under Wine they are reached through drive Z:.
std::string HostPath(const char* path) {
#ifdef _WIN32
  if (path[0] == '/') return std::string("Z:") + path;
#endif
  return path;
}
}  // namespace

std::string DataDir() { return HostPath(VESK_TEST_DATA_DIR); }
std::string PluginPath() { return HostPath(VESK_PLUGIN_PATH); }

std::string MakeTempDir(const std::string& tag) {
  namespace fs = std::filesystem;
  // The process id keeps test runs that overlap out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("vesk-test-" + tag + "-" + std::to_string(ProcessId()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  std::string s = dir.string();
  if (!s.empty() && s.back() != '/' && s.back() != '\\') s += fs::path::preferred_separator;
  return s;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteSparseFile(const std::string& path, const std::string& head, int64_t size) {
  WriteFile(path, head);
#ifdef _WIN32
  // The C library's size change writes the zeros out; the end-of-file call
  // leaves a hole.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER end;
  end.QuadPart = size;
  if (SetFilePointerEx(h, end, nullptr, FILE_BEGIN)) SetEndOfFile(h);
  CloseHandle(h);
#else
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) return;
#endif
}

}  // namespace vesk::test
