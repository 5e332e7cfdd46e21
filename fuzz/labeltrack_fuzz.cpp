// The label track's record read at a film version (the first byte), then
// prepared and applied to a scene over a few frames and drawn. Damage must
// end in a read error; every track that loads must draw.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "film/filmmanager.h"
#include "film/labeltrack.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskobject.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t version = 100 + data[0] % 13;
  TMemoryStream s;
  s.WriteBuffer(data + 1, size - 1);
  s.SetPosition(0);
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(96);
  scene->SetHeight(64);
  TFilmManager film;
  film.SetScene(scene.get());
  auto* track = static_cast<TLabelFrameList*>(film.AddTrack(std::make_unique<TLabelFrameList>(&film)));
  try {
    track->LoadFromStream(s, "", version);
    track->SetParentIndex(-1);
    film.LinkTracks();
    track->Prepare();
    for (int32_t n : {0, 1, track->GetLength() / 2, static_cast<int32_t>(int64_t{track->GetLength()} - 1)}) {
      film.DrawFrame(n);
      scene->Tick();
      scene->Draw();
    }
  } catch (const Exception&) {
  }
  film.Clear();
  return 0;
}
