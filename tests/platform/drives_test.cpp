#include "platform/drives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/sysutils.h"

namespace vesk {
namespace {

#ifdef _WIN32

// The probe silences the drive error box only while it runs: the caller's
// error mode is the same before and after, and every root is "X:\".
TEST(CdRomRoots, ProbeLeavesTheErrorModeAsItFoundIt) {
  for (UINT mode : {0u, static_cast<UINT>(SEM_FAILCRITICALERRORS)}) {
    UINT before = SetErrorMode(mode);
    std::vector<std::string> roots = CdRomRoots();
    UINT after = SetErrorMode(before);
    EXPECT_EQ(after, mode);
    char last = 0;
    for (const std::string& r : roots) {
      ASSERT_EQ(r.size(), 3u) << r;
      EXPECT_EQ(r.substr(1), ":\\");
      EXPECT_GT(r[0], last);  // drive-letter order
      last = r[0];
    }
  }
}

#else

// Natively the removable media are whatever folders the user lists; none
// unless asked.
TEST(CdRomRoots, NativeRootsComeFromTheConfiguredList) {
  const std::string was = GetEnv("VESK_MEDIA_ROOTS");
  struct Case {
    std::string list;
    std::vector<std::string> roots;
  } cases[] = {
      {"", {}},
      {"/media/cd", {"/media/cd/"}},
      {"/media/cd/:relative::/mnt/dvd", {"/media/cd/", "relative/", "/mnt/dvd/"}},
      {":::", {}},
  };
  for (const Case& c : cases) {
    SetEnv("VESK_MEDIA_ROOTS", c.list);
    EXPECT_EQ(CdRomRoots(), c.roots) << c.list;
  }
  SetEnv("VESK_MEDIA_ROOTS", was);
}

#endif

}  // namespace
}  // namespace vesk
