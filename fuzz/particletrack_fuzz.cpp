// The particle track's record read at a film version (the first byte), then
// applied to a scene over a few frames, ticked and drawn, alone and as the
// head of a chain of two. Damage must end in a read error; every track that
// loads must draw, and no lead, interval or area may run away.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "film/filmmanager.h"
#include "film/particletrack.h"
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
  film.SetScreenSize({96, 64});
  auto* track = static_cast<TParticleFrameList*>(film.AddTrack(std::make_unique<TParticleFrameList>(&film)));
  try {
    track->LoadFromStream(s, "", version);
    track->SetParentIndex(-1);
    // The first byte's high bit chains a second track after it.
    if (data[0] & 0x80) {
      auto* next = film.AddTrack(std::make_unique<TParticleFrameList>(&film));
      next->SetParentIndex(0);
      next->SetLength(3);
    }
    film.LinkTracks();
    track->Prepare();
    const int32_t end = film.GetLength();
    for (int32_t n : {0, 1, track->GetLength() / 2, static_cast<int32_t>(int64_t{end} - 1), end}) {
      film.DrawFrame(n);
      scene->Tick();
      scene->Draw();
    }
  } catch (const Exception&) {
  }
  film.Clear();
  return 0;
}
