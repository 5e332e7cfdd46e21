// A tick and a full redraw of a 1024 x 768 scene whose 20 boxes (opaque,
// blended and added, of many sizes) stand in a full-screen wave, beside the
// same boxes standing on the base without the wave.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "imaging/dibx.h"
#include "items/wave.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

namespace {

using namespace vesk;

// Builds the scene once per benchmark. The wave flag decides whether the boxes hang from a
// full-screen wave or from the base itself.
struct TWaveScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();

  explicit TWaveScene(bool wave) {
    scene->SetWidth(1024);
    scene->SetHeight(768);
    TVeskBase* base = scene->GetBase(0);
    base->SetColor(0x203040);
    TVeskObject* parent = base;
    if (wave) {
      auto* w = static_cast<TVeskWave*>(CreateItem(scene.get(), kind::Wave));
      w->SetParent(base);
      w->SetBounds(0, 0, 1024, 768);
      w->SetAmp(12);
      w->SetWaveLen(160);
      parent = w;
    }
    uint32_t seed = 7;
    // Seeded step generator mapped onto [0, n) by taking the top 32 bits of seed * n, so the scene
    // is the same on every run. For example, seed 0x80000000 with n 300 gives 150.
    auto next = [&seed](uint32_t n) {
      seed = seed * 134775813u + 1u;
      return static_cast<int32_t>((static_cast<uint64_t>(seed) * n) >> 32);
    };
    for (int i = 0; i < 20; ++i) {
      TVeskObject* box = CreateItem(scene.get(), kind::Box);
      box->SetParent(parent);
      // Width is 60..359 and height 40..299. The left and top then draw from what is left, so each
      // box stays inside 1024 x 768.
      const int32_t bw = 60 + next(300), bh = 40 + next(260);
      box->SetLeft(next(1024 - bw));
      box->SetTop(next(768 - bh));
      box->SetWidth(bw);
      box->SetHeight(bh);
      box->SetColor(static_cast<TColor>(next(0x1000000)));
      // The alpha cycles by i: 255, then 96..223, then 300..449.
      box->SetAlpha(i % 3 == 0 ? 255 : i % 3 == 1 ? 96 + next(128) : 300 + next(150));
      box->SetOrder(i);
    }
  }
  void Frame() {
    scene->Tick();
    TVeskBase* base = scene->GetBase(0);
    // The whole base is marked dirty every frame, so Draw repaints the full screen.
    base->AddDirtyRect(base->GetBoundsRect());
    scene->Draw();
  }
};

void BM_SceneFrame(benchmark::State& state) {
  TWaveScene s(state.range(0) != 0);
  // One frame drawn before the timed loop keeps first-frame work out of the timings.
  s.Frame();
  for (auto _ : state) s.Frame();
  state.SetLabel(state.range(0) ? "20 boxes in a full-screen wave" : "the same boxes on the base");
}
BENCHMARK(BM_SceneFrame)->Arg(0)->Arg(1);

}  // namespace
