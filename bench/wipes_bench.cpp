// One transition step at 1024 x 768 per kind and depth, beside the floor:
// a memcpy of two 1024 x 768 x 32 frames. Every iteration steps to the next
// of 30 steps, so each mask kind rebuilds its mask as a film would. The
// pictures are composed frames: gradients, panels and lines of glyph-like
// marks. The blur transitions' construction (two blurs of radius 768 div
// 20) runs beside a separable box blur written plainly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "imaging/dibx.h"
#include "imaging/wipes.h"

namespace {

using namespace vesk;

constexpr int32_t kW = 1024, kH = 768, kSteps = 30;

// A composed frame: a vertical gradient, two panels and rows of short
// marks like text; seed shifts the colours and the layout.
std::unique_ptr<TDIBX> Frame(int32_t bits, uint32_t seed) {
  auto s = std::make_unique<TDIBX>();
  s->SetSize(kW, kH, bits);
  for (int32_t y = 0; y < kH; ++y) {
    const int32_t g = y * 255 / kH;
    s->FillRect(TRect{0, y, kW, y + 1}, s->ColorToPixel(static_cast<TColor>((g * seed) & 0xFF | (g << 8) | ((255 - g) << 16))));
  }
  const int32_t dx = static_cast<int32_t>(seed * 37 % 200);
  s->FillRect(TRect{40 + dx, 60, 600 + dx, 500}, s->ColorToPixel(0xF0E0D0));
  s->FillRect(TRect{500 - dx, 300, 980 - dx, 720}, s->ColorToPixel(0x303848));
  std::mt19937 rng(seed);
  for (int32_t y = 80; y < 480; y += 18)
    for (int32_t x = 60 + dx; x < 580 + dx;) {
      const int32_t w = 4 + static_cast<int32_t>(rng() % 9);
      if (rng() % 6) s->FillRect(TRect{x, y, x + w, y + 12}, s->ColorToPixel(0x202020));
      x += w + 2;
    }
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
  auto target = Frame(bits, 1), from = Frame(bits, 2), to = Frame(bits, 3);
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
  static const char* const names[] = {
      "",         "fade",      "blindh",    "blindv",    "curtainh", "curtainv", "scrollh",  "scrollv",
      "grid",     "gridh",     "gridv",     "dither",    "white",    "black",    "flash",    "mosaic",
      "sudareh",  "sudarev",   "spot",      "maskfade",  "maskwhite", "maskblack", "small",   "big",
      "ripple",   "blurwhite", "blurblack", "twisth",    "twistv",   "crack",    "zoomin",   "clockhand",
      "rubberh",  "rubberv",   "fan",       "wfan",      "circle",   "blockcoil", "blockrandom"};
  state.SetLabel(std::string(names[kind]) + "/" + std::to_string(bits));
}

void Kinds(benchmark::internal::Benchmark* b) {
  for (int bits : {16, 24, 32})
    for (int kind = 1; kind <= 38; ++kind) b->Args({kind, bits});
}
BENCHMARK(BM_WipeStep)->Apply(Kinds)->Unit(benchmark::kMillisecond);

// The two blurred pictures of blur white at 32 bits.
void BM_BlurConstruction(benchmark::State& state) {
  auto target = Frame(32, 1), from = Frame(32, 2), to = Frame(32, 3);
  for (auto _ : state) {
    auto wipe = CreateWipe(25, target.get(), from.get(), to.get());
    wipe->Prepare();
    benchmark::DoNotOptimize(wipe.get());
  }
}
BENCHMARK(BM_BlurConstruction)->Unit(benchmark::kMillisecond);

// A box blur of radius r written plainly: a horizontal pass of running sums
// into a 32-bit sum image, then a vertical pass; windows clamped at the
// edges and divided by their pixel count.
void PlainBoxBlur(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h, int32_t r, std::vector<uint32_t>& sums,
                  std::vector<uint32_t>& cols) {
  sums.resize(size_t{4} * w * h);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = src + size_t{4} * w * y;
    uint32_t acc[3] = {};
    for (int32_t x = 0; x <= std::min(r, w - 1); ++x)
      for (int c = 0; c < 3; ++c) acc[c] += row[4 * x + c];
    for (int32_t x = 0; x < w; ++x) {
      if (x > 0) {
        if (x - r - 1 >= 0)
          for (int c = 0; c < 3; ++c) acc[c] -= row[4 * (x - r - 1) + c];
        if (x + r < w)
          for (int c = 0; c < 3; ++c) acc[c] += row[4 * (x + r) + c];
      }
      uint32_t* out = &sums[(size_t{w} * y + x) * 4];
      out[0] = acc[0], out[1] = acc[1], out[2] = acc[2];
      out[3] = static_cast<uint32_t>(std::min(w - 1, x + r) - std::max(0, x - r) + 1);
    }
  }
  cols.assign(size_t{4} * w, 0);
  for (int32_t y = 0; y <= std::min(r, h - 1); ++y)
    for (size_t i = 0; i < size_t{4} * w; ++i) cols[i] += sums[size_t{4} * w * y + i];
  for (int32_t y = 0; y < h; ++y) {
    if (y > 0) {
      if (y - r - 1 >= 0)
        for (size_t i = 0; i < size_t{4} * w; ++i) cols[i] -= sums[size_t{4} * w * (y - r - 1) + i];
      if (y + r < h)
        for (size_t i = 0; i < size_t{4} * w; ++i) cols[i] += sums[size_t{4} * w * (y + r) + i];
    }
    uint8_t* out = dst + size_t{4} * w * y;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t* c = &cols[size_t{4} * x];
      for (int k = 0; k < 3; ++k) out[4 * x + k] = static_cast<uint8_t>(c[k] / c[3]);
      out[4 * x + 3] = 0;
    }
  }
}

void BM_BlurConstruction_PlainSeparable(benchmark::State& state) {
  auto from = Frame(32, 2), to = Frame(32, 3);
  std::vector<uint8_t> a(size_t{kW} * kH * 4), b(a.size()), out(a.size());
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint32_t p = static_cast<uint32_t>(from->GetPixel(x, y)), q = static_cast<uint32_t>(to->GetPixel(x, y));
      std::memcpy(&a[(size_t{kW} * y + x) * 4], &p, 4);
      std::memcpy(&b[(size_t{kW} * y + x) * 4], &q, 4);
    }
  std::vector<uint32_t> sums, cols;
  for (auto _ : state) {
    PlainBoxBlur(a.data(), out.data(), kW, kH, kH / 20, sums, cols);
    PlainBoxBlur(b.data(), out.data(), kW, kH, kH / 20, sums, cols);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BlurConstruction_PlainSeparable)->Unit(benchmark::kMillisecond);

}  // namespace
