// The HTTP response parser fed arbitrary bytes split at arbitrary points.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "net/httpprot.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  vesk::THttpCli cli;
  vesk::TMemoryStream body;
  cli.RcvdStream = &body;
  cli.BeginResponseForTest(vesk::httpGET);
  // Setting the low bit keeps the step between 1 and 255, so the loop always advances; a first
  // byte of 0 feeds one byte at a time.
  const uint8_t step = data[0] | 1;
  try {
    for (size_t i = 1; i < size;) {
      // The last piece takes whatever bytes remain.
      size_t n = std::min<size_t>(step, size - i);
      cli.ReceiveBytes(reinterpret_cast<const char*>(data + i), static_cast<int32_t>(n));
      i += n;
    }
  } catch (const std::exception&) {
  }
  return 0;
}
