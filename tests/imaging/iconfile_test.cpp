// Icon and cursor files: our own round trips, the directory layout, the
// AND mask, bad directories, and files written by ImageMagick.
#include "imaging/iconfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/dibsfc.h"
#include "platform/streams.h"
#include "support/imagemagick.h"

namespace vesk {
namespace {

// Writes the surface as an icon or cursor file into memory and returns its bytes as a string,
// which the tests read, patch and cut.
std::string WriteIco(TDIBSurface& s, bool cursor, TPoint hot, bool alpha, TDIBSurface* mask, int32_t key) {
  TMemoryStream m;
  WriteIcon(s, m, cursor, hot, alpha, mask, key);
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

// Reads an icon file from the string through SelectIconImage; t goes in as the colour for
// transparent pixels and comes back changed, and ask lets a chooser pick among several images.
void ReadIco(const std::string& bytes, TDIBSurface& s, TSaveOption& o, bool wantAlpha, int32_t& t, bool ask = false) {
  TBorrowedMemoryStream m(bytes.data(), bytes.size());
  SelectIconImage(s, m, false, o, wantAlpha, t, ask);
}

// An 8-bit grey picture filled with v, used as a mask: 255 leaves a pixel shown and 0 masks it.
void Grey8(TDIBSurface& m, int32_t w, int32_t h, uint8_t v) {
  m.ColorTable() = GreyColorTable();
  m.SetSize(w, h, 8);
  m.FillRect(m.GetBoundsRect(), v);
}

TEST(Icon, DirectoryAndCursorFields) {
  TDIBSurface s;
  s.SetSize(16, 8, 24);
  s.FillRect(s.GetBoundsRect(), 0x336699);
  std::string ico = WriteIco(s, false, TPoint{3, 4}, false, nullptr, -1);
  // Reserved word 0, type 1 for an icon and one image; the 16-byte directory entry follows at
  // offset 6.
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
  const uint8_t* e = reinterpret_cast<const uint8_t*>(ico.data()) + 6;
  EXPECT_EQ(e[0], 16);
  EXPECT_EQ(e[1], 8);
  EXPECT_EQ(e[6], 24);
  // The image data starts at 22, right after the 6-byte header and the single 16-byte entry.
  EXPECT_EQ(e[12], 22);
  // At offset 22 the bitmap header begins with its size, 40; its height field counts the colour
  // rows and the AND mask rows together.
  EXPECT_EQ(static_cast<uint8_t>(ico[22]), 40);
  EXPECT_EQ(static_cast<uint8_t>(ico[22 + 8]), 16);  // twice the height
  // Three bytes of the little-endian image size suffice here; with the 22 header bytes they give
  // the whole file length.
  uint32_t bytes = e[8] | (e[9] << 8) | (e[10] << 16);
  EXPECT_EQ(bytes + 22, ico.size());
  // ".CUR" in capitals is a cursor: type 2, hot spot in planes and bit count.
  EXPECT_TRUE(IsCursorExtension(".CUR"));
  EXPECT_FALSE(IsCursorExtension(".ICO"));
  EXPECT_FALSE(IsCursorExtension("ico"));
  std::string path = test::TempFile("cursor.CUR");
  // The cursor type comes from the path's extension, since no argument asks for it.
  s.SaveToFileEx(path, -1, TPoint{3, 4}, false, false, nullptr);
  TMemoryStream f;
  f.LoadFromFile(path);
  EXPECT_EQ(f.Memory()[2], 2);
  EXPECT_EQ(f.Memory()[6 + 4], 3);
  EXPECT_EQ(f.Memory()[6 + 6], 4);
  TDIBSurface back;
  int32_t t = 0;
  TSaveOption o;
  back.LoadFromFileEx(path, t, o, false);
  EXPECT_EQ(o.HotSpot, (TPoint{3, 4}));
  EXPECT_EQ(back.GetPixel(5, 5), 0x336699u);
}

TEST(Icon, OwnFilesReadBackIdentical) {
  for (int32_t bits : {1, 4, 8, 24}) {
    TDIBSurface s, back;
    s.SetSize(9, 5, bits);
    // Up to 256 table entries are set; the 24-bit picture runs the same 256 steps, since std::min
    // caps the shift at 8.
    for (int32_t i = 0; i < (1 << std::min(bits, 8)); ++i)
      s.ColorTable()[static_cast<size_t>(i)] = RGBQuadOf(uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7));
    s.UpdatePalette();
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 9; ++x) s.SetPixel(x, y, bits == 24 ? uint32_t(x * 0x010203 + y * 0x300000) : uint32_t((x + y) % (bits == 1 ? 2 : 3)));
    std::string ico = WriteIco(s, false, TPoint{}, false, nullptr, -1);
    // t starts as green and comes back -1, since a file written without a mask has no transparent
    // pixel.
    int32_t t = 0x00FF00;
    TSaveOption o;
    ReadIco(ico, back, o, true, t);
    EXPECT_EQ(t, -1);
    ASSERT_EQ(back.GetBitCount(), bits);
    // With wantAlpha true the read keeps a mask even when, as here, every pixel is opaque, 255.
    ASSERT_NE(back.GetMask(), nullptr);
    EXPECT_EQ(back.GetMask()->GetPixel(8, 4), 255u);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(back.GetPixel(x, y), s.GetPixel(x, y)) << bits;
  }
}

TEST(Icon, MasksAndKeys) {
  // A 24-bit picture with a mask, without alpha: masked pixels black,
  // and read back with the mask kept.
  TDIBSurface s, mask, back;
  s.SetSize(4, 2, 24);
  s.FillRect(s.GetBoundsRect(), 0x8090A0);
  Grey8(mask, 4, 2, 255);
  mask.SetPixel(1, 0, 0);
  std::string ico = WriteIco(s, false, TPoint{}, false, &mask, -1);
  int32_t t = 0;
  TSaveOption o;
  ReadIco(ico, back, o, true, t);
  EXPECT_EQ(back.GetPixel(1, 0), 0u);
  EXPECT_EQ(back.GetMask()->GetPixel(1, 0), 0u);
  EXPECT_EQ(back.GetMask()->GetPixel(2, 0), 255u);
  // Without KeepMask the AND pixels take the colour passed in.
  t = 0x0000FF;  // red, as 0x00BBGGRR
  ReadIco(ico, back, o, false, t);
  EXPECT_EQ(back.GetMask(), nullptr);
  // The red passed in comes back in the surface's pixel order, 0xFF0000, the value the masked
  // pixel now holds.
  EXPECT_EQ(t, 0xFF0000);
  EXPECT_EQ(back.GetPixel(1, 0), 0xFF0000u);
  // With alpha: 32 bits, the mask as fourth bytes, read back into the mask.
  mask.SetPixel(2, 1, 77);
  std::string a = WriteIco(s, false, TPoint{}, true, &mask, -1);
  // Asking for alpha writes 32 bits per pixel, seen in the entry's bit-count field.
  EXPECT_EQ(static_cast<uint8_t>(a[6 + 6]), 32);
  ReadIco(a, back, o, true, t);
  // The read splits the 32-bit image into a 24-bit picture and a mask, keeping the partial value
  // 77.
  EXPECT_EQ(back.GetBitCount(), 24);
  EXPECT_EQ(back.GetMask()->GetPixel(2, 1), 77u);
  EXPECT_EQ(back.GetMask()->GetPixel(1, 0), 0u);
  EXPECT_EQ(back.GetPixel(0, 0), 0x8090A0u);
  // A 4-bit icon with an unused index: transparent pixels get that index
  // and the colour asked for.
  TDIBSurface p4;
  p4.SetSize(4, 2, 4);
  p4.FillRect(p4.GetBoundsRect(), 1);
  p4.SetPixel(3, 1, 2);
  // Index 2 is the key: pixel (3, 1) becomes transparent, and index 0, which no pixel uses, is
  // free to take its place.
  std::string k = WriteIco(p4, false, TPoint{}, false, nullptr, 2);
  t = 0x00FF00;
  ReadIco(k, back, o, false, t);
  // t comes back as index 0, which now holds the green asked for; the keyed pixel reads 0 while
  // the rest keep index 1.
  EXPECT_EQ(t, 0);
  EXPECT_EQ(back.GetPixel(3, 1), 0u);
  EXPECT_EQ(back.ColorTable()[0].rgbGreen, 255);
  EXPECT_EQ(back.GetPixel(0, 0), 1u);
}

// Joins two single-image files into one with two directory entries: the first image's data starts
// at 6 + 2 x 16 = 38 and the second's right after it, the first file's size less 22; each offset
// goes into its entry's field at byte 12.
std::string TwoImages(TDIBSurface& a, TDIBSurface& b) {
  std::string one = WriteIco(a, false, TPoint{}, false, nullptr, -1);
  std::string two = WriteIco(b, false, TPoint{}, false, nullptr, -1);
  std::string dir = std::string("\0\0\1\0\2\0", 6) + one.substr(6, 16) + two.substr(6, 16);
  uint32_t off1 = 38, off2 = 38 + static_cast<uint32_t>(one.size() - 22);
  std::memcpy(&dir[6 + 12], &off1, 4);
  std::memcpy(&dir[22 + 12], &off2, 4);
  return dir + one.substr(22) + two.substr(22);
}

TEST(Icon, SeveralImagesTakeTheFirstUnlessAsked) {
  TDIBSurface a, b, back;
  a.SetSize(2, 2, 24);
  a.FillRect(a.GetBoundsRect(), 0x111111);
  b.SetSize(3, 3, 24);
  b.FillRect(b.GetBoundsRect(), 0x222222);
  std::string two = TwoImages(a, b);
  int32_t t = 0;
  TSaveOption o;
  o.IconIndex = 5;
  // With no chooser installed the first image is read and the index 5 asked for becomes 0.
  ReadIco(two, back, o, false, t, true);  // nobody installed a chooser
  EXPECT_EQ(o.IconIndex, 0);
  EXPECT_EQ(back.GetWidth(), 2);
  std::vector<std::string> seen;
  // The chooser gets one line per image and returns the index to read.
  SetIconChooser([&](const std::vector<std::string>& rows) {
    seen = rows;
    return 1;
  });
  ReadIco(two, back, o, false, t, true);
  // The chooser is set for the whole program, so it is removed at once to keep later reads from
  // calling this lambda.
  SetIconChooser(nullptr);
  EXPECT_EQ(o.IconIndex, 1);
  EXPECT_EQ(back.GetWidth(), 3);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "002 : 3 x 3  24 bpp");
}

TEST(Icon, BadDirectoriesAreErrors) {
  TDIBSurface s;
  s.SetSize(2, 2, 8);
  std::string good = WriteIco(s, false, TPoint{}, false, nullptr, -1);
  // Copies the good file and overwrites bytes from the given offset on.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  auto fails = [&](const std::string& f) {
    TDIBSurface d;
    int32_t t = 0;
    TSaveOption o;
    EXPECT_ANY_THROW(ReadIco(f, d, o, false, t));
  };
  fails(with(4, std::string("\0\0", 2)));                    // no images
  fails(with(22, std::string("\x28\x01\0\0", 4)));           // header size 296
  fails(with(22, std::string("\x89PNG", 4)));                // PNG-compressed
  fails(with(22 + 32, std::string("\x01\x01\0\0", 4)));      // 257 colours
  fails(with(6 + 12, std::string("\xF0\xFF\0\0", 4)));       // offset past the end
  fails(good.substr(0, good.size() - 4));                    // AND mask cut off
  // A file that ends after the first four header bytes is also refused.
  fails(std::string("\0\0\1\0", 4));
}

TEST(Icon, ImageMagickFilesReadCorrectly) {
  if (!test::HaveConvert()) GTEST_SKIP() << "imagemagick not installed";
  std::string src = test::TempFile("ico_src.png");
  // A 16 x 16 red picture with a transparent top-left quarter.
  ASSERT_TRUE(test::RunConvert("-size 16x16 xc:'#FF2010' -alpha set -region 8x8+0+0 -alpha transparent +region PNG32:" + src));
  // ImageMagick keeps transparency in 32-bit icons only; the paletted ones
  // are written from the opaque picture.
  struct Case { const char* args; bool alpha; };
  // Pixel (12, 12) lies in the opaque part, which must read back as FF2010 in every case; pixel
  // (2, 2) lies in the quarter made transparent.
  for (const Case& c : {Case{"-type TrueColorAlpha", true}, Case{"-alpha off -colors 16", false},
                        Case{"-alpha off -type Palette", false}, Case{"-alpha off -colors 2", false},
                        Case{"-alpha off -type TrueColor", false}}) {
    std::string out = test::TempFile("im.ico");
    ASSERT_TRUE(test::RunConvert(src + " " + c.args + " ICO:" + out)) << c.args;
    TDIBSurface s;
    int32_t t = 0;
    TSaveOption o;
    s.LoadFromFileEx(out, t, o, true);
    ASSERT_EQ(s.GetWidth(), 16) << c.args;
    ASSERT_EQ(s.GetHeight(), 16);
    uint8_t r, g, b;
    s.UnpackPixel(s.GetPixel(12, 12), false, r, g, b);
    EXPECT_EQ(r, 0xFF) << c.args;
    EXPECT_EQ(g, 0x20);
    EXPECT_EQ(b, 0x10);
    ASSERT_NE(s.GetMask(), nullptr);
    EXPECT_EQ(s.GetMask()->GetPixel(2, 2), c.alpha ? 0u : 255u) << c.args;
    EXPECT_EQ(s.GetMask()->GetPixel(12, 12), 255u) << c.args;
  }
}

}  // namespace
}  // namespace vesk
