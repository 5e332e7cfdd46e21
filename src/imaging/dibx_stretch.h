// Stretched draws: nearest-neighbour scaling of a source rectangle into a
// destination rectangle with 16.16 stepping, and the clipping they share.
#pragma once

#include <cstdint>

#include "imaging/dibx_rows.h"
#include "platform/types.h"

namespace vesk {

// Trims DestRect to Clip and moves SrcRect with it (the opposite source edge
// under a flip); Frac* are the fractions of a source pixel cut at the left
// and top, Scale* = source size / destination size, negated for a mirrored
// axis. False when less than one destination pixel remains.
bool ClipStretchTo(const TRect& Clip, TRect& DestRect, TRect& SrcRect, double& FracY,
                   double& FracX, double& ScaleY, double& ScaleX, bool FlipY, bool FlipX);

// Real value times 65536 truncated toward zero, kept in 64 bits so that
// absurd scales cannot overflow.
int64_t Fixed16Trunc(long double v);

namespace rows {

// One stretched draw on locked views: Clip is the destination's clip
// rectangle, Op the compositing (alpha or level already limited to 1..255),
// Mask the weight view of the masked draws. RowPath picks the table-driven
// row routines (15/16/32-bit destinations); otherwise every pixel goes
// through Get/Set.
void StretchDrawViews(const PixelView& dst, const TRect& Clip, TRect DestRect,
                      const PixelView& src, TRect SrcRect, const PixelView* mask, bool FlipX,
                      bool FlipY, const StretchRow& op, bool RowPath, bool Simd);

}  // namespace rows
}  // namespace vesk
