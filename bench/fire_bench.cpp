// One burning step of a fire at 320 x 240 and 640 x 480, warmed up until
// its flames stand, beside the floor: a plain 4-neighbour averaging loop
// over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/dibx.h"
#include "items/fire.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

namespace {

using namespace vesk;

struct TBurningFire {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  TVeskFire* fire = nullptr;

  TBurningFire(int32_t w, int32_t h) {
    scene->SetWidth(64);
    scene->SetHeight(64);
    fire = static_cast<TVeskFire*>(CreateItem(scene.get(), kind::Fire));
    fire->SetParent(scene->GetBase(0));
    fire->SetOrigWidth(w);
    fire->SetOrigHeight(h);
    fire->SetFloatZoomX(1.0L);
    fire->SetFloatZoomY(1.0L);
    fire->SetPower(200);
    fire->Tick();  // builds the work state
    for (int i = 0; i < 300; ++i) fire->BurnStep();
  }
};

void BM_FireStep(benchmark::State& state) {
  TBurningFire f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    f.fire->BurnStep();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_FireStep)->Args({320, 240})->Args({640, 480});

// The floor: every inner pixel becomes the average of its four neighbours,
// written one row up, over a copy of the same flames.
void BM_FourNeighbourFloor(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  TBurningFire f(w, h);
  TDIBX* work = f.fire->WorkSurface();
  std::vector<uint8_t> bytes(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) std::memcpy(bytes.data() + static_cast<size_t>(y) * w, work->Lock(0, y), static_cast<size_t>(w));
  work->Unlock();
  for (auto _ : state) {
    uint8_t* up = bytes.data();
    for (int32_t y = 1; y <= h - 2; ++y) {
      const uint8_t* row = up + w;
      const uint8_t* down = row + w;
      for (int32_t x = 1; x <= w - 2; ++x) up[x] = static_cast<uint8_t>((row[x - 1] + row[x + 1] + up[x] + down[x]) >> 2);
      up += w;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_FourNeighbourFloor)->Args({320, 240})->Args({640, 480});

}  // namespace
