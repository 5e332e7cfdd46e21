// bmpcompare: compares a native and a wine64 rendering of a film whose text
// may be rasterised differently by the two builds' glyph sources.
//
//   bmpcompare <native.bmp> <wine.bmp> <native-notext.bmp> <wine-notext.bmp>
//              [max-share-percent] [max-difference]
//
// Glyph pixels are those where either build's picture differs from the same
// film rendered without its text. Every other pixel must be byte-identical;
// among the glyph pixels the share that differ and the largest channel
// difference are reported, and must stay within the limits (default 0, 0).
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  size_t offset = 0, pitch = 0;
  const uint8_t* Pixel(int32_t x, int32_t y) const { return bytes.data() + offset + y * pitch + x * 3; }
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

bool Load(const char* path, Picture& p) {
  std::ifstream in(path, std::ios::binary);
  p.bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (p.bytes.size() < 54 || p.bytes[0] != 'B' || p.bytes[1] != 'M') return false;
  p.offset = Le32(p.bytes, 10);
  p.width = static_cast<int32_t>(Le32(p.bytes, 18));
  p.height = static_cast<int32_t>(Le32(p.bytes, 22));
  if (p.height < 0) p.height = -p.height;
  if (p.width <= 0 || (p.bytes[28] | p.bytes[29] << 8) != 24) return false;
  p.pitch = (static_cast<size_t>(p.width) * 3 + 3) & ~size_t{3};
  return p.offset + p.pitch * static_cast<size_t>(p.height) <= p.bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    std::fprintf(stderr, "usage: bmpcompare <native> <wine> <native-notext> <wine-notext> [share%% maxdiff]\n");
    return 2;
  }
  Picture p[4];
  for (int i = 0; i < 4; ++i)
    if (!Load(argv[i + 1], p[i])) {
      std::fprintf(stderr, "bmpcompare: %s is no 24-bit BMP\n", argv[i + 1]);
      return 2;
    }
  for (int i = 1; i < 4; ++i)
    if (p[i].width != p[0].width || p[i].height != p[0].height) {
      std::fprintf(stderr, "bmpcompare: sizes differ\n");
      return 1;
    }
  const double maxShare = argc == 7 ? std::atof(argv[5]) : 0.0;
  const int maxDiff = argc == 7 ? std::atoi(argv[6]) : 0;
  auto same = [](const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; };
  long glyph = 0, differing = 0, outside = 0;
  int largest = 0;
  for (int32_t y = 0; y < p[0].height; ++y)
    for (int32_t x = 0; x < p[0].width; ++x) {
      const uint8_t *n = p[0].Pixel(x, y), *w = p[1].Pixel(x, y);
      const bool isGlyph = !same(n, p[2].Pixel(x, y)) || !same(w, p[3].Pixel(x, y));
      if (!isGlyph) {
        outside += !same(n, w) || !same(p[2].Pixel(x, y), p[3].Pixel(x, y));
        continue;
      }
      ++glyph;
      if (same(n, w)) continue;
      ++differing;
      for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(n[c] - w[c]));
    }
  const double share = glyph ? 100.0 * differing / glyph : 0.0;
  std::printf("glyph pixels %ld, differing %ld (%.3f%%), largest difference %d, other pixels differing %ld\n", glyph,
              differing, share, largest, outside);
  return outside == 0 && share <= maxShare && largest <= maxDiff ? 0 : 1;
}
