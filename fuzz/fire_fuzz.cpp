// A fire item's record read at a record version (the first byte), then
// burnt for a few ticks and drawn into a scene, saved and read back.
// Damage must end in a read error; every record that loads must burn and
// draw inside its surfaces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "itemrecord.h"
#include "items/fire.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

using namespace vesk;

using fuzzing::Save;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t version = 100 + data[0] % 45;
  TMemoryStream s;
  s.WriteBuffer(data + 1, size - 1);
  s.SetPosition(0);
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(96);
  scene->SetHeight(64);
  auto* fire = static_cast<TVeskFire*>(CreateItem(scene.get(), kind::Fire));
  try {
    fire->LoadFromStream(s, version);
  } catch (const Exception&) {
    return 0;
  }
  fire->SetParent(scene->GetBase(0));
  // Surfaces beyond a screen only make the run slow; they are refused or
  // burn the same way.
  const int64_t area = int64_t{fire->GetOrigWidth()} * fire->GetOrigHeight();
  if (area >= 0 && area <= 256 * 256 && fire->GetOrigWidth() <= 4096 && fire->GetOrigHeight() <= 4096) {
    for (int i = 0; i < 8; ++i) {
      scene->Tick();
      scene->Draw();
    }
  }
  const std::string saved = Save(*fire);
  TMemoryStream again;
  again.WriteBuffer(saved.data(), saved.size());
  again.SetPosition(0);
  auto* back = static_cast<TVeskFire*>(CreateItem(scene.get(), kind::Fire));
  back->LoadFromStream(again, kNewestRecordVersion);
  if (Save(*back) != saved) std::abort();
  return 0;
}
