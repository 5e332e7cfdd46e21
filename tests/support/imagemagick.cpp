#include "support/imagemagick.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vesk::test {

namespace {

// /usr/bin first: a stand-in elsewhere on PATH may shadow the real tool.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kPhoto = "/usr/share/backgrounds/mate/nature/LadyBird.jpg";

}  // namespace

std::string TempFile(const std::string& name) { return ::testing::TempDir() + "vesk_" + name; }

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
  std::string tmp = out + ".part.bmp";
  if (!RunConvert(std::string(kPhoto) + " -resize 1280x800 -gravity center -crop 1024x768+0+0 +repage -type TrueColor BMP3:" + tmp))
    return {};
  std::filesystem::rename(tmp, out);
  return out;
}

}  // namespace vesk::test
