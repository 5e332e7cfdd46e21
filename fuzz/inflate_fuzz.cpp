// InflateStreamInPlace on random bytes: bad data raises and leaves the
// stream exactly as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesk::TMemoryStream m;
  if (size > 0) m.WriteBuffer(data, size);
  try {
    vesk::InflateStreamInPlace(m);
    if (m.GetPosition() != 0) std::abort();
  } catch (const vesk::EZDecompressionError&) {
    if (m.GetSize() != static_cast<int64_t>(size) || (size && std::memcmp(m.Memory(), data, size) != 0))
      std::abort();
  }
  return 0;
}
