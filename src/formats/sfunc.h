// Palette and scan-line helpers of the picture codecs. Colours are 0x00BBGGRR;
// palettes are the shared handles of the bitmap image's palette manager.
#pragma once

#include <cstdint>

#include "imaging/dib.h"
#include "platform/types.h"

namespace vesk {

#pragma pack(push, 1)
struct PALETTEENTRY {
  uint8_t peRed, peGreen, peBlue, peFlags;
};
#pragma pack(pop)

// Scan-line size in bytes, a multiple of 4.
int32_t CalcWidthBytes(int32_t width, int32_t bits);
// Nearest entry by the sum of channel distances; the lowest index on ties;
// 0 for count <= 0.
int32_t NearestColorIndex(const PALETTEENTRY* entries, TColor color, int32_t count);
// The same over colour-table entries.
int32_t NearestQuadIndex(const RGBQUAD* quads, TColor color, int32_t count);
// -1 for a palette without entries.
int32_t GetNearestPaletteIndex(TPaletteHandle palette, TColor color);
// -1 when the entry cannot be read.
TColor GetPaletteColor(TPaletteHandle palette, int32_t index);
TPaletteHandle CreatePaletteFromQuads(const RGBQUAD* quads, int32_t count);
// Writes up to 256 entries and answers how many.
int32_t PaletteToQuads(TPaletteHandle palette, RGBQUAD* quads);
// Grey ramp for a bit depth (1, 2, 4; any other value 256 greys).
int32_t MakeGrayQuads(RGBQUAD* quads, int32_t bits);

}  // namespace vesk
