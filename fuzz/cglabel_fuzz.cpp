// Reads glyph-image label records from random bytes (the first byte picks
// the record version). Records may name "f.bmp", a picture of 4 x 3 cells
// the run keeps in its own folder, so loaded labels draw real cells; no
// cell size below 1 may reach the drawing.
#include <cstdint>
#include <string>

#include "base/vrfiles.h"
#include "itemrecord.h"
#include "items/quibcollection.h"
#include "memfolder.h"

namespace {

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// A 24-bit bottom-up BMP of 16 x 6 pixels, each 4 x 2 cell its own colour.
std::string CellPicture() {
  const uint32_t w = 16, h = 6, row = 48, pixels = row * h;
  std::string b = "BM";
  Put32(b, 54 + pixels);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  b += std::string("\x01\x00\x18\x00", 4);
  Put32(b, 0);
  Put32(b, pixels);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t k = (h - 1 - y) / 2 * 4 + x / 4;
      b += static_cast<char>(20 * k);
      b += static_cast<char>(255 - 20 * k);
      b += static_cast<char>(k * 7);
    }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::TMemFolder folder("cglabel");
  static const bool written = (folder.Write("f.bmp", CellPicture()), true);
  (void)written;
  if (size < 1) return 0;
  const int32_t version = 100 + data[0] % (vesk::kNewestRecordVersion - 99);
  vesk::TVrFileManager files;
  files.SetBaseDir(folder.Path());
  vesk::TQuibCollection cache(files);
  vesk::GlobalQuibCache = &cache;
  fuzzing::ReadItemRecord(data + 1, size - 1, vesk::kind::CGLabel, version, [](vesk::TVeskObject& label) {
    fuzzing::Check(label.GetGlyphWidth() >= 1 && label.GetGlyphHeight() >= 1);
  });
  vesk::GlobalQuibCache = nullptr;
  return 0;
}
