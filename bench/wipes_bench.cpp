// One transition step at 1024 x 768 per kind and depth, beside the floor:
// a memcpy of two 1024 x 768 x 32 frames. Every iteration steps to the next
// of 30 steps, so each mask kind rebuilds its mask as a film would.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "imaging/dibx.h"
#include "imaging/wipes.h"

namespace {

using namespace vesk;

constexpr int32_t kW = 1024, kH = 768, kSteps = 30;

std::unique_ptr<TDIBX> Noise(int32_t bits, uint32_t seed) {
  auto s = std::make_unique<TDIBX>();
  s->SetSize(kW, kH, bits);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) s->SetPixel(x, y, static_cast<int32_t>(rng() & 0xFFFFFF));
  return s;
}

void BM_Floor_MemcpyTwoFrames(benchmark::State& state) {
  const size_t bytes = size_t{kW} * kH * 4;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2), c(bytes), d(bytes);
  for (auto _ : state) {
    std::memcpy(c.data(), a.data(), bytes);
    std::memcpy(d.data(), b.data(), bytes);
    benchmark::DoNotOptimize(c.data());
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Floor_MemcpyTwoFrames)->Unit(benchmark::kMillisecond);

// range(0): kind, range(1): bit count.
void BM_WipeStep(benchmark::State& state) {
  const auto kind = static_cast<uint8_t>(state.range(0));
  const auto bits = static_cast<int32_t>(state.range(1));
  auto target = Noise(bits, 1), from = Noise(bits, 2), to = Noise(bits, 3);
  auto wipe = CreateWipe(kind, target.get(), from.get(), to.get());
  if (!wipe) {
    state.SkipWithError("no such kind");
    return;
  }
  wipe->Total = kSteps;
  wipe->Prepare();
  int32_t step = 0;
  for (auto _ : state) {
    wipe->Current = step;
    benchmark::DoNotOptimize(wipe->Step());
    step = step + 1 == kSteps ? 0 : step + 1;
  }
  static const char* const names[] = {"",      "fade",  "blindh",  "blindv", "curtainh", "curtainv", "scrollh",
                                      "scrollv", "grid", "gridh", "gridv",  "dither",   "white",    "black"};
  state.SetLabel(std::string(names[kind]) + "/" + std::to_string(bits));
}

void Kinds(benchmark::internal::Benchmark* b) {
  for (int bits : {16, 24, 32})
    for (int kind = 1; kind <= 13; ++kind) b->Args({kind, bits});
}
BENCHMARK(BM_WipeStep)->Apply(Kinds)->Unit(benchmark::kMillisecond);

}  // namespace
