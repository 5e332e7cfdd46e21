// The blits that put one glyph's coverage into a colour surface and an
// 8-bit alpha surface. Each clips the glyph's rectangle against the
// destination (a glyph over the left or top edge is cut there, not moved);
// colour writes serve 15/16-bit and 32-bit surfaces, other depths get none.
#pragma once

#include <cstdint>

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
// The glyph stamped with PaintOver at every offset of the (2r + 1)^2 square
// but the centre.
void PaintGlyphBorder(TCustomDIBX& glyph, TCustomDIBX& color, TCustomDIBX& alpha, int32_t x, int32_t y,
                      int32_t pixel, int32_t radius);

}  // namespace vesk
