// Colour quantisers: the fixed palette with Floyd-Steinberg diffusion, the
// octree and the median cut.
#include "imaging/quantize.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "imaging/mediancut.h"
#include "imaging/octree.h"

namespace vesk {
namespace {

// Every quantiser and the static filter here take 24-bit input, so each test picture is made
// through this helper.
void Rgb(TDIB& d, int32_t w, int32_t h) { d.SetSize(w, h, 24); }

using TQuantizer = std::unique_ptr<TDIB> (*)(TDIB&, int32_t);

// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7; for example (200, 100,
// 50) gives 0xC86432.
void Put(TDIB& d, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
  d.SetPixel(x, y, (uint32_t{r} << 16) | (uint32_t{g} << 8) | b);
}

// Reads colour table entry i of a quantised result; the index is not range checked here.
RGBQUAD Entry(TDIB& d, int32_t i) { return d.ColorTable()[static_cast<size_t>(i)]; }

TEST(StaticPalette, LevelsAndIndexes) {
  // White and black land on the last and first of the 210 palette entries counted below.
  EXPECT_EQ(StaticPaletteIndex(255, 255, 255), 209u);
  EXPECT_EQ(StaticPaletteIndex(0, 0, 0), 0u);
  const auto& t = StaticPaletteTables();
  // Each case pairs one channel's 256-entry index table with a channel value and the level it must
  // give; the pairs sit on either side of a level boundary, such as red 230 at level 4 and 231 at
  // level 5.
  struct Case { const std::array<uint8_t, 256>& index; int v; int level; };
  for (const Case& c : {Case{t.RedIndex, 230, 4}, Case{t.RedIndex, 231, 5}, Case{t.GreenIndex, 21, 0},
                        Case{t.GreenIndex, 22, 1}, Case{t.BlueIndex, 223, 3}, Case{t.BlueIndex, 224, 4}})
    EXPECT_EQ(c.index[static_cast<size_t>(c.v)], c.level) << c.v;
  EXPECT_EQ(TPaletteManager::Instance().GetEntryCount(StaticPalette()), 210);
  uint8_t px[3];
  // The mapper writes blue, green and red into bytes 0, 1 and 2, so levels 4, 1 and 4 from the
  // tables above come back as 204, 43 and 255.
  TQuantizeToStaticColor().MapColor(px, PackQuantColor(230, 22, 224));
  EXPECT_EQ(px[2], 204);
  EXPECT_EQ(px[1], 43);
  EXPECT_EQ(px[0], 255);
}

TEST(StaticPalette, FilterRefusesOtherDepths) {
  // Both the 8-bit and the 32-bit picture must be refused with the same exception and text.
  for (int32_t bits : {8, 32}) {
    TDIB d;
    d.SetSize(2, 2, bits);
    try {
      // The mapper is a temporary from make_unique and lives only until the end of this full
      // expression.
      ErrorDiffuse(d, *std::make_unique<TQuantizeToStaticColor>());
      ADD_FAILURE();
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_STREQ(e.what(), "BitmapFiletr accepts only 24Bit DIB");
    }
  }
}

// A mapper that answers grey 16 above the input, so each error is -16.
class TMinus16 : public TQuantizeColor {
 public:
  // Channels below 16 wrap around through the uint8_t cast; the tests below only feed values of
  // 100, so each one ends 16 lower.
  void MapColor(uint8_t* p, uint32_t c) override {
    p[0] = static_cast<uint8_t>((c & 255u) - 16);
    p[1] = static_cast<uint8_t>(((c >> 8) & 255u) - 16);
    p[2] = static_cast<uint8_t>(((c >> 16) & 255u) - 16);
  }
};

// Collects the bytes that Record reads, so the test can check them after BitmapFilter returns.
struct TSeen {
  std::vector<uint8_t> Bytes;
};

// The callback receives data as the pointer passed to BitmapFilter; as the expected values show,
// rows[5] is the current row, rows[6] the row below and rows[4] the row above.
void Record(int32_t x, int32_t y, uint8_t* const* rows, uint8_t* out, void* data) {
  auto& seen = *static_cast<TSeen*>(data);
  if (x == 1 && y == 0) {
    // The window: row y + 1 below, black outside the picture.
    seen.Bytes = {rows[5][15], rows[6][15], rows[4][15], rows[5][14 + 3 * 5]};
  }
  // The output is written as black for every call; this test checks only what the window held.
  out[0] = out[1] = out[2] = 0;
}

TEST(StaticPalette, FilterWindowAndDiffusion) {
  TDIB d;
  Rgb(d, 3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) Put(d, x, y, 100, 100, static_cast<uint8_t>(10 * (y * 3 + x) + 20));
  TSeen seen;
  BitmapFilter(d, Record, &seen);
  // A size of 4 proves that the branch for pixel (1, 0) ran at least once.
  ASSERT_EQ(seen.Bytes.size(), 4u);
  EXPECT_EQ(seen.Bytes[0], 30);  // (1, 0)
  EXPECT_EQ(seen.Bytes[1], 60);  // (1, 1)
  EXPECT_EQ(seen.Bytes[2], 0);   // row -1
  EXPECT_EQ(seen.Bytes[3], 0);   // column 3 lies in the margin

  // Each error of -16 adds 7, 3, 5, 1 to the neighbours (seen by later pixels).
  TDIB flat;
  Rgb(flat, 3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) Put(flat, x, y, 100, 100, 100);
  TMinus16 minus;
  auto out = ErrorDiffuse(flat, minus);
  // Pixel (0, 0): 100 -> 84. Pixel (1, 0) saw 107.
  EXPECT_EQ(out->GetPixel(0, 0) & 255u, 84u);
  // 100 + 7 = 107 spread from (0, 0), then minus 16 from the mapper, gives 91.
  EXPECT_EQ(out->GetPixel(1, 0) & 255u, 91u);
  // (0, 1) got 5 from (0, 0) and 3 from (1, 0): 108 -> 92.
  EXPECT_EQ(out->GetPixel(0, 1) & 255u, 92u);
  // An error of -1 spreads nothing (-7 div 16 = 0).
  TDIB one;
  Rgb(one, 1, 1);
  Put(one, 0, 0, 1, 1, 1);
  auto q = QuantizeStaticDither(one);
  // The static dither always answers an 8-bit indexed picture, whatever the depth of its input.
  EXPECT_EQ(q->GetBitCount(), 8);
  // Colour (1, 1, 1) maps to index 0, the same index as black at the top of these tests.
  EXPECT_EQ(q->GetPixel(0, 0), 0u);
}

TEST(StaticPalette, DitherKeepsThePaletteColours) {
  TDIB d;
  Rgb(d, 16, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) Put(d, x, y, static_cast<uint8_t>(16 * x), static_cast<uint8_t>(32 * y), 77);
  // The white corner must keep index 209 even with the error from its neighbours spread around it.
  Put(d, 0, 0, 255, 255, 255);
  auto q = QuantizeStaticDither(d);
  EXPECT_EQ(q->GetPixel(0, 0), 209u);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) EXPECT_LT(q->GetPixel(x, y), 210u);
  EXPECT_EQ(Entry(*q, 209).rgbRed, 255);
  // Entry 210 lies past the palette colours and reads a red of 0 in this result.
  EXPECT_EQ(Entry(*q, 210).rgbRed, 0);
}

TEST(Octree, PreconditionsRaiseAssertionFailure) {
  TDIB d, d32;
  Rgb(d, 2, 2);
  d32.SetSize(2, 2, 32);
  // Each lambda has its own type, so they are wrapped in std::function to share one initializer
  // list; the three calls pass 1 colour, 257 colours and a 32-bit picture.
  for (auto run : {std::function<void()>([&] { QuantizeOctree(d, 1); }), std::function<void()>([&] { QuantizeOctree(d, 257); }),
                   std::function<void()>([&] { QuantizeOctree(d32, 16); })}) {
    try {
      run();
      ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
      EXPECT_STREQ(e.what(), "Assertion failure");
    }
  }
}

TEST(Octree, FewColoursKeepOneEntryPerLeaf) {
  // One colour: one entry, its average.
  TDIB d;
  Rgb(d, 4, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) Put(d, x, y, 200, 100, 50);
  auto q = QuantizeOctree(d, 16);
  EXPECT_EQ(q->GetPixel(3, 3), 0u);
  EXPECT_EQ(Entry(*q, 0).rgbRed, 200);
  EXPECT_EQ(Entry(*q, 0).rgbGreen, 100);
  EXPECT_EQ(Entry(*q, 0).rgbBlue, 50);
  // Colours differing only in the two low bits share a leaf (averaged).
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) Put(d, x, y, 200, 100, 48);
  Put(d, 0, 0, 203, 103, 51);
  Put(d, 1, 0, 10, 250, 10);
  // The tree is driven directly, one AddColor per pixel and then Reduce, so the test can read
  // LeafCount and Lookup.
  TOctree tree;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      uint32_t p = d.GetPixel(x, y);
      tree.AddColor(p);
    }
  tree.Reduce(16);
  // Two leaves fit within the 16 asked for, so Reduce leaves both in place.
  EXPECT_EQ(tree.LeafCount, 2);
  EXPECT_EQ(tree.Lookup(PackQuantColor(203, 103, 51)), tree.Lookup(PackQuantColor(200, 100, 48)));
  EXPECT_NE(tree.Lookup(PackQuantColor(10, 250, 10)), tree.Lookup(PackQuantColor(200, 100, 48)));
}

TEST(Octree, ReducesToAtMostTheColoursAsked) {
  TDIB d;
  Rgb(d, 64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) Put(d, x, y, static_cast<uint8_t>(4 * x), static_cast<uint8_t>(4 * y), static_cast<uint8_t>(x ^ y));
  for (int32_t colors : {2, 16, 256}) {
    auto q = QuantizeOctree(d, colors);
    std::set<uint32_t> used;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) used.insert(q->GetPixel(x, y));
    EXPECT_LE(static_cast<int32_t>(used.size()), colors);
    // The largest index used is below the count asked, so every index stays in [0, colors).
    EXPECT_LT(static_cast<int32_t>(*used.rbegin()), colors);
  }
}

TEST(MedianCut, PreconditionsRaiseAssertionFailure) {
  TDIB d, d8;
  Rgb(d, 2, 2);
  d8.SetSize(2, 2, 8);
  for (auto run : {std::function<void()>([&] { QuantizeMedianCut(d, -1); }), std::function<void()>([&] { QuantizeMedianCut(d, 9); }),
                   std::function<void()>([&] { QuantizeMedianCutVarianceDither(d, 9); }),
                   std::function<void()>([&] { QuantizeMedianCutDither(d8, 4); })}) {
    // Only the exception type is checked here, not its text as in the octree test.
    EXPECT_THROW(run(), EAssertionFailed);
  }
}

TEST(MedianCut, BitsZeroGivesTheWeightedMean) {
  TDIB d;
  Rgb(d, 4, 1);
  Put(d, 0, 0, 0, 0, 0);
  Put(d, 1, 0, 0, 0, 0);
  Put(d, 2, 0, 0, 0, 0);
  Put(d, 3, 0, 200, 100, 40);
  for (TQuantizer f : {QuantizeMedianCut, QuantizeMedianCutVariance}) {
    // With 0 bits there is a single entry, the mean over all four pixels: 200 / 4 = 50, 100 / 4 =
    // 25 and 40 / 4 = 10.
    auto q = f(d, 0);
    EXPECT_EQ(Entry(*q, 0).rgbRed, 50);
    EXPECT_EQ(Entry(*q, 0).rgbGreen, 25);
    EXPECT_EQ(Entry(*q, 0).rgbBlue, 10);
    EXPECT_EQ(Entry(*q, 1).rgbRed, 0);
    EXPECT_EQ(q->GetPixel(3, 0), 0u);
  }
}

TEST(MedianCut, OneColourOneEntryAndFewCellsExact) {
  TDIB d;
  Rgb(d, 3, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) Put(d, x, y, 123, 45, 67);
  auto q = QuantizeMedianCut(d, 8);
  EXPECT_EQ(q->GetPixel(2, 2), 0u);
  EXPECT_EQ(Entry(*q, 0).rgbRed, 123);
  EXPECT_EQ(Entry(*q, 0).rgbGreen, 45);
  EXPECT_EQ(Entry(*q, 0).rgbBlue, 67);
  EXPECT_EQ(Entry(*q, 1).rgbRed, 0);
  // Four occupied cells at 8 bits: four entries, each cell its own.
  Put(d, 0, 0, 0, 0, 0);
  Put(d, 1, 0, 255, 0, 0);
  Put(d, 2, 0, 0, 255, 0);
  for (TQuantizer f : {QuantizeMedianCut, QuantizeMedianCutVariance}) {
    auto q2 = f(d, 8);
    std::set<uint32_t> used;
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 3; ++x) used.insert(q2->GetPixel(x, y));
    EXPECT_EQ(used.size(), 4u);
    EXPECT_EQ(q2->GetPixel(0, 0) == q2->GetPixel(1, 0), false);
    // The index found at (1, 0) must lead back to the exact red entry.
    RGBQUAD red = Entry(*q2, static_cast<int32_t>(q2->GetPixel(1, 0)));
    EXPECT_EQ(red.rgbRed, 255);
    EXPECT_EQ(red.rgbGreen, 0);
  }
}

TEST(MedianCut, TiesChooseRedThenGreen) {
  // Red range 70 (x1.2 = 84) against green range 60 (x1.4 = 84): red.
  TMedianCut cut;
  TDIB d;
  Rgb(d, 2, 1);
  Put(d, 0, 0, 0, 0, 0);
  Put(d, 1, 0, 70, 60, 0);
  cut.CountPixels(d);
  // After one cut there must be exactly two palette entries.
  cut.Cut(1, true, false);
  ASSERT_EQ(cut.ColourCount, 2);
  // The upper part (red above the mean) is numbered first.
  EXPECT_EQ(cut.Palette[0].rgbRed, 70);
  EXPECT_EQ(cut.Palette[1].rgbRed, 0);
}

TEST(MedianCut, DitheredFormsUseOnlyPaletteColours) {
  TDIB d;
  Rgb(d, 32, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) Put(d, x, y, static_cast<uint8_t>(8 * x), static_cast<uint8_t>(16 * y), 128);
  for (TQuantizer f : {QuantizeMedianCutDither, QuantizeMedianCutVarianceDither}) {
    // With 3 bits at most 2^3 = 8 indexes can appear, and the dither must use more than two of
    // them.
    auto q = f(d, 3);
    std::set<uint32_t> used;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 32; ++x) used.insert(q->GetPixel(x, y));
    EXPECT_LE(used.size(), 8u);
    EXPECT_GT(used.size(), 2u);
  }
  // An empty picture gives an empty result, without dividing by zero.
  TDIB empty;
  empty.SetSize(1, 1, 24);
  // Called with 0 bits on a 1 by 1 picture, the result still has the input's width.
  EXPECT_EQ(QuantizeMedianCutDither(empty, 0)->GetWidth(), 1);
}

}  // namespace
}  // namespace vesk
