// The SOCKS reply parser of every level fed arbitrary replies in arbitrary
// pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

#include "net/wsocket.h"

namespace {
// Replays the input as received data, at most step bytes per RecvRaw call, so each reply arrives
// split at arbitrary points.
class FeedSocket : public vesk::TWSocket {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0, step = 1;
  int32_t RecvRaw(void* buffer, int32_t length, int32_t flags) override {
    size_t n = std::min({size, step, static_cast<size_t>(std::max(length, 0))});
    // An exhausted input or a length of zero or less answers would-block and -1.
    if (n == 0) {
      vesk::sock::SetLastError(vesk::sock::WSAEWOULDBLOCK_);
      return -1;
    }
    std::memcpy(buffer, data, n);
    data += n;
    size -= n;
    return static_cast<int32_t>(n);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const char* const kLevels[] = {"4", "4A", "5"};
  FeedSocket s;
  s.OnError = [](vesk::TCustomWSocket*) {};
  s.SetSocksLevel(kLevels[data[0] % 3]);
  s.SocksUsercode = "u";
  s.SocksPassword = "p";
  s.SetAddr("host.example");
  // The low four bits of the second byte give a piece size from 1 to 16.
  s.step = (data[1] & 15) + 1;
  s.data = data + 2;
  s.size = size - 2;
  // Bits 2 and 3 of the first byte give the value 0 to 3.
  s.StartSocksForTest(static_cast<uint8_t>((data[0] >> 2) % 4));
  try {
    // The loop ends after 4096 rounds, when the input runs out, or when SocksState reaches 0.
    for (int i = 0; i < 4096 && s.size > 0 && s.SocksState() != 0; ++i) s.SocksDataAvailable(0);
  } catch (const std::exception&) {
  }
  return 0;
}
