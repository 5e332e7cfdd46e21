#include "text/glyphblits.h"

#include <algorithm>
#include <memory>
#include <vector>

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

// Paint over's two divisions, looked up: the new alpha from the old one and
// the coverage, and the colour's weight from the coverage and the new alpha.
struct TOverTables {
  uint8_t Alpha[256][256];   // [old alpha][coverage]
  uint8_t Weight[256][256];  // [coverage][new alpha]
};
const TOverTables& OverTables() {
  static const TOverTables tables = [] {
    TOverTables t{};
    for (uint32_t a = 0; a < 256; ++a)
      for (uint32_t c = 0; c < 256; ++c) {
        t.Alpha[a][c] = static_cast<uint8_t>(a + (255 - a) * c / 255);
        t.Weight[c][a] = static_cast<uint8_t>(a == 0 ? 255 : std::min<uint32_t>(255, c * 255 / a));
      }
    return t;
  }();
  return tables;
}

// One Paint over step on a pixel held in registers (0 < cov).
inline void PaintOverStep(const TOverTables& t, uint32_t cov, uint32_t pixel, const TMasks& masks, bool colors,
                          uint32_t& color, uint32_t& alpha) {
  if (cov >= 255) {
    color = pixel;
    alpha = 255;
    return;
  }
  const uint32_t na = t.Alpha[alpha][cov];
  if (colors) color = Blend(t.Weight[cov][na], pixel, color, masks);
  alpha = na;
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
          uint32_t color = colors ? ReadColor(cp, cb) : 0, alpha = ap ? *ap : 0;
          PaintOverStep(OverTables(), cov, pixel, masks, colors, color, alpha);
          if (colors) WriteColor(cp, cb, color);
          if (ap) *ap = static_cast<uint8_t>(alpha);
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

// Borders up to this radius take the masked path: a stamp row's offsets fit
// one 32-bit word.
constexpr int32_t kMaskedRadius = 15;

// Masks made once per glyph for PaintGlyphBorder: for every glyph row and
// destination column, which of the 2r + 1 horizontal stamp offsets put a
// non-zero (and which a full) coverage there, bit k standing for offset
// k - r. A destination pixel then finds at once whether any stamp reaches
// it and which full stamp came last, and visits only the partial stamps
// after that one, in the stamps' order.
struct TStampMasks {
  int32_t R = 0, Cols = 0;
  uint32_t Centre = 0;
  std::vector<uint32_t> Nz, Full;
  TStampMasks(const TPlane& g, int32_t r) : R(r), Cols(g.Width + 2 * r), Centre(1u << r) {
    const int32_t span = 2 * r + 1;
    const uint32_t all = span >= 32 ? ~0u : (1u << span) - 1;
    Nz.resize(static_cast<size_t>(Cols) * g.Height);
    Full.resize(Nz.size());
    for (int32_t gy = 0; gy < g.Height; ++gy) {
      const uint8_t* row = g.At(0, gy);
      uint32_t n = 0, f = 0;
      uint32_t* nzRow = &Nz[static_cast<size_t>(gy) * Cols];
      uint32_t* fullRow = &Full[static_cast<size_t>(gy) * Cols];
      // Column i stands for destination column i - r; bit 0 is glyph
      // column i, so bit k is glyph column i - k.
      for (int32_t i = 0; i < Cols; ++i) {
        const uint32_t cov = i < g.Width ? row[i] : 0;
        n = ((n << 1) | (cov != 0)) & all;
        f = ((f << 1) | (cov >= 255)) & all;
        nzRow[i] = n;
        fullRow[i] = f;
      }
    }
  }
};

// The stamps reaching the pixel at (gx, gy) from the glyph's origin,
// applied in order to color and alpha; false when none reaches it. The
// colour is read through readColor only when no full stamp sets it.
// Whether a full-coverage stamp (not the centre) reaches (gx, gy).
inline bool HasFullStamp(const TStampMasks& sm, const TPlane& g, int32_t gx, int32_t gy) {
  const int32_t r = sm.R;
  const int32_t dyLo = std::max(-r, gy - g.Height + 1), dyHi = std::min(r, gy);
  const size_t col = static_cast<size_t>(gx + r);
  for (int32_t dy = dyLo; dy <= dyHi; ++dy)
    if (sm.Full[static_cast<size_t>(gy - dy) * sm.Cols + col] & (dy == 0 ? ~sm.Centre : ~0u)) return true;
  return false;
}

template <typename ReadColorFn>
inline bool GatherStamps(const TPlane& g, const TStampMasks& sm, const TOverTables& t, const TMasks& masks,
                         bool colors, uint32_t p, int32_t gx, int32_t gy, uint32_t& color, uint32_t& alpha,
                         ReadColorFn readColor) {
  const int32_t r = sm.R;
  const int32_t dyLo = std::max(-r, gy - g.Height + 1), dyHi = std::min(r, gy);
  const size_t col = static_cast<size_t>(gx + r);
  auto at = [&](int32_t dy) { return static_cast<size_t>(gy - dy) * sm.Cols + col; };
  auto notCentre = [&](int32_t dy) { return dy == 0 ? ~sm.Centre : ~0u; };
  uint32_t any = 0;
  for (int32_t dy = dyLo; dy <= dyHi; ++dy) any |= sm.Nz[at(dy)] & notCentre(dy);
  if (!any) return false;
  int32_t fromY = dyLo;
  uint32_t fromBits = ~0u;
  bool full = false;
  for (int32_t dy = dyHi; dy >= dyLo && !full; --dy) {
    const uint32_t f = sm.Full[at(dy)] & notCentre(dy);
    if (!f) continue;
    const int32_t k = 31 - __builtin_clz(f);
    color = p;
    alpha = 255;
    full = true;
    fromY = dy;
    fromBits = k >= 31 ? 0 : ~0u << (k + 1);
  }
  if (!full && colors) color = readColor();
  for (int32_t dy = fromY; dy <= dyHi; ++dy) {
    uint32_t m = sm.Nz[at(dy)] & notCentre(dy) & (dy == fromY ? fromBits : ~0u);
    // Bit k reads glyph column gx + r - k.
    const uint8_t* grow = g.At(0, gy - dy) + gx + r;
    while (m) {
      const int32_t k = __builtin_ctz(m);
      m &= m - 1;
      PaintOverStep(t, grow[-k], p, masks, colors, color, alpha);
    }
  }
  return true;
}

void PaintBorderMasked(const TPlane& g, const TPlane& c, const TPlane& a, const TMasks& masks, int32_t x, int32_t y,
                       int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t p, int32_t r) {
  const TOverTables& t = OverTables();
  const bool colors = c.Bytes == 2 || c.Bytes == 4;
  const TStampMasks sm(g, r);
  for (int32_t py = y0; py < y1; ++py) {
    uint8_t* cp = colors ? c.At(x0, py) : nullptr;
    uint8_t* ap = a.At(x0, py);
    for (int32_t px = x0; px < x1; ++px, ap += 1, cp += colors ? c.Bytes : 0) {
      uint32_t color = 0, alpha = *ap;
      if (!GatherStamps(g, sm, t, masks, colors, p, px - x, py - y, color, alpha,
                        [&] { return ReadColor(cp, c.Bytes); }))
        continue;
      if (colors) WriteColor(cp, c.Bytes, color);
      *ap = static_cast<uint8_t>(alpha);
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
  // Each destination pixel takes its stamps in the stamps' order (rows of
  // offsets from -r to r, the centre left out); pixels are independent, so
  // gathering them per pixel gives what stamping glyph after glyph gives.
  const TOverTables& t = OverTables();
  const bool colors = c.Bytes == 2 || c.Bytes == 4;
  const int64_t r = radius;
  const int32_t x0 = static_cast<int32_t>(std::max<int64_t>(0, int64_t{x} - r));
  const int32_t y0 = static_cast<int32_t>(std::max<int64_t>(0, int64_t{y} - r));
  const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(std::min(c.Width, a.Width), int64_t{x} + g.Width + r));
  const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(std::min(c.Height, a.Height), int64_t{y} + g.Height + r));
  const uint32_t p = static_cast<uint32_t>(pixel);
  if (radius <= kMaskedRadius) {
    PaintBorderMasked(g, c, a, masks, x, y, x0, y0, x1, y1, p, radius);
    return;
  }
  for (int32_t py = y0; py < y1; ++py) {
    uint8_t* cp = colors ? c.At(x0, py) : nullptr;
    uint8_t* ap = a.At(x0, py);
    for (int32_t px = x0; px < x1; ++px, ap += 1, cp += colors ? c.Bytes : 0) {
      uint32_t color = 0, alpha = *ap;
      bool loaded = false;
      // Glyph pixel (px - x - dx, py - y - dy) for each stamp (dx, dy)
      // that reaches this pixel.
      const int64_t rx = int64_t{px} - x, ry = int64_t{py} - y;
      const int64_t dyLo = std::max(-r, ry - g.Height + 1), dyHi = std::min(r, ry);
      const int64_t dxLo = std::max(-r, rx - g.Width + 1), dxHi = std::min(r, rx);
      // A full-coverage stamp sets the pixel outright, so only the stamps
      // from the last such one on change the result.
      int64_t fromY = dyLo, fromX = dxLo;
      for (int64_t dy = dyHi; dy >= dyLo && !loaded; --dy) {
        const uint8_t* row = g.At(0, static_cast<int32_t>(ry - dy)) + rx;
        for (int64_t dx = dxHi; dx >= dxLo; --dx)
          if (row[-dx] >= 255 && (dx != 0 || dy != 0)) {
            color = p;
            alpha = 255;
            loaded = true;
            fromY = dy;
            fromX = dx + 1;
            break;
          }
      }
      for (int64_t dy = fromY; dy <= dyHi; ++dy) {
        const uint8_t* row = g.At(0, static_cast<int32_t>(ry - dy)) + rx;
        for (int64_t dx = dy == fromY ? fromX : dxLo; dx <= dxHi; ++dx) {
          const uint32_t cov = row[-dx];
          if (cov == 0 || (dx == 0 && dy == 0)) continue;
          if (!loaded) {
            if (colors) color = ReadColor(cp, c.Bytes);
            loaded = true;
          }
          PaintOverStep(t, cov, p, masks, colors, color, alpha);
        }
      }
      if (!loaded) continue;
      if (colors) WriteColor(cp, c.Bytes, color);
      *ap = static_cast<uint8_t>(alpha);
    }
  }
}

namespace {

// Whether the styled composite may stand for the step-by-step one: the
// border keeps its radius (see PaintGlyphBorder) and both surfaces clip
// alike.
bool StyledFits(const TPlane& g, const TPlane& c, const TPlane& a, int32_t b, int32_t s) {
  if (b < 0 || s < 0 || b > kMaskedRadius || (b == 0 && s == 0)) return false;
  if (c.Width != a.Width || c.Height != a.Height) return false;
  const int64_t area = std::max<int64_t>(1, int64_t{g.Width} * g.Height);
  // The cached composite spans the shadow's offset too; a damaged style's
  // far shadow is drawn step by step instead of kept as gigabytes.
  const int64_t span = (int64_t{g.Width} + 2 * b + s) * (int64_t{g.Height} + 2 * b + s);
  return (2 * int64_t{b} + 1) * (2 * int64_t{b} + 1) * area <= (int64_t{1} << 22) && span <= (int64_t{1} << 22);
}

bool KeyFits(const TGlyphDrawCache& k, int32_t b, int32_t s, uint32_t text, uint32_t border, uint32_t shadow,
             int32_t bytes, const TMasks& m) {
  return k.Border == b && k.Shadow == s && k.Text == text && k.BorderPixel == border && k.ShadowPixel == shadow &&
         k.Bytes == bytes && k.RedMask == m.R && k.GreenMask == m.G && k.BlueMask == m.B;
}

}  // namespace

bool DrawStyledGlyph(TCustomDIBX& glyph, TCustomDIBX& color, TCustomDIBX& alpha, int32_t x, int32_t y, int32_t b,
                     int32_t s, int32_t textPixel, int32_t borderPixel, int32_t shadowPixel, TGlyphDrawCache& cache) {
  TPlane g(&glyph);
  if (!g.Row0) return true;
  TPlane c(&color), a(&alpha);
  if (!c.Row0 || !a.Row0) return true;
  if (!StyledFits(g, c, a, b, s)) return false;
  const TMasks masks = MasksOf(&color);
  const bool colors = c.Bytes == 2 || c.Bytes == 4;
  const uint32_t text = static_cast<uint32_t>(textPixel), border = static_cast<uint32_t>(borderPixel),
                 shadow = static_cast<uint32_t>(shadowPixel);
  const TOverTables& t = OverTables();
  // The composite's rectangle from the text glyph's origin: the border
  // around the text and around the shadow s pixels down and right.
  const int32_t cw = g.Width + 2 * b + s, ch = g.Height + 2 * b + s;
  std::unique_ptr<TStampMasks> sm;
  auto stampMasks = [&]() -> const TStampMasks& {
    if (!sm) sm = std::make_unique<TStampMasks>(g, b);
    return *sm;
  };
  auto cov = [&](int32_t gx, int32_t gy) -> uint32_t {
    return gx >= 0 && gy >= 0 && gx < g.Width && gy < g.Height ? *g.At(gx, gy) : 0;
  };
  auto inGlyph = [&](int32_t gx, int32_t gy) { return gx >= 0 && gy >= 0 && gx < g.Width && gy < g.Height; };
  auto inBorder = [&](int32_t gx, int32_t gy) {
    return gx >= -b && gy >= -b && gx < g.Width + b && gy < g.Height + b;
  };
  // Every step of the composite on one pixel (gx, gy from the text glyph's
  // origin), in the order Draw makes them: shadow, border, text.
  auto compose = [&](int32_t gx, int32_t gy, uint32_t& px, uint32_t& pa) {
    // A later step that sets the pixel whatever it held makes the earlier
    // ones moot: the text's mask and colour over a border wherever the
    // glyph covers, a full text pixel without one, a full border stamp.
    const uint32_t k = cov(gx, gy);
    if (b > 0 && k != 0) {
      pa = 255;
      if (colors) px = k >= 255 ? text : Blend(k, text, border, masks);
      return;
    }
    if (b == 0 && k >= 255) {
      pa = 255;
      if (colors) px = text;
      return;
    }
    const bool borderSets = b > 0 && inBorder(gx, gy) && HasFullStamp(stampMasks(), g, gx, gy);
    if (s > 0 && !borderSets) {
      const int32_t sx = gx - s, sy = gy - s;
      if (b > 0) {
        if (inBorder(sx, sy)) GatherStamps(g, stampMasks(), t, masks, colors, shadow, sx, sy, px, pa, [&] { return px; });
      } else if (inGlyph(sx, sy)) {
        const uint32_t ks = cov(sx, sy);
        pa = ks;  // coverage copied, zeros too
        if (ks != 0 && colors) px = shadow;
      }
    }
    if (b > 0) {
      if (inBorder(gx, gy)) GatherStamps(g, stampMasks(), t, masks, colors, border, gx, gy, px, pa, [&] { return px; });
    } else if (k != 0) {
      PaintOverStep(t, k, text, masks, colors, px, pa);
    }
  };
  // Over a transparent destination the first step that reaches a pixel
  // sets it whole (full weight over alpha 0), so there the composite
  // depends on the glyph and the style alone: made once, then copied.
  if (!KeyFits(cache, b, s, text, border, shadow, c.Bytes, masks)) {
    cache = TGlyphDrawCache{b, s, text, border, shadow, c.Bytes, masks.R, masks.G, masks.B, {}, {}};
    cache.Colors.assign(static_cast<size_t>(cw) * ch, 0);
    cache.Alphas.assign(cache.Colors.size(), 0);
    for (int32_t cy = 0; cy < ch; ++cy)
      for (int32_t cx = 0; cx < cw; ++cx) {
        uint32_t px = 0, pa = 0;
        compose(cx - b, cy - b, px, pa);
        cache.Colors[static_cast<size_t>(cy) * cw + cx] = px;
        cache.Alphas[static_cast<size_t>(cy) * cw + cx] = static_cast<uint8_t>(pa);
      }
  }
  const int32_t x0 = static_cast<int32_t>(std::max<int64_t>(0, int64_t{x} - b));
  const int32_t y0 = static_cast<int32_t>(std::max<int64_t>(0, int64_t{y} - b));
  const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(c.Width, int64_t{x} - b + cw));
  const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(c.Height, int64_t{y} - b + ch));
  for (int32_t py = y0; py < y1; ++py) {
    uint8_t* cp = colors ? c.At(x0, py) : nullptr;
    uint8_t* ap = a.At(x0, py);
    const int32_t cy = py - y + b;
    const uint32_t* crow = &cache.Colors[static_cast<size_t>(cy) * cw];
    const uint8_t* arow = &cache.Alphas[static_cast<size_t>(cy) * cw];
    for (int32_t px = x0; px < x1; ++px, ap += 1, cp += colors ? c.Bytes : 0) {
      const int32_t cx = px - x + b;
      if (*ap == 0) {
        if (!arow[cx]) continue;
        if (colors) WriteColor(cp, c.Bytes, crow[cx]);
        *ap = arow[cx];
        continue;
      }
      uint32_t pc = colors ? ReadColor(cp, c.Bytes) : 0, pa = *ap;
      compose(cx - b, cy - b, pc, pa);
      if (colors) WriteColor(cp, c.Bytes, pc);
      *ap = static_cast<uint8_t>(pa);
    }
  }
  return true;
}


}  // namespace vesk
