// Image-map region files from random bytes: reading stops at the end of the
// data, and every region read answers hit tests and paints and cuts a small
// picture without reaching outside it.
#include <cstddef>
#include <cstdint>

#include "imaging/dibx.h"
#include "imaging/regions.h"
#include "items/mapimage.h"
#include "platform/streams.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBorrowedMemoryStream in(data, size);
  TRegionFile file;
  file.LoadFromStream(in);
  if (file.Names.size() != file.Shapes.size()) __builtin_trap();
  TDIBX picture, cut;
  picture.SetSize(24, 16, size & 1 ? 16 : 32);
  picture.Clear(0x1234);
  for (const TRegionShape& shape : file.Shapes) {
    const TRegion g = shape.Build();
    // Every band's first pixel is inside the region and its box.
    const TRect box = g.GetBox();
    for (const TRegion::TBand& b : g.Bands()) {
      const TRegion::TSpan& s = g.Spans()[b.First];
      if (!g.Contains(s.Left, b.Top) || s.Left < box.Left || s.Right > box.Right || b.Top < box.Top ||
          b.Bottom > box.Bottom)
        __builtin_trap();
    }
    g.Contains(3, 4);
    PaintRegion(picture, g, 0xFFFF);
    CutRegionOut(cut, picture, g, 0xFF00FF00);
    CutRegionIn(cut, picture, g, 0x00FF00FF);
  }
  return 0;
}
