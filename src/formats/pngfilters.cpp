/*
 * Reverses and applies the PNG row filters and rates filtered rows. UnfilterRow sends Up rows to a
 * 16-byte vector loop and Sub, Average and Paeth rows of whole 3- or 4-byte pixels to SSE2 loops
 * that carry the left pixel in a register. Everything else goes to UnfilterRowScalar. FilterRow
 * builds one candidate: a filter byte plus the filtered bytes. ScoreFilteredRow rates such a
 * candidate through a caller-owned table of 256 counters. The vector paths exist only when SSE2 is
 * available at compile time.
 */
#include "formats/pngfilters.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VESK_PNG_SSE2 1
#endif

namespace vesk {

// Bytes left of the first pixel (i < bpp) count as zero and every sum wraps modulo 256. A type
// above 4 leaves the row untouched and returns false.
bool UnfilterRowScalar(uint8_t type, uint8_t* row, const uint8_t* prev, int32_t length,
                       int32_t bpp) {
  switch (type) {
    case kFilterNone:
      return true;
    case kFilterSub:
      // Runs left to right, so row[i - bpp] is already reconstructed when it is added.
      for (int32_t i = bpp; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      return true;
    case kFilterUp:
      for (int32_t i = 0; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      return true;
    case kFilterAverage:
      for (int32_t i = 0; i < length; ++i) {
        int32_t a = i >= bpp ? row[i - bpp] : 0;
        // The average is taken in int before truncation, so 200 and 255 give 227 rather than a
        // wrapped byte sum.
        row[i] = static_cast<uint8_t>(row[i] + ((a + prev[i]) >> 1));
      }
      return true;
    case kFilterPaeth:
      for (int32_t i = 0; i < length; ++i) {
        int32_t a = i >= bpp ? row[i - bpp] : 0;
        int32_t c = i >= bpp ? prev[i - bpp] : 0;
        row[i] = static_cast<uint8_t>(row[i] + PaethPredictor(a, prev[i], c));
      }
      return true;
    default:
      return false;
  }
}

namespace {

#ifdef VESK_PNG_SSE2
inline __m128i Load4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  // Loads four bytes into the low lane; memcpy avoids reading through an unaligned pointer.
  return _mm_cvtsi32_si128(static_cast<int>(v));
}
inline __m128i Load3(const uint8_t* p) {
  // Reads exactly three bytes, so the last pixel of a 3-byte row never loads past the row's end.
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16;
  return _mm_cvtsi32_si128(static_cast<int>(v));
}
inline void Store4(uint8_t* p, __m128i v) {
  uint32_t x = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
  std::memcpy(p, &x, 4);
}
// Writes back only three bytes, leaving the next pixel untouched until its own step.
inline void Store3(uint8_t* p, __m128i v) {
  uint32_t x = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
  p[0] = static_cast<uint8_t>(x);
  p[1] = static_cast<uint8_t>(x >> 8);
  p[2] = static_cast<uint8_t>(x >> 16);
}
// Computes the 16-bit absolute value as max(x, -x). Lanes hold differences of bytes, so negating
// cannot overflow.
inline __m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }
// Bitwise blend: lanes where mask is all ones take yes, the others take no.
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// One pixel at a time over 16-bit lanes: a, b, c and x as widened lanes.
template <int Bpp>
void PaethSse2(uint8_t* row, const uint8_t* prev, int32_t length) {
  const __m128i zero = _mm_setzero_si128();
  // a is the reconstructed left pixel and c the pixel above-left; both are zero before the first
  // pixel.
  __m128i a = zero, c = zero;
  int32_t i = 0;
  for (; i + Bpp <= length; i += Bpp) {
    __m128i b = _mm_unpacklo_epi8(Bpp == 4 ? Load4(prev + i) : Load3(prev + i), zero);
    __m128i x = Bpp == 4 ? Load4(row + i) : Load3(row + i);
    __m128i pa = Abs16(_mm_sub_epi16(b, c));  // |p - a|
    __m128i pb = Abs16(_mm_sub_epi16(a, c));  // |p - b|
    // pc is |a + b - 2c|, computed as (a - c) + b - c in 16-bit lanes where it cannot wrap.
    __m128i pc = Abs16(_mm_sub_epi16(_mm_add_epi16(_mm_sub_epi16(a, c), b), c));
    // a when pa is the smallest; else b when pb is; else c.
    __m128i smallest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
    __m128i pred = Select(_mm_cmpeq_epi16(pa, smallest), a,
                          Select(_mm_cmpeq_epi16(pb, smallest), b, c));
    // packus narrows the 16-bit prediction back to bytes, all of them within 0..255. add_epi8 then
    // gives the modulo-256 sum.
    __m128i out = _mm_add_epi8(x, _mm_packus_epi16(pred, zero));
    if (Bpp == 4) Store4(row + i, out); else Store3(row + i, out);
    // The result becomes the next left pixel and this above pixel the next above-left. This serial
    // dependency forces one pixel per step.
    a = _mm_unpacklo_epi8(out, zero);
    c = b;
  }
  if (i < length) UnfilterRowScalar(kFilterPaeth, row, prev, length, Bpp);  // not reached
}

template <int Bpp>
void AverageSse2(uint8_t* row, const uint8_t* prev, int32_t length) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;
  for (int32_t i = 0; i + Bpp <= length; i += Bpp) {
    __m128i b = _mm_unpacklo_epi8(Bpp == 4 ? Load4(prev + i) : Load3(prev + i), zero);
    __m128i x = Bpp == 4 ? Load4(row + i) : Load3(row + i);
    // Two widened bytes sum to at most 510, so halving after the add never wraps.
    __m128i avg = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    __m128i out = _mm_add_epi8(x, _mm_packus_epi16(avg, zero));
    if (Bpp == 4) Store4(row + i, out); else Store3(row + i, out);
    a = _mm_unpacklo_epi8(out, zero);
  }
}

template <int Bpp>
void SubSse2(uint8_t* row, int32_t length) {
  __m128i a = _mm_setzero_si128();
  for (int32_t i = 0; i + Bpp <= length; i += Bpp) {
    __m128i x = Bpp == 4 ? Load4(row + i) : Load3(row + i);
    // Byte lanes wrap just as the scalar rule does, so Sub needs no widening: each pixel adds the
    // previous result.
    a = _mm_add_epi8(x, a);
    if (Bpp == 4) Store4(row + i, a); else Store3(row + i, a);
  }
}
#endif

void UpRow(uint8_t* row, const uint8_t* prev, int32_t length) {
  int32_t i = 0;
#ifdef VESK_PNG_SSE2
  // Up has no dependency along the row, so 16 bytes are added per step. The scalar loop below
  // finishes the remaining tail bytes.
  for (; i + 16 <= length; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
  }
#endif
  for (; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
}

}  // namespace

// Up is handled first for every bpp, since its vector loop does not depend on pixel size.
bool UnfilterRow(uint8_t type, uint8_t* row, const uint8_t* prev, int32_t length, int32_t bpp) {
  if (type == kFilterUp) {
    UpRow(row, prev, length);
    return true;
  }
#ifdef VESK_PNG_SSE2
  // Rows of whole 3- or 4-byte pixels take the vector paths.
  if ((bpp == 3 || bpp == 4) && length % bpp == 0) {
    switch (type) {
      case kFilterSub:
        if (bpp == 4) SubSse2<4>(row, length); else SubSse2<3>(row, length);
        return true;
      case kFilterAverage:
        if (bpp == 4) AverageSse2<4>(row, prev, length); else AverageSse2<3>(row, prev, length);
        return true;
      case kFilterPaeth:
        if (bpp == 4) PaethSse2<4>(row, prev, length); else PaethSse2<3>(row, prev, length);
        return true;
      // None and unknown types fall through to the scalar version.
      default:
        break;
    }
  }
#endif
  return UnfilterRowScalar(type, row, prev, length, bpp);
}

// out must hold length + 1 bytes. Each filter subtracts the prediction UnfilterRowScalar adds
// back, using the unfiltered raw bytes and the unfiltered row above. Any other type copies raw
// unchanged.
void FilterRow(uint8_t type, const uint8_t* raw, const uint8_t* prev, int32_t length,
               int32_t bpp, uint8_t* out) {
  out[0] = type;
  uint8_t* o = out + 1;
  switch (type) {
    case kFilterSub:
      // The first pixel has no left neighbour, so Sub stores it as is.
      for (int32_t i = 0; i < bpp && i < length; ++i) o[i] = raw[i];
      for (int32_t i = bpp; i < length; ++i) o[i] = static_cast<uint8_t>(raw[i] - raw[i - bpp]);
      break;
    case kFilterUp:
      for (int32_t i = 0; i < length; ++i) o[i] = static_cast<uint8_t>(raw[i] - prev[i]);
      break;
    case kFilterAverage:
      // With a zero left neighbour, the average is just half the byte above.
      for (int32_t i = 0; i < bpp && i < length; ++i)
        o[i] = static_cast<uint8_t>(raw[i] - (prev[i] >> 1));
      for (int32_t i = bpp; i < length; ++i)
        o[i] = static_cast<uint8_t>(raw[i] - ((raw[i - bpp] + prev[i]) >> 1));
      break;
    case kFilterPaeth:
      // Paeth with a and c both zero always predicts the byte above (p = b, so pb = 0 wins unless
      // b is 0). These bytes therefore reduce to Up.
      for (int32_t i = 0; i < bpp && i < length; ++i)
        o[i] = static_cast<uint8_t>(raw[i] - prev[i]);
      for (int32_t i = bpp; i < length; ++i)
        o[i] = static_cast<uint8_t>(raw[i] - PaethPredictor(raw[i - bpp], prev[i], prev[i - bpp]));
      break;
    default:
      std::memcpy(o, raw, static_cast<size_t>(length));
      break;
  }
}

// All 256 counters must be zero on entry, or stale counts leak into the result.
int32_t ScoreFilteredRow(const uint8_t* row, int32_t length, int32_t pngBitsPerPixel,
                         uint32_t* histogram) {
  for (int32_t i = 0; i < length; ++i) ++histogram[row[i]];
  uint32_t distinct = 0, t1 = 0, t2 = 0, t3 = 0;
  // take keeps the distinct count and the three largest counts t1 >= t2 >= t3. Equal counts shift
  // the older ones down, so two values seen 40 times each fill t1 and t2.
  auto take = [&](uint32_t n) {
    ++distinct;
    if (n >= t1) {
      t3 = t2;
      t2 = t1;
      t1 = n;
    } else if (n >= t2) {
      t3 = t2;
      t2 = n;
    } else if (n > t3) {
      t3 = n;
    }
  };
  if (length < 256) {
    // Short rows: visit the values present instead of all 256 counters.
    for (int32_t i = 0; i < length; ++i) {
      uint32_t n = histogram[row[i]];
      if (n == 0) continue;
      // Zeroing on the first visit makes later repeats of the same value read 0 and be skipped.
      // Each value is counted once and the table ends zeroed.
      histogram[row[i]] = 0;
      take(n);
    }
  } else {
    for (int v = 0; v < 256; ++v) {
      uint32_t n = histogram[v];
      if (n == 0) continue;
      histogram[v] = 0;
      take(n);
    }
  }
  // Example: a 100-byte row whose most common value appears 90 times gives 90 * 100 / 100 = 90 and
  // scores -1.
  if (distinct <= 8 || static_cast<int64_t>(t1) * 100 / length >= 90) return -1;
  long double l = length, d = distinct;
  // Fewer distinct values and larger top counts raise the score. Example at 8 bits: length 301, 50
  // distinct values and t1 + t2 + t3 = 60 give 301 / 1.5 / 50 * 1000 = 4013.3 plus 60 / 301 * 1000
  // = 199.3, so 4212 after truncation. Below 8 bits per pixel, only the top two counts are added
  // and the first term is weighted 1500.
  long double score = pngBitsPerPixel >= 8
                          ? l / 1.5L / d * 1000 + static_cast<long double>(t1 + t2 + t3) / l * 1000
                          : l / 1.5L / d * 1500 + static_cast<long double>(t1 + t2) / l * 1000;
  return static_cast<int32_t>(std::trunc(score));
}

}  // namespace vesk

#undef VESK_PNG_SSE2  // not for the files after this one in a unity unit
