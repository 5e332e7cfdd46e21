/*
 * Per-row pixel kernels for stretched draws and palette rows on 16- and 32-bit surfaces, each in a
 * scalar and an SSE2 form that apply the same per-pixel rules. The SSE2 forms handle whole blocks
 * of 8 (16-bit) or 4 (32-bit) pixels and pass any leftover pixels to the scalar form.
 * StretchRowRun picks the form from the bit depth, the simd flag and whether the 16-bit masks fit
 * the vector code. In the stretch kernels, cols gives, for each destination pixel, the index of
 * its pixel in both the source row and the mask row. TViewLock locks a surface for the lifetime of
 * the object and exposes its memory as a PixelView. TColumnTable holds per-pixel integers in
 * inline storage, or on the heap when there are too many for it.
 */
#include "imaging/dibx_rows.h"

#include <emmintrin.h>

#include "imaging/dibx.h"
#include "imaging/dibx_lanes.h"
#include "imaging/pixelformats.h"

namespace vesk::rows {

// An empty surface or a failed Lock leaves locked_ false and view_ unfilled, so the destructor
// then makes no Unlock call.
TViewLock::TViewLock(TCustomDIBX* surface) : surface_(surface) {
  if (!surface || surface->IsEmpty()) return;
  uint8_t* p = surface->Lock(0, 0);
  if (!p) return;
  locked_ = true;
  view_.Row0 = p;
  view_.Pitch = surface->GetPitch();
  view_.Width = surface->GetWidth();
  view_.Height = surface->GetHeight();
  view_.Bits = surface->GetBitCount();
  view_.M = Masks3{surface->GetRedMask(), surface->GetGreenMask(), surface->GetBlueMask()};
}

TViewLock::~TViewLock() {
  if (locked_) surface_->Unlock();
}

// Counts up to kInline use the inline array with no allocation; only larger counts allocate n
// ints, which heap_ owns and frees.
TColumnTable::TColumnTable(int32_t n) : data_(inline_) {
  if (n > kInline) {
    heap_ = std::make_unique<int32_t[]>(static_cast<size_t>(n));
    data_ = heap_.get();
  }
}

namespace {

// Accepts a mask the 16-bit vector code can handle: it fits a 16-bit lane, and shifted down by
// FieldShift it is at most 8 bits of the form 2^k-1. That keeps field*255 + field*255 within
// 65025, so the 16-bit multiplies in Blend16v cannot wrap.
bool FieldOk(uint32_t m) {
  if (m == 0 || m > 0xFFFF) return false;
  uint32_t f = m >> FieldShift(m);
  // A field shifted down to 0x1F passes, since 0x1F & 0x20 = 0, while 0x1D fails, since 0x1D &
  // 0x1E = 0x1C.
  return f <= 0xFF && (f & (f + 1)) == 0;
}

using pixel::Read16;
using pixel::Read32;
using pixel::Write16;
using pixel::Write32;

}  // namespace

bool VectorMasks16(const Masks3& m) { return FieldOk(m.R) && FieldOk(m.G) && FieldOk(m.B); }

// ---------------------------------------------------------------- scalar rules

void StretchRow16Scalar(const StretchRow& p, uint8_t* dst, int32_t n, const uint8_t* src,
                        const int32_t* cols, const uint8_t* mask) {
  // Alpha below 255 blends at that level. Alpha at 255 or above copies, and in the mask ops it
  // marks weight 255 as a straight copy. In the Add ops, Alpha is the add level.
  const uint32_t a = static_cast<uint32_t>(p.Alpha);
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* dp = dst + 2 * i;
    const uint32_t s = Read16(src + 2 * cols[i]);
    const uint32_t d = Read16(dp);
    switch (p.Op) {
      case StretchOp::Alpha:
        if (a < 255) {
          // Pixels equal to the key, or already equal to the destination, are left untouched.
          if (s == p.Key || s == d) continue;
          Write16(dp, BlendMasked(s, d, a, p.M));
        } else if (s != p.Key) {
          Write16(dp, s);
        }
        break;
      case StretchOp::AlphaMask: {
        uint32_t w = mask[cols[i]];
        if (w == 0) continue;
        if (a < 255) {
          // The mask weight is scaled by alpha even at weight 255, for example w=255 with a=128
          // gives 127.
          w = (w * a) >> 8;
          if (s == d) continue;
          Write16(dp, BlendMasked(s, d, w, p.M));
        } else {
          Write16(dp, w == 255 ? s : BlendMasked(s, d, w, p.M));
        }
        break;
      }
      case StretchOp::Add:
        if (s == p.Key) continue;
        Write16(dp, AddMasked(s, d, a, p.M));
        break;
      case StretchOp::AddMask: {
        uint32_t w = mask[cols[i]];
        if (w == 0) continue;
        // The mask ops never test the key; only weight 0 skips a pixel.
        Write16(dp, AddMasked(s, d, (w * a) >> 8, p.M));
        break;
      }
    }
  }
}

// Same rules as the 16-bit kernel, except that an opaque Alpha copy tests the key only when UseKey
// is set, and the blend at Alpha below 255 has no equal-destination skip.
void StretchRow32Scalar(const StretchRow& p, uint8_t* dst, int32_t n, const uint8_t* src,
                        const int32_t* cols, const uint8_t* mask) {
  const uint32_t a = static_cast<uint32_t>(p.Alpha);
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* dp = dst + 4 * i;
    const uint32_t s = Read32(src + 4 * cols[i]);
    const uint32_t d = Read32(dp);
    switch (p.Op) {
      case StretchOp::Alpha:
        if (a < 255) {
          if (s == p.Key || s == d) continue;
          Write32(dp, Blend32(s, d, a));
        } else if (!(p.UseKey && s == p.Key)) {
          Write32(dp, s);
        }
        break;
      case StretchOp::AlphaMask: {
        uint32_t w = mask[cols[i]];
        if (w == 0) continue;
        // Full weight 255 takes alpha itself, not (255*a)>>8, which would be one lower.
        if (a < 255)
          Write32(dp, Blend32(s, d, w == 255 ? a : (w * a) >> 8));
        else
          Write32(dp, w == 255 ? s : Blend32(s, d, w));
        break;
      }
      case StretchOp::Add:
        if (s == p.Key) continue;
        Write32(dp, Add32(s, d, a));
        break;
      case StretchOp::AddMask: {
        uint32_t w = mask[cols[i]];
        if (w == 0) continue;
        w = w == 255 ? a : (w * a) >> 8;
        // A small weight can scale to zero, for example w=1 with a=200 gives 0, and then the pixel
        // is skipped.
        if (w == 0) continue;
        Write32(dp, Add32(s, d, w));
        break;
      }
    }
  }
}

// ---------------------------------------------------------------- SSE2

namespace {

// Per-field masks, shift counts and field maxima, splatted for the 16-bit lane rules. The shift
// sits in the low quadword because _mm_srl_epi16 and _mm_sll_epi16 take their count from there.
struct Fields16 {
  __m128i mask[3];
  __m128i shift[3];
  __m128i max[3];
  explicit Fields16(const Masks3& m) {
    const uint32_t ms[3] = {m.R, m.G, m.B};
    for (int k = 0; k < 3; ++k) {
      int sh = FieldShift(ms[k]);
      mask[k] = _mm_set1_epi16(static_cast<int16_t>(ms[k]));
      shift[k] = _mm_cvtsi32_si128(sh);
      max[k] = _mm_set1_epi16(static_cast<int16_t>(ms[k] >> sh));
    }
  }
};

// Per field ((S * w + D * (255 - w)) >> 8) << shift: the masked blend rule.
inline __m128i Blend16v(const Fields16& f, __m128i s, __m128i d, __m128i w) {
  // w must be at most 255. For a 5-bit field with S=31, D=0 and w=128, the result is (31*128)>>8 =
  // 15.
  const __m128i iw = _mm_sub_epi16(_mm_set1_epi16(255), w);
  __m128i out = _mm_setzero_si128();
  for (int k = 0; k < 3; ++k) {
    __m128i fs = _mm_srl_epi16(_mm_and_si128(s, f.mask[k]), f.shift[k]);
    __m128i fd = _mm_srl_epi16(_mm_and_si128(d, f.mask[k]), f.shift[k]);
    __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(fs, w), _mm_mullo_epi16(fd, iw)), 8);
    out = _mm_or_si128(out, _mm_sll_epi16(r, f.shift[k]));
  }
  return out;
}

// Per field min(max, D + ((S * w) >> 8)) << shift: the masked add rule.
inline __m128i Add16v(const Fields16& f, __m128i s, __m128i d, __m128i w) {
  __m128i out = _mm_setzero_si128();
  for (int k = 0; k < 3; ++k) {
    __m128i fs = _mm_srl_epi16(_mm_and_si128(s, f.mask[k]), f.shift[k]);
    __m128i fd = _mm_srl_epi16(_mm_and_si128(d, f.mask[k]), f.shift[k]);
    // Before the min, r is at most max + (255*max >> 8), which is below 512 and so positive as a
    // signed lane; the signed _mm_min_epi16 clamps it correctly.
    __m128i r = _mm_add_epi16(fd, _mm_srli_epi16(_mm_mullo_epi16(fs, w), 8));
    out = _mm_or_si128(out, _mm_sll_epi16(_mm_min_epi16(r, f.max[k]), f.shift[k]));
  }
  return out;
}

}  // namespace

// Callers must first check VectorMasks16(p.M), as StretchRowRun does; this kernel does not test
// the masks itself.
void StretchRow16Sse2(const StretchRow& p, uint8_t* dst, int32_t n, const uint8_t* src,
                      const int32_t* cols, const uint8_t* mask) {
  const Fields16 f(p.M);
  // A key above 0xFFFF can never equal a 16-bit pixel, but its 16-bit cast could, such as
  // 0xFFFFFFFF truncating to 0xFFFF. keyHit is therefore forced to zero, matching the scalar
  // compare.
  const bool keyOk = p.Key <= 0xFFFF;
  const __m128i key = _mm_set1_epi16(static_cast<int16_t>(p.Key));
  const __m128i av = _mm_set1_epi16(static_cast<int16_t>(p.Alpha));
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi16(255);
  const bool masked = p.Op == StretchOp::AlphaMask || p.Op == StretchOp::AddMask;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    alignas(16) uint16_t sv[8];
    // The source pixels and mask weights are gathered through cols into aligned stack buffers. wv
    // stays zero when the op reads no mask.
    alignas(16) uint16_t wv[8] = {};
    for (int k = 0; k < 8; ++k) sv[k] = Read16(src + 2 * cols[i + k]);
    if (masked)
      for (int k = 0; k < 8; ++k) wv[k] = mask[cols[i + k]];
    const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(sv));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 2 * i));
    const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(wv));
    const __m128i keyHit = keyOk ? _mm_cmpeq_epi16(s, key) : zero;
    __m128i skip, res;
    switch (p.Op) {
      case StretchOp::Alpha:
        if (p.Alpha < 255) {
          skip = _mm_or_si128(keyHit, _mm_cmpeq_epi16(s, d));
          res = Blend16v(f, s, d, av);
        } else {
          skip = keyHit;
          res = s;
        }
        break;
      case StretchOp::AlphaMask:
        if (p.Alpha < 255) {
          skip = _mm_or_si128(_mm_cmpeq_epi16(w, zero), _mm_cmpeq_epi16(s, d));
          // w*Alpha is at most 255*254, so the unsigned product fits in the low 16 bits and the
          // logical shift gives the same value as the scalar (w*a)>>8.
          res = Blend16v(f, s, d, _mm_srli_epi16(_mm_mullo_epi16(w, av), 8));
        } else {
          skip = _mm_cmpeq_epi16(w, zero);
          res = Select(_mm_cmpeq_epi16(w, c255), s, Blend16v(f, s, d, w));
        }
        break;
      case StretchOp::Add:
        skip = keyHit;
        res = Add16v(f, s, d, av);
        break;
      default:  // AddMask
        skip = _mm_cmpeq_epi16(w, zero);
        res = Add16v(f, s, d, _mm_srli_epi16(_mm_mullo_epi16(w, av), 8));
        break;
    }
    // Lanes flagged in skip are written back with the destination value that was loaded, so the
    // store never changes them.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), Select(skip, d, res));
  }
  // Fewer than 8 pixels remain here, and they take the scalar rules.
  if (i < n) StretchRow16Scalar(p, dst + 2 * i, n - i, src, cols + i, mask);
}

void StretchRow32Sse2(const StretchRow& p, uint8_t* dst, int32_t n, const uint8_t* src,
                      const int32_t* cols, const uint8_t* mask) {
  const __m128i key = _mm_set1_epi32(static_cast<int32_t>(p.Key));
  const __m128i a32 = _mm_set1_epi32(p.Alpha);
  const __m128i a16 = _mm_set1_epi16(static_cast<int16_t>(p.Alpha));
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi32(255);
  const bool masked = p.Op == StretchOp::AlphaMask || p.Op == StretchOp::AddMask;
  // An opaque copy with no key only has to move the gathered pixels.
  if (p.Op == StretchOp::Alpha && p.Alpha >= 255 && !p.UseKey) {
    // Plain copy: nothing to compute but the gather.
    for (int32_t i = 0; i < n; ++i) std::memcpy(dst + 4 * i, src + 4 * cols[i], 4);
    return;
  }
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // _mm_set_epi32 lists its lanes from highest to lowest, so pixel i lands in lane 0.
    const __m128i s = _mm_set_epi32(
        static_cast<int32_t>(Read32(src + 4 * cols[i + 3])), static_cast<int32_t>(Read32(src + 4 * cols[i + 2])),
        static_cast<int32_t>(Read32(src + 4 * cols[i + 1])), static_cast<int32_t>(Read32(src + 4 * cols[i])));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    __m128i w = zero;
    if (masked)
      w = _mm_set_epi32(mask[cols[i + 3]], mask[cols[i + 2]], mask[cols[i + 1]], mask[cols[i]]);
    __m128i skip, res, lo, hi;
    switch (p.Op) {
      case StretchOp::Alpha:
        if (p.Alpha < 255) {
          skip = _mm_or_si128(_mm_cmpeq_epi32(s, key), _mm_cmpeq_epi32(s, d));
          res = Blend32v(s, d, a16, a16);
        } else {
          skip = p.UseKey ? _mm_cmpeq_epi32(s, key) : zero;
          res = s;
        }
        break;
      case StretchOp::AlphaMask: {
        skip = _mm_cmpeq_epi32(w, zero);
        const __m128i full = _mm_cmpeq_epi32(w, c255);
        if (p.Alpha < 255) {
          // Each 32-bit lane holds w and Alpha in its low 16 bits with zero high halves, so
          // _mm_mullo_epi16 gives the exact product, which is below 65536, and the 32-bit shift
          // divides it by 256.
          __m128i ww = Select(full, a32, _mm_srli_epi32(_mm_mullo_epi16(w, a32), 8));
          SpreadWeights(ww, lo, hi);
          res = Blend32v(s, d, lo, hi);
        } else {
          SpreadWeights(w, lo, hi);
          res = Select(full, s, Blend32v(s, d, lo, hi));
        }
        break;
      }
      case StretchOp::Add:
        skip = _mm_cmpeq_epi32(s, key);
        res = Add32v(s, d, a16, a16);
        break;
      default: {  // AddMask
        __m128i ww = Select(_mm_cmpeq_epi32(w, c255), a32, _mm_srli_epi32(_mm_mullo_epi16(w, a32), 8));
        // As in the scalar rule, a lane is skipped when its weight is 0 or when its scaled weight
        // rounds down to 0.
        skip = _mm_or_si128(_mm_cmpeq_epi32(w, zero), _mm_cmpeq_epi32(ww, zero));
        SpreadWeights(ww, lo, hi);
        res = Add32v(s, d, lo, hi);
        break;
      }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), Select(skip, d, res));
  }
  if (i < n) StretchRow32Scalar(p, dst + 4 * i, n - i, src, cols + i, mask);
}

void Palette16Row16Scalar(uint8_t* dst, int32_t n, const uint32_t* colors, const uint8_t* on,
                          int32_t alpha, const Masks3& m) {
  // Alpha 255 copies, alpha above 255 adds at level alpha & 255 (300 gives 44), and alpha below
  // 255 blends. Only pixels whose on flag is nonzero are touched.
  const uint32_t level = static_cast<uint32_t>(alpha) & 255u;
  for (int32_t i = 0; i < n; ++i) {
    if (!on[i]) continue;
    uint8_t* dp = dst + 2 * i;
    const uint32_t c = colors[i] & 0xFFFF, d = Read16(dp);
    if (alpha == 255) {
      Write16(dp, c);
    } else if (alpha > 255) {
      // Adding is skipped for a zero color and for a destination of 0xFFFF.
      if (c == 0 || d == 0xFFFF) continue;
      Write16(dp, AddMasked(c, d, level, m));
    } else {
      if (d == c) continue;
      Write16(dp, BlendMasked(c, d, static_cast<uint32_t>(alpha), m));
    }
  }
}

void Palette16Row32Scalar(uint8_t* dst, int32_t n, const uint32_t* colors, const uint8_t* on,
                          int32_t alpha) {
  const uint32_t level = static_cast<uint32_t>(alpha) & 255u;
  for (int32_t i = 0; i < n; ++i) {
    if (!on[i]) continue;
    uint8_t* dp = dst + 4 * i;
    const uint32_t c = colors[i], d = Read32(dp);
    if (alpha == 255) {
      Write32(dp, c);
    } else if (alpha > 255) {
      // Any destination of 0xFFFFFF or above, compared as unsigned, is left unchanged by the add.
      if (c == 0 || d >= 0xFFFFFFu) continue;
      Write32(dp, Add32(c, d, level));
    } else {
      if (d == c) continue;
      Write32(dp, Blend32(c, d, static_cast<uint32_t>(alpha)));
    }
  }
}

void Palette16Row16Sse2(uint8_t* dst, int32_t n, const uint32_t* colors, const uint8_t* on,
                        int32_t alpha, const Masks3& m) {
  // Masks that fail VectorMasks16 send the whole row to the scalar rules.
  if (!VectorMasks16(m)) {
    Palette16Row16Scalar(dst, n, colors, on, alpha, m);
    return;
  }
  const Fields16 f(m);
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(-1);
  // The lane weight is the add level when adding, and otherwise alpha itself.
  const __m128i av = _mm_set1_epi16(static_cast<int16_t>(alpha > 255 ? (alpha & 255) : alpha));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    alignas(16) uint16_t cv[8];
    for (int k = 0; k < 8; ++k) cv[k] = static_cast<uint16_t>(colors[i + k]);
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(cv));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 2 * i));
    // The 8 on bytes are zero-extended to 16-bit lanes, so any nonzero flag compares greater than
    // zero and marks the lane as drawn.
    const __m128i drawn = _mm_cmpgt_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(on + i)), zero), zero);
    __m128i skip, res;
    if (alpha == 255) {
      skip = zero;
      res = c;
    } else if (alpha > 255) {
      skip = _mm_or_si128(_mm_cmpeq_epi16(c, zero), _mm_cmpeq_epi16(d, ones));
      res = Add16v(f, c, d, av);
    } else {
      skip = _mm_cmpeq_epi16(d, c);
      res = Blend16v(f, c, d, av);
    }
    // A lane is written only when it is drawn and not skipped.
    const __m128i write = _mm_andnot_si128(skip, drawn);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), Select(write, res, d));
  }
  if (i < n) Palette16Row16Scalar(dst + 2 * i, n - i, colors + i, on + i, alpha, m);
}

void Palette16Row32Sse2(uint8_t* dst, int32_t n, const uint32_t* colors, const uint8_t* on,
                        int32_t alpha) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  // XOR with bias turns the unsigned test d > 0xFFFFFE into a signed compare. For example,
  // d=0xFFFFFF becomes 0x80FFFFFF, which is above 0x80FFFFFE. d=0xFF000000 becomes 0x7F000000,
  // which is positive and so above the negative 0x80FFFFFE.
  const __m128i white = _mm_set1_epi32(static_cast<int32_t>(0xFFFFFEu ^ 0x80000000u));
  const __m128i av = _mm_set1_epi16(static_cast<int16_t>(alpha > 255 ? (alpha & 255) : alpha));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    int32_t o;
    // memcpy reads the 4 flag bytes without any alignment requirement. Two unpacks then widen each
    // byte to a 32-bit lane.
    std::memcpy(&o, on + i, 4);
    const __m128i ob = _mm_unpacklo_epi8(_mm_cvtsi32_si128(o), zero);
    const __m128i drawn = _mm_cmpgt_epi32(_mm_unpacklo_epi16(ob, zero), zero);
    __m128i skip, res;
    if (alpha == 255) {
      skip = zero;
      res = c;
    } else if (alpha > 255) {
      // d >= 0xFFFFFF as unsigned: through the sign-flipped signed compare.
      skip = _mm_or_si128(_mm_cmpeq_epi32(c, zero), _mm_cmpgt_epi32(_mm_xor_si128(d, bias), white));
      res = Add32v(c, d, av, av);
    } else {
      skip = _mm_cmpeq_epi32(d, c);
      res = Blend32v(c, d, av, av);
    }
    const __m128i write = _mm_andnot_si128(skip, drawn);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), Select(write, res, d));
  }
  if (i < n) Palette16Row32Scalar(dst + 4 * i, n - i, colors + i, on + i, alpha);
}

// A count of zero or less does nothing. Any bit depth other than 32 is treated as 16-bit, and the
// 16-bit SSE2 kernel is used only when the masks pass VectorMasks16.
void StretchRowRun(const StretchRow& p, int32_t bits, bool simd, uint8_t* dst, int32_t n,
                   const uint8_t* src, const int32_t* cols, const uint8_t* mask) {
  if (n <= 0) return;
  if (bits == 32) {
    if (simd)
      StretchRow32Sse2(p, dst, n, src, cols, mask);
    else
      StretchRow32Scalar(p, dst, n, src, cols, mask);
  } else {
    if (simd && VectorMasks16(p.M))
      StretchRow16Sse2(p, dst, n, src, cols, mask);
    else
      StretchRow16Scalar(p, dst, n, src, cols, mask);
  }
}

}  // namespace vesk::rows
