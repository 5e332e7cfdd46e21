// The picture request of a film whose every track covers the drawn frame,
// at growing track counts: what one track costs should not grow with the
// number of tracks beside it. Films of 640 x 480, written by the film's own
// writer beside their pictures, drawn at their middle frame through the
// exports' film graphic:
//
//   BM_BoxesRequest     moving boxes of 8 to 72 pixels, a third blended, a
//                       sixth added, in ten drawing orders
//   BM_PicturesRequest  the sample films' five layered images (photographs,
//                       sprites), some zoomed or blended, in ten orders
//   BM_LabelsRequest    short labels, Japanese and ASCII, some smoothed
//
// Each kind runs twice, the heap in one state for every track count:
//   heap:0  kept: the memory the last request freed stays with the process,
//           as in a viewer showing picture after picture (one untimed
//           request first)
//   heap:1  given back to the system before each request, as on a viewer's
//           first one: every page the request touches is faulted in anew
// Without this, glibc keeps a small film's heap between requests but gives
// a large one back, and the larger films alone pay for their page faults.
//
// Counters: "per_track", CPU time per request divided by the track count;
// "faults", minor page faults per request (getrusage).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "film/filmmanager.h"
#include "film/frms.h"
#include "film/imagetrack.h"
#include "film/labeltrack.h"
#include "host/padorographic.h"
#include "platform/streams.h"

namespace {

using namespace vesk;

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr int32_t kPictures = 5;

std::string Folder() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  TFileStream out(path, fmCreate);
  out.WriteBuffer(bytes.data(), bytes.size());
}

struct Random {
  uint32_t seed;
  int32_t operator()(int32_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
  }
};

// The sample films' own pictures: a photograph, a sprite of several cells
// on a transparent colour, a ring, an 8-bit picture and a JPEG-coded one.
const char* const kPictureFiles[] = {"photo24.qib", "sprite24.qib", "ring.qib", "pal8.qib", "xphoto-jpeg.qib"};

std::string ReadFile(const std::string& path) {
  TFileStream in(path, fmOpenRead);
  std::string bytes(static_cast<size_t>(in.GetSize()), '\0');
  in.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

enum class Kind { Boxes, Pictures, Labels };

// The values every kind shares: a span holding the middle frame, a drawing
// order among ten, a path across the film.
template <class Track>
void Place(Track& t, Random& next) {
  t.SetOwnStart(next(5));
  t.SetLength(20 + next(10));
  t.SetOrder(next(10));
  t.SetStartPos(TPoint{next(kWidth) - 20, next(kHeight) - 20});
  t.SetEndPos(TPoint{next(kWidth) - 20, next(kHeight) - 20});
}

void AddBox(TFilmManager& film, Random& next, int32_t i) {
  auto* t = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
  Place(*t, next);
  t->SetStartWidth(8 + next(64));
  t->SetStartHeight(8 + next(64));
  t->SetEndWidth(8 + next(64));
  t->SetEndHeight(8 + next(64));
  const TColor colour = next(0x1000000);
  t->SetStartColor(colour);
  t->SetEndColor(i % 4 == 0 ? next(0x1000000) : colour);
  const int32_t alpha = i % 3 == 0 ? 1 + next(254) : i % 6 == 1 ? -(1 + next(255)) : 0;
  t->SetStartAlpha(alpha);
  t->SetEndAlpha(alpha);
}

void AddPicture(TFilmManager& film, Random& next, int32_t i) {
  auto* t = static_cast<TImageFrameList*>(film.AddTrack(std::make_unique<TImageFrameList>(&film)));
  t->SetSource(kPictureFiles[i % kPictures]);
  Place(*t, next);
  if (i % 5 == 3) {
    t->SetEndZoomX(1.5L);
    t->SetEndZoomY(1.5L);
  }
  if (i % 4 == 1) {
    t->SetStartAlpha(96 + next(128));
    t->SetEndAlpha(96 + next(128));
  }
}

void AddLabel(TFilmManager& film, Random& next, int32_t i) {
  static const char* const kTexts[] = {"Score", "\x93\xfa\x96\x7b\x8c\xea", "Hello, world", "1234",
                                       "\x83\x65\x83\x4c\x83\x58\x83\x67", "Line\r\nTwo"};
  auto* t = static_cast<TLabelFrameList*>(film.AddTrack(std::make_unique<TLabelFrameList>(&film)));
  Place(*t, next);
  t->SetFontSize(10 + next(7));
  t->SetAntiAlias(i % 3 == 0);
  t->SetText(kTexts[i % 6]);
  t->SetFontColor(0x808080 | next(0x1000000));  // light on the dark film
}

std::string FilmBytes(Kind kind, int32_t tracks) {
  TFilmManager film;
  film.SetScreenSize(TPoint{kWidth, kHeight});
  film.SetColor(0x302418);
  Random next{static_cast<uint32_t>(4242 + tracks)};
  for (int32_t i = 0; i < tracks; ++i) {
    switch (kind) {
      case Kind::Boxes: AddBox(film, next, i); break;
      case Kind::Pictures: AddPicture(film, next, i); break;
      case Kind::Labels: AddLabel(film, next, i); break;
    }
  }
  film.LinkTracks();
  TMemoryStream out;
  film.SaveToStream(out, "manytracks.vpx");
  return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
}

// The pictures and one film of each kind and count, written once per
// process and removed at its end.
class Films {
 public:
  ~Films() {
    for (const auto& [key, path] : films_) std::remove(path.c_str());
    if (pictures_)
      for (const char* name : kPictureFiles) std::remove((Folder() + name).c_str());
  }
  const std::string& Path(Kind kind, int32_t tracks) {
    if (!pictures_) {
      for (const char* name : kPictureFiles)
        WriteFile(Folder() + name, ReadFile(std::string(VESK_MEDIA_DIR) + "/" + name));
      pictures_ = true;
    }
    std::string& path = films_[{static_cast<int>(kind), tracks}];
    if (path.empty()) {
      path = Folder() + "manytracks_" + std::to_string(static_cast<int>(kind)) + "_" + std::to_string(tracks) + ".vpx";
      WriteFile(path, FilmBytes(kind, tracks));
    }
    return path;
  }

 private:
  bool pictures_ = false;
  std::map<std::pair<int, int32_t>, std::string> films_;
};

Films& TheFilms() {
  static Films films;
  return films;
}

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

void DrawFilm(const std::string& path) {
  TPadoroGraphic picture;
  picture.SetFrameChoice(1);
  picture.LoadFromFile(path);
  benchmark::DoNotOptimize(picture.GetWidth());
}

void Request(benchmark::State& state, Kind kind) {
  const int32_t tracks = static_cast<int32_t>(state.range(0));
  const bool givenBack = state.range(1) != 0;
  const std::string& path = TheFilms().Path(kind, tracks);
  // Freed memory stays until it is given back here; the largest blocks
  // (pictures, the film's bytes) come from the heap too.
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  if (!givenBack) DrawFilm(path);
  long faults = 0;
  for (auto _ : state) {
    if (givenBack) {
      state.PauseTiming();
      malloc_trim(0);
      state.ResumeTiming();
    }
    const long f0 = MinorFaults();
    DrawFilm(path);
    faults += MinorFaults() - f0;
  }
  state.counters["per_track"] = benchmark::Counter(static_cast<double>(tracks),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void BM_BoxesRequest(benchmark::State& state) { Request(state, Kind::Boxes); }
BENCHMARK(BM_BoxesRequest)
    ->ArgNames({"tracks", "heap"})
    ->ArgsProduct({{1, 1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_PicturesRequest(benchmark::State& state) { Request(state, Kind::Pictures); }
BENCHMARK(BM_PicturesRequest)
    ->ArgNames({"tracks", "heap"})
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_LabelsRequest(benchmark::State& state) { Request(state, Kind::Labels); }
BENCHMARK(BM_LabelsRequest)
    ->ArgNames({"tracks", "heap"})
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
