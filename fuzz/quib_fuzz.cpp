// Layered animation-image reader over arbitrary bytes: damage must end in
// the reader's (or the stream's) exception, never in a crash, an access
// outside a picture or an allocation the file cannot account for.
#include <cstddef>
#include <cstdint>

#include "formats/quibs.h"
#include "imaging/dibx.h"
#include "platform/streams.h"

namespace {

void Use(vesk::TQuibFrameList& list) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    vesk::TQuibFrame& frame = *list.GetFrame(i);
    vesk::TDIBSurface& p = frame.GetPicture();
    if (int64_t{p.GetWidth()} * p.GetHeight() > (int64_t{1} << 18)) continue;
    vesk::TDIBX image, mask;
    image.SetSize(1, 1, 32);
    frame.BuildMasks(true);
    vesk::TRect r;
    frame.TrimToContent(r);
    frame.CopyPictureTo(image);
    frame.CopyMaskTo(mask);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As the cache reads (no flags), then as a loader that keeps the layers
  // and post-processes them.
  for (int pass = 0; pass < 2; ++pass) {
    vesk::TQuibFrameList list;
    // What the file may ask for is tested by the unit tests; small pictures
    // keep the runs fast.
    list.MaxPixelBytes = int64_t{4} << 20;
    try {
      vesk::TBorrowedMemoryStream stream(data, size);
      list.LoadFromStream(stream, false, pass == 1, pass == 1);
    } catch (const vesk::Exception&) {
    }
    try {
      Use(list);
    } catch (const vesk::Exception&) {
    }
  }
  return 0;
}
