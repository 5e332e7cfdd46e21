// pictconv IN OUT.bmp: loads any picture a drawing surface loads (BMP, PNG,
// layered images) into a 32-bit surface and writes it as a 24-bit BMP.
#include <cstdio>
#include <exception>
#include <string>

#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pictconv INPUT OUTPUT.bmp\n");
    return 2;
  }
  try {
    vesk::TFileStream in(argv[1], vesk::fmOpenRead | vesk::fmShareDenyWrite);
    vesk::TDIBX surface;
    surface.SetBitCount(32);
    surface.LoadFromStream(&in);
    if (surface.GetWidth() == 0 || surface.GetBitCount() != 32) {
      std::fprintf(stderr, "pictconv: %s: not a picture\n", argv[1]);
      return 1;
    }
    surface.SaveToFile(argv[2]);
    if (!vesk::FileExists(argv[2])) {
      std::fprintf(stderr, "pictconv: %s: output must be a .bmp file\n", argv[2]);
      return 1;
    }
  } catch (const vesk::Exception& e) {
    std::fprintf(stderr, "pictconv: %s: %s\n", argv[1], e.Message().c_str());
    return 1;
  }
  return 0;
}
