// Colour reduction of a real photograph to 256 colours by every method,
// beside libimagequant at speed 10. The photograph is the "LadyBird" of
// Debian's mate-backgrounds (nature/LadyBird.jpg, 2560 x 1600), decoded at
// half size and cropped to its central 1024 x 768. Each run also reports
// the result's PSNR against the unreduced picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/dib.h"
#include "imaging/fastdib.h"
#include "imaging/mediancut.h"
#include "imaging/octree.h"
#include "imaging/quantize.h"

#ifdef VESK_BENCH_QUANT
#include <jpeglib.h>
#include <libimagequant.h>
#endif

namespace {

using vesk::TDIB;

// Path read once by LoadPhoto; when it cannot be opened or decoded, every benchmark of this file
// skips itself with an error.
constexpr const char* kPhoto = "/usr/share/backgrounds/mate/nature/LadyBird.jpg";
// Size of the crop every benchmark here works on; all buffers, loops, PSNR averages and item
// counts below use it.
constexpr int kW = 1024, kH = 768;

// Rows from the top, RGB.
struct Photo {
  // kW * kH * 3 bytes, red then green then blue for each pixel, filled only when ok is set.
  std::vector<uint8_t> rgb;
  // Set only after a full crop succeeds. It stays false when the JPEG support is not compiled in,
  // when the file is missing, or when the decoded picture is smaller than kW x kH.
  bool ok = false;
};

// Decodes and crops on the first call only, through a function-local static. All benchmarks share
// that one copy, and the decode cost stays out of every timed loop.
const Photo& LoadPhoto() {
  static Photo photo = [] {
    Photo p;
#ifdef VESK_BENCH_QUANT
    FILE* f = std::fopen(kPhoto, "rb");
    if (!f) return p;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    // A scale of 1/2 asks libjpeg for a half-size decode. output_width and output_height are read
    // after jpeg_start_decompress, so they hold the scaled size: 1280 x 800 for a 2560 x 1600
    // source.
    cinfo.scale_num = 1;
    cinfo.scale_denom = 2;
    jpeg_start_decompress(&cinfo);
    int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    std::vector<uint8_t> full(size_t(w) * h * 3);
    // Reads one scanline per call into its place in full. libjpeg advances output_scanline, which
    // indexes the row.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = full.data() + size_t(cinfo.output_scanline) * w * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    // Too small to crop, so p is returned with ok still false.
    if (w < kW || h < kH) return p;
    // Centres the crop. For 1280 x 800 this gives x0 = 128 and y0 = 16.
    int x0 = (w - kW) / 2, y0 = (h - kH) / 2;
    p.rgb.resize(size_t(kW) * kH * 3);
    // Copies one kW-pixel row at a time, taken from row y + y0, column x0 of the decoded picture.
    for (int y = 0; y < kH; ++y)
      std::memcpy(&p.rgb[size_t(y) * kW * 3], &full[(size_t(y + y0) * w + x0) * 3], size_t(kW) * 3);
    p.ok = true;
#endif
    return p;
  }();
  return photo;
}

// Writes each pixel into the 24-bit TDIB as blue, green, red, reversing the photo's order. PsnrOf
// reads the colours back by RGBQUAD field name.
void ToDIB(const Photo& p, TDIB& d) {
  d.SetSize(kW, kH, 24);
  for (int y = 0; y < kH; ++y) {
    uint8_t* row = d.GetScanLine(y);
    const uint8_t* s = &p.rgb[size_t(y) * kW * 3];
    for (int x = 0; x < kW; ++x) {
      row[3 * x] = s[3 * x + 2];
      row[3 * x + 1] = s[3 * x + 1];
      row[3 * x + 2] = s[3 * x];
    }
  }
}

// PSNR of an 8-bit indexed result given its colour of pixel (x, y).
template <class ColourAt>
double Psnr(const Photo& p, ColourAt colourAt) {
  // Sums the squared differences over every channel of every pixel; mse then divides by the kW *
  // kH * 3 samples.
  double se = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t c[3];
      // colourAt must fill c as red, green, blue, the same order the photo's bytes are compared
      // in.
      colourAt(x, y, c);
      const uint8_t* s = &p.rgb[(size_t(y) * kW + x) * 3];
      for (int k = 0; k < 3; ++k) {
        double d = double(c[k]) - s[k];
        se += d * d;
      }
    }
  double mse = se / (double(kW) * kH * 3);
  // PSNR in decibels with 255 as the peak. An mse of 65.025 gives 10 * log10(1000) = 30 dB. An
  // exact match makes mse zero and the result infinite.
  return 10 * std::log10(255.0 * 255.0 / mse);
}

double PsnrOf(const Photo& p, TDIB& r) {
  return Psnr(p, [&](int x, int y, uint8_t* c) {
    // The 8-bit index stored for pixel (x, y) selects the entry of the result's colour table.
    const vesk::RGBQUAD& q = r.ColorTable()[r.GetScanLineReadOnly(y)[x]];
    c[0] = q.rgbRed;
    c[1] = q.rgbGreen;
    c[2] = q.rgbBlue;
  });
}

using TQuantizer = std::unique_ptr<TDIB> (*)(TDIB&);

// Shared driver for the TDIB quantizers. The source is converted before the timed loop, only
// quantize runs in each iteration, and the PSNR of the last result is reported.
void RunVesk(benchmark::State& state, TQuantizer quantize) {
  const Photo& p = LoadPhoto();
  if (!p.ok) {
    state.SkipWithError("photograph missing: apt-get install mate-backgrounds libjpeg62-turbo-dev");
    return;
  }
  TDIB src;
  ToDIB(p, src);
  std::unique_ptr<TDIB> last;
  for (auto _ : state) {
    // Assigning to last frees the previous result, so freeing one result is timed together with
    // the next call.
    last = quantize(src);
    benchmark::DoNotOptimize(last.get());
  }
  state.counters["PSNR"] = PsnrOf(p, *last);
  // Items are pixels, so the reported rate reads as pixels per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

std::unique_ptr<TDIB> Octree(TDIB& s) { return vesk::QuantizeOctree(s, 256); }
std::unique_ptr<TDIB> MedianCut(TDIB& s) { return vesk::QuantizeMedianCut(s, 8); }
std::unique_ptr<TDIB> MedianCutVariance(TDIB& s) { return vesk::QuantizeMedianCutVariance(s, 8); }
std::unique_ptr<TDIB> MedianCutDither(TDIB& s) { return vesk::QuantizeMedianCutDither(s, 8); }
std::unique_ptr<TDIB> StaticDither(TDIB& s) { return vesk::QuantizeStaticDither(s); }

void BM_Octree(benchmark::State& s) { RunVesk(s, Octree); }
void BM_MedianCut(benchmark::State& s) { RunVesk(s, MedianCut); }
void BM_MedianCutVariance(benchmark::State& s) { RunVesk(s, MedianCutVariance); }
void BM_MedianCutDither(benchmark::State& s) { RunVesk(s, MedianCutDither); }
void BM_StaticPaletteDiffusion(benchmark::State& s) { RunVesk(s, StaticDither); }

// The fast reducer's box cut, without and with its serpentine diffusion.
void BM_FastReducer(benchmark::State& state) {
  const Photo& p = LoadPhoto();
  if (!p.ok) {
    state.SkipWithError("photograph missing");
    return;
  }
  vesk::TFastDIB src, dst;
  // The fast reducer works on its own TFastDIB type, so the blue-first swap of ToDIB is repeated
  // here by hand.
  src.SetSize(kW, kH, 24, 0);
  for (int y = 0; y < kH; ++y) {
    uint8_t* row = src.Row(y);
    const uint8_t* s = &p.rgb[size_t(y) * kW * 3];
    for (int x = 0; x < kW; ++x) {
      row[3 * x] = s[3 * x + 2];
      row[3 * x + 1] = s[3 * x + 1];
      row[3 * x + 2] = s[3 * x];
    }
  }
  // The 8-bit destination is sized once, outside the loop, and every iteration writes into that
  // same object.
  dst.SetSize(kW, kH, 8, 0);
  // Arg 0 runs the reducer without dithering and Arg 1 with it.
  bool dither = state.range(0) != 0;
  for (auto _ : state) {
    vesk::QuantizeFastDIB(dst, src, false, dither, 255);
    // dst is read only after the loop, so ClobberMemory keeps the writes into it from being
    // dropped.
    benchmark::ClobberMemory();
  }
  state.counters["PSNR"] = Psnr(p, [&](int x, int y, uint8_t* c) {
    const vesk::RGBQUAD& q = dst.ColourTable[dst.Row(y)[x]];
    c[0] = q.rgbRed;
    c[1] = q.rgbGreen;
    c[2] = q.rgbBlue;
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

#ifdef VESK_BENCH_QUANT
// libimagequant at speed 10, 256 colours; dithering level 0 or 1.
void BM_LibImageQuant(benchmark::State& state) {
  const Photo& p = LoadPhoto();
  if (!p.ok) {
    state.SkipWithError("photograph missing");
    return;
  }
  // libimagequant takes 32-bit RGBA, so each pixel gets an opaque alpha of 255.
  std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
  for (size_t i = 0; i < size_t(kW) * kH; ++i) {
    std::memcpy(&rgba[4 * i], &p.rgb[3 * i], 3);
    rgba[4 * i + 3] = 255;
  }
  std::vector<uint8_t> out(size_t(kW) * kH);
  liq_palette pal{};
  for (auto _ : state) {
    // The attribute, image and result are created and destroyed inside the loop. Their setup and
    // teardown are therefore timed along with the quantization.
    liq_attr* attr = liq_attr_create();
    liq_set_speed(attr, 10);
    liq_set_max_colors(attr, 256);
    liq_image* img = liq_image_create_rgba(attr, rgba.data(), kW, kH, 0);
    liq_result* res = nullptr;
    if (liq_image_quantize(img, attr, &res) != LIQ_OK) {
      state.SkipWithError("liq_image_quantize failed");
      break;
    }
    // The dithering level is set on the result before the remap that uses it.
    liq_set_dithering_level(res, state.range(0) ? 1.0f : 0.0f);
    liq_write_remapped_image(res, img, out.data(), out.size());
    // Copies the palette by value before liq_result_destroy frees the result that owns it.
    pal = *liq_get_palette(res);
    liq_result_destroy(res);
    liq_image_destroy(img);
    liq_attr_destroy(attr);
  }
  state.counters["PSNR"] = Psnr(p, [&](int x, int y, uint8_t* c) {
    const liq_color& q = pal.entries[out[size_t(y) * kW + x]];
    c[0] = q.r;
    c[1] = q.g;
    c[2] = q.b;
  });
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
// The two args select dithering level 0 and level 1.
BENCHMARK(BM_LibImageQuant)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Octree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianCut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianCutVariance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianCutDither)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticPaletteDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastReducer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
