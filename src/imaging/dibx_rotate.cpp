/*
 * Draws a rectangle of one surface onto another, turned by an angle, zoomed and optionally
 * mirrored, either nearest-pixel or smoothed from four sub-samples. RotateSetup turns the zooms
 * and angle into the bounding box of the turned rectangle and into 16.16 steps of the inverse
 * mapping. VisibleSpan clips that box and finds the source position of its first visible pixel,
 * and ReadableRect bounds the source reads. DrawRotatedViews walks destination rows, giving each
 * unflipped same-size row to a row routine chosen by depth, mask and alpha, or mixing pixels
 * itself; DrawRotatedSmoothViews averages four rounded sub-sample positions per pixel in double
 * arithmetic. The TCustomDIBX members lock the surfaces, pick the key and pass the flags on.
 */
#include "imaging/dibx_rotate.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "imaging/dibx.h"
#include "imaging/dibx_lanes.h"
#include "imaging/pixelformats.h"
#include "imaging/dibx_stretch.h"
#include "base/extmath.h"

namespace vesk {
namespace rows {

namespace {

// Keeps the low 32 bits of v as a two's-complement value, so a step too large for 32 bits wraps
// the same way the uint32 positions it is added to wrap.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Trunc for box coordinates; values far outside any surface are pulled in,
// which leaves the visible part of the box unchanged.
int32_t TruncBox(long double v) {
  constexpr long double kFar = 1073741824.0L;  // 2^30
  if (v > kFar) v = kFar;
  if (v < -kFar) v = -kFar;
  // The clamp keeps the cast inside int32, where an out-of-range float-to-integer conversion would
  // be undefined, and leaves room for the one or two pixels later added to Right and Bottom.
  return static_cast<int32_t>(v);
}

using pixel::Read16;
using pixel::Read32;
using pixel::Write16;
using pixel::Write32;

}  // namespace

// Fails on zero, negative, NaN or infinite zoom and on a non-finite angle; the !(Z > 0) form is
// also true for NaN. Maps the four corner pixels of the zoomed rectangle, taken relative to the
// zoomed pivot, through a turn by Angle and a move to (X, Y), and keeps their bounds as g.Box. The
// steps are the inverse turn by -Angle divided by the zoom: one destination pixel moves the source
// position by (dU, dV), one destination row by (dU2, dV2).
bool RotateSetup(int32_t X, int32_t Y, long double ZoomX, long double ZoomY, const TRect& SrcRect,
                 int32_t CenterX, int32_t CenterY, long double Angle, bool Smooth,
                 RotateGeometry& g) {
  if (!(ZoomX > 0) || !(ZoomY > 0) || !std::isfinite(ZoomX) || !std::isfinite(ZoomY) ||
      !std::isfinite(Angle))
    return false;
  const long double sa = SinExt(Angle), ca = CosExt(Angle);
  g.SinNeg = SinExt(-Angle);
  g.CosNeg = CosExt(-Angle);
  // Sizes are taken in 64 bits so Right - Left cannot overflow for extreme rectangles.
  const long double w = static_cast<long double>(int64_t{SrcRect.Right} - SrcRect.Left) * ZoomX;
  const long double h = static_cast<long double>(int64_t{SrcRect.Bottom} - SrcRect.Top) * ZoomY;
  const long double cx = CenterX * ZoomX, cy = CenterY * ZoomY;
  // Corner offsets from the pivot; the last pixel sits at w - 1 and h - 1, so at zoom 1 a
  // 10-pixel-wide rectangle with CenterX 0 spans offsets 0 to 9.
  const long double px[4] = {-cx, w - cx - 1, -cx, w - cx - 1};
  const long double py[4] = {-cy, -cy, h - cy - 1, h - cy - 1};
  long double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int k = 0; k < 4; ++k) {
    // Forward turn by Angle, then the pivot is placed at (X, Y).
    const long double x = px[k] * ca - py[k] * sa + X;
    const long double y = px[k] * sa + py[k] * ca + Y;
    if (k == 0 || x < minX) minX = x;
    if (k == 0 || y < minY) minY = y;
    if (k == 0 || x > maxX) maxX = x;
    if (k == 0 || y > maxY) maxY = y;
  }
  // The maxima are the last covered pixel; +1 makes Right and Bottom exclusive. Angle 0, zoom 1, X
  // 100, width 10 and CenterX 0 give 100 to 109, so Right is 110.
  maxX += 1.0L;
  maxY += 1.0L;
  // A huge zoom can push corners to infinity; such a draw is refused rather than truncated.
  if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
    return false;
  g.Box = TRect{TruncBox(minX), TruncBox(minY), TruncBox(maxX), TruncBox(maxY)};
  if (Smooth) {
    g.Box.Right += 1;
    g.Box.Bottom += 1;
  }
  // Steps in 16.16 fixed point, the form the row routines shift right by 16 for the whole source
  // pixel. At Angle 0 and ZoomX 2, dU is 0.5 * 65536 = 32768: each destination pixel advances half
  // a source pixel.
  g.Steps.dU = Wrap32(Fixed16Trunc(g.CosNeg / ZoomX));
  g.Steps.dV = Wrap32(Fixed16Trunc(g.SinNeg / ZoomY));
  g.Steps.dU2 = Wrap32(Fixed16Trunc(-g.SinNeg / ZoomX));
  g.Steps.dV2 = Wrap32(Fixed16Trunc(g.CosNeg / ZoomY));
  return true;
}

// Returns the box the turned draw covers, or an empty TRect on invalid zoom or angle. A flip
// mirrors the pivot inside a Width by Height picture, so Width 10 with CenterX 2 turns about
// column 7 instead.
TRect MapTransformedBoxOf(int32_t X, int32_t Y, int32_t CenterX, int32_t CenterY, long double Angle,
                          const TRect& SrcRect, long double ZoomX, long double ZoomY, int32_t Width,
                          int32_t Height, bool FlipX, bool FlipY) {
  if (!(ZoomX > 0) || !(ZoomY > 0) || !std::isfinite(ZoomX) || !std::isfinite(ZoomY) ||
      !std::isfinite(Angle))
    return TRect{};
  if (FlipX) CenterX = Wrap32(int64_t{Width} - 1 - CenterX);
  if (FlipY) CenterY = Wrap32(int64_t{Height} - 1 - CenterY);
  RotateGeometry g;
  if (!RotateSetup(X, Y, ZoomX, ZoomY, SrcRect, CenterX, CenterY, Angle, false, g)) return TRect{};
  // RotateSetup's box is (Trunc MinX, .., Trunc(MaxX + 1), ..); this one is a
  // pixel larger on the right and bottom.
  return TRect{g.Box.Left, g.Box.Top, g.Box.Right + 1, g.Box.Bottom + 1};
}

// ---------------------------------------------------------------- row routines

namespace {

// One unsigned compare per axis: a coordinate below Left wraps to a huge value and fails like one
// at or past Right. With Left 5 and width 10, sx 3 gives 0xFFFFFFFE and is out, sx 14 gives 9 and
// is in.
inline bool InRect(uint32_t sx, uint32_t sy, const TRect& r) {
  return sx - static_cast<uint32_t>(r.Left) < static_cast<uint32_t>(r.Right - r.Left) &&
         sy - static_cast<uint32_t>(r.Top) < static_cast<uint32_t>(r.Bottom - r.Top);
}

}  // namespace

// Reference 16-bit row: n destination pixels starting at source position (U, V) in 16.16, each
// reading the source pixel under its position; pixels outside Rect keep their destination value.
// The mask is read at the same source position as the colour, and BlendMasked mixes through the
// destination's channel masks M.
void RotRow16Scalar(const RotRow& r, uint8_t* dst, int32_t n) {
  uint32_t u = r.U, v = r.V;
  for (int32_t i = 0; i < n; ++i, u += r.S.dU, v += r.S.dV) {
    const uint32_t sx = u >> 16, sy = v >> 16;
    if (!InRect(sx, sy, r.Rect)) continue;
    const uint32_t s = Read16(r.Src0 + static_cast<intptr_t>(sy) * r.SrcPitch + 2 * sx);
    uint8_t* dp = dst + 2 * i;
    switch (r.Op) {
      case RotOp::Copy: Write16(dp, s); break;
      case RotOp::KeyCopy:
        if (s != r.Key) Write16(dp, s);
        break;
      default: {  // MaskBlend255
        const uint32_t w = r.Mask0[static_cast<intptr_t>(sy) * r.MaskStride + sx];
        if (w == 0) break;
        Write16(dp, w == 255 ? s : BlendMasked(s, Read16(dp), w, r.M));
        break;
      }
    }
  }
}

// 32-bit counterpart, also the tail of the vector routines. Masked weights other than 255 are
// scaled by Alpha: weight 128 with Alpha 200 gives (128 * 200) >> 8 = 100, while weight 255 takes
// Alpha itself.
void RotRow32Scalar(const RotRow& r, uint8_t* dst, int32_t n) {
  uint32_t u = r.U, v = r.V;
  const uint32_t a = static_cast<uint32_t>(r.Alpha);
  for (int32_t i = 0; i < n; ++i, u += r.S.dU, v += r.S.dV) {
    const uint32_t sx = u >> 16, sy = v >> 16;
    if (!InRect(sx, sy, r.Rect)) continue;
    const uint32_t s = Read32(r.Src0 + static_cast<intptr_t>(sy) * r.SrcPitch + 4 * sx);
    uint8_t* dp = dst + 4 * i;
    uint32_t w = 255;
    // The mask ops are the RotOp values from MaskBlend255 on; this compare depends on that order,
    // and a zero weight skips the pixel before any op runs.
    if (r.Op >= RotOp::MaskBlend255) {
      w = r.Mask0[static_cast<intptr_t>(sy) * r.MaskStride + sx];
      if (w == 0) continue;
    }
    switch (r.Op) {
      case RotOp::Copy: Write32(dp, s); break;
      case RotOp::KeyCopy:
        if (s != r.Key) Write32(dp, s);
        break;
      case RotOp::KeyBlend:
        if (s != r.Key) Write32(dp, Blend32(s, Read32(dp), a));
        break;
      case RotOp::KeyAdd:
        if (s != r.Key) Write32(dp, Add32(s, Read32(dp), a));
        break;
      case RotOp::MaskBlend255: Write32(dp, w == 255 ? s : Blend32(s, Read32(dp), w)); break;
      case RotOp::MaskBlendAlpha:
        Write32(dp, Blend32(s, Read32(dp), w == 255 ? a : (w * a) >> 8));
        break;
      case RotOp::MaskAdd:
        // Scaling can bring a small weight to 0 (weight 1 at Alpha 200 gives 0), so MaskAdd tests
        // again before writing.
        w = w == 255 ? a : (w * a) >> 8;
        if (w != 0) Write32(dp, Add32(s, Read32(dp), w));
        break;
    }
  }
}

namespace {

// Position p0 + i * d of pixel i (32-bit wrap-around).
inline uint32_t StepPos(uint32_t p0, int32_t d, int32_t i) {
  // The unsigned multiply wraps exactly as i repeated additions of d to a uint32, so a jump lands
  // where the stepping loop would.
  return p0 + static_cast<uint32_t>(i) * static_cast<uint32_t>(d);
}

// The row from pixel i on.
RotRow Advanced(const RotRow& r, int32_t i) {
  // Lets a vector loop hand its leftover pixels to a scalar routine at the very positions that
  // routine would have reached by stepping.
  RotRow t = r;
  t.U = StepPos(r.U, r.S.dU, i);
  t.V = StepPos(r.V, r.S.dV, i);
  return t;
}

// Positions of four pixels: lane k at U + k * dU, V + k * dV, and the step
// of four pixels.
inline void StartLanes(const RotRow& r, __m128i& u, __m128i& v, __m128i& du4, __m128i& dv4) {
  // Four steps at once, added to every lane after each group of four pixels.
  du4 = _mm_set1_epi32(static_cast<int32_t>(StepPos(0, r.S.dU, 4)));
  dv4 = _mm_set1_epi32(static_cast<int32_t>(StepPos(0, r.S.dV, 4)));
  alignas(16) uint32_t us[4], vs[4];
  for (int k = 0; k < 4; ++k) {
    us[k] = StepPos(r.U, r.S.dU, k);
    vs[k] = StepPos(r.V, r.S.dV, k);
  }
  u = _mm_load_si128(reinterpret_cast<const __m128i*>(us));
  v = _mm_load_si128(reinterpret_cast<const __m128i*>(vs));
}

// Source offsets of four lanes; lanes outside the rectangle get bit k of the
// returned mask cleared.
struct Lanes4 {
  // Bit k is set when lane k lies inside Rect; when valid is 0 the other fields are left unfilled.
  int32_t valid = 0;
  // off is the byte offset of lane k's source row from Src0; mx and my are the whole source column
  // and row, used for the colour and mask reads.
  intptr_t off[4];
  uint32_t mx[4], my[4];
};

inline void Locate4(const RotRow& r, __m128i u, __m128i v, Lanes4& l) {
  // SSE2 has only signed 32-bit compares; flipping the sign bit of both sides makes them order as
  // unsigned values.
  const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  const __m128i sx = _mm_srli_epi32(u, 16), sy = _mm_srli_epi32(v, 16);
  // Unsigned (sx - Left) < width, through the sign-flipped signed compare.
  const __m128i inX = _mm_cmplt_epi32(
      _mm_xor_si128(_mm_sub_epi32(sx, _mm_set1_epi32(r.Rect.Left)), bias),
      _mm_xor_si128(_mm_set1_epi32(r.Rect.Right - r.Rect.Left), bias));
  const __m128i inY = _mm_cmplt_epi32(
      _mm_xor_si128(_mm_sub_epi32(sy, _mm_set1_epi32(r.Rect.Top)), bias),
      _mm_xor_si128(_mm_set1_epi32(r.Rect.Bottom - r.Rect.Top), bias));
  // movemask takes the sign bit of each 32-bit lane, all ones exactly for lanes passing both
  // tests.
  l.valid = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(inX, inY)));
  // Callers test valid before they read off, mx or my.
  if (!l.valid) return;
  alignas(16) uint32_t xs[4], ys[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(xs), sx);
  _mm_store_si128(reinterpret_cast<__m128i*>(ys), sy);
  for (int k = 0; k < 4; ++k) {
    l.mx[k] = xs[k];
    l.my[k] = ys[k];
    l.off[k] = static_cast<intptr_t>(ys[k]) * r.SrcPitch;
  }
}

// Used when InsideRun cannot bound the inside run, so every pixel is tested.
void RotRow16Checked(const RotRow& r, uint8_t* dst, int32_t n) {
  // The 16-bit routines copy or blend through a mask; the per-pixel work is
  // the gather, so the vector part is the position and rectangle test.
  __m128i u, v, du4, dv4;
  StartLanes(r, u, v, du4, dv4);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4, u = _mm_add_epi32(u, du4), v = _mm_add_epi32(v, dv4)) {
    Lanes4 l;
    Locate4(r, u, v, l);
    if (!l.valid) continue;
    for (int k = 0; k < 4; ++k) {
      if (!(l.valid & (1 << k))) continue;
      const uint32_t s = Read16(r.Src0 + l.off[k] + 2 * l.mx[k]);
      uint8_t* dp = dst + 2 * (i + k);
      if (r.Op == RotOp::Copy) {
        Write16(dp, s);
      } else if (r.Op == RotOp::KeyCopy) {
        if (s != r.Key) Write16(dp, s);
      } else {
        const uint32_t w = r.Mask0[static_cast<intptr_t>(l.my[k]) * r.MaskStride + l.mx[k]];
        if (w) Write16(dp, w == 255 ? s : BlendMasked(s, Read16(dp), w, r.M));
      }
    }
  }
  // The fewer than four leftover pixels continue from their exact positions.
  if (i < n) RotRow16Scalar(Advanced(r, i), dst + 2 * i, n - i);
}

// Vector form of RotRow32Scalar for rows InsideRun cannot bound. Each group of four gathers valid
// lanes into sv and wv, zero elsewhere, computes the op on all four pixels at once and stores all
// four.
void RotRow32Checked(const RotRow& r, uint8_t* dst, int32_t n) {
  __m128i u, v, du4, dv4;
  StartLanes(r, u, v, du4, dv4);
  const __m128i key = _mm_set1_epi32(static_cast<int32_t>(r.Key));
  const __m128i a32 = _mm_set1_epi32(r.Alpha);
  // Blend32v and Add32v take their weights in 16-bit lanes; unmasked ops pass the same Alpha as
  // both lo and hi, masked ops the per-pixel weights SpreadWeights makes.
  const __m128i a16 = _mm_set1_epi16(static_cast<int16_t>(r.Alpha));
  const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi32(255);
  const bool masked = r.Op >= RotOp::MaskBlend255;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4, u = _mm_add_epi32(u, du4), v = _mm_add_epi32(v, dv4)) {
    Lanes4 l;
    Locate4(r, u, v, l);
    if (!l.valid) continue;
    uint8_t* dp = dst + 4 * i;
    alignas(16) uint32_t sv[4] = {}, wv[4] = {};
    for (int k = 0; k < 4; ++k) {
      if (!(l.valid & (1 << k))) continue;
      sv[k] = Read32(r.Src0 + l.off[k] + 4 * l.mx[k]);
      if (masked) wv[k] = r.Mask0[static_cast<intptr_t>(l.my[k]) * r.MaskStride + l.mx[k]];
    }
    const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(sv));
    // Unaligned load of four destination pixels; i + 4 <= n keeps it inside the row.
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
    const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(wv));
    const __m128i lanes = _mm_set_epi32(l.valid & 8 ? -1 : 0, l.valid & 4 ? -1 : 0,
                                        l.valid & 2 ? -1 : 0, l.valid & 1 ? -1 : 0);
    __m128i write = lanes, res = s, lo, hi;
    switch (r.Op) {
      case RotOp::Copy: break;
      case RotOp::KeyCopy: write = _mm_andnot_si128(_mm_cmpeq_epi32(s, key), lanes); break;
      case RotOp::KeyBlend:
        write = _mm_andnot_si128(_mm_cmpeq_epi32(s, key), lanes);
        res = Blend32v(s, d, a16, a16);
        break;
      case RotOp::KeyAdd:
        write = _mm_andnot_si128(_mm_cmpeq_epi32(s, key), lanes);
        res = Add32v(s, d, a16, a16);
        break;
      case RotOp::MaskBlend255:
        write = _mm_andnot_si128(_mm_cmpeq_epi32(w, zero), lanes);
        SpreadWeights(w, lo, hi);
        res = Select(_mm_cmpeq_epi32(w, c255), s, Blend32v(s, d, lo, hi));
        break;
      case RotOp::MaskBlendAlpha: {
        write = _mm_andnot_si128(_mm_cmpeq_epi32(w, zero), lanes);
        // Weight and Alpha are at most 255 and sit in the low 16 bits of each lane, so the 16-bit
        // multiply holds the whole product (255 * 255 = 65025) and the logical shift matches the
        // scalar (w * a) >> 8.
        __m128i ww = Select(_mm_cmpeq_epi32(w, c255), a32, _mm_srli_epi32(_mm_mullo_epi16(w, a32), 8));
        SpreadWeights(ww, lo, hi);
        res = Blend32v(s, d, lo, hi);
        break;
      }
      case RotOp::MaskAdd: {
        __m128i ww = Select(_mm_cmpeq_epi32(w, c255), a32, _mm_srli_epi32(_mm_mullo_epi16(w, a32), 8));
        write = _mm_andnot_si128(_mm_cmpeq_epi32(ww, zero), lanes);
        SpreadWeights(ww, lo, hi);
        res = Add32v(s, d, lo, hi);
        break;
      }
    }
    // Select takes its second argument where the mask is set, as its use for w == 255 shows; lanes
    // not written get the destination value just loaded.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), Select(write, res, d));
  }
  if (i < n) RotRow32Scalar(Advanced(r, i), dst + 4 * i, n - i);
}

}  // namespace

namespace {

// C++ division truncates toward zero; these round up and down for either sign of a. CeilDiv(-5, 2)
// is -2 and FloorDiv(-5, 2) is -3.
int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Pixels i with A <= p0 + i * d < B, as [lo, hi).
void AxisSpan(int64_t p0, int64_t d, int64_t A, int64_t B, int64_t& lo, int64_t& hi) {
  // A zero step keeps one position for the whole row, so all pixels are inside or none; hi is cut
  // to n by the caller.
  if (d == 0) {
    lo = 0;
    hi = (p0 >= A && p0 < B) ? INT64_MAX : 0;
  } else if (d > 0) {
    // Example: p0 0, d 65536 (one source pixel per destination pixel), A 2 * 65536 and B 5 * 65536
    // give lo 2 and hi 5, that is pixels 2, 3 and 4.
    lo = CeilDiv(A - p0, d);
    hi = CeilDiv(B - p0, d);
  } else {
    // For d < 0, p0 + i * d < B means i > (p0 - B) / -d, hence the floor + 1; >= A means i <= (p0
    // - A) / -d, so hi is that floor + 1.
    lo = FloorDiv(p0 - B, -d) + 1;
    hi = FloorDiv(p0 - A, -d) + 1;
  }
}

// The run of pixels whose positions fall inside r.Rect. Positions along one
// row are monotonic as long as they do not wrap around 32 bits, and then the
// pixels inside form one run; false when that cannot be relied on.
bool InsideRun(const RotRow& r, int32_t n, int32_t& i0, int32_t& i1) {
  const TRect& e = r.Rect;
  // Rect must lie in [0, 32768]: 32768 * 65536 is 2^31, so its positions are non-negative int32
  // values and the unsigned test on U >> 16 equals a signed interval test on U.
  if (e.Left < 0 || e.Top < 0 || e.Right > 32768 || e.Bottom > 32768 || e.Left >= e.Right ||
      e.Top >= e.Bottom)
    return false;
  const int64_t u0 = static_cast<int32_t>(r.U), v0 = static_cast<int32_t>(r.V);
  const int64_t uN = u0 + int64_t{n - 1} * r.S.dU, vN = v0 + int64_t{n - 1} * r.S.dV;
  // With first and last positions both in int32 range the row never wraps, so positions move one
  // way and the inside pixels form one run.
  if (uN < INT32_MIN || uN > INT32_MAX || vN < INT32_MIN || vN > INT32_MAX) return false;
  // (U >> 16) in [Left, Right) as unsigned is int32(U) in [Left, Right) * 65536.
  int64_t xl, xh, yl, yh;
  AxisSpan(u0, r.S.dU, int64_t{e.Left} * 65536, int64_t{e.Right} * 65536, xl, xh);
  AxisSpan(v0, r.S.dV, int64_t{e.Top} * 65536, int64_t{e.Bottom} * 65536, yl, yh);
  // Both axes must be inside, cut to [0, n); taking i1 = max(lo, hi) turns a row with no inside
  // pixel into an empty run with i0 == i1.
  const int64_t lo = std::max<int64_t>({xl, yl, 0}), hi = std::min<int64_t>({xh, yh, n});
  i0 = static_cast<int32_t>(lo);
  i1 = static_cast<int32_t>(std::max(lo, hi));
  return true;
}

}  // namespace

// With the run known, only pixels i0 to i1 are read, with no rectangle test; pixels outside the
// run are left unchanged, as the checked routines would leave them. Falls back to RotRow16Checked
// when no run can be found.
void RotRow16Sse2(const RotRow& r, uint8_t* dst, int32_t n) {
  int32_t i0, i1;
  if (!InsideRun(r, n, i0, i1)) {
    RotRow16Checked(r, dst, n);
    return;
  }
  uint32_t u = StepPos(r.U, r.S.dU, i0), v = StepPos(r.V, r.S.dV, i0);
  for (int32_t i = i0; i < i1; ++i, u += r.S.dU, v += r.S.dV) {
    const uint32_t sx = u >> 16, sy = v >> 16;
    const uint32_t s = Read16(r.Src0 + static_cast<intptr_t>(sy) * r.SrcPitch + 2 * sx);
    uint8_t* dp = dst + 2 * i;
    if (r.Op == RotOp::Copy) {
      Write16(dp, s);
    } else if (r.Op == RotOp::KeyCopy) {
      if (s != r.Key) Write16(dp, s);
    } else {
      const uint32_t w = r.Mask0[static_cast<intptr_t>(sy) * r.MaskStride + sx];
      if (w) Write16(dp, w == 255 ? s : BlendMasked(s, Read16(dp), w, r.M));
    }
  }
}

// 32-bit form of RotRow16Sse2. Copy and KeyCopy are plain moves, one pixel at a time; the blend
// and add ops work on groups of four inside the run, and the rest of the run goes to
// RotRow32Scalar, whose rectangle test then always passes.
void RotRow32Sse2(const RotRow& r, uint8_t* dst, int32_t n) {
  int32_t i0, i1;
  if (!InsideRun(r, n, i0, i1)) {
    RotRow32Checked(r, dst, n);
    return;
  }
  uint32_t u = StepPos(r.U, r.S.dU, i0), v = StepPos(r.V, r.S.dV, i0);
  const uint32_t du = static_cast<uint32_t>(r.S.dU), dv = static_cast<uint32_t>(r.S.dV);
  if (r.Op == RotOp::Copy || r.Op == RotOp::KeyCopy) {
    const bool keyed = r.Op == RotOp::KeyCopy;
    for (int32_t i = i0; i < i1; ++i, u += du, v += dv) {
      const uint32_t s = Read32(r.Src0 + static_cast<intptr_t>(v >> 16) * r.SrcPitch + 4 * (u >> 16));
      if (!keyed || s != r.Key) Write32(dst + 4 * i, s);
    }
    return;
  }
  const __m128i key = _mm_set1_epi32(static_cast<int32_t>(r.Key));
  const __m128i a32 = _mm_set1_epi32(r.Alpha);
  const __m128i a16 = _mm_set1_epi16(static_cast<int16_t>(r.Alpha));
  const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi32(255);
  const bool masked = r.Op >= RotOp::MaskBlend255;
  int32_t i = i0;
  for (; i + 4 <= i1; i += 4) {
    __m128i sl[4], wl[4];
    for (int k = 0; k < 4; ++k, u += du, v += dv) {
      const intptr_t row = static_cast<intptr_t>(v >> 16);
      sl[k] = _mm_cvtsi32_si128(static_cast<int32_t>(Read32(r.Src0 + row * r.SrcPitch + 4 * (u >> 16))));
      // Key ops do not read the mask, so their weight lanes stay 0.
      wl[k] = _mm_cvtsi32_si128(masked ? r.Mask0[row * r.MaskStride + (u >> 16)] : 0);
    }
    uint8_t* dp = dst + 4 * i;
    // Lanes joined in registers (a vector load of just-stored lanes stalls).
    const __m128i s = _mm_unpacklo_epi64(_mm_unpacklo_epi32(sl[0], sl[1]), _mm_unpacklo_epi32(sl[2], sl[3]));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
    const __m128i w = _mm_unpacklo_epi64(_mm_unpacklo_epi32(wl[0], wl[1]), _mm_unpacklo_epi32(wl[2], wl[3]));
    __m128i skip, res, lo, hi;
    switch (r.Op) {
      case RotOp::KeyBlend:
        skip = _mm_cmpeq_epi32(s, key);
        res = Blend32v(s, d, a16, a16);
        break;
      case RotOp::KeyAdd:
        skip = _mm_cmpeq_epi32(s, key);
        res = Add32v(s, d, a16, a16);
        break;
      case RotOp::MaskBlend255:
        skip = _mm_cmpeq_epi32(w, zero);
        SpreadWeights(w, lo, hi);
        res = Select(_mm_cmpeq_epi32(w, c255), s, Blend32v(s, d, lo, hi));
        break;
      case RotOp::MaskBlendAlpha: {
        skip = _mm_cmpeq_epi32(w, zero);
        __m128i ww = Select(_mm_cmpeq_epi32(w, c255), a32, _mm_srli_epi32(_mm_mullo_epi16(w, a32), 8));
        SpreadWeights(ww, lo, hi);
        res = Blend32v(s, d, lo, hi);
        break;
      }
      default: {  // MaskAdd
        __m128i ww = Select(_mm_cmpeq_epi32(w, c255), a32, _mm_srli_epi32(_mm_mullo_epi16(w, a32), 8));
        skip = _mm_cmpeq_epi32(ww, zero);
        SpreadWeights(ww, lo, hi);
        res = Add32v(s, d, lo, hi);
        break;
      }
    }
    // Skipped lanes, the key colour or a zero weight, store back the destination value just
    // loaded.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), Select(skip, d, res));
  }
  if (i < i1) RotRow32Scalar(Advanced(r, i), dst + 4 * i, i1 - i);
}

// ---------------------------------------------------------------- whole draws

namespace {

// The readable source rectangle: SrcRect inside the source (and the mask),
// and inside what 16.16 positions can address.
bool ReadableRect(const TRect& SrcRect, const PixelView& src, const PixelView* mask, TRect& e) {
  // The 32768 cap keeps e within the range InsideRun accepts and every readable pixel's 16.16
  // position below 2^31.
  TRect lim{0, 0, std::min(src.Width, 32768), std::min(src.Height, 32768)};
  if (mask) {
    lim.Right = std::min(lim.Right, mask->Width);
    lim.Bottom = std::min(lim.Bottom, mask->Height);
  }
  // The mask is read at the colour's coordinates, so e must fit inside both; a false result ends
  // the draw.
  return IntersectRect(e, SrcRect, lim);
}

// Destination rows [y0, y1) and columns [x0, x1) where the turned box meets the clip, with the
// 16.16 source position of pixel (x0, y0).
struct Span {
  int32_t y0, y1, x0, x1;
  uint32_t u0, v0;  // at (x0, y0)
};

// The inverse mapping sends destination (X, Y) to the pivot (CenterX, CenterY), so the first
// visible pixel's position is the pivot plus dx column steps and dy row steps, in the same
// wrap-around uint32 arithmetic the row loops step with. At Angle 0, zoom 1 and x0 = X + 3, u0 is
// (CenterX + 3) * 65536.
bool VisibleSpan(const RotateGeometry& g, const TRect& clip, int32_t X, int32_t Y,
                 int32_t CenterX, int32_t CenterY, Span& sp) {
  const TRect& b = g.Box;
  // Half-open overlap test; false when the box misses the clip.
  if (!(b.Left < clip.Right && clip.Left < b.Right && b.Top < clip.Bottom && clip.Top < b.Bottom))
    return false;
  sp.x0 = std::max(b.Left, clip.Left);
  sp.x1 = std::min(b.Right, clip.Right);
  sp.y0 = std::max(b.Top, clip.Top);
  sp.y1 = std::min(b.Bottom, clip.Bottom);
  const uint32_t dx = static_cast<uint32_t>(static_cast<int64_t>(sp.x0) - X);
  const uint32_t dy = static_cast<uint32_t>(static_cast<int64_t>(sp.y0) - Y);
  sp.u0 = static_cast<uint32_t>(CenterX) * 65536u + dx * static_cast<uint32_t>(g.Steps.dU) +
          dy * static_cast<uint32_t>(g.Steps.dU2);
  sp.v0 = static_cast<uint32_t>(CenterY) * 65536u + dx * static_cast<uint32_t>(g.Steps.dV) +
          dy * static_cast<uint32_t>(g.Steps.dV2);
  return true;
}

}  // namespace

// Nearest-pixel turned draw. Key 0xFFFFFFFF means no key; a mask, which must be 8-bit, gives each
// source pixel a weight. Alpha 255 copies, below 255 blends, above 255 adds with strength Alpha &
// 255, except that unmasked 24-bit draws copy for any Alpha of 255 or more. Rows without a row
// routine are mixed pixel by pixel through Get and Set.
void DrawRotatedViews(const PixelView& dst, const TRect& Clip, int32_t X, int32_t Y,
                      long double ZoomX, long double ZoomY, const PixelView& src,
                      const TRect& SrcRect, int32_t CenterX, int32_t CenterY, long double Angle,
                      uint32_t Key, bool FlipX, bool FlipY, int32_t Alpha, const PixelView* mask,
                      bool RowPaths) {
  // Non-positive Alpha, unsupported depths and masks that are not 8-bit draw nothing.
  if (Alpha <= 0) return;
  const int32_t bits = dst.Bits;
  if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return;
  if (mask && mask->Bits != 8) return;
  RotateGeometry g;
  if (!RotateSetup(X, Y, ZoomX, ZoomY, SrcRect, CenterX, CenterY, Angle, false, g)) return;
  TRect clip;
  // The clip is cut to the surface first, so no write lands outside it.
  if (!IntersectRect(clip, Clip, TRect{0, 0, dst.Width, dst.Height})) return;
  Span sp;
  if (!VisibleSpan(g, clip, X, Y, CenterX, CenterY, sp)) return;
  TRect e;
  if (!ReadableRect(SrcRect, src, mask, e)) return;

  // Row routines: unmirrored, same pixel size.
  RotRow row;
  bool useRows = false;
  const bool noFlip = !FlipX && !FlipY;
  // Strength of additive draws: Alpha 300 gives 300 & 255 = 44.
  const uint32_t level = static_cast<uint32_t>(Alpha) & 255u;
  // Unmasked 15/16-bit copies at Alpha 255 use the row routines with or without RowPaths, the
  // scalar ones then; the 32-bit and masked cases need RowPaths.
  if (noFlip && src.Bpp() == dst.Bpp()) {
    if (!mask) {
      if ((bits == 15 || bits == 16) && Alpha == 255) {
        useRows = true;
        row.Op = Key == 0xFFFFFFFFu ? RotOp::Copy : RotOp::KeyCopy;
      } else if (bits == 32 && RowPaths) {
        useRows = true;
        // Blend below 255, add with strength Alpha & 255 above, keyed copy at 255.
        row.Op = Alpha < 255 ? RotOp::KeyBlend : Alpha > 255 ? RotOp::KeyAdd : RotOp::KeyCopy;
        row.Alpha = Alpha > 255 ? static_cast<int32_t>(level) : Alpha;
      }
    } else if (RowPaths) {
      if ((bits == 15 || bits == 16) && Alpha == 255) {
        useRows = true;
        row.Op = RotOp::MaskBlend255;
      } else if (bits == 32) {
        useRows = true;
        row.Op = Alpha == 255 ? RotOp::MaskBlend255
                 : Alpha < 255 ? RotOp::MaskBlendAlpha
                               : RotOp::MaskAdd;
        row.Alpha = Alpha > 255 ? static_cast<int32_t>(level) : Alpha;
      }
    }
  }
  // Filled for every draw but read only when useRows is set; U and V are set per row below.
  row.S = g.Steps;
  row.Src0 = src.Row0;
  row.SrcPitch = src.Pitch;
  row.Rect = e;
  row.Key = Key;
  row.M = dst.M;
  if (mask) {
    row.Mask0 = mask->Row0;
    row.MaskStride = mask->Pitch;
  }

  const int32_t bpp = dst.Bpp();
  uint32_t urow = sp.u0, vrow = sp.v0;
  // Each destination row starts one row step (dU2, dV2) further along in the source.
  for (int32_t y = sp.y0; y < sp.y1;
       ++y, urow += static_cast<uint32_t>(g.Steps.dU2), vrow += static_cast<uint32_t>(g.Steps.dV2)) {
    uint8_t* drow = dst.Row(y) + static_cast<intptr_t>(sp.x0) * bpp;
    const int32_t n = sp.x1 - sp.x0;
    if (useRows) {
      row.U = urow;
      row.V = vrow;
      if (bits == 32)
        (RowPaths ? RotRow32Sse2 : RotRow32Scalar)(row, drow, n);
      else
        (RowPaths ? RotRow16Sse2 : RotRow16Scalar)(row, drow, n);
      continue;
    }
    uint32_t u = urow, v = vrow;
    for (int32_t i = 0; i < n; ++i, u += static_cast<uint32_t>(g.Steps.dU),
                 v += static_cast<uint32_t>(g.Steps.dV)) {
      // A position whose signed value is negative lies left of or above the source origin. Without
      // flips the rectangle test would drop it anyway, its whole part being at least 32768 while e
      // ends at or below 32768; under a flip the mirrored coordinate could land inside e, so it is
      // dropped first.
      if (static_cast<int32_t>(u) < 0 || static_cast<int32_t>(v) < 0) continue;
      int64_t sx = u >> 16, sy = v >> 16;
      // Mirrors turn about SrcRect's right and bottom edges in source
      // coordinates; the scene passes rectangles from (0, 0), where that is
      // the picture's own mirror. 24 bits mirror too: a mirrored picture
      // must not come out unmirrored on one depth.
      if (FlipX) sx = int64_t{SrcRect.Right} - sx - 1;
      if (FlipY) sy = int64_t{SrcRect.Bottom} - sy - 1;
      // e keeps the reads inside the source, and inside the mask when one is given.
      if (sx < e.Left || sx >= e.Right || sy < e.Top || sy >= e.Bottom) continue;
      const uint32_t s = src.Get(sx, sy);
      const int32_t x = sp.x0 + i;
      const uint32_t d = dst.Get(x, y);
      uint32_t c;
      if (!mask) {
        if (s == Key) continue;
        // Unmasked 24 bits: Alpha of 255 or more copies, lower Alpha blends through the channel
        // masks.
        if (bits == 24)
          c = Alpha >= 255 ? s : BlendMasked(s, d, static_cast<uint32_t>(Alpha), dst.M);
        else if (Alpha == 255)
          c = s;
        else if (Alpha < 256)
          c = bits == 32 ? Blend32(s, d, static_cast<uint32_t>(Alpha))
                         : BlendMasked(s, d, static_cast<uint32_t>(Alpha), dst.M);
        else
          c = bits == 32 ? Add32(s, d, level) : AddMasked(s, d, level, dst.M);
      } else {
        // Mask weight at the source pixel, scaled by the strength unless that is 255: weight 200
        // at Alpha 128 gives (200 * 128) >> 8 = 100, and at Alpha 300 (strength 44) an add of
        // weight 34.
        uint32_t w = mask->Row(sy)[sx];
        if (w == 0) continue;
        if (level != 255) w = (w * level) >> 8;
        if (Alpha < 256)
          c = bits == 32 ? Blend32(s, d, w) : BlendMasked(s, d, w, dst.M);
        else
          c = bits == 32 ? Add32(s, d, w) : AddMasked(s, d, w, dst.M);
      }
      dst.Set(x, y, c);
    }
  }
}


namespace {

// What one smooth draw keeps for its rows.
struct SmoothCtx {
  // Double steps of the inverse mapping per destination column (qUx, qVx) and per row (qUy, qVy).
  double qUx, qUy, qVx, qVy;
  // Window of positions worth sampling; outside it no sub-sample can reach the readable rectangle.
  double uLo, uHi, vLo, vHi;
  // Sub-sample offsets for lanes 0 to 3 and the mirror edges, as double vectors.
  __m128d offX01, offX23, offY01, offY23, flipR, flipB;
  // Readable bounds stored as Left - 1, Right, Top - 1, Bottom, so two strict compares per axis
  // test [Left, Right) and [Top, Bottom).
  __m128i eL, eR, eT, eB;
  // Alpha & 255 and Alpha itself; at 256 or more the draw adds.
  uint32_t level;
  int32_t alpha;
};

// The common case, an unmasked 32-bit picture onto a 32-bit surface: every
// hit weighs 255, so the channel sums are 255 times the byte sums.
template <bool kFlipX, bool kFlipY>
void SmoothRow32(const SmoothCtx& c, const PixelView& src, uint8_t* dp, int32_t n, double u,
                 double v) {
  // Same sampling as the general loop of DrawRotatedSmoothViews; u and v are the position of the
  // row's first pixel and move by one column step per pixel. The flips are template parameters, so
  // unflipped rows carry no flip branch.
  const __m128i z = _mm_setzero_si128();
  for (int32_t i = 0; i < n; ++i, u += c.qUx, v += c.qVx, dp += 4) {
    if (!(u >= c.uLo && u <= c.uHi && v >= c.vLo && v <= c.vHi)) continue;
    const __m128d ub = _mm_set1_pd(u - 0.5), vb = _mm_set1_pd(v - 0.5);
    __m128d tx01 = _mm_add_pd(ub, c.offX01), tx23 = _mm_add_pd(ub, c.offX23);
    __m128d ty01 = _mm_add_pd(vb, c.offY01), ty23 = _mm_add_pd(vb, c.offY23);
    if (kFlipX) {
      tx01 = _mm_sub_pd(c.flipR, tx01);
      tx23 = _mm_sub_pd(c.flipR, tx23);
    }
    if (kFlipY) {
      ty01 = _mm_sub_pd(c.flipB, ty01);
      ty23 = _mm_sub_pd(c.flipB, ty23);
    }
    const __m128i sx = _mm_unpacklo_epi64(_mm_cvtpd_epi32(tx01), _mm_cvtpd_epi32(tx23));
    const __m128i sy = _mm_unpacklo_epi64(_mm_cvtpd_epi32(ty01), _mm_cvtpd_epi32(ty23));
    const __m128i in = _mm_and_si128(
        _mm_and_si128(_mm_cmpgt_epi32(sx, c.eL), _mm_cmplt_epi32(sx, c.eR)),
        _mm_and_si128(_mm_cmpgt_epi32(sy, c.eT), _mm_cmplt_epi32(sy, c.eB)));
    const int lanes = _mm_movemask_ps(_mm_castsi128_ps(in));
    if (!lanes) continue;
    alignas(16) int32_t xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), sx);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), sy);
    auto sample = [&](int k) -> __m128i {
      return _mm_cvtsi32_si128((lanes & (1 << k))
                                   ? static_cast<int32_t>(Read32(src.Row(ys[k]) + 4 * static_cast<intptr_t>(xs[k])))
                                   : 0);
    };
    // Built in registers: a vector load of freshly stored lanes would stall.
    const __m128i p = _mm_unpacklo_epi64(_mm_unpacklo_epi32(sample(0), sample(1)),
                                         _mm_unpacklo_epi32(sample(2), sample(3)));
    // Bytes are widened to 16 bits; pixels 0 and 2 and pixels 1 and 3 are added, then the two
    // halves, leaving each channel's sum of four bytes, at most 1020, in the low 16-bit lanes.
    // Lanes outside the rectangle were read as 0 and add nothing.
    __m128i t = _mm_add_epi16(_mm_unpacklo_epi8(p, z), _mm_unpackhi_epi8(p, z));
    t = _mm_add_epi16(t, _mm_srli_si128(t, 8));
    uint64_t sums;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&sums), t);
    if (lanes == 15 && c.alpha == 255) {
      // Inside the picture at full strength: weight 255, the channels as
      // they are, ((255 * sum) / 4) >> 8 each.
      const uint32_t b0 = static_cast<uint32_t>(sums & 0xFFFF), b1 = static_cast<uint32_t>((sums >> 16) & 0xFFFF),
                     b2 = static_cast<uint32_t>((sums >> 32) & 0xFFFF);
      // (255 * b) >> 10 equals ((255 * b) / 4) >> 8: four bytes of 200 give b 800 and a channel of
      // 199.
      Write32(dp, ((255u * b0) >> 10) | (((255u * b1) >> 10) << 8) | (((255u * b2) >> 10) << 16));
      continue;
    }
    // Number of valid sub-samples, 1 to 4 here, looked up by lanes in the nibbles of the constant.
    // Each counts weight 255, so the mean weight over all four is (255 * hits) >> 2; three hits
    // give 191.
    const uint32_t hits = (0x4332322132212110u >> (4 * lanes)) & 0xF;
    uint32_t weight = (255u * hits) >> 2;
    if (c.level != 255) weight = (weight * c.level) >> 8;
    const uint32_t d = Read32(dp);
    uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch) {
      // 255 times the byte sum, the value the general loop builds from weight-255 samples, so both
      // paths produce the same colours.
      const uint32_t sum = 255u * static_cast<uint32_t>((sums >> (16 * ch)) & 0xFFFF);
      uint32_t cv;
      switch (hits) {
        case 1: cv = sum >> 8; break;
        case 2: cv = (sum / 2) >> 8; break;
        case 3: cv = (sum / 3) >> 8; break;
        default: cv = (sum / 4) >> 8; break;
      }
      const uint32_t dc = (d >> (8 * ch)) & 0xFF;
      uint32_t r;
      if (c.alpha >= 256) {
        // Additive at Alpha 256 or more, clamped at 255.
        r = dc + ((cv * weight) >> 8);
        if (r > 255) r = 255;
      } else if (weight < 255) {
        // The weight never exceeds 255, so weight ^ 255 is 255 - weight: a linear blend in 8-bit
        // fixed point.
        r = (cv * weight + dc * (weight ^ 255u)) >> 8;
      } else {
        r = cv;
      }
      out |= (r > 255 ? 255u : r) << (8 * ch);
    }
    Write32(dp, out);
  }
}

}  // namespace

// Smoothed turned draw: each destination pixel averages up to four source pixels, found by
// rounding four sub-sample positions around its inverse-mapped position, each weighted by the mask
// or by 255 without one. The averaged colour blends by the mean weight over all four, so a pixel
// with half its samples off the picture is about half transparent; Alpha scales that weight, and
// 256 or more adds instead. Unmasked 32-bit onto 32-bit rows go to SmoothRow32.
void DrawRotatedSmoothViews(const PixelView& dst, const TRect& Clip, int32_t X, int32_t Y,
                            long double ZoomX, long double ZoomY, const PixelView& src,
                            const TRect& SrcRect, int32_t CenterX, int32_t CenterY,
                            long double Angle, bool FlipX, bool FlipY, const PixelView* mask,
                            int32_t Alpha) {
  if (Alpha <= 0) return;
  const int32_t bits = dst.Bits;
  if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return;
  if (mask && mask->Bits != 8) return;
  RotateGeometry g;
  if (!RotateSetup(X, Y, ZoomX, ZoomY, SrcRect, CenterX, CenterY, Angle, true, g)) return;
  TRect clip;
  if (!IntersectRect(clip, Clip, TRect{0, 0, dst.Width, dst.Height})) return;
  Span sp;
  if (!VisibleSpan(g, clip, X, Y, CenterX, CenterY, sp)) return;
  TRect e;
  if (!ReadableRect(SrcRect, src, mask, e)) return;

  // Double forms of RotateSetup's fixed-point steps: per column (qUx, qVx) and per row (qUy, qVy).
  const double cn = static_cast<double>(g.CosNeg), sn = static_cast<double>(g.SinNeg);
  const double zx = static_cast<double>(ZoomX), zy = static_cast<double>(ZoomY);
  const double qUx = cn / zx, qUy = -sn / zx, qVx = sn / zy, qVy = cn / zy;
  double offX[4], offY[4];
  // Sub-sample offsets: half a destination step along x (j) and along y (i), turned by -Angle but
  // not divided by the zoom. At Angle 0 they are (0, 0), (0.5, 0), (0, 0.5) and (0.5, 0.5), added
  // to the position minus 0.5.
  for (int i = 0, k = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j, ++k) {
      offX[k] = (j * cn - i * sn) / 2;
      offY[k] = (j * sn + i * cn) / 2;
    }
  // A flipped coordinate is this edge minus the sub-sample position, mirroring about SrcRect's
  // right and bottom edges.
  const double flipRight = SrcRect.Right - 0.5, flipBottom = SrcRect.Bottom - 0.5;
  const bool wide = bits == 24 || bits == 32;
  // On 24 and 32 bits the channels are bytes at shifts 0, 8 and 16; on 15/16 bits each channel
  // stays in place under the destination's mask, with shift 0.
  const uint32_t cm[3] = {wide ? 0xFFu : dst.M.B, wide ? 0xFFu : dst.M.G, wide ? 0xFFu : dst.M.R};
  const int csh[3] = {0, wide ? 8 : 0, wide ? 16 : 0};
  const uint32_t level = static_cast<uint32_t>(Alpha) & 255u;
  const int32_t bpp = dst.Bpp();

  // Positions that can reach the readable rectangle at all (the sub-sample
  // offsets are below one pixel; the margin covers them and rounding).
  const double uLo = FlipX ? static_cast<double>(SrcRect.Right) - e.Right - 3 : static_cast<double>(e.Left) - 3;
  const double uHi = FlipX ? static_cast<double>(SrcRect.Right) - e.Left + 3 : static_cast<double>(e.Right) + 3;
  const double vLo = FlipY ? static_cast<double>(SrcRect.Bottom) - e.Bottom - 3 : static_cast<double>(e.Top) - 3;
  const double vHi = FlipY ? static_cast<double>(SrcRect.Bottom) - e.Top + 3 : static_cast<double>(e.Bottom) + 3;
  const __m128d offX01 = _mm_set_pd(offX[1], offX[0]), offX23 = _mm_set_pd(offX[3], offX[2]);
  const __m128d offY01 = _mm_set_pd(offY[1], offY[0]), offY23 = _mm_set_pd(offY[3], offY[2]);
  const __m128d flipR = _mm_set1_pd(flipRight), flipB = _mm_set1_pd(flipBottom);
  // Left - 1 and Top - 1 with a strict greater-than give inclusive lower bounds; doubles out of
  // int32 range convert to INT32_MIN, which fails that test since e.Left is at least 0.
  const __m128i eL = _mm_set1_epi32(e.Left - 1), eR = _mm_set1_epi32(e.Right);
  const __m128i eT = _mm_set1_epi32(e.Top - 1), eB = _mm_set1_epi32(e.Bottom);
  const int32_t sbits = src.Bits;
  // byteSums: 32 to 24 bits without a mask sums bytes in vector form; fast32: 32 to 32 bits
  // without a mask hands the whole row to SmoothRow32.
  const bool byteSums = !mask && sbits == 32 && bits == 24;
  const bool fast32 = !mask && sbits == 32 && bits == 32;
  const SmoothCtx ctx{qUx, qUy, qVx, qVy, uLo, uHi, vLo, vHi, offX01, offX23, offY01, offY23,
                      flipR, flipB, eL, eR, eT, eB, level, Alpha};

  for (int32_t y = sp.y0; y < sp.y1; ++y) {
    // Each row's start is computed from X and Y in double rather than stepped from the last row,
    // so rounding does not build up down the rows.
    double u = CenterX + (sp.x0 - static_cast<double>(X)) * qUx + (y - static_cast<double>(Y)) * qUy;
    double v = CenterY + (sp.x0 - static_cast<double>(X)) * qVx + (y - static_cast<double>(Y)) * qVy;
    uint8_t* dp = dst.Row(y) + static_cast<intptr_t>(sp.x0) * bpp;
    if (fast32) {
      (FlipX ? (FlipY ? SmoothRow32<true, true> : SmoothRow32<true, false>)
             : (FlipY ? SmoothRow32<false, true> : SmoothRow32<false, false>))(
          ctx, src, dp, sp.x1 - sp.x0, u, v);
      continue;
    }
    for (int32_t x = sp.x0; x < sp.x1; ++x, u += qUx, v += qVx, dp += bpp) {
      if (!(u >= uLo && u <= uHi && v >= vLo && v <= vHi)) continue;
      // Nearest(t), halves to even: the SSE2 conversion under the default
      // rounding mode.
      const __m128d ub = _mm_set1_pd(u - 0.5), vb = _mm_set1_pd(v - 0.5);
      __m128d tx01 = _mm_add_pd(ub, offX01), tx23 = _mm_add_pd(ub, offX23);
      __m128d ty01 = _mm_add_pd(vb, offY01), ty23 = _mm_add_pd(vb, offY23);
      if (FlipX) {
        tx01 = _mm_sub_pd(flipR, tx01);
        tx23 = _mm_sub_pd(flipR, tx23);
      }
      if (FlipY) {
        ty01 = _mm_sub_pd(flipB, ty01);
        ty23 = _mm_sub_pd(flipB, ty23);
      }
      const __m128i sx = _mm_unpacklo_epi64(_mm_cvtpd_epi32(tx01), _mm_cvtpd_epi32(tx23));
      const __m128i sy = _mm_unpacklo_epi64(_mm_cvtpd_epi32(ty01), _mm_cvtpd_epi32(ty23));
      const __m128i in = _mm_and_si128(
          _mm_and_si128(_mm_cmpgt_epi32(sx, eL), _mm_cmplt_epi32(sx, eR)),
          _mm_and_si128(_mm_cmpgt_epi32(sy, eT), _mm_cmplt_epi32(sy, eB)));
      const int lanes = _mm_movemask_ps(_mm_castsi128_ps(in));
      if (!lanes) continue;
      alignas(16) int32_t xs[4], ys[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(xs), sx);
      _mm_store_si128(reinterpret_cast<__m128i*>(ys), sy);
      uint32_t sum[3] = {0, 0, 0}, wsum = 0, hits = 0;
      if (byteSums) {
        // Every hit weighs 255: the sums are 255 times the byte sums, which
        // four 16-bit lanes add up at once.
        alignas(16) uint32_t px[4];
        for (int k = 0; k < 4; ++k)
          px[k] = (lanes & (1 << k)) ? Read32(src.Row(ys[k]) + 4 * static_cast<intptr_t>(xs[k])) : 0;
        const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(px));
        const __m128i z = _mm_setzero_si128();
        __m128i t = _mm_add_epi16(_mm_unpacklo_epi8(p, z), _mm_unpackhi_epi8(p, z));
        t = _mm_add_epi16(t, _mm_srli_si128(t, 8));
        uint64_t lanes16;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&lanes16), t);
        hits = (0x4332322132212110u >> (4 * lanes)) & 0xF;  // bits set in lanes
        for (int c = 0; c < 3; ++c) sum[c] = 255u * static_cast<uint32_t>((lanes16 >> (16 * c)) & 0xFFFF);
        wsum = 255u * hits;
      }
      // General sum: each hit adds channel times weight; zero mask weights are neither summed nor
      // counted as hits.
      for (int k = 0; k < 4 && !byteSums; ++k) {
        if (!(lanes & (1 << k))) continue;
        // The mask is read at the same rounded source pixel as the colour.
        const uint32_t w = mask ? mask->Row(ys[k])[xs[k]] : 255u;
        if (w == 0) continue;
        const uint8_t* sp8 = src.Row(ys[k]);
        uint32_t s;
        switch (sbits) {
          case 32: s = Read32(sp8 + 4 * static_cast<intptr_t>(xs[k])); break;
          case 24: {
            const uint8_t* q = sp8 + 3 * static_cast<intptr_t>(xs[k]);
            // A 24-bit source pixel is three bytes, low byte first.
            s = q[0] | (q[1] << 8) | (static_cast<uint32_t>(q[2]) << 16);
            break;
          }
          case 15:
          case 16: s = Read16(sp8 + 2 * static_cast<intptr_t>(xs[k])); break;
          default: s = src.Get(xs[k], ys[k]); break;
        }
        for (int c = 0; c < 3; ++c) sum[c] += ((s >> csh[c]) & cm[c]) * w;
        wsum += w;
        ++hits;
      }
      if (hits == 0) continue;
      // Mean weight over all four sub-samples, missing ones counting 0: two unmasked hits give 510
      // >> 2 = 127.
      uint32_t weight = wsum >> 2;
      if (level != 255) weight = (weight * level) >> 8;
      uint32_t d;
      if (bits == 32)
        d = Read32(dp);
      else if (bits == 24)
        d = dp[0] | (dp[1] << 8) | (static_cast<uint32_t>(dp[2]) << 16);
      else
        d = Read16(dp);
      uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        uint32_t ch;
        // Channel mean of channel times weight over the hits, scaled down by 256: one hit of 200
        // at weight 255 gives 51000 >> 8 = 199.
        switch (hits) {
          case 1: ch = sum[c] >> 8; break;
          case 2: ch = (sum[c] / 2) >> 8; break;
          case 3: ch = (sum[c] / 3) >> 8; break;
          default: ch = (sum[c] / 4) >> 8; break;
        }
        const uint32_t dc = (d >> csh[c]) & cm[c];
        uint32_t r;
        if (Alpha >= 256) {
          r = dc + ((ch * weight) >> 8);
          if (r > cm[c]) r = cm[c];
        } else if (weight < 255) {
          r = (ch * weight + dc * (weight ^ 255u)) >> 8;
        } else {
          r = ch;
        }
        // Clamps to the channel mask and drops bits outside the channel's field, which matters on
        // 15/16 bits where channels are mixed in place.
        out |= (r > cm[c] ? cm[c] : (r & cm[c])) << csh[c];
      }
      if (bits == 32) {
        Write32(dp, out);
      } else if (bits == 24) {
        dp[0] = static_cast<uint8_t>(out);
        dp[1] = static_cast<uint8_t>(out >> 8);
        dp[2] = static_cast<uint8_t>(out >> 16);
      } else {
        Write16(dp, out);
      }
    }
  }
}

}  // namespace rows

// ---------------------------------------------------------------- members

void TCustomDIBX::MapTransformedBox(int32_t X, int32_t Y, int32_t CenterX, int32_t CenterY,
                                    long double Angle, const TRect& SrcRect, long double ZoomX,
                                    long double ZoomY, int32_t Width, int32_t Height, bool FlipX,
                                    bool FlipY, TRect& Box) {
  // An empty TRect comes back on invalid zoom or angle.
  Box = rows::MapTransformedBoxOf(X, Y, CenterX, CenterY, Angle, SrcRect, ZoomX, ZoomY, Width,
                                  Height, FlipX, FlipY);
}

void TCustomDIBX::DrawRotated(int32_t X, int32_t Y, long double ZoomX, long double ZoomY,
                              TCustomDIBX* Source, const TRect& SrcRect, int32_t CenterX,
                              int32_t CenterY, long double Angle, bool UseKey, bool FlipX,
                              bool FlipY, int32_t Alpha) {
  // Non-positive Alpha, a zero, negative or NaN zoom, or no source: nothing is drawn.
  if (Alpha <= 0 || !(ZoomX > 0) || !(ZoomY > 0) || !Source) return;
  const TRect clip = GetClipRect();
  // Each lock object lives until return, covering the whole draw; a failed Ok() ends the draw with
  // nothing drawn.
  rows::TViewLock dst(this);
  if (!dst.Ok()) return;
  rows::TViewLock src(Source);
  if (!src.Ok()) return;
  // 0xFFFFFFFF is the no-key value; with it DrawRotatedViews picks plain copies for 15/16-bit
  // rows.
  const uint32_t key = UseKey ? static_cast<uint32_t>(Source->ColorKey) : 0xFFFFFFFFu;
  // UseMMX decides whether the SSE2 row routines are used.
  rows::DrawRotatedViews(dst.View(), clip, X, Y, ZoomX, ZoomY, src.View(), SrcRect, CenterX,
                         CenterY, Angle, key, FlipX, FlipY, Alpha, nullptr, UseMMX != 0);
}

void TCustomDIBX::DrawRotatedMask(int32_t X, int32_t Y, long double ZoomX, long double ZoomY,
                                  TCustomDIBX* Source, const TRect& SrcRect, int32_t CenterX,
                                  int32_t CenterY, long double Angle, bool FlipX, bool FlipY,
                                  TCustomDIBX* Mask, int32_t Alpha) {
  if (Alpha <= 0 || !(ZoomX > 0) || !(ZoomY > 0) || !Source || !Mask) return;
  const TRect clip = GetClipRect();
  rows::TViewLock dst(this);
  if (!dst.Ok()) return;
  rows::TViewLock src(Source);
  if (!src.Ok()) return;
  rows::TViewLock msk(Mask);
  if (!msk.Ok()) return;
  // Mask draws pass no key: only zero mask weights leave pixels out.
  rows::DrawRotatedViews(dst.View(), clip, X, Y, ZoomX, ZoomY, src.View(), SrcRect, CenterX,
                         CenterY, Angle, 0xFFFFFFFFu, FlipX, FlipY, Alpha, &msk.View(),
                         UseMMX != 0);
}

void TCustomDIBX::DrawRotatedSmooth(int32_t X, int32_t Y, long double ZoomX, long double ZoomY,
                                    TCustomDIBX* Source, const TRect& SrcRect, int32_t CenterX,
                                    int32_t CenterY, long double Angle, bool FlipX, bool FlipY,
                                    TCustomDIBX* Mask, int32_t Alpha) {
  if (Alpha <= 0 || !(ZoomX > 0) || !(ZoomY > 0) || !Source) return;
  const TRect clip = GetClipRect();
  rows::TViewLock dst(this);
  if (!dst.Ok()) return;
  rows::TViewLock src(Source);
  if (!src.Ok()) return;
  // The optional mask's lock is held through the pointer so it lives as long as the other locks; a
  // null Mask samples every pixel at weight 255.
  std::unique_ptr<rows::TViewLock> msk;
  if (Mask) {
    msk = std::make_unique<rows::TViewLock>(Mask);
    if (!msk->Ok()) return;
  }
  rows::DrawRotatedSmoothViews(dst.View(), clip, X, Y, ZoomX, ZoomY, src.View(), SrcRect, CenterX,
                               CenterY, Angle, FlipX, FlipY, msk ? &msk->View() : nullptr, Alpha);
}

}  // namespace vesk
