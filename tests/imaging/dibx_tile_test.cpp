// Tiled draws, zoomed tiles, pattern frame and palette draws.
#include "imaging/dibx_tile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/dibx.h"

namespace vesk {
namespace {

// A 32-bit picture whose pixel (x, y) is 1000 * y + x + 1.
void Numbered(TDIBX& s, int w, int h, int bits = 32) {
  // For any depth other than 32 the value cycles through 1..7 and is never 0, so it suits a small
  // index depth and stays apart from a cleared destination.
  s.SetSize(w, h, bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.SetPixel(x, y, bits == 32 ? 1000 * y + x + 1 : (x + 3 * y) % 7 + 1);
}

TEST(TileStartPoint, Offsets) {
  // The rectangle is 10 wide and 5 high. A positive offset adds its remainder to the left or top
  // edge: 13 % 10 = 3 gives x 13, and 7 % 5 = 2 gives y 22. A negative offset counts back from the
  // right or bottom edge: 20 - 1 = 19 and 25 + (-6 % 5) = 24.
  const TRect r{10, 20, 20, 25};
  EXPECT_EQ(TileStartPoint(r, 0, 0), (TPoint{10, 20}));
  EXPECT_EQ(TileStartPoint(r, 13, 7), (TPoint{13, 22}));
  EXPECT_EQ(TileStartPoint(r, -1, -6), (TPoint{19, 24}));
  EXPECT_EQ(TileStartPoint(r, -10, -5), (TPoint{20, 25}));  // first column of tiles empty
}

TEST(TileDraw, PlacementOffsetsAndGaps) {
  TDIBX src, dst;
  Numbered(src, 10, 10);
  dst.SetSize(40, 12, 32);
  // Tiles 10 wide start at x 0, 10 and 20. The third is cut at the right edge 25, so x 24 shows
  // source column 4. Row 10 lies below the 10-high rectangle and stays 0.
  dst.TileDraw({0, 0, 25, 10}, 0, 0, &src, {0, 0, 10, 10}, false, 0, 0);
  for (int x : {0, 10, 20}) EXPECT_EQ(dst.GetPixel(x, 0), 1) << x;
  EXPECT_EQ(dst.GetPixel(24, 0), src.GetPixel(4, 0));
  EXPECT_EQ(dst.GetPixel(25, 0), 0);
  EXPECT_EQ(dst.GetPixel(0, 10), 0);

  dst.Clear(0);
  // An x offset of 3 shifts the source, not the tiles. Destination x 0 shows source column 3, x 6
  // reaches column 9, and x 7 wraps to column 0.
  dst.TileDraw({0, 0, 25, 10}, 0, 0, &src, {0, 0, 10, 10}, false, 3, 0);
  EXPECT_EQ(dst.GetPixel(0, 0), src.GetPixel(3, 0));
  EXPECT_EQ(dst.GetPixel(6, 0), src.GetPixel(9, 0));
  EXPECT_EQ(dst.GetPixel(7, 0), src.GetPixel(0, 0));

  dst.Clear(0);
  // A gap of 2 makes the period 12. Pixels 10 and 11 are left unpainted and the second tile starts
  // at x 12.
  dst.TileDraw({0, 0, 40, 10}, 2, 0, &src, {0, 0, 10, 10}, false, 0, 0);
  EXPECT_EQ(dst.GetPixel(10, 0), 0);
  EXPECT_EQ(dst.GetPixel(11, 0), 0);
  EXPECT_EQ(dst.GetPixel(12, 0), 1);
}

// Every tiled draw leaves the clip rectangle as it found it, set or not.
TEST(TileDraw, ClipRectUnchanged) {
  TDIBX src, dst, mask;
  Numbered(src, 4, 4);
  mask.SetSize(4, 4, 8);
  mask.Clear(200);
  dst.SetSize(30, 30, 32);
  for (bool set : {false, true}) {
    // Each pass first drops any clip, then, on the second pass, sets one. This checks that the
    // clip comes back both when it was empty and when it was set.
    dst.ClearClipRect();
    if (set) dst.UnionClipRect({3, 4, 20, 25});
    const TRect before = dst.ClipRectField();
    const TRect dr{1, 2, 28, 27};
    const TRect sr{0, 0, 4, 4};
    dst.TileDraw(dr, 1, 1, &src, sr, true, 1, 2);
    dst.TileDrawAlpha(dr, 1, 1, &src, sr, true, 100, 1, 2);
    dst.TileDrawAdd(dr, 1, 1, &src, sr, true, 100, 1, 2);
    dst.TileDrawMask(dr, 1, 1, &src, sr, &mask, 1, 2);
    dst.TileDrawAlphaMask(dr, 1, 1, &src, sr, &mask, 100, 1, 2);
    dst.TileDrawAddMask(dr, 1, 1, &src, sr, &mask, 100, 1, 2);
    // In the stretched forms the two integers are periods in source pixels, scaled by the zoom.
    // With period 4 and zoom 1.5 the tiles repeat every 6 pixels across.
    dst.TileStretchDraw(dr, 4, 4, 1.5L, 2, &src, sr, false, true, false, 300, -3, 5);
    dst.TileStretchDrawMask(dr, 4, 4, 1.5L, 2, &src, sr, &mask, false, true, 200, -3, 5);
    EXPECT_EQ(dst.ClipRectField(), before);
  }
}

// Bad geometry draws nothing and returns: empty tiles, gaps that cancel the
// tile size, zooms not above 0; a huge rectangle under a small clip stays quick.
TEST(TileDraw, DegenerateInputs) {
  TDIBX src, dst;
  Numbered(src, 4, 4);
  dst.SetSize(16, 16, 32);
  // A gap of -4 on a 4-wide tile gives period 0, and a gap of -9 on the next line gives a negative
  // period. The source rectangle on the line after that is 0 wide.
  dst.TileDraw({0, 0, 16, 16}, -4, 0, &src, {0, 0, 4, 4}, false, 0, 0);
  dst.TileDraw({0, 0, 16, 16}, 0, -9, &src, {0, 0, 4, 4}, false, 0, 0);
  dst.TileDraw({0, 0, 16, 16}, 0, 0, &src, {2, 0, 2, 4}, false, 0, 0);
  // A zoom of 0 across, and -1 down on the next line, must also draw nothing.
  dst.TileStretchDraw({0, 0, 16, 16}, 4, 4, 0, 1, &src, {0, 0, 4, 4}, false, false, false, 255, 0, 0);
  dst.TileStretchDraw({0, 0, 16, 16}, 4, 4, 1, -1, &src, {0, 0, 4, 4}, false, false, false, 255, 0, 0);
  // A zero period under a huge zoom would stack millions of tiles.
  dst.TileStretchDraw({0, 0, 16, 16}, 0, 0, 1e6L, 1e6L, &src, {0, 0, 4, 4}, false, false, false, 255, 0, 0);
  // A negative horizontal period draws nothing even with a sane vertical period.
  dst.TileStretchDrawMask({0, 0, 16, 16}, -3, 4, 1e6L, 1, &src, {0, 0, 4, 4}, &src, false, false, 255, 0, 0);
  // So would period 1 over a source rectangle far beyond the 4-pixel picture.
  dst.TileStretchDraw({0, 0, 16, 16}, 1, 1, 1, 1, &src, {0, 0, 1000000000, 4}, false, false, false, 255, 0, 0);
  // Not one of the calls above may have written a pixel.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(dst.GetPixel(x, y), 0);
  // Negative gaps overlap the tiles; the tiling still ends at the edges.
  dst.TileDraw({0, 0, 13, 11}, -1, -3, &src, {0, 0, 4, 4}, false, 0, 0);
  EXPECT_EQ(dst.GetPixel(12, 10), src.GetPixel(3, 3));  // tiles at x = 9 and y = 7
  EXPECT_EQ(dst.GetPixel(13, 10), 0);
  dst.Clear(0);
  // The clip now covers only pixels 5..6. The rectangles below span about 2^31 pixels per side, so
  // the work must be bounded by the clip, not by the rectangle.
  dst.ClearClipRect();
  dst.UnionClipRect({5, 5, 7, 7});
  dst.TileDraw({INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}, -3, -3, &src, {0, 0, 4, 4}, false, 0, 0);
  dst.TileStretchDraw({INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}, 0, 0, 1, 1, &src, {0, 0, 4, 4}, false, false, false, 255, 0, 0);
  dst.TileStretchDrawMask({INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}, 0, -5, 0.01L, 1, &src, {0, 0, 4, 4}, &src, false, false, 255, 7, 7);
  // The TileDraw call with gap -3 (period 1) must have painted inside the clip.
  EXPECT_NE(dst.GetPixel(5, 5), 0);
}

TEST(TileStretchDraw, ZoomedPeriod) {
  TDIBX src, dst;
  Numbered(src, 3, 1);
  dst.SetSize(20, 2, 32);
  // Period 3 at zoom 2 repeats every 6 pixels, and each source column becomes 2 pixels. Vertical
  // period 1 at zoom 2 fills both rows with source row 0.
  dst.TileStretchDraw({0, 0, 20, 2}, 3, 1, 2, 2, &src, {0, 0, 3, 1}, false, false, false, 255, 0, 0);
  for (int x = 0; x < 18; ++x) EXPECT_EQ(dst.GetPixel(x, 0), src.GetPixel((x % 6) / 2, 0)) << x;
  // The last tile starts at x 18 and is cut at 20, so (19, 1) still maps to source column 0.
  EXPECT_EQ(dst.GetPixel(19, 1), src.GetPixel(0, 0));
}

// A period far below the tile width stacks the tiles, and every one of
// them blends: period 1 lays 200 tiles 100 pixels wide over 200 pixels,
// the same as 200 stretched draws one pixel apart (in each of two rows).
TEST(TileStretchDraw, EveryStackedTileDraws) {
  TDIBX src, mask;
  src.SetSize(100, 2, 32);
  for (int x = 0; x < 100; ++x) {
    src.SetPixel(x, 0, 0x00020202);
    // Row 1 varies per column so that misplaced tiles would show. Row 0 is flat so that the added
    // sum can be counted.
    src.SetPixel(x, 1, 0x00010203 * (x % 7 + 1));
  }
  mask.SetSize(100, 2, 8);
  for (int x = 0; x < 100; ++x) {
    mask.SetPixel(x, 0, 255);
    // The mask's second row ramps from 0 to 198, so each column blends with a different weight.
    mask.SetPixel(x, 1, x * 2);
  }
  const TRect dest{0, 0, 200, 2}, sr{0, 0, 100, 2};
  for (bool masked : {false, true})
    for (int32_t alpha : {384, 100}) {
      TDIBX dst, ref;
      // The destination and the reference start alike, 20 pixels wider than the tiled area, so
      // drawing past x 200 would show.
      for (TDIBX* d : {&dst, &ref}) {
        d->SetSize(220, 2, 32);
        d->Clear(0x00102030);
      }
      if (masked)
        dst.TileStretchDrawMask(dest, 1, 1, 1, 1, &src, sr, &mask, false, false, alpha, 0, 0);
      else
        dst.TileStretchDraw(dest, 1, 1, 1, 1, &src, sr, false, false, false, alpha, 0, 0);
      // The reference is clipped to the tiled area, so its stretched draws that run past x 200 are
      // cut exactly as the tiled draw cuts its tiles.
      ref.UnionClipRect(dest);
      // Rows stack as well: period 1 over a 2-row tile starts rows 0 and 1.
      for (int32_t ty : {0, 1})
        for (int32_t k = 0; k < 200; ++k) {
          const TRect tile{k, ty, k + 100, ty + 2};
          // The reference follows the rule the tiled draw is expected to keep: an alpha below 256
          // blends, and 256 or above adds using only the low byte (384 & 255 = 128).
          if (masked && alpha < 256)
            ref.StretchDrawAlphaMask(tile, &src, sr, false, false, &mask, alpha);
          else if (masked)
            ref.StretchDrawAddMask(tile, &src, sr, false, false, &mask, alpha & 255);
          else if (alpha < 256)
            ref.StretchDrawAlpha(tile, &src, sr, false, false, false, alpha);
          else
            ref.StretchDrawAdd(tile, &src, sr, false, false, false, alpha & 255);
        }
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 220; ++x)
          ASSERT_EQ(dst.GetPixel(x, y), ref.GetPixel(x, y)) << masked << " " << alpha << " " << x << "," << y;
      // Tile k covers k..k+99. Pixel 150 is therefore hit by tiles 51..150, that is 100 of them,
      // and each adds 0x02 * 128 >> 8 = 1 per channel.
      if (alpha == 384)  // each tile adds 1 to every channel: x + 1 tiles, at most 100, cover x
        for (int x : {0, 50, 99, 150, 199})
          EXPECT_EQ(dst.GetPixel(x, 0), 0x00102030 + 0x00010101 * (std::min(x, 99) + 1)) << masked << " " << x;
    }
}

TEST(PatternFrameRect, FourStrips) {
  TDIBX pat, dst;
  pat.SetSize(2, 2, 32);
  pat.Clear(7);
  dst.SetSize(10, 10, 32);
  // The frame rectangle runs from 1 to 9 with width 2, so columns and rows 1..2 and 7..8 get the
  // pattern. The inside 3..6 and the ring at 0 and 9 stay 0.
  dst.PatternFrameRect({1, 1, 9, 9}, 2, &pat, {0, 0, 2, 2}, false, 0, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inner = x >= 3 && x < 7 && y >= 3 && y < 7;
      const bool outside = x == 0 || y == 0 || x == 9 || y == 9;
      EXPECT_EQ(dst.GetPixel(x, y), inner || outside ? 0 : 7) << x << "," << y;
    }
}

TEST(DrawPalette16, DepthsAlphaAndKey) {
  std::array<int32_t, 16> colors{};
  // Colors are grays that step by 16 per index: index 4 is 0x404040.
  for (int i = 0; i < 16; ++i) colors[i] = 0x00010101 * (i * 16);
  TDIBX src;
  src.SetSize(4, 1, 4);
  for (int x = 0; x < 4; ++x) src.SetPixel(x, 0, x + 1);
  src.ColorKey = 2;
  // On 8- and 24-bit destinations this call leaves every pixel at 0.
  for (int bits : {8, 24}) {
    TDIBX dst;
    dst.SetSize(4, 1, bits);
    dst.DrawPalette16(0, 0, &src, {0, 0, 4, 1}, false, false, false, 255, colors);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.GetPixel(x, 0), 0) << bits;
  }
  TDIBX dst;
  dst.SetSize(4, 1, 32);
  // Alpha 0 draws nothing.
  dst.DrawPalette16(0, 0, &src, {0, 0, 4, 1}, false, false, false, 0, colors);
  EXPECT_EQ(dst.GetPixel(0, 0), 0);
  // The horizontal flip reverses the row, so pixel 0 shows index 4 and pixel 3 shows index 1.
  dst.DrawPalette16(0, 0, &src, {0, 0, 4, 1}, false, true, false, 255, colors);
  EXPECT_EQ(dst.GetPixel(0, 0), colors[4]);
  EXPECT_EQ(dst.GetPixel(1, 0), colors[3]);
  EXPECT_EQ(dst.GetPixel(2, 0), 0);  // index 2 is the key
  EXPECT_EQ(dst.GetPixel(3, 0), colors[1]);
  // Alpha 511 adds, with level 255, on top of the 0x40 that pixel 0 already holds from the
  // previous draw.
  dst.DrawPalette16(0, 0, &src, {0, 0, 4, 1}, false, true, false, 511, colors);
  EXPECT_EQ(dst.GetPixel(0, 0), 0x007F7F7F);  // 0x40 + (0x40 * 255 >> 8)
}

TEST(DrawPaletteAdd, MinIndexAndPaths) {
  std::array<int32_t, 256> colors{};
  for (int i = 0; i < 256; ++i) colors[i] = 0x00010101 * i;
  TDIBX src;
  src.SetSize(40, 3, 8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 40; ++x) src.SetPixel(x, y, (x * 7 + y) % 40);
  // Every depth runs both with and without MMX, so each row path must honor the minimum index.
  for (int bits : {16, 24, 32}) {
    for (bool mmx : {true, false}) {
      TUseMMXScope scope(mmx);
      TDIBX dst;
      dst.SetSize(40, 3, bits);
      // The background is converted to the destination's pixel format, and the test compares
      // against that converted value, not against the raw color.
      dst.Clear(dst.ColorToPixel(0x00101010));
      const int32_t before = dst.GetPixel(0, 0);
      // With minimum index 17, source indices 0..16 must leave the destination untouched, while
      // 17..39 add a nonzero gray and so change it.
      dst.DrawPaletteAdd(0, 0, &src, {0, 0, 40, 3}, 17, false, false, 255, colors);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x) {
          const int i = (x * 7 + y) % 40;
          if (i < 17) EXPECT_EQ(dst.GetPixel(x, y), before) << bits << " " << x;
          else EXPECT_NE(dst.GetPixel(x, y), before) << bits << " " << x;
        }
    }
  }
}

TEST(PaletteAddRows, Sse2MatchesScalar) {
  std::mt19937 rng(3);
  std::vector<int32_t> colors(256);
  for (auto& c : colors) c = static_cast<int32_t>(rng());
  // Masks for a 5-6-5 16-bit pixel layout.
  const rows::Masks3 m16{0xF800, 0x7E0, 0x1F};
  for (int iter = 0; iter < 1000; ++iter) {
    const bool wide = iter % 2;
    const int n = 1 + rng() % 30;
    std::vector<uint8_t> idx(n), d1(n * (wide ? 4 : 2));
    for (auto& b : idx) b = static_cast<uint8_t>(rng());
    for (auto& b : d1) b = static_cast<uint8_t>(rng());
    auto d2 = d1;
    // The minimum index ranges from -20 to 279, so it can fall below every index and above every
    // index.
    const int32_t minIndex = static_cast<int32_t>(rng() % 300) - 20;
    const uint32_t level = rng() % 256;
    const bool back = rng() % 2;
    // A backward run starts at the last index and steps by -1, as a flipped row would.
    const uint8_t* start = back ? idx.data() + n - 1 : idx.data();
    const intptr_t step = back ? -1 : 1;
    if (wide) {
      rows::PaletteAddRow32Scalar(d1.data(), n, start, step, colors.data(), minIndex, level);
      rows::PaletteAddRow32Sse2(d2.data(), n, start, step, colors.data(), minIndex, level);
    } else {
      rows::PaletteAddRow16Scalar(d1.data(), n, start, step, colors.data(), minIndex, level, m16);
      rows::PaletteAddRow16Sse2(d2.data(), n, start, step, colors.data(), minIndex, level, m16);
    }
    // The SSE2 and scalar rows must produce identical bytes.
    ASSERT_EQ(d1, d2) << iter;
  }
}

TEST(Palette16Rows, Sse2MatchesScalar) {
  std::mt19937 rng(6);
  // Masks for a 5-5-5 16-bit pixel layout.
  const rows::Masks3 m15{0x7C00, 0x3E0, 0x1F};
  for (int iter = 0; iter < 1500; ++iter) {
    const bool wide = iter % 2;
    const int n = 1 + rng() % 30;
    // The alphas cover edge values below, at and above 255 and 256, up to 511.
    const int32_t alphas[] = {1, 100, 254, 255, 256, 300, 511};
    const int32_t alpha = alphas[rng() % 7];
    std::vector<uint32_t> colors(n);
    std::vector<uint8_t> on(n + 8), d1(n * (wide ? 4 : 2));
    // About one byte in four is 0xFF, so additions hit the channel ceiling.
    for (auto& b : d1) b = rng() % 4 ? static_cast<uint8_t>(rng()) : 0xFF;
    for (int i = 0; i < n; ++i) {
      on[i] = rng() % 4 != 0;
      const int k = rng() % 4;
      colors[i] = k == 0 ? 0 : static_cast<uint32_t>(rng());
      // A color copied from the destination pixel gives a blend whose result must equal the input.
      if (k == 1) std::memcpy(&colors[i], &d1[i * (wide ? 4 : 2)], wide ? 4 : 2);  // equal to the destination
    }
    auto d2 = d1;
    if (wide) {
      // on[i] zero marks pixel i as skipped. The two paths must agree on skipped pixels too.
      rows::Palette16Row32Scalar(d1.data(), n, colors.data(), on.data(), alpha);
      rows::Palette16Row32Sse2(d2.data(), n, colors.data(), on.data(), alpha);
    } else {
      rows::Palette16Row16Scalar(d1.data(), n, colors.data(), on.data(), alpha, m15);
      rows::Palette16Row16Sse2(d2.data(), n, colors.data(), on.data(), alpha, m15);
    }
    ASSERT_EQ(d1, d2) << iter << " alpha " << alpha;
  }
}

// Destinations wider than the 1,280-column table of old get a table of
// their own size.
TEST(StretchDrawPaletteAdd, WideDestinations) {
  std::array<int32_t, 256> colors{};
  colors.fill(0x00202020);
  TDIBX src, dst;
  src.SetSize(7, 2, 8);
  src.Clear(50);
  dst.SetSize(2000, 2, 32);
  // Adding 0x20 at level 255 gives 0x20 * 255 >> 8 = 0x1F per channel. Both ends of the 2000-wide
  // row check that the whole width was reached.
  dst.StretchDrawPaletteAdd({0, 0, 2000, 2}, &src, {0, 0, 7, 2}, 17, false, true, 255, colors);
  EXPECT_EQ(dst.GetPixel(1999, 1), 0x001F1F1F);
  EXPECT_EQ(dst.GetPixel(0, 0), 0x001F1F1F);
  // Both rectangles extend past their pictures on every side. The call must stay inside both
  // pictures.
  dst.StretchDrawPaletteAdd({-5, -5, 3000, 9}, &src, {-3, -3, 20, 9}, 17, true, false, 255, colors);
}

// Every transformed draw on every destination depth with random pictures,
// angles, zooms, flips, offsets, gaps and alphas: nothing outside any
// picture is touched (run under the sanitizers) and the clip survives.
TEST(TransformedDraws, RandomSweep) {
  std::mt19937 rng(2024);
  // Returns a value from lo to hi inclusive.
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  std::array<int32_t, 256> colors{};
  for (auto& c : colors) c = static_cast<int32_t>(rng());
  const int depths[] = {8, 15, 16, 24, 32};
  for (int iter = 0; iter < 600; ++iter) {
    // MMX is on in two of every three iterations, and depth cycles through all five values.
    TUseMMXScope mmx(iter % 3 != 0);
    const int bits = depths[iter % 5];
    TDIBX dst, src, mask, mono, nib, idx;
    dst.SetSize(pick(1, 40), pick(1, 30), bits);
    // In three cases of four the source shares the destination's depth. Otherwise it gets a random
    // one.
    src.SetSize(pick(1, 12), pick(1, 12), rng() % 4 ? bits : depths[rng() % 5]);
    mask.SetSize(pick(1, 12), pick(1, 12), 8);
    mono.SetSize(pick(1, 20), pick(1, 20), 1);
    nib.SetSize(pick(1, 20), pick(1, 20), 4);
    idx.SetSize(pick(1, 12), pick(1, 12), 8);
    for (TDIBX* s : {&src, &mask, &mono, &nib, &idx})
      for (int y = 0; y < s->GetHeight(); ++y)
        for (int x = 0; x < s->GetWidth(); ++x) s->SetPixel(x, y, static_cast<int32_t>(rng()));
    // ColorKey -1 in half the runs. Otherwise the key equals a pixel that really occurs.
    src.ColorKey = rng() % 2 ? -1 : src.GetPixel(0, 0);
    if (rng() % 2) dst.UnionClipRect({pick(-5, 10), pick(-5, 10), pick(0, 45), pick(0, 35)});
    const TRect before = dst.ClipRectField();
    // One run in three uses a source rectangle that can be empty, inverted or outside the source.
    const TRect sr = rng() % 3 ? src.GetBoundsRect() : TRect{pick(-3, 5), pick(-3, 5), pick(-3, 15), pick(-3, 15)};
    const TRect dr{pick(-10, 30), pick(-10, 20), pick(-10, 50), pick(-10, 40)};
    // The alpha range -1..520 reaches below 0 and past both 255 and 511.
    const int32_t x = pick(-10, 40), y = pick(-10, 30), a = pick(-1, 520);
    const bool fx = rng() % 2, fy = rng() % 2, k = rng() % 2;
    // Zooms run from -1/8 to 5 in steps of 1/8, so 0 and negative zooms occur. Angles run from -7
    // to 7.
    const long double zx = pick(-1, 40) / 8.0L, zy = pick(-1, 40) / 8.0L, ang = pick(-700, 700) / 100.0L;
    const int32_t ox = pick(-30, 30), oy = pick(-30, 30), g1 = pick(-5, 5), g2 = pick(-5, 5);
    const std::span<const int32_t, 16> c16(colors.data(), 16);
    const std::span<const int32_t, 3> c3(colors.data(), 3);
    dst.DrawRotated(x, y, zx, zy, &src, sr, ox, oy, ang, k, fx, fy, a);
    dst.DrawRotatedMask(x, y, zx, zy, &src, sr, ox, oy, ang, fx, fy, &mask, a);
    dst.DrawRotatedSmooth(x, y, zx, zy, &src, sr, ox, oy, ang, fx, fy, k ? &mask : nullptr, a);
    dst.StretchDrawAlpha(dr, &src, sr, k, fx, fy, a);
    dst.StretchDrawAlphaMask(dr, &src, sr, fx, fy, &mask, a);
    dst.StretchDrawAdd(dr, &src, sr, k, fx, fy, a);
    dst.StretchDrawAddMask(dr, &src, sr, fx, fy, &mask, a);
    dst.TileDraw(dr, g1, g2, &src, sr, k, ox, oy);
    dst.TileDrawAlpha(dr, g1, g2, &src, sr, k, a, ox, oy);
    dst.TileDrawAdd(dr, g1, g2, &src, sr, k, a, ox, oy);
    dst.TileDrawMask(dr, g1, g2, &src, sr, &mask, ox, oy);
    dst.TileDrawAlphaMask(dr, g1, g2, &src, sr, &mask, a, ox, oy);
    dst.TileDrawAddMask(dr, g1, g2, &src, sr, &mask, a, ox, oy);
    // Adding 5 keeps these periods between 0 and 10. The masked form gets the raw gaps, which may
    // be negative.
    dst.TileStretchDraw(dr, g1 + 5, g2 + 5, zx, zy, &src, sr, k, fx, fy, a, ox, oy);
    dst.TileStretchDrawMask(dr, g1, g2, zx, zy, &src, sr, &mask, fx, fy, a, ox, oy);
    dst.PatternFrameRect(dr, pick(0, 4), &src, sr, k, ox, oy);
    dst.PatternFillRect(dr, &src, ox, oy, fx, fy);
    dst.PatternFillRectZoom(dr, &src, zx, zy, ox, oy, k, fx, fy, a);
    dst.PatternFillRectZoomMask(dr, &src, zx, zy, ox, oy, fx, fy, &mask, a);
    // The reduced draws get their own rectangle, which is sometimes off the mono picture.
    const TRect rr = rng() % 3 ? mono.GetBoundsRect() : TRect{pick(-8, 5), pick(-8, 5), pick(-3, 30), pick(-3, 30)};
    dst.DrawMonoReduced(x, y, &mono, rr, colors[0], fx, fy, a, pick(0, 5));
    dst.DrawGrayReduced(x, y, &nib, rr, c3, 0, fx, fy, a, pick(0, 5));
    dst.DrawPalette16(x, y, &nib, sr, k, fx, fy, a, c16);
    dst.DrawPaletteAdd(x, y, &idx, sr, pick(-5, 300), fx, fy, a, colors);
    dst.StretchDrawPaletteAdd(dr, &idx, sr, pick(-5, 300), fx, fy, a, colors);
    // Each of the draws above must leave the clip exactly as it found it.
    ASSERT_EQ(dst.ClipRectField(), before) << iter;
  }
}

}  // namespace
}  // namespace vesk
