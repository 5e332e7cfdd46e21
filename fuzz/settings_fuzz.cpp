// The settings reader over any settings file: reads give a number or the
// default, and a value written reads back as written while the other keys
// keep theirs.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "memfolder.h"
#include "platform/settings.h"
#include "platform/sysutils.h"

namespace {

const fuzzing::TMemFolder& Folder() {
  static const fuzzing::TMemFolder folder("settings");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vesk::SetEnv("VESK_CONFIG_FILE", Folder().Path() + "VeskPadoro.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk;
  Folder().Write("VeskPadoro.ini", std::string(reinterpret_cast<const char*>(data), size));
  const int32_t other = ReadSettingInt("Susie", "Other", -7);
  const int32_t elsewhere = ReadSettingInt("Other", "Frame", -7);
  ReadSettingInt("Susie", "Frame", 1);
  const int32_t value = static_cast<int32_t>(size * 2654435761u);
  WriteSettingInt("Susie", "Frame", value);
  if (ReadSettingInt("Susie", "Frame", value ^ 1) != value) std::abort();
  if (ReadSettingInt("Susie", "Other", -7) != other || ReadSettingInt("Other", "Frame", -7) != elsewhere) std::abort();
  return 0;
}
