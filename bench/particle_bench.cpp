// A snow emitter of about 1,000 particles (16 x 16 sprites with transparent
// areas) on a 1024 x 768 scene: one tick (every particle moved, one born and
// one gone), and one full draw; beside the floor of drawing the same
// sprites at the same places straight onto a surface. And the first tick of
// an emitter whose lead time makes 1,000 or 4,000 particles at once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/vrfiles.h"
#include "film/globals.h"
#include "imaging/dibx.h"
#include "items/customimage.h"
#include "items/particle.h"
#include "items/quibcollection.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"
#include "support/quibwriter.h"

namespace {

using namespace vesk;

constexpr int32_t kWidth = 1024, kHeight = 768;

// A 16 x 16 flake: a soft round dot on a transparent ground, one cell that
// outlives the benchmark.
const std::string& Folder() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vesk-particle-bench-XXXXXX";
    const std::string d = std::string(mkdtemp(tmpl) ? tmpl : "/tmp") + "/";
    test::QuibFileSpec spec;
    test::QuibFrameSpec f;
    f.width = 16;
    f.height = 16;
    f.delay = 1000000;
    f.transColor = 0xFF00FF;
    test::QuibLayerSpec l;
    l.pixels = test::SolidRows(16, 16, 24, 0xFF00FF);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const int32_t dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
        if (d > 225) continue;
        const uint32_t v = static_cast<uint32_t>(255 - d / 2);
        test::PutPixel(l.pixels, 16, 24, x, y, v | (v << 8) | 0xFF0000u);
      }
    f.layers.push_back(l);
    spec.frames.push_back(f);
    const std::string bytes = test::WriteQuib(spec);
    TFileStream out(d + "flake.qib", fmCreate);
    out.WriteBuffer(bytes.data(), bytes.size());
    return d;
  }();
  return dir;
}

// The request's objects and an emitter of snow falling from the top edge:
// one flake each 16 ms that crosses the screen in about 1,000 frames.
struct TSnow {
  TVrFileManager files{std::vector<std::string>{}};
  std::unique_ptr<TQuibCollection> cache;
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  TVeskParticle* emitter = nullptr;

  explicit TSnow(int32_t lead, int32_t interval = 16) {
    files.SetBaseDir(Folder());
    cache = std::make_unique<TQuibCollection>(files);
    GlobalQuibCache = cache.get();
    GlobalFileManager = &files;
    scene->SetWidth(kWidth);
    scene->SetHeight(kHeight);
    scene->SetColor(0x302010);
    emitter = NewEmitter(lead, interval);
  }
  TVeskParticle* NewEmitter(int32_t lead, int32_t interval) {
    auto* e = static_cast<TVeskParticle*>(CreateItem(scene.get(), kind::Particle));
    e->SetParent(scene->GetBase(0));
    e->SetBounds(0, 0, kWidth, kHeight);
    e->SetAlpha(255);
    e->SetSource("flake.qib");
    e->SetPartMotion(pmSnow);
    e->SetParam(0, 0.78L);
    e->SetParam(1, 2.0L);
    e->SetParam(2, 24.0L);
    e->SetIndex(lead);
    TVeskParticleParam& p = e->GetParticleParam();
    p.LeftRange = kWidth;
    p.TopRange = 1;
    p.Interval = interval;
    return e;
  }
  ~TSnow() {
    scene.reset();
    cache.reset();
    GlobalQuibCache = nullptr;
    GlobalFileManager = nullptr;
  }
};

void BM_EmitterTick(benchmark::State& state) {
  TSnow snow(16000);
  snow.scene->Tick();
  for (auto _ : state) snow.scene->Tick();
  state.counters["particles"] = snow.emitter->GetParticles().Count();
}
BENCHMARK(BM_EmitterTick)->Unit(benchmark::kMicrosecond);

void BM_EmitterDraw(benchmark::State& state) {
  TSnow snow(16000);
  snow.scene->Tick();
  TVeskBase* base = snow.scene->GetBase(0);
  for (auto _ : state) {
    base->AddDirtyRect(base->GetBoundsRect());
    snow.scene->DrawShown();
  }
  state.counters["particles"] = snow.emitter->GetParticles().Count();
}
BENCHMARK(BM_EmitterDraw)->Unit(benchmark::kMicrosecond);

// The floor: the background and the same sprites at the same places, drawn
// straight with the pictures' own draw.
void BM_SpritesStraight(benchmark::State& state) {
  TSnow snow(16000);
  snow.scene->Tick();
  std::vector<TPoint> at;
  for (int32_t i = 0; i < snow.emitter->GetParticles().Count(); ++i) {
    TVeskParticleImages* p = snow.emitter->GetParticles().Get(i);
    at.push_back({p->GetScreenLeft(), p->GetScreenTop()});
  }
  TCustomDIBX* picture = snow.emitter->GetParticles().Get(0)->GetSurface();
  TDIBX canvas;
  canvas.SetSize(kWidth, kHeight, 32);
  const uint32_t ground = canvas.ColorToPixel(0x302010);
  for (auto _ : state) {
    canvas.FillRect(canvas.GetBoundsRect(), ground);
    for (const TPoint& p : at) DrawPictureAlpha(&canvas, p.X, p.Y, picture, picture->GetBoundsRect(), false, false, nullptr, 255);
    benchmark::DoNotOptimize(canvas.GetPixel(0, 0));
  }
  state.counters["particles"] = static_cast<double>(at.size());
}
BENCHMARK(BM_SpritesStraight)->Unit(benchmark::kMicrosecond);

// A lead time that makes n particles in one tick: each gets its name without
// a search of the scene.
void BM_LeadBirths(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  TSnow snow(0, 100000);
  for (auto _ : state) {
    state.PauseTiming();
    snow.emitter->DetachAndFree();
    snow.emitter = snow.NewEmitter(n * 10 - 10, 10);
    state.ResumeTiming();
    snow.emitter->Tick();
  }
  state.counters["particles"] = snow.emitter->GetParticles().Count();
}
BENCHMARK(BM_LeadBirths)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
