// Also the draw that shows such pictures: a 640 x 480 sprite frame with
// transparent areas, keyed, at 32 bits onto a 1024 x 768 photograph-like
// scene, beside pixman compositing OVER from a copy whose key pixels are
// transparent.
//
// Decoding a layered animation image of 10 frames of 640 x 480 at 24 bits,
// three layers each (a photograph-like background, a keyed sprite that moves
// from frame to frame, a blended caption), beside zlib inflating the same
// stored pixel data alone: the floor of any reader of the format. Once with
// the blocks shared between frames as the editor stores them, once with
// every block stored.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "formats/quibs.h"
#include "imaging/dibx.h"
#include "platform/streams.h"
#include "support/quibwriter.h"

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

// Frame size and frame count used by every generator below, the JPEG variant and the sprite
// surface included.
constexpr int32_t kW = 640, kH = 480, kFrames = 10;
// The key's low and high bytes are equal, so it compares the same whichever outer byte holds red.
constexpr uint32_t kKey = 0xFF00FF;

// The seed restarts at 1 on each call, so every call returns identical rows. Make, Jpeg and Scene
// all see the same picture.
std::vector<uint8_t> Background() {
  std::vector<uint8_t> rows(static_cast<size_t>(test::RowBytes(kW, 24)) * kH);
  uint32_t seed = 1;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      // One linear congruential step; unsigned arithmetic wraps it modulo 2^32.
      seed = seed * 1103515245u + 12345u;
      // Bits 16 to 18 give 0..7, so grain ranges from -3 to 4.
      int32_t grain = static_cast<int32_t>((seed >> 16) & 7) - 3;
      auto channel = [&](double a, double b, double c) {
        // Each channel mixes two waves with periods of its own. The sum is clamped to 0..255
        // before lround.
        double v = 128 + 60 * std::sin(x / a + y / b) + 40 * std::cos(y / c) + grain;
        return static_cast<uint32_t>(std::lround(std::fmin(255, std::fmax(0, v))));
      };
      // The three channels land in the low, middle and high bytes of the packed value.
      test::PutPixel(rows, kW, 24, x, y, channel(53, 97, 41) | channel(71, 43, 89) << 8 | channel(37, 61, 113) << 16);
    }
  return rows;
}

// A shaded ball on the key colour.
std::vector<uint8_t> Sprite(int32_t frame) {
  std::vector<uint8_t> rows = test::SolidRows(kW, kH, 24, kKey);
  // The centre moves 40 pixels right and 10 down per frame: frame 0 is at (120, 200) and frame 9
  // at (480, 290).
  const int32_t cx = 120 + 40 * frame, cy = 200 + 10 * frame, rx = 100, ry = 75;
  for (int32_t y = cy - ry; y <= cy + ry; ++y)
    for (int32_t x = cx - rx; x <= cx + rx; ++x) {
      double dx = double(x - cx) / rx, dy = double(y - cy) / ry, d = dx * dx + dy * dy;
      // Skips points outside the ellipse (d above 1) and any that fall off the frame, so the ball
      // is clipped at the edges.
      if (d > 1 || x < 0 || y < 0 || x >= kW || y >= kH) continue;
      // Shade falls from 255 at the centre to 76 at the rim, where d = 1 gives 255 * 0.3.
      uint32_t shade = static_cast<uint32_t>(255 * (1 - 0.7 * d));
      test::PutPixel(rows, kW, 24, x, y, shade << 16 | (shade / 2) << 8 | 32);
    }
  return rows;
}

// Bars of "text" in a band at the bottom.
std::vector<uint8_t> Caption() {
  std::vector<uint8_t> rows = test::SolidRows(kW, kH, 24, kKey);
  // Bars fill rows 400 to 459 and columns 40 to 599. The first test draws diagonal strokes, and
  // every fourth 24-pixel column block stays key colour.
  for (int32_t y = 400; y < 460; ++y)
    for (int32_t x = 40; x < 600; ++x)
      if ((x / 3 + y / 4) % 5 < 2 && (x / 24) % 4 != 3) test::PutPixel(rows, kW, 24, x, y, 0xF0F0F0);
  return rows;
}

// A generated file with each layer's compressed stream and that stream's inflated size, index for
// index.
struct File {
  std::string bytes;
  std::vector<std::string> layers;
  std::vector<size_t> rawSizes;
};

// share chooses between blocks shared across frames and every block stored. back and caption are
// identical in every frame; only the sprite's pixels change.
File Make(bool share) {
  test::QuibFileSpec spec;
  spec.shareBlocks = share;
  test::QuibLayerSpec back, sprite, caption;
  back.pixels = Background();
  sprite.transColor = static_cast<int32_t>(kKey);
  caption.transColor = static_cast<int32_t>(kKey);
  caption.alpha = 160;
  caption.pixels = Caption();
  for (int32_t f = 0; f < kFrames; ++f) {
    test::QuibFrameSpec frame;
    frame.width = kW;
    frame.height = kH;
    frame.bitCount = 24;
    sprite.pixels = Sprite(f);
    // The initializer list copies the three specs, so reassigning sprite.pixels on the next pass
    // leaves earlier frames unchanged.
    frame.layers = {back, sprite, caption};
    spec.frames.push_back(frame);
  }
  File file;
  // WriteQuib returns the file bytes and also fills file.layers through the pointer.
  file.bytes = test::WriteQuib(spec, &file.layers);
  for (const std::string& d : file.layers) {
    // Each stream's inflated size, for the floor's buffers.
    z_stream z{};
    inflateInit(&z);
    // Inflates into a 1 MiB buffer that is reused for each chunk, adding up the bytes produced, so
    // streams larger than the buffer are measured too. The loop ends as soon as inflate returns
    // anything other than Z_OK, such as Z_STREAM_END.
    std::vector<uint8_t> out(1 << 20);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data()));
    z.avail_in = static_cast<uInt>(d.size());
    size_t total = 0;
    int rc;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      total += out.size() - z.avail_out;
    } while (rc == Z_OK);
    inflateEnd(&z);
    file.rawSizes.push_back(total);
  }
  return file;
}

// Each file is built once, on first use, and kept for the rest of the process.
const File& Shared() {
  static const File f = Make(true);
  return f;
}
const File& Stored() {
  static const File f = Make(false);
  return f;
}

// Times a full load of all frames from memory. Reading a pixel of the last frame keeps the decode
// from being discarded.
void Decode(benchmark::State& state, const File& file) {
  for (auto _ : state) {
    TQuibFrameList list;
    TBorrowedMemoryStream s(file.bytes.data(), file.bytes.size());
    list.LoadFromStream(s, false, false, false);
    benchmark::DoNotOptimize(list.GetFrame(kFrames - 1)->GetPicture().GetPixel(0, 0));
  }
  // The compressed size, which shows what block sharing saves in the shared run against the stored
  // run.
  state.counters["file_bytes"] = static_cast<double>(file.bytes.size());
}

// Inflates every stored stream back to back into one buffer sized for the largest.
void Inflate(benchmark::State& state, const File& file) {
  size_t most = 0;
  for (size_t n : file.rawSizes) most = std::max(most, n);
  std::vector<uint8_t> out(most);
  for (auto _ : state) {
    for (size_t i = 0; i < file.layers.size(); ++i) {
      // n carries the buffer capacity in and the produced length out. It starts at this stream's
      // known inflated size.
      uLongf n = static_cast<uLongf>(file.rawSizes[i]);
      uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(file.layers[i].data()),
                 static_cast<uLong>(file.layers[i].size()));
      benchmark::DoNotOptimize(out.data());
    }
  }
}

void BM_QuibDecodeShared(benchmark::State& state) { Decode(state, Shared()); }
void BM_ZlibFloorShared(benchmark::State& state) { Inflate(state, Shared()); }
void BM_QuibDecodeStored(benchmark::State& state) { Decode(state, Stored()); }
void BM_ZlibFloorStored(benchmark::State& state) { Inflate(state, Stored()); }

BENCHMARK(BM_QuibDecodeShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibFloorShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuibDecodeStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibFloorStored)->Unit(benchmark::kMillisecond);

// The XML variant with JPEG pictures: 10 frames of one photograph-like
// layer each (the background with the ball of that frame drawn in), beside
// libjpeg alone decoding the same 10 streams with its defaults.
const File& Jpeg() {
  static const File file = [] {
    test::QuibFileSpec spec;
    spec.version = 200;
    spec.compType = 2;
    spec.jpegQuality = 85;
    const std::vector<uint8_t> back = Background();
    for (int32_t f = 0; f < kFrames; ++f) {
      // Copies the background and lays in every ball pixel that is not the key colour, comparing
      // three bytes at a time. The test i + 2 < size keeps the last read in bounds.
      std::vector<uint8_t> rows = back, ball = Sprite(f);
      for (size_t i = 0; i + 2 < rows.size(); i += 3)
        if ((ball[i] | ball[i + 1] << 8 | ball[i + 2] << 16) != kKey)
          for (size_t k = 0; k < 3; ++k) rows[i + k] = ball[i + k];
      test::QuibFrameSpec frame;
      frame.width = kW;
      frame.height = kH;
      frame.bitCount = 24;
      test::QuibLayerSpec layer;
      layer.pixels = std::move(rows);
      frame.layers = {layer};
      spec.frames.push_back(frame);
    }
    File out;
    // Only out.layers is used afterwards, as the JPEG streams that LibjpegFloor decodes. rawSizes
    // stays empty because nothing reads it for this file.
    out.bytes = test::WriteQuibX(spec, "QuibX200", &out.layers);
    return out;
  }();
  return file;
}

void BM_QuibXDecodeJpeg(benchmark::State& state) { Decode(state, Jpeg()); }
// fresh: every frame into a bitmap of its own, as a reader's result is.
void LibjpegFloor(benchmark::State& state, bool fresh) {
  const File& file = Jpeg();
  const size_t bytes = static_cast<size_t>(kW) * kH * 3;
  // The single buffer reused for every frame when fresh is false.
  std::vector<uint8_t> out(bytes);
  for (auto _ : state) {
    // frames is rebuilt in each iteration, so with fresh the allocation and freeing of ten bitmaps
    // are timed as well.
    std::vector<std::unique_ptr<uint8_t[]>> frames;
    for (const std::string& d : file.layers) {
      // make_unique_for_overwrite leaves the bytes uninitialised, so only the allocation is added
      // to the timing, with no zero fill.
      if (fresh) frames.push_back(std::make_unique_for_overwrite<uint8_t[]>(bytes));
      uint8_t* to = fresh ? frames.back().get() : out.data();
      jpeg_decompress_struct info{};
      jpeg_error_mgr err{};
      info.err = jpeg_std_error(&err);
      jpeg_create_decompress(&info);
      jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(d.data()), static_cast<unsigned long>(d.size()));
      jpeg_read_header(&info, TRUE);
      // JCS_EXT_BGR is a libjpeg-turbo extension that writes blue first, the byte order of the
      // generated rows.
      info.out_color_space = JCS_EXT_BGR;
      jpeg_start_decompress(&info);
      while (info.output_scanline < info.output_height) {
        // Rows step by kW * 3 bytes, matching the kW-wide frames written into the stream.
        JSAMPROW row = to + static_cast<size_t>(info.output_scanline) * kW * 3;
        jpeg_read_scanlines(&info, &row, 1);
      }
      jpeg_finish_decompress(&info);
      jpeg_destroy_decompress(&info);
      benchmark::DoNotOptimize(to);
    }
  }
}
void BM_LibjpegFloor(benchmark::State& state) { LibjpegFloor(state, false); }
void BM_LibjpegFloorFreshBitmaps(benchmark::State& state) { LibjpegFloor(state, true); }
BENCHMARK(BM_QuibXDecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegFloorFreshBitmaps)->Unit(benchmark::kMillisecond);

// The sprite at 32 bits: the ball of frame 3 and the caption's bars over
// the key colour, as a picture the cache holds.
std::unique_ptr<TDIBX> SpriteSurface() {
  auto s = std::make_unique<TDIBX>();
  s->SetSize(kW, kH, 32);
  std::vector<uint8_t> ball = Sprite(3), bars = Caption();
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint8_t* p = &ball[static_cast<size_t>(y) * test::RowBytes(kW, 24) + 3 * x];
      const uint8_t* q = &bars[static_cast<size_t>(y) * test::RowBytes(kW, 24) + 3 * x];
      uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
      // Where the ball has the key colour, the caption's pixel is used instead. Key colour remains
      // only where neither draws.
      if (v == kKey) v = q[0] | q[1] << 8 | q[2] << 16;
      s->SetPixel(x, y, static_cast<int32_t>(v));
    }
  // Marks kKey as the colour that Draw's keyed mode leaves out.
  s->ColorKey = static_cast<int32_t>(kKey);
  return s;
}

// A 1024 x 768 scene tiled from the 640 x 480 background: x wraps at 640 and y at 480.
std::unique_ptr<TDIBX> Scene() {
  auto d = std::make_unique<TDIBX>();
  d->SetSize(1024, 768, 32);
  std::vector<uint8_t> back = Background();
  for (int32_t y = 0; y < 768; ++y)
    for (int32_t x = 0; x < 1024; ++x) {
      const uint8_t* p = &back[static_cast<size_t>(y % kH) * test::RowBytes(kW, 24) + 3 * (x % kW)];
      d->SetPixel(x, y, p[0] | p[1] << 8 | p[2] << 16);
    }
  return d;
}

void BM_KeyedDraw32(benchmark::State& state) {
  auto dst = Scene();
  auto src = SpriteSurface();
  for (auto _ : state) {
    // Draws the whole sprite at (200, 150), ending at (840, 630), inside the scene. The same dst
    // is drawn over in every iteration.
    dst->Draw(200, 150, src.get(), src->GetBoundsRect(), true, false, false);
    benchmark::ClobberMemory();
  }
  // Items are source pixels, the same count as in BM_PixmanOver32.
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_KeyedDraw32)->Unit(benchmark::kMicrosecond);

#ifdef VESK_HAVE_PIXMAN
void BM_PixmanOver32(benchmark::State& state) {
  auto scene = Scene();
  auto sprite = SpriteSurface();
  // An x8r8g8b8 destination ignores alpha, while the a8r8g8b8 source carries it. Passing null data
  // lets pixman allocate the buffers, which pixman_image_get_data then returns.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1024, 768, nullptr, 0);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, nullptr, 0);
  auto* dp = pixman_image_get_data(dst);
  auto* sp = pixman_image_get_data(src);
  for (int32_t y = 0; y < 768; ++y)
    for (int32_t x = 0; x < 1024; ++x) dp[y * 1024 + x] = static_cast<uint32_t>(scene->GetPixel(x, y));
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      uint32_t v = static_cast<uint32_t>(sprite->GetPixel(x, y));
      // Key pixels become fully transparent zeros and all others become opaque, so OVER gives the
      // same picture as the keyed draw.
      sp[y * kW + x] = v == kKey ? 0u : v | 0xFF000000u;
    }
  for (auto _ : state) {
    // Same placement as BM_KeyedDraw32: source origin (0, 0), destination (200, 150), kW x kH
    // pixels.
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 200, 150, kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanOver32)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
