#include "text/glyphblits.h"

#include <algorithm>

#include "imaging/dibx.h"

namespace vesk {

namespace {

// A surface's pixels, locked for one blit.
struct TPlane {
  TCustomDIBX* Surface = nullptr;
  uint8_t* Row0 = nullptr;
  intptr_t Pitch = 0;
  int32_t Width = 0, Height = 0, Bytes = 0;
  explicit TPlane(TCustomDIBX* s) : Surface(s) {
    if (!s || s->IsEmpty()) return;
    Row0 = s->Lock(0, 0);
    if (!Row0) return;
    Pitch = s->GetPitch();
    Width = s->GetWidth();
    Height = s->GetHeight();
    Bytes = BytesPerPixel(s->GetStoredBitCount());
  }
  ~TPlane() {
    if (Row0) Surface->Unlock();
  }
  TPlane(const TPlane&) = delete;
  TPlane& operator=(const TPlane&) = delete;
  uint8_t* At(int32_t x, int32_t y) const { return Row0 + y * Pitch + static_cast<intptr_t>(x) * Bytes; }
};

struct TMasks {
  uint32_t R, G, B;
};

inline uint32_t Blend(uint32_t w, uint32_t src, uint32_t other, const TMasks& m) {
  auto ch = [&](uint32_t mask) {
    uint64_t v = (static_cast<uint64_t>(w) * (src & mask) + static_cast<uint64_t>(255 - w) * (other & mask)) >> 8;
    return static_cast<uint32_t>(v) & mask;
  };
  return ch(m.R) | ch(m.G) | ch(m.B);
}

inline uint32_t ReadColor(const uint8_t* p, int32_t bytes) {
  if (bytes == 2) return static_cast<uint32_t>(p[0] | p[1] << 8);
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteColor(uint8_t* p, int32_t bytes, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  if (bytes == 4) {
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
}

// One blit over locked planes; the colour plane is used only at 2 or 4
// bytes per pixel.
void BlitLocked(TGlyphBlit kind, const TPlane& g, const TPlane* c, const TPlane* a, const TMasks& masks, int32_t x,
                int32_t y, uint32_t pixel, uint32_t pixel2) {
  // Clip against every destination written.
  int32_t right = x + g.Width, bottom = y + g.Height;
  int32_t left = x, top = y;
  for (const TPlane* d : {c, a}) {
    if (!d) continue;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, d->Width);
    bottom = std::min(bottom, d->Height);
  }
  if (left >= right || top >= bottom) return;
  const bool colors = c && (c->Bytes == 2 || c->Bytes == 4);
  for (int32_t dy = top; dy < bottom; ++dy) {
    const uint8_t* src = g.At(left - x, dy - y);
    uint8_t* cp = colors ? c->At(left, dy) : nullptr;
    uint8_t* ap = a ? a->At(left, dy) : nullptr;
    const int32_t cb = colors ? c->Bytes : 0;
    for (int32_t dx = left; dx < right; ++dx, ++src, cp += cb, ap += (a ? 1 : 0)) {
      uint32_t cov = *src;
      switch (kind) {
        case TGlyphBlit::PaintSolid:
          if (cov != 0 && colors) WriteColor(cp, cb, pixel);
          break;
        case TGlyphBlit::PaintOverColor:
          if (cov == 0 || !colors) break;
          WriteColor(cp, cb, cov >= 255 ? pixel : Blend(cov, pixel, pixel2, masks));
          break;
        case TGlyphBlit::PaintOver: {
          if (cov == 0) break;
          if (cov >= 255) {
            if (colors) WriteColor(cp, cb, pixel);
            if (ap) *ap = 255;
            break;
          }
          uint32_t old = ap ? *ap : 0;
          uint32_t na = old + (255 - old) * cov / 255;
          uint32_t w = na == 0 ? 255 : cov * 255 / na;
          if (colors) WriteColor(cp, cb, Blend(w, pixel, ReadColor(cp, cb), masks));
          if (ap) *ap = static_cast<uint8_t>(na);
          break;
        }
        case TGlyphBlit::MaskSolid:
          if (cov != 0 && ap) *ap = 255;
          break;
        case TGlyphBlit::MaskMax:
          if (ap && cov > *ap) *ap = static_cast<uint8_t>(cov);
          break;
        case TGlyphBlit::CopyCoverage:
          if (ap) *ap = static_cast<uint8_t>(cov);
          break;
      }
    }
  }
}

TMasks MasksOf(TCustomDIBX* s) {
  if (!s || s->IsEmpty()) return {};
  return TMasks{s->GetRedMask(), s->GetGreenMask(), s->GetBlueMask()};
}

}  // namespace

void BlitGlyph(TGlyphBlit kind, TCustomDIBX& glyph, TCustomDIBX* color, TCustomDIBX* alpha, int32_t x, int32_t y,
               int32_t pixel, int32_t pixel2) {
  TPlane g(&glyph);
  if (!g.Row0) return;
  TPlane c(color), a(alpha);
  if ((color && !c.Row0) || (alpha && !a.Row0)) return;
  BlitLocked(kind, g, color ? &c : nullptr, alpha ? &a : nullptr, MasksOf(color), x, y,
             static_cast<uint32_t>(pixel), static_cast<uint32_t>(pixel2));
}

void PaintGlyphBorder(TCustomDIBX& glyph, TCustomDIBX& color, TCustomDIBX& alpha, int32_t x, int32_t y,
                      int32_t pixel, int32_t radius) {
  TPlane g(&glyph);
  if (!g.Row0) return;
  TPlane c(&color), a(&alpha);
  if (!c.Row0 || !a.Row0) return;
  TMasks masks = MasksOf(&color);
  // A damaged style's radius would stamp for hours: the stamps are kept to
  // some 4 million glyph pixels, far beyond any border a film shows.
  const int64_t area = std::max<int64_t>(1, int64_t{g.Width} * g.Height);
  while (radius > 0 && (2 * int64_t{radius} + 1) * (2 * int64_t{radius} + 1) * area > (int64_t{1} << 22)) radius /= 2;
  // Only stamps that reach the destination are walked.
  const int64_t w = std::min(c.Width, a.Width), h = std::min(c.Height, a.Height);
  const int32_t dx0 = static_cast<int32_t>(std::max<int64_t>(-radius, -int64_t{x} - g.Width + 1));
  const int32_t dx1 = static_cast<int32_t>(std::min<int64_t>(radius, w - 1 - x));
  const int32_t dy0 = static_cast<int32_t>(std::max<int64_t>(-radius, -int64_t{y} - g.Height + 1));
  const int32_t dy1 = static_cast<int32_t>(std::min<int64_t>(radius, h - 1 - y));
  for (int32_t dy = dy0; dy <= dy1; ++dy)
    for (int32_t dx = dx0; dx <= dx1; ++dx)
      if (dx != 0 || dy != 0)
        BlitLocked(TGlyphBlit::PaintOver, g, &c, &a, masks, x + dx, y + dy, static_cast<uint32_t>(pixel), 0);
}

}  // namespace vesk
