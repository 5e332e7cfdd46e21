// Image-map records from random bytes (the first byte picks the version)
// over a folder holding one region file: every region is made current,
// selected and drawn, the arrows walk the regions, and damage ends in a read
// error.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/vrfiles.h"
#include "items/mapimage.h"
#include "items/quibcollection.h"
#include "memfolder.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

using namespace vesk;

namespace {

void PutInt(std::string& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

// A rectangle, an ellipse and a triangle over a picture of 8 x 8.
std::string Regions() {
  std::string f;
  PutInt(f, 3);
  for (int32_t kind = 0; kind < 3; ++kind) {
    PutInt(f, 1);
    f += static_cast<char>('a' + kind);
    f += static_cast<char>(kind);
    if (kind < 2) {
      for (int32_t v : {1, 1, 5, 6}) PutInt(f, v);
    } else {
      PutInt(f, 3);
      for (int32_t v : {0, 0, 7, 2, 3, 7}) PutInt(f, v);
    }
  }
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::TMemFolder folder("mapimage");
  static TVrFileManager files;
  static std::unique_ptr<TQuibCollection> cache;
  if (!cache) {
    folder.Write("m.rgn", Regions());
    files.SetBaseDir(folder.Path());
    cache = std::make_unique<TQuibCollection>(files);
    GlobalQuibCache = cache.get();
  }
  if (size < 1) return 0;
  const int32_t version = 100 + data[0] % (kNewestRecordVersion - 99);
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(32);
  scene->SetHeight(24);
  auto* m = dynamic_cast<TVeskMapImage*>(CreateItem(scene.get(), kind::MapImg));
  if (!m) __builtin_trap();
  m->SetParent(scene->GetBase(0));
  TBorrowedMemoryStream in(data + 1, size - 1);
  try {
    m->LoadFromStream(in, version);
  } catch (const Exception&) {
    return 0;
  }
  for (int32_t i = -1; i < m->GetRegionCount(); ++i) {
    m->SetCurrentRegion(i);
    m->MouseLeftDown();
    scene->Draw();
  }
  m->MouseMove();
  m->KeyRepeat();
  for (int i = 0; i < 3; ++i)
    if (m->Tick()) break;
  m->MouseOut();
  return 0;
}
