// 1024 x 768 blends, adds, blended fills and keyed copies at 16, 24 and
// 32 bits, on the fast (SSE2) and the generic paths, beside pixman doing
// the nearest operation on the same sizes.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "imaging/dibx.h"

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

// Every surface in this file, ours or pixman's, has this size, so each iteration counts 1024 * 768
// = 786,432 pixels as items processed.
constexpr int32_t kW = 1024, kH = 768;

// Fills a surface from a Mersenne Twister with a fixed seed, so every run and both paths see the
// same pixels; seeds 1 and 2 give the destination and the source different contents. The colour
// key is taken from the top-left pixel, so the keyed copy has at least one key value present in
// the source.
std::unique_ptr<TDIBX> Noise(int32_t bits, uint32_t seed) {
  auto s = std::make_unique<TDIBX>();
  s->SetSize(kW, kH, bits);
  std::mt19937 rng(seed);
  // Keeps the random value inside the pixel width: 0x7FFF for 15 bits, 0xFFFF for 16, and 0xFFFFFF
  // for 24 and 32 alike, so 32-bit pixels get a zero top byte.
  uint32_t mask = bits == 15 ? 0x7FFF : bits == 16 ? 0xFFFF : 0xFFFFFF;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) s->SetPixel(x, y, static_cast<int32_t>(rng() & mask));
  s->ColorKey = s->GetPixel(0, 0);
  return s;
}

// The second benchmark argument, cast straight to this enum; Ours and Pixman use the same values,
// so their rows compare the same operation.
enum Kind { kAlpha, kAdd, kFill, kKeyed };

void Ours(benchmark::State& state) {
  int32_t bits = static_cast<int32_t>(state.range(0));
  Kind kind = static_cast<Kind>(state.range(1));
  // The third argument selects the fast or the generic path, and the scope object stays alive
  // across the whole timing loop so every iteration takes the same path.
  TUseMMXScope mmx(state.range(2) != 0);
  auto dst = Noise(bits, 1), src = Noise(bits, 2);
  TRect all = src->GetBoundsRect();
  for (auto _ : state) {
    switch (kind) {
      case kAlpha: dst->DrawAlpha(0, 0, src.get(), all, false, false, false, 128); break;
      case kAdd: dst->DrawAdd(0, 0, src.get(), all, false, false, false, 128); break;
      // The colour is converted to the destination's pixel format inside the loop, so that
      // conversion is timed along with the fill.
      case kFill: dst->FillRectAlpha(all, dst->ColorToPixel(0x336699), 128); break;
      case kKeyed: dst->Draw(0, 0, src.get(), all, true, false, false); break;
    }
    // Makes the writes to dst count as observable, so the compiler cannot drop the drawing.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// 3 depths times 4 operations times 2 paths gives 24 runs; the fast path comes first in each pair.
void OursArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bits", "op", "sse2"});
  for (int64_t bits : {16, 24, 32})
    for (int64_t op : {kAlpha, kAdd, kFill, kKeyed})
      for (int64_t fast : {1, 0}) b->Args({bits, op, fast});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(Ours)->Apply(OursArgs);

#ifdef VESK_HAVE_PIXMAN

// 16 maps to 5-6-5, 24 to packed 8-8-8, and anything else to 32-bit x8r8g8b8.
pixman_format_code_t Format(int64_t bits) {
  return bits == 16 ? PIXMAN_r5g6b5 : bits == 24 ? PIXMAN_r8g8b8 : PIXMAN_x8r8g8b8;
}

// pixman allocates the buffer because bits is null, and then every byte up to stride * kH is
// randomised, including the unused x8 byte.
pixman_image_t* PixmanNoise(int64_t bits, uint32_t seed) {
  pixman_image_t* img = pixman_image_create_bits(Format(bits), kW, kH, nullptr, 0);
  auto* p = reinterpret_cast<uint8_t*>(pixman_image_get_data(img));
  std::mt19937 rng(seed);
  for (size_t i = 0, n = static_cast<size_t>(pixman_image_get_stride(img)) * kH; i < n; ++i)
    p[i] = static_cast<uint8_t>(rng());
  return img;
}

// OVER with a constant mask of 128 (DrawAlpha), ADD with a constant mask of
// 128 (DrawAdd), OVER of a half-transparent solid (FillRectAlpha), SRC copy
// (the keyed Draw; pixman has no colour key).
void Pixman(benchmark::State& state) {
  int64_t bits = state.range(0);
  Kind kind = static_cast<Kind>(state.range(1));
  pixman_image_t* dst = PixmanNoise(bits, 1);
  pixman_image_t* src = PixmanNoise(bits, 2);
  // 0x8080 is 128 * 257, which is 8-bit 128 in pixman's 16-bit channels and matches the alpha of
  // 128 on our side.
  pixman_color_t half{0x8080, 0x8080, 0x8080, 0x8080};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  // pixman solid colours are premultiplied, so each channel of 0x336699 is halved to go with an
  // alpha of about one half.
  pixman_color_t colour{0x3333 / 2, 0x6666 / 2, 0x9999 / 2, 0x8080};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  for (auto _ : state) {
    switch (kind) {
      case kAlpha: pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH); break;
      case kAdd: pixman_image_composite32(PIXMAN_OP_ADD, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH); break;
      case kFill: pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH); break;
      case kKeyed: pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH); break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  // The images are released in the reverse order of their creation, after timing ends.
  pixman_image_unref(solid);
  pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

// There is no sse2 argument here, since pixman picks its own path; that gives 3 times 4 = 12 runs.
void PixmanArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bits", "op"});
  for (int64_t bits : {16, 24, 32})
    for (int64_t op : {kAlpha, kAdd, kFill, kKeyed}) b->Args({bits, op});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(Pixman)->Apply(PixmanArgs);

#endif

}  // namespace
