/*
 * Builds, once per process, a table of pixel routines for each bit depth: Read and Write for 8,
 * 15, 16, 24 and 32 bits, and for 15, 16 and 32 bits one row kernel per operation in two arrays,
 * Model (plain per-pixel loops) and Fast. Fast starts as a copy of Model and, when the build
 * targets SSE2, is overwritten with kernels that take 8 pixels (16-bit) or 4 pixels (32-bit) per
 * step and pass the leftover pixels to the matching Model loop through Tail. Every kernel reads
 * its operands from one TRowArgs; channel layout at 15 and 16 bits comes from its Masks, not from
 * the table.
 */
#include "imaging/pixelformats.h"

#include <initializer_list>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// x64 builds always have SSE2, so _M_X64 alone enables the kernels.
#define VESK_SSE2 1
#include <emmintrin.h>
#endif

namespace vesk {

namespace {

using pixel::AddRaw;
using pixel::AddSat4;
using pixel::AddScaled4;
using pixel::Blend4;
using pixel::Read16;
using pixel::Read24;
using pixel::Read32;
using pixel::Sub;
using pixel::SubSat4;
using pixel::Write16;
using pixel::Write24;
using pixel::Write32;

// ---- scalar models of the fast rules ----

// Weight of a mask value for the fast mask paths: the 32-bit loops use the
// operation's own weight at m = 255, the 16-bit loops (m * weight) >> 8.
template <bool Wide>
inline uint32_t MaskWeight(uint32_t m, uint32_t weight) {
  // E.g. m = 128, weight = 200 gives 25600 >> 8 = 100; at 16 bits m = 255, weight = 255 gives 254,
  // not 255.
  if (Wide && m == 255) return weight;
  return (m * weight) >> 8;
}

// FillThroughMask: a weight of 255 means "use m" (Alpha >= 255).
template <bool Wide>
inline uint32_t FillMaskWeight(uint32_t m, uint32_t alpha) {
  if (alpha >= 255) return m;
  return MaskWeight<Wide>(m, alpha);
}

template <bool Wide>
struct ModelOps {
  static uint32_t Read(const uint8_t* p) { return Wide ? Read32(p) : Read16(p); }
  static void Write(uint8_t* p, uint32_t v) {
    if (Wide)
      Write32(p, v);
    else
      Write16(p, v);
  }
  static constexpr int Bytes = Wide ? 4 : 2;
  static uint32_t Blend(uint32_t d, uint32_t s, uint32_t w, const TChannelMasks& m) {
    return Wide ? Blend4(d, s, w) : pixel::Blend(d, s, w, m);
  }
  static uint32_t Add(uint32_t d, uint32_t s, uint32_t l, const TChannelMasks& m) {
    return Wide ? AddScaled4(d, s, l) : pixel::Add(d, s, l, m);
  }
  // 16-bit pixels take only the low half of a packed value.
  static uint32_t Value(uint32_t v) { return Wide ? v : (v & 0xFFFFu); }

  static void FillAlpha(const TRowArgs& a) {
    uint8_t* d = a.Dst;
    uint32_t v = Value(a.Value);
    for (int32_t i = 0; i < a.Count; ++i, d += Bytes) {
      uint32_t dv = Read(d);
      // Pixels already equal to the fill value are skipped, matching the keep test of the SSE2
      // kernels.
      if (dv != v) Write(d, Blend(dv, v, a.Weight, a.Masks));
    }
  }
  static void FillAdd(const TRowArgs& a) {
    uint8_t* d = a.Dst;
    uint32_t v = Value(a.Value);
    for (int32_t i = 0; i < a.Count; ++i, d += Bytes)
      Write(d, Wide ? AddSat4(Read(d), v) : AddRaw(Read(d), v, a.Masks));
  }
  static void FillSub(const TRowArgs& a) {
    uint8_t* d = a.Dst;
    uint32_t v = Value(a.Value);
    for (int32_t i = 0; i < a.Count; ++i, d += Bytes)
      Write(d, Wide ? SubSat4(Read(d), v) : Sub(Read(d), v, a.Masks));
  }
  static void FillMask(const TRowArgs& a) {
    uint8_t* d = a.Dst;
    const uint8_t* m = a.Mask;
    uint32_t v = Value(a.Value);
    for (int32_t i = 0; i < a.Count; ++i, d += Bytes, m += a.MaskStep) {
      uint32_t mv = *m;
      if (mv == 0) continue;
      uint32_t dv = Read(d);
      if (dv == v) continue;
      Write(d, Blend(dv, v, FillMaskWeight<Wide>(mv, a.Weight), a.Masks));
    }
  }
  static void BlendRow(const TRowArgs& a) {
    uint8_t* d = a.Dst;
    const uint8_t* s = a.Src;
    for (int32_t i = 0; i < a.Count; ++i, d += Bytes, s += a.SrcStep) {
      uint32_t sv = Read(s);
      // KeyOn makes source pixels equal to Key transparent.
      if (a.KeyOn && sv == a.Key) continue;
      uint32_t dv = Read(d);
      if (sv == dv) continue;
      Write(d, Blend(dv, sv, a.Weight, a.Masks));
    }
  }
  static void MaskRow(const TRowArgs& a) {
    uint8_t* d = a.Dst;
    const uint8_t* s = a.Src;
    const uint8_t* m = a.Mask;
    for (int32_t i = 0; i < a.Count; ++i, d += Bytes, s += a.SrcStep, m += a.MaskStep) {
      uint32_t mv = *m;
      if (mv == 0) continue;
      uint32_t sv = Read(s), dv = Read(d);
      if (sv == dv) continue;
      // The mask value is the weight itself; 255 copies the source outright.
      Write(d, mv == 255 ? sv : Blend(dv, sv, mv, a.Masks));
    }
  }
  static void AlphaMaskRow(const TRowArgs& a) {
    uint8_t* d = a.Dst;
    const uint8_t* s = a.Src;
    const uint8_t* m = a.Mask;
    for (int32_t i = 0; i < a.Count; ++i, d += Bytes, s += a.SrcStep, m += a.MaskStep) {
      uint32_t mv = *m;
      if (mv == 0) continue;
      uint32_t sv = Read(s), dv = Read(d);
      if (sv == dv) continue;
      // Unlike MaskRow, the weight is the mask value scaled by a.Weight through MaskWeight.
      Write(d, Blend(dv, sv, MaskWeight<Wide>(mv, a.Weight), a.Masks));
    }
  }
  static void AddRow(const TRowArgs& a) {
    uint8_t* d = a.Dst;
    const uint8_t* s = a.Src;
    for (int32_t i = 0; i < a.Count; ++i, d += Bytes, s += a.SrcStep) {
      uint32_t sv = Read(s);
      if (a.KeyOn && sv == a.Key) continue;
      Write(d, Add(Read(d), sv, a.Weight, a.Masks));
    }
  }
  static void AddMaskRow(const TRowArgs& a) {
    uint8_t* d = a.Dst;
    const uint8_t* s = a.Src;
    const uint8_t* m = a.Mask;
    for (int32_t i = 0; i < a.Count; ++i, d += Bytes, s += a.SrcStep, m += a.MaskStep) {
      uint32_t mv = *m;
      if (mv == 0) continue;
      // There is no equal-pixel test here, since adding changes equal pixels too; only a zero mask
      // value skips.
      Write(d, Add(Read(d), Read(s), MaskWeight<Wide>(mv, a.Weight), a.Masks));
    }
  }
};

// Advances the row past the first n pixels (the SSE2 kernels finish their
// tail with the scalar model).
inline TRowArgs Tail(const TRowArgs& a, int32_t n, int32_t bytes) {
  // Dst always advances forwards by whole pixels; Src and Mask advance by their own steps, which
  // may be negative, and stay null when absent.
  TRowArgs t = a;
  t.Dst += static_cast<intptr_t>(n) * bytes;
  if (t.Src) t.Src += static_cast<intptr_t>(n) * a.SrcStep;
  if (t.Mask) t.Mask += static_cast<intptr_t>(n) * a.MaskStep;
  t.Count = a.Count - n;
  return t;
}

#ifdef VESK_SSE2

// ---- SSE2 helpers ----

inline __m128i Select(__m128i keep, __m128i oldv, __m128i newv) {
  // Bitwise: lanes whose keep bits are set take oldv, the rest newv.
  return _mm_or_si128(_mm_and_si128(keep, oldv), _mm_andnot_si128(keep, newv));
}
inline __m128i Reverse16(__m128i x) {
  // Reverses the eight words: each half's four words, then the two halves.
  x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(0, 1, 2, 3));
  x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2));
}
inline __m128i Reverse32(__m128i x) { return _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3)); }

// Eight source words starting at s in drawing order (backwards when step < 0).
inline __m128i LoadSrc16(const uint8_t* s, int32_t step) {
  if (step > 0) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  // With a negative step s is the first pixel to draw and the highest address, so the sixteen
  // bytes end at s + 1 and reversing puts s first. The loaders read neighbouring pixels, so they
  // serve steps of exactly one pixel either way.
  return Reverse16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s - 14)));
}
inline __m128i LoadSrc32(const uint8_t* s, int32_t step) {
  if (step > 0) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  return Reverse32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s - 12)));
}
// Eight mask bytes as 16-bit lanes, in drawing order.
inline __m128i LoadMask8(const uint8_t* m, int32_t step) {
  __m128i zero = _mm_setzero_si128();
  if (step > 0)
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)), zero);
  // Eight bytes widened to 16-bit lanes; backwards, the bytes m - 7 to m are reversed after
  // widening.
  return Reverse16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m - 7)), zero));
}
// Four mask bytes, one per 32-bit lane, in drawing order.
inline __m128i LoadMask4(const uint8_t* m, int32_t step) {
  uint32_t v;
  if (step > 0) {
    // Gathered byte by byte, then widened twice to one byte per 32-bit lane.
    v = m[0] | (uint32_t(m[1]) << 8) | (uint32_t(m[2]) << 16) | (uint32_t(m[3]) << 24);
  } else {
    v = m[0] | (uint32_t(m[-1]) << 8) | (uint32_t(m[-2]) << 16) | (uint32_t(m[-3]) << 24);
  }
  __m128i zero = _mm_setzero_si128();
  __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero);
  return _mm_unpacklo_epi16(x, zero);
}

// ---- 16-bit (5-5-5 / 5-6-5) kernels: channels in 16-bit lanes ----

struct Channel16 {
  __m128i Count;  // shift
  __m128i Mask;   // channel mask after the shift
};
struct Channels16 {
  Channel16 C[3];
  int N = 0;
  // Each non-zero channel mask becomes a shift (its lowest set bit) and the mask moved down, e.g.
  // 5-6-5 green 0x07E0 gives shift 5 and mask 0x3F. Skipping a zero mask also keeps the bit search
  // from running forever.
  explicit Channels16(const TChannelMasks& m) {
    for (uint32_t mask : {m.R, m.G, m.B}) {
      if (mask == 0) continue;
      int sh = 0;
      while (((mask >> sh) & 1u) == 0) ++sh;
      C[N].Count = _mm_cvtsi32_si128(sh);
      C[N].Mask = _mm_set1_epi16(static_cast<short>((mask >> sh) & 0xFFFFu));
      ++N;
    }
  }
};
inline __m128i Get(__m128i p, const Channel16& c) {
  // _mm_srl_epi16 shifts every lane by the count held in the low 64 bits of Count.
  return _mm_and_si128(_mm_srl_epi16(p, c.Count), c.Mask);
}
inline __m128i Put(__m128i v, const Channel16& c) { return _mm_sll_epi16(v, c.Count); }

// Blend of channel values: (cd * (255 - w) + cs * w) >> 8, exact in 16 bits
// because a channel is at most 6 bits wide.
inline __m128i Blend16(__m128i d, __m128i s, __m128i w, const Channels16& ch) {
  __m128i iw = _mm_sub_epi16(_mm_set1_epi16(255), w);
  __m128i r = _mm_setzero_si128();
  for (int k = 0; k < ch.N; ++k) {
    // E.g. 5-bit values d = 31, s = 0, w = 128 give (31 * 127) >> 8 = 15. The largest sum, 63 *
    // 255 = 16065, fits an unsigned 16-bit lane, and the logical shift reads it so.
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(Get(d, ch.C[k]), iw), _mm_mullo_epi16(Get(s, ch.C[k]), w));
    r = _mm_or_si128(r, Put(_mm_srli_epi16(x, 8), ch.C[k]));
  }
  // Bits outside the channel masks come out zero.
  return r;
}
inline __m128i AddScaled16(__m128i d, __m128i s, __m128i w, const Channels16& ch) {
  __m128i r = _mm_setzero_si128();
  for (int k = 0; k < ch.N; ++k) {
    __m128i t = _mm_add_epi16(Get(d, ch.C[k]), _mm_srli_epi16(_mm_mullo_epi16(Get(s, ch.C[k]), w), 8));
    // Clamped to the channel's maximum; the signed min works because both values are small and
    // positive.
    r = _mm_or_si128(r, Put(_mm_min_epi16(t, ch.C[k].Mask), ch.C[k]));
  }
  return r;
}

inline __m128i LoadD(const uint8_t* d) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)); }
inline void StoreD(uint8_t* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }

void Sse16FillAlpha(const TRowArgs& a) {
  Channels16 ch(a.Masks);
  __m128i v = _mm_set1_epi16(static_cast<short>(a.Value & 0xFFFF));
  __m128i w = _mm_set1_epi16(static_cast<short>(a.Weight));
  int32_t i = 0;
  for (; i + 8 <= a.Count; i += 8) {
    uint8_t* p = a.Dst + 2 * i;
    __m128i d = LoadD(p);
    // Lanes already equal to the value keep their pixel, as the scalar loop does.
    StoreD(p, Select(_mm_cmpeq_epi16(d, v), d, Blend16(d, v, w, ch)));
  }
  // The last Count % 8 pixels go through the scalar loop.
  ModelOps<false>::FillAlpha(Tail(a, i, 2));
}

void Sse16FillAdd(const TRowArgs& a) {
  Channels16 ch(a.Masks);
  __m128i v = _mm_set1_epi16(static_cast<short>(a.Value & 0xFFFF));
  int32_t i = 0;
  for (; i + 8 <= a.Count; i += 8) {
    uint8_t* p = a.Dst + 2 * i;
    __m128i d = LoadD(p), r = _mm_setzero_si128();
    for (int k = 0; k < ch.N; ++k) {
      __m128i t = _mm_add_epi16(Get(d, ch.C[k]), Get(v, ch.C[k]));
      // Each channel saturates at its own maximum, e.g. 5-bit 20 + 15 gives 31.
      r = _mm_or_si128(r, Put(_mm_min_epi16(t, ch.C[k].Mask), ch.C[k]));
    }
    StoreD(p, r);
  }
  ModelOps<false>::FillAdd(Tail(a, i, 2));
}

void Sse16FillSub(const TRowArgs& a) {
  Channels16 ch(a.Masks);
  __m128i v = _mm_set1_epi16(static_cast<short>(a.Value & 0xFFFF));
  int32_t i = 0;
  for (; i + 8 <= a.Count; i += 8) {
    uint8_t* p = a.Dst + 2 * i;
    __m128i d = LoadD(p), r = _mm_setzero_si128();
    for (int k = 0; k < ch.N; ++k)
      r = _mm_or_si128(r, Put(_mm_subs_epu16(Get(d, ch.C[k]), Get(v, ch.C[k])), ch.C[k]));
    StoreD(p, r);
  }
  ModelOps<false>::FillSub(Tail(a, i, 2));
}

// Weights (m * weight) >> 8 of eight mask values.
inline __m128i ScaleMask16(__m128i m, int32_t weight) {
  // Lane-wise MaskWeight<false>: no special case for m = 255 at 16 bits.
  return _mm_srli_epi16(_mm_mullo_epi16(m, _mm_set1_epi16(static_cast<short>(weight))), 8);
}

void Sse16FillMask(const TRowArgs& a) {
  Channels16 ch(a.Masks);
  __m128i v = _mm_set1_epi16(static_cast<short>(a.Value & 0xFFFF));
  __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 8 <= a.Count; i += 8) {
    uint8_t* p = a.Dst + 2 * i;
    __m128i m = LoadMask8(a.Mask + static_cast<intptr_t>(i) * a.MaskStep, a.MaskStep);
    // A weight of 255 or more uses the mask values directly, as FillMaskWeight does.
    __m128i w = a.Weight >= 255 ? m : ScaleMask16(m, a.Weight);
    __m128i d = LoadD(p);
    __m128i keep = _mm_or_si128(_mm_cmpeq_epi16(m, zero), _mm_cmpeq_epi16(d, v));
    StoreD(p, Select(keep, d, Blend16(d, v, w, ch)));
  }
  ModelOps<false>::FillMask(Tail(a, i, 2));
}

void Sse16Mask(const TRowArgs& a) {
  Channels16 ch(a.Masks);
  __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  int32_t i = 0;
  for (; i + 8 <= a.Count; i += 8) {
    uint8_t* p = a.Dst + 2 * i;
    __m128i m = LoadMask8(a.Mask + static_cast<intptr_t>(i) * a.MaskStep, a.MaskStep);
    __m128i s = LoadSrc16(a.Src + static_cast<intptr_t>(i) * a.SrcStep, a.SrcStep);
    __m128i d = LoadD(p);
    // Mask 255 copies the source; other values blend with the mask as weight.
    __m128i r = Select(_mm_cmpeq_epi16(m, full), s, Blend16(d, s, m, ch));
    __m128i keep = _mm_or_si128(_mm_cmpeq_epi16(m, zero), _mm_cmpeq_epi16(d, s));
    StoreD(p, Select(keep, d, r));
  }
  ModelOps<false>::MaskRow(Tail(a, i, 2));
}

void Sse16AlphaMask(const TRowArgs& a) {
  Channels16 ch(a.Masks);
  __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 8 <= a.Count; i += 8) {
    uint8_t* p = a.Dst + 2 * i;
    __m128i m = LoadMask8(a.Mask + static_cast<intptr_t>(i) * a.MaskStep, a.MaskStep);
    __m128i s = LoadSrc16(a.Src + static_cast<intptr_t>(i) * a.SrcStep, a.SrcStep);
    __m128i d = LoadD(p);
    __m128i keep = _mm_or_si128(_mm_cmpeq_epi16(m, zero), _mm_cmpeq_epi16(d, s));
    StoreD(p, Select(keep, d, Blend16(d, s, ScaleMask16(m, a.Weight), ch)));
  }
  ModelOps<false>::AlphaMaskRow(Tail(a, i, 2));
}

void Sse16Add(const TRowArgs& a) {
  Channels16 ch(a.Masks);
  __m128i w = _mm_set1_epi16(static_cast<short>(a.Weight));
  // The key is cut to 16 bits, as the pixels are.
  __m128i key = _mm_set1_epi16(static_cast<short>(a.Key & 0xFFFF));
  int32_t i = 0;
  for (; i + 8 <= a.Count; i += 8) {
    uint8_t* p = a.Dst + 2 * i;
    __m128i s = LoadSrc16(a.Src + static_cast<intptr_t>(i) * a.SrcStep, a.SrcStep);
    __m128i d = LoadD(p);
    __m128i r = AddScaled16(d, s, w, ch);
    // Lanes whose source equals the key keep the destination.
    if (a.KeyOn) r = Select(_mm_cmpeq_epi16(s, key), d, r);
    StoreD(p, r);
  }
  ModelOps<false>::AddRow(Tail(a, i, 2));
}

void Sse16AddMask(const TRowArgs& a) {
  Channels16 ch(a.Masks);
  __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 8 <= a.Count; i += 8) {
    uint8_t* p = a.Dst + 2 * i;
    __m128i m = LoadMask8(a.Mask + static_cast<intptr_t>(i) * a.MaskStep, a.MaskStep);
    __m128i s = LoadSrc16(a.Src + static_cast<intptr_t>(i) * a.SrcStep, a.SrcStep);
    __m128i d = LoadD(p);
    // Unlike the blends there is no equal-pixel test; only lanes with a zero mask keep the
    // destination.
    StoreD(p, Select(_mm_cmpeq_epi16(m, zero), d, AddScaled16(d, s, ScaleMask16(m, a.Weight), ch)));
  }
  ModelOps<false>::AddMaskRow(Tail(a, i, 2));
}

// ---- 32-bit kernels: four byte channels per pixel ----

// Per-pixel weights (one per 32-bit lane) spread over the pixel's four
// 16-bit byte lanes: low half for pixels 0-1, high half for pixels 2-3.
inline void SpreadWeights(__m128i w32, __m128i& lo, __m128i& hi) {
  // Each weight fits 16 bits, so w | w << 16 holds it in both halves of its lane; unpacking then
  // repeats the doubled weights of pixels 0 and 1 for the low half and of pixels 2 and 3 for the
  // high half, lining up with each pixel's four widened bytes.
  __m128i w = _mm_or_si128(w32, _mm_slli_epi32(w32, 16));  // w | w << 16 per pixel
  lo = _mm_unpacklo_epi32(w, w);
  hi = _mm_unpackhi_epi32(w, w);
}

// (d * (255 - w) + s * w) >> 8 on 16-bit lanes (the sum fits 16 bits).
inline __m128i BlendHalf(__m128i d, __m128i s, __m128i w, __m128i iw) {
  // E.g. d = s = 200 gives 200 * 255 >> 8 = 199, so the blends here leave lanes whose pixels
  // already match unchanged. The largest sum, 255 * 255, fits unsigned 16 bits.
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, iw), _mm_mullo_epi16(s, w)), 8);
}
inline __m128i Blend32(__m128i d, __m128i s, __m128i wlo, __m128i whi) {
  __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  return _mm_packus_epi16(
      BlendHalf(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), wlo, _mm_sub_epi16(full, wlo)),
      BlendHalf(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), whi, _mm_sub_epi16(full, whi)));
}
inline __m128i BlendConst32(__m128i d, __m128i s, __m128i w) { return Blend32(d, s, w, w); }
// d + ((s * w) >> 8) per byte, saturating: the scaled bytes fit 8 bits.
inline __m128i AddScaled32(__m128i d, __m128i s, __m128i wlo, __m128i whi) {
  __m128i zero = _mm_setzero_si128();
  __m128i sl = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), wlo), 8);
  __m128i sh = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), whi), 8);
  // The alpha byte is added and saturated like the colour bytes.
  return _mm_adds_epu8(d, _mm_packus_epi16(sl, sh));
}

void Sse32FillAdd(const TRowArgs& a) {
  __m128i v = _mm_set1_epi32(static_cast<int>(a.Value));
  int32_t i = 0;
  for (; i + 4 <= a.Count; i += 4) {
    uint8_t* p = a.Dst + 4 * i;
    // All four bytes, alpha included, saturate at 255.
    StoreD(p, _mm_adds_epu8(LoadD(p), v));
  }
  ModelOps<true>::FillAdd(Tail(a, i, 4));
}

void Sse32FillSub(const TRowArgs& a) {
  __m128i v = _mm_set1_epi32(static_cast<int>(a.Value));
  int32_t i = 0;
  for (; i + 4 <= a.Count; i += 4) {
    uint8_t* p = a.Dst + 4 * i;
    StoreD(p, _mm_subs_epu8(LoadD(p), v));
  }
  ModelOps<true>::FillSub(Tail(a, i, 4));
}

// Weights of four mask values for the 32-bit loops: the operation's own
// weight at m = 255, else (m * weight) >> 8.
inline __m128i MaskWeights32(__m128i m, int32_t weight) {
  __m128i w = _mm_set1_epi32(weight);
  // m sits in the low 16 bits of each 32-bit lane and the high half multiplies 0 by 0, so the
  // 32-bit shift gives (m * weight) >> 8; lanes with m = 255 then take weight itself, as
  // MaskWeight<true> does.
  __m128i scaled = _mm_srli_epi32(_mm_mullo_epi16(m, w), 8);  // m, w < 256: product fits 16 bits
  return Select(_mm_cmpeq_epi32(m, _mm_set1_epi32(255)), w, scaled);
}

void Sse32FillMask(const TRowArgs& a) {
  __m128i v = _mm_set1_epi32(static_cast<int>(a.Value));
  __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= a.Count; i += 4) {
    uint8_t* p = a.Dst + 4 * i;
    __m128i m = LoadMask4(a.Mask + static_cast<intptr_t>(i) * a.MaskStep, a.MaskStep);
    // Declares w, wl and wh together; a weight of 255 or more uses the mask values directly.
    __m128i w = a.Weight >= 255 ? m : MaskWeights32(m, a.Weight), wl, wh;
    SpreadWeights(w, wl, wh);
    __m128i d = LoadD(p);
    __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(m, zero), _mm_cmpeq_epi32(d, v));
    StoreD(p, Select(keep, d, Blend32(d, v, wl, wh)));
  }
  ModelOps<true>::FillMask(Tail(a, i, 4));
}


void Sse32FillAlpha(const TRowArgs& a) {
  __m128i zero = _mm_setzero_si128();
  __m128i v = _mm_set1_epi32(static_cast<int>(a.Value));
  __m128i w = _mm_set1_epi16(static_cast<short>(a.Weight));
  __m128i iw = _mm_sub_epi16(_mm_set1_epi16(255), w);
  // v * w is the same for every pixel; its two halves are equal.
  __m128i vw = _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), w);
  int32_t i = 0;
  for (; i + 4 <= a.Count; i += 4) {
    uint8_t* p = a.Dst + 4 * i;
    __m128i d = LoadD(p);
    // Only d is widened per block; both halves reuse vw.
    __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), iw), vw), 8);
    __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), iw), vw), 8);
    StoreD(p, Select(_mm_cmpeq_epi32(d, v), d, _mm_packus_epi16(lo, hi)));
  }
  ModelOps<true>::FillAlpha(Tail(a, i, 4));
}

template <bool Reverse, bool Keyed>
inline void Blend4Pixels(uint8_t* dst, const uint8_t* src, __m128i w, __m128i iw, __m128i key) {
  __m128i zero = _mm_setzero_si128();
  __m128i s = Reverse ? Reverse32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src - 12)))
                      : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  __m128i d = LoadD(dst);
  // Pixels equal to the source, or sources equal to the key, keep the destination.
  __m128i keep = _mm_cmpeq_epi32(d, s);
  if (Keyed) keep = _mm_or_si128(keep, _mm_cmpeq_epi32(s, key));
  __m128i r = _mm_packus_epi16(BlendHalf(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), w, iw),
                               BlendHalf(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), w, iw));
  StoreD(dst, Select(keep, d, r));
}

template <bool Reverse, bool Keyed>
void Sse32BlendRows(const TRowArgs& a) {
  __m128i w = _mm_set1_epi16(static_cast<short>(a.Weight));
  __m128i iw = _mm_sub_epi16(_mm_set1_epi16(255), w);
  __m128i key = _mm_set1_epi32(static_cast<int>(a.Key));
  // Four pixels per 16-byte load; backwards, the loads step down from the first pixel to draw.
  const intptr_t step = Reverse ? -16 : 16;
  const uint8_t* src = a.Src;
  uint8_t* dst = a.Dst;
  int32_t i = 0;
  // Two blocks of four per pass, then one block, then the scalar tail.
  for (; i + 8 <= a.Count; i += 8, dst += 32, src += 2 * step) {
    Blend4Pixels<Reverse, Keyed>(dst, src, w, iw, key);
    Blend4Pixels<Reverse, Keyed>(dst + 16, src + step, w, iw, key);
  }
  for (; i + 4 <= a.Count; i += 4, dst += 16, src += step) Blend4Pixels<Reverse, Keyed>(dst, src, w, iw, key);
  ModelOps<true>::BlendRow(Tail(a, i, 4));
}

void Sse32Blend(const TRowArgs& a) {
  // Direction and keying become template arguments, so the loops test neither at run time.
  if (a.SrcStep < 0)
    a.KeyOn ? Sse32BlendRows<true, true>(a) : Sse32BlendRows<true, false>(a);
  else
    a.KeyOn ? Sse32BlendRows<false, true>(a) : Sse32BlendRows<false, false>(a);
}

void Sse32Mask(const TRowArgs& a) {
  __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255);
  int32_t i = 0;
  for (; i + 4 <= a.Count; i += 4) {
    uint8_t* p = a.Dst + 4 * i;
    __m128i m = LoadMask4(a.Mask + static_cast<intptr_t>(i) * a.MaskStep, a.MaskStep);
    __m128i s = LoadSrc32(a.Src + static_cast<intptr_t>(i) * a.SrcStep, a.SrcStep);
    __m128i d = LoadD(p), wl, wh;
    SpreadWeights(m, wl, wh);
    // Mask 255 copies the source; zero masks and equal pixels are kept below.
    __m128i r = Select(_mm_cmpeq_epi32(m, full), s, Blend32(d, s, wl, wh));
    __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(m, zero), _mm_cmpeq_epi32(d, s));
    StoreD(p, Select(keep, d, r));
  }
  ModelOps<true>::MaskRow(Tail(a, i, 4));
}

void Sse32AlphaMask(const TRowArgs& a) {
  __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= a.Count; i += 4) {
    uint8_t* p = a.Dst + 4 * i;
    __m128i m = LoadMask4(a.Mask + static_cast<intptr_t>(i) * a.MaskStep, a.MaskStep);
    __m128i s = LoadSrc32(a.Src + static_cast<intptr_t>(i) * a.SrcStep, a.SrcStep);
    __m128i d = LoadD(p), wl, wh;
    SpreadWeights(MaskWeights32(m, a.Weight), wl, wh);
    __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(m, zero), _mm_cmpeq_epi32(d, s));
    StoreD(p, Select(keep, d, Blend32(d, s, wl, wh)));
  }
  ModelOps<true>::AlphaMaskRow(Tail(a, i, 4));
}

template <bool Reverse>
void Sse32AddRows(const TRowArgs& a) {
  __m128i w = _mm_set1_epi16(static_cast<short>(a.Weight));
  __m128i key = _mm_set1_epi32(static_cast<int>(a.Key));
  const uint8_t* src = a.Src;
  uint8_t* dst = a.Dst;
  int32_t i = 0;
  for (; i + 4 <= a.Count; i += 4, dst += 16, src += Reverse ? -16 : 16) {
    __m128i s = Reverse ? Reverse32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src - 12)))
                        : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i d = LoadD(dst);
    __m128i r = AddScaled32(d, s, w, w);
    if (a.KeyOn) {
      __m128i keep = _mm_cmpeq_epi32(s, key);
      // The select is skipped when no lane matches the key.
      if (_mm_movemask_epi8(keep) != 0) r = Select(keep, d, r);
    }
    StoreD(dst, r);
  }
  ModelOps<true>::AddRow(Tail(a, i, 4));
}

void Sse32Add(const TRowArgs& a) {
  if (a.SrcStep < 0)
    Sse32AddRows<true>(a);
  else
    Sse32AddRows<false>(a);
}

void Sse32AddMask(const TRowArgs& a) {
  __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= a.Count; i += 4) {
    uint8_t* p = a.Dst + 4 * i;
    __m128i m = LoadMask4(a.Mask + static_cast<intptr_t>(i) * a.MaskStep, a.MaskStep);
    __m128i s = LoadSrc32(a.Src + static_cast<intptr_t>(i) * a.SrcStep, a.SrcStep);
    __m128i d = LoadD(p), wl, wh;
    SpreadWeights(MaskWeights32(m, a.Weight), wl, wh);
    // Lanes with a zero mask keep the destination; the weight follows MaskWeight<true>.
    StoreD(p, Select(_mm_cmpeq_epi32(m, zero), d, AddScaled32(d, s, wl, wh)));
  }
  ModelOps<true>::AddMaskRow(Tail(a, i, 4));
}

#endif  // VESK_SSE2

uint32_t Read8(const uint8_t* p) { return *p; }
void Write8(uint8_t* p, uint32_t v) { *p = static_cast<uint8_t>(v); }

template <bool Wide>
void FillModels(TPixelFormatOps& t) {
  using M = ModelOps<Wide>;
  t.Model[roFillAlpha] = M::FillAlpha;
  t.Model[roFillAdd] = M::FillAdd;
  t.Model[roFillSub] = M::FillSub;
  t.Model[roFillMask] = M::FillMask;
  // DrawAlpha has no fast loop at 15/16 bits.
  t.Model[roBlend] = Wide ? M::BlendRow : nullptr;
  t.Model[roMask] = M::MaskRow;
  t.Model[roAlphaMask] = M::AlphaMaskRow;
  t.Model[roAdd] = M::AddRow;
  t.Model[roAddMask] = M::AddMaskRow;
  // Fast starts as a copy of Model, and the SSE2 block in TTables overwrites only what it has
  // kernels for, so a null Model entry (roBlend at 15 and 16 bits) stays null in Fast.
  for (int k = 0; k < roCount; ++k) t.Fast[k] = t.Model[k];
}

struct TTables {
  TPixelFormatOps None, F8, F15, F16, F24, F32;
  TTables() {
    // 8 and 24 bits get BitCount, Bytes, Read and Write only; their Model and Fast entries are not
    // set here.
    F8.BitCount = 8;
    F8.Bytes = 1;
    F8.Read = Read8;
    F8.Write = Write8;
    F24.BitCount = 24;
    F24.Bytes = 3;
    F24.Read = Read24;
    F24.Write = Write24;
    // 15 and 16 bits share every routine and differ only in BitCount, as the channel layout comes
    // from TRowArgs::Masks.
    for (TPixelFormatOps* t : {&F15, &F16}) {
      t->Bytes = 2;
      t->Read = Read16;
      t->Write = Write16;
      FillModels<false>(*t);
#ifdef VESK_SSE2
      t->Fast[roFillAlpha] = Sse16FillAlpha;
      t->Fast[roFillAdd] = Sse16FillAdd;
      t->Fast[roFillSub] = Sse16FillSub;
      t->Fast[roFillMask] = Sse16FillMask;
      t->Fast[roMask] = Sse16Mask;
      t->Fast[roAlphaMask] = Sse16AlphaMask;
      t->Fast[roAdd] = Sse16Add;
      t->Fast[roAddMask] = Sse16AddMask;
#endif
    }
    F15.BitCount = 15;
    F16.BitCount = 16;
    F32.BitCount = 32;
    F32.Bytes = 4;
    F32.Read = Read32;
    F32.Write = Write32;
    FillModels<true>(F32);
#ifdef VESK_SSE2
    F32.Fast[roFillAlpha] = Sse32FillAlpha;
    F32.Fast[roFillAdd] = Sse32FillAdd;
    F32.Fast[roFillSub] = Sse32FillSub;
    F32.Fast[roFillMask] = Sse32FillMask;
    F32.Fast[roBlend] = Sse32Blend;
    F32.Fast[roMask] = Sse32Mask;
    F32.Fast[roAlphaMask] = Sse32AlphaMask;
    F32.Fast[roAdd] = Sse32Add;
    F32.Fast[roAddMask] = Sse32AddMask;
#endif
  }
};

const TTables& Tables() {
  // Built on first call; a function-local static is initialised once even with several threads.
  static const TTables tables;
  return tables;
}

}  // namespace

const TPixelFormatOps& PixelOps(int32_t bitCount) {
  const TTables& t = Tables();
  switch (bitCount) {
    case 8: return t.F8;
    case 15: return t.F15;
    case 16: return t.F16;
    case 24: return t.F24;
    case 32: return t.F32;
    // Any other bit count gets the default-constructed table.
    default: return t.None;
  }
}

// Tells whether the SSE2 kernels were compiled in; nothing is checked at run time.
bool HaveSSE2Kernels() {
#ifdef VESK_SSE2
  return true;
#else
  return false;
#endif
}

}  // namespace vesk

#undef VESK_SSE2  // not for the files after this one in a unity unit
