// Image-map regions on 1024 x 768: building, hit testing and painting a
// 200-vertex polygon and an ellipse (beside pixman's regions where it is
// installed), and a region change of a 1024 x 768 map item over two
// photograph-like pictures (cut and draw) beside a memcpy of the frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/vrfiles.h"
#include "imaging/dibx.h"
#include "imaging/regions.h"
#include "items/mapimage.h"
#include "items/quibcollection.h"
#include "platform/sysutils.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"
#include "support/quibwriter.h"
#include "support/regionfile.h"

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

// Size of the surface, the map item and both pictures.
constexpr int32_t kWidth = 1024, kHeight = 768;

// A 200-pointed star around the centre, as a hand-drawn outline is.
std::vector<TPoint> Star() {
  std::vector<TPoint> p;
  for (int i = 0; i < 200; ++i) {
    // Vertices are 1.8 degrees apart. Even ones lie at radius 250 + 40 sin(0.3 i) and odd ones at
    // 360, so the outline zigzags in and out. With a radius of at most 360 around (512, 384),
    // every vertex stays inside the picture.
    const double a = i * 2 * 3.14159265358979 / 200, r = i % 2 ? 360 : 250 + 40 * std::sin(i * 0.3);
    p.push_back({static_cast<int32_t>(512 + r * std::cos(a)), static_cast<int32_t>(384 + r * std::sin(a))});
  }
  return p;
}

// which 0 selects the star polygon; any other value selects the ellipse.
TRegion MakeRegion(int which) {
  return which == 0 ? TRegion::Polygon(Star()) : TRegion::Ellipse(40, 20, 1000, 750);
}

const char* RegionName(int which) { return which == 0 ? "polygon200" : "ellipse"; }

void BM_RegionBuild(benchmark::State& state) {
  const std::vector<TPoint> star = Star();
  for (auto _ : state) {
    // Construction itself is timed, and touching Bands keeps the result from being discarded.
    TRegion g = state.range(0) == 0 ? TRegion::Polygon(star) : TRegion::Ellipse(40, 20, 1000, 750);
    benchmark::DoNotOptimize(g.Bands().data());
  }
  state.SetLabel(RegionName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RegionBuild)->Arg(0)->Arg(1);

// Pointer positions on a grid over the picture.
std::vector<TPoint> Probes() {
  std::vector<TPoint> p;
  // Steps of 32 by 24 give 32 columns by 32 rows, 1024 probes in all. Each probe is offset by up
  // to 6 pixels across and 4 down.
  for (int32_t y = 0; y < kHeight; y += 24)
    for (int32_t x = 0; x < kWidth; x += 32) p.push_back({x + y % 7, y + x % 5});
  return p;
}

void BM_RegionHitTest(benchmark::State& state) {
  const TRegion g = MakeRegion(static_cast<int>(state.range(0)));
  const std::vector<TPoint> probes = Probes();
  for (auto _ : state) {
    int32_t n = 0;
    // Each true Contains adds 1, so n counts the hits.
    for (const TPoint& p : probes) n += g.Contains(p.X, p.Y);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
  state.SetLabel(RegionName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RegionHitTest)->Arg(0)->Arg(1);

void BM_RegionPaint(benchmark::State& state) {
  const TRegion g = MakeRegion(static_cast<int>(state.range(0)));
  TDIBX surface;
  surface.SetSize(kWidth, kHeight, 32);
  // Paints the whole region white in each iteration. Bytes processed counts the full 32-bit
  // surface, not only the painted pixels.
  for (auto _ : state) PaintRegion(surface, g, 0xFFFFFF);
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
  state.SetLabel(RegionName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RegionPaint)->Arg(0)->Arg(1);

#ifdef VESK_HAVE_PIXMAN
// The same pixels as pixman rectangles, one per span and row.
std::vector<pixman_box32_t> Boxes(const TRegion& g) {
  // Band b owns Count spans starting at index First of Spans(). Each span becomes a box from its
  // Left to its Right, spanning the band's Top to Bottom.
  std::vector<pixman_box32_t> boxes;
  for (const TRegion::TBand& b : g.Bands())
    for (uint32_t i = b.First; i < b.First + b.Count; ++i)
      boxes.push_back({g.Spans()[i].Left, b.Top, g.Spans()[i].Right, b.Bottom});
  return boxes;
}

void BM_PixmanHitTest(benchmark::State& state) {
  const TRegion g = MakeRegion(static_cast<int>(state.range(0)));
  std::vector<pixman_box32_t> boxes = Boxes(g);
  pixman_region32_t region;
  // The pixman region is built once, outside the loop, so only the point queries are timed.
  pixman_region32_init_rects(&region, boxes.data(), static_cast<int>(boxes.size()));
  const std::vector<TPoint> probes = Probes();
  for (auto _ : state) {
    int32_t n = 0;
    for (const TPoint& p : probes) n += pixman_region32_contains_point(&region, p.X, p.Y, nullptr) != 0;
    benchmark::DoNotOptimize(n);
  }
  pixman_region32_fini(&region);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
  state.SetLabel(RegionName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PixmanHitTest)->Arg(0)->Arg(1);

void BM_PixmanPaint(benchmark::State& state) {
  const TRegion g = MakeRegion(static_cast<int>(state.range(0)));
  std::vector<pixman_box32_t> boxes = Boxes(g);
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  // pixman draws into the vector's memory with a stride of kWidth * 4 bytes. The image is
  // unreferenced before the vector goes out of scope.
  pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
  // pixman colours use 16 bits per channel, so 0xFFFF is full intensity.
  const pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  for (auto _ : state)
    pixman_image_fill_boxes(PIXMAN_OP_SRC, image, &white, static_cast<int>(boxes.size()), boxes.data());
  pixman_image_unref(image);
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
  state.SetLabel(RegionName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PixmanPaint)->Arg(0)->Arg(1);
#endif

// Clamps each channel to 0..255 and packs blue low and red high.
uint32_t Bgr(int32_t r, int32_t g, int32_t b) {
  auto c = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return c(b) | c(g) << 8 | c(r) << 16;
}

// A photograph-like 1024 x 768 picture: smooth light, texture and grain;
// the hover picture (seed 2) is transparent where black, as it must be to
// show only inside the region.
std::string Photo(int32_t seed) {
  test::QuibFileSpec spec;
  test::QuibFrameSpec f;
  f.width = kWidth;
  f.height = kHeight;
  f.delay = 100;
  if (seed == 2) f.transColor = 0;
  test::QuibLayerSpec layer;
  layer.pixels = test::SolidRows(kWidth, kHeight, 24, 0);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      // light ranges from 0 to 1.
      const double light = 0.5 + 0.5 * std::sin(x * 0.01 + seed) * std::cos(y * 0.013);
      // The position and seed, taken modulo 17, give a grain of -8 to 8.
      const int32_t grain = static_cast<int32_t>((x * 7919u + y * 104729u + seed) % 17) - 8;
      test::PutPixel(layer.pixels, kWidth, 24, x, y,
                     Bgr(static_cast<int32_t>(80 + 150 * light) + grain, static_cast<int32_t>(60 + 110 * light) + grain,
                         static_cast<int32_t>(30 + 70 * light * seed) + grain));
    }
  f.layers.push_back(layer);
  spec.frames.push_back(f);
  return test::WriteQuib(spec);
}

// Fixture that writes two pictures and a region file into a fresh temporary directory. It points a
// file manager and a picture cache at that directory and builds a scene holding one map item that
// uses the three files.
struct TMapBench {
  std::string dir;
  TVrFileManager files;
  std::unique_ptr<TQuibCollection> cache;
  std::unique_ptr<TVeskBaseList> scene;
  TVeskMapImage* map = nullptr;

  TMapBench() {
    char pattern[] = "/tmp/vesk-regions-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
    dir = mkdtemp(pattern);
    auto write = [&](const std::string& name, const std::string& bytes) {
      FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    };
    write("normal.qib", Photo(1));
    write("hover.qib", Photo(2));
    write("map.rgn", test::RegionFile({{"star", 2, {}, Star()}, {"oval", 1, {40, 20, 999, 749}, {}}}));
    files.SetBaseDir(dir + "/");
    cache = std::make_unique<TQuibCollection>(files);
    // The global cache pointer set here is cleared in the destructor.
    GlobalQuibCache = cache.get();
    scene = NewObject<TVeskBaseList>();
    scene->SetWidth(kWidth);
    scene->SetHeight(kHeight);
    map = dynamic_cast<TVeskMapImage*>(CreateItem(scene.get(), kind::MapImg));
    map->SetParent(scene->GetBase(0));
    map->SetSource("normal.qib");
    map->SetHoverSource("hover.qib");
    map->SetMapSource("map.rgn");
  }
  // The scene is released before the cache, and the global pointer is reset only after both are
  // gone.
  ~TMapBench() {
    scene.reset();
    cache.reset();
    GlobalQuibCache = nullptr;
    // Deletes the three files first, so the directory is empty when std::remove deletes it.
    for (const char* name : {"normal.qib", "hover.qib", "map.rgn"}) std::remove((dir + "/" + name).c_str());
    std::remove(dir.c_str());
  }
};

// The pointer moves from one region to the other: both pictures are cut
// again and the item drawn over the frame.
void BM_MapRegionChange(benchmark::State& state) {
  TMapBench b;
  int32_t region = 0;
  for (auto _ : state) {
    // region alternates between 0 and 1, so every iteration is a change of region.
    b.map->SetCurrentRegion(region);
    b.map->Draw();
    region ^= 1;
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}
BENCHMARK(BM_MapRegionChange);

// The floor: one copy of the 32-bit frame.
void BM_FrameMemcpy(benchmark::State& state) {
  // Both buffers are the size of one 32-bit frame.
  std::vector<uint8_t> from(size_t{kWidth} * kHeight * 4, 0x5A), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_FrameMemcpy);

}  // namespace
