// PNG decoding and encoding beside libpng and libspng (when installed), on
// 1024 x 768 photograph-like RGB and RGBA pictures, interlaced and not, and
// on a set of small palette pictures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "formats/pngwriter.h"
#include "formats/rudedi.h"
#include "imaging/dib.h"
#include "platform/streams.h"

#ifdef VESK_BENCH_LIBPNG
#include <png.h>
#endif
#ifdef VESK_BENCH_SPNG
#include <spng.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Raw picture in PNG sample order (RGB, RGBA or palette indices).
struct Raw {
  // channels is 3 or 4 for photographs and 1 for palette pictures.
  int w, h, channels, depth;  // depth 8, or 4 for packed palette indices
  // 0 for none and 1 for interlaced; MakePhoto takes it from the set number, palettes always use
  // 0, and both writers receive it unchanged.
  int interlace;
  Bytes pixels;               // packed rows
  Bytes plte;
  // Bits per row rounded up to whole bytes: a 47-wide 4-bit palette row is 188 bits, so 24 bytes;
  // a 1024-wide RGB row is 3,072 bytes.
  size_t RowBytes() const { return (size_t(w) * channels * depth + 7) / 8; }
};

// Smooth shading, edges and sensor-like noise: compresses like a photograph.
Raw MakePhoto(int channels, int interlace, uint32_t seed) {
  Raw r{1024, 768, channels, 8, interlace, {}, {}};
  r.pixels.resize(r.RowBytes() * r.h);
  // A seeded generator, so a set is the same picture on every run.
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 3.0);
  for (int y = 0; y < r.h; ++y) {
    for (int x = 0; x < r.w; ++x) {
      // Two waves set the brightness, tiles of 97 x 83 brighten every third diagonal by 35, and
      // each channel is scaled by 0.8, 0.95 and 1.1 before the noise is added.
      double base = 120 + 60 * std::sin(x * 0.011 + y * 0.004) + 40 * std::cos(y * 0.017 - x * 0.003);
      if (((x / 97) + (y / 83)) % 3 == 0) base += 35;
      uint8_t* p = &r.pixels[size_t(y) * r.RowBytes() + size_t(x) * channels];
      for (int c = 0; c < 3; ++c)
        p[c] = uint8_t(std::clamp(base * (0.8 + 0.15 * c) + noise(rng), 0.0, 255.0));
      // Alpha swings from 145 to 255 across x before noise and clamping.
      if (channels == 4) p[3] = uint8_t(std::clamp(200 + 55 * std::sin(x * 0.02) + noise(rng), 0.0, 255.0));
    }
  }
  return r;
}

Raw MakePalette(int depth, int w, int h, uint32_t seed) {
  Raw r{w, h, 1, depth, 0, {}, {}};
  r.pixels.resize(r.RowBytes() * h);
  std::mt19937 rng(seed);
  // 256 colours at depth 8 and 16 at depth 4, each given three random palette bytes.
  int colours = 1 << depth;
  for (int i = 0; i < 3 * colours; ++i) r.plte.push_back(uint8_t(rng()));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Indices follow diagonal stripes, with about one pixel in eight pushed off them by a random
      // amount.
      int v = ((x / 5 + y / 3) + (rng() % 8 == 0 ? int(rng()) : 0)) % colours;
      uint8_t* row = &r.pixels[size_t(y) * r.RowBytes()];
      // At depth 4, even pixels go in the high nibble and odd ones in the low; the OR relies on
      // resize having zeroed the rows.
      if (depth == 8) row[x] = uint8_t(v);
      else row[x / 2] |= uint8_t(x & 1 ? v : v << 4);
    }
  return r;
}

// The same picture as a bitmap (and alpha bitmap) for our writer.
void ToDIB(const Raw& r, vesk::TDIB& img, vesk::TDIB& alpha) {
  // Palette pictures keep their indices: the palette becomes the colour table and the rows are
  // copied byte for byte.
  if (r.channels == 1) {
    vesk::TColorTable t{};
    for (size_t i = 0; i < r.plte.size() / 3; ++i)
      t[i] = vesk::RGBQuadOf(r.plte[3 * i], r.plte[3 * i + 1], r.plte[3 * i + 2]);
    img.ColorTable() = t;
    img.SetSize(r.w, r.h, r.depth);
    for (int y = 0; y < r.h; ++y) std::memcpy(img.GetScanLine(y), &r.pixels[size_t(y) * r.RowBytes()], r.RowBytes());
    return;
  }
  img.SetSize(r.w, r.h, 24);
  if (r.channels == 4) {
    alpha.ColorTable() = vesk::GreyColorTable();
    alpha.SetSize(r.w, r.h, 8);
  }
  for (int y = 0; y < r.h; ++y) {
    const uint8_t* s = &r.pixels[size_t(y) * r.RowBytes()];
    uint8_t* d = img.GetScanLine(y);
    uint8_t* a = r.channels == 4 ? alpha.GetScanLine(y) : nullptr;
    for (int x = 0; x < r.w; ++x, s += r.channels, d += 3) {
      // RGB is reordered to the bitmap's blue-green-red order.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      // Alpha is stored inverted in the grey bitmap: opaque 255 becomes 0, and 200 becomes 55.
      if (a) a[x] = uint8_t(255 - s[3]);
    }
  }
}

// Called only when libpng is not built in, hence [[maybe_unused]]; FilterMode is 0 for every
// picture here, palettes included, unlike in BM_EncodeOurs.
[[maybe_unused]] Bytes EncodeOurs(const Raw& r, int level) {
  vesk::TDIB img, alpha;
  ToDIB(r, img, alpha);
  vesk::TRUDEDIWriteStream w;
  w.UseCurrentTime = 0;
  w.FilterMode = 0;
  w.CompressionLevel = level;
  w.Interlace = r.interlace;
  if (r.channels == 4) w.AlphaBitmap = &alpha;
  vesk::TMemoryStream m;
  w.SaveToStream(img, m);
  return Bytes(m.Memory(), m.Memory() + m.GetSize());
}

#ifdef VESK_BENCH_LIBPNG
void PngWrite(png_structp p, png_bytep d, png_size_t n) {
  auto* b = static_cast<Bytes*>(png_get_io_ptr(p));
  b->insert(b->end(), d, d + n);
}
// Output goes to memory, so there is nothing to flush.
void PngFlush(png_structp) {}

Bytes EncodeLibpng(const Raw& r, int level) {
  Bytes out;
  out.reserve(r.pixels.size());
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  // libpng jumps back here on any error; the partial output is dropped and an empty result is
  // returned.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return {};
  }
  png_set_write_fn(p, &out, PngWrite, PngFlush);
  png_set_compression_level(p, level);
  int type = r.channels == 1 ? PNG_COLOR_TYPE_PALETTE : r.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
  // r.interlace goes straight in as the interlace type, 0 being none and 1 Adam7; the filter and
  // compression methods are the defaults.
  png_set_IHDR(p, info, r.w, r.h, r.depth, type, r.interlace, 0, 0);
  // Only palette pictures have a PLTE; its bytes are read as png_color triples.
  if (!r.plte.empty())
    png_set_PLTE(p, info, reinterpret_cast<png_colorp>(const_cast<uint8_t*>(r.plte.data())), int(r.plte.size() / 3));
  png_write_info(p, info);
  std::vector<png_bytep> rows(r.h);
  // const_cast because libpng takes non-const row pointers.
  for (int y = 0; y < r.h; ++y) rows[y] = const_cast<uint8_t*>(&r.pixels[size_t(y) * r.RowBytes()]);
  png_write_image(p, rows.data());
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

// A read position over a file held in memory.
struct Cursor {
  const Bytes* b;
  size_t pos;
};
void PngRead(png_structp p, png_bytep d, png_size_t n) {
  auto* c = static_cast<Cursor*>(png_get_io_ptr(p));
  // A read past the end raises png_error, which jumps to DecodeLibpng's setjmp and makes it return
  // 0.
  if (c->pos + n > c->b->size()) png_error(p, "short");
  std::memcpy(d, c->b->data() + c->pos, n);
  c->pos += n;
}

size_t DecodeLibpng(const Bytes& f) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  Cursor c{&f, 0};
  Bytes pixels;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return 0;
  }
  png_set_read_fn(p, &c, PngRead);
  png_read_info(p, info);
  // Turns on deinterlacing so that png_read_image returns whole rows for interlaced files too;
  // png_read_update_info then reports the row size after that transform.
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  size_t rb = png_get_rowbytes(p, info);
  int h = int(png_get_image_height(p, info));
  pixels.resize(rb * h);
  rows.resize(h);
  for (int y = 0; y < h; ++y) rows[y] = &pixels[rb * y];
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  return pixels.size();
}
#endif

#ifdef VESK_BENCH_SPNG
size_t DecodeSpng(const Bytes& f, int channels) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, f.data(), f.size());
  // Palette files decode to their own format, indices; photographs decode to 8-bit RGB or RGBA.
  int fmt = channels == 1 ? SPNG_FMT_PNG : channels == 3 ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
  size_t size = 0;
  spng_decoded_image_size(ctx, fmt, &size);
  Bytes out(size);
  int rc = spng_decode_image(ctx, out.data(), size, fmt, 0);
  spng_ctx_free(ctx);
  return rc == 0 ? size : 0;
}
#endif

// raws[i] and files[i] are the same picture, raw and encoded.
struct Set {
  std::vector<Raw> raws;
  std::vector<Bytes> files;  // written by libpng (or by us without it)
};

// 0 RGB, 1 RGB interlaced, 2 RGBA, 3 RGBA interlaced, 4 small palettes.
const Set& GetSet(int which) {
  // Built on first request and kept for the whole process; DenseRange(0, 4) keeps which within the
  // five slots.
  static std::unique_ptr<Set> sets[5];
  if (!sets[which]) {
    auto s = std::make_unique<Set>();
    if (which < 4) {
      // Sets 0 and 1 are RGB, 2 and 3 RGBA, and the odd ones interlaced: set 3 is RGBA,
      // interlaced, with seed 14.
      s->raws.push_back(MakePhoto(which < 2 ? 3 : 4, which % 2, 11u + which));
    } else {
      // Sixteen palettes alternating 8-bit and 4-bit, from 40 x 32 up to 145 x 107.
      for (int i = 0; i < 16; ++i) s->raws.push_back(MakePalette(i % 2 ? 4 : 8, 40 + 7 * i, 32 + 5 * i, 100u + i));
    }
    for (auto& r : s->raws) {
#ifdef VESK_BENCH_LIBPNG
      // Every decoder reads the same files, written at compression level 6.
      s->files.push_back(EncodeLibpng(r, 6));
#else
      s->files.push_back(EncodeOurs(r, 6));
#endif
    }
    sets[which] = std::move(s);
  }
  return *sets[which];
}

const char* kSetNames[5] = {"rgb", "rgb_interlaced", "rgba", "rgba_interlaced", "palette_small"};

void BM_DecodeOurs(benchmark::State& state) {
  const Set& set = GetSet(int(state.range(0)));
  // The files are copied into streams before timing, so the loop times decoding alone.
  std::vector<std::unique_ptr<vesk::TMemoryStream>> streams;
  for (auto& f : set.files) {
    streams.push_back(std::make_unique<vesk::TMemoryStream>());
    streams.back()->WriteBuffer(f.data(), f.size());
  }
  for (auto _ : state) {
    for (auto& s : streams) {
      vesk::TDIB img, alpha;
      vesk::TRUDEDIReadStream r;
      r.AlphaBitmap = &alpha;
      // Rewinds, because the previous pass left the stream at its end.
      s->SetPosition(0);
      r.LoadFromStream(&img, *s, 0);
      benchmark::DoNotOptimize(img.GetPBitsReadOnly());
    }
  }
  state.SetLabel(kSetNames[state.range(0)]);
}
BENCHMARK(BM_DecodeOurs)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

#ifdef VESK_BENCH_LIBPNG
void BM_DecodeLibpng(benchmark::State& state) {
  const Set& set = GetSet(int(state.range(0)));
  for (auto _ : state)
    for (auto& f : set.files) benchmark::DoNotOptimize(DecodeLibpng(f));
  state.SetLabel(kSetNames[state.range(0)]);
}
BENCHMARK(BM_DecodeLibpng)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
#endif

#ifdef VESK_BENCH_SPNG
void BM_DecodeSpng(benchmark::State& state) {
  const Set& set = GetSet(int(state.range(0)));
  for (auto _ : state)
    for (size_t i = 0; i < set.files.size(); ++i)
      benchmark::DoNotOptimize(DecodeSpng(set.files[i], set.raws[i].channels));
  state.SetLabel(kSetNames[state.range(0)]);
}
BENCHMARK(BM_DecodeSpng)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
#endif

void BM_EncodeOurs(benchmark::State& state) {
  const Set& set = GetSet(int(state.range(0)));
  // The bitmaps are converted once before timing, so only encoding is timed.
  std::vector<std::unique_ptr<vesk::TDIB>> imgs, alphas;
  for (auto& r : set.raws) {
    imgs.push_back(std::make_unique<vesk::TDIB>());
    alphas.push_back(std::make_unique<vesk::TDIB>());
    ToDIB(r, *imgs.back(), *alphas.back());
  }
  size_t bytes = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter is the compressed size of one pass over the set.
    bytes = 0;
    for (size_t i = 0; i < imgs.size(); ++i) {
      vesk::TRUDEDIWriteStream w;
      w.UseCurrentTime = 0;
      // Adaptive filtering for photographs; palette pictures unfiltered, as
      // libpng also writes them.
      w.FilterMode = set.raws[i].channels == 1 ? 1 : 0;
      w.CompressionLevel = 6;
      w.Interlace = set.raws[i].interlace;
      if (set.raws[i].channels == 4) w.AlphaBitmap = alphas[i].get();
      vesk::TMemoryStream m;
      w.SaveToStream(*imgs[i], m);
      bytes += size_t(m.GetSize());
    }
  }
  state.counters["bytes"] = double(bytes);
  state.SetLabel(kSetNames[state.range(0)]);
}
BENCHMARK(BM_EncodeOurs)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

#ifdef VESK_BENCH_LIBPNG
void BM_EncodeLibpng(benchmark::State& state) {
  const Set& set = GetSet(int(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    // Each call also builds the output buffer and the row pointers from the raw rows.
    for (auto& r : set.raws) bytes += EncodeLibpng(r, 6).size();
  }
  state.counters["bytes"] = double(bytes);
  state.SetLabel(kSetNames[state.range(0)]);
}
BENCHMARK(BM_EncodeLibpng)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
