// Drawing surfaces: TCustomDIBX, the surface everything is composed on, and
// TDIBX, the one kept in memory (pixels in a TDIBSurface).
//
// The 77 virtual slots below are in the surface's historical slot order and
// take their arguments in that order. Where the bodies live:
//   dibx.cpp          primitives, clip rectangle, ColorToPixel, palette,
//                     UseMMX, TDIBX itself, CopyFrom
//   dibx_fill.cpp     Clear (base), FillRect*, FrameRect*, FillThroughMask
//   dibx_blit.cpp     Draw, DrawMask, DrawAlpha*, DrawAdd*, ClipBlitRects
//   dibx_load.cpp     LoadFromFile, LoadFromStream, SaveToFile
//   pixelformats.*    per-format primitives and the shared blend/add/sub
//                     arithmetic (scalar rules and SSE2 row kernels)
//   dibx_rotate.cpp   DrawRotated, DrawRotatedMask, DrawRotatedSmooth,
//                     MapTransformedBox
//   dibx_stretch.cpp  StretchDraw*, ClipStretch
//   dibx_tile.cpp     TileDraw*, TileStretchDraw*, PatternFrameRect,
//                     DrawPalette16, DrawPaletteAdd, StretchDrawPaletteAdd
//   dibx_pattern.cpp  PatternFillRect*, DrawMonoReduced, DrawGrayReduced,
//                     ClipReduced, ClipPatternRect
//   dibx_access.h     (internal) locks and raw pixel access of fills/blits
//
// Pixel values are always in the surface's own format (ColorToPixel);
// alpha 0 draws nothing, 1-254 blends, 255 copies; additive draws take a
// level 1-255. A colour key of -1 means none.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vesk {

class TDIB;
class TDIBSurface;
class TStream;

// Stand-ins for a GDI device context and a canvas: the bitmap image whose
// pixels TDIB's canvas operations (BitBlt, StretchBlt, CanvasDraw...) touch.
using TDIBXDC = TDIB*;
using TDIBXCanvas = TDIB*;

// Set once at load from CPUID (leaf 1, EDX bit 23); the blitters with a
// fast path test it on every call. Tests and benchmarks switch it with
// TUseMMXScope.
extern uint8_t UseMMX;
// What the processor answered at load.
bool ProcessorHasMMX();

class TUseMMXScope {
 public:
  explicit TUseMMXScope(bool on) : saved_(UseMMX) { UseMMX = on ? 1 : 0; }
  ~TUseMMXScope() { UseMMX = saved_; }
  TUseMMXScope(const TUseMMXScope&) = delete;
  TUseMMXScope& operator=(const TUseMMXScope&) = delete;

 private:
  uint8_t saved_;
};

// (BitCount + 7) >> 3: 2 for a 15-bit surface.
constexpr int32_t BytesPerPixel(int32_t bitCount) { return (bitCount + 7) >> 3; }

class TCustomDIBX {
 public:
  // Slot: Create. ColorKey -1, no clip rectangle, empty.
  TCustomDIBX();
  virtual ~TCustomDIBX();
  TCustomDIBX(const TCustomDIBX&) = delete;
  TCustomDIBX& operator=(const TCustomDIBX&) = delete;

  // ---- the 77 slots, in order ----
  virtual bool IsEmpty();
  virtual int32_t GetBitCount();
  virtual void SetBitCount(int32_t Bits);
  virtual uint32_t GetRedMask();
  virtual uint32_t GetGreenMask();
  virtual uint32_t GetBlueMask();
  virtual int32_t GetPitch();
  virtual int32_t GetPixel(int32_t X, int32_t Y);
  virtual void SetPixel(int32_t X, int32_t Y, int32_t Value);
  virtual int32_t GetBlueShift();
  virtual int32_t GetGreenShift();
  virtual int32_t GetRedShift();
  virtual int32_t GetHeight();
  virtual int32_t GetWidth();
  virtual TCustomDIBX* GetTarget();
  virtual int32_t GetStoredBitCount();
  // (slot Create is the constructor above)
  virtual void SetSize(int32_t Width, int32_t Height, int32_t BitCount);
  // Address of pixel (X, Y) or nullptr; pair with Unlock on every path.
  virtual uint8_t* Lock(int32_t X, int32_t Y);
  virtual void Unlock();
  virtual TDIBXDC GetDC();
  virtual void ReleaseDC();
  virtual TDIBXCanvas GetCanvas();
  virtual void ReleaseCanvas();
  virtual void ClearClipRect();
  virtual void UnionClipRect(const TRect& Rect);
  virtual int32_t ColorToPixel(TColor Color);
  virtual void Clear(int32_t Value);
  virtual void FillRect(const TRect& Rect, int32_t Value);
  virtual void FillRectAlpha(const TRect& Rect, int32_t Value, int32_t Alpha);
  virtual void FillRectAdd(const TRect& Rect, int32_t Value);
  virtual void FillRectSub(const TRect& Rect, int32_t Value);
  virtual void FrameRect(const TRect& Rect, int32_t Width, int32_t Value);
  virtual void FrameRectAlpha(const TRect& Rect, int32_t Width, int32_t Value, int32_t Alpha);
  virtual void FrameRectAdd(const TRect& Rect, int32_t Width, int32_t Value);
  virtual void CopyFrom(TCustomDIBX* Source);
  virtual void Draw(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey,
                    bool FlipX, bool FlipY);
  virtual void DrawMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                        bool FlipX, bool FlipY, TCustomDIBX* Mask);
  virtual void DrawAlpha(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                         bool UseKey, bool FlipX, bool FlipY, int32_t Alpha);
  virtual void DrawAlphaMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                             bool FlipX, bool FlipY, TCustomDIBX* Mask, int32_t Alpha);
  virtual void DrawAdd(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                       bool UseKey, bool FlipX, bool FlipY, int32_t Level);
  virtual void DrawAddMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                           bool FlipX, bool FlipY, TCustomDIBX* Mask, int32_t Level);
  virtual void DrawRotated(int32_t X, int32_t Y, long double ZoomX, long double ZoomY,
                           TCustomDIBX* Source, const TRect& SrcRect, int32_t CenterX,
                           int32_t CenterY, long double Angle, bool UseKey, bool FlipX, bool FlipY,
                           int32_t Alpha);
  virtual void DrawRotatedMask(int32_t X, int32_t Y, long double ZoomX, long double ZoomY,
                               TCustomDIBX* Source, const TRect& SrcRect, int32_t CenterX,
                               int32_t CenterY, long double Angle, bool FlipX, bool FlipY,
                               TCustomDIBX* Mask, int32_t Alpha);
  virtual void StretchDrawAlpha(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect,
                                bool UseKey, bool FlipX, bool FlipY, int32_t Alpha);
  virtual void StretchDrawAlphaMask(const TRect& DestRect, TCustomDIBX* Source,
                                    const TRect& SrcRect, bool FlipX, bool FlipY,
                                    TCustomDIBX* Mask, int32_t Alpha);
  virtual void StretchDrawAdd(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect,
                              bool UseKey, bool FlipX, bool FlipY, int32_t Level);
  virtual void StretchDrawAddMask(const TRect& DestRect, TCustomDIBX* Source,
                                  const TRect& SrcRect, bool FlipX, bool FlipY, TCustomDIBX* Mask,
                                  int32_t Level);
  virtual void DrawMonoReduced(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                               int32_t Color, bool FlipX, bool FlipY, int32_t Alpha,
                               int32_t Factor);
  virtual void DrawGrayReduced(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                               std::span<const int32_t, 3> Colors, int32_t Color, bool FlipX,
                               bool FlipY, int32_t Alpha, int32_t Factor);
  virtual void TileDraw(const TRect& DestRect, int32_t HGap, int32_t VGap, TCustomDIBX* Source,
                        const TRect& SrcRect, bool UseKey, int32_t OffsetX, int32_t OffsetY);
  virtual void TileDrawAlpha(const TRect& DestRect, int32_t HGap, int32_t VGap,
                             TCustomDIBX* Source, const TRect& SrcRect, bool UseKey,
                             int32_t Alpha, int32_t OffsetX, int32_t OffsetY);
  virtual void TileDrawAdd(const TRect& DestRect, int32_t HGap, int32_t VGap, TCustomDIBX* Source,
                           const TRect& SrcRect, bool UseKey, int32_t Level, int32_t OffsetX,
                           int32_t OffsetY);
  virtual void TileDrawMask(const TRect& DestRect, int32_t HGap, int32_t VGap,
                            TCustomDIBX* Source, const TRect& SrcRect, TCustomDIBX* Mask,
                            int32_t OffsetX, int32_t OffsetY);
  virtual void TileDrawAlphaMask(const TRect& DestRect, int32_t HGap, int32_t VGap,
                                 TCustomDIBX* Source, const TRect& SrcRect, TCustomDIBX* Mask,
                                 int32_t Alpha, int32_t OffsetX, int32_t OffsetY);
  virtual void TileDrawAddMask(const TRect& DestRect, int32_t HGap, int32_t VGap,
                               TCustomDIBX* Source, const TRect& SrcRect, TCustomDIBX* Mask,
                               int32_t Level, int32_t OffsetX, int32_t OffsetY);
  virtual void TileStretchDraw(const TRect& DestRect, int32_t PeriodX, int32_t PeriodY,
                               long double ZoomX, long double ZoomY, TCustomDIBX* Source,
                               const TRect& SrcRect, bool UseKey, bool FlipX, bool FlipY,
                               int32_t Alpha, int32_t OffsetX, int32_t OffsetY);
  virtual void TileStretchDrawMask(const TRect& DestRect, int32_t PeriodX, int32_t PeriodY,
                                   long double ZoomX, long double ZoomY, TCustomDIBX* Source,
                                   const TRect& SrcRect, TCustomDIBX* Mask, bool FlipX, bool FlipY,
                                   int32_t Alpha, int32_t OffsetX, int32_t OffsetY);
  virtual void PatternFrameRect(const TRect& Rect, int32_t Width, TCustomDIBX* Pattern,
                                const TRect& PatternRect, bool Flag, int32_t OffsetX,
                                int32_t OffsetY);
  virtual void DrawPalette16(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                             bool UseKey, bool FlipX, bool FlipY, int32_t Alpha,
                             std::span<const int32_t, 16> Colors);
  virtual void DrawPaletteAdd(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                              int32_t MinIndex, bool FlipX, bool FlipY, int32_t Level,
                              std::span<const int32_t, 256> Colors);
  virtual void StretchDrawPaletteAdd(const TRect& DestRect, TCustomDIBX* Source,
                                     const TRect& SrcRect, int32_t MinIndex, bool FlipX,
                                     bool FlipY, int32_t Level,
                                     std::span<const int32_t, 256> Colors);
  virtual void PatternFillRectZoom(const TRect& Rect, TCustomDIBX* Pattern, long double ZoomX,
                                   long double ZoomY, int32_t OffsetX, int32_t OffsetY,
                                   bool UseKey, bool FlipX, bool FlipY, int32_t Alpha);
  virtual void PatternFillRectZoomMask(const TRect& Rect, TCustomDIBX* Pattern, long double ZoomX,
                                       long double ZoomY, int32_t OffsetX, int32_t OffsetY,
                                       bool FlipX, bool FlipY, TCustomDIBX* Mask, int32_t Alpha);
  virtual void PatternFillRect(const TRect& Rect, TCustomDIBX* Pattern, int32_t OffsetX,
                               int32_t OffsetY, bool FlipX, bool FlipY);
  virtual void LoadFromFile(const std::string& FileName);
  virtual void LoadFromStream(TStream* Stream);
  virtual void SaveToFile(const std::string& FileName);
  virtual void ReleaseImage();
  virtual void ReleaseSurface();
  // Entries: 256 colour-table entries (1,024 bytes).
  virtual void GetPalette(RGBQUAD* Entries);
  virtual void GetPaletteRange(RGBQUAD* Entries, int32_t StartIndex, int32_t Count);
  virtual void SetPalette(const RGBQUAD* Entries);
  virtual void SetPaletteRange(const RGBQUAD* Entries, int32_t StartIndex, int32_t Count);
  virtual void FillThroughMask(int32_t X, int32_t Y, TCustomDIBX* Mask, const TRect& SrcRect,
                               bool FlipX, bool FlipY, int32_t Value, int32_t Alpha);
  virtual void StretchDrawToDC(TDIBXDC DC, int32_t DestX, int32_t DestY, int32_t DestW,
                               int32_t DestH, int32_t SrcX, int32_t SrcY, int32_t SrcW,
                               int32_t SrcH);
  virtual void BeforeWrite();
  // ---- end of slots ----

  // The memory surface's image, or nullptr (direct row access of masks).
  virtual TDIBSurface* GetSurfaceImage() { return nullptr; }

  TRect GetBoundsRect() { return TRect{0, 0, GetWidth(), GetHeight()}; }
  // The clip rectangle (always inside the bounds), or the bounds when none
  // is set.
  TRect GetClipRect();
  // Stores Rect cut to the surface; a rectangle outside the surface leaves
  // an empty clip that draws nothing.
  void SetClipRect(const TRect& Rect);
  // The raw field, for callers that save and restore it around a draw.
  const TRect& ClipRectField() const { return ClipRect; }
  void RestoreClipRect(const TRect& saved) { ClipRect = saved; }

  // Blit clipping against GetClipRect: Dest = Bounds(X, Y, source size);
  // moves Src with the cuts (the opposite edge under a flip). False when
  // nothing is left.
  bool ClipBlitRects(TRect& Dest, TRect& Src, bool FlipX, bool FlipY);
  // Geometry helpers of the rotated, stretched and pattern draws.
  bool ClipStretch(TRect& DestRect, TRect& SrcRect, double& FracY, double& FracX, double& ScaleY,
                   double& ScaleX, bool FlipY, bool FlipX);
  bool ClipReduced(TRect& DestRect, TRect& SrcRect, int32_t& RatioY, int32_t& RatioX, bool FlipY,
                   bool FlipX);
  bool ClipPatternRect(TRect& Rect, int32_t& OffsetY, int32_t& OffsetX);
  static void MapTransformedBox(int32_t X, int32_t Y, int32_t CenterX, int32_t CenterY,
                                long double Angle, const TRect& SrcRect, long double ZoomX,
                                long double ZoomY, int32_t Width, int32_t Height, bool FlipX,
                                bool FlipY, TRect& Box);
  void DrawRotatedSmooth(int32_t X, int32_t Y, long double ZoomX, long double ZoomY,
                         TCustomDIBX* Source, const TRect& SrcRect, int32_t CenterX,
                         int32_t CenterY, long double Angle, bool FlipX, bool FlipY,
                         TCustomDIBX* Mask, int32_t Alpha);

  // Transparent pixel value of this surface as a source; -1 = none.
  int32_t ColorKey = -1;
  // Parts of the picture its loader names (a layered image frame's
  // rectangle lists A and B); empty when none.
  std::vector<TRect> RectList;
  std::vector<TRect> RectListB;

 protected:
  TRect ClipRect{};  // Right = 0: none set
  int32_t Height = 0;
  int32_t Width = 0;
};

// The memory drawing surface.
class TDIBX : public TCustomDIBX {
 public:
  // A 1 x 1 15-bit image, Width = Height = 0.
  TDIBX();
  ~TDIBX() override;

  int32_t GetBitCount() override;
  int32_t GetStoredBitCount() override;
  void SetBitCount(int32_t Bits) override;
  uint32_t GetRedMask() override;
  uint32_t GetGreenMask() override;
  uint32_t GetBlueMask() override;
  int32_t GetBlueShift() override;
  int32_t GetGreenShift() override;
  int32_t GetRedShift() override;
  int32_t GetPitch() override;
  int32_t GetPixel(int32_t X, int32_t Y) override;
  void SetPixel(int32_t X, int32_t Y, int32_t Value) override;
  void SetSize(int32_t Width, int32_t Height, int32_t BitCount) override;
  uint8_t* Lock(int32_t X, int32_t Y) override;
  TDIBXDC GetDC() override;
  TDIBXCanvas GetCanvas() override;
  int32_t ColorToPixel(TColor Color) override;
  void Clear(int32_t Value) override;
  void ReleaseImage() override;
  void GetPalette(RGBQUAD* Entries) override;
  void GetPaletteRange(RGBQUAD* Entries, int32_t StartIndex, int32_t Count) override;
  void SetPalette(const RGBQUAD* Entries) override;
  void SetPaletteRange(const RGBQUAD* Entries, int32_t StartIndex, int32_t Count) override;
  void StretchDrawToDC(TDIBXDC DC, int32_t DestX, int32_t DestY, int32_t DestW, int32_t DestH,
                       int32_t SrcX, int32_t SrcY, int32_t SrcW, int32_t SrcH) override;
  void BeforeWrite() override;

  TDIBSurface* GetSurfaceImage() override { return Surface.get(); }
  TDIBSurface& GetSurface() { return *Surface; }

 private:
  std::unique_ptr<TDIBSurface> Surface;
};

}  // namespace vesk
