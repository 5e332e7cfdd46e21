/*
 * Builds BMP files byte by byte, loads them into a TDIB through a memory stream and checks the
 * result: round trips at every depth, header and colour-table rules, bit-field formats, refusals
 * before allocation, truncated data, and RLE8/RLE4 decoding. The Bmp builder writes the file
 * header, then either a 12-byte core or a 40-byte info header, then masks, colour table and pixels
 * back to back. Load, Save and ErrorOf wrap the stream calls. ErrorOf turns a thrown Exception
 * into its message and returns an empty string on success, so most refusal checks compare
 * messages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/dib.h"
#include "platform/streams.h"
#include "support/testing.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v little-endian; higher bits are dropped, which the core header relies
// on for its 16-bit width and height.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Writes v as four little-endian bytes, least significant first.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A BMP file built field by field.
struct Bmp {
  // Selects the 12-byte core header, whose width and height are 16-bit and which has no
  // compression, size or colour-count fields.
  bool core = false;
  // Signed, as in the file: a negative height marks top-down rows, and zero or negative widths are
  // written as they are for the refusal cases.
  int32_t width = 1, height = 1;
  uint16_t bits = 8;
  uint32_t compression = BI_RGB;
  uint32_t sizeImage = 0;
  uint32_t clrUsed = 0;
  // Written straight after the header, before the colour table; left empty unless a test fills it.
  Bytes masks;   // 12 bytes for compression 3
  // Copied as it stands: four bytes per entry after an info header, three after a core header.
  Bytes colors;  // raw colour table
  Bytes pixels;

  // Assembles the file in order: file header, info header, masks, colours, pixels.
  Bytes File() const {
    Bytes b;
    Put16(b, 0x4D42);
    // File size, reserved words and pixel offset are written as zero; ColourCounts shows the
    // loader takes the pixels straight after the colour table it reads.
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    if (core) {
      Put32(b, 12);
      // Only the low 16 bits survive Put16, so a core width must stay under 65536.
      Put16(b, static_cast<uint32_t>(width));
      Put16(b, static_cast<uint32_t>(height));
      Put16(b, 1);
      Put16(b, bits);
    } else {
      Put32(b, 40);
      Put32(b, static_cast<uint32_t>(width));
      Put32(b, static_cast<uint32_t>(height));
      Put16(b, 1);
      Put16(b, bits);
      Put32(b, compression);
      Put32(b, sizeImage);
      Put32(b, 0);
      Put32(b, 0);
      Put32(b, clrUsed);
      Put32(b, 0);
    }
    b.insert(b.end(), masks.begin(), masks.end());
    b.insert(b.end(), colors.begin(), colors.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
};

// The borrowed stream reads bytes in place, so bytes must outlive the load; it returns only after
// LoadFromStream has finished.
void Load(TDIB& dib, const Bytes& bytes) {
  TBorrowedMemoryStream s(bytes.data(), bytes.size());
  dib.LoadFromStream(s);
}

// Copies the whole memory stream, so an empty picture gives an empty vector.
Bytes Save(TDIB& dib) {
  TMemoryStream s;
  dib.SaveToStream(s);
  return Bytes(s.Memory(), s.Memory() + s.GetSize());
}

// Returns the Exception's message, or "" when the load succeeds; a fresh TDIB is used each call,
// so earlier loads do not affect it.
std::string ErrorOf(const Bytes& bytes) {
  TDIB dib;
  try {
    Load(dib, bytes);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

Bytes Rle8Picture(int32_t width, int32_t height, const Bytes& data) {
  Bmp b;
  b.width = width;
  b.height = height;
  b.compression = BI_RLE8;
  b.sizeImage = static_cast<uint32_t>(data.size());
  // 1024 bytes is 256 four-byte entries, the full table for 8 bits.
  b.colors.assign(1024, 0);
  b.pixels = data;
  return b.File();
}

Bytes Rle4Picture(int32_t width, int32_t height, const Bytes& data) {
  Bmp b;
  b.width = width;
  b.height = height;
  b.bits = 4;
  b.compression = BI_RLE4;
  b.sizeImage = static_cast<uint32_t>(data.size());
  // 64 bytes is the 16 four-byte entries a 4-bit table holds.
  b.colors.assign(64, 0);
  b.pixels = data;
  return b.File();
}

// Memory row r (0 = bottom) of a loaded, decompressed image.
const uint8_t* MemoryRow(TDIB& dib, int32_t r) { return dib.GetScanLine(dib.GetHeight() - 1 - r); }

TEST(Bmp, EveryDepthWritesAndReadsBackIdentical) {
  struct Case {
    int32_t bits;
    const TDIBPixelFormat* format;
  };
  // 16 bits appears twice, once per 16-bit layout, so the pixel format is checked as part of the
  // round trip.
  const Case cases[] = {{1, &PixelFormat888()},  {4, &PixelFormat888()},  {8, &PixelFormat888()},
                        {16, &PixelFormat555()}, {16, &PixelFormat565()}, {24, &PixelFormat888()},
                        {32, &PixelFormat888()}};
  // A fixed seed keeps the random palette and pixels the same from run to run.
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TDIB a;
    a.OwnPixelFormat() = *c.format;
    a.SetSize(11, 5, c.bits);
    for (auto& q : a.ColorTable()) q = RGBQuadOf(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF);
    a.UpdatePalette();
    uint8_t* p = a.GetPBits();
    // Fills every byte of the image, row padding included, so the byte comparison below also
    // covers the padding.
    for (int32_t i = 0; i < a.GetSize(); ++i) p[i] = static_cast<uint8_t>(rng());
    Bytes file = Save(a);

    int32_t info = a.GetBitmapInfoSize();
    // The saved file has no gap: 14-byte file header, the info block (header, masks, table) and
    // the image.
    ASSERT_EQ(file.size(), static_cast<size_t>(14 + info + a.GetSize()));
    uint32_t off;
    std::memcpy(&off, file.data() + 10, 4);
    EXPECT_EQ(off, static_cast<uint32_t>(14 + info));

    TDIB b;
    Load(b, file);
    EXPECT_EQ(b.GetBitCount(), c.bits);
    EXPECT_EQ(b.GetPixelFormat(), *c.format);
    ASSERT_EQ(b.GetBitmapInfoSize(), info);
    EXPECT_EQ(std::memcmp(b.GetBitmapInfo(), a.GetBitmapInfo(), static_cast<size_t>(info)), 0);
    EXPECT_EQ(std::memcmp(b.GetPBitsReadOnly(), a.GetPBitsReadOnly(), static_cast<size_t>(a.GetSize())), 0);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 11; ++x) ASSERT_EQ(b.GetPixel(x, y), a.GetPixel(x, y));
    // Saving the reloaded picture must give the very same bytes.
    EXPECT_EQ(Save(b), file);
  }
}

TEST(Bmp, FileAndDirectoryRoundTrip) {
  std::string dir = test::MakeTempDir("bmp");
  TDIB a;
  a.SetSize(3, 3, 24);
  a.SetPixel(2, 0, 0x123456);
  a.SaveToFile(dir + "/a.bmp");
  TDIB b;
  b.LoadFromFile(dir + "/a.bmp");
  EXPECT_EQ(b.GetPixel(2, 0), 0x123456u);
  // Loading a missing file throws EFOpenError and does not report an empty picture.
  EXPECT_THROW(b.LoadFromFile(dir + "/missing.bmp"), EFOpenError);
}

TEST(Bmp, HeaderSizesOfWrittenFiles) {
  TDIB d24;
  d24.SetSize(2, 2, 24);
  Bytes f24 = Save(d24);
  // 14 + 40 = 54; two 24-bit rows of 6 bytes, padded to 8, add 16.
  EXPECT_EQ(f24[10], 54);
  EXPECT_EQ(f24.size(), 54u + 16);
  TDIB d16;
  d16.OwnPixelFormat() = PixelFormat565();
  d16.SetSize(2, 2, 16);
  Bytes f16 = Save(d16);
  // 54 plus the three 4-byte masks of a bit-field file gives 66; the compression field sits 16
  // bytes into the info header.
  EXPECT_EQ(f16[10], 66);
  EXPECT_EQ(f16[14 + 16], BI_BITFIELDS);
  uint32_t size;
  std::memcpy(&size, f16.data() + 2, 4);
  // The size field at offset 2 holds the total file length.
  EXPECT_EQ(size, f16.size());
  TDIB empty;
  EXPECT_TRUE(Save(empty).empty());
}

TEST(Bmp, ShortOrForeignHeaders) {
  TDIB dib;
  dib.SetSize(2, 2, 8);
  Load(dib, Bytes{});  // nothing at all: nothing happens
  EXPECT_EQ(dib.GetWidth(), 2);

  EXPECT_EQ(ErrorOf(Bytes(10, 'B')), SInvalidDIB);
  Bytes wrongMagic = Bmp{}.File();
  wrongMagic[0] = 'X';
  EXPECT_EQ(ErrorOf(wrongMagic), SInvalidDIB);
  Bytes badInfoSize = Bmp{}.File();
  // 56 is not a header size the loader takes.
  badInfoSize[14] = 56;
  EXPECT_EQ(ErrorOf(badInfoSize), SInvalidDIB);
  Bytes shortInfo = Bmp{}.File();
  // The cut falls inside the info header's size field.
  shortInfo.resize(16);
  EXPECT_EQ(ErrorOf(shortInfo), SInvalidDIB);

  // The failed load leaves the previous picture.
  EXPECT_THROW(Load(dib, wrongMagic), EInvalidGraphic);
  EXPECT_EQ(dib.GetWidth(), 2);

  // The file header alone: an empty picture.
  Bytes headerOnly = Bmp{}.File();
  // Keeps only the 14-byte file header: the load succeeds and leaves an empty picture instead of
  // the 2 × 2 one.
  headerOnly.resize(14);
  Load(dib, headerOnly);
  EXPECT_TRUE(dib.GetEmpty());
}

TEST(Bmp, TopDownRows) {
  Bmp b;
  b.width = 1;
  b.height = -2;
  b.bits = 24;
  // Each 3-byte pixel is padded to a 4-byte row; the first stored row is the top one, as the
  // height is negative.
  b.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
  TDIB dib;
  Load(dib, b.File());
  EXPECT_EQ(dib.GetHeight(), 2);
  EXPECT_EQ(dib.GetPixel(0, 0), 0x030201u);
  EXPECT_EQ(dib.GetPixel(0, 1), 0x060504u);
  // The stored header holds the positive height, so the picture is kept bottom-up.
  EXPECT_EQ(dib.GetBitmapInfo()->biHeight, 2);
}

TEST(Bmp, BitFieldsChooseTheSixteenBitFormat) {
  Bmp b;
  b.width = 2;
  b.bits = 16;
  // The little-endian pixel 0xF81F, read with the 565 masks, has full red and blue and no green,
  // hence 0xFF00FF.
  b.pixels = {0x1F, 0xF8, 0, 0};
  TDIB dib;
  Load(dib, b.File());
  // Plain 16-bit without masks is loaded as 555.
  EXPECT_EQ(dib.GetPixelFormat(), PixelFormat555());
  b.compression = BI_BITFIELDS;
  Put32(b.masks, 0xF800);
  Put32(b.masks, 0x7E0);
  Put32(b.masks, 0x1F);
  Load(dib, b.File());
  EXPECT_EQ(dib.GetPixelFormat(), PixelFormat565());
  EXPECT_EQ(dib.GetCanvasPixel(0, 0), 0xFF00FF);
  b.masks.clear();
  // 24-bit masks on a 16-bit picture match no known format and are refused with
  // SInvalidPixelFormat instead of SInvalidDIB.
  Put32(b.masks, 0xFF0000);
  Put32(b.masks, 0xFF00);
  Put32(b.masks, 0xFF);
  EXPECT_EQ(ErrorOf(b.File()), SInvalidPixelFormat);
}

TEST(Bmp, CoreHeaderWithThreeByteColours) {
  Bmp b;
  b.core = true;
  b.width = 2;
  for (int i = 0; i < 256; ++i) {
    b.colors.push_back(static_cast<uint8_t>(i));  // blue
    b.colors.push_back(0x11);
    b.colors.push_back(static_cast<uint8_t>(255 - i));
  }
  // Index 200 gives blue 200 (0xC8), green 0x11 and red 55 (0x37), so the canvas value puts blue
  // in its high byte.
  b.pixels = {0, 200, 0, 0};
  TDIB dib;
  Load(dib, b.File());
  EXPECT_EQ(dib.GetBitCount(), 8);
  EXPECT_EQ(dib.GetCanvasPixel(1, 0), 0xC81137);
  // The core header is kept as a 40-byte info header.
  EXPECT_EQ(dib.GetBitmapInfo()->biSize, 40u);
}

TEST(Bmp, ColourCounts) {
  // 300 entries declared: 256 read, and the pixels right after them (the
  // bytes that follow are not the pixels).
  Bmp b;
  b.width = 1;
  b.clrUsed = 300;
  for (int i = 0; i < 256; ++i) Put32(b.colors, static_cast<uint32_t>(i) * 0x010101u);
  b.pixels = {0xFE, 0, 0, 0};
  // 44 entries of 0x11 stand where the 300 − 256 surplus entries would be; reading 0xFE shows the
  // pixels are taken straight after the 256 entries.
  b.pixels.resize(4 + 44 * 4, 0x11);
  TDIB dib;
  Load(dib, b.File());
  EXPECT_EQ(dib.GetPixel(0, 0), 0xFEu);
  EXPECT_EQ(dib.GetCanvasPixel(0, 0), 0xFEFEFE);
  // Just the 256 entries and the pixels: nothing is missing.
  b.pixels.resize(4);
  Load(dib, b.File());
  EXPECT_EQ(dib.GetPixel(0, 0), 0xFEu);

  // Fewer than 2^n: the rest of the table is black.
  Bmp small;
  small.width = 1;
  small.clrUsed = 2;
  Put32(small.colors, 0x00FFFFFF);
  Put32(small.colors, 0x00FF0000);
  // Index 3 lies past the two declared entries, in the black part of the table.
  small.pixels = {3, 0, 0, 0};
  Load(dib, small.File());
  EXPECT_EQ(dib.ColorTable()[1].rgbRed, 0xFF);
  EXPECT_EQ(dib.GetCanvasPixel(0, 0), 0);

  // A high-colour file's table is read and ignored.
  Bmp high;
  high.bits = 24;
  high.clrUsed = 3;
  high.colors.assign(12, 0xEE);
  high.pixels = {1, 2, 3, 0};
  Load(dib, high.File());
  EXPECT_EQ(dib.GetPixel(0, 0), 0x030201u);
  // No table is kept for 24 bits: the info block is just the 40-byte header.
  EXPECT_EQ(dib.GetBitmapInfoSize(), 40);

  // A huge count still asks for 256 entries, more than the file holds.
  high.clrUsed = 0xFFFFFFFF;
  // 256 four-byte entries need 1024 bytes, while only 12 table bytes and 4 pixel bytes follow.
  EXPECT_THROW(Load(dib, high.File()), EReadError);
}

TEST(Bmp, RefusedBeforeAllocation) {
  struct Case {
    const char* name;
    int32_t width, height;
    uint16_t bits;
    uint32_t compression;
  };
  const Case cases[] = {
      {"zero width", 0, 1, 8, BI_RGB},
      {"negative width", -5, 1, 8, BI_RGB},
      {"zero height", 4, 0, 24, BI_RGB},
      {"height -2^31", 4, INT32_MIN, 8, BI_RGB},
      {"row bytes overflow", 0x7FFFFFFF, 1, 32, BI_RGB},
      {"size overflow", 40000, 40000, 24, BI_RGB},
      {"size overflow top-down", 40000, -40000, 24, BI_RGB},
      {"RLE8 at 4 bits", 4, 4, 4, BI_RLE8},
      {"RLE8 at 24 bits", 4, 4, 24, BI_RLE8},
      {"RLE4 at 8 bits", 4, 4, 8, BI_RLE4},
      {"unknown compression", 4, 4, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bmp b;
    b.width = c.width;
    b.height = c.height;
    b.bits = c.bits;
    b.compression = c.compression;
    EXPECT_EQ(ErrorOf(b.File()), SInvalidDIB);
  }
  // Seven bits is no depth the loader knows; it still has 128 entries, so the refusal comes from
  // the depth and not the table.
  Bmp badBits;
  badBits.bits = 7;
  badBits.colors.assign(4 * 128, 0);
  // The expected message ends with the rejected bit count in parentheses.
  EXPECT_EQ(ErrorOf(badBits.File()), std::string("\x95\x73\x90\xb3\x82\xc8\x83\x72\x83\x62\x83\x67\x90\x94\x82\xc5\x82\xb7 (7)"));
}

// Run-length data makes many pixels of few bytes: a picture past the
// budget is refused whatever its data, one at the budget loads.
TEST(Bmp, RunLengthPicturesStayWithinTheBudget) {
  // The RLE escape for end of bitmap, so each picture's data is just that code.
  const Bytes end = {0, 1};
  // The budget counts 32 bits a pixel, as a surface holds the picture.
  EXPECT_EQ(ErrorOf(Rle8Picture(8192, 4097, end)), SInvalidDIB);
  EXPECT_EQ(ErrorOf(Rle8Picture(6, 16711426, end)), SInvalidDIB);
  EXPECT_EQ(ErrorOf(Rle8Picture(46000, 15000, end)), SInvalidDIB);
  // A size near 2^62 pixels of no known depth: refused, no product overflows.
  Bmp wide;
  wide.width = 1459617794;
  wide.height = 2130641407;
  // 33 bits is no known depth, so the load must fail; the checks below ask only for some error
  // message.
  wide.bits = 33;
  EXPECT_FALSE(ErrorOf(wide.File()).empty());
  TDIB at;
  Load(at, Rle8Picture(8192, 4096, end));
  EXPECT_EQ(at.GetHeight(), 4096);
}

TEST(Bmp, TruncatedDataIsAReadError) {
  // A picture of 900 MB promised by a few bytes: refused without allocating.
  Bmp huge;
  huge.width = 30000;
  huge.height = 30000;
  huge.colors.assign(1024, 0);
  huge.pixels.assign(64, 0);
  // 30000 × 30000 bytes with 64 present: the read fails before the image is allocated; a heap TDIB
  // is used for each case.
  EXPECT_THROW(Load(*std::make_unique<TDIB>(), huge.File()), EReadError);

  Bmp plain;
  plain.width = 4;
  plain.height = 2;
  plain.bits = 24;
  // Two 12-byte rows of 4 × 3 bytes, one byte short; the top-down case must fail the same way.
  plain.pixels.assign(12 * 2 - 1, 0);
  EXPECT_THROW(Load(*std::make_unique<TDIB>(), plain.File()), EReadError);
  plain.height = -2;
  EXPECT_THROW(Load(*std::make_unique<TDIB>(), plain.File()), EReadError);

  Bytes rle = Rle8Picture(4, 4, {2, 1, 0, 1});
  // Drops the last byte of the end code, so the data is shorter than the sizeImage it declares.
  rle.pop_back();
  EXPECT_THROW(Load(*std::make_unique<TDIB>(), rle), EReadError);
  Bmp rleHuge;
  rleHuge.compression = BI_RLE8;
  // A compressed length near 2 GB with no bytes behind it must give a read error.
  rleHuge.sizeImage = 0x7FFFFFF0;
  rleHuge.colors.assign(1024, 0);
  EXPECT_THROW(Load(*std::make_unique<TDIB>(), rleHuge.File()), EReadError);

  Bytes noTable = Bmp{}.File();
  // The default 8-bit header asks for a 1024-byte table, and only 100 bytes follow it.
  noTable.resize(54 + 100);
  EXPECT_THROW(Load(*std::make_unique<TDIB>(), noTable), EReadError);
}

TEST(Bmp, Rle8DecodesTheDocumentedExamples) {
  TDIB dib;
  // Run of three 0x41, end of line, run of two 0x42, end of bitmap.
  Load(dib, Rle8Picture(4, 3, {0x03, 0x41, 0x00, 0x00, 0x02, 0x42, 0x00, 0x01}));
  EXPECT_TRUE(dib.IsCompressed());
  // Still compressed, the size is the 8 bytes of run data, not 2 × 4 pixels.
  EXPECT_EQ(dib.GetSize(), 8);
  const uint8_t* r0 = MemoryRow(dib, 0);
  // Reading a scan line decodes the picture in place.
  EXPECT_FALSE(dib.IsCompressed());
  EXPECT_EQ(Bytes(r0, r0 + 4), (Bytes{0x41, 0x41, 0x41, 0}));
  const uint8_t* r1 = MemoryRow(dib, 1);
  EXPECT_EQ(Bytes(r1, r1 + 4), (Bytes{0x42, 0x42, 0, 0}));
  EXPECT_EQ(dib.GetPixel(0, 2), 0x41u);  // bottom row
  EXPECT_EQ(dib.GetPixel(0, 1), 0x42u);

  // Delta: five right and one row up the file.
  TDIB delta;
  // Escape 0 2 moves 5 right and 1 up, then a run of one 0x77 lands at x 5 in the second row from
  // the bottom.
  Load(delta, Rle8Picture(8, 3, {0x00, 0x02, 0x05, 0x01, 0x01, 0x77, 0x00, 0x01}));
  EXPECT_EQ(delta.GetPixel(5, 1), 0x77u);
  EXPECT_EQ(delta.GetPixel(5, 2), 0u);
}

TEST(Bmp, Rle8RunsAndAbsoluteRuns) {
  TDIB dib;
  // Absolute run of 3 (padded to a word), a run, then a delta that must
  // start from where the run ended.
  Load(dib, Rle8Picture(12, 2,
                        {0x00, 0x03, 0x0A, 0x0B, 0x0C, 0xEE, 0x02, 0x05, 0x00, 0x02, 0x02,
                         0x01, 0x01, 0x09, 0x00, 0x01}));
  const uint8_t* r0 = MemoryRow(dib, 0);
  // The padding byte 0xEE after the odd-length absolute run is skipped, not drawn, so x 5 stays 0.
  EXPECT_EQ(Bytes(r0, r0 + 6), (Bytes{0x0A, 0x0B, 0x0C, 0x05, 0x05, 0}));
  EXPECT_EQ(dib.GetPixel(7, 0), 0x09u);  // (5 + 2, row 1 in memory)
}

TEST(Bmp, RleNeverWritesOutsideThePicture) {
  // Runs past the end of the block, deltas far away, and no end code.
  const Bytes streams[] = {
      {0xFF, 0x11, 0xFF, 0x22, 0xFF, 0x33},
      {0x00, 0x02, 0xFF, 0xFF, 0x05, 0x44},
      {0x00, 0xFF, 0x01, 0x02},  // absolute run longer than the data
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x55},
      {0x00},
      {},
  };
  for (const Bytes& data : streams) {
    TDIB d8;
    // Each stream is decoded both as RLE8 and as RLE4; reading a pixel forces decoding and must
    // not throw.
    Load(d8, Rle8Picture(3, 2, data));
    EXPECT_NO_THROW(d8.GetPixel(0, 0));
    TDIB d4;
    Load(d4, Rle4Picture(3, 2, data));
    EXPECT_NO_THROW(d4.GetPixel(0, 0));
  }
  // A run crossing a row end goes on into the row above (the next bytes).
  TDIB wrap;
  // Six pixels on rows of four: the bottom row is filled and two spill into the next row.
  Load(wrap, Rle8Picture(4, 2, {0x06, 0x31, 0x00, 0x01}));
  EXPECT_EQ(wrap.GetPixel(3, 1), 0x31u);
  EXPECT_EQ(wrap.GetPixel(1, 0), 0x31u);
  EXPECT_EQ(wrap.GetPixel(2, 0), 0u);
  // The whole block is still written up to its end.
  TDIB fill;
  // A run of 255 on an 8-pixel block stops at the block's end, having filled the last pixel.
  Load(fill, Rle8Picture(4, 2, {0xFF, 0x31}));
  EXPECT_EQ(fill.GetPixel(3, 0), 0x31u);
}

TEST(Bmp, Rle4Decoding) {
  TDIB dib;
  // Run of 5 alternating 1,2; end of line; absolute 3 pixels 7,8,9 (2 bytes,
  // word aligned), then a run of 1 that a following delta must respect.
  Load(dib, Rle4Picture(8, 3,
                        {0x05, 0x12, 0x00, 0x00, 0x00, 0x03, 0x78, 0x90, 0x01, 0xA0, 0x00, 0x02,
                         0x02, 0x01, 0x02, 0xBB, 0x00, 0x01}));
  EXPECT_EQ(dib.GetPixel(0, 2), 1u);
  EXPECT_EQ(dib.GetPixel(1, 2), 2u);
  EXPECT_EQ(dib.GetPixel(4, 2), 1u);
  // The run of five stops at x 4.
  EXPECT_EQ(dib.GetPixel(5, 2), 0u);
  EXPECT_EQ(dib.GetPixel(0, 1), 7u);
  EXPECT_EQ(dib.GetPixel(1, 1), 8u);
  EXPECT_EQ(dib.GetPixel(2, 1), 9u);
  EXPECT_EQ(dib.GetPixel(3, 1), 0xAu);
  EXPECT_EQ(dib.GetPixel(6, 0), 0xBu);  // 4 + 2
  EXPECT_EQ(dib.GetPixel(7, 0), 0xBu);
  EXPECT_EQ(dib.GetPixel(5, 0), 0u);
}

TEST(Bmp, CompressedPicturesAreWrittenAsRead) {
  for (bool four : {false, true}) {
    Bytes data = {0x03, 0x41, 0x00, 0x00, 0x02, 0x42, 0x00, 0x01};
    Bytes file = four ? Rle4Picture(4, 3, data) : Rle8Picture(4, 3, data);
    TDIB dib;
    Load(dib, file);
    Bytes saved = Save(dib);
    // The run data is written back unchanged: 14 + 40 + table + 8 bytes.
    EXPECT_EQ(saved.size(), 14u + 40 + (four ? 64 : 1024) + 8);
    EXPECT_EQ(saved[14 + 16], four ? BI_RLE4 : BI_RLE8);
    TDIB again;
    Load(again, saved);
    EXPECT_EQ(Save(again), saved);
    // A shared compressed image decodes independently in each holder.
    TDIB other;
    // Assign shares the compressed image; decoding it in other must leave again compressed.
    other.Assign(&again);
    // As RLE4, the byte 0x41 gives the alternating nibbles 4, 1, 4.
    EXPECT_EQ(other.GetPixel(0, 2), four ? 4u : 0x41u);
    EXPECT_TRUE(again.IsCompressed());
    EXPECT_EQ(again.GetPixel(1, 2), four ? 1u : 0x41u);
    // Decoded, it is written plain.
    Bytes plain = Save(again);
    EXPECT_EQ(plain[14 + 16], BI_RGB);
  }
}

}  // namespace
}  // namespace vesk
