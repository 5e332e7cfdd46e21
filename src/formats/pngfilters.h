// PNG row filters: reconstruction for the reader, candidate rows and their
// compressibility score for the writer.
#pragma once

#include <cstdint>

namespace vesk {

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
