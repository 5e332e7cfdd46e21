// Drawing-surface loading from arbitrary bytes: BMP, PNG and layered-image
// magics reach their readers; damage must come back as an exception.
#include <cstddef>
#include <cstdint>

#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk;
  if (size < 1) return 0;
  static const int32_t depths[] = {8, 15, 16, 24, 32};
  TDIBX s;
  s.SetSize(1, 1, depths[data[0] % 5]);
  TBorrowedMemoryStream stream(data + 1, size - 1);
  try {
    s.LoadFromStream(&stream);
  } catch (const Exception&) {
  }
  // Whatever was loaded must be drawable.
  TDIBX d;
  d.SetSize(8, 8, s.GetBitCount());
  d.DrawAlpha(-2, -2, &s, s.GetBoundsRect(), true, true, false, 100);
  return 0;
}
