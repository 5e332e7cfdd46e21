// Reads preview-menu records from random bytes (the first byte picks the
// record version). A flag-array count that is negative or past the end is
// damage; the menu never has entries, and input finds none.
#include <cstdint>

#include "itemrecord.h"
#include "items/prevmenu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t version = 100 + data[0] % (vesk::kNewestRecordVersion - 99);
  fuzzing::ReadItemRecord(data + 1, size - 1, vesk::kind::PrevMenu, version, [](vesk::TVeskObject& menu) {
    fuzzing::Check(menu.GetCount() == 0);
    menu.MouseMove();
    menu.MouseLeftDown();
    menu.MouseLeftUp();
    menu.KeyRepeat();
  });
  return 0;
}
