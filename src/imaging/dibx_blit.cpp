// Copies and blits of the drawing surface: one clipping and addressing
// frame, a per-pixel rule per member, the fast row kernels for 15/16 and
// 32 bits while UseMMX is set.
#include <algorithm>
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "imaging/dibx.h"
#include "imaging/dibx_access.h"
#include "imaging/pixelformats.h"

namespace vesk {

using dibx_detail::FastDepth;
using dibx_detail::MasksOf;
using dibx_detail::PrepareBlit;
using dibx_detail::ReadRaw;
using dibx_detail::TLockedSurface;
using dibx_detail::TPixelAccess;
using dibx_detail::WriteRaw;

namespace dibx_detail {

// Cuts SrcRect to the source bounds [0, srcW) x [0, srcH) and moves the destination origin so the
// remaining pixels still land where they would have. Unflipped, a cut on the left or top pushes X
// or Y forward by the same amount. Under a flip, the cut edge maps to the far side of the
// destination, so the origin moves only when the right or bottom edge is cut. Example: X = 10,
// Left = -3, no flip gives X = 13; with FlipX and Right = srcW + 2 it gives X = 12.
bool CutToSource(int32_t& X, int32_t& Y, TRect& SrcRect, int32_t srcW, int32_t srcH, bool FlipX,
                 bool FlipY) {
  int64_t x = X, y = Y;
  int64_t l = SrcRect.Left, t = SrcRect.Top, r = SrcRect.Right, b = SrcRect.Bottom;
  if (l < 0) {
    if (!FlipX) x -= l;
    l = 0;
  }
  if (r > srcW) {
    if (FlipX) x += r - srcW;
    r = srcW;
  }
  if (t < 0) {
    if (!FlipY) y -= t;
    t = 0;
  }
  if (b > srcH) {
    if (FlipY) y += b - srcH;
    b = srcH;
  }
  // x and y can only grow in the steps above, so only the upper int32 bound is tested.
  if (l >= r || t >= b || x > INT32_MAX || y > INT32_MAX) return false;
  X = static_cast<int32_t>(x);
  Y = static_cast<int32_t>(y);
  SrcRect = TRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                  static_cast<int32_t>(b)};
  return true;
}

// Rejects empty surfaces and optionally cuts the source to its own bounds. It then places a
// source-sized Dest at (X, Y) and lets ClipBlitRects trim Dest and SrcRect together against this
// surface's clip rect. Sizes are formed in 64 bits, so a rectangle spanning most of the int range
// is rejected rather than wrapped.
bool PrepareBlit(TCustomDIBX& dst, int32_t X, int32_t Y, TCustomDIBX& src, TRect& SrcRect,
                 bool FlipX, bool FlipY, TRect& Dest, bool cutSource) {
  if (dst.IsEmpty() || src.IsEmpty()) return false;
  if (cutSource && !CutToSource(X, Y, SrcRect, src.GetWidth(), src.GetHeight(), FlipX, FlipY))
    return false;
  int64_t w = int64_t{SrcRect.Right} - SrcRect.Left, h = int64_t{SrcRect.Bottom} - SrcRect.Top;
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
  Dest = SafeBounds(X, Y, static_cast<int32_t>(w), static_cast<int32_t>(h));
  return dst.ClipBlitRects(Dest, SrcRect, FlipX, FlipY);
}

}  // namespace dibx_detail

// Trims Dest to the clip rect and removes the same number of pixels from Src: from the same edge
// when unflipped, from the opposite edge under that axis's flip. Example, no flip: Dest left -5,
// Src 0..20, clip 0..10 gives Src 5..20 and Dest left 0. Then 15 + 0 > 10 gives n = 10, so Src
// becomes 5..15 and Dest 0..10. Only the destination decides the result; both rectangles are
// clamped into int32 range on the way out.
bool TCustomDIBX::ClipBlitRects(TRect& Dest, TRect& Src, bool FlipX, bool FlipY) {
  TRect c = GetClipRect();
  int64_t dl = Dest.Left, dt = Dest.Top, dr = Dest.Right, db = Dest.Bottom;
  int64_t sl = Src.Left, st = Src.Top, sr = Src.Right, sb = Src.Bottom;
  if (dl < c.Left) {
    int64_t d = c.Left - dl;
    if (FlipX)
      sr -= d;
    else
      sl += d;
    dl = c.Left;
  }
  if (dt < c.Top) {
    int64_t d = c.Top - dt;
    if (FlipY)
      sb -= d;
    else
      st += d;
    dt = c.Top;
  }
  if ((sr - sl) + dl > c.Right) {
    int64_t n = c.Right - dl;
    if (FlipX)
      sl = sr - n;
    else
      sr = sl + n;
    dr = c.Right;
  }
  if ((sb - st) + dt > c.Bottom) {
    int64_t n = c.Bottom - dt;
    if (FlipY)
      st = sb - n;
    else
      sb = st + n;
    db = c.Bottom;
  }
  bool ok = dl < dr && dt < db;
  auto i32 = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  Dest = TRect{i32(dl), i32(dt), i32(dr), i32(db)};
  Src = TRect{i32(sl), i32(st), i32(sr), i32(sb)};
  return ok;
}

namespace {

// A clipped blit: destination area, first source pixel and its steps.
struct TBlitGeometry {
  // Dest and Src have equal sizes once clipped; SX0/SY0 is the source pixel that lands on Dest's
  // top-left corner.
  TRect Dest;
  TRect Src;
  int32_t SX0 = 0, SY0 = 0;  // first source pixel
  int32_t DX = 1, DY = 1;    // source step per destination step
};

// Works on a copy of SrcRect, so the caller's rectangle is untouched. Under a flip the walk starts
// at the last column or row and steps back. Example: Src 4..10 with FlipX gives SX0 = 9, DX = -1,
// visiting columns 9 down to 4.
bool Geometry(TCustomDIBX& dst, int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
              bool FlipX, bool FlipY, TBlitGeometry& g) {
  if (!Source) return false;
  g.Src = SrcRect;
  if (!PrepareBlit(dst, X, Y, *Source, g.Src, FlipX, FlipY, g.Dest)) return false;
  g.SX0 = FlipX ? g.Src.Right - 1 : g.Src.Left;
  g.SY0 = FlipY ? g.Src.Bottom - 1 : g.Src.Top;
  g.DX = FlipX ? -1 : 1;
  g.DY = FlipY ? -1 : 1;
  return true;
}

// The mask must cover the clipped source rectangle.
bool MaskCovers(TCustomDIBX* Mask, const TRect& src) {
  // The mask is addressed with source coordinates, so the clipped source rectangle must lie inside
  // it.
  return Mask && !Mask->IsEmpty() && src.Left >= 0 && src.Top >= 0 && Mask->GetWidth() >= src.Right &&
         Mask->GetHeight() >= src.Bottom;
}

// One byte per mask pixel, as the fast kernels read it with MaskStep in bytes.
bool DirectMask(TCustomDIBX* Mask) {
  return Mask && Mask->GetBitCount() == 8 && Mask->GetStoredBitCount() == 8;
}

// Runs one blended member: the fast row kernel when the formats are what it
// assumes, else the generic rule per pixel. rule(s, d, m, out) answers
// whether the pixel is written.
template <typename Rule>
void RunBlit(TCustomDIBX& self, const TBlitGeometry& g, TCustomDIBX& src, TCustomDIBX* Mask,
             TRowOp op, TRowArgs proto, Rule rule) {
  // Three paths, tried in order: the depth's fast row kernel, raw byte rows through each
  // accessor's Ops, and per-pixel Get/Set as the last resort.
  int32_t bits = self.GetBitCount();
  const TPixelFormatOps& ops = PixelOps(bits);
  TLockedSurface dlock(self, g.Dest.Left, g.Dest.Top);
  if (!dlock) return;
  // The source is locked at its first visited pixel, which under a flip is the right or bottom
  // edge of Src.
  TLockedSurface slock(src, g.SX0, g.SY0);
  if (!slock) return;
  bool fast = FastDepth(bits) && ops.Fast[op] && src.GetBitCount() == bits &&
              BytesPerPixel(self.GetStoredBitCount()) == ops.Bytes &&
              BytesPerPixel(src.GetStoredBitCount()) == ops.Bytes && (!Mask || DirectMask(Mask));
  int32_t w = g.Dest.Width(), h = g.Dest.Height();
  if (fast) {
    std::unique_ptr<TLockedSurface> mlock;
    if (Mask) {
      mlock = std::make_unique<TLockedSurface>(*Mask, g.SX0, g.SY0);
      if (!*mlock) return;
    }
    // Only the source and mask pitches carry DY, so a flipped source is walked upward. Example:
    // pitch 640, DY = -1 puts row 3 at Ptr() - 1920.
    intptr_t dpitch = self.GetPitch(), spitch = intptr_t{src.GetPitch()} * g.DY;
    intptr_t mpitch = Mask ? intptr_t{Mask->GetPitch()} * g.DY : 0;
    TRowArgs a = proto;
    a.Count = w;
    // Negative when flipped, so the kernel walks the source row right to left; the mask steps one
    // byte per pixel.
    a.SrcStep = ops.Bytes * g.DX;
    a.MaskStep = g.DX;
    a.Masks = MasksOf(self);
    for (int32_t y = 0; y < h; ++y) {
      a.Dst = dlock.Ptr() + y * dpitch;
      a.Src = slock.Ptr() + y * spitch;
      if (Mask) a.Mask = mlock->Ptr() + y * mpitch;
      ops.Fast[op](a);
    }
    return;
  }
  TPixelAccess dp(self, dlock.Ptr(), g.Dest.Left, g.Dest.Top);
  TPixelAccess sp(src, slock.Ptr(), g.SX0, g.SY0);
  std::unique_ptr<TLockedSurface> mlock;
  std::unique_ptr<TPixelAccess> mp;
  if (Mask) {
    mlock = std::make_unique<TLockedSurface>(*Mask, g.SX0, g.SY0);
    mp = std::make_unique<TPixelAccess>(*Mask, mlock->Ptr(), g.SX0, g.SY0);
  }
  // This raw path needs byte-level Ops on every accessor involved; otherwise the loop below goes
  // through Get/Set.
  if (dp.Ops && sp.Ops && (!mp || mp->Ops)) {
    // Raw rows: the same reads and writes as GetPixel/SetPixel.
    const int32_t db = dp.Ops->Bytes, sb = sp.Ops->Bytes, mb = mp ? mp->Ops->Bytes : 0;
    const intptr_t sstep = intptr_t{sb} * g.DX, spitch = sp.Pitch * g.DY;
    const intptr_t mstep = intptr_t{mb} * g.DX, mpitch = mp ? mp->Pitch * g.DY : 0;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* d = dp.Origin + y * dp.Pitch;
      const uint8_t* s = sp.Origin + y * spitch;
      const uint8_t* m = mp ? mp->Origin + y * mpitch : nullptr;
      for (int32_t x = 0; x < w; ++x, d += db, s += sstep) {
        // Without a mask every pixel counts as fully covered (255), and mask values are capped at
        // 255 for the rules.
        uint32_t mv = 255, out = 0;
        if (m) {
          mv = std::min(ReadRaw(m, mb), 255u);
          m += mstep;
        }
        if (rule(ReadRaw(s, sb), ReadRaw(d, db), mv, out)) WriteRaw(d, db, out);
      }
    }
    return;
  }
  // Last resort: coordinates are formed per pixel from SX0 + x * DX, so flips need no pointer
  // arithmetic.
  for (int32_t y = 0; y < h; ++y) {
    int32_t dy = g.Dest.Top + y, sy = g.SY0 + y * g.DY;
    for (int32_t x = 0; x < w; ++x) {
      int32_t dx = g.Dest.Left + x, sx = g.SX0 + x * g.DX;
      uint32_t m = mp ? std::min(mp->Get(sx, sy), 255u) : 255u;
      uint32_t out = 0;
      if (rule(sp.Get(sx, sy), dp.Get(dx, dy), m, out)) dp.Set(dx, dy, out);
    }
  }
}

// One keyed row: source pixels equal to k are skipped, the others copied
// with exactly their bytes.
template <int Bpp>
void KeyedRowOf(uint8_t* d, const uint8_t* s, int32_t w, intptr_t sstep, uint32_t k) {
  // The vector path below handles only 2- and 4-byte unflipped rows (sstep == Bpp) whose source
  // and destination byte spans are disjoint. Every other row goes straight to the scalar loop.
  int32_t x = 0;
#ifdef __SSE2__
  // Rows of one surface that overlap keep the pixel-by-pixel order.
  uintptr_t su = reinterpret_cast<uintptr_t>(s), du = reinterpret_cast<uintptr_t>(d);
  uintptr_t span = static_cast<uintptr_t>(Bpp) * static_cast<uintptr_t>(w);
  // The spans are each w pixels long starting at s and d.
  bool apart = su + span <= du || du + span <= su;
  if ((Bpp == 4 || Bpp == 2) && sstep == Bpp && apart) {
    // The key is broadcast to every lane; for 2-byte pixels only its low 16 bits take part.
    const __m128i key = Bpp == 4 ? _mm_set1_epi32(static_cast<int>(k)) : _mm_set1_epi16(static_cast<short>(k));
    auto same = [&](__m128i v) { return Bpp == 4 ? _mm_cmpeq_epi32(v, key) : _mm_cmpeq_epi16(v, key); };
    // Sprites are long runs of key or of picture: 32 bytes at a time decide
    // both runs with one test.
    for (; x + 32 / Bpp <= w; x += 32 / Bpp, d += 32, s += 32) {
      __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
      __m128i k0 = same(s0), k1 = same(s1);
      // No lane matches the key, so all 32 bytes are copied as they are.
      int any = _mm_movemask_epi8(_mm_or_si128(k0, k1));
      if (any == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), s0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), s1);
        continue;
      }
      // Every lane is key: the destination is left as it is.
      if (_mm_movemask_epi8(_mm_and_si128(k0, k1)) == 0xFFFF) continue;
      __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
      __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16));
      // Mixed block: key lanes keep the destination, the others take the source.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_and_si128(k0, d0), _mm_andnot_si128(k0, s0)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_and_si128(k1, d1), _mm_andnot_si128(k1, s1)));
    }
    // One 16-byte block for what is left over after the 32-byte loop; a keyless block is stored
    // without reading the destination.
    for (; x + 16 / Bpp <= w; x += 16 / Bpp, d += 16, s += 16) {
      __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      __m128i skip = Bpp == 4 ? _mm_cmpeq_epi32(sv, key) : _mm_cmpeq_epi16(sv, key);
      int bits = _mm_movemask_epi8(skip);
      if (bits == 0xFFFF) continue;
      if (bits != 0) {
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        sv = _mm_or_si128(_mm_and_si128(skip, dv), _mm_andnot_si128(skip, sv));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), sv);
    }
  }
#endif
  // Scalar tail for the last pixels, for 1- and 3-byte depths and for the rows the vector path
  // refuses; ReadRaw gives the pixel's Bpp bytes, compared against k.
  for (; x < w; ++x, d += Bpp, s += sstep) {
    const uint32_t v = ReadRaw(s, Bpp);
    if (v != k) WriteRaw(d, Bpp, v);
  }
}

// The draws through a mask at a level: mask 0 keeps the pixel, any other
// weighs `rule` by (mask * level) >> 8.
template <typename Rule>
void DrawWeightedMask(TCustomDIBX& self, int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                      bool FlipX, bool FlipY, TCustomDIBX* Mask, int32_t Level, TRowOp op, Rule rule) {
  // A Level of zero or less draws nothing, and larger levels are capped at 255. The rule gets
  // weight (mask * level) >> 8: mask 128 at level 200 gives 100, and 255 at 255 gives 254. Note
  // the rule is called destination first.
  if (Level <= 0) return;
  uint32_t l = static_cast<uint32_t>(std::min(Level, 255));
  TBlitGeometry g;
  if (!Geometry(self, X, Y, Source, SrcRect, FlipX, FlipY, g)) return;
  if (!MaskCovers(Mask, g.Src)) return;
  TRowArgs proto;
  proto.Weight = static_cast<int32_t>(l);
  TChannelMasks masks = MasksOf(self);
  RunBlit(self, g, *Source, Mask, op, proto, [&](uint32_t s, uint32_t d, uint32_t m, uint32_t& out) {
    if (m == 0) return false;
    out = rule(d, s, (m * l) >> 8, masks);
    return true;
  });
}

// Any bpp other than 1 to 3 takes the 4-byte row.
void KeyedRow(uint8_t* d, const uint8_t* s, int32_t w, int32_t bpp, intptr_t sstep, uint32_t k) {
  switch (bpp) {
    case 1: KeyedRowOf<1>(d, s, w, sstep, k); break;
    case 2: KeyedRowOf<2>(d, s, w, sstep, k); break;
    case 3: KeyedRowOf<3>(d, s, w, sstep, k); break;
    default: KeyedRowOf<4>(d, s, w, sstep, k); break;
  }
}

}  // namespace

void TCustomDIBX::Draw(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                       bool UseKey, bool FlipX, bool FlipY) {
  // Only depths 8, 15, 16, 24 and 32 are copied. Both surfaces must store exactly bpp whole bytes
  // per pixel, so the copy can move bytes without converting.
  int32_t bits = GetBitCount();
  if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return;
  int32_t bpp = BytesPerPixel(bits);
  // Raw copies: both rows must hold pixels of this size.
  if (!Source || Source->GetStoredBitCount() != 8 * bpp || GetStoredBitCount() != 8 * bpp) return;
  TBlitGeometry g;
  if (!Geometry(*this, X, Y, Source, SrcRect, FlipX, FlipY, g)) return;
  TLockedSurface dlock(*this, g.Dest.Left, g.Dest.Top);
  if (!dlock) return;
  TLockedSurface slock(*Source, g.SX0, g.SY0);
  if (!slock) return;
  intptr_t dpitch = GetPitch(), spitch = intptr_t{Source->GetPitch()} * g.DY;
  intptr_t sstep = intptr_t{bpp} * g.DX;
  int32_t w = g.Dest.Width();
  // Read only after Geometry, which rejects a null Source.
  int32_t key = Source->ColorKey;
  // 8 and 16 bits compare the key's low bits (so -1 is 255 / 0xFFFF there);
  // 24 and 32 bits never take -1 for a pixel.
  bool keyed = UseKey && (bits <= 16 || key != -1);
  // The key is reduced to the pixel width so it can match the raw values ReadRaw returns.
  uint32_t k = static_cast<uint32_t>(key);
  if (bits == 8) k &= 0xFFu;
  if (bits == 15 || bits == 16) k &= 0xFFFFu;
  for (int32_t y = 0; y < g.Dest.Height(); ++y) {
    uint8_t* d = dlock.Ptr() + y * dpitch;
    const uint8_t* s = slock.Ptr() + y * spitch;
    // Unkeyed rows: memmove copes with overlap when Source is this surface; flipped rows copy
    // pixel by pixel with a negative source step.
    if (!keyed) {
      if (!FlipX) {
        std::memmove(d, s, static_cast<size_t>(w) * bpp);
      } else {
        for (int32_t x = 0; x < w; ++x, d += bpp, s += sstep) std::memmove(d, s, bpp);
      }
      continue;
    }
    KeyedRow(d, s, w, bpp, sstep, k);
  }
}

void TCustomDIBX::DrawAlpha(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                            bool UseKey, bool FlipX, bool FlipY, int32_t Alpha) {
  // Alpha of zero or less draws nothing; higher values are capped at 255 and passed to the kernel
  // as its weight.
  if (Alpha <= 0) return;
  uint32_t a = static_cast<uint32_t>(std::min(Alpha, 255));
  TBlitGeometry g;
  if (!Geometry(*this, X, Y, Source, SrcRect, FlipX, FlipY, g)) return;
  int32_t key = Source->ColorKey;
  TRowArgs proto;
  proto.Weight = static_cast<int32_t>(a);
  // The fast kernel tests the key only when UseKey is set and the key is not -1.
  proto.KeyOn = UseKey && key != -1;
  proto.Key = static_cast<uint32_t>(key);
  TChannelMasks masks = MasksOf(*this);
  // The generic loop tests the key whatever UseKey says.
  RunBlit(*this, g, *Source, nullptr, roBlend, proto,
          [&](uint32_t s, uint32_t d, uint32_t, uint32_t& out) {
            if (key != -1 && s == static_cast<uint32_t>(key)) return false;
            // A source pixel equal to the destination is not written.
            if (s == d) return false;
            out = pixel::Blend(d, s, a, masks);
            return true;
          });
}

void TCustomDIBX::DrawMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                           bool FlipX, bool FlipY, TCustomDIBX* Mask) {
  TBlitGeometry g;
  if (!Geometry(*this, X, Y, Source, SrcRect, FlipX, FlipY, g)) return;
  // Mask must be 8-bit and cover the clipped source; MaskCovers also rejects null.
  if (!Mask || Mask->GetBitCount() != 8 || !MaskCovers(Mask, g.Src)) return;
  TChannelMasks masks = MasksOf(*this);
  RunBlit(*this, g, *Source, Mask, roMask, TRowArgs{},
          [&](uint32_t s, uint32_t d, uint32_t m, uint32_t& out) {
            if (m == 0) return false;
            // Mask 0 keeps the destination, 255 copies the source exactly, and values in between
            // blend by the mask value.
            out = m == 255 ? s : pixel::Blend(d, s, m, masks);
            return true;
          });
}

void TCustomDIBX::DrawAlphaMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                                bool FlipX, bool FlipY, TCustomDIBX* Mask, int32_t Alpha) {
  // Mask blend weighted by (mask * Alpha) >> 8 through DrawWeightedMask.
  DrawWeightedMask(*this, X, Y, Source, SrcRect, FlipX, FlipY, Mask, Alpha, roAlphaMask,
                   [](uint32_t d, uint32_t s, uint32_t w, const TChannelMasks& m) { return pixel::Blend(d, s, w, m); });
}

void TCustomDIBX::DrawAdd(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                          bool UseKey, bool FlipX, bool FlipY, int32_t Level) {
  if (Level <= 0) return;
  uint32_t l = static_cast<uint32_t>(std::min(Level, 255));
  TBlitGeometry g;
  if (!Geometry(*this, X, Y, Source, SrcRect, FlipX, FlipY, g)) return;
  // The additive draw always honours the source's key.
  int32_t key = Source->ColorKey;
  int32_t bits = GetBitCount();
  TRowArgs proto;
  proto.Weight = static_cast<int32_t>(l);
  proto.Key = static_cast<uint32_t>(key);
  // At 15 and 16 bits the kernel's key is on only when it fits 16 bits, since no pixel there
  // exceeds 0xFFFF; at other depths any key but -1 turns it on.
  proto.KeyOn = (bits == 15 || bits == 16) ? (key >= 0 && key <= 0xFFFF) : key != -1;
  TChannelMasks masks = MasksOf(*this);
  // At stored depths up to 8 the generic rule adds raw values capped at 255 and ignores Level.
  // Example: 200 + 100 gives 255.
  bool indexes = GetStoredBitCount() <= 8;
  RunBlit(*this, g, *Source, nullptr, roAdd, proto,
          [&](uint32_t s, uint32_t d, uint32_t, uint32_t& out) {
            if (key != -1 && s == static_cast<uint32_t>(key)) return false;
            out = indexes ? std::min(d + s, 255u) : pixel::Add(d, s, l, masks);
            return true;
          });
}

void TCustomDIBX::DrawAddMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                              bool FlipX, bool FlipY, TCustomDIBX* Mask, int32_t Level) {
  // Additive draw through a mask with per-pixel weight (mask * Level) >> 8.
  DrawWeightedMask(*this, X, Y, Source, SrcRect, FlipX, FlipY, Mask, Level, roAddMask,
                   [](uint32_t d, uint32_t s, uint32_t w, const TChannelMasks& m) { return pixel::Add(d, s, w, m); });
}

}  // namespace vesk
