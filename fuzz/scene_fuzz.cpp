// Reads scene records and control records from random bytes. The first byte
// picks the loader and the record version; damage must surface as a
// vesk::Exception, never as a crash. A record that loads is saved and read
// back, and must then save to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "itemrecord.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"
#include "scene/veskcontrol.h"

using namespace vesk;

namespace {

using fuzzing::Check;
using fuzzing::Save;

// Scenes large enough to matter only make the run slow.
bool SmallScene(const uint8_t* data, size_t size) {
  if (size < 8) return true;
  int32_t w, h;
  std::memcpy(&w, data, 4);
  std::memcpy(&h, data + 4, 4);
  return w <= 256 && h <= 256;
}

// Reads bytes into a fresh object and answers what that object saves.
std::string LoadBack(TVeskObject& fresh, const std::string& bytes) {
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  fresh.LoadFromStream(in, kNewestRecordVersion);
  Check(in.GetPosition() == static_cast<int64_t>(bytes.size()));
  return Save(fresh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  // 100 up to the newest record form, which the round trip below needs.
  const int32_t version = 100 + (selector >> 1) % (kNewestRecordVersion - 99);
  const bool sceneRecord = selector & 1;
  ++data;
  --size;
  if (sceneRecord && !SmallScene(data, size)) return 0;

  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(16);
  scene->SetHeight(16);
  TBorrowedMemoryStream in(data, size);
  try {
    if (sceneRecord) {
      scene->LoadFromStream(in, version);
      Check(scene->GetShownBase() != nullptr);
      scene->Tick();
      scene->Draw();
      // A record may give the bases other names, but a focused base is found
      // again by its own name only: such a scene's focus need not survive.
      const bool ownBaseNames =
          scene->GetBase(0)->GetName() == kBase0Name && scene->GetBase(1)->GetName() == kBase1Name;
      if (version == kNewestRecordVersion && ownBaseNames) {
        auto again = NewObject<TVeskBaseList>();
        const std::string normal = LoadBack(*again, Save(*scene));
        auto third = NewObject<TVeskBaseList>();
        Check(LoadBack(*third, normal) == normal);
      }
    } else {
      TVeskObject* c = CreateItem(scene.get(), kKindCabinet);
      c->SetParent(scene->GetBase(0));
      c->LoadFromStream(in, version);
      scene->Tick();
      scene->Draw();
      if (version == kNewestRecordVersion) {
        const std::string normal = LoadBack(*CreateItem(scene.get(), kKindCabinet), Save(*c));
        Check(LoadBack(*CreateItem(scene.get(), kKindCabinet), normal) == normal);
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
