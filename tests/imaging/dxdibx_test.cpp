// The DirectDraw drawing surface, on DirectDraw objects the test creates
// (Windows builds; run under wine64). Natively the class does not exist.
#include <gtest/gtest.h>

#include <cstring>

#ifdef _WIN32
// Our headers first: windows.h turns the bitmap constants into macros.
#include "imaging/dxdibx.h"

#include <windows.h>
#include <ddraw.h>
#endif

namespace vesk {
namespace {

#ifdef _WIN32

class DxDIBX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd_, nullptr), DD_OK);
    ASSERT_EQ(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    display_.DDraw = dd_;
    DxDisplay = &display_;
  }
  void TearDown() override {
    DxDisplay = nullptr;
    if (dd_) dd_->Release();
  }
  IDirectDraw* dd_ = nullptr;
  TDxDisplay display_;
};

TEST_F(DxDIBX, EightBitSurfaceAndPalette) {
  TDxDIBX s;
  EXPECT_TRUE(s.IsEmpty());
  s.SetSize(16, 8, 8);
  EXPECT_FALSE(s.IsEmpty());
  EXPECT_EQ(s.GetBitCount(), 8);
  EXPECT_EQ(s.GetWidth(), 16);
  EXPECT_EQ(s.GetHeight(), 8);
  EXPECT_GE(s.GetPitch(), 16);
  // Black entries at first; DirectDraw keeps entry 255 of a palette made
  // without DDPCAPS_ALLOW256 white.
  vesk::RGBQUAD entries[256];
  std::memset(entries, 0x55, sizeof entries);
  s.GetPalette(entries);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(entries[i].rgbRed | entries[i].rgbGreen | entries[i].rgbBlue, 0) << i;
  // Red and blue change places between colour-table and palette order.
  vesk::RGBQUAD in[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
  s.SetPaletteRange(in, 5, 2);
  vesk::RGBQUAD out[2] = {};
  s.GetPaletteRange(out, 5, 2);
  EXPECT_EQ(out[1].rgbBlue, 40);
  EXPECT_EQ(out[1].rgbRed, 60);
  // One-pixel writes and reads lock the pixel's rectangle.
  s.SetPixel(3, 2, 6);
  EXPECT_EQ(s.GetPixel(3, 2), 6);
  EXPECT_EQ(s.GetPixel(2, 2), 0);
  s.ReleaseSurface();
  EXPECT_TRUE(s.IsEmpty());
}

TEST_F(DxDIBX, TrueColourDrawsThroughLock) {
  TDxDIBX s;
  s.SetSize(20, 10, 32);
  int32_t bits = s.GetBitCount();
  ASSERT_TRUE(bits == 16 || bits == 24 || bits == 32) << bits;
  vesk::RGBQUAD entries[256] = {};
  entries[0].rgbRed = 77;
  s.GetPalette(entries);  // no palette: nothing read
  EXPECT_EQ(entries[0].rgbRed, 77);
  EXPECT_EQ(s.ColorToPixel(-1), -1);
  int32_t red = s.ColorToPixel(0x0000FF);
  EXPECT_EQ(static_cast<uint32_t>(red) & s.GetRedMask(), s.GetRedMask());
  EXPECT_EQ(static_cast<uint32_t>(red) & (s.GetGreenMask() | s.GetBlueMask()), 0u);
  EXPECT_EQ(s.GetRedShift(), bits == 16 ? 11 : 16);
  // The colour test leaves pixel (0, 0) as it was.
  s.SetPixel(0, 0, 0x123);
  for (int32_t i = 0; i < 17; ++i) s.ColorToPixel(0x010101 * i);
  EXPECT_EQ(s.GetPixel(0, 0), 0x123);
  // Inherited drawing operations work through Lock.
  s.Clear(0);
  s.FillRect(Rect(2, 3, 5, 4), red);
  EXPECT_EQ(s.GetPixel(2, 3), red);
  EXPECT_EQ(s.GetPixel(4, 3), red);
  EXPECT_EQ(s.GetPixel(5, 3), 0);
  EXPECT_EQ(s.GetPixel(2, 4), 0);
  EXPECT_NE(s.SurfaceDC(), 0u);
  s.ReleaseDC();
}

TEST_F(DxDIBX, DirectDraw7AndNoDisplay) {
  IDirectDraw7* dd7 = nullptr;
  ASSERT_EQ(dd_->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void**>(&dd7)), DD_OK);
  TDxDisplay only7;
  only7.DDraw7 = dd7;
  DxDisplay = &only7;
  {
    TDxDIBX s;
    s.SetSize(4, 4, 8);
    EXPECT_EQ(s.GetBitCount(), 8);
    s.SetPixel(1, 1, 200);
    EXPECT_EQ(s.GetPixel(1, 1), 200);
  }
  dd7->Release();
  // Without a display object the surface stays empty.
  DxDisplay = nullptr;
  TDxDIBX none;
  none.SetSize(4, 4, 32);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.Lock(0, 0), nullptr);
}

#else

TEST(DxDIBX, WindowsBuildsOnly) { GTEST_SKIP() << "DirectDraw surfaces exist in the Windows builds"; }

#endif

}  // namespace
}  // namespace vesk
