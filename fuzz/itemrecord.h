// The round of an item-record fuzzer: the record is read into a new item of
// its kind on base 0 of a small scene, the scene ticks and draws, the caller
// works the item, and a record read at the newest version must save to a
// form that reads back to the same bytes. Damage must surface as a
// vesk::Exception, never as a crash.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

namespace fuzzing {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline std::string Save(vesk::TVeskObject& o) {
  vesk::TMemoryStream m;
  o.SaveToStream(m);
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

inline vesk::TVeskObject* NewItem(vesk::TVeskBaseList& scene, uint8_t kind) {
  vesk::TVeskObject* item = vesk::CreateItem(&scene, kind);
  Check(item != nullptr);
  item->SetParent(scene.GetBase(0));
  return item;
}

// What a new item saves after reading bytes whole at the newest version.
inline std::string LoadBack(vesk::TVeskBaseList& scene, uint8_t kind, const std::string& bytes) {
  vesk::TVeskObject* fresh = NewItem(scene, kind);
  vesk::TBorrowedMemoryStream in(bytes.data(), bytes.size());
  fresh->LoadFromStream(in, vesk::kNewestRecordVersion);
  Check(in.GetPosition() == static_cast<int64_t>(bytes.size()));
  return Save(*fresh);
}

template <class Work>
void ReadItemRecord(const uint8_t* data, size_t size, uint8_t kind, int32_t version, Work work) {
  auto scene = vesk::NewObject<vesk::TVeskBaseList>();
  scene->SetWidth(32);
  scene->SetHeight(32);
  vesk::TBorrowedMemoryStream in(data, size);
  try {
    vesk::TVeskObject* item = NewItem(*scene, kind);
    item->LoadFromStream(in, version);
    scene->Tick();
    scene->Draw();
    std::string normal;
    if (version == vesk::kNewestRecordVersion && !item->IsDeleting()) normal = LoadBack(*scene, kind, Save(*item));
    work(*item);
    if (!normal.empty()) Check(LoadBack(*scene, kind, normal) == normal);
  } catch (const vesk::Exception&) {
  }
}

}  // namespace fuzzing
