// Areas of pixels as sorted span lists (rectangles, ellipses shaped as the
// Windows elliptic region is, polygons under the winding rule), with the hit
// test, the bounding box and the pixel operations the image map cuts its
// pictures with. Plain integer code, so every build gives the same pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace vesk {

class TCustomDIBX;

// Regions cover at most this box; coordinates beyond it lie outside every
// picture, and keeping them would let one damaged record ask for millions
// of rows.
constexpr int32_t kRegionLimit = 16384;
constexpr TRect kRegionBox{-kRegionLimit, -kRegionLimit, kRegionLimit, kRegionLimit};

class TRegion {
 public:
  struct TSpan {
    int32_t Left, Right;  // [Left, Right)
  };
  // Rows [Top, Bottom) that share one list of spans.
  struct TBand {
    int32_t Top, Bottom;
    uint32_t First, Count;  // into the span array
  };

  TRegion() = default;

  // [left, right) x [top, bottom); swapped edges are put in order.
  static TRegion Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The ellipse inscribed in [left, right - 1) x [top, bottom - 1) (the
  // elliptic region leaves out the far row and column): the pixels whose
  // centres lie inside or on it.
  static TRegion Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Winding rule; a pixel (x, y) is inside when x lies in [ceil(xa), ceil(xb))
  // between edge crossings of row y whose winding count is not 0, an edge
  // counting rows [min y, max y).
  static TRegion Polygon(const std::vector<TPoint>& points);

  bool IsEmpty() const { return bands_.empty(); }
  bool Contains(int32_t x, int32_t y) const;
  // The smallest rectangle holding every pixel; (0,0,0,0) when empty.
  TRect GetBox() const { return box_; }
  const std::vector<TBand>& Bands() const { return bands_; }
  const std::vector<TSpan>& Spans() const { return spans_; }

  // Calls fn(y, left, right) for each span of each row inside clip.
  template <class Fn>
  void ForEachSpan(const TRect& clip, Fn&& fn) const {
    for (const TBand& b : bands_) {
      if (b.Bottom <= clip.Top) continue;
      if (b.Top >= clip.Bottom) break;
      const int32_t y0 = b.Top < clip.Top ? clip.Top : b.Top;
      const int32_t y1 = b.Bottom > clip.Bottom ? clip.Bottom : b.Bottom;
      for (int32_t y = y0; y < y1; ++y)
        for (uint32_t i = b.First; i < b.First + b.Count; ++i) {
          const int32_t l = spans_[i].Left < clip.Left ? clip.Left : spans_[i].Left;
          const int32_t r = spans_[i].Right > clip.Right ? clip.Right : spans_[i].Right;
          if (l < r) fn(y, l, r);
        }
    }
  }

 private:
  // Appends row y's spans (sorted, not touching), merging with the last band
  // when that ends at y with equal spans.
  void AddRow(int32_t y, const std::vector<TSpan>& row);
  void Finish();

  std::vector<TBand> bands_;
  std::vector<TSpan> spans_;
  TRect box_{};
};

// The Windows raster operations of the image map, pixel by pixel on the
// stored values:
// PaintRgn with a solid colour: every pixel of the region := value.
void PaintRegion(TCustomDIBX& dest, const TRegion& region, uint32_t value);
// BitBlt DSTINVERT over the whole surface: every pixel := not pixel.
void InvertPixels(TCustomDIBX& dest);
// BitBlt SRCAND of a same-sized source: every pixel := pixel and source.
void AndPixels(TCustomDIBX& dest, TCustomDIBX& source);
// Inside the region: dest := source and mask (same sizes; else nothing).
void CopyRegionPixels(TCustomDIBX& dest, TCustomDIBX& source, const TRegion& region, uint32_t mask);
// The two cuts those operations make, in one pass:
// dest := source, and inside the region source and mask (the normal picture
// with the region cut out: mask is not white).
void CutRegionOut(TCustomDIBX& dest, TCustomDIBX& source, const TRegion& region, uint32_t mask);
// dest := 0, and inside the region source and mask (the hover picture shown
// only inside the region: mask is white).
void CutRegionIn(TCustomDIBX& dest, TCustomDIBX& source, const TRegion& region, uint32_t mask);

// Inside the region, placed at (x, y) on the canvas and within its clip:
// canvas := source and mask; with skipZero set, pixels whose result is 0
// stay (a picture whose colour key is 0 drawn through the region).
void BlitRegionPixels(TCustomDIBX& canvas, int32_t x, int32_t y, TCustomDIBX& source, const TRegion& region,
                      uint32_t mask, bool skipZero);

}  // namespace vesk
