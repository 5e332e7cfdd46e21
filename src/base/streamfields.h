// One field of a record in a stream: strings as an int32 length and the
// bytes, int32 little-endian integers, single bytes for flags, 8-byte
// doubles and 10-byte extended reals. Every reader raises EReadError when
// the stream ends inside the field, and a string length larger than the
// bytes left in the stream is refused before anything is allocated.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/streams.h"

namespace vesk {

// int32 length, then the bytes when the length is > 0.
void WriteStreamString(TStream& stream, const std::string& value);
// int32 n; a length <= 0 is the empty string, otherwise n bytes follow.
void ReadStreamString(TStream& stream, std::string& value);
std::string ReadStreamString(TStream& stream);

void WriteStreamInteger(TStream& stream, int32_t value);
int32_t ReadStreamInteger(TStream& stream);

void WriteStreamByte(TStream& stream, uint8_t value);
uint8_t ReadStreamByte(TStream& stream);

// Copies count bytes from source's position into dest; count 0 copies the
// whole source from its start. Answers the count. A source known to hold
// fewer bytes raises EReadError before anything is written; one that ends
// early without saying so raises it when a read yields nothing.
int64_t CopyStream(TStream& dest, TStream& source, int64_t count);

// Bytes between the position and the end (0 when positioned past it), or -1
// when the stream cannot tell its size.
int64_t StreamBytesLeft(TStream& stream);
// For readers of counted records: raises EReadError when count is negative
// or count records of at least minBytesEach bytes cannot fit in what is left.
void CheckFieldCount(TStream& stream, int64_t count, int64_t minBytesEach);

// The 80-bit extended real: 64-bit mantissa with explicit integer bit,
// 15-bit exponent (bias 16383), sign; little-endian. The conversion is
// computed, not copied, so it holds whatever long double is: values one
// side cannot hold round to nearest, ties to even (exact when long double
// is the x87 format).
using TExtendedBytes = std::array<uint8_t, 10>;
TExtendedBytes ExtendedToBytes(long double value);
// Infinities and NaNs keep their sign; encodings an x87 refuses as
// operands (unnormals, pseudo-infinities, pseudo-NaNs) read as a NaN.
long double BytesToExtended(const TExtendedBytes& bytes);

// The same conversions for any binary floating type (tests run them on
// double and float to check the rounding a narrower long double needs).
template <class Real>
TExtendedBytes RealToExtendedBytes(Real value) {
  constexpr int kBias = 16383;
  constexpr int kMaxExponent = 0x7FFF;
  constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
  const int sign = std::signbit(value) ? 0x8000 : 0;
  int exponent = 0;
  uint64_t mantissa = 0;
  if (std::isnan(value)) {
    exponent = kMaxExponent;
    mantissa = kIntegerBit | (kIntegerBit >> 1);  // the quiet NaN
  } else if (std::isinf(value)) {
    exponent = kMaxExponent;
    mantissa = kIntegerBit;
  } else if (value != 0) {
    int e = 0;
    Real m = std::frexp(std::fabs(value), &e);  // |value| = m * 2^e, m in [0.5, 1)
    exponent = e - 1 + kBias;
    // Below the normal range the mantissa counts units of 2^(1 - bias - 63).
    int shift = exponent >= 1 ? 64 : 64 + exponent - 1;
    if (exponent < 1) exponent = 0;
    Real scaled = std::nearbyint(std::ldexp(m, shift));
    if (scaled >= std::ldexp(Real(1), 64)) {  // rounded up past the top bit
      scaled = std::ldexp(Real(1), 63);
      ++exponent;
    }
    mantissa = static_cast<uint64_t>(scaled);
    if (exponent == 0 && (mantissa & kIntegerBit)) exponent = 1;  // rounded up into the normal range
    if (exponent >= kMaxExponent) {
      exponent = kMaxExponent;
      mantissa = kIntegerBit;
    }
  }
  TExtendedBytes b{};
  for (size_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  const int top = sign | exponent;
  b[8] = static_cast<uint8_t>(top);
  b[9] = static_cast<uint8_t>(top >> 8);
  return b;
}

template <class Real>
Real ExtendedBytesToReal(const TExtendedBytes& b) {
  constexpr int kBias = 16383;
  constexpr int kMaxExponent = 0x7FFF;
  constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
  uint64_t mantissa = 0;
  for (size_t i = 0; i < 8; ++i) mantissa |= uint64_t{b[i]} << (8 * i);
  const int top = b[8] | b[9] << 8;
  const int exponent = top & 0x7FFF;
  Real value;
  if (exponent == kMaxExponent) {
    value = mantissa == kIntegerBit ? std::numeric_limits<Real>::infinity() : std::numeric_limits<Real>::quiet_NaN();
  } else if (exponent != 0 && !(mantissa & kIntegerBit)) {
    value = std::numeric_limits<Real>::quiet_NaN();
  } else {
    // value = mantissa * 2^e; denormals (and pseudo-denormals) scale like exponent 1.
    int e = std::max(exponent, 1) - kBias - 63;
    constexpr int kDigits = std::numeric_limits<Real>::digits;
    if (kDigits < 64 && mantissa != 0) {
      // Round once, to the bits Real keeps at this magnitude (fewer below
      // its normal range), so the conversion and scaling below are exact.
      const int lead = 63 - std::countl_zero(mantissa);
      const int ulp = std::max(lead + e - (kDigits - 1), std::numeric_limits<Real>::min_exponent - kDigits);
      const int drop = ulp - e;
      if (drop > 0) {
        uint64_t kept = drop >= 64 ? 0 : mantissa >> drop;
        uint64_t rest = drop >= 64 ? mantissa : mantissa & ((uint64_t{1} << drop) - 1);
        if (drop > 64) {
          rest = 0;  // below half the smallest step: rounds to zero
        } else {
          const uint64_t half = uint64_t{1} << (drop - 1);
          if (rest > half || (rest == half && (kept & 1))) ++kept;
        }
        mantissa = kept;
        e = ulp;
      }
    }
    value = std::ldexp(static_cast<Real>(mantissa), e);
  }
  return (top & 0x8000) ? -value : value;
}

}  // namespace vesk
