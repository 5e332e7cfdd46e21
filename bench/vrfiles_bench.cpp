// The media-file lookup of 1,000 names next to a film: names as a film
// writes them ("..\IMG\IMG0001.BMP") for files on disk spelt otherwise
// ("img/img0001.bmp"), and names spelt as on disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/vrfiles.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Fixture {
  // The process id keeps runs that overlap out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("vesk-bench-vrfiles-" + std::to_string(getpid()));
  std::vector<std::string> filmNames, exactNames;
  Fixture() {
    fs::remove_all(dir);
    fs::create_directories(dir / "film");
    fs::create_directories(dir / "img");
    char buf[64];
    for (int i = 1; i <= 1000; ++i) {
      std::snprintf(buf, sizeof buf, "img%04d.bmp", i);
      std::ofstream(dir / "img" / buf) << "BM" << i;
      exactNames.push_back(std::string("../img/") + buf);
      std::snprintf(buf, sizeof buf, "..\\IMG\\IMG%04d.BMP", i);
      filmNames.push_back(buf);
    }
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void Lookup(benchmark::State& state, const std::vector<std::string>& names, bool open) {
  Fixture& f = Shared();
  vesk::TVrFileManager m(std::vector<std::string>{});
  m.SetBaseDir((f.dir / "film").string());
  vesk::TMemoryStream dest;
  for (auto _ : state) {
    for (const std::string& n : names) {
      if (open) {
        m.OpenMediaFile(dest, n);
      } else if (!m.FileExists(n)) {
        state.SkipWithError("not found");
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void BM_FileExists1000FilmNames(benchmark::State& s) { Lookup(s, Shared().filmNames, false); }
void BM_FileExists1000ExactNames(benchmark::State& s) { Lookup(s, Shared().exactNames, false); }
void BM_OpenMediaFile1000FilmNames(benchmark::State& s) { Lookup(s, Shared().filmNames, true); }
BENCHMARK(BM_FileExists1000FilmNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileExists1000ExactNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMediaFile1000FilmNames)->Unit(benchmark::kMillisecond);

}  // namespace
