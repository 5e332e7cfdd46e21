// TGA files: our own round trips, the packet layout, the footer, bad data,
// and files written by ImageMagick.
#include "imaging/tgafile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/dibsfc.h"
#include "platform/streams.h"
#include "support/imagemagick.h"

namespace vesk {
namespace {

std::string Write(TDIBSurface& s, int32_t transparent, bool rle, TDIBSurface* mask = nullptr) {
  TMemoryStream m;
  WriteTGA(s, m, transparent, rle, mask);
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

void Read(const std::string& bytes, TDIBSurface& s, int32_t& transparent, TSaveOption& o, bool alpha = false) {
  TBorrowedMemoryStream m(bytes.data(), bytes.size());
  ReadTGA(s, m, transparent, o, alpha);
}

void ExpectSame(TDIBSurface& a, TDIBSurface& b) {
  ASSERT_EQ(a.GetWidth(), b.GetWidth());
  ASSERT_EQ(a.GetHeight(), b.GetHeight());
  ASSERT_EQ(a.GetBitCount(), b.GetBitCount());
  for (int32_t y = 0; y < a.GetHeight(); ++y)
    for (int32_t x = 0; x < a.GetWidth(); ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
}

void Pattern(TDIBSurface& s, int32_t w, int32_t h, int32_t bits) {
  s.SetSize(w, h, bits);
  for (int32_t i = 0; i < 16; ++i) s.ColorTable()[static_cast<size_t>(i)] = RGBQuadOf(uint8_t(16 * i), uint8_t(255 - 16 * i), 9);
  s.UpdatePalette();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      s.SetPixel(x, y, bits <= 8 ? uint32_t((x / 3 + y) % (1 << std::min(bits, 4))) : s.PackPixel(uint8_t(x * 7), uint8_t(y * 13), uint8_t((x / 4) * 40)));
}

TEST(TGA, OwnFilesReadBackIdentical) {
  for (int32_t bits : {1, 4, 8, 15, 16, 24, 32})
    for (bool rle : {false, true}) {
      TDIBSurface s, back;
      Pattern(s, 13, 7, bits);
      int32_t key = bits == 32 || bits == 15 ? -1 : static_cast<int32_t>(s.GetPixel(2, 3));
      std::string file = Write(s, key, rle);
      int32_t t = 0;
      TSaveOption o;
      Read(file, back, t, o);
      EXPECT_EQ(o.TgaRle, rle ? 1 : 0);
      EXPECT_EQ(t, key) << bits;
      if (bits <= 4) {
        // 1- and 4-bit pictures go out as 8 bits, indexes and colours kept.
        ASSERT_EQ(back.GetBitCount(), 8);
        for (int32_t y = 0; y < 7; ++y)
          for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(back.GetPixel(x, y), s.GetPixel(x, y));
        EXPECT_EQ(back.ColorTable()[5].rgbRed, s.ColorTable()[5].rgbRed);
      } else if (bits == 16) {
        // The sixth green bit repeats the fifth's lowest (plain rows only).
        for (int32_t y = 0; y < 7; ++y)
          for (int32_t x = 0; x < 13; ++x) {
            uint32_t v = s.GetPixel(x, y);
            ASSERT_EQ(back.GetPixel(x, y), (v & ~0x20u) | (rle ? 0u : (v & 0x40u) >> 1));
          }
      } else if (bits == 15) {
        // Stored as 5-5-5 words of depth 16, read back as 5-6-5.
        ASSERT_EQ(back.GetBitCount(), 16);
        for (int32_t y = 0; y < 7; ++y)
          for (int32_t x = 0; x < 13; ++x) {
            uint8_t r1, g1, b1, r2, g2, b2;
            s.UnpackPixel(s.GetPixel(x, y), false, r1, g1, b1);
            back.UnpackPixel(back.GetPixel(x, y), false, r2, g2, b2);
            ASSERT_EQ(r1, r2);
            ASSERT_EQ(g1 & 0xF8, g2 & 0xF8);
            ASSERT_EQ(b1, b2);
          }
      } else {
        ExpectSame(s, back);
      }
    }
}

TEST(TGA, RunsOf300AndHeaderFields) {
  TDIBSurface s;
  s.SetSize(300, 1, 8);
  s.FillRect(s.GetBoundsRect(), 7);
  std::string f = Write(s, -1, true);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(f.data());
  EXPECT_EQ(p[1], 1);   // colour-mapped
  EXPECT_EQ(p[2], 9);   // RLE colour-mapped
  EXPECT_EQ(p[5] | (p[6] << 8), 256);
  EXPECT_EQ(p[7], 24);
  EXPECT_EQ(p[17], 0x20);
  size_t data = 18 + 256 * 3;
  EXPECT_EQ(p[data], 0xFF);
  EXPECT_EQ(p[data + 1], 7);
  EXPECT_EQ(p[data + 2], 0xFF);
  EXPECT_EQ(p[data + 4], 0xAB);
  EXPECT_EQ(f.substr(f.size() - 18), std::string("TRUEVISION-XFILE.") + '\0');
  // Raw runs between runs.
  TPxList l;
  for (uint32_t v : {1u, 2u, 3u, 3u, 4u}) {
    if (l.MatchesRun(v))
      l.ExtendRun();
    else
      l.AddRun(v);
  }
  bool run;
  int32_t n;
  ASSERT_TRUE(l.NextPacket(run, n));
  EXPECT_FALSE(run);
  EXPECT_EQ(n, 2);
  ASSERT_TRUE(l.NextPacket(run, n));
  EXPECT_TRUE(run);
  EXPECT_EQ(n, 2);
  ASSERT_TRUE(l.NextPacket(run, n));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(l.NextPacket(run, n));
}

TEST(TGA, SixteenBitGoesOutAs555) {
  TDIBSurface s, back;
  s.SetSize(2, 1, 16);
  s.SetPixel(0, 0, 0xFFFF);
  s.SetPixel(1, 0, 0x07E0 & ~0x20);  // green 62 of 63: the 5-bit green is 31
  std::string f = Write(s, -1, false);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(f.data()) + 18;
  EXPECT_EQ(p[0] | (p[1] << 8), 0x7FFF);
  int32_t t;
  TSaveOption o;
  Read(f, back, t, o);
  EXPECT_EQ(back.GetBitCount(), 16);
  EXPECT_EQ(back.GetPixel(0, 0), 0xFFFFu);
  // The green low bit is copied from the 5-bit green's low bit.
  EXPECT_EQ(back.GetPixel(1, 0), 0x07E0u);
}

std::string Header(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t desc) {
  std::string hd(18, '\0');
  hd[2] = static_cast<char>(type);
  hd[12] = static_cast<char>(w);
  hd[13] = static_cast<char>(w >> 8);
  hd[14] = static_cast<char>(h);
  hd[15] = static_cast<char>(h >> 8);
  hd[16] = static_cast<char>(depth);
  hd[17] = static_cast<char>(desc);
  return hd;
}

TEST(TGA, OrientationFooterAndKeyColour) {
  // Descriptor 0: the first file row is the bottom one; 0x20: the top.
  std::string rows = std::string("\x01\x02\x03", 3) + std::string("\x04\x05\x06", 3);
  for (uint8_t desc : {uint8_t(0), uint8_t(0x20), uint8_t(0x30)}) {
    TDIBSurface s;
    int32_t t;
    TSaveOption o;
    Read(Header(2, 1, 2, 24, desc) + rows, s, t, o);
    EXPECT_EQ(s.GetPixel(0, 0), desc == 0 ? 0x060504u : 0x030201u);
    EXPECT_EQ(t, -1);
  }
  // A footer followed by zero bytes is still found; its key colour read.
  TDIBSurface s, back;
  s.SetSize(3, 1, 24);
  s.SetPixel(1, 0, 0x123456);
  std::string f = Write(s, 0x123456, false) + std::string(5, '\0');
  int32_t t;
  TSaveOption o;
  Read(f, back, t, o);
  EXPECT_EQ(t, 0x123456);
  // Offsets past the file are not trusted: the data runs to the footer.
  std::string bad = Header(2, 1, 1, 24, 0x20) + "abc" + std::string(8, '\xFF') + "TRUEVISION-XFILE." + '\0';
  Read(bad, back, t, o);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(back.GetPixel(0, 0), 0x636261u);
  // A 32-bit key writes its three bytes (no stale key bytes) after a zero
  // alpha: alpha, red, green, blue.
  TDIBSurface s32;
  s32.SetSize(1, 1, 32);
  std::string k = Write(s32, 0xABCDEF, false);
  const uint8_t* ext = reinterpret_cast<const uint8_t*>(k.data()) + 18 + 4;
  EXPECT_EQ(ext[470], 0);
  EXPECT_EQ(ext[471], 0xAB);
  EXPECT_EQ(ext[472], 0xCD);
  EXPECT_EQ(ext[473], 0xEF);
}

TEST(TGA, KeyColourIsAlphaRedGreenBlue) {
  // One pixel, then an extension area whose key colour holds the bytes
  // 00 12 34 56 (16: 00 12 34 16, channels at the depth's own width).
  struct Case {
    const char* name;
    uint8_t type, depth;
    std::string key;
    int32_t want;
  } cases[] = {
      {"24 bits", 2, 24, std::string("\x00\x12\x34\x56", 4), 0x123456},
      {"32 bits", 2, 32, std::string("\x00\x12\x34\x56", 4), 0x123456},
      {"16 bits", 2, 16, std::string("\x00\x12\x34\x16", 4), (0x12 << 11) | (0x34 << 5) | 0x16},
      {"colour-mapped", 1, 8, std::string("\x00\x12\x34\x56", 4), 1},  // the map's entry of that colour
  };
  for (const Case& c : cases) {
    std::string f = Header(c.type, 1, 1, c.depth, 0x20);
    if (c.type == 1) {
      f[1] = 1;
      f[5] = 3;
      f[7] = 24;
      f += std::string("\0\0\0", 3) + "\x56\x34\x12" + "\x12\x34\x56";  // black, the key, its reverse
    }
    f += std::string(static_cast<size_t>(c.depth / 8), '\0');
    std::string ext(495, '\0');
    ext[0] = static_cast<char>(495 & 255);
    ext[1] = static_cast<char>(495 >> 8);
    ext.replace(470, 4, c.key);
    const uint32_t extOffset = static_cast<uint32_t>(f.size());
    f += ext;
    for (int i = 0; i < 4; ++i) f += static_cast<char>(extOffset >> (8 * i));
    f += std::string(4, '\0') + "TRUEVISION-XFILE." + '\0';
    TDIBSurface s;
    int32_t t = -1;
    TSaveOption o;
    Read(f, s, t, o);
    EXPECT_EQ(t, c.want) << c.name;
    // Written back, the key colour keeps its bytes.
    std::string back = Write(s, t, false);
    EXPECT_EQ(back.substr(back.size() - 26 - 495 + 470, 4), c.key) << c.name;
  }
}

TEST(TGA, AlphaBecomesTheMask) {
  TDIBSurface s, mask, back;
  Pattern(s, 5, 4, 24);
  mask.ColorTable() = GreyColorTable();
  mask.SetSize(5, 4, 8);
  mask.FillRect(mask.GetBoundsRect(), 200);
  mask.SetPixel(4, 3, 0);
  std::string f = Write(s, 0x10, true, &mask);
  int32_t t;
  TSaveOption o;
  Read(f, back, t, o, true);
  EXPECT_EQ(o.TgaAlpha, 1);
  EXPECT_EQ(t, -1);  // a mask writes no key colour
  EXPECT_EQ(back.GetBitCount(), 24);
  ASSERT_NE(back.GetMask(), nullptr);
  EXPECT_EQ(back.GetMask()->GetPixel(0, 0), 200u);
  EXPECT_EQ(back.GetMask()->GetPixel(4, 3), 0u);
  ExpectSame(s, back);
}

TEST(TGA, BadDataIsRefusedOrCut) {
  TDIBSurface s;
  int32_t t;
  TSaveOption o;
  // Unsupported type: empty surface, no error.
  Read(Header(5, 4, 4, 24, 0), s, t, o);
  EXPECT_TRUE(s.GetEmpty());
  // A 65535 x 65535 picture from a few bytes is never allocated.
  EXPECT_THROW(Read(Header(2, 65535, 65535, 32, 0) + "abcd", s, t, o), EReadError);
  EXPECT_THROW(Read(Header(10, 65535, 65535, 32, 0) + "abcd", s, t, o), EReadError);
  EXPECT_THROW(Read("short", s, t, o), EReadError);
  // A 15-bit colour map is stepped over; the pixels after it still read.
  std::string h = Header(1, 2, 1, 8, 0x20);
  h[1] = 1;
  h[5] = 2;
  h[7] = 15;
  Read(h + "\x11\x11\x22\x22" + std::string("\x01\x00", 2), s, t, o);
  EXPECT_EQ(s.GetPixel(0, 0), 1u);
  // RLE data that ends early leaves the rest of the picture as it was.
  Read(Header(10, 4, 1, 24, 0x20) + "\x81\x01\x02\x03" + "\x05", s, t, o);
  EXPECT_EQ(s.GetPixel(1, 0), 0x030201u);
  EXPECT_EQ(s.GetPixel(3, 0), 0u);
  // A run longer than the picture is cut.
  Read(Header(10, 2, 1, 24, 0x20) + "\xFF\x01\x02\x03\xFF\x04\x05\x06", s, t, o);
  EXPECT_EQ(s.GetPixel(1, 0), 0x030201u);
}

TEST(TGA, ImageMagickFilesReadCorrectly) {
  if (!test::HaveConvert()) GTEST_SKIP() << "imagemagick not installed";
  std::string src = test::TempFile("tga_src.ppm");
  {
    // A small picture with a known pixel: red at (1, 0), blue at (0, 2).
    std::string ppm = "P6 4 3 255\n";
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        uint8_t r = x == 1 && y == 0 ? 255 : uint8_t(40 * x), g = uint8_t(60 * y), b = x == 0 && y == 2 ? 255 : 10;
        ppm += static_cast<char>(r);
        ppm += static_cast<char>(g);
        ppm += static_cast<char>(b);
      }
    TFileStream out(src, fmCreate);
    out.WriteBuffer(ppm.data(), ppm.size());
  }
  struct Case { const char* args; int32_t bits; bool grey; };
  // ImageMagick writes its rows in memory order and takes the descriptor
  // from the orientation tag: without one it marks top-down rows as
  // bottom-up, so every file here names its orientation.
  for (const Case& c : {Case{"-type TrueColor", 24, false}, Case{"-flip -orient BottomLeft -type TrueColor", 24, false}, Case{"-type TrueColor -compress RLE", 24, false},
                        Case{"-type TrueColorAlpha", 32, false}, Case{"-type TrueColorAlpha -compress RLE", 32, false},
                        Case{"-type Palette", 8, false}, Case{"-type Palette -compress RLE", 8, false},
                        Case{"-type Grayscale", 8, true}, Case{"-type Grayscale -compress RLE", 8, true}}) {
    std::string out = test::TempFile("im.tga");
    std::string args = c.args;
    if (args.find("-orient") == std::string::npos) args = "-orient TopLeft " + args;
    ASSERT_TRUE(test::RunConvert(src + " " + args + " " + out)) << c.args;
    TDIBSurface s;
    int32_t t = 0;
    TSaveOption o;
    s.LoadFromFileEx(out, t, o, false);
    ASSERT_EQ(s.GetWidth(), 4) << c.args;
    ASSERT_EQ(s.GetHeight(), 3);
    EXPECT_EQ(s.GetBitCount(), c.bits) << c.args;
    EXPECT_EQ(o.TgaRle, std::string(c.args).find("RLE") != std::string::npos ? 1 : 0);
    uint8_t r, g, b;
    s.UnpackPixel(s.GetPixel(1, 0), false, r, g, b);
    if (c.grey) {
      EXPECT_EQ(r, g);
      EXPECT_GT(r, 40);
    } else {
      EXPECT_EQ(r, 255) << c.args;
      EXPECT_EQ(g, 0);
      EXPECT_EQ(b, 10);
      s.UnpackPixel(s.GetPixel(0, 2), false, r, g, b);
      EXPECT_EQ(b, 255);
      EXPECT_EQ(g, 120);
    }
  }
}

}  // namespace
}  // namespace vesk
