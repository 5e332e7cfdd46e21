// Base of every item that shows one picture: the picture surface and its
// optional mask, alpha, scales, rotation, flips, the smooth-drawing flag, the
// hit test through the mask, the size that follows picture and scales, and
// the fading trail copies a moving picture leaves behind.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/veskcontrol.h"

namespace vesk {

class TCustomDIBX;

// The draws of a picture by the alpha convention (below 255 blends, 255
// copies, above adds with alpha - 256), through the mask when one is given;
// without a mask the picture's colour key, if any, is transparent.
void DrawPictureAlpha(TCustomDIBX* canvas, int32_t x, int32_t y, TCustomDIBX* picture, const TRect& src, bool flipH,
                      bool flipV, TCustomDIBX* mask, int32_t alpha);
// Stretched into dest: up to 255 blends (255 copies), above adds.
void StretchPictureAlpha(TCustomDIBX* canvas, const TRect& dest, TCustomDIBX* picture, bool flipH, bool flipV,
                         TCustomDIBX* mask, int32_t alpha);
// Scaled and turned about pivot q of the picture, which lands at p.
void RotatePictureAlpha(TCustomDIBX* canvas, TPoint p, TPoint q, long double zoomX, long double zoomY,
                        TCustomDIBX* picture, long double angle, bool flipH, bool flipV, TCustomDIBX* mask,
                        int32_t alpha);

class TVeskCustomImage : public TVeskControl {
 public:
  TVeskCustomImage();
  ~TVeskCustomImage() override;

  void Create(TVeskObject* owner) override;

  // ---- properties --------------------------------------------------------
  bool GetImageFlag() override { return SizeDirty; }  // the size-dirty flag
  void SetImageFlag(bool v) override { SizeDirty = v; }
  void GetDrawBounds(TRect& r) override;
  void SetWidth(int32_t v) override;
  void SetHeight(int32_t v) override;
  int32_t GetOrigWidth() override;
  int32_t GetOrigHeight() override;
  int32_t GetZoomX() override;
  void SetZoomX(int32_t v) override;
  int32_t GetZoomY() override;
  void SetZoomY(int32_t v) override;
  long double GetFloatZoomX() override { return FloatZoomX; }
  void SetFloatZoomX(long double v) override;
  long double GetFloatZoomY() override { return FloatZoomY; }
  void SetFloatZoomY(long double v) override;
  void SetPosZoomed(bool v) override;
  bool GetAntiAlias() override { return AntiAlias; }
  void SetAntiAlias(bool v) override;
  // The picture in use: the one set from outside, else the item's own.
  TCustomDIBX* GetSurface() override;
  void SetSurface(TCustomDIBX* s) override;
  // The mask in use: the one set from outside, else the item's own (or none).
  TCustomDIBX* GetSurface2() override;
  void SetSurface2(TCustomDIBX* s) override;
  bool GetFlipH() override { return FlipH; }
  void SetFlipH(bool v) override;
  bool GetFlipV() override { return FlipV; }
  void SetFlipV(bool v) override;
  bool GetCaptureMask() override { return CaptureMask; }
  void SetCaptureMask(bool v) override { CaptureMask = v; }
  int32_t GetCapMaskLevel() override { return CapMaskLevel; }
  void SetCapMaskLevel(int32_t v) override { CapMaskLevel = v; }
  int32_t GetAlpha() override { return Alpha; }
  void SetAlpha(int32_t v) override;
  // Trail interval and trail lifetime, in milliseconds.
  int32_t GetBlurSpan() override { return BlurSpan; }
  void SetBlurSpan(int32_t v) override;
  int32_t GetBlurDelay() override { return BlurDelay; }
  void SetBlurDelay(int32_t v) override { BlurDelay = v; }
  int32_t GetAngle() override;
  void SetAngle(int32_t v) override;
  long double GetFloatAngle() override { return FloatAngle; }
  void SetFloatAngle(long double v) override;
  int32_t GetIndex() override { return Index; }
  void SetIndex(int32_t v) override { Index = v; }

  // ---- lifecycle, drawing, streaming ---------------------------------------
  void Invalidate() override;
  void Draw() override;
  TVeskObject* ObjectAtPoint(TPoint p, TIgnoreMouseSet set) override;
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;

  // ---- added operations ------------------------------------------------------
  virtual void DrawPicture();
  virtual bool HasNoMotion() { return GetMotion() == nullptr; }
  virtual void BeforeDrawPicture() {}
  virtual void AfterDrawPicture() {}

  // The rotation is not a whole number of turns.
  bool IsTurned();
  // P: where the pivot lands on the canvas; Q: the pivot inside the picture.
  void GetDrawPoints(TPoint& p, TPoint& q);
  // Screen bounding rectangle of the source part of the picture transformed
  // by the item's rotation, scales and flips.
  void GetRotatedBounds(const TRect& source, TRect& out);
  // Width and Height from the picture and the scales.
  void UpdateWidth();
  void UpdateHeight();

  // The item's own picture surface (none after ReleaseSurfaces).
  TCustomDIBX* GetOwnPicture() const { return Picture.get(); }
  TCustomDIBX* GetOwnMask() const { return OwnMask.get(); }

 protected:
  // A fading copy of this item for the trail; the scene owns it.
  virtual TVeskCustomImage* NewTrailCopy();
  // Run at the end of every tick.
  void SpawnTrail();
  bool HitPicture(TPoint p);
  bool HitRotatedPicture(TPoint p);
  // Marks the size dirty and passes that on to children that follow the zoom.
  void MarkSizeDirty();
  // The size rule along one axis.
  void UpdateAxis(bool horizontal);
  // The four clip setters from a rectangle (left, top, right, bottom).
  void SetClipBounds(const TRect& clip);

  std::unique_ptr<TCustomDIBX> Picture;
  TCustomDIBX* ExternalSurface = nullptr;
  std::unique_ptr<TCustomDIBX> OwnMask;
  TCustomDIBX* ExternalMask = nullptr;
  int32_t Alpha = 255;
  long double FloatZoomX = 1.0L;
  long double FloatZoomY = 1.0L;
  long double FloatAngle = 0.0L;
  bool FlipH = false, FlipV = false;
  bool CaptureMask = false;
  int32_t CapMaskLevel = 128;
  bool SizeDirty = false;
  int32_t Index = 0;
  int32_t BlurSpan = 0;
  int32_t BlurDelay = 0;
  int32_t BlurElapsed = 0;
  struct TTrailSnapshot {
    int32_t Index = 0, Left = 0, ScrollX = 0, ScrollY = 0;
    long double FloatAngle = 0.0L, Top = 0.0L, FloatZoomX = 0.0L, FloatZoomY = 0.0L;
  } TrailSnapshot;
  bool AntiAlias = false;

 private:
  void TakeTrailSnapshot();
};

}  // namespace vesk
