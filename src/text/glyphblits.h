// The blits that put one glyph's coverage into a colour surface and an
// 8-bit alpha surface. Each clips the glyph's rectangle against the
// destination (a glyph over the left or top edge is cut there, not moved);
// colour writes serve 15/16-bit and 32-bit surfaces, other depths get none.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk {

class TCustomDIBX;

enum class TGlyphBlit : uint8_t {
  PaintSolid,      // colour: c != 0 -> pixel
  PaintOverColor,  // colour: pixel over pixel2 by c, not over the destination
  PaintOver,       // colour and alpha: composited over what is there
  MaskSolid,       // alpha: c != 0 -> 255
  MaskMax,         // alpha: max(alpha, c)
  CopyCoverage,    // alpha: c
};

// Glyph at (x, y); color or alpha may be null when the blit does not write it.
void BlitGlyph(TGlyphBlit kind, TCustomDIBX& glyph, TCustomDIBX* color, TCustomDIBX* alpha, int32_t x, int32_t y,
               int32_t pixel, int32_t pixel2 = 0);
// One glyph's border over a fully transparent destination, kept with the
// glyph so drawing it again copies it; PaintGlyphBorder fills it.
struct TGlyphBorderCache {
  uint32_t Pixel = 0;
  int32_t Radius = -1;
  int32_t Bytes = 0;
  uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
  std::vector<uint32_t> Colors;  // (width + 2r) x (height + 2r)
  std::vector<uint8_t> Alphas;   // 0 where no stamp reaches
};

// The glyph stamped with PaintOver at every offset of the (2r + 1)^2 square
// but the centre. A cache, when given, serves (or first takes) the pixels
// whose alpha is still 0; the result is the same with or without it.
void PaintGlyphBorder(TCustomDIBX& glyph, TCustomDIBX& color, TCustomDIBX& alpha, int32_t x, int32_t y,
                      int32_t pixel, int32_t radius, TGlyphBorderCache* cache = nullptr);

}  // namespace vesk
