// One tick and one draw of a 1024 x 768 scene that shows a 1024 x 768 film
// of 50 moving boxes through an embedded film item (the film plays into the
// item's private scene, whose changed areas are copied onto the outer
// base), beside the same 50 boxes played straight into the outer scene.
// The private scene costs one more blit of the changed areas; the third
// benchmark is that blit's floor, a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>

#include "base/lists.h"
#include "base/vrfiles.h"
#include "film/filmmanager.h"
#include "film/frms.h"
#include "film/globals.h"
#include "items/padoro.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"

namespace {

using namespace vesk;

constexpr int32_t kWidth = 1024, kHeight = 768, kBoxes = 50, kLength = 600;

// 50 boxes of sprite sizes crossing the screen, some blended.
void FillFilm(TFilmManager& film) {
  film.SetScreenSize(TPoint{kWidth, kHeight});
  film.SetColor(0x302418);
  uint32_t seed = 99;
  auto next = [&seed](uint32_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * n) >> 32);
  };
  for (int32_t i = 0; i < kBoxes; ++i) {
    auto* t = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
    const int32_t w = 24 + next(72), h = 24 + next(72);
    t->SetLength(kLength);
    t->SetStartPos({next(kWidth - w), next(kHeight - h)});
    t->SetEndPos({next(kWidth - w), next(kHeight - h)});
    t->SetStartWidth(w);
    t->SetEndWidth(w);
    t->SetStartHeight(h);
    t->SetEndHeight(h);
    const TColor c = static_cast<TColor>(next(0x1000000));
    t->SetStartColor(c);
    t->SetEndColor(c);
    const int32_t alpha = i % 3 == 0 ? 160 : 0;
    t->SetStartAlpha(alpha);
    t->SetEndAlpha(alpha);
  }
  film.LinkTracks();
}

struct TOuterScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  TOuterScene() {
    scene->SetWidth(kWidth);
    scene->SetHeight(kHeight);
    scene->SetColor(-1);  // the film's background covers the screen
    GlobalScene = scene.get();
  }
  ~TOuterScene() { GlobalScene = nullptr; }
  void Report(benchmark::State& state) const {
    state.counters["dirty_rects"] = frames ? static_cast<double>(rects) / frames : 0;
    state.counters["dirty_pixels"] = frames ? static_cast<double>(pixels) / frames : 0;
  }
  int64_t rects = 0, pixels = 0, frames = 0;
  // What the caller of a draw does: the frame's dirty area ends here.
  void EndFrame() {
    TClipList& d = scene->GetBase(0)->GetDirtyRects();
    for (int32_t i = 0; i < d.Count(); ++i) pixels += int64_t{d.GetRect(i).Width()} * d.GetRect(i).Height();
    rects += d.Count();
    ++frames;
    for (int32_t i = 0; i < 2; ++i) scene->GetBase(i)->GetDirtyRects().Clear();
  }
};

void BM_EmbeddedFilm(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "vesk-padoro-bench";
  fs::create_directories(folder);
  const std::string dir = folder.string() + "/";
  {
    TFilmManager film;
    FillFilm(film);
    TMemoryStream out;
    film.SaveToStream(out, "boxes.vpx");
    out.SaveToFile(dir + "boxes.vpx");
  }
  TVrFileManager files{std::vector<std::string>{}};
  files.SetBaseDir(dir);
  GlobalFileManager = &files;
  {
    TOuterScene s;
    auto* item = dynamic_cast<TVeskPadoro*>(CreateItem(s.scene.get(), kind::Padoro));
    item->SetParent(s.scene->GetBase(0));
    item->SetRepeat(true);
    item->SetSource("boxes.vpx");
    for (auto _ : state) {
      s.scene->Tick();
      s.scene->Draw();
      s.EndFrame();
    }
    s.Report(state);
  }
  GlobalFileManager = nullptr;
}
BENCHMARK(BM_EmbeddedFilm)->Unit(benchmark::kMicrosecond);

// The same film's boxes in the outer scene, advanced on the same clock.
void BM_OuterSceneBoxes(benchmark::State& state) {
  TOuterScene s;
  TFilmManager film;
  FillFilm(film);
  film.SetScene(s.scene.get());
  film.SetupScene();
  int32_t time = 0;
  for (auto _ : state) {
    time += 16;
    const int32_t frame = scenemath::RoundSat(time / TFilmManager::kFrameTime) % kLength;
    film.DrawFrame(frame);
    s.scene->Tick();
    s.scene->Draw();
    s.EndFrame();
  }
  s.Report(state);
}
BENCHMARK(BM_OuterSceneBoxes)->Unit(benchmark::kMicrosecond);

// The changed area of a frame (its mean, as the two above report it) as one
// copy of 32-bit pixels.
void BM_BlitFloor(benchmark::State& state) {
  constexpr size_t kBytes = size_t{303000} * 4;
  std::vector<uint8_t> from(kBytes, 0x5A), to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlitFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
