// A wave item's record read at a record version (the first byte), given a
// box to shift, then ticked and drawn into a scene, saved and read back.
// Damage must end in a read error; every record that loads must tick and
// draw.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "itemrecord.h"
#include "items/wave.h"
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
  auto* wave = static_cast<TVeskWave*>(CreateItem(scene.get(), kind::Wave));
  wave->SetParent(scene->GetBase(0));
  try {
    wave->LoadFromStream(s, version);
  } catch (const Exception&) {
    return 0;
  }
  TVeskObject* box = CreateItem(scene.get(), kind::Box);
  box->SetParent(wave);
  // A loaded position may sit at the end of the 32-bit range.
  box->SetLeft(static_cast<int32_t>(std::min<int64_t>(int64_t{wave->GetLeft()} + 3, INT32_MAX)));
  box->SetTop(static_cast<int32_t>(std::min<int64_t>(int64_t{wave->GetTop()} + 2, INT32_MAX)));
  box->SetWidth(20);
  box->SetHeight(30);
  box->SetColor(0x3080F0);
  for (int i = 0; i < 4; ++i) {
    scene->Tick();
    scene->Draw();
  }
  box->DetachAndFree();
  const std::string saved = Save(*wave);
  TMemoryStream again;
  again.WriteBuffer(saved.data(), saved.size());
  again.SetPosition(0);
  auto* back = static_cast<TVeskWave*>(CreateItem(scene.get(), kind::Wave));
  back->LoadFromStream(again, kNewestRecordVersion);
  if (Save(*back) != saved) std::abort();
  return 0;
}
