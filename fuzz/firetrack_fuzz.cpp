// The fire track's record read at a film version (the first byte), then
// applied to a scene over a few frames, ticked and drawn, chained behind a
// second fire track. Damage must end in a read error; every track that
// loads must draw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "film/filmmanager.h"
#include "film/firetrack.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskobject.h"

using namespace vesk;

namespace {

// Fire surfaces beyond a screen only make the run slow.
bool SmallFire(const TFireFrameList& t) {
  for (int32_t v : {t.GetStartWidth(), t.GetEndWidth(), t.GetStartHeight(), t.GetEndHeight()})
    if (v < -4096 || v > 256) return false;
  return true;
}

}  // namespace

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
  film.SetScreenSize(TPoint{96, 64});
  film.SetScene(scene.get());
  auto* track = static_cast<TFireFrameList*>(film.AddTrack(std::make_unique<TFireFrameList>(&film)));
  auto* next = static_cast<TFireFrameList*>(film.AddTrack(std::make_unique<TFireFrameList>(&film)));
  try {
    track->LoadFromStream(s, "", version);
  } catch (const Exception&) {
    film.Clear();
    return 0;
  }
  track->SetParentIndex(-1);
  next->SetParentIndex(0);
  next->SetLength(3);
  film.LinkTracks();
  const bool tick = SmallFire(*track);
  const int32_t start = track->GetStart(), length = track->GetLength();
  for (int64_t n : {int64_t{start} - 1, int64_t{start}, int64_t{start} + length / 2, int64_t{start} + length - 1,
                    int64_t{start} + length + 1, int64_t{start} + length + 3}) {
    film.DrawFrame(static_cast<int32_t>(n));
    if (!tick) continue;
    for (int i = 0; i < 3; ++i) scene->Tick();
    scene->Draw();
  }
  TMemoryStream out;
  track->SaveToStream(out, "");
  TFireFrameList back(nullptr);
  out.SetPosition(0);
  back.LoadFromStream(out, "", kPresentationVersion);
  film.Clear();
  return 0;
}
