// Loading surfaces from BMP files and streams, telling formats apart by
// their first bytes, and saving as 24-bit BMP.
#include <gtest/gtest.h>
#include <zlib.h>

#include "imaging/dib.h"
#include "imaging/dibx.h"
#include "platform/streams.h"
#include "support/deflate.h"
#include "support/picturefiles.h"
#include "support/testing.h"

namespace vesk {
namespace {

// Colours that survive 24 -> 5-6-5 -> 24 bits through a device context.
uint32_t Exact565(uint8_t r, uint8_t g, uint8_t b) {
  return test::WidenChannel(r >> 3, 5) << 16 | test::WidenChannel(g >> 2, 6) << 8 | test::WidenChannel(b >> 3, 5);
}

void PutBE(std::string& s, uint32_t v) {
  for (int k = 24; k >= 0; k -= 8) s += static_cast<char>((v >> k) & 0xFF);
}

void Chunk(std::string& png, const char* type, const std::string& data) {
  PutBE(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  PutBE(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A 3 x 2 truecolour PNG, every pixel (r, g, b).
std::string SmallPng(uint8_t r, uint8_t g, uint8_t b) {
  std::string png = "\x89PNG\r\n\x1a\n", ihdr;
  PutBE(ihdr, 3);
  PutBE(ihdr, 2);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  std::string raw;
  for (int y = 0; y < 2; ++y) {
    raw += '\0';
    for (int x = 0; x < 3; ++x) raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  }
  Chunk(png, "IDAT", test::Compress(raw));
  Chunk(png, "IEND", "");
  return png;
}

std::string Picture40x30() {
  TDIB dib;
  dib.SetSize(40, 30, 24);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x)
      dib.SetPixel(x, y, Exact565(static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8),
                                  static_cast<uint8_t>((x + y) * 3)));
  TMemoryStream ms;
  dib.SaveToStream(ms);
  return std::string(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.GetSize()));
}

TEST(DIBXLoad, Bmp24IntoSixteenBitsAndBack) {
  std::string dir = test::MakeTempDir("dibx_load");
  std::string bmp = Picture40x30();
  test::WriteFile(dir + "/pic.BMP", bmp);
  TDIBX s;
  s.SetSize(2, 2, 16);
  s.LoadFromFile(dir + "/pic.BMP");
  EXPECT_EQ(s.GetBitCount(), 16);
  EXPECT_EQ(s.GetWidth(), 40);
  EXPECT_EQ(s.GetHeight(), 30);
  s.SaveToFile(dir + "/out.bmp");
  TDIB back, orig;
  back.LoadFromFile(dir + "/out.bmp");
  TMemoryStream ms;
  ms.Write(bmp.data(), bmp.size());
  ms.SetPosition(0);
  orig.LoadFromStream(ms);
  ASSERT_EQ(back.GetBitCount(), 24);
  ASSERT_EQ(back.GetWidth(), 40);
  ASSERT_EQ(back.GetHeight(), 30);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(back.GetPixel(x, y), orig.GetPixel(x, y)) << x << "," << y;
  // A 15-bit surface saves a 24-bit BMP too; other extensions write nothing.
  s.SetBitCount(15);
  s.SaveToFile(dir + "/out15.bmp");
  s.SaveToFile(dir + "/out15.png");
  TDIB b15;
  b15.LoadFromFile(dir + "/out15.bmp");
  EXPECT_EQ(b15.GetBitCount(), 24);
  EXPECT_EQ(b15.GetWidth(), 40);
  EXPECT_FALSE(FileExists(dir + "/out15.png"));
}

TEST(DIBXLoad, FileNamesAndMissingFiles) {
  std::string dir = test::MakeTempDir("dibx_load_names");
  test::WriteFile(dir + "/pic.png", Picture40x30());
  TDIBX s;
  s.SetSize(3, 3, 32);
  s.LoadFromFile(dir + "/pic.png");  // only ".bmp" names are read
  s.LoadFromFile(dir + "/missing.bmp");
  EXPECT_EQ(s.GetWidth(), 3);
}

TEST(DIBXLoad, StreamsByMagic) {
  struct Case {
    std::string bytes;
    bool raises;
  } cases[] = {
      {"B", false},                           // one byte: nothing
      {"", false},                            // empty: nothing
      {"GIF89a", false},                      // unknown: nothing
      {"QuibX1....", true},                   // layered image reader
      {"BMPNG damaged bitmap header", true},  // "BM" wins over "PNG" at 1..3
  };
  for (const Case& c : cases) {
    TDIBX s;
    s.SetSize(3, 3, 24);
    TMemoryStream ms;
    ms.Write(c.bytes.data(), c.bytes.size());
    if (c.raises)
      EXPECT_THROW(s.LoadFromStream(&ms), Exception) << c.bytes;
    else
      EXPECT_NO_THROW(s.LoadFromStream(&ms)) << c.bytes;
    EXPECT_EQ(s.GetWidth(), 3);
  }
  TDIBX s;
  s.LoadFromStream(nullptr);
  std::string bmp = Picture40x30();
  TBorrowedMemoryStream bs(bmp.data(), bmp.size());
  s.SetSize(1, 1, 32);
  s.LoadFromStream(&bs);
  EXPECT_EQ(s.GetWidth(), 40);
  EXPECT_EQ(s.GetBitCount(), 32);
  EXPECT_EQ(s.GetPixel(0, 0), static_cast<int32_t>(Exact565(0, 0, 0)));
  // A PNG reaches the surface through the PNG reader; the surface keeps 16 bits.
  std::string png = SmallPng(255, 0, 0);
  TBorrowedMemoryStream ps(png.data(), png.size());
  TDIBX p;
  p.SetSize(1, 1, 16);
  p.LoadFromStream(&ps);
  EXPECT_EQ(p.GetWidth(), 3);
  EXPECT_EQ(p.GetHeight(), 2);
  EXPECT_EQ(p.GetBitCount(), 16);
  EXPECT_EQ(p.GetPixel(2, 1), 0xF800);
}

// The 16-bit sample pictures (bmp16pictures.film): bands of four rows, red,
// green, blue and grey ramps whose pixel x holds x (5-6-5 red and blue
// x / 2). A surface of 24 or 32 bits loads every channel value widened as a
// device context widens it.
TEST(DIBXLoad, SixteenBitBmpWidensAsADeviceContextDoes) {
  const struct {
    const char* name;
    int32_t width, greenBits;
  } files[] = {{"bmp16-555.bmp", 32, 5}, {"bmp16-565.bmp", 64, 6}};
  for (const auto& f : files)
    for (int32_t bits : {24, 32}) {
      SCOPED_TRACE(testing::Message() << f.name << " into " << bits << " bits");
      const std::string bmp = test::ReadFile(test::DataDir() + "/films/media/" + f.name);
      TBorrowedMemoryStream stream(bmp.data(), bmp.size());
      TDIBX s;
      s.SetSize(1, 1, bits);
      s.LoadFromStream(&stream);
      ASSERT_EQ(s.GetWidth(), f.width);
      ASSERT_EQ(s.GetHeight(), 16);
      ASSERT_EQ(s.GetBitCount(), bits);
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < f.width; ++x)
          ASSERT_EQ(static_cast<uint32_t>(s.GetPixel(x, y)) & 0xFFFFFF, test::Bmp16MediaRgb(x, y, f.greenBits))
              << x << "," << y;
    }
}

}  // namespace
}  // namespace vesk
