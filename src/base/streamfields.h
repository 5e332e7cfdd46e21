// One field of a record in a stream: strings as an int32 length and the
// bytes, int32 little-endian integers, single bytes for flags, 8-byte
// doubles and 10-byte extended reals. Every reader raises EReadError when
// the stream ends inside the field, and a string length larger than the
// bytes left in the stream is refused before anything is allocated.
#pragma once

#include <array>
#include <cstdint>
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

// The 80-bit extended real: 64-bit mantissa with explicit integer bit,
// 15-bit exponent (bias 16383), sign; little-endian. The conversion is
// computed, not copied, so it holds whatever long double is; values the
// format cannot hold round to nearest, ties to even.
// Bytes between the position and the end (0 when positioned past it), or -1
// when the stream cannot tell its size.
int64_t StreamBytesLeft(TStream& stream);
// For readers of counted records: raises EReadError when count is negative
// or count records of at least minBytesEach bytes cannot fit in what is left.
void CheckFieldCount(TStream& stream, int64_t count, int64_t minBytesEach);

using TExtendedBytes = std::array<uint8_t, 10>;
TExtendedBytes ExtendedToBytes(long double value);
// Infinities and NaNs keep their sign; encodings an x87 refuses as
// operands (unnormals, pseudo-infinities, pseudo-NaNs) read as a NaN.
long double BytesToExtended(const TExtendedBytes& bytes);

}  // namespace vesk
