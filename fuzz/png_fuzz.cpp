// PNG reader over arbitrary bytes: damage ends in the reader's exception,
// never in a crash; what decodes is written again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/pngwriter.h"
#include "formats/rudedi.h"
#include "imaging/dib.h"
#include "platform/streams.h"

namespace {

uint32_t BE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Pictures are allocated at their declared size before the data arrives;
// keep the declared sizes small enough for the time budget.
bool DeclaresHugePicture(const uint8_t* data, size_t size, size_t p) {
  while (p + 8 <= size) {
    uint32_t len = BE32(data + p);
    if (std::memcmp(data + p + 4, "IHDR", 4) == 0) {
      if (p + 16 > size) return false;
      uint64_t w = BE32(data + p + 8), h = p + 20 <= size ? BE32(data + p + 12) : 0;
      return w * h > (uint64_t{1} << 22);
    }
    if (len > size) return false;
    p += size_t(len) + 12;
  }
  return false;
}

// The reader passes over a 128-byte MacBinary header before the signature.
bool DeclaresHugePicture(const uint8_t* data, size_t size) {
  bool macBinary = size > 128 && data[0] == 0 && data[74] == 0;
  return DeclaresHugePicture(data, size, macBinary ? 136 : 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (DeclaresHugePicture(data, size)) return 0;
  vesk::TDIB image, alpha;
  vesk::TRUDEDIReadStream reader;
  reader.AlphaBitmap = &alpha;
  reader.Use16BitFor5BitSBit = size > 0 && (data[size - 1] & 1);
  reader.AcceptGreyIndex = size > 0 && (data[size - 1] & 2);
  try {
    vesk::TBorrowedMemoryStream stream(data, size);
    reader.LoadFromStream(&image, stream, 0);
  } catch (const vesk::Exception&) {
    return 0;
  }
  if (image.GetEmpty()) return 0;
  vesk::TMemoryStream out;
  vesk::TRUDEDIWriteStream writer;
  writer.UseCurrentTime = 0;
  writer.FilterMode = 0;
  writer.CompressionLevel = 1;
  writer.Interlace = reader.Interlace();
  if (reader.HasAlpha()) writer.AlphaBitmap = &alpha;
  writer.SaveToStream(image, out);
  vesk::TDIB back, backAlpha;
  vesk::TRUDEDIReadStream again;
  again.AlphaBitmap = &backAlpha;
  again.Use16BitFor5BitSBit = true;
  out.SetPosition(0);
  again.LoadFromStream(&back, out, 0);
  if (back.GetWidth() != image.GetWidth() || back.GetHeight() != image.GetHeight())
    __builtin_trap();
  for (int32_t y = 0; y < image.GetHeight(); ++y)
    for (int32_t x = 0; x < image.GetWidth(); ++x)
      if (back.GetPixel(x, y) != image.GetPixel(x, y)) __builtin_trap();
  return 0;
}
