// BMP reader over arbitrary bytes: any damage must end in the reader's
// exception, never in a crash or an access outside a block.
#include <cstddef>
#include <cstdint>

#include "imaging/dib.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesk::TDIB dib;
  try {
    vesk::TBorrowedMemoryStream stream(data, size);
    dib.LoadFromStream(stream);
  } catch (const vesk::Exception&) {
    return 0;
  }
  if (dib.GetEmpty()) return 0;
  // Decoding RLE allocates the whole picture; keep that within reason.
  if (int64_t{dib.GetWidthBytes()} * dib.GetHeight() > (int64_t{1} << 20)) return 0;
  vesk::TMemoryStream out;
  dib.SaveToStream(out);  // compressed data as read
  volatile uint32_t sink = dib.GetPixel(dib.GetWidth() - 1, 0);
  sink = sink + dib.GetPixel(0, dib.GetHeight() - 1);
  out.SetSize(0);
  out.SetPosition(0);
  dib.SaveToStream(out);  // decoded
  vesk::TDIB back;
  out.SetPosition(0);
  back.LoadFromStream(out);
  if (back.GetSize() != dib.GetSize()) __builtin_trap();
  return 0;
}
