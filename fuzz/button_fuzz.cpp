// Button records from random bytes (the first byte picks the version), then
// the button ticked, clicked, pressed and drawn: damage ends in a read error.
#include <cstddef>
#include <cstdint>

#include "items/button.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t version = 100 + data[0] % (kNewestRecordVersion - 99);
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(32);
  scene->SetHeight(24);
  auto* b = dynamic_cast<TVeskButton*>(CreateItem(scene.get(), kind::Button));
  if (!b) __builtin_trap();
  b->SetParent(scene->GetBase(0));
  TBorrowedMemoryStream in(data + 1, size - 1);
  try {
    b->LoadFromStream(in, version);
  } catch (const Exception&) {
    return 0;
  }
  scene->GetBase(0)->SetPointerPos({2, 2});
  b->MouseMove();
  b->MouseLeftDown();
  b->MouseLeftUp();
  for (int i = 0; i < 4; ++i)
    if (b->Tick()) break;
  b->SetListIndex(data[0] & 3);
  b->MouseOut();
  scene->Draw();
  return 0;
}
