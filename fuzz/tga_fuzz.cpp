// TGA reader over arbitrary bytes: damage ends in an exception or an empty
// or partly filled picture, never in a crash; what was read writes back.
#include <cstddef>
#include <cstdint>

#include "imaging/dibsfc.h"
#include "imaging/tgafile.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesk::TDIBSurface s;
  int32_t transparent = 0;
  vesk::TSaveOption options;
  try {
    vesk::TBorrowedMemoryStream stream(data, size);
    ReadTGA(s, stream, transparent, options, size > 0 && (data[0] & 1));
  } catch (const vesk::Exception&) {
    return 0;
  }
  if (s.GetEmpty()) return 0;
  vesk::TMemoryStream out;
  WriteTGA(s, out, transparent, options.TgaRle != 0, s.GetMask());
  vesk::TDIBSurface back;
  int32_t t2 = 0;
  vesk::TSaveOption o2;
  out.SetPosition(0);
  ReadTGA(back, out, t2, o2, s.GetMask() != nullptr);
  if (back.GetWidth() != s.GetWidth() || back.GetHeight() != s.GetHeight()) __builtin_trap();
  return 0;
}
