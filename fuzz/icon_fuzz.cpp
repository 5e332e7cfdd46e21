// Icon and cursor reader over arbitrary bytes: a damaged directory or image
// ends in an exception, never in a crash; what was read writes back.
#include <cstddef>
#include <cstdint>

#include "imaging/dibsfc.h"
#include "imaging/iconfile.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesk::TDIBSurface s;
  int32_t transparent = 0x00FF00;
  vesk::TSaveOption options;
  try {
    vesk::TBorrowedMemoryStream stream(data, size);
    SelectIconImage(s, stream, false, options, size > 0 && (data[size - 1] & 1), transparent, true);
  } catch (const vesk::Exception&) {
    return 0;
  }
  if (s.GetEmpty() || s.GetWidth() > 256 || s.GetHeight() > 256) return 0;
  vesk::TMemoryStream out;
  WriteIcon(s, out, true, options.HotSpot, s.GetMask() != nullptr, s.GetMask(), transparent);
  vesk::TDIBSurface back;
  int32_t t2 = 0;
  vesk::TSaveOption o2;
  out.SetPosition(0);
  SelectIconImage(back, out, true, o2, true, t2, false);
  if (back.GetWidth() != s.GetWidth() || back.GetHeight() != s.GetHeight()) __builtin_trap();
  return 0;
}
