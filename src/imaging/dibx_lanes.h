// Internal to the transformed-draw rows: the SSE2 lane helpers that the
// stretch, rotate and tile rows share.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace vesk::rows {

// Lowest set bit of a channel mask (32 for an empty mask).
inline int FieldShift(uint32_t m) {
  int sh = 0;
  while (sh < 32 && !((m >> sh) & 1)) ++sh;
  return sh;
}

inline __m128i Select(__m128i keep, __m128i a, __m128i b) {  // keep ? a : b
  return _mm_or_si128(_mm_and_si128(keep, a), _mm_andnot_si128(keep, b));
}

// Four weights (32-bit lanes) spread over the bytes of their pixels.
inline void SpreadWeights(__m128i w32, __m128i& lo, __m128i& hi) {
  __m128i w16 = _mm_packs_epi32(w32, w32);
  __m128i pairs = _mm_unpacklo_epi16(w16, w16);
  lo = _mm_unpacklo_epi32(pairs, pairs);
  hi = _mm_unpackhi_epi32(pairs, pairs);
}

// Per byte (s * w + d * (255 - w)) >> 8, weights as SpreadWeights gives them.
inline __m128i Blend32v(__m128i s, __m128i d, __m128i wlo, __m128i whi) {
  const __m128i z = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
  __m128i rl = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, z), wlo),
                             _mm_mullo_epi16(_mm_unpacklo_epi8(d, z), _mm_sub_epi16(c255, wlo)));
  __m128i rh = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, z), whi),
                             _mm_mullo_epi16(_mm_unpackhi_epi8(d, z), _mm_sub_epi16(c255, whi)));
  return _mm_packus_epi16(_mm_srli_epi16(rl, 8), _mm_srli_epi16(rh, 8));
}

// Per byte min(255, d + ((s * w) >> 8)).
inline __m128i Add32v(__m128i s, __m128i d, __m128i wlo, __m128i whi) {
  const __m128i z = _mm_setzero_si128();
  __m128i rl = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, z), wlo), 8);
  __m128i rh = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, z), whi), 8);
  return _mm_adds_epu8(d, _mm_packus_epi16(rl, rh));
}

}  // namespace vesk::rows
