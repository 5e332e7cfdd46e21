// Resident memory of the test process. Kept apart from the project's headers:
// the system headers define names the project's types define too.
#include <cstddef>
#include <cstdio>

#ifdef _WIN32
#define PSAPI_VERSION 2  // the call from kernel32, no psapi.dll
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

namespace vesk::test {

size_t ResidentBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c) ? c.WorkingSetSize : 0;
#else
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace vesk::test
