#include "support/imagemagick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vesk::test {

namespace {

// /usr/bin first: a stand-in elsewhere on PATH may shadow the real tool.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kPhoto = "/usr/share/backgrounds/mate/nature/LadyBird.jpg";

}  // namespace

// Per process: test programs of several builds may run at once. The files
// go when the program ends.
std::string TempFile(const std::string& name) {
  static const std::string prefix =
      "vesk_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_";
  static std::vector<std::string> made;
  if (made.empty())
    std::atexit([] {
      std::error_code ec;
      for (const std::string& f : made) std::filesystem::remove(f, ec);
    });
  std::string path = ::testing::TempDir() + prefix + name;
  if (std::find(made.begin(), made.end(), path) == made.end()) made.push_back(path);
  return path;
}

bool HaveConvert() {
#ifdef _WIN32
  return false;
#else
  return std::filesystem::exists(kConvert);
#endif
}

bool RunConvert(const std::string& args) {
  if (!HaveConvert()) return false;
  std::string cmd = std::string(kConvert) + " " + args + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

std::string PhotoBmp() {
  if (!HaveConvert() || !std::filesystem::exists(kPhoto)) return {};
  std::string out = TempFile("photo1024.bmp");
  if (std::filesystem::exists(out)) return out;
  if (!RunConvert(std::string(kPhoto) + " -resize 1280x800 -gravity center -crop 1024x768+0+0 +repage -type TrueColor BMP3:" + out))
    return {};
  return out;
}

}  // namespace vesk::test
