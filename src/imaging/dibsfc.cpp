/*
 * Extends TDIB into a drawing surface for layered pictures: raw blits with an optional colour key,
 * opacity or per-pixel mask, fills, crops, flips, colour counts and colour reduction. Each blit
 * first cuts the source rectangle to the source with CutToSource, then to the destination and
 * ClipRect with ClipBlit, and works row by row on raw pixel values, so most of them need both
 * surfaces to share a stored bit count. A 15-bit depth is stored as 16 bits with 5-5-5 masks and
 * reported as 15 by GetBitCount. An optional 8-bit Mask surface of the picture's size follows it
 * through SetSize, copies and crops. ReduceColors picks between reindexing to the colours in use,
 * the quantizers and TFastDIB.
 */
#include "imaging/dibsfc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "imaging/fastdib.h"
#include "imaging/mediancut.h"
#include "imaging/octree.h"
#include "imaging/pixelformats.h"
#include "imaging/quantize.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vesk {

namespace {

using pixel::ReadRowPixel;
using pixel::WriteRowPixel;

// The 4 x 4 ordered-dither thresholds 0 to 15 used by DrawBlend below 9 bits: a pixel is copied
// where its threshold is at most opacity >> 4.
constexpr uint8_t kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Squared colour distance in 64 bits; NearestIndex compares these.
inline int64_t SqDist(const RGBQUAD& q, uint8_t r, uint8_t g, uint8_t b) {
  int64_t dr = int64_t{q.rgbRed} - r, dg = int64_t{q.rgbGreen} - g, db = int64_t{q.rgbBlue} - b;
  return dr * dr + dg * dg + db * db;
}

// Runs of a 24-bit key, four pixels at a time: a sprite layer is mostly key.
// Match answers a byte mask: pixel q of the next four equals the key when
// bits 3q..3q+2 are set; it needs 16 readable bytes at s.
#ifdef __SSE2__
class TKey24Groups {
 public:
  explicit TKey24Groups(uint32_t key) {
    alignas(16) uint8_t pattern[16];
    // The key's blue, green and red bytes repeat across 16 bytes, so each three-byte group lines
    // up with one pixel when the load starts on a pixel boundary.
    for (int i = 0; i < 16; ++i) pattern[i] = static_cast<uint8_t>(key >> (8 * (i % 3)));
    key_ = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
  }
  int Match(const uint8_t* s) const {
    // Only the low 12 mask bits, four whole pixels, are kept; bytes 12 to 15 belong to a fifth,
    // partial pixel.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), key_)) & 0xFFF;
  }
  static bool AllKey(int m) { return m == 0xFFF; }
  // A pixel matches only when all three of its bytes equal the key.
  static bool IsKey(int m, int q) { return ((m >> (3 * q)) & 7) == 7; }

 private:
  __m128i key_;
};
#endif

}  // namespace

// A new surface starts as a memory image.
TDIBSurface::TDIBSurface() { ConvertToMemoryImage(); }
TDIBSurface::~TDIBSurface() = default;

void TDIBSurface::Clear() {
  TDIB::Clear();
  // The mask goes with the picture.
  FreeMask();
}

// A requested 15 is stored as 16 bits with 5-5-5 masks; 16 takes 5-6-5 and every other count the
// 8-8-8 format. An existing mask follows the new size.
void TDIBSurface::SetSize(int32_t width, int32_t height, int32_t bitCount) {
  int32_t stored = bitCount;
  if (bitCount == 15) {
    OwnPixelFormat() = PixelFormat555();
    stored = 16;
  } else if (bitCount == 16) {
    OwnPixelFormat() = PixelFormat565();
  } else {
    OwnPixelFormat() = PixelFormat888();
  }
  TDIB::SetSize(width, height, stored);
  if (Mask) {
    Mask->SetWidth(width);
    Mask->SetHeight(height);
  }
}

void TDIBSurface::SetBitCount(int32_t bitCount) {
  // Only 15 needs its own path; TDIB::SetBitCount handles every other count.
  if (bitCount != 15) {
    TDIB::SetBitCount(bitCount);
    return;
  }
  if (GetEmpty()) {
    // An empty surface is just made at least 1 x 1.
    SetSize(std::max(GetWidth(), 1), std::max(GetHeight(), 1), 15);
    return;
  }
  TDIB temp;
  // temp keeps the old pixels while SetSize rebuilds this surface.
  temp.Assign(this);
  SetSize(GetWidth(), GetHeight(), 15);
  // An unchanged shared image means nothing was rebuilt, so there is nothing to convert.
  if (GetImage() == temp.GetImage()) return;
  // Each pixel goes to a colour through the old format and back to a 5-5-5 value.
  for (int32_t y = 0; y < GetHeight(); ++y)
    for (int32_t x = 0; x < GetWidth(); ++x)
      SetPixel(x, y, ColorToPixel(temp.PixelToColor(temp.GetPixel(x, y))));
}

int32_t TDIBSurface::GetBitCount() const {
  int32_t bits = TDIB::GetBitCount();
  // 16 stored bits with the 5-5-5 green mask 0x3E0 report as 15, the count SetSize was given.
  if (bits == 16 && GetPixelFormat().GreenMask == 0x3E0) return 15;
  return bits;
}

// ---- clipping ----

bool TDIBSurface::CutToSource(int32_t& x, int32_t& y, TRect& srcRect, TDIBSurface& src) {
  // Cuts srcRect to the source and moves the destination point by what was cut off the left or
  // top: left -5 with x = 10 gives left 0 and x = 15. The 64-bit sums keep the shifted point from
  // wrapping; false when nothing is left or the point passes 32 bits.
  int64_t xx = x, yy = y;
  int64_t l = srcRect.Left, t = srcRect.Top, r = srcRect.Right, b = srcRect.Bottom;
  if (l < 0) {
    xx -= l;
    l = 0;
  }
  if (t < 0) {
    yy -= t;
    t = 0;
  }
  r = std::min<int64_t>(r, src.GetWidth());
  b = std::min<int64_t>(b, src.GetHeight());
  if (l >= r || t >= b || xx > INT32_MAX || yy > INT32_MAX) return false;
  x = static_cast<int32_t>(xx);
  y = static_cast<int32_t>(yy);
  srcRect = TRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                  static_cast<int32_t>(b)};
  return true;
}

bool TDIBSurface::ClipBlit(int32_t& x, int32_t& y, TRect& srcRect) {
  // The limit is the surface bounds, narrowed by ClipRect when that is not empty.
  TRect c = GetBoundsRect();
  if (!IsRectEmpty(ClipRect)) IntersectRect(c, ClipRect, c);
  if (IsRectEmpty(c)) return false;
  int64_t xx = x, yy = y;
  int64_t l = srcRect.Left, t = srcRect.Top, r = srcRect.Right, b = srcRect.Bottom;
  // A point left of the limit moves to it and takes the source's left edge along: x = -3 with
  // limit 0 moves srcRect's left by 3 and x to 0.
  if (xx < c.Left) {
    l += c.Left - xx;
    xx = c.Left;
  }
  // The right and bottom ends are cut so the copied span stops at the limit.
  if (r - l + xx > c.Right) r = c.Right - xx + l;
  if (yy < c.Top) {
    t += c.Top - yy;
    yy = c.Top;
  }
  if (b - t + yy > c.Bottom) b = c.Bottom - yy + t;
  // Whatever is left lies inside the destination, so it fits 32 bits.
  if (l >= r || t >= b) return false;
  x = static_cast<int32_t>(xx);
  y = static_cast<int32_t>(yy);
  srcRect = TRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                  static_cast<int32_t>(b)};
  return true;
}

// ---- blits ----

void TDIBSurface::Draw(int32_t x, int32_t y, TDIBSurface& src) { DrawRect(x, y, src.GetBoundsRect(), src); }

void TDIBSurface::DrawRect(int32_t x, int32_t y, const TRect& srcRect, TDIBSurface& src) {
  TRect r = srcRect;
  // Raw rows of another depth would be read past their end.
  if (src.GetStoredBitCount() != GetStoredBitCount() || GetEmpty() || src.GetEmpty()) return;
  // Source clipping comes first, so the point ClipBlit moves already accounts for the source's
  // edges.
  if (!CutToSource(x, y, r, src) || !ClipBlit(x, y, r)) return;
  int32_t bits = GetStoredBitCount();
  int32_t w = r.Width();
  for (int32_t i = 0; i < r.Height(); ++i) {
    // Read before write: the source may be this image.
    const uint8_t* s = src.GetScanLine(r.Top + i);
    uint8_t* d = GetScanLine(y + i);
    if (bits >= 8) {
      int32_t bpp = bits / 8;
      // memmove, as the two spans may overlap when the source is this surface.
      std::memmove(d + static_cast<intptr_t>(x) * bpp, s + static_cast<intptr_t>(r.Left) * bpp,
                   static_cast<size_t>(w) * bpp);
    } else {
      // Below 8 bits pixels share bytes, so they are copied one at a time.
      for (int32_t j = 0; j < w; ++j) WriteRowPixel(d, x + j, bits, ReadRowPixel(s, r.Left + j, bits));
    }
  }
}

void TDIBSurface::DrawTransparent(int32_t x, int32_t y, int32_t key, const TRect& srcRect,
                                  TDIBSurface& src) {
  int32_t bits = GetStoredBitCount();
  // Other stored depths fall back to a plain copy.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    DrawRect(x, y, srcRect, src);
    return;
  }
  TRect r = srcRect;
  if (src.GetStoredBitCount() != bits || GetEmpty() || src.GetEmpty()) return;
  if (!CutToSource(x, y, r, src) || !ClipBlit(x, y, r)) return;
  uint32_t k = static_cast<uint32_t>(key);
  // At 1 bit any nonzero key stands for index 1.
  if (bits == 1) k = key != 0 ? 1u : 0u;
  if (bits == 24 || bits == 32) {
    // Whole pixels per byte group: the same rule without the per-pixel
    // dispatch (layer composition runs it over every frame).
    const size_t bpp = static_cast<size_t>(bits / 8);
    // A negative key turns keying off: every pixel is copied.
    const bool keyOn = key >= 0;
    for (int32_t i = 0; i < r.Height(); ++i) {
      const uint8_t* s = src.GetScanLine(r.Top + i) + bpp * static_cast<size_t>(r.Left);
      uint8_t* d = GetScanLine(y + i) + bpp * static_cast<size_t>(x);
      const int32_t n = r.Width();
      if (bits == 24) {
        // Four-byte reads for all but the last pixel, which may end the block.
        int32_t j = 0;
#ifdef __SSE2__
        // Four pixels are checked at once; j + 6 <= n keeps the 16-byte load inside the row's
        // pixels (6 pixels are 18 bytes). A key above 24 bits matches no pixel and skips this
        // path.
        if (keyOn && k <= 0xFFFFFFu && &src != this) {
          const TKey24Groups groups(k);
          for (; j + 6 <= n; j += 4, s += 12, d += 12) {
            const int hit = groups.Match(s);
            // A group made only of key pixels is skipped without writes.
            if (TKey24Groups::AllKey(hit)) continue;
            for (int q = 0; q < 4; ++q)
              if (!TKey24Groups::IsKey(hit, q)) pixel::Write24(d + 3 * q, pixel::Read24(s + 3 * q));
          }
        }
#endif
        for (; j + 1 < n; ++j, s += 3, d += 3) {
          uint32_t v = pixel::Read32(s) & 0xFFFFFFu;
          // The fourth byte read belongs to the next pixel and is masked off.
          if (!keyOn || v != k) pixel::Write24(d, v);
        }
        if (j < n && (!keyOn || pixel::Read24(s) != k)) pixel::Write24(d, pixel::Read24(s));
      } else {
        // At 32 bits whole values are compared, the fourth byte included.
        for (int32_t j = 0; j < n; ++j, s += 4, d += 4)
          if (!keyOn || pixel::Read32(s) != k) pixel::Write32(d, pixel::Read32(s));
      }
    }
    return;
  }
  for (int32_t i = 0; i < r.Height(); ++i) {
    const uint8_t* s = src.GetScanLine(r.Top + i);
    uint8_t* d = GetScanLine(y + i);
    for (int32_t j = 0; j < r.Width(); ++j) {
      uint32_t v = ReadRowPixel(s, r.Left + j, bits);
      // A key of -1 is no pixel value of any depth here.
      if ((key >= 0 || bits == 1) ? v != k : true) WriteRowPixel(d, x + j, bits, v);
    }
  }
}

void TDIBSurface::DrawBlend(int32_t x, int32_t y, int32_t opacity, int32_t key,
                            const TRect& srcRect, TDIBSurface& src) {
  // Opacity 0 draws nothing.
  if (opacity == 0) return;
  int32_t depth = GetBitCount();
  int32_t bits = GetStoredBitCount();
  // The level, 0 to 15, picks how many of the 16 dither cells take the source pixel: opacity 128
  // gives level 8, thresholds 0 to 8, so 9 of 16 cells.
  int32_t level = opacity >> 4;
  // Full or negative opacity, and below 9 bits any opacity from 240 up, become a keyed copy.
  if ((depth < 9 && level >= 15) || opacity >= 255 || opacity < 0) {
    DrawTransparent(x, y, key, srcRect, src);
    return;
  }
  TRect r = srcRect;
  if (src.GetStoredBitCount() != bits || GetEmpty() || src.GetEmpty()) return;
  if (!CutToSource(x, y, r, src) || !ClipBlit(x, y, r)) return;
  uint32_t a = static_cast<uint32_t>(opacity);
  TChannelMasks m{GetPixelFormat().RedMask, GetPixelFormat().GreenMask, GetPixelFormat().BlueMask};
  bool keyOn = key >= 0;
  uint32_t k = static_cast<uint32_t>(key);
  if (bits == 24) {
    // The 24-bit rule below without the per-pixel dispatch.
    for (int32_t i = 0; i < r.Height(); ++i) {
      const uint8_t* s = src.GetScanLine(r.Top + i) + 3 * static_cast<intptr_t>(r.Left);
      uint8_t* p = GetScanLine(y + i) + 3 * static_cast<intptr_t>(x);
      const int32_t n = r.Width();
      auto blend = [&](uint8_t* to, const uint8_t* from) {
        // A weighted mean per byte divided by 255: opacity 128 with source 255 over 0 gives 128.
        for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((to[c] * (255u - a) + from[c] * a) / 255u);
      };
      int32_t j = 0;
#ifdef __SSE2__
      // The same grouped matching as DrawTransparent; key pixels of a group stay untouched.
      if (keyOn && &src != this) {
        const TKey24Groups groups(k & 0xFFFFFFu);
        for (; j + 6 <= n; j += 4, s += 12, p += 12) {
          const int hit = groups.Match(s);
          if (TKey24Groups::AllKey(hit)) continue;
          for (int q = 0; q < 4; ++q)
            if (!TKey24Groups::IsKey(hit, q)) blend(p + 3 * q, s + 3 * q);
        }
      }
#endif
      for (; j < n; ++j, s += 3, p += 3) {
        // Four-byte reads except for the row's last pixel, as in DrawTransparent.
        uint32_t sv = j + 1 < n ? pixel::Read32(s) & 0xFFFFFFu : pixel::Read24(s);
        if (keyOn && sv == (k & 0xFFFFFFu)) continue;
        blend(p, s);
      }
    }
    return;
  }
  for (int32_t i = 0; i < r.Height(); ++i) {
    const uint8_t* s = src.GetScanLine(r.Top + i);
    uint8_t* d = GetScanLine(y + i);
    int32_t dy = y + i;
    for (int32_t j = 0; j < r.Width(); ++j) {
      int32_t dx = x + j;
      uint32_t sv = ReadRowPixel(s, r.Left + j, bits);
      switch (bits) {
        case 1:
        case 4:
        case 8:
          if (keyOn && sv == k) break;
          // Table indexes cannot be mixed, so partial opacity becomes an ordered dither.
          if (kDither[dy & 3][dx & 3] <= level) WriteRowPixel(d, dx, bits, sv);
          break;
        case 16: {
          if (keyOn && sv == k) break;
          uint32_t dv = ReadRowPixel(d, dx, 16), out = 0;
          // Each channel field is blended in its own bit position; & mm drops what spills below
          // the field.
          for (uint32_t mm : {m.R, m.G, m.B})
            out |= (((255u - a) * (dv & mm) + (sv & mm) * a) / 255u) & mm;
          WriteRowPixel(d, dx, 16, out);
          break;
        }
        case 24: {
          if (keyOn && sv == (k & 0xFFFFFFu)) break;
          uint8_t* p = d + 3 * static_cast<intptr_t>(dx);
          for (int c = 0; c < 3; ++c) {
            // sv holds blue in byte 0, so c walks the same byte order as p.
            uint32_t sc = (sv >> (8 * c)) & 255u;
            p[c] = static_cast<uint8_t>((p[c] * (255u - a) + sc * a) / 255u);
          }
          break;
        }
        case 32: {
          if (keyOn && sv == k) break;
          uint32_t dv = ReadRowPixel(d, dx, 32);
          // Red and blue are blended together in separate 16-bit lanes, as 255 x 255 = 65025
          // cannot carry across; green goes alone. This path divides by 256 and leaves the fourth
          // byte zero.
          uint32_t rb = (((dv & 0xFF00FFu) * (255u - a) + (sv & 0xFF00FFu) * a) >> 8) & 0xFF00FFu;
          uint32_t g = (((dv & 0xFF00u) * (255u - a) + (sv & 0xFF00u) * a) >> 8) & 0xFF00u;
          WriteRowPixel(d, dx, 32, rb | g);
          break;
        }
        default: break;
      }
    }
  }
}

void TDIBSurface::DrawWithMask(int32_t x, int32_t y, int32_t opacity, const TRect& srcRect,
                               TDIBSurface& src) {
  TDIBSurface* mask = src.GetMask();
  if (!mask) {
    // Without a mask this is a blend with no key.
    DrawBlend(x, y, opacity, -1, srcRect, src);
    return;
  }
  TRect r = srcRect;
  int32_t bits = GetStoredBitCount();
  if (src.GetStoredBitCount() != bits || GetEmpty() || src.GetEmpty()) return;
  if (!CutToSource(x, y, r, src) || !ClipBlit(x, y, r)) return;
  // The mask is the source's size; a stale one must still not be overread.
  if (mask->GetStoredBitCount() != 8 || mask->GetWidth() < r.Right || mask->GetHeight() < r.Bottom)
    return;
  TChannelMasks cm{GetPixelFormat().RedMask, GetPixelFormat().GreenMask, GetPixelFormat().BlueMask};
  for (int32_t i = 0; i < r.Height(); ++i) {
    const uint8_t* s = src.GetScanLine(r.Top + i);
    const uint8_t* mrow = mask->GetScanLine(r.Top + i);
    uint8_t* d = GetScanLine(y + i);
    for (int32_t j = 0; j < r.Width(); ++j) {
      int32_t dx = x + j;
      // The mask has one byte per source pixel, read at the source column.
      uint32_t m = mrow[r.Left + j];
      uint32_t sv = ReadRowPixel(s, r.Left + j, bits);
      switch (bits) {
        case 1:
        case 4:
        case 8:
          // Below 9 bits a mask value from 128 up copies the pixel.
          if (m >= 128) WriteRowPixel(d, dx, bits, sv);
          break;
        case 16: {
          if (m == 0) break;
          if (m == 255) {
            WriteRowPixel(d, dx, 16, sv);
            break;
          }
          uint32_t dv = ReadRowPixel(d, dx, 16), out = 0;
          for (uint32_t mm : {cm.R, cm.G, cm.B})
            out |= (((255u - m) * (dv & mm) + (sv & mm) * m) >> 8) & mm;
          WriteRowPixel(d, dx, 16, out);
          break;
        }
        case 24: {
          uint8_t* p = d + 3 * static_cast<intptr_t>(dx);
          if (opacity >= 255) {
            if (m == 0) break;
            // Only m = 255 copies outright.
            if (m > 254) {
              WriteRowPixel(d, dx, 24, sv);
              break;
            }
            for (int c = 0; c < 3; ++c)
              p[c] = static_cast<uint8_t>((((sv >> (8 * c)) & 255u) * m + p[c] * (255u - m)) >> 8);
          } else {
            // Mask and opacity multiply: m = 255 with opacity 128 gives weight 127; a zero weight
            // leaves the pixel.
            uint32_t w = (m * static_cast<uint32_t>(std::max(opacity, 0))) >> 8;
            if (w == 0) break;
            uint32_t dv = pixel::Read24(p);
            uint32_t rb = (((dv & 0xFF00FFu) * (255u - w) + (sv & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
            uint32_t g = (((dv & 0xFF00u) * (255u - w) + (sv & 0xFF00u) * w) >> 8) & 0xFF00u;
            pixel::Write24(p, rb | g);
          }
          break;
        }
        case 32: {
          if (m == 0) break;
          if (m == 255) {
            WriteRowPixel(d, dx, 32, sv);
            break;
          }
          uint32_t dv = ReadRowPixel(d, dx, 32);
          uint32_t rb = (((dv & 0xFF00FFu) * (255u - m) + (sv & 0xFF00FFu) * m) >> 8) & 0xFF00FFu;
          uint32_t g = (((dv & 0xFF00u) * (255u - m) + (sv & 0xFF00u) * m) >> 8) & 0xFF00u;
          WriteRowPixel(d, dx, 32, rb | g);
          break;
        }
        default: break;
      }
    }
  }
}

void TDIBSurface::FillRect(const TRect& rect, uint32_t value) {
  if (GetEmpty()) return;
  TRect r;
  // Only the part inside the surface is filled; no overlap leaves it unchanged.
  if (!IntersectRect(r, rect, GetBoundsRect())) return;
  int32_t depth = GetBitCount();
  int32_t bits = GetStoredBitCount();
  uint32_t v = value;
  // Value bits beyond the depth are dropped; other depths fill nothing.
  switch (depth) {
    case 1: v &= 1u; break;
    case 4: v &= 15u; break;
    case 15: v &= 0x7FFFu; break;
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return;
  }
  uint8_t* first = GetScanLine(r.Top);
  // The first row is written pixel by pixel so that its bytes hold the packed value the other rows
  // copy.
  for (int32_t xx = r.Left; xx < r.Right; ++xx) WriteRowPixel(first, xx, bits, v);
  // Whole bytes from 8 bits up: the other rows copy the first one's span.
  if (bits >= 8) {
    const size_t at = static_cast<size_t>(r.Left) * static_cast<size_t>(bits / 8);
    const size_t n = static_cast<size_t>(r.Width()) * static_cast<size_t>(bits / 8);
    for (int32_t yy = r.Top + 1; yy < r.Bottom; ++yy) std::memcpy(GetScanLine(yy) + at, first + at, n);
    return;
  }
  for (int32_t yy = r.Top + 1; yy < r.Bottom; ++yy) {
    uint8_t* d = GetScanLine(yy);
    for (int32_t xx = r.Left; xx < r.Right; ++xx) WriteRowPixel(d, xx, bits, v);
  }
}

// Draws the whole source at (x, y), converting pixel values between depths and tables; a key that
// is not negative names a source pixel value left out.
void TDIBSurface::DrawConverted(int32_t x, int32_t y, int32_t key, TDIBSurface& src) {
  if (GetEmpty() || src.GetEmpty()) return;
  int32_t dBits = GetStoredBitCount(), sBits = src.GetStoredBitCount();
  int32_t sw = src.GetWidth(), sh = src.GetHeight();
  // Walks the source pixels whose destination falls inside this surface: negative coordinates are
  // skipped and the first past the edge ends the row or the picture.
  auto each = [&](auto&& put) {
    for (int32_t j = 0; j < sh; ++j) {
      int32_t dy = y + j;
      if (dy < 0) continue;
      if (dy >= GetHeight()) break;
      uint8_t* d = GetScanLine(dy);
      for (int32_t i = 0; i < sw; ++i) {
        int32_t dx = x + i;
        if (dx < 0) continue;
        if (dx >= GetWidth()) break;
        put(d, dx, i, j);
      }
    }
  };
  // Unkeyed draws onto a colour surface go through TDIB::BitBlt.
  if (dBits > 8 && key < 0) {
    BitBlt(x, y, sw, sh, src, 0, 0);
    return;
  }
  if (sBits > 8 && dBits > 8) {
    each([&](uint8_t* d, int32_t dx, int32_t i, int32_t j) {
      uint32_t p = src.GetPixel(i, j);
      if (key >= 0 && p == static_cast<uint32_t>(key)) return;
      uint8_t r, g, b;
      // Channels are widened with fill, then repacked in this surface's format.
      src.UnpackPixel(p, true, r, g, b);
      WriteRowPixel(d, dx, dBits, PackPixel(r, g, b));
    });
    return;
  }
  if (sBits > 8) {
    // A 24-bit copy turns any colour source into red-green-blue values, each matched to the
    // nearest table entry.
    TDIBSurface rgb;
    rgb.SetSize(sw, sh, 24);
    rgb.BitBlt(0, 0, sw, sh, src, 0, 0);
    each([&](uint8_t* d, int32_t dx, int32_t i, int32_t j) {
      uint32_t p = rgb.GetPixel(i, j);
      WriteRowPixel(d, dx, dBits, NearestIndex((p >> 16) & 255u, (p >> 8) & 255u, p & 255u));
    });
    return;
  }
  // Both sides use colour tables from here on.
  int32_t n = 1 << sBits;
  // Same depth and same table: indexes carry over unchanged, so raw copies serve.
  if (sBits == dBits &&
      std::memcmp(ColorTable().data(), src.ColorTable().data(), sizeof(RGBQUAD) * n) == 0) {
    if (key >= 0)
      DrawTransparent(x, y, key, src.GetBoundsRect(), src);
    else
      DrawRect(x, y, src.GetBoundsRect(), src);
    return;
  }
  // Each source index is mapped once: to the nearest entry for a table target, to a packed colour
  // otherwise.
  uint32_t table[256];
  for (int32_t i = 0; i < n; ++i) {
    const RGBQUAD& q = src.ColorTable()[i];
    table[i] = dBits <= 8 ? NearestIndex(q.rgbRed, q.rgbGreen, q.rgbBlue)
                          : PackPixel(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  each([&](uint8_t* d, int32_t dx, int32_t i, int32_t j) {
    uint32_t p = src.GetPixel(i, j) & static_cast<uint32_t>(n - 1);
    if (key >= 0 && p == static_cast<uint32_t>(key)) return;
    WriteRowPixel(d, dx, dBits, table[p]);
  });
}

void TDIBSurface::StretchDrawToDC(TDIB& dc, const TRect& destRect, const TRect& srcRect) {
  // Stretching is TDIB::StretchBlt with dc as the destination.
  dc.StretchBlt(destRect, *this, srcRect);
}

// ---- copies, crop, trim, flips ----

void TDIBSurface::CopyFrom(TDIBSurface& src) {
  // Copying onto itself would rebuild the image it reads.
  if (&src == this) return;
  // GetBitCount answers 15 for 5-5-5, so SetSize rebuilds the same format.
  SetSize(src.GetWidth(), src.GetHeight(), src.GetBitCount());
  ColorTable() = src.ColorTable();
  UpdatePalette();
  DrawRect(0, 0, src.GetBoundsRect(), src);
  // The mask follows the source's: copied, or freed when the source has none.
  if (src.GetMask()) {
    CopyMask(*src.GetMask());
  } else {
    FreeMask();
  }
}

void TDIBSurface::AssignRect(TDIBSurface& src, const TRect& rect, bool withMask) {
  TRect r;
  // A rectangle outside the source leaves this surface cleared.
  if (!IntersectRect(r, rect, src.GetBoundsRect())) {
    Clear();
    return;
  }
  SetSize(r.Width(), r.Height(), src.GetBitCount());
  ColorTable() = src.ColorTable();
  UpdatePalette();
  DrawRect(0, 0, r, src);
  // Without a copied mask, any existing mask stays, resized by SetSize.
  if (withMask && src.GetMask()) CopyMaskRect(*src.GetMask(), r);
}

void TDIBSurface::Crop(const TRect& rect) {
  // AssignRect rebuilds its target before reading from the source, so cutting from this surface
  // goes through a copy.
  TDIBSurface temp;
  temp.AssignRect(*this, rect, true);
  AssignRect(temp, temp.GetBoundsRect(), true);
}

void TDIBSurface::GetContentRect(int32_t value, TRect& rect) {
  rect = GetBoundsRect();
  // -1 stands for no background: the whole surface.
  if (value == -1) return;
  uint32_t v = static_cast<uint32_t>(value);
  int32_t w = GetWidth(), h = GetHeight();
  auto colHas = [&](int32_t x) {
    for (int32_t y = 0; y < h; ++y)
      if (GetPixel(x, y) != v) return true;
    return false;
  };
  auto rowHas = [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x)
      if (GetPixel(x, y) != v) return true;
    return false;
  };
  // Each edge moves in while its column or row holds only value; a picture of value alone ends at
  // an empty rect.
  int32_t l = 0, r = w, t = 0, b = h;
  while (l < w && !colHas(l)) ++l;
  while (r > l && !colHas(r - 1)) --r;
  while (t < h && !rowHas(t)) ++t;
  while (b > t && !rowHas(b - 1)) --b;
  if (l < r && t < b)
    rect = TRect{l, t, r, b};
  else
    rect = TRect{0, 0, 0, 0};
}

void TDIBSurface::Trim(int32_t value, TRect& rect) {
  GetContentRect(value, rect);
  if (rect == GetBoundsRect()) return;
  // A picture of the background alone shrinks to its top-left pixel.
  if (IsRectEmpty(rect)) rect = TRect{0, 0, 1, 1};
  Crop(rect);
}

void TDIBSurface::FlipHorizontal() {
  int32_t w = GetWidth();
  for (int32_t y = 0; y < GetHeight(); ++y)
    for (int32_t x = 0; x < w / 2; ++x) {
      // Pixel values are swapped through GetPixel and SetPixel, so every depth works; the middle
      // column of an odd width stays.
      uint32_t a = GetPixel(x, y), b = GetPixel(w - 1 - x, y);
      SetPixel(x, y, b);
      SetPixel(w - 1 - x, y, a);
    }
}

void TDIBSurface::FlipVertical() {
  int32_t h = GetHeight();
  if (GetEmpty()) return;
  // One row buffer of WidthBytes swaps whole rows, padding included.
  std::vector<uint8_t> buf(static_cast<size_t>(GetWidthBytes()));
  for (int32_t y = 0; y < h / 2; ++y) {
    uint8_t* a = GetScanLine(y);
    uint8_t* b = GetScanLine(h - 1 - y);
    std::memcpy(buf.data(), a, buf.size());
    std::memcpy(a, b, buf.size());
    std::memcpy(b, buf.data(), buf.size());
  }
}

// ---- mask ----

void TDIBSurface::CreateMask() {
  if (!Mask) {
    Mask = std::make_unique<TDIBSurface>();
    // The mask is 8-bit grey, one byte per pixel of the surface.
    Mask->ColorTable() = GreyColorTable();
  }
  // A mask of another size or depth is rebuilt at the surface's size.
  if (Mask->GetWidth() != GetWidth() || Mask->GetHeight() != GetHeight() ||
      Mask->GetStoredBitCount() != 8) {
    Mask->ColorTable() = GreyColorTable();
    Mask->SetSize(GetWidth(), GetHeight(), 8);
    Mask->UpdatePalette();
  }
}

void TDIBSurface::FreeMask() { Mask.reset(); }

void TDIBSurface::CopyMask(TDIB& mask) {
  CreateMask();
  if (mask.GetBitCount() != 8 || Mask->GetEmpty()) return;
  // Only the overlap of the two masks is copied, row by row from the top.
  int32_t rows = std::min(Mask->GetHeight(), mask.GetHeight());
  size_t bytes = static_cast<size_t>(std::min(Mask->GetWidthBytes(), mask.GetWidthBytes()));
  for (int32_t y = 0; y < rows; ++y) std::memcpy(Mask->GetScanLine(y), mask.GetScanLine(y), bytes);
}

void TDIBSurface::CopyMaskRect(TDIB& sourceMask, const TRect& rect) {
  CreateMask();
  if (sourceMask.GetBitCount() != 8 || Mask->GetEmpty()) return;
  TRect r;
  if (!IntersectRect(r, rect, TRect{0, 0, sourceMask.GetWidth(), sourceMask.GetHeight()})) return;
  int32_t rows = std::min(r.Height(), Mask->GetHeight());
  size_t bytes = static_cast<size_t>(std::min(r.Width(), Mask->GetWidth()));
  // The rectangle of the source mask lands at the top-left of this mask.
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(Mask->GetScanLine(y), sourceMask.GetScanLine(r.Top + y) + r.Left, bytes);
}

void TDIBSurface::SetMaskOpaque() {
  if (!Mask || Mask->GetEmpty()) return;
  // 255 throughout makes DrawWithMask copy every pixel outright.
  for (int32_t y = 0; y < Mask->GetHeight(); ++y)
    std::memset(Mask->GetScanLine(y), 255, static_cast<size_t>(Mask->GetWidthBytes()));
}

// ---- colours ----

int32_t TDIBSurface::CountColors() {
  if (GetEmpty()) return 0;
  int32_t bits = GetStoredBitCount();
  int32_t w = GetWidth(), h = GetHeight();
  switch (bits) {
    // Counts pixel values, not distinct table colours. At 1 bit the answer is 1 only when every
    // whole byte equals the first one and is all zeros or all ones, and each leftover pixel equals
    // the first pixel.
    case 1: {
      const uint8_t first = GetScanLine(0)[0];
      uint32_t p0 = first >> 7;
      int32_t whole = w / 8;
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = GetScanLine(y);
        for (int32_t i = 0; i < whole; ++i)
          if (row[i] != first || (row[i] != 0x00 && row[i] != 0xFF)) return 2;
        for (int32_t x = whole * 8; x < w; ++x)
          if (ReadRowPixel(row, x, 1) != p0) return 2;
      }
      return 1;
    }
    case 4:
    case 8: {
      int32_t limit = 1 << bits;
      bool seen[256] = {};
      int32_t n = 0;
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = GetScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
          uint32_t v = ReadRowPixel(row, x, bits);
          if (!seen[v]) {
            seen[v] = true;
            // Stops as soon as every index of the depth has been seen.
            if (++n >= limit) return n;
          }
        }
      }
      return n;
    }
    case 16: {
      std::vector<uint8_t> seen(65536);
      int32_t n = 0;
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = GetScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
          uint32_t v = ReadRowPixel(row, x, 16);
          if (!seen[v]) {
            seen[v] = 1;
            ++n;
          }
        }
      }
      return n;
    }
    case 24:
    case 32: {
      // One bit per 24-bit value, 2^24 bits in 2 MiB; the fourth byte of 32-bit pixels is ignored.
      std::vector<uint8_t> bitsSeen(1u << 21);
      int32_t n = 0;
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = GetScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
          uint32_t v = ReadRowPixel(row, x, bits) & 0xFFFFFFu;
          uint8_t& b = bitsSeen[v >> 3];
          uint8_t bit = static_cast<uint8_t>(1u << (v & 7));
          if (!(b & bit)) {
            b |= bit;
            ++n;
          }
        }
      }
      return n;
    }
    default: return 0;
  }
}

int32_t TDIBSurface::GetColorList(TDynamicRGBQuadArray& list) {
  list.clear();
  if (GetEmpty()) return 0;
  int32_t bits = GetStoredBitCount();
  int32_t w = GetWidth(), h = GetHeight();
  // Below 9 bits the list holds the table colours of the indexes in use, in first-seen order;
  // scanning stops after the row in which every index was seen.
  if (bits <= 8) {
    bool seen[256] = {};
    int32_t limit = 1 << bits;
    for (int32_t y = 0; y < h && static_cast<int32_t>(list.size()) < limit; ++y) {
      const uint8_t* row = GetScanLine(y);
      for (int32_t x = 0; x < w; ++x) {
        uint32_t v = ReadRowPixel(row, x, bits);
        if (!seen[v]) {
          seen[v] = true;
          list.push_back(ColorTable()[v]);
        }
      }
    }
    return static_cast<int32_t>(list.size());
  }
  // Above 8 bits distinct values are kept in a list searched linearly, and each new one is
  // unpacked to a colour without fill.
  std::vector<uint32_t> values;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = GetScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = ReadRowPixel(row, x, bits);
      // As CountColors: the fourth byte of a 32-bit pixel is no colour.
      if (bits == 32) v &= 0xFFFFFFu;
      if (std::find(values.begin(), values.end(), v) == values.end()) {
        values.push_back(v);
        uint8_t r, g, b;
        UnpackPixel(v, false, r, g, b);
        list.push_back(RGBQuadOf(r, g, b));
      }
    }
  }
  return static_cast<int32_t>(list.size());
}

int32_t TDIBSurface::FindUnusedIndex() {
  if (GetEmpty()) return -1;
  int32_t bits = GetStoredBitCount();
  int32_t w = GetWidth(), h = GetHeight();
  // At 1 bit an unused index exists only when every pixel holds the same one; the other index is
  // returned.
  if (bits == 1) {
    uint32_t v0 = GetPixel(0, 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (GetPixel(x, y) != v0) return -1;
    return static_cast<int32_t>(1 - v0);
  }
  // -1 means none: above 8 bits, or every index in use.
  if (bits != 4 && bits != 8) return -1;
  bool used[256] = {};
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = GetScanLine(y);
    for (int32_t x = 0; x < w; ++x) used[ReadRowPixel(row, x, bits)] = true;
  }
  for (int32_t i = 0; i < (1 << bits); ++i)
    if (!used[i]) return i;
  return -1;
}

void TDIBSurface::ReduceColors(int32_t method, int32_t bitCount, int32_t maxColors, bool dither) {
  int32_t depth = GetBitCount();
  int32_t n = bitCount;
  // Only these depths, 15 included, are accepted.
  if (n != 1 && n != 4 && n != 8 && n != 15 && n != 16 && n != 24 && n != 32)
  {
    char text[96];
    std::snprintf(text, sizeof text, SInvalidBitCount, n);
    throw EInvalidGraphicOperation(text);
  }
  // A picture that already fits the target keeps its exact colours.
  auto reindex = [&](const TDynamicRGBQuadArray& colors) {
    // The old pixels stay in a copy; after SetBitCount the given colours become the table and
    // DrawConverted matches each old pixel to its nearest entry. Entries past the list stay zero.
    TDIBSurface copy;
    copy.CopyFrom(*this);
    SetBitCount(n);
    TColorTable table{};
    for (size_t i = 0; i < colors.size() && i < table.size(); ++i) table[i] = colors[i];
    ColorTable() = table;
    UpdatePalette();
    DrawConverted(0, 0, -1, copy);
  };
  // A table image whose whole table fits maxColors and the target depth keeps that table: 4 bits
  // to 8 bits with maxColors 256 keeps the 16 entries.
  if (depth <= 8 && n <= 8 && depth <= n && (int64_t{1} << depth) <= maxColors) {
    TDynamicRGBQuadArray first(ColorTable().begin(), ColorTable().begin() + (1 << depth));
    reindex(first);
    return;
  }
  // Otherwise a table is tried from the colours actually in use, when their count fits both
  // maxColors and 2^n.
  if (n <= 8 && CountColors() <= maxColors) {
    TDynamicRGBQuadArray list;
    GetColorList(list);
    if (static_cast<int64_t>(list.size()) <= (int64_t{1} << n)) {
      reindex(list);
      return;
    }
  }
  // The quantizers serve only table targets with a nonzero method; everything else goes through
  // TFastDIB.
  if (method != 0 && n < 9)
    ReduceByQuantizer(method, n, dither);
  else
    ReduceByFastDIB(n, maxColors, dither);
}

void TDIBSurface::ReduceByQuantizer(int32_t method, int32_t n, bool dither) {
  // The quantisers read 24-bit pictures only.
  TDIB rgb;
  rgb.Assign(this);
  if (rgb.GetBitCount() != 24) rgb.SetBitCount(24);
  std::unique_ptr<TDIB> result;
  // Method 1 is the static dither or the octree, 2 the median cut, any other value the variance
  // median cut.
  if (method == 1)
    result = dither ? QuantizeStaticDither(rgb) : QuantizeOctree(rgb, 1 << n);
  else if (method == 2)
    result = dither ? QuantizeMedianCutDither(rgb, n) : QuantizeMedianCut(rgb, n);
  else
    result = dither ? QuantizeMedianCutVarianceDither(rgb, n) : QuantizeMedianCutVariance(rgb, n);
  int32_t top = 0;
  // The result's rows are read as one byte per pixel to find the largest index.
  for (int32_t y = 0; y < result->GetHeight(); ++y) {
    const uint8_t* row = result->GetScanLineReadOnly(y);
    for (int32_t x = 0; x < result->GetWidth(); ++x) top = std::max<int32_t>(top, row[x]);
  }
  if (n == 8 || top >= (1 << n)) {
    // Indexes past the target's table (the fixed palette below 8 bits)
    // are matched to the nearest colour of the target depth's own table.
    Assign(result.get());
    if (n != 8) SetBitCount(n);
    return;
  }
  // Every index fits: keep indexes and colours as they are.
  TColorTable table{};
  // The first 2^n entries hold every index the result uses.
  std::copy_n(result->ColorTable().begin(), 1 << n, table.begin());
  ColorTable() = table;
  SetSize(result->GetWidth(), result->GetHeight(), n);
  UpdatePalette();
  for (int32_t y = 0; y < GetHeight(); ++y) {
    const uint8_t* s = result->GetScanLineReadOnly(y);
    uint8_t* d = GetScanLine(y);
    // Indexes are repacked at n bits per pixel.
    for (int32_t x = 0; x < GetWidth(); ++x) pixel::WriteRowPixel(d, x, n, s[x]);
  }
}

void TDIBSurface::ReduceByFastDIB(int32_t n, int32_t maxColors, bool dither) {
  int32_t depth = GetBitCount(), stored = GetStoredBitCount();
  int32_t w = GetWidth(), h = GetHeight();
  if (GetEmpty()) return;
  auto source = std::make_unique<TFastDIB>();
  // The last argument names the source's bit-field layout: 555, 565, 0 for 24 bits, 888 otherwise.
  source->SetSize(w, h, stored, depth == 15 ? 555 : depth == 16 ? 565 : depth == 24 ? 0 : 888);
  // A table source brings its 2^stored entries along.
  if (depth < 9) std::memcpy(source->ColourTable, ColorTable().data(), sizeof(RGBQUAD) * (size_t{1} << stored));
  // Rows are copied up to the shorter of the two row sizes.
  size_t rowBytes = static_cast<size_t>(std::min(GetWidthBytes(), source->Pitch));
  for (int32_t y = 0; y < h; ++y) std::memcpy(source->Row(y), GetScanLineReadOnly(y), rowBytes);
  TFastDIB dest;
  dest.SetSize(w, h, n == 15 ? 16 : n, n == 15 ? 555 : n == 16 ? 565 : 0);
  // One bit from 8 bits or more goes through a 16-colour, 4-bit image first.
  if (n == 1 && depth >= 8) {
    auto intermediate = std::make_unique<TFastDIB>();
    intermediate->SetSize(w, h, 4, 0);
    QuantizeFastDIB(*intermediate, *source, false, dither, 15);
    source = std::move(intermediate);
  }
  // Counts outside 1 to 2^n mean the whole table of the target depth.
  int32_t capacity = n < 9 ? (1 << n) : 256;
  // maxColors 0 at n = 4 uses all 16; the quantizer is passed colors - 1, the highest index, here
  // 15.
  int32_t colors = maxColors >= 1 && maxColors <= capacity ? maxColors : capacity;
  QuantizeFastDIB(dest, *source, false, dither, static_cast<uint8_t>(colors - 1));
  SetSize(w, h, n);
  if (n < 9) {
    std::memcpy(ColorTable().data(), dest.ColourTable, sizeof(RGBQUAD) * (size_t{1} << n));
    UpdatePalette();
  }
  int32_t bits = GetStoredBitCount();
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = GetScanLine(y);
    const uint8_t* s = dest.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v;
      if (bits <= 8)
        v = dest.GetPixelIndex(y, x);
      else if (bits == 16)
        v = s[2 * x] | (uint32_t{s[2 * x + 1]} << 8);
      else if (bits == 24)
        v = PackRGB(GetPixelFormat(), s[3 * x + 2], s[3 * x + 1], s[3 * x]);
      else
        v = PackRGB(GetPixelFormat(), s[4 * x + 2], s[4 * x + 1], s[4 * x]) | 0xFF000000u;
      pixel::WriteRowPixel(d, x, bits, v);
    }
  }
}

// ---- pixel helpers ----

uint32_t TDIBSurface::NearestIndex(uint8_t r, uint8_t g, uint8_t b) {
  int32_t bits = GetStoredBitCount();
  // Above 8 bits all 256 entries are searched.
  int32_t n = bits >= 1 && bits <= 8 ? (1 << bits) : 256;
  uint32_t best = 0;
  int64_t bestD = -1;
  for (int32_t i = 0; i < n; ++i) {
    int64_t d = SqDist(ColorTable()[i], r, g, b);
    // Strictly less keeps the first entry on a tie.
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = static_cast<uint32_t>(i);
    }
  }
  return best;
}

uint32_t TDIBSurface::MakePixel(uint32_t r, uint32_t g, uint32_t b) {
  // Channels come in at the target's field width: at 15 bits each is 0 to 31 and higher bits are
  // dropped; above 16 bits the value is 8-8-8 red-green-blue.
  switch (GetBitCount()) {
    case 1:
    case 4:
    case 8:
      return NearestIndex(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    case 15: return ((r & 31u) << 10) | ((g & 31u) << 5) | (b & 31u);
    case 16: return ((r & 31u) << 11) | ((g & 63u) << 5) | (b & 31u);
    default: return ((r & 255u) << 16) | ((g & 255u) << 8) | (b & 255u);
  }
}

void TDIBSurface::UnpackPixelRaw(uint32_t p, uint32_t& r, uint32_t& g, uint32_t& b) {
  // The reverse of MakePixel: fields come back at their own width, not widened.
  switch (GetBitCount()) {
    case 1:
    case 4:
    case 8: {
      const RGBQUAD& q = ColorTable()[p & 255u];
      r = q.rgbRed;
      g = q.rgbGreen;
      b = q.rgbBlue;
      break;
    }
    case 15:
      r = (p >> 10) & 31u;
      g = (p >> 5) & 31u;
      b = p & 31u;
      break;
    case 16:
      r = (p >> 11) & 31u;
      g = (p >> 5) & 63u;
      b = p & 31u;
      break;
    case 24:
      r = (p >> 16) & 255u;
      g = (p >> 8) & 255u;
      b = p & 255u;
      break;
    default: break;
  }
}

void TDIBSurface::UnpackPixel(uint32_t p, bool fill, uint8_t& r, uint8_t& g, uint8_t& b) {
  uint32_t rr = 0, gg = 0, bb = 0;
  switch (GetBitCount()) {
    case 24:
    case 32:
      rr = (p >> 16) & 255u;
      gg = (p >> 8) & 255u;
      bb = p & 255u;
      break;
    case 16:
      // Fields are shifted up to 8 bits; fill sets the low bits of nonzero values so the top
      // reaches white: 5-bit 31 gives 248 | 7 = 255, 1 gives 15, and 0 stays black.
      bb = (p & 31u) * 8;
      gg = (p & 0x7E0u) >> 3;
      rr = (p & 0xF800u) >> 8;
      if (fill) {
        if (bb) bb |= 7;
        if (gg) gg |= 3;
        if (rr) rr |= 7;
      }
      break;
    case 15:
      bb = (p & 31u) * 8;
      gg = (p & 0x3E0u) >> 2;
      rr = (p & 0x7C00u) >> 7;
      if (fill) {
        if (bb) bb |= 7;
        if (gg) gg |= 7;
        if (rr) rr |= 7;
      }
      break;
    default: {
      // Table depths look the value up, its low byte being the index.
      const RGBQUAD& q = ColorTable()[p & 255u];
      rr = q.rgbRed;
      gg = q.rgbGreen;
      bb = q.rgbBlue;
      break;
    }
  }
  r = static_cast<uint8_t>(rr);
  g = static_cast<uint8_t>(gg);
  b = static_cast<uint8_t>(bb);
}

uint32_t TDIBSurface::PackPixel(uint8_t r, uint8_t g, uint8_t b) {
  switch (GetBitCount()) {
    case 24:
    case 32: return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    // Channels drop their low bits: green 255 at 5-6-5 keeps 63 in bits 5 to 10.
    case 16: return (uint32_t{b} >> 3) | ((uint32_t{g} << 3) & 0x7E0u) | ((uint32_t{r} << 8) & 0xF800u);
    case 15: return (uint32_t{b} >> 3) | ((uint32_t{g} << 2) & 0x3E0u) | ((uint32_t{r} << 7) & 0x7C00u);
    case 1:
    case 4:
    case 8: return NearestIndex(r, g, b);
    default: return 0;
  }
}

}  // namespace vesk
