// The particle emitter's record (after the control record) read at an item
// version (the first byte), then given an appearance record from the next
// bytes and ticked and drawn in a scene; a few particles are freed on the
// way, and the emitter goes last or first. Damage must end in a read error.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "items/particle.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + 24) return 0;
  const int32_t version = 100 + data[0] % 45;
  int32_t appear[6];
  std::memcpy(appear, data + 1, sizeof appear);
  TMemoryStream s;
  s.WriteBuffer(data + 25, size - 25);
  s.SetPosition(0);
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(96);
  scene->SetHeight(64);
  auto* e = static_cast<TVeskParticle*>(CreateItem(scene.get(), kind::Particle));
  try {
    e->LoadFromStream(s, version);
    e->SetParent(scene->GetBase(0));
    TVeskParticleParam& p = e->GetParticleParam();
    p.AppearLeft = appear[0] % 200;
    p.AppearTop = appear[1] % 200;
    p.LeftRange = appear[2];
    p.TopRange = appear[3];
    p.Interval = appear[4];
    p.IntervalRange = appear[5];
    e->SetPaused(false);
    for (int i = 0; i < 6; ++i) {
      scene->Tick();
      scene->Draw();
      if (scene->IndexOfItem(e) < 0) break;  // drained: the scene freed it
      if (i == 2 && e->GetParticles().Count() > 1) e->GetParticles().Get(1)->DetachAndFree();
      if (i == 3 && (data[0] & 0x80)) {
        e->DetachAndFree();
        break;
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
