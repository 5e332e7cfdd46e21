// A window over random base data, driven by random seeks and reads: every
// position stays inside the window and every byte read is the base's byte
// at that place.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rangestream.h"

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  template <class T>
  T Take() {
    T v{};
    size_t k = n < sizeof v ? n : sizeof v;
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint16_t baseSize = in.Take<uint16_t>() % 4096;
  // Small offsets and lengths most of the time, hostile ones sometimes.
  uint8_t mode = in.Take<uint8_t>();
  int64_t offset = in.Take<int64_t>(), length = in.Take<int64_t>();
  if (mode & 1) offset %= 5000;
  if (mode & 2) length %= 5000;
  vesk::TMemoryStream base;
  std::vector<uint8_t> bytes(baseSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  if (!bytes.empty()) base.WriteBuffer(bytes.data(), bytes.size());

  vesk::TRangeStream w;
  w.SetRange(base, offset, length);
  const int64_t off = w.GetOffset(), len = w.GetLength();
  if (off < 0 || len < 0) std::abort();
  std::vector<uint8_t> buf(8192);
  while (in.n > 0) {
    uint8_t op = in.Take<uint8_t>();
    int64_t arg = in.Take<int64_t>();
    if (op & 1) {
      auto origin = static_cast<vesk::TSeekOrigin>((op >> 1) % 3);
      int64_t pos = w.Seek((op & 8) ? arg % 6000 : arg, origin);
      if (pos < 0 || pos > len) std::abort();
    } else {
      int64_t at = base.GetPosition();
      size_t count = static_cast<size_t>(arg) % buf.size();
      size_t got = w.Read(buf.data(), count);
      if (got > count) std::abort();
      if (got > 0 && (at < off || at + static_cast<int64_t>(got) > off + len)) std::abort();
      for (size_t i = 0; i < got; ++i)
        if (buf[i] != bytes[static_cast<size_t>(at) + i]) std::abort();
    }
  }
  return 0;
}
