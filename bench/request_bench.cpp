// The whole picture request as a viewer makes it, beside the parts it is
// made of, in one program. The film: 1024 x 768, 200 boxes (half blended, a
// quarter added), with and without a fade covering its middle frame.
//
//   BM_GetPictureWarm       GetPicture through the plug-in's own export (the
//                           shared object loaded as a viewer loads it), the
//                           host's two blocks freed as a host frees them
//   BM_GetPictureFirstCall  the same call as the first of a fresh process:
//                           this program starts itself with --first-call,
//                           the child loads the plug-in and times one call
//   BM_Part*                the request's steps on objects made beforehand:
//                           scene set-up and film load, the frame's drawing,
//                           one transition step, the 32-to-24-bit copy, and
//                           the hand-over of the picture to the host
//   BM_MemcpyFloor          a memcpy of the scene surface's bytes
//
// Counter "faults": minor page faults per request (getrusage).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "film/filmmanager.h"
#include "host/padorographic.h"
#include "imaging/dib.h"
#include "imaging/dibsfc.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "platform/localmem.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"
#include "support/boxfilm.h"

namespace {

using namespace vesk;
using test::BoxFilmBytes;
using test::kBoxFilmHeight;
using test::kBoxFilmWidth;

using GetPictureFn = int (*)(const char*, intptr_t, unsigned, void**, void**, void*, intptr_t);

std::string TempDir() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/";
}

// The film written to a file of its own per process, removed at exit.
const std::string& FilmPath(bool fade) {
  static struct Files {
    std::string paths[2];
    ~Files() {
      for (const std::string& p : paths)
        if (!p.empty()) std::remove(p.c_str());
    }
  } files;
  std::string& path = files.paths[fade ? 1 : 0];
  if (path.empty()) {
    path = TempDir() + "request_bench_" + std::to_string(getpid()) + (fade ? "_fade" : "") + ".vpx";
    const std::string bytes = BoxFilmBytes(fade);
    TFileStream out(path, fmCreate);
    out.WriteBuffer(bytes.data(), bytes.size());
  }
  return path;
}

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

GetPictureFn LoadGetPicture() {
  void* lib = dlopen(VESK_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  return lib ? reinterpret_cast<GetPictureFn>(dlsym(lib, "GetPicture")) : nullptr;
}

// One request as a host makes it; false when no picture came back.
bool Request(GetPictureFn getPicture, const std::string& film) {
  void *info = nullptr, *bits = nullptr;
  if (getPicture(film.c_str(), 0, 0, &info, &bits, nullptr, 0) != 0) return false;
  LocalFreeBlock(info);
  LocalFreeBlock(bits);
  return true;
}

// The child's side of a first call: prints the call's nanoseconds and minor
// faults, then the load's.
int FirstCallChild(const char* film) {
  const long f0 = MinorFaults();
  const auto t0 = std::chrono::steady_clock::now();
  GetPictureFn getPicture = LoadGetPicture();
  if (!getPicture) return 2;
  const long f1 = MinorFaults();
  const auto t1 = std::chrono::steady_clock::now();
  if (!Request(getPicture, film)) return 1;
  const auto t2 = std::chrono::steady_clock::now();
  const long f2 = MinorFaults();
  auto ns = [](auto d) { return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()); };
  std::printf("%lld %ld %lld %ld\n", ns(t2 - t1), f2 - f1, ns(t1 - t0), f1 - f0);
  return 0;
}

void BM_GetPictureWarm(benchmark::State& state) {
  const bool fade = state.range(0) != 0;
  GetPictureFn getPicture = LoadGetPicture();
  if (!getPicture || !Request(getPicture, FilmPath(fade))) {
    state.SkipWithError("no picture");
    return;
  }
  const long f0 = MinorFaults();
  for (auto _ : state) Request(getPicture, FilmPath(fade));
  state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - f0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GetPictureWarm)->ArgName("fade")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GetPictureFirstCall(benchmark::State& state) {
  const bool fade = state.range(0) != 0;
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --first-call " + FilmPath(fade);
  double faults = 0, loadSeconds = 0;
  for (auto _ : state) {
    std::FILE* child = popen(command.c_str(), "r");
    long long callNs = 0, loadNs = 0;
    long callFaults = 0, loadFaults = 0;
    const int got = child ? std::fscanf(child, "%lld %ld %lld %ld", &callNs, &callFaults, &loadNs, &loadFaults) : 0;
    if (child) pclose(child);
    if (got != 4) {
      state.SkipWithError("the child made no picture");
      return;
    }
    state.SetIterationTime(static_cast<double>(callNs) * 1e-9);
    faults += static_cast<double>(callFaults);
    loadSeconds += static_cast<double>(loadNs) * 1e-9;
  }
  state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
  state.counters["load_ms"] = benchmark::Counter(loadSeconds * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GetPictureFirstCall)->ArgName("fade")->Arg(0)->Arg(1)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// ---- the parts ------------------------------------------------------------------

// A scene as a request makes it, with the film loaded from memory.
struct LoadedFilm {
  explicit LoadedFilm(const std::string& bytes) {
    scene.Create(nullptr);
    scene.SetWidth(kBoxFilmWidth);
    scene.SetHeight(kBoxFilmHeight);
    film.SetSkipPrepare(true);
    film.SetScene(&scene);
    TBorrowedMemoryStream stream(bytes.data(), bytes.size());
    film.LoadFromStream(stream, "boxes.vpx");
    scene.GetBase(0)->SetColor(film.GetColor());
  }
  TVeskBaseList scene;
  TFilmManager film;
};

void BM_PartSetup(benchmark::State& state) {
  const std::string bytes = BoxFilmBytes(state.range(0) != 0);
  for (auto _ : state) {
    LoadedFilm loaded(bytes);
    benchmark::DoNotOptimize(loaded.film.GetLength());
  }
}
BENCHMARK(BM_PartSetup)->ArgName("fade")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The middle frame applied and the bases the picture shows drawn over their
// whole area as many times as a request draws them: once without a
// transition; with one, at the transition's start (for its preparation) and
// again in the scene's own drawing step. The transition's step is a part of
// its own.
void BM_PartDrawFrame(benchmark::State& state) {
  const std::string bytes = BoxFilmBytes(state.range(0) != 0);
  LoadedFilm loaded(bytes);
  TVeskBaseList& scene = loaded.scene;
  const int32_t n = loaded.film.GetLength() / 2;
  for (auto _ : state) {
    loaded.film.PrepareFrame(n);
    loaded.film.DrawFrame(n);
    scene.Tick();
    const int32_t draws = scene.GetTransitionActive() ? 2 : 1;
    for (int32_t pass = 0; pass < draws; ++pass)
      for (int32_t i = 0; i < 2; ++i) {
        TVeskBase* base = scene.GetBase(i);
        if (!scene.GetTransitionActive() && base != scene.GetShownBase()) continue;
        base->GetDirtyRects().Clear();
        base->AddDirtyRect(base->GetBoundsRect());
        base->Draw();
      }
    benchmark::DoNotOptimize(scene.GetSceneSurface()->GetPixel(0, 0));
  }
}
BENCHMARK(BM_PartDrawFrame)->ArgName("fade")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One fade step halfway between two drawn 1024 x 768 surfaces.
void BM_PartTransitionStep(benchmark::State& state) {
  LoadedFilm loaded(BoxFilmBytes(true));
  const int32_t n = loaded.film.GetLength() / 2;
  loaded.film.PrepareFrame(n);
  loaded.film.DrawFrame(n);
  TCustomWipe* wipe = loaded.scene.GetWipe();
  if (!wipe) {
    state.SkipWithError("no transition");
    return;
  }
  for (auto _ : state) {
    wipe->Step();
    benchmark::DoNotOptimize(loaded.scene.GetSceneSurface()->GetPixel(0, 0));
  }
}
BENCHMARK(BM_PartTransitionStep)->Unit(benchmark::kMillisecond);

// The film's area of the 32-bit scene copied into the 24-bit picture.
void BM_PartFinalCopy(benchmark::State& state) {
  LoadedFilm loaded(BoxFilmBytes(false));
  loaded.scene.DrawShown();
  TDIB& scene = *loaded.scene.GetSceneSurface()->GetDC();
  TDIB picture;
  picture.SetSize(kBoxFilmWidth, kBoxFilmHeight, 24);
  for (auto _ : state) {
    picture.BitBlt(0, 0, kBoxFilmWidth, kBoxFilmHeight, scene, 0, 0);
    benchmark::DoNotOptimize(picture.GetPBitsReadOnly());
  }
  state.SetBytesProcessed(state.iterations() * picture.GetSize());
}
BENCHMARK(BM_PartFinalCopy)->Unit(benchmark::kMillisecond);

// The picture's two blocks made for the host and freed as the host frees them.
void BM_PartHandOver(benchmark::State& state) {
  TDIB picture;
  picture.SetSize(kBoxFilmWidth, kBoxFilmHeight, 24);
  std::memset(picture.GetPBits(), 0x5A, static_cast<size_t>(picture.GetSize()));
  const long f0 = MinorFaults();
  for (auto _ : state) {
    for (auto [data, size] : {std::pair<const void*, size_t>{picture.GetBitmapInfo(), picture.GetBitmapInfoSize()},
                              {picture.GetPBitsReadOnly(), picture.GetSize()}}) {
      LocalHandle h = LocalAllocMovable(size);
      std::memcpy(LocalLockBlock(h), data, size);
      LocalUnlockBlock(h);
      LocalFreeBlock(h);
    }
  }
  state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - f0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PartHandOver)->Unit(benchmark::kMillisecond);

void BM_MemcpyFloor(benchmark::State& state) {
  const size_t bytes = size_t{kBoxFilmWidth} * kBoxFilmHeight * 4;
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // No settings file: the request draws the middle frame, whatever the
  // user's own settings say (the child inherits this).
  if (argc == 3 && std::strcmp(argv[1], "--first-call") == 0) return FirstCallChild(argv[2]);
  setenv("VESK_CONFIG_FILE", (TempDir() + "request_bench_no_settings.ini").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
