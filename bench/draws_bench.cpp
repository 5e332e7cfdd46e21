// Transformed draws at 32 bits beside pixman doing the same transform:
// a 512 x 512 picture turned 30 degrees and zoomed 1.5 onto 1024 x 768
// (nearest for DrawRotated, bilinear for DrawRotatedSmooth), and a 320 x 240
// picture stretched onto 1024 x 768 (nearest).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "imaging/dibx.h"

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

constexpr int32_t kDW = 1024, kDH = 768;
constexpr int32_t kRot = 512;
// 30 degrees in radians, about 0.5236.
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;
constexpr double kZoom = 1.5;

// Always 32 bits, with random 24-bit colours and a zero top byte.
std::unique_ptr<TDIBX> Noise(int32_t w, int32_t h, uint32_t seed) {
  auto s = std::make_unique<TDIBX>();
  s->SetSize(w, h, 32);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) s->SetPixel(x, y, static_cast<int32_t>(rng() & 0xFFFFFF));
  return s;
}

void BM_DrawRotated(benchmark::State& state) {
  TUseMMXScope mmx(state.range(0) != 0);
  auto dst = Noise(kDW, kDH, 1), src = Noise(kRot, kRot, 2);
  for (auto _ : state) {
    // The source centre (256, 256) is pinned to the destination centre (512, 384) and drawn at
    // full alpha 255.
    dst->DrawRotated(kDW / 2, kDH / 2, kZoom, kZoom, src.get(), src->GetBoundsRect(), kRot / 2,
                     kRot / 2, kAngle, false, false, false, 255);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kDW * kDH);
}
BENCHMARK(BM_DrawRotated)->ArgName("sse2")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Without a TUseMMXScope, this run uses whatever path is current.
void BM_DrawRotatedSmooth(benchmark::State& state) {
  auto dst = Noise(kDW, kDH, 1), src = Noise(kRot, kRot, 2);
  for (auto _ : state) {
    dst->DrawRotatedSmooth(kDW / 2, kDH / 2, kZoom, kZoom, src.get(), src->GetBoundsRect(),
                           kRot / 2, kRot / 2, kAngle, false, false, nullptr, 255);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kDW * kDH);
}
BENCHMARK(BM_DrawRotatedSmooth)->Unit(benchmark::kMillisecond);

void BM_StretchDrawAlpha(benchmark::State& state) {
  TUseMMXScope mmx(state.range(1) != 0);
  const int32_t alpha = static_cast<int32_t>(state.range(0));
  auto dst = Noise(kDW, kDH, 1), src = Noise(320, 240, 2);
  for (auto _ : state) {
    dst->StretchDrawAlpha(dst->GetBoundsRect(), src.get(), src->GetBoundsRect(), false, false,
                          false, alpha);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kDW * kDH);
}
// Full and half alpha, each on the fast and the generic path; 320 x 240 is stretched by 3.2 in
// both directions.
BENCHMARK(BM_StretchDrawAlpha)
    ->ArgNames({"alpha", "sse2"})
    ->Args({255, 1})
    ->Args({128, 1})
    ->Args({255, 0})
    ->Args({128, 0})
    ->Unit(benchmark::kMillisecond);

#ifdef VESK_HAVE_PIXMAN

// Owns two surfaces and the pixman images built over their pixel memory. The destructor body
// unrefs the images before the members are destroyed, so the pixels outlive the images.
struct PixmanPair {
  std::unique_ptr<TDIBX> dsts, srcs;
  pixman_image_t* dst = nullptr;
  pixman_image_t* src = nullptr;
  PixmanPair(int32_t sw, int32_t sh, pixman_format_code_t srcFormat) {
    dsts = Noise(kDW, kDH, 1);
    srcs = Noise(sw, sh, 2);
    // Noise leaves the top byte at zero; setting it to 0xFF makes every source pixel opaque for
    // the bilinear OVER run.
    if (srcFormat == PIXMAN_a8r8g8b8)
      for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) srcs->SetPixel(x, y, srcs->GetPixel(x, y) | int32_t(0xFF000000u));
    dst = Wrap(*dsts, PIXMAN_x8r8g8b8);
    src = Wrap(*srcs, srcFormat);
  }
  ~PixmanPair() {
    pixman_image_unref(dst);
    pixman_image_unref(src);
  }
  // The image uses the surface's own memory, and no pixels are copied.
  static pixman_image_t* Wrap(TDIBX& s, pixman_format_code_t f) {
    // pixman wants the top row and a positive stride: walk from the lowest address.
    uint8_t* top = s.Lock(0, 0);
    int32_t pitch = s.GetPitch();
    s.Unlock();
    // For bottom-up rows the lowest address is row h - 1. For example, with a pitch of -4096 and h
    // = 768, first = top - 4096 * 767. The product is computed in intptr_t, at pointer width.
    uint8_t* first = pitch < 0 ? top + intptr_t{pitch} * (s.GetHeight() - 1) : top;
    if (pitch < 0) {
      // Bottom-up rows: the picture is upside down for pixman, which does not
      // change the amount of work.
      pitch = -pitch;
    }
    return pixman_image_create_bits(f, s.GetWidth(), s.GetHeight(),
                                    reinterpret_cast<uint32_t*>(first), pitch);
  }
};

// Destination to source: translate to the pivot, turn back, unzoom.
void SetRotateTransform(pixman_image_t* src) {
  pixman_f_transform ft;
  pixman_f_transform_init_identity(&ft);
  pixman_f_transform_translate(&ft, nullptr, -kDW / 2.0, -kDH / 2.0);
  // pixman takes the cosine and the sine here, not the angle.
  pixman_f_transform_rotate(&ft, nullptr, std::cos(-kAngle), std::sin(-kAngle));
  pixman_f_transform_scale(&ft, nullptr, 1 / kZoom, 1 / kZoom);
  pixman_f_transform_translate(&ft, nullptr, kRot / 2.0, kRot / 2.0);
  pixman_transform t;
  // Converts the transform to pixman's 16.16 fixed point, which is the form
  // pixman_image_set_transform accepts.
  pixman_transform_from_pixman_f_transform(&t, &ft);
  pixman_image_set_transform(src, &t);
}

// Nearest sampling with SRC and no mask, which is the counterpart of DrawRotated at alpha 255.
void BM_PixmanRotatedNearest(benchmark::State& state) {
  PixmanPair p(kRot, kRot, PIXMAN_x8r8g8b8);
  SetRotateTransform(p.src);
  pixman_image_set_filter(p.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kDW, kDH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kDW * kDH);
}
BENCHMARK(BM_PixmanRotatedNearest)->Unit(benchmark::kMillisecond);

// Bilinear sampling with OVER on an opaque source, which is the counterpart of DrawRotatedSmooth.
void BM_PixmanRotatedBilinear(benchmark::State& state) {
  PixmanPair p(kRot, kRot, PIXMAN_a8r8g8b8);
  SetRotateTransform(p.src);
  pixman_image_set_filter(p.src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kDW, kDH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kDW * kDH);
}
BENCHMARK(BM_PixmanRotatedBilinear)->Unit(benchmark::kMillisecond);

void BM_PixmanScaled(benchmark::State& state) {
  const int32_t alpha = static_cast<int32_t>(state.range(0));
  PixmanPair p(320, 240, PIXMAN_x8r8g8b8);
  pixman_transform t;
  // The transform maps destination to source: 320 / 1024 = 240 / 768 = 0.3125.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(320.0 / kDW),
                              pixman_double_to_fixed(240.0 / kDH));
  pixman_image_set_transform(p.src, &t);
  pixman_image_set_filter(p.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  // 128 * 257 = 0x8080, which is 8-bit 128; at 255 the mask is never created.
  pixman_color_t c{0, 0, 0, static_cast<uint16_t>(alpha * 257)};
  // At 255 the run is a plain SRC copy with no mask; below 255 it is OVER through a solid mask.
  pixman_image_t* mask = alpha < 255 ? pixman_image_create_solid_fill(&c) : nullptr;
  for (auto _ : state) {
    pixman_image_composite32(alpha < 255 ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, p.src, mask, p.dst, 0,
                             0, 0, 0, 0, 0, kDW, kDH);
    benchmark::ClobberMemory();
  }
  if (mask) pixman_image_unref(mask);
  state.SetItemsProcessed(state.iterations() * kDW * kDH);
}
BENCHMARK(BM_PixmanScaled)->ArgName("alpha")->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond);

#endif  // VESK_HAVE_PIXMAN

}  // namespace
