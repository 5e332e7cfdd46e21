/*
 * Tests the big-endian buffered reader and writer from hoxstreams over memory streams, then the
 * palette helpers and the PNG row filters. The reader tests cover an empty source, a value that
 * straddles a buffer refill, reads larger than the buffer, the optional MacBinary header skip and
 * the abort state that bad counts raise. Each reader is opened with BeginRead before any read and
 * closed with EndRead, after which the source's position is checked against what was actually
 * consumed. The PNG tests check the fast unfilter against the scalar one and use FilterRow as its
 * inverse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/hoxstreams.h"
#include "formats/pngfilters.h"
#include "formats/sfunc.h"
#include "platform/streams.h"

namespace vesk {
namespace {

// Byte i is i*7+seed truncated to 8 bits; 7 is odd, so any 256 consecutive values are distinct
// (seed 1 gives 1, 8, 15, ...), which the flat-row score test relies on.
std::vector<uint8_t> SteppedBytes(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed);
  return v;
}

// With nothing to read, EndOfData is true at once and reads past the end return zero instead of
// failing.
TEST(HoxReadStream, EmptySourceIsAtTheEndAtOnce) {
  TMemoryStream m;
  THOXCustomReadStream r;
  r.BeginRead(m, 0);
  EXPECT_TRUE(r.EndOfData());
  EXPECT_EQ(r.ReadByte(), 0);
  EXPECT_EQ(r.ReadLong(), 0u);
}

// The same read sequence runs once over a TMemoryStream copy and once over a TBorrowedMemoryStream
// of the vector, so both kinds of source take the same buffered path.
TEST(HoxReadStream, ReadsBigEndianAcrossBlockEndsFromBothKindsOfSource) {
  // 65,534 filler bytes put the 32-bit value across the first block's end.
  std::vector<uint8_t> data(65534 + 4 + 70000, 0xAA);
  data[0] = 0x89;  // no MacBinary header
  const uint8_t value[4] = {0x12, 0x34, 0x56, 0x78};
  std::memcpy(data.data() + 65534, value, 4);
  for (int kind = 0; kind < 2; ++kind) {
    TMemoryStream mem;
    mem.WriteBuffer(data.data(), data.size());
    mem.SetPosition(0);
    TBorrowedMemoryStream borrowed(data.data(), data.size());
    TStream& s = kind == 0 ? static_cast<TStream&>(mem) : borrowed;
    THOXCustomReadStream r;
    r.BeginRead(s, 0);
    // Skip(65533) and one ReadByte leave the reader at offset 65534, where the four value bytes
    // start.
    r.Skip(65533);
    EXPECT_EQ(r.ReadByte(), 0xAA);
    EXPECT_EQ(r.ReadLong(), 0x12345678u) << kind;
    std::vector<uint8_t> big(70000);
    r.ReadBytes(big.data(), 70000);  // larger than a block: partly direct
    // All 135,538 bytes are now consumed exactly, yet EndOfData stays false; only a read past the
    // end sets it.
    EXPECT_FALSE(r.EndOfData());
    EXPECT_EQ(big[69999], 0xAA);
    EXPECT_EQ(r.ReadByte(), 0);  // past the end
    EXPECT_TRUE(r.EndOfData());
    r.EndRead();
    // EndRead leaves the source right after the last consumed byte, here its end.
    EXPECT_EQ(s.GetPosition(), static_cast<int64_t>(data.size()));
  }
}

// The source starts at position 3, so the 128-byte header is counted from where BeginRead finds
// the stream, putting 0xABCD at offset 128 of the data.
TEST(HoxReadStream, SkipsMacBinaryHeaderAndLeavesSourceBehindConsumedData) {
  std::vector<uint8_t> data(200, 0);
  data[128] = 0xAB;
  data[129] = 0xCD;
  TMemoryStream m;
  m.WriteBuffer("xyz", 3);  // reading starts at the current position
  m.WriteBuffer(data.data(), data.size());
  m.SetPosition(3);
  THOXCustomReadStream r;
  r.SetSkipMacBinary(true);
  r.BeginRead(m, 0);
  EXPECT_TRUE(r.MacBinarySkipped());
  EXPECT_EQ(r.ReadWord(), 0xABCD);
  r.EndRead();
  // 3 bytes before reading, 128 skipped and 2 read give 133: EndRead rewinds the source to just
  // past the consumed word, not past everything buffered.
  EXPECT_EQ(m.GetPosition(), 3 + 130);
}

// After a valid ReadLong, a Skip of zero or a negative count sets Aborted, and every later read
// returns 0.
TEST(HoxReadStream, ZeroOrNegativeCountsAbortInsteadOfRereading) {
  auto data = SteppedBytes(100);
  for (int32_t count : {0, -8}) {
    TBorrowedMemoryStream s(data.data(), data.size());
    THOXCustomReadStream r;
    r.BeginRead(s, 0);
    r.ReadLong();
    r.Skip(count);
    EXPECT_TRUE(r.Aborted());
    EXPECT_EQ(r.ReadByte(), 0);
  }
}

TEST(HoxWriteStream, CollectsBigEndianOutputAndFlushesLargeRuns) {
  TMemoryStream m;
  THOXCustomWriteStream w;
  w.BeginWrite(m);
  w.WriteLong(0x01020304);
  auto big = SteppedBytes(70000, 3);
  w.WriteBytes(big.data(), 70000);
  w.WriteBytes("z", 1);
  w.Flush();
  // The long, the 70,000-byte run and the single byte all arrive in order, so a write larger than
  // the buffer does not overtake bytes still buffered.
  ASSERT_EQ(m.GetSize(), 4 + 70000 + 1);
  // Big-endian: the most significant byte 0x01 is written first and 0x04 last.
  EXPECT_EQ(m.Memory()[0], 1);
  EXPECT_EQ(m.Memory()[3], 4);
  EXPECT_EQ(std::memcmp(m.Memory() + 4, big.data(), big.size()), 0);
  EXPECT_EQ(m.Memory()[70004], 'z');
  // A zero-length write aborts the writer, as a zero skip aborts the reader.
  w.WriteBytes("q", 0);
  EXPECT_TRUE(w.Aborted());
}

TEST(PaletteHelpers, NearestIndexPrefersFirstOnTiesAndGreyRamps) {
  PALETTEENTRY e[4] = {{10, 10, 10, 0}, {50, 50, 50, 0}, {30, 30, 30, 0}, {30, 30, 30, 0}};
  EXPECT_EQ(NearestColorIndex(e, 0x1E1E1E, 4), 2);  // exact, first of two
  EXPECT_EQ(NearestColorIndex(e, 0x141414, 2), 0);  // 20: between 10 and 30 only 0 and 1 count
  PALETTEENTRY t[2] = {{0, 0, 0, 0}, {20, 0, 0, 0}};
  EXPECT_EQ(NearestColorIndex(t, 10, 2), 0);  // equal distance: lower index
  // A count of zero entries still returns index 0.
  EXPECT_EQ(NearestColorIndex(t, 10, 0), 0);
  RGBQUAD q[256];
  // MakeGrayQuads returns 2^bits entries spread evenly over 0..255: for 2 bits the step is 255/3 =
  // 85, so entry 1 is 85 and entry 3 is 255.
  ASSERT_EQ(MakeGrayQuads(q, 2), 4);
  EXPECT_EQ(q[1].rgbRed, 85);
  EXPECT_EQ(q[3].rgbBlue, 255);
  EXPECT_EQ(MakeGrayQuads(q, 4), 16);
  EXPECT_EQ(q[15].rgbGreen, 255);
  EXPECT_EQ(MakeGrayQuads(q, 16), 256);
  // Row widths round up to 4 bytes: 5 pixels x 24 bits = 15 bytes becomes 16; 9 pixels x 1 bit = 2
  // bytes becomes 4.
  EXPECT_EQ(CalcWidthBytes(5, 24), 16);
  EXPECT_EQ(CalcWidthBytes(9, 1), 4);
}

TEST(PaletteHelpers, PaletteHandlesRoundTripColours) {
  RGBQUAD quads[3] = {{1, 2, 3, 0}, {40, 50, 60, 0}, {200, 100, 0, 0}};
  TPaletteHandle h = CreatePaletteFromQuads(quads, 3);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(GetPaletteColor(h, 0), 0x010203);  // 0x00BBGGRR
  // The quad's fields run blue, green, red, so {200, 100, 0} gives BB 0xC8, GG 0x64, RR 0x00.
  EXPECT_EQ(GetPaletteColor(h, 2), 0xC86400);
  EXPECT_EQ(GetPaletteColor(h, 300), -1);
  EXPECT_EQ(GetNearestPaletteIndex(h, 0x3C3228), 1);  // r 40 g 50 b 60
  // A null handle has no nearest index and returns -1.
  EXPECT_EQ(GetNearestPaletteIndex(0, 0), -1);
  RGBQUAD back[256];
  EXPECT_EQ(PaletteToQuads(h, back), 3);
  EXPECT_EQ(back[2].rgbBlue, 200);
  EXPECT_EQ(GetPaletteColor(h, 3), -1);  // past the palette's own entries
  TPaletteManager::Instance().DeletePalette(h);

  // Black entries at the end are still entries of the palette.
  RGBQUAD wb[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  h = CreatePaletteFromQuads(wb, 2);
  EXPECT_EQ(GetNearestPaletteIndex(h, 0x000000), 1);
  EXPECT_EQ(PaletteToQuads(h, back), 2);
  EXPECT_EQ(GetPaletteColor(h, 1), 0);
  TPaletteManager::Instance().DeletePalette(h);
}

TEST(PngFilters, FastUnfilterMatchesTheByteRule) {
  uint32_t seed = 12345;
  // A linear congruential generator; only its top byte is used, giving repeatable pseudo-random
  // rows.
  auto rnd = [&] { return seed = seed * 134775813u + 1, static_cast<uint8_t>(seed >> 24); };
  for (int32_t bpp : {1, 2, 3, 4, 6, 8}) {
    for (uint8_t type = 0; type <= 4; ++type) {
      // The last length is one byte more than a multiple of bpp, leaving a part pixel at the row's
      // end.
      for (int32_t length : {bpp, bpp * 5, bpp * 33, bpp * 33 + 1}) {
        std::vector<uint8_t> prev(length), row(length);
        for (auto& v : prev) v = rnd();
        for (auto& v : row) v = rnd();
        auto fast = row, slow = row;
        ASSERT_TRUE(UnfilterRow(type, fast.data(), prev.data(), length, bpp));
        ASSERT_TRUE(UnfilterRowScalar(type, slow.data(), prev.data(), length, bpp));
        EXPECT_EQ(fast, slow) << "bpp " << bpp << " type " << int(type) << " len " << length;
        // Filtering the result again gives the original bytes.
        std::vector<uint8_t> out(length + 1);
        // out holds one byte more than the row, and the row's bytes are compared from out[1]
        // onward.
        FilterRow(type, slow.data(), prev.data(), length, bpp, out.data());
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), row);
      }
    }
  }
  uint8_t b[4] = {};
  // Filter type 5 lies outside the types 0 to 4 tried above and is refused.
  EXPECT_FALSE(UnfilterRow(5, b, b, 4, 1));
}

TEST(PngFilters, ScoreRejectsFlatRows) {
  uint32_t hist[256] = {};
  std::vector<uint8_t> flat(100, 0);
  // A row of one repeated byte scores -1.
  EXPECT_EQ(ScoreFilteredRow(flat.data(), 100, 24, hist), -1);
  auto varied = SteppedBytes(100);
  int32_t s = ScoreFilteredRow(varied.data(), 100, 24, hist);
  // 100 distinct values, top three counts 1 each: 100/1.5/100*1000 + 3/100*1000.
  EXPECT_EQ(s, 666 + 30);
  // The histogram is left all zero after scoring.
  for (uint32_t h : hist) EXPECT_EQ(h, 0u);
}

}  // namespace
}  // namespace vesk
