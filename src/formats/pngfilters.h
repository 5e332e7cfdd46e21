// PNG row filters: reconstruction for the reader, candidate rows and their
// compressibility score for the writer; the file's fixed parts both share.
#pragma once

#include <cstdint>

namespace vesk {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// A chunk type as the file stores it, big-endian.
constexpr uint32_t ChunkId(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

// The interlaced passes: first column and step, first row and step.
struct TPngPass {
  int32_t xs, xstep, ys, ystep;
};
constexpr TPngPass kAdam7[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

enum : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };

inline uint8_t PaethPredictor(int32_t a, int32_t b, int32_t c) {
  int32_t p = a + b - c;
  int32_t pa = p > a ? p - a : a - p;
  int32_t pb = p > b ? p - b : b - p;
  int32_t pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Reconstructs row[0..length) in place from the filter type; prev is the
// reconstructed row above (zeros for the first row of a pass). False for a
// filter type above 4.
bool UnfilterRow(uint8_t type, uint8_t* row, const uint8_t* prev, int32_t length, int32_t bpp);
// The plain byte-by-byte rule, kept beside the fast paths to check them.
bool UnfilterRowScalar(uint8_t type, uint8_t* row, const uint8_t* prev, int32_t length,
                       int32_t bpp);

// Writes the filter byte and the filtered bytes of raw[0..length) to out.
void FilterRow(uint8_t type, const uint8_t* raw, const uint8_t* prev, int32_t length,
               int32_t bpp, uint8_t* out);

// Compressibility score of a filtered row (filter byte included): -1 when it
// takes few distinct values or one value dominates, higher is better.
// histogram holds 256 counters, left zeroed on return.
int32_t ScoreFilteredRow(const uint8_t* row, int32_t length, int32_t pngBitsPerPixel,
                         uint32_t* histogram);

}  // namespace vesk
