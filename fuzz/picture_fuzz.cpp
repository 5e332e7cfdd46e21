// The whole picture request as a viewer makes it: a film file and the
// media files it names, in a folder of their own, through GetPictureInfo
// and GetPicture into the host's blocks. Input: the film's bytes, then for
// each media file "\n@@media:" NAME "\n" BYTES. A request that answers
// anything but 0 or -1, leaves a block behind on failure, or goes over the
// time or memory budget is a failure.
#include <sanitizer/allocator_interface.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/susies.h"
#include "memfolder.h"
#include "platform/localmem.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sysutils.h"

namespace {

// A request's own budget, with room for the sanitizers' slower pace.
constexpr double kCpuSeconds = 4.0;
constexpr int64_t kHeapBytes = int64_t{300} << 20;

constexpr std::string_view kMediaMark = "\n@@media:";

std::atomic<int64_t> live{0}, peak{0};

void OnMalloc(const volatile void*, size_t size) {
  const int64_t now = live.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t old = peak.load();
  while (now > old && !peak.compare_exchange_weak(old, now)) {
  }
}
void OnFree(const volatile void* p) {
  live.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Media names are kept to one plain part, so every file lands in the folder.
std::string PlainName(std::string_view raw) {
  std::string name;
  for (char c : raw.substr(0, 40))
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')
      name += c;
  return name.find_first_not_of('.') == std::string::npos ? std::string() : name;
}

const fuzzing::TMemFolder& Folder() {
  static const fuzzing::TMemFolder folder("picture");
  return folder;
}

void Fail(const char* what, double seconds, int64_t bytes) {
  std::fprintf(stderr, "picture request %s: %.2f s CPU, %lld bytes at the peak\n", what, seconds,
               static_cast<long long>(bytes));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No trace log, no boxes: a viewer's request as it runs unattended.
  unsetenv("VESK_LOG_DIR");
  vesk::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) {});
  vesk::SetEnv("VESK_CONFIG_FILE", Folder().Path() + "settings.ini");
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk;
  const fuzzing::TMemFolder& folder = Folder();
  folder.Empty();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t mark = in.find(kMediaMark);
  folder.Write("film.vpx", std::string(in.substr(0, mark)));
  while (mark != std::string_view::npos) {
    const size_t nameAt = mark + kMediaMark.size();
    const size_t bytesAt = std::min(in.find('\n', nameAt), in.size());
    mark = in.find(kMediaMark, bytesAt);
    const std::string name = PlainName(in.substr(nameAt, bytesAt - nameAt));
    if (!name.empty() && name != "film.vpx" && name != "settings.ini")
      folder.Write(name, std::string(in.substr(std::min(bytesAt + 1, in.size()), mark == std::string_view::npos ? in.npos : mark - bytesAt - 1)));
  }
  // The frame setting, first, middle or last, follows the input.
  WriteSettingInt("Susie", "Frame", static_cast<int32_t>(size % 3));
  const std::string film = folder.Path() + "film.vpx";

  const int64_t before = live.load();
  peak.store(before);
  const double start = CpuSeconds();
  PictureInfo info{};
  const int32_t infoResult = SusieGetPictureInfo(film.c_str(), 0, 0, &info);
  void* hInfo = reinterpret_cast<void*>(1);
  void* hBits = reinterpret_cast<void*>(1);
  const int32_t result = SusieGetPicture(film.c_str(), 0, 0, &hInfo, &hBits, nullptr, 0);
  const double seconds = CpuSeconds() - start;
  const int64_t bytes = peak.load() - before;

  if ((infoResult != 0 && infoResult != -1) || (result != 0 && result != -1)) Fail("answered out of range", seconds, bytes);
  if (result == 0) {
    if (infoResult != 0 || !hInfo || !hBits) Fail("answered 0 without its blocks", seconds, bytes);
    if (LocalBlockSize(hBits) < static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 3)
      Fail("handed a block smaller than its size", seconds, bytes);
    LocalFreeBlock(hInfo);
    LocalFreeBlock(hBits);
  } else if (hInfo || hBits) {
    Fail("failed but left a block behind", seconds, bytes);
  }
  if (seconds > kCpuSeconds) Fail("over the time budget", seconds, bytes);
  if (bytes > kHeapBytes) Fail("over the memory budget", seconds, bytes);
  return 0;
}
