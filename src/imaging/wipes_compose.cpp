/*
 * Builds destination rows from an old and a new picture, pixel by pixel, under an 8-bit mask
 * weight: 0 keeps the old pixel, 255 takes the new one, and anything between blends them. The
 * Model functions are the scalar rules. The Fast functions give the same bytes with SSE2, 4 pixels
 * at a time for 32 bits or 8 at a time for 16 bits. Groups whose weights are all 0 or all 255 are
 * copied whole. The 1 to 7 leftover pixels go to the Model through RestOf. Without SSE2 the Fast
 * names simply call the Models. TMaskRows::Fill clips a rectangle to the mask and then sets it row
 * by row.
 */
#include <algorithm>
#include <cstring>

#include "imaging/wipes_detail.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// Set when the compiler targets SSE2: __SSE2__ on GCC and Clang, and on MSVC for any x64 build or
// for x86 with SSE2 code generation.
#define VESK_WIPE_SSE2 1
#include <emmintrin.h>
#endif

namespace vesk::wipe_detail {

void TMaskRows::Fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t value) const {
  // Clipping to the mask comes first. For example, Fill(-5, 0, 10, 2) on a mask 8 wide sets
  // columns 0 to 7. A rectangle that ends up empty, or lies fully outside, writes nothing.
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, width_);
  y1 = std::min<int64_t>(y1, height_);
  if (x0 >= x1 || y0 >= y1) return;
  // One memset per row, because only the bytes within one row are contiguous. The pitch can be
  // larger than the width, or negative.
  for (int64_t y = y0; y < y1; ++y)
    std::memset(Row(static_cast<int32_t>(y)) + x0, value, static_cast<size_t>(x1 - x0));
}

void ComposeRow32Model(const TComposeRow& r) {
  for (int32_t i = 0; i < r.Count; ++i) {
    const uint32_t a = r.Mask[i];
    const uint32_t f = pixel::Read32(r.From + 4 * static_cast<intptr_t>(i));
    const uint32_t t = pixel::Read32(r.To + 4 * static_cast<intptr_t>(i));
    // Weights 0 and 255 copy the pixel exactly. Only the weights between them go through Blend4.
    pixel::Write32(r.Dst + 4 * static_cast<intptr_t>(i), a == 0 ? f : a == 255 ? t : pixel::Blend4(f, t, a));
  }
}

void ComposeRow32HardModel(const TComposeRow& r) {
  for (int32_t i = 0; i < r.Count; ++i) {
    // Any non-zero weight picks the to-pixel, so a hard mask needs no arithmetic.
    const uint8_t* src = (r.Mask[i] ? r.To : r.From) + 4 * static_cast<intptr_t>(i);
    std::memcpy(r.Dst + 4 * static_cast<intptr_t>(i), src, 4);
  }
}

void ComposeRow16Model(const TComposeRow& r, const TChannelMasks& m) {
  for (int32_t i = 0; i < r.Count; ++i) {
    const uint32_t a = r.Mask[i];
    const uint32_t f = pixel::Read16(r.From + 2 * static_cast<intptr_t>(i));
    const uint32_t t = pixel::Read16(r.To + 2 * static_cast<intptr_t>(i));
    pixel::Write16(r.Dst + 2 * static_cast<intptr_t>(i), a == 0 ? f : a == 255 ? t : pixel::Blend(f, t, a, m));
  }
}

#ifdef VESK_WIPE_SSE2

namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Where the weight is 0 take f, where 255 take t, else the blend b.
inline __m128i Select(__m128i isZero, __m128i isFull, __m128i b, __m128i f, __m128i t) {
  // The three selectors do not overlap per byte, so each output byte is exactly one of b, f or t.
  return _mm_or_si128(_mm_andnot_si128(_mm_or_si128(isZero, isFull), b),
                      _mm_or_si128(_mm_and_si128(isZero, f), _mm_and_si128(isFull, t)));
}

// Four mask bytes, each over its pixel's four bytes.
inline __m128i SpreadWeights4(uint32_t m4) {
  // Example: mask bytes a b c d become aabbccdd after the 8-bit unpack and aaaabbbbccccdddd after
  // the 16-bit unpack. Each pixel's four bytes thus carry its own weight.
  __m128i w = _mm_cvtsi32_si128(static_cast<int>(m4));
  w = _mm_unpacklo_epi8(w, w);
  return _mm_unpacklo_epi16(w, w);
}

// The row from pixel i on: the scalar tail of a vector loop.
inline TComposeRow RestOf(const TComposeRow& r, int32_t i, int32_t bytes) {
  TComposeRow rest = r;
  rest.Dst += bytes * static_cast<intptr_t>(i);
  rest.From += bytes * static_cast<intptr_t>(i);
  rest.To += bytes * static_cast<intptr_t>(i);
  rest.Mask += i;
  rest.Count = r.Count - i;
  return rest;
}

// A 16-bit channel mask the kernel can take apart: contiguous, at most 8
// bits wide (so that value x 255 stays within a 16-bit lane).
bool Lane16Channel(uint32_t m, int& shift) {
  if (m == 0 || m > 0xFFFF) return false;
  shift = 0;
  while (!((m >> shift) & 1u)) ++shift;
  const uint32_t bits = m >> shift;
  // Example: 0x07E0 gives shift 5 and bits 0x3F, which is accepted. 0x0505 gives bits 0x505, and
  // 0x505 & 0x506 is non-zero, so it is refused as not contiguous.
  return (bits & (bits + 1)) == 0 && bits <= 0xFF;
}

}  // namespace

void ComposeRow32Fast(const TComposeRow& r) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi8(static_cast<char>(-1));
  const __m128i c255 = _mm_set1_epi16(255);
  int32_t i = 0;
  for (; i + 4 <= r.Count; i += 4) {
    uint32_t m4;
    // memcpy reads the four weights without any alignment requirement on Mask.
    std::memcpy(&m4, r.Mask + i, 4);
    uint8_t* d = r.Dst + 4 * static_cast<intptr_t>(i);
    const uint8_t* fp = r.From + 4 * static_cast<intptr_t>(i);
    const uint8_t* tp = r.To + 4 * static_cast<intptr_t>(i);
    // Whole runs of one side are the common case of the hard masks.
    if (m4 == 0) {
      Store(d, Load(fp));
      continue;
    }
    if (m4 == 0xFFFFFFFFu) {
      Store(d, Load(tp));
      continue;
    }
    const __m128i w = SpreadWeights4(m4);
    const __m128i f = Load(fp), t = Load(tp);
    // Bytes are widened to 16-bit lanes. t*w + f*(255-w) is at most 255*255 = 65025, which fits an
    // unsigned lane. Example: f=0, t=200, w=128 gives (25600 + 0) >> 8 = 100.
    const __m128i wlo = _mm_unpacklo_epi8(w, zero), whi = _mm_unpackhi_epi8(w, zero);
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wlo),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(f, zero), _mm_sub_epi16(c255, wlo))),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), whi),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(f, zero), _mm_sub_epi16(c255, whi))),
                                      8);
    // Each lane is at most 254 after the shift, so the unsigned pack never saturates.
    const __m128i b = _mm_packus_epi16(lo, hi);
    // The formula alone would miss the exact ends. With w=255 and t=200 it gives 51000 >> 8 = 199,
    // not 200. Select restores f or t wherever the weight is 0 or 255.
    Store(d, Select(_mm_cmpeq_epi8(w, zero), _mm_cmpeq_epi8(w, ones), b, f, t));
  }
  // The 1 to 3 pixels left over are handled by the scalar rule.
  if (i < r.Count) ComposeRow32Model(RestOf(r, i, 4));
}

void ComposeRow32HardFast(const TComposeRow& r) {
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= r.Count; i += 4) {
    uint32_t m4;
    std::memcpy(&m4, r.Mask + i, 4);
    uint8_t* d = r.Dst + 4 * static_cast<intptr_t>(i);
    const uint8_t* fp = r.From + 4 * static_cast<intptr_t>(i);
    const uint8_t* tp = r.To + 4 * static_cast<intptr_t>(i);
    if (m4 == 0) {
      Store(d, Load(fp));
      continue;
    }
    const __m128i w = SpreadWeights4(m4);
    // A 32-bit lane compares all-ones only when its pixel's weight byte is 0. That matches the
    // Model's rule that any non-zero weight takes the to-pixel.
    const __m128i fromLanes = _mm_cmpeq_epi32(w, zero);
    Store(d, _mm_or_si128(_mm_and_si128(fromLanes, Load(fp)), _mm_andnot_si128(fromLanes, Load(tp))));
  }
  if (i < r.Count) ComposeRow32HardModel(RestOf(r, i, 4));
}

void ComposeRow16Fast(const TComposeRow& r, const TChannelMasks& m) {
  int shifts[3];
  const uint32_t masks[3] = {m.R, m.G, m.B};
  for (int c = 0; c < 3; ++c)
    if (!Lane16Channel(masks[c], shifts[c])) return ComposeRow16Model(r, m);
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi16(255);
  __m128i laneMask[3], laneShift[3];
  for (int c = 0; c < 3; ++c) {
    laneMask[c] = _mm_set1_epi16(static_cast<short>(masks[c]));
    // _mm_srl_epi16 and _mm_sll_epi16 take their count from the low 64 bits of this register.
    laneShift[c] = _mm_cvtsi32_si128(shifts[c]);
  }
  int32_t i = 0;
  for (; i + 8 <= r.Count; i += 8) {
    uint64_t m8;
    std::memcpy(&m8, r.Mask + i, 8);
    uint8_t* d = r.Dst + 2 * static_cast<intptr_t>(i);
    const uint8_t* fp = r.From + 2 * static_cast<intptr_t>(i);
    const uint8_t* tp = r.To + 2 * static_cast<intptr_t>(i);
    if (m8 == 0) {
      Store(d, Load(fp));
      continue;
    }
    if (m8 == ~uint64_t{0}) {
      Store(d, Load(tp));
      continue;
    }
    // Eight weights are widened to one 16-bit lane per pixel, lined up with the 8 pixels of f and
    // t.
    const __m128i w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.Mask + i)), zero);
    const __m128i inv = _mm_sub_epi16(c255, w);
    const __m128i f = Load(fp), t = Load(tp);
    __m128i b = zero;
    for (int c = 0; c < 3; ++c) {
      // Each channel is cut out and moved down to bit 0, blended like the 32-bit case, then
      // shifted back and ORed in. Bits outside the three channels come out 0 in b. Copies through
      // Select keep the whole word.
      const __m128i cf = _mm_srl_epi16(_mm_and_si128(f, laneMask[c]), laneShift[c]);
      const __m128i ct = _mm_srl_epi16(_mm_and_si128(t, laneMask[c]), laneShift[c]);
      const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(ct, w), _mm_mullo_epi16(cf, inv)), 8);
      b = _mm_or_si128(b, _mm_sll_epi16(v, laneShift[c]));
    }
    // Select again returns the exact old or new word where the weight is 0 or 255.
    Store(d, Select(_mm_cmpeq_epi16(w, zero), _mm_cmpeq_epi16(w, c255), b, f, t));
  }
  // The 1 to 7 pixels left over are handled by the scalar rule.
  if (i < r.Count) ComposeRow16Model(RestOf(r, i, 2), m);
}

#else  // no SSE2: the rules themselves

// Without SSE2, each Fast name is the Model itself, so both paths give the same bytes.
void ComposeRow32Fast(const TComposeRow& r) { ComposeRow32Model(r); }
void ComposeRow32HardFast(const TComposeRow& r) { ComposeRow32HardModel(r); }
void ComposeRow16Fast(const TComposeRow& r, const TChannelMasks& m) { ComposeRow16Model(r, m); }

#endif

}  // namespace vesk::wipe_detail

#undef VESK_WIPE_SSE2  // not for the files after this one in a unity unit
