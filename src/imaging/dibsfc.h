// TDIBSurface: a bitmap image used as a pixel store for drawing. Always a
// memory image; knows 5-5-5 as a bit count of its own (15); adds clipped
// same-depth blits, fills, a depth-converting draw, an optional 8-bit alpha
// mask travelling with the image, colour counting, flips, crop and trim.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/dib.h"

namespace vesk {

using TDynamicRGBQuadArray = std::vector<RGBQUAD>;
struct TSaveOption;

class TDIBSurface : public TDIB {
 public:
  TDIBSurface();
  ~TDIBSurface() override;

  // Drops the mask as well.
  void Clear() override;
  // 15 -> 5-5-5 stored as 16 bits, 16 -> 5-6-5, else 8-8-8; resizes the mask.
  void SetSize(int32_t width, int32_t height, int32_t bitCount) override;

  // Files by extension: ".tga", ".ico", ".cur", else BMP (where a 32-bit
  // picture's fourth bytes may become the mask). transparent: in, for icons
  // the colour of transparent pixels; out, their pixel value or -1.
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) override;
  void LoadFromFileEx(const std::string& fileName, int32_t& transparent, TSaveOption& options,
                      bool wantAlpha, bool askIcon = true);
  // transparent: a pixel value (-1 none); mask: an 8-bit surface or nullptr.
  void SaveToFileEx(const std::string& fileName, int32_t transparent, TPoint hotSpot, bool iconAlpha,
                    bool tgaRle, TDIBSurface* mask);

  // The stored bit count, except 15 for a 16-bit 5-5-5 image.
  // Depth conversion (TDIB::SetBitCount) that also reaches 15 bits.
  void SetBitCount(int32_t bitCount);
  int32_t GetBitCount() const;
  int32_t GetStoredBitCount() const { return TDIB::GetBitCount(); }
  TRect GetBoundsRect() const { return TRect{0, 0, GetWidth(), GetHeight()}; }

  // Same-depth blits at (x, y). The source rectangle is cut to the source's
  // bounds first; the destination to ClipRect (or the bounds).
  void Draw(int32_t x, int32_t y, TDIBSurface& src);
  void DrawRect(int32_t x, int32_t y, const TRect& srcRect, TDIBSurface& src);
  void DrawTransparent(int32_t x, int32_t y, int32_t key, const TRect& srcRect, TDIBSurface& src);
  // Opacity 0-255; pixels equal to key skipped (-1 = none).
  void DrawBlend(int32_t x, int32_t y, int32_t opacity, int32_t key, const TRect& srcRect,
                 TDIBSurface& src);
  // Weighted by src's mask (DrawBlend without key when src has none).
  void DrawWithMask(int32_t x, int32_t y, int32_t opacity, const TRect& srcRect, TDIBSurface& src);
  // Cut to the image bounds only.
  void FillRect(const TRect& rect, uint32_t value);
  // Copy with depth conversion from a source of any depth.
  void DrawConverted(int32_t x, int32_t y, int32_t key, TDIBSurface& src);
  // Stretched copy of srcRect onto the image dc at destRect (colour on colour).
  void StretchDrawToDC(TDIB& dc, const TRect& destRect, const TRect& srcRect);

  // Becomes a copy of src: size, reported depth, colour table, pixels, mask.
  void CopyFrom(TDIBSurface& src);
  void AssignRect(TDIBSurface& src, const TRect& rect, bool withMask);
  void Crop(const TRect& rect);
  // Smallest rectangle holding every pixel that differs from value
  // (the bounds for -1; Rect(0, 0, 0, 0) when none differs).
  void GetContentRect(int32_t value, TRect& rect);
  void Trim(int32_t value, TRect& rect);
  void FlipHorizontal();
  void FlipVertical();

  TDIBSurface* GetMask() { return Mask.get(); }
  void CreateMask();
  void FreeMask();
  // Copies an 8-bit image of this size into the mask (made when missing).
  void CopyMask(TDIB& mask);
  // Rows rect.Top.. of sourceMask, bytes rect.Left.., into rows 0.. of the mask.
  void CopyMaskRect(TDIB& sourceMask, const TRect& rect);
  void SetMaskOpaque();

  int32_t CountColors();
  // Distinct colours in order of first appearance; answers their count.
  int32_t GetColorList(TDynamicRGBQuadArray& list);
  int32_t FindUnusedIndex();
  // Method 0: the fast reducer; 1: octree (dithered: the fixed palette);
  // 2: median cut by range; 3 or more: by variance. Targets above 8 bits
  // always take the fast reducer. The image ends at bitCount bits.
  void ReduceColors(int32_t method, int32_t bitCount, int32_t maxColors, bool dither);

  // Pixel helpers at the reported depth.
  uint32_t MakePixel(uint32_t r, uint32_t g, uint32_t b);
  void UnpackPixelRaw(uint32_t pixel, uint32_t& r, uint32_t& g, uint32_t& b);
  void UnpackPixel(uint32_t pixel, bool fill, uint8_t& r, uint8_t& g, uint8_t& b);
  uint32_t PackPixel(uint8_t r, uint8_t g, uint8_t b);
  // Nearest entry among the first 2^bits of the colour table.
  uint32_t NearestIndex(uint8_t r, uint8_t g, uint8_t b);

  // Empty: the bounds are used. Nothing in the system sets it.
  TRect ClipRect{};

 private:
  // ClipBlit of the destination; false when nothing is left.
  bool ClipBlit(int32_t& x, int32_t& y, TRect& srcRect);
  // Cuts srcRect to src's bounds, moving (x, y) by the cut.
  static bool CutToSource(int32_t& x, int32_t& y, TRect& srcRect, TDIBSurface& src);
  void ReduceByQuantizer(int32_t method, int32_t bitCount, bool dither);
  void ReduceByFastDIB(int32_t bitCount, int32_t maxColors, bool dither);

  std::unique_ptr<TDIBSurface> Mask;
};

}  // namespace vesk
