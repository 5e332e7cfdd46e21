// Image effects of the bitmap image: blur, grey levels, negative, progress.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/dib.h"

namespace vesk {
namespace {

// Seeds the generator so each picture repeats, and fills whole rows, padding included, with random
// bytes.
void Picture(TDIB& d, int32_t w, int32_t h, int32_t bits, uint32_t seed) {
  d.SetSize(w, h, bits);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = d.GetScanLine(y);
    for (int32_t i = 0; i < d.GetWidthBytes(); ++i) row[i] = static_cast<uint8_t>(rng());
  }
}

// Reads a 24-bit pixel at (x, y), whose bytes are stored blue, green, red, as 0xRRGGBB.
uint32_t Bgr(TDIB& d, int32_t x, int32_t y) {
  const uint8_t* p = d.GetScanLine(y) + 3 * x;
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

// Sets every 24-bit pixel to one colour, leaving the row padding as it was.
void Fill24(TDIB& d, uint8_t r, uint8_t g, uint8_t b) {
  for (int32_t y = 0; y < d.GetHeight(); ++y)
    for (int32_t x = 0; x < d.GetWidth(); ++x) {
      uint8_t* p = d.GetScanLine(y) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
}

// The box average written plainly: every pixel sums its window.
uint32_t PlainAverage(TDIB& src, int32_t x, int32_t y, int32_t r) {
  // Sums over the window clipped to the picture and divides with truncation; n is at least 1, as
  // (x, y) is always inside.
  int64_t s[3] = {}, n = 0;
  for (int32_t j = std::max(0, y - r); j <= std::min(src.GetHeight() - 1, y + r); ++j)
    for (int32_t i = std::max(0, x - r); i <= std::min(src.GetWidth() - 1, x + r); ++i) {
      const uint8_t* p = src.GetScanLine(j) + 3 * i;
      s[0] += p[2], s[1] += p[1], s[2] += p[0], ++n;
    }
  return static_cast<uint32_t>(s[0] / n) << 16 | static_cast<uint32_t>(s[1] / n) << 8 | static_cast<uint32_t>(s[2] / n);
}

TEST(DIBEffects, BlurAveragesItsWindow) {
  // A negative radius is compared against its absolute value, and 40 is wider than the whole 23 ×
  // 17 picture.
  for (int32_t radius : {1, 3, -3, 40}) {
    TDIB src, d;
    Picture(src, 23, 17, 24, 1);
    d.Assign(&src);
    d.Blur(24, radius);
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 23; ++x) ASSERT_EQ(Bgr(d, x, y), PlainAverage(src, x, y, std::abs(radius))) << radius;
  }
  // Radius 0 leaves picture and depth; a huge radius averages everything.
  TDIB d, keep;
  Picture(d, 9, 7, 24, 2);
  keep.Assign(&d);
  // With radius 0 the requested 8-bit depth is ignored and the bytes stay as they were.
  d.Blur(8, 0);
  EXPECT_EQ(d.GetBitCount(), 24);
  EXPECT_EQ(std::memcmp(d.GetPBits(), keep.GetPBits(), static_cast<size_t>(d.GetSize())), 0);
  d.Blur(24, INT32_MIN);
  // Radius 100 covers all 9 × 7 pixels, so every output pixel is the mean of the whole picture.
  EXPECT_EQ(Bgr(d, 0, 0), PlainAverage(keep, 4, 3, 100));
  EXPECT_EQ(Bgr(d, 8, 6), Bgr(d, 0, 0));
}

TEST(DIBEffects, BlurIntoOtherDepths) {
  TDIB one;
  one.SetSize(6, 4, 24);
  Fill24(one, 200, 100, 30);
  for (int32_t bits : {1, 4, 8, 16, 32}) {
    TDIB d;
    d.Assign(&one);
    // 16 bits needs a 16-bit layout to pack into.
    if (bits == 16) d.OwnPixelFormat() = PixelFormat565();
    d.Blur(bits, 2);
    ASSERT_EQ(d.GetBitCount(), bits);
    const uint32_t v = d.GetPixel(3, 2);
    // Grey depths take (r + g + b) / 3 = 110.
    if (bits == 8) EXPECT_EQ(v, 110u);
    // 110 >> 4 = 6 with 16 grey levels.
    if (bits == 4) EXPECT_EQ(v, 110u >> 4);
    if (bits == 1) EXPECT_EQ(v, 0u);
    if (bits <= 8) EXPECT_EQ(d.ColorTable()[1].rgbRed, bits == 1 ? 0xC0 : bits == 4 ? 0x11 : 1);
    if (bits == 32) EXPECT_EQ(v & 0xFFFFFF, 0xC8641Eu);
    // 565 packing: 200 >> 3 = 25, 100 >> 2 = 25, 30 >> 3 = 3.
    if (bits == 16) EXPECT_EQ(v, (200u >> 3) << 11 | (100u >> 2) << 5 | (30u >> 3));
  }
}

TEST(DIBEffects, GreyscaleWeights) {
  struct Case {
    uint8_t r, g, b, grey;
  } cases[] = {{255, 0, 0, 91}, {0, 255, 0, 102}, {0, 0, 255, 60}, {255, 255, 255, 253}};
  for (const auto& c : cases) {
    TDIB d;
    d.SetSize(3, 2, 24);
    Fill24(d, c.r, c.g, c.b);
    d.Greyscale(24);
    EXPECT_EQ(Bgr(d, 1, 1), uint32_t{c.grey} * 0x010101u);
  }
  TDIB d;
  d.SetSize(2, 1, 24);
  uint8_t* p = d.GetScanLine(0);
  p[0] = p[1] = p[2] = 128;  // grey 128 - 1 after truncation
  p[3] = p[4] = p[5] = 130;
  // Turning grey into one bit, 127 gives 0 and 130 gives 1.
  d.Greyscale(1);
  EXPECT_EQ(d.GetPixel(0, 0), 0u);
  EXPECT_EQ(d.GetPixel(1, 0), 1u);
}

TEST(DIBEffects, InvertTwiceRestores) {
  TDIB d, keep;
  Picture(d, 7, 5, 24, 3);
  keep.Assign(&d);
  d.Invert();
  EXPECT_EQ(Bgr(d, 2, 2), ~Bgr(keep, 2, 2) & 0xFFFFFFu);
  d.Invert();
  EXPECT_EQ(std::memcmp(d.GetPBits(), keep.GetPBits(), static_cast<size_t>(d.GetSize())), 0);
  TDIB grey;
  grey.SetSize(2, 2, 8);
  // An 8-bit Greyscale yields a grey palette, which Invert then turns round; entry 10 becomes 245.
  grey.Greyscale(8);
  grey.Invert();
  EXPECT_EQ(grey.GetImage()->ColorTable[10].rgbGreen, 245);
}

TEST(DIBEffects, ProgressIsThrottledByTimeAndRows) {
  struct Event {
    TDIB::TProgressStage stage;
    int percent;
    bool redraw;
    TRect rect;
  };
  std::vector<Event> events;
  TDIB d;
  Picture(d, 4, 10, 24, 4);
  uint32_t now = 1000;
  // The clock is injected, so the test decides when time passes.
  d.ProgressClock = [&now] { return now; };
  d.OnProgress = [&](TDIB&, TDIB::TProgressStage s, uint8_t p, bool r, const TRect& rect, const std::string& msg) {
    EXPECT_EQ(msg, "Greyscale");
    events.push_back({s, p, r, rect});
  };
  d.Greyscale(24);
  // Start, one event per percentage change (rows 1 to 9), end.
  ASSERT_EQ(events.size(), 11u);
  EXPECT_EQ(events.front().stage, TDIB::psStarting);
  EXPECT_EQ(events[1].percent, 10);
  EXPECT_FALSE(events[1].redraw);
  EXPECT_EQ(events.back().stage, TDIB::psEnding);
  EXPECT_EQ(events.back().percent, 100);
  // A redraw needs 200 ms and more than 32 rows, early enough.
  events.clear();
  TDIB tall;
  Picture(tall, 1, 200, 24, 5);
  tall.ProgressClock = [&now] { return now; };
  tall.OnProgress = [&](TDIB&, TDIB::TProgressStage s, uint8_t p, bool r, const TRect& rect, const std::string&) {
    events.push_back({s, p, r, rect});
  };
  tall.ProgressStart("x");
  // Forty updates with the clock still: none may ask for a redraw.
  for (int32_t y = 0; y < 40; ++y) tall.ProgressUpdate(y);
  now += 201;
  tall.ProgressUpdate(40);
  EXPECT_TRUE(events.back().redraw);
  // The redraw rectangle covers the rows done so far: x 0 to 1, y 0 to 40.
  EXPECT_EQ(events.back().rect, (TRect{0, 0, 1, 40}));
  // Rows far beyond 2^31 / 100 on a tall picture.
  TDIB huge;
  huge.SetSize(1, 22000000, 1);
  int last = -1;
  huge.OnProgress = [&](TDIB&, TDIB::TProgressStage, uint8_t p, bool, const TRect&, const std::string&) { last = p; };
  huge.ProgressStart("x");
  // 21999999 × 100 overflows 32 bits; the expected 99 shows the percentage is computed without
  // that overflow.
  huge.ProgressUpdate(21999999);
  EXPECT_EQ(last, 99);
}

}  // namespace
}  // namespace vesk
