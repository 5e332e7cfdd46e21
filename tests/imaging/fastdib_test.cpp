// The fast colour-depth reducer: its bitmap, the box cut, the grey ramp,
// the plain conversions and the dispatcher.
#include "imaging/fastdib.h"

#include <gtest/gtest.h>

#include <set>

namespace vesk {
namespace {

void Put24(TFastDIB& d, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* p = d.Row(y) + 3 * x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

std::set<uint8_t> Indexes(const TFastDIB& d) {
  std::set<uint8_t> s;
  for (int32_t y = 0; y < d.AbsHeight; ++y)
    for (int32_t x = 0; x < d.Width(); ++x) s.insert(d.GetPixelIndex(y, x));
  return s;
}

TEST(FastDIB, SizesMasksAndGaps) {
  TFastDIB d;
  d.SetSize(5, 3, 16, 565);
  EXPECT_EQ(d.Pitch, 12);
  EXPECT_EQ(d.Gap, 2);
  EXPECT_EQ(d.Header.biHeight, -3);
  EXPECT_EQ(d.RedMask(), 0xF800u);
  EXPECT_EQ(d.GreenMask(), 0x07E0u);
  EXPECT_EQ(d.BlueMask(), 0x001Fu);
  d.SetSize(5, 3, 16, 555);
  EXPECT_EQ(d.RedMask(), 0x7C00u);
  EXPECT_EQ(d.GreenMask(), 0x03E0u);
  d.SetSize(9, 2, 4, 0);
  EXPECT_EQ(d.Pitch, 8);
  EXPECT_EQ(d.Gap, 4);
  // A resized bitmap gets a new block of the new size.
  d.SetSize(300, 200, 32, 0);
  EXPECT_EQ(d.Rows.size(), 200u);
  EXPECT_EQ(d.Row(199) - d.Row(0), 199 * 1200);
  EXPECT_EQ(Detect565() == 565 || Detect565() == 555, true);
}

TEST(FastDIB, FillGradient) {
  TFastDIB d;
  d.SetSize(1, 1, 8, 0);
  d.FillGradient(0, 7, RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0});
  const int expected[] = {0, 36, 72, 109, 145, 182, 218, 254};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d.ColourTable[i].rgbRed, expected[i]) << i;
  // One entry: the start colour, no division.
  d.FillGradient(3, 3, RGBQUAD{9, 8, 7, 0}, RGBQUAD{255, 255, 255, 0});
  EXPECT_EQ(d.ColourTable[3].rgbBlue, 9);
  EXPECT_EQ(d.ColourTable[3].rgbRed, 7);
}

TEST(FastDIB, CountColorsReadsTheLastPartialByte) {
  TFastDIB d;
  d.SetSize(3, 1, 4, 0);
  d.Row(0)[0] = 0x12;
  d.Row(0)[1] = 0x30;  // column 2 is the high nibble of the last byte
  EXPECT_EQ(d.CountColors(), 3);
  TFastDIB one;
  one.SetSize(9, 1, 1, 0);
  EXPECT_EQ(one.CountColors(), 0);  // both table entries black
  one.ColourTable[1] = RGBQUAD{255, 255, 255, 0};
  EXPECT_EQ(one.CountColors(), 2);
}

TEST(FastDIB, FirstBoxCutSplitIsOnGreenAtLevel31) {
  TFastDIB src, dst;
  src.SetSize(2, 1, 24, 0);
  Put24(src, 0, 0, 0, 0, 0);
  Put24(src, 1, 0, 255, 255, 255);
  dst.SetSize(2, 1, 8, 0);
  BoxCutQuantize(dst, src, 1, false);
  // Box 0 keeps green cells 0..31, box 1 takes 32..63; both then shrink.
  EXPECT_EQ(dst.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(dst.GetPixelIndex(0, 1), 1);
  EXPECT_EQ(dst.ColourTable[0].rgbGreen, 0);
  EXPECT_EQ(dst.ColourTable[1].rgbGreen, 252);
  EXPECT_EQ(dst.ColourTable[1].rgbRed, 248);
  // Cells spanning one red, one green and two blue levels: no split.
  Put24(src, 0, 0, 100, 100, 0);
  Put24(src, 1, 0, 100, 100, 8);
  BoxCutQuantize(dst, src, 255, false);
  EXPECT_EQ(Indexes(dst), std::set<uint8_t>{0});
  // lastIndex 0 is one box, not an endless loop.
  Put24(src, 1, 0, 255, 0, 255);
  BoxCutQuantize(dst, src, 0, true);
  EXPECT_EQ(Indexes(dst), std::set<uint8_t>{0});
}

TEST(FastDIB, GreyRamp) {
  TFastDIB src, dst;
  src.SetSize(4, 1, 24, 0);
  Put24(src, 0, 0, 16, 16, 16);
  Put24(src, 1, 0, 17, 17, 17);
  Put24(src, 2, 0, 255, 255, 254);
  Put24(src, 3, 0, 255, 255, 255);
  dst.SetSize(4, 1, 8, 0);
  GreyRampQuantize(dst, src, 255, true);
  EXPECT_EQ(dst.GetPixelIndex(0, 1), 17);
  EXPECT_EQ(dst.ColourTable[200].rgbGreen, 200);
  GreyRampQuantize(dst, src, 15, false);
  EXPECT_EQ(dst.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(dst.GetPixelIndex(0, 1), 1);
  EXPECT_EQ(dst.ColourTable[1].rgbRed, 17);
  // Only white reaches the last entry.
  GreyRampQuantize(dst, src, 1, false);
  EXPECT_EQ(dst.GetPixelIndex(0, 2), 0);
  EXPECT_EQ(dst.GetPixelIndex(0, 3), 1);
  GreyRampQuantize(dst, src, 0, true);
  EXPECT_EQ(Indexes(dst), std::set<uint8_t>{0});
  // Greyscale mode to 4 bits with lastIndex 255 works with 15.
  TFastDIB d4;
  d4.SetSize(4, 1, 4, 0);
  QuantizeFastDIB(d4, src, true, false, 255);
  EXPECT_EQ(d4.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(d4.GetPixelIndex(0, 1), 1);
  EXPECT_EQ(d4.ColourTable[15].rgbRed, 255);
}

TEST(FastDIB, DispatchKeepsFewColoursExactly) {
  // 256 distinct colours: ConvertTo8, in order of first appearance.
  TFastDIB src, dst;
  src.SetSize(16, 16, 24, 0);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) Put24(src, x, y, static_cast<uint8_t>(16 * y + x), static_cast<uint8_t>(x), 7);
  dst.SetSize(16, 16, 8, 0);
  QuantizeFastDIB(dst, src, false, false, 255);
  EXPECT_EQ(dst.GetPixelIndex(15, 15), 255);
  EXPECT_EQ(dst.ColourTable[255].rgbRed, 255);
  EXPECT_EQ(dst.ColourTable[17].rgbRed, 17);
  // More than 16 colours to 4 bits: at most 16 boxes.
  TFastDIB d4;
  d4.SetSize(16, 16, 4, 0);
  QuantizeFastDIB(d4, src, false, true, 15);
  EXPECT_LE(Indexes(d4).size(), 16u);
  EXPECT_GT(Indexes(d4).size(), 4u);
  // Three or more colours to 1 bit: both colours of a two-box cut survive.
  TFastDIB d1;
  d1.SetSize(16, 16, 1, 0);
  QuantizeFastDIB(d1, src, false, false, 255);
  EXPECT_EQ(Indexes(d1).size(), 2u);
  // 16-bit with dither: rounding to nearest.
  TFastDIB d16;
  d16.SetSize(16, 16, 16, 565);
  Put24(src, 0, 0, 255, 255, 255);
  QuantizeFastDIB(d16, src, false, true, 0);
  EXPECT_EQ(d16.Row(0)[0] | (d16.Row(0)[1] << 8), 0xFFFF);
}

TEST(FastDIB, ConvertTo24From16HasNoBitReplication) {
  TFastDIB src, dst;
  src.SetSize(1, 1, 16, 565);
  src.Row(0)[0] = 0xFF;
  src.Row(0)[1] = 0xFF;
  dst.SetSize(1, 1, 24, 0);
  ConvertTo24(dst, src);
  EXPECT_EQ(dst.Row(0)[0], 0xF8);
  EXPECT_EQ(dst.Row(0)[1], 0xFC);
  EXPECT_EQ(dst.Row(0)[2], 0xF8);
  // Greyscale with a 16-bit destination is the plain conversion.
  TFastDIB back;
  back.SetSize(1, 1, 16, 565);
  QuantizeFastDIB(back, dst, true, false, 255);
  EXPECT_EQ(back.Row(0)[0] | (back.Row(0)[1] << 8), 0xFFFF);
}

}  // namespace
}  // namespace vesk
