// Tiled draws (a source rectangle repeated with gaps and a scroll offset),
// zoomed tiled draws, the pattern frame and the palette draws.
#pragma once

#include <algorithm>
#include <cstdint>

#include "imaging/dibx_rows.h"
#include "platform/types.h"

namespace vesk {

// Source position of the first tile: SrcRect's top-left shifted by the
// offsets taken modulo the tile size (a negative offset counts from the
// right, so a multiple of the width gives SrcRect.Right). The tile must not
// be empty.
TPoint TileStartPoint(const TRect& SrcRect, int32_t OffsetX, int32_t OffsetY);

// The tiles of one tiled draw, in drawing order: destination position and
// the source part. Tiles wholly outside Visible are left out (each blit
// would clip them away); so are all tiles when the tiling cannot advance,
// and a row (column) of tiles ends at the tile that reaches the edge.
struct TTileBlit {
  int32_t X, Y;
  TRect Src;
};
template <typename F>
void ForEachTile(const TRect& DestRect, const TRect& Visible, int32_t HGap, int32_t VGap,
                 const TRect& SrcRect, int32_t OffsetX, int32_t OffsetY, F&& f);

// Zoomed tiling: tile origins in 16.16 from the start and steps.
struct TZoomTiling {
  int64_t X0 = 0, Y0 = 0;        // 16.16 start
  int64_t StepX = 0, StepY = 0;  // 16.16, at least one pixel
  int32_t TileW = 1, TileH = 1;
};
// False when nothing can be drawn: zoom not above 0, empty source, or more
// tiles stacked on an axis than any real tiling stacks (64 for a period not
// above 0; else the larger of 64 and SourceSize, the picture's size, + 1).
bool ZoomTilingOf(const TRect& DestRect, int32_t PeriodX, int32_t PeriodY, long double ZoomX,
                  long double ZoomY, const TRect& SrcRect, TPoint SourceSize, int32_t OffsetX,
                  int32_t OffsetY, bool WholePixelStart, TZoomTiling& t);

namespace rows {

// One row of a palette add: Idx steps by IdxStep bytes; indexes below
// MinIndex are skipped; Colors has 256 entries.
void PaletteAddRow16Scalar(uint8_t* dst, int32_t n, const uint8_t* idx, intptr_t idxStep,
                           const int32_t* colors, int32_t minIndex, uint32_t level,
                           const Masks3& m);
void PaletteAddRow32Scalar(uint8_t* dst, int32_t n, const uint8_t* idx, intptr_t idxStep,
                           const int32_t* colors, int32_t minIndex, uint32_t level);
void PaletteAddRow16Sse2(uint8_t* dst, int32_t n, const uint8_t* idx, intptr_t idxStep,
                         const int32_t* colors, int32_t minIndex, uint32_t level, const Masks3& m);
void PaletteAddRow32Sse2(uint8_t* dst, int32_t n, const uint8_t* idx, intptr_t idxStep,
                         const int32_t* colors, int32_t minIndex, uint32_t level);

}  // namespace rows

// ---------------------------------------------------------------- template body

template <typename F>
void ForEachTile(const TRect& DestRect, const TRect& Visible, int32_t HGap, int32_t VGap,
                 const TRect& SrcRect, int32_t OffsetX, int32_t OffsetY, F&& f) {
  const int64_t w = int64_t{SrcRect.Right} - SrcRect.Left;
  const int64_t h = int64_t{SrcRect.Bottom} - SrcRect.Top;
  if (w <= 0 || h <= 0) return;
  // Later tiles advance by size + gap; a gap that cancels the size would
  // never leave the rectangle.
  const int64_t stepX = w + HGap, stepY = h + VGap;
  if (stepX <= 0 || stepY <= 0) return;
  const TPoint start = TileStartPoint(SrcRect, OffsetX, OffsetY);
  const int64_t endX = std::min<int64_t>(DestRect.Right, Visible.Right);
  const int64_t endY = std::min<int64_t>(DestRect.Bottom, Visible.Bottom);

  int64_t y = DestRect.Top;
  int64_t rowTop = start.Y, rowH = int64_t{SrcRect.Bottom} - start.Y;
  bool firstRow = true;
  while (y < endY) {
    if (!firstRow && y + h <= Visible.Top) {
      // Whole rows above the visible part: jump over them.
      const int64_t k = (Visible.Top - h - y) / stepY + 1;
      y += k * stepY;
      continue;
    }
    const int64_t hh = std::min(rowH, int64_t{DestRect.Bottom} - y);
    if (hh > 0 && y + hh > Visible.Top) {
      int64_t x = DestRect.Left;
      int64_t colLeft = start.X, colW = int64_t{SrcRect.Right} - start.X;
      bool firstCol = true;
      while (x < endX) {
        if (!firstCol && x + w <= Visible.Left) {
          const int64_t k = (Visible.Left - w - x) / stepX + 1;
          x += k * stepX;
          continue;
        }
        const int64_t ww = std::min(colW, int64_t{DestRect.Right} - x);
        if (ww > 0 && x + ww > Visible.Left)
          // colLeft + ww and rowTop + hh stay within SrcRect.
          f(TTileBlit{static_cast<int32_t>(x), static_cast<int32_t>(y),
                      TRect{static_cast<int32_t>(colLeft), static_cast<int32_t>(rowTop),
                            static_cast<int32_t>(colLeft + ww), static_cast<int32_t>(rowTop + hh)}});
        // A tile that reaches the right edge ends the row: with a negative
        // gap the next one would start inside it again, for ever.
        if (x + ww >= DestRect.Right) break;
        x += (ww > 0 ? ww : 0) + HGap;
        if (firstCol) {
          firstCol = false;
          colLeft = SrcRect.Left;
          colW = w;
        }
      }
    }
    if (y + hh >= DestRect.Bottom) break;
    y += (hh > 0 ? hh : 0) + VGap;
    if (firstRow) {
      firstRow = false;
      rowTop = SrcRect.Top;
      rowH = h;
    }
  }
}

}  // namespace vesk
