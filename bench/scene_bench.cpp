// One tick and one draw of a 1024 x 768 scene with 1,000 small controls and
// 50 dirty rectangles; re-ordering one of 1,000 children, against a full sort
// of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/lists.h"
#include "imaging/dibx.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"
#include "scene/veskcontrol.h"

namespace {

using namespace vesk;

// A small control that fills its rectangle, as a box does.
class TFillControl : public TVeskControl {
 public:
  uint8_t GetCompoType() override { return 23; }
  void Draw() override {
    TCustomDIBX* s = GetCanvas();
    s->FillRect(GetAbsoluteRect(), s->ColorToPixel(GetColor()));
    TVeskControl::Draw();
  }
};

uint32_t NextRandom(uint32_t& seed) {
  seed = seed * 134775813u + 1u;
  return seed;
}

struct TBenchScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  std::vector<TRect> dirty;
  std::vector<TFillControl*> controls;

  TBenchScene() {
    scene->SetWidth(1024);
    scene->SetHeight(768);
    scene->SetColor(0x203040);
    TVeskBase* base = scene->GetBase(0);
    uint32_t seed = 1;
    for (int i = 0; i < 1000; ++i) {
      auto* c = NewSceneItem<TFillControl>(scene.get());
      c->SetBounds(static_cast<int32_t>(NextRandom(seed) % 1000),
                   static_cast<int32_t>(NextRandom(seed) % 750), 12, 12);
      c->SetColor(static_cast<TColor>(NextRandom(seed) & 0xFFFFFF));
      c->SetOrder(static_cast<int32_t>(NextRandom(seed) % 100));
      c->SetParent(base);
      controls.push_back(c);
    }
    // 50 rectangles far enough apart not to merge.
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 10; ++x) dirty.push_back(Bounds(x * 100 + 5, y * 150 + 5, 24, 24));
  }
};

void BM_TickDraw(benchmark::State& state) {
  TBenchScene b;
  TVeskBase* base = b.scene->GetBase(0);
  for (auto _ : state) {
    base->GetDirtyRects().Clear();
    for (const TRect& r : b.dirty) base->AddDirtyRect(r);
    b.scene->Tick();
    b.scene->Draw();
  }
  state.counters["dirty"] = base->GetDirtyRects().Count();
}
BENCHMARK(BM_TickDraw)->Unit(benchmark::kMicrosecond);

void BM_SetOrder(benchmark::State& state) {
  TBenchScene b;
  uint32_t seed = 7;
  for (auto _ : state) {
    TFillControl* c = b.controls[NextRandom(seed) % b.controls.size()];
    c->SetOrder(static_cast<int32_t>(NextRandom(seed) % 100));
  }
}
BENCHMARK(BM_SetOrder)->Unit(benchmark::kMicrosecond);

// The reference for SetOrder: a full sort of the same 1,000 children.
class TBenchPanel : public TVeskControl {
 public:
  // The children in reverse order, as a record read back leaves them: the
  // next sort looks at every child.
  void Reverse() {
    const std::vector<TVeskObject*>& children = GetChildren();
    KeepStoredOrder(std::vector<TVeskObject*>(children.rbegin(), children.rend()));
  }
};

void BM_SortChildrenFull(benchmark::State& state) {
  TBenchScene b;
  auto* panel = NewSceneItem<TBenchPanel>(b.scene.get());
  panel->SetParent(b.scene->GetBase(0));
  for (TFillControl* c : b.controls) c->SetParent(panel);
  for (auto _ : state) {
    panel->Reverse();
    panel->SortChildren();
  }
}
BENCHMARK(BM_SortChildrenFull)->Unit(benchmark::kMicrosecond);

}  // namespace
