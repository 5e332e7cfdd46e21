// Windows icon and cursor files: one image chosen from several, the AND
// mask turned into the surface's 8-bit mask or a transparent pixel value.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/surfacefiles.h"

namespace vesk {

class TDIBSurface;

// True unless ext (a leading "." allowed) is "ico", in any case.
bool IsCursorExtension(const std::string& ext);

// A file starting "BM" is read as BMP. transparent: in, the colour
// (0x00BBGGRR) for transparent pixels; out, their pixel value or -1.
void SelectIconImage(TDIBSurface& surface, TStream& stream, bool isCursor, TSaveOption& options,
                     bool wantAlpha, int32_t& transparent, bool askIcon);
void ReadIconImage(TDIBSurface& surface, TStream& stream, int32_t index, TPoint& hotSpot,
                   bool& is32Bit, bool keepMask, int32_t& transparent);
void WriteIcon(TDIBSurface& surface, TStream& stream, bool isCursor, TPoint hotSpot, bool iconAlpha,
               TDIBSurface* mask, int32_t transparent);

}  // namespace vesk
