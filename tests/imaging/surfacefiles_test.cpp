// Loading and saving a bitmap surface by extension: BMP with alpha.
#include "imaging/surfacefiles.h"

#include <gtest/gtest.h>

#include "imaging/dibsfc.h"
#include "support/imagemagick.h"

namespace vesk {
namespace {

TEST(SurfaceFiles, BmpAlphaTravelsAsTheMask) {
  TDIBSurface s, mask;
  s.SetSize(5, 3, 24);
  s.FillRect(s.GetBoundsRect(), 0x204060);
  mask.ColorTable() = GreyColorTable();
  mask.SetSize(5, 3, 8);
  mask.FillRect(mask.GetBoundsRect(), 255);
  mask.SetPixel(4, 2, 9);
  std::string path = test::TempFile("alpha.bmp");
  s.SaveToFileEx(path, -1, TPoint{}, false, false, &mask);

  TDIBSurface back;
  int32_t t = 0;
  TSaveOption o;
  back.LoadFromFileEx(path, t, o, true);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(o.BmpAlpha, 1);
  EXPECT_EQ(back.GetBitCount(), 24);
  EXPECT_EQ(back.GetPixel(4, 2), 0x204060u);
  ASSERT_NE(back.GetMask(), nullptr);
  EXPECT_EQ(back.GetMask()->GetPixel(4, 2), 9u);
  EXPECT_EQ(back.GetMask()->GetPixel(0, 0), 255u);
  // Without WantAlpha the picture stays 32 bits and has no mask.
  TSaveOption o2;
  back.LoadFromFileEx(path, t, o2, false);
  EXPECT_EQ(o2.BmpAlpha, 0);
  EXPECT_EQ(back.GetBitCount(), 32);
  EXPECT_EQ(back.GetMask(), nullptr);
  // The plain save by extension writes a BMP without a mask.
  s.SaveToFile(path);
  back.LoadFromFile(path);
  EXPECT_EQ(back.GetBitCount(), 24);
}

}  // namespace
}  // namespace vesk
