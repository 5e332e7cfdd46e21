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

namespace {

using namespace vesk;

constexpr int32_t kWidth = 1024, kHeight = 768, kBoxes = 200;

struct BoxSpec {
  TRect rect;
  TColor colour;
  int32_t storedAlpha;  // as the film stores it
};

std::vector<BoxSpec> Boxes() {
  std::vector<BoxSpec> out;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * n) >> 32);
  };
  for (int32_t i = 0; i < kBoxes; ++i) {
    const int32_t w = 40 + next(160), h = 40 + next(160);
    const int32_t x = next(kWidth - w), y = next(kHeight - h);
    const int32_t alpha = i % 2 == 0 ? 1 + next(254) : i % 4 == 1 ? -(1 + next(255)) : 0;
    out.push_back({Bounds(x, y, w, h), static_cast<TColor>(next(0x1000000)), alpha});
  }
  return out;
}

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

std::string FilmBytes() {
  TFilmManager film;
  film.SetScreenSize(TPoint{kWidth, kHeight});
  film.SetColor(0x202020);
  for (const BoxSpec& b : Boxes()) {
    auto* t = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
    t->SetLength(10);
    t->SetStartPos({b.rect.Left, b.rect.Top});
    t->SetEndPos({b.rect.Left, b.rect.Top});
    t->SetStartWidth(b.rect.Width());
    t->SetEndWidth(b.rect.Width());
    t->SetStartHeight(b.rect.Height());
    t->SetEndHeight(b.rect.Height());
    t->SetStartColor(b.colour);
    t->SetEndColor(b.colour);
    t->SetStartAlpha(b.storedAlpha);
    t->SetEndAlpha(b.storedAlpha);
  }
  film.LinkTracks();
  TMemoryStream out;
  film.SaveToStream(out, "bench.vpx");
  return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
}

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
