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
// The glyph stamped with PaintOver at every offset of the (2r + 1)^2 square
// but the centre.
void PaintGlyphBorder(TCustomDIBX& glyph, TCustomDIBX& color, TCustomDIBX& alpha, int32_t x, int32_t y,
                      int32_t pixel, int32_t radius);

// A glyph's styled composite over a transparent destination, kept with the
// glyph for the next draw in the same style and surface format.
struct TGlyphDrawCache {
  int32_t Border = -1, Shadow = -1;
  uint32_t Text = 0, BorderPixel = 0, ShadowPixel = 0;
  int32_t Bytes = 0;
  uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
  std::vector<uint32_t> Colors;  // (width + 2 border + shadow) x (height + 2 border + shadow)
  std::vector<uint8_t> Alphas;   // 0 where nothing is drawn
};

// The glyph with text at (x, y) as a styled label draws it without bars: a
// shadow of the bordered glyph s pixels down and right (the bare coverage
// when there is no border), then the border (PaintGlyphBorder), MaskSolid
// and PaintOverColor, or PaintOver alone without a border. Pixels the
// destination still holds transparent are copied from the cache. False,
// with nothing drawn, where only the step-by-step blits can say (no border
// or shadow, widths out of range, surfaces of different sizes).
bool DrawStyledGlyph(TCustomDIBX& glyph, TCustomDIBX& color, TCustomDIBX& alpha, int32_t x, int32_t y, int32_t border,
                     int32_t shadow, int32_t textPixel, int32_t borderPixel, int32_t shadowPixel,
                     TGlyphDrawCache& cache);

}  // namespace vesk
