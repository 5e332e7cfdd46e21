// The XML variant of the layered images with its header in the clear: the
// input is a 32-bit length n, n bytes of XML header text and the pixel data
// after it; the header is packed here so that mutations reach the reader of
// frames, layers, blocks and JPEG pictures rather than zlib's checks.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/quibs.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t n;
  std::memcpy(&n, data, 4);
  n = static_cast<uint32_t>(std::min<size_t>(n, size - 4));
  uLongf packedSize = compressBound(n);
  std::vector<uint8_t> file(12 + packedSize + (size - 4 - n));
  std::memcpy(file.data(), "QuibX200", 8);
  if (compress(file.data() + 12, &packedSize, data + 4, n) != Z_OK) return 0;
  uint32_t len = static_cast<uint32_t>(packedSize);
  std::memcpy(file.data() + 8, &len, 4);
  std::memcpy(file.data() + 12 + packedSize, data + 4 + n, size - 4 - n);
  file.resize(12 + packedSize + (size - 4 - n));
  for (int pass = 0; pass < 2; ++pass) {
    vesk::TQuibFrameList list;
    list.MaxPixelBytes = int64_t{4} << 20;
    try {
      vesk::TBorrowedMemoryStream stream(file.data(), file.size());
      list.LoadFromStream(stream, false, pass == 1, pass == 1);
    } catch (const vesk::Exception&) {
    }
  }
  return 0;
}
