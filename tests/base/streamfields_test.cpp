/*
 * Checks the binary field helpers that read and write streams: little-endian integers and bytes,
 * strings stored as a 4-byte length plus raw bytes, IEEE doubles, 10-byte x87 extended reals,
 * count checks against the bytes left, and CopyStream. Readers must raise EReadError on short or
 * oversized input rather than return zeroed fields. Bytes, StreamOf and Hex build fixtures and
 * print results. The extended-real tests compare the computed conversion with the machine's own
 * long double where that type is the 80-bit format, and skip otherwise.
 */
#include "base/streamfields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "base/header.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/unsizedstream.h"

namespace vesk {
namespace {

// Copies the whole stream from byte 0 up to GetSize, whatever the current position is.
std::string Bytes(TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// Rewinds after writing so that readers start at the first byte instead of at the end.
TMemoryStream StreamOf(const std::string& bytes) {
  TMemoryStream s;
  s.Write(bytes.data(), bytes.size());
  s.SetPosition(0);
  return s;
}

// Prints each byte high nibble first in stream order, so byte 0x3F becomes "3f" and ten bytes
// become twenty digits.
std::string Hex(const TExtendedBytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// 0x12345678 is written lowest byte first as 78 56 34 12, and -2 as two's complement FE FF FF FF;
// the Integer and Int twins are read crosswise to show they share one format.
TEST(StreamFields, IntegersAndBytesAreLittleEndian) {
  TMemoryStream s;
  WriteStreamInteger(s, 0x12345678);
  WriteStreamInt(s, -2);
  WriteStreamByte(s, 0);
  WriteStreamByte(s, 0xFF);
  EXPECT_EQ(Bytes(s), std::string("\x78\x56\x34\x12\xFE\xFF\xFF\xFF\x00\xFF", 10));
  s.SetPosition(0);
  EXPECT_EQ(ReadStreamInt(s), 0x12345678);
  EXPECT_EQ(ReadStreamInteger(s), -2);
  EXPECT_EQ(ReadStreamByte(s), 0);
  EXPECT_EQ(ReadStreamByte(s), 0xFF);
}

// No terminator is stored: the empty string takes four zero bytes, "ab" takes 4+2 and the 4-byte
// string takes 4+4, which gives 18 in all.
TEST(StreamFields, StringsAreLengthAndBytes) {
  TMemoryStream s;
  WriteStreamString(s, "");
  WriteStreamStr(s, "ab");
  WriteStreamString(s, std::string("\x83\x74\0z", 4));  // bytes pass through untouched
  EXPECT_EQ(Bytes(s), std::string("\0\0\0\0\x02\0\0\0ab\x04\0\0\0\x83\x74\0z", 18));
  s.SetPosition(0);
  std::string v = "old";
  // The out-parameter form replaces the old contents, so "old" does not survive an empty read.
  ReadStreamString(s, v);
  EXPECT_EQ(v, "");
  EXPECT_EQ(ReadStreamStr(s), "ab");
  EXPECT_EQ(ReadStreamString(s), std::string("\x83\x74\0z", 4));
  EXPECT_EQ(s.Remaining(), 0);
}

// A length of -1 yields an empty string and consumes only the 4-byte length, which leaves "xyz"
// unread at position 4.
TEST(StreamFields, NegativeLengthIsEmptyAndTakesFourBytes) {
  TMemoryStream s = StreamOf(std::string("\xFF\xFF\xFF\xFFxyz", 7));
  std::string v = "old";
  ReadStreamStr(s, v);
  EXPECT_EQ(v, "");
  EXPECT_EQ(s.GetPosition(), 4);
}

// A truncated record fails instead of loading with zeroed fields, and a
// length from the stream is checked before any allocation.
TEST(StreamFields, ShortStreamsRaise) {
  // The lambdas capture nothing, so each converts to the plain function pointer the case holds.
  struct Case {
    const char* name;
    std::string bytes;
    void (*read)(TStream&);
  } cases[] = {
      {"int, 3 bytes", std::string("\1\2\3", 3), [](TStream& s) { ReadStreamInteger(s); }},
      {"int twin, 0 bytes", "", [](TStream& s) { ReadStreamInt(s); }},
      {"byte, 0 bytes", "", [](TStream& s) { ReadStreamByte(s); }},
      {"double, 7 bytes", std::string(7, '\0'), [](TStream& s) { ReadStreamDouble(s); }},
      {"extended, 9 bytes", std::string(9, '\0'), [](TStream& s) { ReadStreamExtended(s); }},
      {"string length, 2 bytes", std::string("\1\0", 2), [](TStream& s) { ReadStreamString(s); }},
      {"string body short by one", std::string("\5\0\0\0abcd", 8), [](TStream& s) { ReadStreamStr(s); }},
      {"string length 2^31-1", std::string("\xFF\xFF\xFF\x7F" "abc", 7), [](TStream& s) { ReadStreamString(s); }},
  };
  // In the last case the length 2^31-1 far exceeds the 3 bytes that follow, so the read must fail
  // before it allocates that much.
  for (const Case& c : cases) {
    TMemoryStream s = StreamOf(c.bytes);
    EXPECT_THROW(c.read(s), EReadError) << c.name;
  }
}

// The stream here is not a TMemoryStream, yet the length 0x40000000 is still checked against the 3
// bytes left.
TEST(StreamFields, StringLengthCheckedOnNonMemoryStreams) {
  std::string bytes("\x00\x00\x00\x40" "abc", 7);  // 1 GiB announced
  TBorrowedMemoryStream s(bytes.data(), bytes.size());
  EXPECT_THROW(ReadStreamString(s), EReadError);
}

using test::UnsizedStream;

// An unsized stream reports -1 bytes left, so no check by size is possible: a fitting string reads
// normally, an oversized one still raises, and CopyStream keeps the 6 bytes that arrived before it
// raises for the missing 4.
TEST(StreamFields, UnsizedStreamsReadWhatArrives) {
  UnsizedStream ok(std::string("\x03\0\0\0abc", 7));
  EXPECT_EQ(StreamBytesLeft(ok), -1);
  EXPECT_EQ(ReadStreamString(ok), "abc");
  UnsizedStream big(std::string("\xFF\xFF\xFF\x7F" "abc", 7));
  EXPECT_THROW(ReadStreamString(big), EReadError);
  UnsizedStream shortSource("abcdef");
  TMemoryStream dst;
  EXPECT_THROW(CopyStream(dst, shortSource, 10), EReadError);
  EXPECT_EQ(Bytes(dst), "abcdef");
}

// A count passes when count times size fits in the bytes left: 2*4=8 of 8 passes and 3*4=12 fails,
// while a negative count or a product past int64 also fails.
TEST(StreamFields, CountsCheckedAgainstBytesLeft) {
  TMemoryStream s = StreamOf(std::string(12, 'x'));
  s.SetPosition(4);
  EXPECT_EQ(StreamBytesLeft(s), 8);
  EXPECT_NO_THROW(CheckFieldCount(s, 2, 4));
  EXPECT_NO_THROW(CheckFieldCount(s, 0, 4));
  EXPECT_THROW(CheckFieldCount(s, 3, 4), EReadError);
  EXPECT_THROW(CheckFieldCount(s, -1, 4), EReadError);
  EXPECT_THROW(CheckFieldCount(s, INT64_MAX, 1), EReadError);
  // A position past the end counts as zero bytes left, never a negative number.
  s.SetPosition(40);  // past the end
  EXPECT_EQ(StreamBytesLeft(s), 0);
  EXPECT_THROW(CheckFieldCount(s, 1, 1), EReadError);
}

// 1.5 has a biased exponent of 0x3FF and a top mantissa bit of 1, so its last two bytes are F8 3F;
// only the first value's bytes are compared.
TEST(StreamFields, DoublesAreIeeeLittleEndian) {
  TMemoryStream s;
  WriteStreamDouble(s, 1.5);
  WriteStreamDouble(s, -0.1);
  EXPECT_EQ(Bytes(s).substr(0, 8), std::string("\0\0\0\0\0\0\xF8\x3F", 8));
  s.SetPosition(0);
  EXPECT_EQ(ReadStreamDouble(s), 1.5);
  EXPECT_EQ(ReadStreamDouble(s), -0.1);
}

// In the ten bytes the low eight hold the 64-bit mantissa with an explicit integer bit, and the
// top two hold the sign bit and a 15-bit exponent biased by 16383, so 1.0 is mantissa
// 0x8000000000000000 with exponent 0x3FFF.
TEST(ExtendedReal, KnownEncodings) {
  const long double inf = std::numeric_limits<long double>::infinity();
  struct Case {
    long double value;
    const char* hex;  // mantissa bytes, then sign and exponent, little-endian
  } cases[] = {
      {1.0L, "0000000000000080ff3f"},
      {1.5L, "00000000000000c0ff3f"},
      {-2.0L, "000000000000008000c0"},
      {0.0L, "00000000000000000000"},
      {-0.0L, "00000000000000000080"},
      {inf, "0000000000000080ff7f"},
      {-inf, "0000000000000080ffff"},
      {256.0L, "00000000000000800740"},
      {std::ldexp(1.0L, -16382), "00000000000000800100"},  // smallest normal
      {std::ldexp(1.0L, -16445), "01000000000000000000"},  // smallest denormal
      {std::ldexp(3.0L, -16445), "03000000000000000000"},
      {LDBL_MAX, "fffffffffffffffffe7f"},
  };
  // The sign is compared on its own because -0.0 == 0.0 holds.
  for (const Case& c : cases) {
    TExtendedBytes b = ExtendedToBytes(c.value);
    EXPECT_EQ(Hex(b), c.hex) << static_cast<double>(c.value);
    long double back = BytesToExtended(b);
    EXPECT_EQ(back, c.value) << c.hex;
    EXPECT_EQ(std::signbit(back), std::signbit(c.value)) << c.hex;
  }
}

TEST(ExtendedReal, RoundTripsThroughStreams) {
  // These values include ones beyond double's range and in the extended denormal range, which only
  // a full 10-byte encoding keeps.
  const long double values[] = {1.5L,     -0.1L,   0.1L,   1e4000L, -1e4000L, 1e-4940L, 3.14159265358979323846L,
                                1e-4000L, 123456789.123456789L, -LDBL_MIN, LDBL_TRUE_MIN, 65536.0L};
  TMemoryStream s;
  for (long double v : values) WriteStreamExtended(s, v);
  // Every value takes exactly 10 bytes: 12 values give 120.
  EXPECT_EQ(s.GetSize(), 10 * static_cast<int64_t>(std::size(values)));
  s.SetPosition(0);
  for (long double v : values) EXPECT_EQ(ReadStreamExtended(s), v);
}

TEST(ExtendedReal, SpecialEncodingsRead) {
  auto read = [](const char* hex) {
    TExtendedBytes b{};
    // Parses the hex two digits at a time into bytes 0 to 9, the same order Hex prints.
    for (size_t i = 0; i < 10; ++i) b[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    return BytesToExtended(b);
  };
  EXPECT_TRUE(std::isnan(read("00000000000000c0ff7f")));  // quiet NaN
  EXPECT_TRUE(std::isnan(read("0100000000000080ff7f")));  // signalling NaN
  EXPECT_TRUE(std::isnan(read("0000000000000000ff7f")));  // pseudo-infinity
  // An unnormal has a nonzero exponent with the integer bit clear.
  EXPECT_TRUE(std::isnan(read("0000000000000040ff3f")));  // unnormal
  // A pseudo-denormal reads as the normal value it equals.
  EXPECT_EQ(read("00000000000000800000"), std::ldexp(1.0L, -16382));
  EXPECT_TRUE(std::isnan(BytesToExtended(ExtendedToBytes(std::numeric_limits<long double>::quiet_NaN()))));
}

// Where long double is the x87 format itself, the computed conversion must
// agree bit for bit with the machine's own representation.
TEST(ExtendedReal, AgreesWithX87Representation) {
  // Runs only where long double has a 64-bit mantissa and a maximum exponent of 16384, the x87
  // layout.
  if (std::numeric_limits<long double>::digits != 64 || std::numeric_limits<long double>::max_exponent != 16384)
    GTEST_SKIP() << "long double is not the 80-bit format here";
  // The fixed seed makes any failing encoding reproducible.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    TExtendedBytes b{};
    uint64_t m = rng();
    // Exponents below 0x7FFF leave out infinities and NaNs; one draw in four takes an exponent
    // under 70 to cover denormals and the smallest normals.
    int exponent = static_cast<int>(rng() % 0x7FFF);  // finite encodings only
    if (i % 4 == 0) exponent = static_cast<int>(rng() % 70);  // near the denormals
    // The integer bit is cleared for exponent 0 and set otherwise, so every generated encoding is
    // canonical, with no pseudo-denormals or unnormals.
    if (exponent == 0)
      m &= ~(uint64_t{1} << 63);
    else
      m |= uint64_t{1} << 63;
    // Bit 15 of the top word is the sign, set at random.
    int top = exponent | (rng() & 1 ? 0x8000 : 0);
    for (int k = 0; k < 8; ++k) b[static_cast<size_t>(k)] = static_cast<uint8_t>(m >> (8 * k));
    b[8] = static_cast<uint8_t>(top);
    b[9] = static_cast<uint8_t>(top >> 8);

    long double native = 0;
    // The ten bytes are copied into a native long double, and memcmp on ten bytes ignores any
    // padding beyond them.
    std::memcpy(&native, b.data(), 10);
    long double computed = BytesToExtended(b);
    ASSERT_EQ(std::memcmp(&computed, b.data(), 10), 0) << Hex(b);
    ASSERT_EQ(Hex(ExtendedToBytes(native)), Hex(b));
  }
}

// A narrower long double (as double or float) must round each extended
// value once, to nearest with ties to even, as the x87 itself does when it
// stores a register to memory.
template <class Real>
void CheckNarrowType(uint64_t seed) {
  std::mt19937_64 rng(seed);
  using Bits = std::conditional_t<sizeof(Real) == 8, uint64_t, uint32_t>;
  for (int i = 0; i < 50000; ++i) {
    // Random extended encodings, many near the narrow type's limits.
    TExtendedBytes b{};
    // The integer bit is always set here, so the inputs are normal extended values.
    uint64_t m = rng() | (uint64_t{1} << 63);
    // Clearing a random number of low bits gives short mantissas that often land exactly halfway
    // between two Real values, which exercises ties to even.
    if (i % 3 == 0) m &= ~((uint64_t{1} << (rng() % 64)) - 1);  // short mantissas hit exact ties
    // The exponent range spans Real's own range plus 80 on each side of the bias 16383, reaching
    // overflow and underflow; for double a max_exponent of 1024 gives a span of 1104.
    int span = std::numeric_limits<Real>::max_exponent + 80;
    int exponent = 16383 + static_cast<int>(rng() % (2 * span)) - span;
    int top = exponent | (rng() & 1 ? 0x8000 : 0);
    for (size_t k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(m >> (8 * k));
    b[8] = static_cast<uint8_t>(top);
    b[9] = static_cast<uint8_t>(top >> 8);
    // The reference is the native conversion of the exact extended value, which rounds once.
    Real expected = static_cast<Real>(BytesToExtended(b));
    Real got = ExtendedBytesToReal<Real>(b);
    // Comparing bits rather than values also distinguishes signed zeros.
    ASSERT_EQ(std::bit_cast<Bits>(got), std::bit_cast<Bits>(expected)) << Hex(b);

    // Every value of the narrow type encodes as its exact extended value.
    Bits raw = static_cast<Bits>(rng());
    // Any bit pattern, including infinities, denormals and NaNs, is taken as a Real.
    Real r = std::bit_cast<Real>(raw);
    ASSERT_EQ(Hex(RealToExtendedBytes(r)), Hex(ExtendedToBytes(static_cast<long double>(r))));
    // The round trip back to the same bits is asserted only for non-NaN values.
    if (!std::isnan(r)) {
      ASSERT_EQ(std::bit_cast<Bits>(ExtendedBytesToReal<Real>(RealToExtendedBytes(r))), raw);
    }
  }
}

TEST(ExtendedReal, NarrowerTypesRoundOnce) {
  if (std::numeric_limits<long double>::digits != 64 || std::numeric_limits<long double>::max_exponent != 16384)
    GTEST_SKIP() << "needs the x87 format as reference";
  // Each type gets its own seed, so the two runs draw different encodings.
  CheckNarrowType<double>(1);
  CheckNarrowType<float>(2);
}

TEST(CopyStream, MemorySourceCopiesFromPosition) {
  TMemoryStream src = StreamOf("0123456789");
  TMemoryStream dst;
  src.SetPosition(3);
  // A nonzero count copies from the current position and advances the source, here from 3 to 7.
  EXPECT_EQ(CopyStream(dst, src, 4), 4);
  EXPECT_EQ(Bytes(dst), "3456");
  EXPECT_EQ(src.GetPosition(), 7);
  // Count 0 is the whole source from its start.
  EXPECT_EQ(CopyStream(dst, src, 0), 10);
  EXPECT_EQ(Bytes(dst), "34560123456789");
}

TEST(CopyStream, MemorySourceShorterThanCountRaisesBeforeWriting) {
  TMemoryStream src = StreamOf("0123456789");
  TMemoryStream dst;
  src.SetPosition(8);
  // From position 8 only 2 of the 3 bytes remain, so the call raises before anything reaches dst.
  EXPECT_THROW(CopyStream(dst, src, 3), EReadError);
  EXPECT_EQ(dst.GetSize(), 0);
}

TEST(CopyStream, OtherSourcesCopyThroughABuffer) {
  std::string data(11 * 1048576 + 7, '\0');  // more than one buffer's worth
  // Each byte depends on its index, so a chunk that is dropped, repeated or misplaced would change
  // the result.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 13));
  TBorrowedMemoryStream src(data.data(), data.size());
  TMemoryStream dst;
  src.SetPosition(5);
  EXPECT_EQ(CopyStream(dst, src, static_cast<int64_t>(data.size()) - 5), static_cast<int64_t>(data.size()) - 5);
  EXPECT_EQ(Bytes(dst), data.substr(5));
  TMemoryStream whole;
  // The source is at its end here, and count 0 still copies everything from byte 0.
  EXPECT_EQ(CopyStream(whole, src, 0), static_cast<int64_t>(data.size()));
  EXPECT_EQ(Bytes(whole), data);
}

TEST(CopyStream, OtherSourceThatEndsEarlyRaises) {
  std::string data = "abcdef";
  TBorrowedMemoryStream src(data.data(), data.size());
  TMemoryStream dst;
  // This source has a size, so the shortfall is caught before writing, unlike the unsized stream
  // above, which keeps its partial bytes.
  EXPECT_THROW(CopyStream(dst, src, 10), EReadError);
  EXPECT_EQ(dst.GetSize(), 0);
}

}  // namespace
}  // namespace vesk
