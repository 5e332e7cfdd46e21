// Reads edit and memo records from random bytes (the first byte picks the
// kind and the record version); a record that loads is typed into.
#include <cstdint>

#include "itemrecord.h"
#include "items/customedit.h"
#include "platform/nativeedit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = (data[0] & 1) ? vesk::kind::Memo : vesk::kind::Edit;
  const int32_t version = 100 + (data[0] >> 1) % (vesk::kNewestRecordVersion - 99);
  fuzzing::ReadItemRecord(data + 1, size - 1, kind, version, [](vesk::TVeskObject& item) {
    vesk::TNativeEdit& control = dynamic_cast<vesk::TVeskCustomEdit&>(item).GetNativeEdit();
    control.KeyDown(65);
    control.TypeChar('x');
    control.TypeChar('\r');
  });
  return 0;
}
