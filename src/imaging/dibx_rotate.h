// Rotated and zoomed draws: forward transform for the destination box,
// 16.16 inverse stepping for sampling.
#pragma once

#include <cstdint>

#include "imaging/dibx_rows.h"
#include "platform/types.h"

namespace vesk::rows {

// Inverse steps: one destination pixel right moves the source by (dU, dV),
// one row down by (dU2, dV2).
struct RotateSteps {
  int32_t dU = 0, dV = 0, dU2 = 0, dV2 = 0;
};

struct RotateGeometry {
  RotateSteps Steps;
  TRect Box;  // destination bounding box (clamped far outside any surface)
  long double SinNeg = 0, CosNeg = 1;  // sin(-a), cos(-a)
};

// False when the draw has nothing to do (zoom not above 0, non-finite
// values). Smooth makes the box one pixel wider and taller.
bool RotateSetup(int32_t X, int32_t Y, long double ZoomX, long double ZoomY, const TRect& SrcRect,
                 int32_t CenterX, int32_t CenterY, long double Angle, bool Smooth,
                 RotateGeometry& g);

// The destination's box of a rotated draw as the scene computes it.
TRect MapTransformedBoxOf(int32_t X, int32_t Y, int32_t CenterX, int32_t CenterY, long double Angle,
                          const TRect& SrcRect, long double ZoomX, long double ZoomY, int32_t Width,
                          int32_t Height, bool FlipX, bool FlipY);

// ---- row routines (no mirroring): one destination row segment ----

enum class RotOp : uint8_t {
  Copy,            // 16 bits: plain copy
  KeyCopy,         // copy unless s = key
  KeyBlend,        // 32 bits, Alpha < 255
  KeyAdd,          // 32 bits, level = Alpha & 255
  MaskBlend255,    // Alpha 255: weight 255 copies, others blend
  MaskBlendAlpha,  // 32 bits, Alpha < 255: weight Alpha at 255, else (w * Alpha) >> 8
  MaskAdd,         // 32 bits: level at 255, else (w * level) >> 8; 0 skips
};

struct RotRow {
  RotOp Op = RotOp::Copy;
  RotateSteps S;
  uint32_t U = 0, V = 0;  // source position of the first pixel
  const uint8_t* Src0 = nullptr;
  intptr_t SrcPitch = 0;
  TRect Rect;  // readable source rectangle (inside the source and the mask)
  uint32_t Key = 0xFFFFFFFFu;
  int32_t Alpha = 255;  // alpha, or the level for KeyAdd / MaskAdd
  const uint8_t* Mask0 = nullptr;
  intptr_t MaskStride = 0;
  Masks3 M;  // 16-bit destination masks
};

void RotRow16Scalar(const RotRow& r, uint8_t* dst, int32_t n);
void RotRow32Scalar(const RotRow& r, uint8_t* dst, int32_t n);
void RotRow16Sse2(const RotRow& r, uint8_t* dst, int32_t n);
void RotRow32Sse2(const RotRow& r, uint8_t* dst, int32_t n);

// Whole draws on locked views. Key is the source key or -1; Mask is null for
// DrawRotated. RowPaths stands for UseMMX (row routines and vector code).
void DrawRotatedViews(const PixelView& dst, const TRect& Clip, int32_t X, int32_t Y,
                      long double ZoomX, long double ZoomY, const PixelView& src,
                      const TRect& SrcRect, int32_t CenterX, int32_t CenterY, long double Angle,
                      uint32_t Key, bool FlipX, bool FlipY, int32_t Alpha, const PixelView* mask,
                      bool RowPaths);

void DrawRotatedSmoothViews(const PixelView& dst, const TRect& Clip, int32_t X, int32_t Y,
                            long double ZoomX, long double ZoomY, const PixelView& src,
                            const TRect& SrcRect, int32_t CenterX, int32_t CenterY,
                            long double Angle, bool FlipX, bool FlipY, const PixelView* mask,
                            int32_t Alpha);

}  // namespace vesk::rows
