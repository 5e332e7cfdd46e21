// Lookups by name in a collection of 10,000 names that the bucket hash puts
// into few buckets (img0001.png ... share length, first and next-to-last
// characters), against walking the chain as the hash alone would.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/jconvert.h"

namespace {

std::vector<std::string> Names(int n, const char* pattern) {
  std::vector<std::string> names;
  char buf[32];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, pattern, i);
    names.push_back(buf);
  }
  return names;
}

struct Fixture {
  vesk::THashCollection c;
  std::vector<std::string> hits = Names(10000, "IMG%04d.PNG");
  std::vector<std::string> misses = Names(10000, "img%04d.pnx");
  Fixture() {
    for (const std::string& n : Names(10000, "img%04d.png")) c.Add(n);
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_IndexOfHit(benchmark::State& state) {
  Fixture& f = Shared();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.c.IndexOf(f.hits[i]));
    i = (i + 7919) % f.hits.size();
  }
}
BENCHMARK(BM_IndexOfHit);

void BM_IndexOfMiss(benchmark::State& state) {
  Fixture& f = Shared();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.c.IndexOf(f.misses[i]));
    i = (i + 7919) % f.misses.size();
  }
}
BENCHMARK(BM_IndexOfMiss);

// The chain walk with the case-insensitive compare, for comparison.
void BM_ChainWalkHit(benchmark::State& state) {
  Fixture& f = Shared();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& name = f.hits[i];
    int32_t found = -1;
    for (vesk::THashCollectionItem* it = f.c.GetBucketHead(vesk::HashName(name)); it; it = it->GetNextInBucket())
      if (vesk::AnsiSameText(it->GetName(), name)) {
        found = it->GetIndex();
        break;
      }
    benchmark::DoNotOptimize(found);
    i = (i + 7919) % f.hits.size();
  }
}
BENCHMARK(BM_ChainWalkHit);

void BM_Add10000(benchmark::State& state) {
  std::vector<std::string> names = Names(10000, "img%04d.png");
  for (auto _ : state) {
    vesk::THashCollection c;
    for (const std::string& n : names) c.Add(n);
    benchmark::DoNotOptimize(c.Count());
  }
}
BENCHMARK(BM_Add10000)->Unit(benchmark::kMillisecond);

}  // namespace
