// One frame of a 1024 x 768 film of 200 box tracks (half blended, a quarter
// added, a quarter opaque), against the cost floor of the same 200
// FillRectAlpha calls on a surface of the scene's format.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/lists.h"
#include "film/filmmanager.h"
#include "film/frms.h"
#include "host/padorographic.h"
#include "imaging/dibx.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"
#include "support/boxfilm.h"

namespace {

using namespace vesk;

constexpr int32_t kWidth = test::kBoxFilmWidth, kHeight = test::kBoxFilmHeight;

using BoxSpec = test::BoxFilmBox;

std::vector<BoxSpec> Boxes() { return test::BoxFilmBoxes(); }

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

std::string FilmBytes() { return test::BoxFilmBytes(false); }

// One picture request as the exports make it: the film graphic loads the
// film file and draws its middle frame into a 1024 x 768 picture.
void BM_PictureRequest(benchmark::State& state) {
  const std::string path = TempPath("film_bench.vpx");
  {
    const std::string bytes = FilmBytes();
    TFileStream out(path, fmCreate);
    out.WriteBuffer(bytes.data(), bytes.size());
  }
  for (auto _ : state) {
    TPadoroGraphic picture;
    picture.SetFrameChoice(1);
    picture.LoadFromFile(path);
    benchmark::DoNotOptimize(picture.GetWidth());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_PictureRequest)->Unit(benchmark::kMillisecond);

// The picture request's road without the host: a new scene of 1024 x 768,
// the film read from memory, its middle frame applied, one tick, one draw.
void BM_FilmFrameRequest(benchmark::State& state) {
  const std::string bytes = FilmBytes();
  for (auto _ : state) {
    auto scene = NewObject<TVeskBaseList>();
    scene->SetWidth(kWidth);
    scene->SetHeight(kHeight);
    {
      TFilmManager film;
      film.SetSkipPrepare(true);
      film.SetScene(scene.get());
      TBorrowedMemoryStream stream(bytes.data(), bytes.size());
      film.LoadFromStream(stream, "bench.vpx");
      scene->GetBase(0)->SetColor(film.GetColor());
      const int32_t n = film.GetLength() / 2;
      film.PrepareFrame(n);
      film.DrawFrame(n);
      scene->Tick();
      scene->DrawShown();
      benchmark::DoNotOptimize(scene->GetSceneSurface()->GetPixel(0, 0));
    }
  }
}
BENCHMARK(BM_FilmFrameRequest)->Unit(benchmark::kMillisecond);

// What a request pays before any film work: the scene and its surfaces.
void BM_SceneSetup(benchmark::State& state) {
  for (auto _ : state) {
    auto scene = NewObject<TVeskBaseList>();
    scene->SetWidth(kWidth);
    scene->SetHeight(kHeight);
    benchmark::DoNotOptimize(scene->GetSceneSurface());
  }
}
BENCHMARK(BM_SceneSetup)->Unit(benchmark::kMillisecond);

// Applying and drawing the frame on a scene made once.
void BM_FilmDrawFrame(benchmark::State& state) {
  const std::string bytes = FilmBytes();
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(kWidth);
  scene->SetHeight(kHeight);
  TFilmManager film;
  film.SetScene(scene.get());
  TBorrowedMemoryStream stream(bytes.data(), bytes.size());
  film.LoadFromStream(stream, "bench.vpx");
  int32_t n = 0;
  for (auto _ : state) {
    film.DrawFrame(n);
    scene->Tick();
    // Everything is redrawn, as in a fresh request.
    for (int32_t i = 0; i < 2; ++i) scene->GetBase(i)->AddDirtyRect(Rect(0, 0, kWidth, kHeight));
    scene->Draw();
    n = (n + 1) % film.GetLength();
    benchmark::DoNotOptimize(scene->GetSceneSurface()->GetPixel(0, 0));
  }
}
BENCHMARK(BM_FilmDrawFrame)->Unit(benchmark::kMillisecond);

// The floor: the same fills straight onto a surface of the scene's format.
void BM_FillRectAlphaFloor(benchmark::State& state) {
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(kWidth);
  scene->SetHeight(kHeight);
  const int32_t bits = scene->GetSceneSurface()->GetBitCount();
  TDIBX surface;
  surface.SetSize(kWidth, kHeight, bits);
  const std::vector<BoxSpec> boxes = Boxes();
  for (auto _ : state) {
    for (const BoxSpec& b : boxes)
      surface.FillRectAlpha(b.rect, surface.ColorToPixel(b.colour), b.storedAlpha > 0 ? b.storedAlpha : 255);
    benchmark::DoNotOptimize(surface.GetPixel(0, 0));
  }
}
BENCHMARK(BM_FillRectAlphaFloor)->Unit(benchmark::kMillisecond);

// The same pixel work the boxes ask for: blends, additions and copies.
void BM_BoxFillsFloor(benchmark::State& state) {
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(kWidth);
  scene->SetHeight(kHeight);
  TDIBX surface;
  surface.SetSize(kWidth, kHeight, scene->GetSceneSurface()->GetBitCount());
  const std::vector<BoxSpec> boxes = Boxes();
  for (auto _ : state) {
    for (const BoxSpec& b : boxes) {
      if (b.storedAlpha > 0)
        surface.FillRectAlpha(b.rect, surface.ColorToPixel(b.colour), b.storedAlpha);
      else if (b.storedAlpha < 0)
        surface.FillRectAdd(b.rect, surface.ColorToPixel(ScaleColor(b.colour, -b.storedAlpha)));
      else
        surface.FillRect(b.rect, surface.ColorToPixel(b.colour));
    }
    benchmark::DoNotOptimize(surface.GetPixel(0, 0));
  }
}
BENCHMARK(BM_BoxFillsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
