// One picture request of a 1024 x 768 film of 50 picture tracks that share 5
// layered images (photographs and sprites with transparent areas), through
// the exports' film graphic and through the request's road without the host,
// where the cache tells how many files it decoded; beside the floor of
// decoding the 5 files alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/vrfiles.h"
#include "film/filmmanager.h"
#include "film/globals.h"
#include "film/imagetrack.h"
#include "host/padorographic.h"
#include "imaging/dibx.h"
#include "items/quibcollection.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"
#include "support/quibwriter.h"

namespace {

using namespace vesk;

constexpr int32_t kWidth = 1024, kHeight = 768, kTracks = 50, kFiles = 5;

// Clamps each channel to 0..255 and packs blue in the low byte, green above it and red in bits 16
// to 23: Bgr(300, -5, 10) gives 0xFF000A.
uint32_t Bgr(int32_t r, int32_t g, int32_t b) {
  auto c = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return c(b) | c(g) << 8 | c(r) << 16;
}

// File i: even files photograph-like 24-bit pictures (smooth light and
// texture), odd files sprites of 3 cells with a transparent background.
std::string FileBytes(int32_t i) {
  test::QuibFileSpec spec;
  const bool sprite = i % 2 == 1;
  // Sprites are 96 x 96; photographs grow with i, so files 0, 2 and 4 are 160 x 120, 200 x 140 and
  // 240 x 160.
  const int32_t w = sprite ? 96 : 160 + 20 * i, h = sprite ? 96 : 120 + 10 * i;
  for (int32_t cell = 0; cell < (sprite ? 3 : 1); ++cell) {
    test::QuibFrameSpec f;
    f.width = w;
    f.height = h;
    f.delay = 80;
    if (sprite) f.transColor = 0xFF00FF;
    test::QuibLayerSpec layer;
    // The ground Bgr(255, 0, 255) equals the sprites' transparent colour 0xFF00FF, so sprite
    // pixels outside the disc stay transparent; photographs overwrite every pixel.
    layer.pixels = test::SolidRows(w, h, 24, Bgr(255, 0, 255));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (sprite) {
          // The disc grows with the cell, to radius 30, 36 and 42, so the three frames differ.
          const int32_t dx = x - w / 2, dy = y - h / 2, r = 30 + 6 * cell;
          if (dx * dx + dy * dy > r * r) continue;
          test::PutPixel(layer.pixels, w, 24, x, y, Bgr(200 - dy * 2, 120 + dx * 2, 60 + cell * 40));
        } else {
          const double light = 0.5 + 0.5 * std::sin(x * 0.05 + i) * std::cos(y * 0.04);
          // Light runs from 0 to 1 and the grain from -8 to 8; Bgr clamps whatever the sum gives.
          const int32_t grain = static_cast<int32_t>((x * 7919u + y * 104729u) % 17) - 8;
          test::PutPixel(layer.pixels, w, 24, x, y,
                         Bgr(static_cast<int32_t>(90 + 140 * light) + grain, static_cast<int32_t>(70 + 100 * light) + grain,
                             static_cast<int32_t>(40 + 60 * light) + grain));
        }
      }
    f.layers.push_back(layer);
    spec.frames.push_back(f);
  }
  return test::WriteQuib(spec);
}

std::string FileName(int32_t i) { return "pic" + std::to_string(i) + ".qib"; }

std::string Folder() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/";
}

// The fixed seed makes every call give the same film, so the bytes BM_PicturesFrame builds match
// the file that Files writes.
std::string FilmBytes() {
  TFilmManager film;
  film.SetScreenSize(TPoint{kWidth, kHeight});
  film.SetColor(0x203040);
  uint32_t seed = 777;
  // Takes the high 32 bits of seed * n, a value from 0 to n - 1.
  auto next = [&seed](uint32_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * n) >> 32);
  };
  for (int32_t i = 0; i < kTracks; ++i) {
    auto* t = static_cast<TImageFrameList*>(film.AddTrack(std::make_unique<TImageFrameList>(&film)));
    // Tracks cycle through the five files, so each file serves ten tracks.
    t->SetSource(FileName(i % kFiles));
    t->SetLength(20);
    t->SetStartPos(TPoint{next(kWidth - 100), next(kHeight - 100)});
    t->SetEndPos(TPoint{next(kWidth - 100), next(kHeight - 100)});
    // Every third track blends from 160 to 220, every fifth zooms to 1.5 by its end and every
    // seventh turns to 40.
    t->SetStartAlpha(i % 3 == 0 ? 160 : 0);
    t->SetEndAlpha(i % 3 == 0 ? 220 : 0);
    if (i % 5 == 4) {
      t->SetEndZoomX(1.5L);
      t->SetEndZoomY(1.5L);
    }
    if (i % 7 == 6) t->SetEndAngle(40.0L);
  }
  film.LinkTracks();
  TMemoryStream out;
  film.SaveToStream(out, "pictures_bench.vpx");
  return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
}

void WriteFile(const std::string& path, const std::string& bytes) {
  TFileStream out(path, fmCreate);
  out.WriteBuffer(bytes.data(), bytes.size());
}

// Writes the five pictures and the film when built and removes them when destroyed, so each
// benchmark's files exist only during its own run.
struct Files {
  Files() {
    for (int32_t i = 0; i < kFiles; ++i) WriteFile(Folder() + FileName(i), FileBytes(i));
    WriteFile(Folder() + "pictures_bench.vpx", FilmBytes());
  }
  ~Files() {
    for (int32_t i = 0; i < kFiles; ++i) std::remove((Folder() + FileName(i)).c_str());
    std::remove((Folder() + "pictures_bench.vpx").c_str());
  }
};

// The request as the exports make it.
void BM_PicturesRequest(benchmark::State& state) {
  Files files;
  for (auto _ : state) {
    // A new graphic on each iteration, so each request loads and draws the film anew.
    TPadoroGraphic picture;
    picture.SetFrameChoice(1);
    picture.LoadFromFile(Folder() + "pictures_bench.vpx");
    benchmark::DoNotOptimize(picture.GetWidth());
  }
  // kIsRate divides the iteration count by the elapsed seconds, giving requests per second.
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PicturesRequest)->Unit(benchmark::kMillisecond);

// The same road without the host, counting the files the cache decoded.
void BM_PicturesFrame(benchmark::State& state) {
  Files written;
  // The film's bytes are built once and read from memory on each iteration, so only the pictures
  // come from disk.
  const std::string bytes = FilmBytes();
  double decodes = 0;
  for (auto _ : state) {
    // A new file manager and cache on each iteration: the cache starts empty, so its count
    // afterwards is the number of files this one request decoded.
    TVrFileManager files(std::vector<std::string>{});
    files.SetBaseDir(Folder());
    TQuibCollection cache(files);
    // The globals point at this iteration's objects and are cleared at its end, after the scene is
    // reset and before the cache and the file manager go out of scope.
    GlobalFileManager = &files;
    GlobalQuibCache = &cache;
    auto scene = NewObject<TVeskBaseList>();
    scene->SetWidth(kWidth);
    scene->SetHeight(kHeight);
    {
      TFilmManager film;
      film.SetSkipPrepare(true);
      film.SetScene(scene.get());
      TBorrowedMemoryStream stream(bytes.data(), bytes.size());
      film.LoadFromStream(stream, "pictures_bench.vpx");
      scene->GetBase(0)->SetColor(film.GetColor());
      // The middle frame, half the film's length rounded down.
      const int32_t n = film.GetLength() / 2;
      film.PrepareFrame(n);
      film.DrawFrame(n);
      scene->Tick();
      scene->DrawShown();
      benchmark::DoNotOptimize(scene->GetSceneSurface()->GetPixel(0, 0));
    }
    // Overwritten on each iteration, so the counter reports the last request's decodes.
    decodes = cache.Count();
    scene.reset();
    GlobalQuibCache = nullptr;
    GlobalFileManager = nullptr;
  }
  state.counters["decodes/request"] = decodes;
}
BENCHMARK(BM_PicturesFrame)->Unit(benchmark::kMillisecond);

// The floor: the 5 files decoded into the cache, nothing drawn.
void BM_FiveDecodesFloor(benchmark::State& state) {
  Files written;
  for (auto _ : state) {
    TVrFileManager files(std::vector<std::string>{});
    files.SetBaseDir(Folder());
    TQuibCollection cache(files);
    // Each cache is new, so each of the five GetItem calls decodes its file.
    for (int32_t i = 0; i < kFiles; ++i) benchmark::DoNotOptimize(cache.GetItem(&cache, FileName(i), false, false));
  }
}
BENCHMARK(BM_FiveDecodesFloor)->Unit(benchmark::kMillisecond);

}  // namespace
