// TDIBXWave: a drawing surface without pixels of its own, laid over an area
// of a target surface. Every draw is forwarded to the target with each
// target row y shifted right by Offsets[y - Top]; rows outside the table
// are not drawn. Coordinates are target coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/dibx.h"

namespace vesk {

// Overrides the whole TCustomDIBX drawing interface on a type that keeps no pixels of its own,
// only a non-owned pointer to another surface (Target), a per-row offset table and a Left/Top
// origin. Nothing declared here sets Target, Offsets, Left or Top, so the owner fills these public
// fields before the first draw. SavedClipRect sits beside the clip overrides ClearClipRect and
// UnionClipRect. The private templates Bands, SourceBands, SourceRows and ClippedRows each take a
// callable Op, so the many drawing overrides can share one walk over rows and differ only in the
// call they pass.
class TDIBXWave : public TCustomDIBX {
 public:
  int32_t GetBitCount() override;
  TCustomDIBX* GetTarget() override;
  int32_t GetStoredBitCount() override;
  void SetSize(int32_t Width, int32_t Height, int32_t BitCount) override;
  void ClearClipRect() override;
  void UnionClipRect(const TRect& Rect) override;
  int32_t ColorToPixel(TColor Color) override;
  void Clear(int32_t Value) override;
  void FillRect(const TRect& Rect, int32_t Value) override;
  void FillRectAlpha(const TRect& Rect, int32_t Value, int32_t Alpha) override;
  void FillRectAdd(const TRect& Rect, int32_t Value) override;
  void FillRectSub(const TRect& Rect, int32_t Value) override;
  void CopyFrom(TCustomDIBX* Source) override;
  // X and Y name where SrcRect's corner lands; UseKey, FlipX and FlipY are handed on with the
  // source, as in the other Draw overrides.
  void Draw(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey, bool FlipX,
            bool FlipY) override;
  void DrawMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool FlipX, bool FlipY,
                TCustomDIBX* Mask) override;
  void DrawAlpha(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey, bool FlipX,
                 bool FlipY, int32_t Alpha) override;
  void DrawAlphaMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool FlipX, bool FlipY,
                     TCustomDIBX* Mask, int32_t Alpha) override;
  void DrawAdd(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey, bool FlipX,
               bool FlipY, int32_t Level) override;
  void DrawAddMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool FlipX, bool FlipY,
                   TCustomDIBX* Mask, int32_t Level) override;
  // Zoom factors and angle are long double, like the rest of the TCustomDIBX rotation interface;
  // CenterX and CenterY are the pivot.
  void DrawRotated(int32_t X, int32_t Y, long double ZoomX, long double ZoomY, TCustomDIBX* Source,
                   const TRect& SrcRect, int32_t CenterX, int32_t CenterY, long double Angle, bool UseKey,
                   bool FlipX, bool FlipY, int32_t Alpha) override;
  void DrawRotatedMask(int32_t X, int32_t Y, long double ZoomX, long double ZoomY, TCustomDIBX* Source,
                       const TRect& SrcRect, int32_t CenterX, int32_t CenterY, long double Angle, bool FlipX,
                       bool FlipY, TCustomDIBX* Mask, int32_t Alpha) override;
  void StretchDrawAlpha(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey,
                        bool FlipX, bool FlipY, int32_t Alpha) override;
  void StretchDrawAlphaMask(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect, bool FlipX,
                            bool FlipY, TCustomDIBX* Mask, int32_t Alpha) override;
  void StretchDrawAdd(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey,
                      bool FlipX, bool FlipY, int32_t Level) override;
  void StretchDrawAddMask(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect, bool FlipX,
                          bool FlipY, TCustomDIBX* Mask, int32_t Level) override;
  void DrawMonoReduced(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, int32_t Color,
                       bool FlipX, bool FlipY, int32_t Alpha, int32_t Factor) override;
  // A fixed-extent span, so the compiler rejects any caller that does not pass exactly three
  // colours.
  void DrawGrayReduced(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                       std::span<const int32_t, 3> Colors, int32_t Color, bool FlipX, bool FlipY,
                       int32_t Alpha, int32_t Factor) override;
  void PatternFrameRect(const TRect& Rect, int32_t Width, TCustomDIBX* Pattern, const TRect& PatternRect,
                        bool Flag, int32_t OffsetX, int32_t OffsetY) override;
  // Exactly 16 colours by type, one for each value a 4-bit index can hold.
  void DrawPalette16(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey, bool FlipX,
                     bool FlipY, int32_t Alpha, std::span<const int32_t, 16> Colors) override;
  // The 256-entry span covers every 8-bit index; MinIndex is passed alongside it.
  void DrawPaletteAdd(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, int32_t MinIndex,
                      bool FlipX, bool FlipY, int32_t Level, std::span<const int32_t, 256> Colors) override;
  void StretchDrawPaletteAdd(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect, int32_t MinIndex,
                             bool FlipX, bool FlipY, int32_t Level,
                             std::span<const int32_t, 256> Colors) override;
  void PatternFillRectZoom(const TRect& Rect, TCustomDIBX* Pattern, long double ZoomX, long double ZoomY,
                           int32_t OffsetX, int32_t OffsetY, bool UseKey, bool FlipX, bool FlipY,
                           int32_t Alpha) override;
  void PatternFillRectZoomMask(const TRect& Rect, TCustomDIBX* Pattern, long double ZoomX, long double ZoomY,
                               int32_t OffsetX, int32_t OffsetY, bool FlipX, bool FlipY, TCustomDIBX* Mask,
                               int32_t Alpha) override;
  void PatternFillRect(const TRect& Rect, TCustomDIBX* Pattern, int32_t OffsetX, int32_t OffsetY, bool FlipX,
                       bool FlipY) override;
  void FillThroughMask(int32_t X, int32_t Y, TCustomDIBX* Mask, const TRect& SrcRect, bool FlipX, bool FlipY,
                       int32_t Value, int32_t Alpha) override;

  // Rows from index i on that share Offsets[i], i itself included, stopping
  // before index limit or the table's end; at least 1.
  int32_t WaveBandLength(int32_t i, int32_t limit) const;

  // Zero-initialised until one of the clip overrides stores a rectangle in it.
  TRect SavedClipRect{};
  TCustomDIBX* Target = nullptr;  // not owned
  std::vector<int32_t> Offsets;   // one per row; its length is the wave's height
  // Both origin fields start at 0, so until they are set the wave area begins at the target's
  // corner.
  int32_t Left = 0;
  // Top is the target row that Offsets[0] belongs to; a row y maps to index y - Top.
  int32_t Top = 0;

 private:
  // Takes int64_t so that an index computed as a row minus Top cannot wrap before it is tested;
  // negative and past-the-end indices both answer false, and with an empty table every index does.
  bool InTable(int64_t i) const { return i >= 0 && i < static_cast<int64_t>(Offsets.size()); }
  // The operation is a template parameter, so each caller's lambda is compiled into its own copy
  // of the walk rather than called through a pointer.
  template <class Op>
  void Bands(const TRect& r, Op op);
  template <class Op>
  void SourceBands(int32_t x, int32_t y, const TRect& src, Op op);
  template <class Op>
  void SourceRows(int32_t x, int32_t y, const TRect& src, Op op);
  template <class Op>
  void ClippedRows(const TRect& d, Op op);
};

}  // namespace vesk
