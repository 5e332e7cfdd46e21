/*
 * Reads and writes record fields on top of the stream's buffer calls, checking sizes against
 * StreamBytesLeft before a large allocation. For a stream of known size, a string is sized once.
 * For one of unknown size, it grows in 64 KiB chunks, so a false length costs at most what arrives
 * plus one chunk. CopyStream writes straight from a memory stream. Other streams go through a
 * buffer that shrinks by 1 MiB each time the allocation fails.
 */
#include "base/streamfields.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/exceptions.h"

namespace vesk {

namespace {

[[noreturn]] void ReadError() { throw EReadError("Stream read error"); }

}  // namespace

int64_t StreamBytesLeft(TStream& stream) {
  int64_t size = stream.GetSize();
  int64_t pos = stream.GetPosition();
  if (size < 0 || pos < 0) return -1;
  return pos >= size ? 0 : size - pos;
}

void CheckFieldCount(TStream& stream, int64_t count, int64_t minBytesEach) {
  if (count < 0) ReadError();
  int64_t left = StreamBytesLeft(stream);
  // Dividing instead of multiplying keeps count * minBytesEach from overflowing; an unknown size
  // (-1) skips the test. Example: with 10 bytes left and 4 bytes each, count 3 exceeds 10 / 4 = 2
  // and is refused.
  if (left >= 0 && minBytesEach > 0 && count > left / minBytesEach) ReadError();
}

void WriteStreamString(TStream& stream, const std::string& value) {
  // A longer string has no int32 length to describe it.
  if (value.size() > 0x7FFFFFFF) throw EWriteError("Stream write error");
  WriteStreamInteger(stream, static_cast<int32_t>(value.size()));
  stream.WriteBuffer(value.data(), value.size());
}

void ReadStreamString(TStream& stream, std::string& value) {
  int32_t n = ReadStreamInteger(stream);
  if (n <= 0) {
    value.clear();
    return;
  }
  std::string s;
  if (StreamBytesLeft(stream) >= 0) {
    CheckFieldCount(stream, n, 1);
    s.resize(static_cast<size_t>(n));
    stream.ReadBuffer(s.data(), s.size());
  } else {
    // Size unknown: grow with what actually arrives.
    constexpr size_t kChunk = 65536;
    size_t want = static_cast<size_t>(n);
    while (s.size() < want) {
      size_t at = s.size();
      s.resize(at + std::min(kChunk, want - at));
      stream.ReadBuffer(s.data() + at, s.size() - at);
    }
  }
  value = std::move(s);
}

std::string ReadStreamString(TStream& stream) {
  std::string s;
  ReadStreamString(stream, s);
  return s;
}

void WriteStreamInteger(TStream& stream, int32_t value) {
  uint32_t u = static_cast<uint32_t>(value);
  // Little-endian on any host: 0x01020304 is written as 04 03 02 01.
  uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                  static_cast<uint8_t>(u >> 24)};
  stream.WriteBuffer(b, 4);
}

int32_t ReadStreamInteger(TStream& stream) {
  uint8_t b[4];
  stream.ReadBuffer(b, 4);
  return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
}

void WriteStreamByte(TStream& stream, uint8_t value) { stream.WriteBuffer(&value, 1); }

uint8_t ReadStreamByte(TStream& stream) {
  uint8_t b;
  stream.ReadBuffer(&b, 1);
  return b;
}

int64_t CopyStream(TStream& dest, TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  if (count <= 0) return count;

  int64_t left = StreamBytesLeft(source);
  if (left >= 0 && count > left) ReadError();

  if (auto* mem = dynamic_cast<TMemoryStream*>(&source)) {
    int64_t pos = mem->GetPosition();
    // Writes straight from the memory stream's buffer at its position, with no intermediate copy.
    dest.WriteBuffer(mem->Memory() + pos, static_cast<size_t>(count));
    mem->SetPosition(pos + count);
    return count;
  }

  constexpr int64_t kMiB = 1048576;
  int64_t size = std::min<int64_t>(count, 10 * kMiB);
  std::vector<uint8_t> buffer;
  for (;;) {
    try {
      buffer.resize(static_cast<size_t>(size));
      break;
    } catch (const std::bad_alloc&) {
      // Gives up once a buffer of 1 MiB or less still cannot be allocated.
      if (size - kMiB <= 0) throw EOutOfMemory("Out of memory");
      size -= kMiB;
    }
  }
  for (int64_t todo = count; todo > 0;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(todo, size));
    size_t got = source.Read(buffer.data(), want);
    // A read of nothing means the source ended early; without this the loop would never end.
    if (got == 0) ReadError();
    dest.WriteBuffer(buffer.data(), got);
    todo -= static_cast<int64_t>(got);
  }
  return count;
}

TExtendedBytes ExtendedToBytes(long double value) { return RealToExtendedBytes(value); }

long double BytesToExtended(const TExtendedBytes& bytes) { return ExtendedBytesToReal<long double>(bytes); }

}  // namespace vesk
