// Decoding a layered animation image of 10 frames of 640 x 480 at 24 bits,
// three layers each (a photograph-like background, a keyed sprite that moves
// from frame to frame, a blended caption), beside zlib inflating the same
// stored pixel data alone: the floor of any reader of the format. Once with
// the blocks shared between frames as the editor stores them, once with
// every block stored.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/quibs.h"
#include "platform/streams.h"
#include "support/quibwriter.h"

namespace {

using namespace vesk;

constexpr int32_t kW = 640, kH = 480, kFrames = 10;
constexpr uint32_t kKey = 0xFF00FF;

std::vector<uint8_t> Background() {
  std::vector<uint8_t> rows(static_cast<size_t>(test::RowBytes(kW, 24)) * kH);
  uint32_t seed = 1;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      int32_t grain = static_cast<int32_t>((seed >> 16) & 7) - 3;
      auto channel = [&](double a, double b, double c) {
        double v = 128 + 60 * std::sin(x / a + y / b) + 40 * std::cos(y / c) + grain;
        return static_cast<uint32_t>(std::lround(std::fmin(255, std::fmax(0, v))));
      };
      test::PutPixel(rows, kW, 24, x, y, channel(53, 97, 41) | channel(71, 43, 89) << 8 | channel(37, 61, 113) << 16);
    }
  return rows;
}

// A shaded ball on the key colour.
std::vector<uint8_t> Sprite(int32_t frame) {
  std::vector<uint8_t> rows = test::SolidRows(kW, kH, 24, kKey);
  const int32_t cx = 120 + 40 * frame, cy = 200 + 10 * frame, rx = 100, ry = 75;
  for (int32_t y = cy - ry; y <= cy + ry; ++y)
    for (int32_t x = cx - rx; x <= cx + rx; ++x) {
      double dx = double(x - cx) / rx, dy = double(y - cy) / ry, d = dx * dx + dy * dy;
      if (d > 1 || x < 0 || y < 0 || x >= kW || y >= kH) continue;
      uint32_t shade = static_cast<uint32_t>(255 * (1 - 0.7 * d));
      test::PutPixel(rows, kW, 24, x, y, shade << 16 | (shade / 2) << 8 | 32);
    }
  return rows;
}

// Bars of "text" in a band at the bottom.
std::vector<uint8_t> Caption() {
  std::vector<uint8_t> rows = test::SolidRows(kW, kH, 24, kKey);
  for (int32_t y = 400; y < 460; ++y)
    for (int32_t x = 40; x < 600; ++x)
      if ((x / 3 + y / 4) % 5 < 2 && (x / 24) % 4 != 3) test::PutPixel(rows, kW, 24, x, y, 0xF0F0F0);
  return rows;
}

struct File {
  std::string bytes;
  std::vector<std::string> layers;
  std::vector<size_t> rawSizes;
};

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
    frame.layers = {back, sprite, caption};
    spec.frames.push_back(frame);
  }
  File file;
  file.bytes = test::WriteQuib(spec, &file.layers);
  for (const std::string& d : file.layers) {
    // Each stream's inflated size, for the floor's buffers.
    z_stream z{};
    inflateInit(&z);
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

const File& Shared() {
  static const File f = Make(true);
  return f;
}
const File& Stored() {
  static const File f = Make(false);
  return f;
}

void Decode(benchmark::State& state, const File& file) {
  for (auto _ : state) {
    TQuibFrameList list;
    TBorrowedMemoryStream s(file.bytes.data(), file.bytes.size());
    list.LoadFromStream(s, false, false, false);
    benchmark::DoNotOptimize(list.GetFrame(kFrames - 1)->GetPicture().GetPixel(0, 0));
  }
  state.counters["file_bytes"] = static_cast<double>(file.bytes.size());
}

void Inflate(benchmark::State& state, const File& file) {
  size_t most = 0;
  for (size_t n : file.rawSizes) most = std::max(most, n);
  std::vector<uint8_t> out(most);
  for (auto _ : state) {
    for (size_t i = 0; i < file.layers.size(); ++i) {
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

}  // namespace
