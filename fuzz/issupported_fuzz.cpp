// IsSupported's header check through a memory buffer, as a viewer calls it
// with the file's first 2 KiB, zero-padded. Input: the file name up to the
// first zero byte (none: no name at all), then the file's bytes. The answer
// must be -1 or 0, and -1 exactly for a film's name or a film's magic.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/susies.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("VESK_LOG_DIR");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t zero = in.find('\0');
  const bool named = zero != std::string_view::npos;
  const std::string name(named ? in.substr(0, zero) : std::string_view());
  std::string head(named ? in.substr(zero + 1) : in);
  head.resize(2048, '\0');

  const int32_t result = vesk::SusieIsSupported(named ? name.c_str() : nullptr, reinterpret_cast<uintptr_t>(head.data()));
  const std::string ext = vesk::AnsiLowerCaseAscii(vesk::ExtractFileExt(name));
  const bool magic = head.compare(0, 10, "VeskPadoro") == 0 || head.compare(0, 10, "VeskMotion") == 0;
  const bool film = ext == ".vpx" || ((ext.empty() || ext == ".vmx") && magic);
  if (result != (film ? -1 : 0)) std::abort();
  return 0;
}
