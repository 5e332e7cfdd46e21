// The wave surface: every draw reaches the target row band by row band,
// shifted by the band's offset.
#include "imaging/dibxwave.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "support/imaging_surfaces.h"

namespace vesk {
namespace {

// A memory surface that also notes the fills it receives.
class TFillLog : public TDIBX {
 public:
  // Records each rectangle before passing it on, so a test can see how the wave splits one fill
  // into per-band fills on its target.
  void FillRect(const TRect& Rect, int32_t Value) override {
    Fills.push_back(Rect);
    TDIBX::FillRect(Rect, Value);
  }
  // Rectangles in the order they arrived; FillsGoByBands empties it after SetSize so that only the
  // wave's fills are counted.
  std::vector<TRect> Fills;
};

using test::Pixels;

// Sets every pixel to a 24-bit colour from a Mersenne Twister seeded with seed, so the same seed
// always gives the same picture.
void ScribbleRgb(TCustomDIBX& s, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < s.GetHeight(); ++y)
    for (int32_t x = 0; x < s.GetWidth(); ++x) s.SetPixel(x, y, static_cast<int32_t>(rng() & 0xFFFFFF));
}

TEST(DIBXWave, ZeroOffsetsDrawAsTheTarget) {
  TDIBX a, b, src;
  for (TDIBX* s : {&a, &b}) {
    s->SetSize(20, 12, 32);
    s->FillRect(s->GetBoundsRect(), 0x101010);
  }
  src.SetSize(9, 7, 32);
  ScribbleRgb(src, 1);
  TDIBXWave wave;
  wave.Target = &b;
  // Sizing the wave gives it one offset per row, 12 here; the equal-pixel checks below hold only
  // while every offset is zero.
  wave.SetSize(20, 12, 32);
  EXPECT_EQ(wave.Offsets.size(), 12u);
  EXPECT_EQ(wave.GetBitCount(), 32);
  a.Draw(3, 2, &src, Bounds(1, 1, 7, 6), false, false, false);
  wave.Draw(3, 2, &src, Bounds(1, 1, 7, 6), false, false, false);
  EXPECT_EQ(Pixels(a), Pixels(b));
  a.StretchDrawAlpha(Bounds(2, 1, 15, 9), &src, src.GetBoundsRect(), false, false, false, 200);
  wave.StretchDrawAlpha(Bounds(2, 1, 15, 9), &src, src.GetBoundsRect(), false, false, false, 200);
  EXPECT_EQ(Pixels(a), Pixels(b));
  TDIBXWave none;
  EXPECT_EQ(none.GetStoredBitCount(), 0);
}

TEST(DIBXWave, FillsGoByBands) {
  TFillLog target;
  target.SetSize(16, 10, 32);
  target.Fills.clear();
  TDIBXWave wave;
  wave.Target = &target;
  wave.SetSize(16, 5, 32);
  // The wave covers target rows 2 to 6; table rows 0 and 1 shift by 0, rows 2 to 4 by 3.
  wave.Top = 2;
  wave.Offsets = {0, 0, 3, 3, 3};
  EXPECT_EQ(wave.WaveBandLength(0, 5), 2);
  // The second argument ends the band: from row 2 the offset 3 runs through row 4, yet (2, 4)
  // gives 2 rows, 2 and 3.
  EXPECT_EQ(wave.WaveBandLength(2, 4), 2);
  // From above the wave's first row: rows 0 and 1 are outside the table.
  wave.FillRect(TRect{1, 0, 5, 7}, 0xFF);
  ASSERT_EQ(target.Fills.size(), 2u);
  // Target rows 2 and 3 use table rows 0 and 1 with offset 0, so {1, 2, 5, 4} is unshifted; rows 4
  // to 6 use offset 3, moving columns 1..5 to 4..8.
  EXPECT_EQ(target.Fills[0], (TRect{1, 2, 5, 4}));
  EXPECT_EQ(target.Fills[1], (TRect{4, 4, 8, 7}));
  EXPECT_EQ(target.GetPixel(1, 1), 0);
  EXPECT_EQ(target.GetPixel(4, 6), 0xFF);
  EXPECT_EQ(target.GetPixel(1, 6), 0);
}

TEST(DIBXWave, DrawsBySourceRowsAndRestoresTheClip) {
  TDIBX target, src;
  target.SetSize(20, 10, 32);
  src.SetSize(4, 4, 32);
  ScribbleRgb(src, 2);
  TDIBXWave wave;
  wave.Target = &target;
  wave.SetSize(20, 10, 32);
  wave.Offsets = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Offset i equals i, so source row y drawn at y 3 lands on target row 3 + y, shifted right by 3
  // + y, as the loop below checks.
  wave.Draw(0, 3, &src, src.GetBoundsRect(), false, false, false);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(target.GetPixel(x + 3 + y, 3 + y), src.GetPixel(x, y));
  target.SetClipRect(TRect{1, 1, 15, 8});
  // Whatever clipping the bands use, the caller's clip must be put back afterwards.
  const TRect before = target.ClipRectField();
  // The 4 x 4 source is stretched to 8 x 8, so target row 5 reads source row 2, and column 6,
  // destination column 1 after the shift of 5, reads source column 0.
  wave.StretchDrawAlpha(Bounds(0, 0, 8, 8), &src, src.GetBoundsRect(), false, false, false, 255);
  EXPECT_EQ(target.ClipRectField(), before);
  // Row 5 shifted by 5: its destination is columns 5 .. 12, clipped at column 8.
  EXPECT_EQ(target.GetPixel(6, 5), src.GetPixel(0, 2));
  // Rotated drawing must also leave the caller's clip as it found it.
  wave.DrawRotated(4, 4, 1, 1, &src, src.GetBoundsRect(), 2, 2, 0.3L, false, false, false, 255);
  EXPECT_EQ(target.ClipRectField(), before);
}

TEST(DIBXWave, UnionClipKeepsToTheWavesArea) {
  TDIBX target;
  target.SetSize(40, 30, 32);
  TDIBXWave wave;
  wave.Target = &target;
  wave.SetSize(10, 8, 32);
  wave.Left = 5;
  wave.Top = 4;
  wave.UnionClipRect(TRect{0, 0, 8, 6});
  // The wave spans {5, 4, 15, 12}; the added rectangle is cut to that area, giving {5, 4, 8, 6}
  // both in the wave and on its target.
  EXPECT_EQ(wave.ClipRectField(), (TRect{5, 4, 8, 6}));
  EXPECT_EQ(target.GetClipRect(), (TRect{5, 4, 8, 6}));
  wave.UnionClipRect(TRect{30, 30, 40, 40});  // outside: nothing added
  EXPECT_EQ(wave.ClipRectField(), (TRect{5, 4, 8, 6}));
  wave.ClearClipRect();
  EXPECT_EQ(target.GetClipRect(), target.GetBoundsRect());
}

// A draw whose rows start far above the wave passes over them at once, and
// source rectangles of any extent are forwarded without overflow.
TEST(DIBXWave, RowsFarAboveTheTableArePassedAtOnce) {
  TDIBX target, src;
  target.SetSize(8, 8, 32);
  src.SetSize(4, 4, 8);
  TDIBXWave wave;
  wave.Target = &target;
  wave.SetSize(8, 4, 32);
  // With the wave's first row at 2^30, every row of a draw at y 0 lies about a billion rows above
  // the table.
  wave.Top = 1 << 30;
  // A source rectangle from INT32_MIN to INT32_MAX, whose width and height do not fit in an
  // int32_t.
  const TRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const std::array<int32_t, 16> sixteen{};
  const std::array<int32_t, 3> three{};
  wave.DrawMonoReduced(0, 0, &src, huge, 0xFF, false, false, 255, 1);
  wave.DrawGrayReduced(0, 0, &src, huge, three, 0xFF, false, false, 255, 1);
  wave.DrawPalette16(0, 0, &src, huge, false, false, false, 255, sixteen);
  wave.Draw(0, 0, &src, huge, false, false, false);
  EXPECT_EQ(target.GetPixel(3, 3), 0);
}

}  // namespace
}  // namespace vesk
