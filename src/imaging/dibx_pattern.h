// Pattern fills (a surface repeated over a rectangle, plain or zoomed) and
// the reduced draws that average Factor x Factor blocks of 1- or 4-bit
// pictures (smooth text).
#pragma once

#include <cstdint>

#include "imaging/dibx_rows.h"
#include "platform/types.h"

namespace vesk {

// Clips Rect to Clip; the cuts at the left and top move the offsets with
// it so that the pattern stays anchored. False when nothing remains.
bool ClipPatternRectTo(const TRect& Clip, TRect& Rect, int32_t& OffsetY, int32_t& OffsetX);

// Integer form of the stretch clipping: Ratio = source size div destination
// size; a destination edge moved by k moves the matching source edge (the
// opposite one under a flip) by k * Ratio. False when nothing remains.
bool ClipReducedTo(const TRect& Clip, TRect& DestRect, TRect& SrcRect, int32_t& RatioY,
                   int32_t& RatioX, bool FlipY, bool FlipX);

namespace rows {

void PatternFillViews(const PixelView& dst, const TRect& Clip, TRect Rect, const PixelView& pat,
                      int32_t OffsetX, int32_t OffsetY, bool FlipX, bool FlipY);

// Mask null: the keyed form (Key = the pattern's key or -1).
void PatternFillZoomViews(const PixelView& dst, const TRect& Clip, TRect Rect,
                          const PixelView& pat, long double ZoomX, long double ZoomY,
                          int32_t OffsetX, int32_t OffsetY, uint32_t Key, bool UseKey, bool FlipX,
                          bool FlipY, const PixelView* mask, int32_t Alpha, bool RowPaths);

void DrawMonoReducedViews(const PixelView& dst, const TRect& Clip, int32_t X, int32_t Y,
                          const PixelView& src, TRect SrcRect, uint32_t Color, bool FlipX,
                          bool FlipY, int32_t Alpha, int32_t Factor);

void DrawGrayReducedViews(const PixelView& dst, const TRect& Clip, int32_t X, int32_t Y,
                          const PixelView& src, TRect SrcRect, const uint32_t Colors[3],
                          bool FlipX, bool FlipY, int32_t Alpha, int32_t Factor);

}  // namespace rows
}  // namespace vesk
