// Pictures through the drawing surfaces' loader, in process and through the
// converter tool: what a 32-bit surface loads is written as a 24-bit BMP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/vrfiles.h"
#include "formats/pngwriter.h"
#include "formats/rudedi.h"
#include "imaging/dib.h"
#include "imaging/dibx.h"
#include "platform/streams.h"
#include "support/testing.h"

namespace vesk {
namespace {

// Builds a picture of the given size and bit count whose palette and bytes come from a seeded
// generator. The same seed always gives the same picture, so the source can be compared with what
// a surface loads.
std::unique_ptr<TDIB> Picture(int w, int h, int bits, uint32_t seed) {
  auto d = std::make_unique<TDIB>();
  TColorTable t{};
  uint32_t s = seed;
  // Each call advances s as s * 134775813 + 1, wrapping modulo 2^32, and returns the top byte of
  // the new s. The comma expression assigns first and then yields that byte.
  auto next = [&] { return s = s * 134775813u + 1, uint8_t(s >> 24); };
  for (auto& q : t) q = RGBQuadOf(next(), next(), next());
  d->ColorTable() = t;
  d->SetSize(w, h, bits);
  for (int y = 0; y < h; ++y) {
    uint8_t* line = d->GetScanLine(y);
    // Every byte of the scan line is filled, as GetWidthBytes gives it, so any padding past the
    // last pixel gets generated bytes too.
    for (int i = 0; i < d->GetWidthBytes(); ++i) line[i] = next();
  }
  return d;
}

// The picture's colour at (x, y) as 0x00RRGGBB.
uint32_t RGBAt(TDIB& d, int x, int y) {
  // At 8 bits or fewer the pixel is a palette index, turned into colour through the table. For
  // example, index 5 with red 0x12, green 0x34 and blue 0x56 gives 0x123456. Deeper pictures keep
  // only their low 24 bits.
  uint32_t p = d.GetPixel(x, y);
  if (d.GetBitCount() <= 8) {
    const RGBQUAD& q = d.ColorTable()[p];
    return uint32_t(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue;
  }
  return p & 0xFFFFFF;
}

// Writes the image, and alpha if it is not null, with a fixed filter mode and no current time,
// then returns the path so that the caller can open the same file.
std::string WritePng(const std::string& path, TDIB& image, TDIB* alpha, int interlace) {
  TRUDEDIWriteStream w;
  w.UseCurrentTime = 0;
  w.Interlace = interlace;
  w.FilterMode = 0;
  w.AlphaBitmap = alpha;
  TFileStream f(path, fmCreate);
  w.SaveToStream(image, f);
  return path;
}

struct Case {
  int bits;
  int interlace;
  bool alpha;
};
// The cases cover bit counts 1, 4, 8 and 24, both interlace settings, and alpha with and without
// it. Alpha is only given with 8 and 24 bits.
const Case kCases[] = {{1, 0, false}, {4, 1, false}, {8, 0, true}, {24, 1, true}, {24, 0, false}};

TEST(PictureLoading, SurfaceLoadsPngAsTheDecodedPicture) {
  std::string dir = test::MakeTempDir("png-surface");
  for (const Case& c : kCases) {
    // The seed depends on bits and interlace, so the two 24-bit cases differ: 72 without interlace
    // and 73 with it.
    auto src = Picture(17, 9, c.bits, uint32_t(c.bits * 3 + c.interlace));
    auto alpha = Picture(17, 9, 8, 5);
    std::string path = WritePng(dir + "p.png", *src, c.alpha ? alpha.get() : nullptr, c.interlace);
    TFileStream in(path, fmOpenRead);
    TDIBX surface;
    // The surface asks for 32 bits before loading, and the test expects the depth to stay 32
    // afterwards. Only the low 24 bits of each pixel are compared, so the top byte is free.
    surface.SetBitCount(32);
    surface.LoadFromStream(&in);
    ASSERT_EQ(surface.GetWidth(), 17);
    ASSERT_EQ(surface.GetHeight(), 9);
    EXPECT_EQ(surface.GetBitCount(), 32);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 17; ++x)
        ASSERT_EQ(uint32_t(surface.GetPixel(x, y)) & 0xFFFFFF, RGBAt(*src, x, y)) << c.bits;
  }
  // Damaged PNG data passes the reader's error to the caller.
  TMemoryStream bad;
  bad.WriteBuffer("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\1\0\0\0\1\x08\x01\0\0\0", 29);
  TDIBX surface;
  EXPECT_THROW(surface.LoadFromStream(&bad), ERUDEDI);
}

TEST(PictureLoading, SurfaceLoadsPngNamedRelativeToTheFilm) {
  // dir/Film holds the film, dir/Img/P.PNG the picture it names as "..\img\p.png".
  std::string dir = test::MakeTempDir("png-film");
  // Takes the separator from the temp dir's last character, which the code here treats as a
  // separator because it appends names straight to dir, so the nested paths match whatever
  // MakeTempDir uses.
  std::string sep(1, dir.back());
  std::filesystem::create_directories(dir + "Film");
  std::filesystem::create_directories(dir + "Img");
  auto src = Picture(31, 5, 8, 12);
  WritePng(dir + "Img" + sep + "P.PNG", *src, nullptr, 1);
  TVrFileManager files(std::vector<std::string>{});
  files.SetBaseDir(dir + "Film");
  TMemoryStream stream;
  files.OpenMediaFile(stream, "..\\img\\p.png");
  TDIBX surface;
  // At 16 bits only the size and depth are checked. The exact colours are checked by a second,
  // 32-bit load from the same stream.
  surface.SetBitCount(16);
  surface.LoadFromStream(&stream);
  ASSERT_EQ(surface.GetWidth(), 31);
  ASSERT_EQ(surface.GetHeight(), 5);
  EXPECT_EQ(surface.GetBitCount(), 16);
  TDIBX exact;
  exact.SetBitCount(32);
  // The first load has consumed the stream, so it has to be rewound before the 32-bit load.
  stream.SetPosition(0);
  exact.LoadFromStream(&stream);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 31; ++x) ASSERT_EQ(uint32_t(exact.GetPixel(x, y)) & 0xFFFFFF, RGBAt(*src, x, y));
}

#ifdef VESK_PICTCONV
int RunTool(const std::string& in, const std::string& out) {
  // Quotes the tool path and both arguments so that paths with spaces reach the tool as single
  // arguments. Standard error is discarded.
  std::string cmd = std::string("\"") + VESK_PICTCONV + "\" \"" + in + "\" \"" + out + "\" 2>/dev/null";
  return std::system(cmd.c_str());
}

TEST(PictureConverter, WritesWhatTheSurfaceLoadsAs24BitBmp) {
  std::string dir = test::MakeTempDir("pictconv");
  for (const Case& c : kCases) {
    auto src = Picture(23, 11, c.bits, uint32_t(c.bits + 40));
    auto alpha = Picture(23, 11, 8, 9);
    std::string png = WritePng(dir + "in.png", *src, c.alpha ? alpha.get() : nullptr, c.interlace);
    ASSERT_EQ(RunTool(png, dir + "out.bmp"), 0);
    TDIB bmp;
    bmp.LoadFromFile(dir + "out.bmp");
    // The output is 24-bit whatever the input depth. Its GetPixel must equal the source's
    // 0x00RRGGBB.
    ASSERT_EQ(bmp.GetBitCount(), 24);
    ASSERT_EQ(bmp.GetWidth(), 23);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 23; ++x) ASSERT_EQ(bmp.GetPixel(x, y), RGBAt(*src, x, y)) << c.bits;
  }
  // A BMP goes through as well.
  auto pal = Picture(9, 4, 8, 77);
  // A palette BMP as input goes through the same tool.
  pal->SaveToFile(dir + "in.bmp");
  ASSERT_EQ(RunTool(dir + "in.bmp", dir + "out2.bmp"), 0);
  TDIB back;
  back.LoadFromFile(dir + "out2.bmp");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(back.GetPixel(x, y), RGBAt(*pal, x, y));
  // Anything else is refused without output.
  test::WriteFile(dir + "junk.png", "not a picture at all");
  // Unreadable input must give a non-zero exit status and leave no output file behind.
  EXPECT_NE(RunTool(dir + "junk.png", dir + "out3.bmp"), 0);
  EXPECT_FALSE(FileExists(dir + "out3.bmp"));
  std::string damaged = test::ReadFile(dir + "in.png");
  // Halving the earlier PNG cuts it inside its data. Only the exit status is checked for this
  // input.
  damaged.resize(damaged.size() / 2);
  test::WriteFile(dir + "cut.png", damaged);
  EXPECT_NE(RunTool(dir + "cut.png", dir + "out4.bmp"), 0);
}
#endif

}  // namespace
}  // namespace vesk
