/*
 * Draws one picture, either the item's own or a surface set from outside, with optional mask,
 * alpha, scales, rotation and flips, and keeps Width and Height following that picture. Setters
 * that reshape what is drawn call Invalidate before and after the change, so both the old and new
 * areas become dirty. Scale changes only set SizeDirty, and the next Tick recomputes the size
 * through UpdateAxis. DrawPicture chooses among smooth, rotated, whole, per-part and stretched
 * drawing; hit tests map a point back into the mask; SpawnTrail may leave blur-image copies.
 */
#include "items/customimage.h"

#include <cmath>

#include "base/header.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "imaging/dibxwave.h"
#include "items/blurimage.h"
#include "scene/basellist.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"
#include "base/extmath.h"

namespace vesk {

using scenemath::kPi;
using scenemath::RoundSat;

using scenemath::Sat;

namespace {



}  // namespace

TVeskCustomImage::TVeskCustomImage() = default;

TVeskCustomImage::~TVeskCustomImage() {
  // Invalidate runs while the surface still exists, so its area is repainted once the item is
  // gone.
  Invalidate();
  Picture.reset();
}

void TVeskCustomImage::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  // A fresh, empty own picture; GetSurface returns it until an outside surface is set.
  Picture = std::make_unique<TDIBX>();
  Alpha = 255;
  FloatZoomX = FloatZoomY = 1.0L;
  CapMaskLevel = 128;
}

// ---- properties -------------------------------------------------------------

TCustomDIBX* TVeskCustomImage::GetSurface() { return ExternalSurface ? ExternalSurface : Picture.get(); }

TCustomDIBX* TVeskCustomImage::GetSurface2() { return ExternalMask ? ExternalMask : OwnMask.get(); }

void TVeskCustomImage::SetSurface(TCustomDIBX* s) {
  // Two invalidations: the first covers the old surface's area, the second the new one's.
  if (s == ExternalSurface) return;
  Invalidate();
  ExternalSurface = s;
  Invalidate();
}

// The mask changes without any invalidation, so no redraw is requested here.
void TVeskCustomImage::SetSurface2(TCustomDIBX* s) { ExternalMask = s; }

int32_t TVeskCustomImage::GetOrigWidth() {
  TCustomDIBX* s = GetSurface();
  return s ? s->GetWidth() : 0;
}

int32_t TVeskCustomImage::GetOrigHeight() {
  TCustomDIBX* s = GetSurface();
  return s ? s->GetHeight() : 0;
}

// Fixed point with 256 standing for 1.0, truncated, so 1.5 reads as 384 and 0.999 as 255.
int32_t TVeskCustomImage::GetZoomX() { return scenemath::TruncSat(FloatZoomX * 256.0L); }
int32_t TVeskCustomImage::GetZoomY() { return scenemath::TruncSat(FloatZoomY * 256.0L); }
void TVeskCustomImage::SetZoomX(int32_t v) { SetFloatZoomX(static_cast<long double>(v) / 256.0L); }
void TVeskCustomImage::SetZoomY(int32_t v) { SetFloatZoomY(static_cast<long double>(v) / 256.0L); }

void TVeskCustomImage::MarkSizeDirty() {
  SizeDirty = true;
  // Children that follow this item's zoom are marked too, since their sizes depend on it.
  for (TVeskObject* c : GetChildren())
    if (c->GetPosZoomed()) c->SetSizeDirty(true);
}

void TVeskCustomImage::SetFloatZoomX(long double v) {
  if (v == FloatZoomX) return;
  // Only the old area is invalidated here; Tick invalidates the new one after it resizes the item.
  Invalidate();
  FloatZoomX = v;
  MarkSizeDirty();
}

void TVeskCustomImage::SetFloatZoomY(long double v) {
  if (v == FloatZoomY) return;
  Invalidate();
  FloatZoomY = v;
  MarkSizeDirty();
}

void TVeskCustomImage::SetPosZoomed(bool v) {
  if (v == PosZoomed) return;
  Invalidate();
  PosZoomed = v;
  MarkSizeDirty();
}

void TVeskCustomImage::SetWidth(int32_t v) {
  TVeskControl::SetWidth(v);
  // Without a motion, an explicit width sets the horizontal scale to 0, which MaskCoord reads as a
  // scale to derive from the sizes.
  if (HasNoMotion()) FloatZoomX = 0.0L;
}

void TVeskCustomImage::SetHeight(int32_t v) {
  TVeskControl::SetHeight(v);
  if (HasNoMotion()) FloatZoomY = 0.0L;
}

// 255 units make a full turn, truncated, so an angle of pi reads as 127.
int32_t TVeskCustomImage::GetAngle() { return scenemath::TruncSat(FloatAngle / (2.0L * kPi) * 255.0L); }

void TVeskCustomImage::SetAngle(int32_t v) { SetFloatAngle(static_cast<long double>(v) / 255.0L * kPi * 2.0L); }

void TVeskCustomImage::SetFloatAngle(long double v) {
  if (v == FloatAngle) return;
  // The rotated bounds change with the angle, so the area is invalidated on both sides of the
  // change.
  Invalidate();
  FloatAngle = v;
  Invalidate();
}

void TVeskCustomImage::SetAlpha(int32_t v) {
  if (v == Alpha) return;
  Alpha = v;
  // Alpha does not move the picture, so one invalidation after the change covers it.
  Invalidate();
}

void TVeskCustomImage::SetAntiAlias(bool v) {
  if (v == AntiAlias) return;
  AntiAlias = v;
  Invalidate();
}

void TVeskCustomImage::SetFlipH(bool v) {
  if (v == FlipH) return;
  Invalidate();
  FlipH = v;
  // Flipping can change the derived width, so it is recomputed between the two invalidations.
  UpdateWidth();
  Invalidate();
}

void TVeskCustomImage::SetFlipV(bool v) {
  if (v == FlipV) return;
  Invalidate();
  FlipV = v;
  UpdateHeight();
  Invalidate();
}

void TVeskCustomImage::SetBlurSpan(int32_t v) {
  if (v == BlurSpan) return;
  BlurSpan = v;
  // The elapsed time and the snapshot restart, so the first trail under the new span is measured
  // from now.
  BlurElapsed = 0;
  TakeTrailSnapshot();
}

void TVeskCustomImage::TakeTrailSnapshot() {
  TrailSnapshot.Index = GetIndex();
  TrailSnapshot.Left = GetLeft();
  TrailSnapshot.Top = GetTop();
  TrailSnapshot.FloatAngle = GetFloatAngle();
  TrailSnapshot.FloatZoomX = GetFloatZoomX();
  TrailSnapshot.FloatZoomY = GetFloatZoomY();
  TrailSnapshot.ScrollX = GetScrollX();
  TrailSnapshot.ScrollY = GetScrollY();
}

// ---- geometry -----------------------------------------------------------------

bool TVeskCustomImage::IsTurned() {
  const long double turn = 2.0L * kPi;
  // The remainder after whole turns, keeping the sign of the angle: 2*pi or -2*pi leave 0 and
  // count as unturned, while 3*pi leaves pi.
  return FloatAngle - std::trunc(FloatAngle / turn) * turn != 0.0L;
}

void TVeskCustomImage::GetDrawPoints(TPoint& p, TPoint& q) {
  int64_t bx = Left, by = Top;
  // With a motion, the precomputed PlusX and PlusY are used. Without one, a position that follows
  // the zoom is scaled and rounded, so Left 10 at zoom 2 becomes 20.
  if (!HasNoMotion()) {
    bx = PlusX;
    by = PlusY;
  } else if (GetPosZoomed()) {
    bx = RoundSat(Left * FloatZoomX);
    by = RoundSat(Top * FloatZoomY);
  }
  if (Parent) {
    // Measured from the parent's screen corner less its scroll: a parent at 100 scrolled by 20,
    // with bx 20 and no move, gives 100.
    p = TPoint{Sat(int64_t{Parent->GetScreenLeft()} - Parent->GetScrollX() + bx + GetMoveX()),
               Sat(int64_t{Parent->GetScreenTop()} - Parent->GetScrollY() + by + GetMoveY())};
  } else {
    p = TPoint{Sat(bx + GetMoveX()), Sat(by + GetMoveY())};
  }
  q = TPoint{OffsetX, OffsetY};
  TCustomDIBX* s = GetSurface();
  // The pivot is mirrored inside the picture, so width 64 with offset 10 becomes 53.
  if (FlipH && s) q.X = Sat(int64_t{s->GetWidth()} - 1 - q.X);
  if (FlipV && s) q.Y = Sat(int64_t{s->GetHeight()} - 1 - q.Y);
}

void TVeskCustomImage::GetRotatedBounds(const TRect& source, TRect& out) {
  TPoint sp;
  GetScreenPos(sp);
  TCustomDIBX* s = GetSurface();
  // Without a surface, a 1-by-1 size is passed instead of a zero one.
  TCustomDIBX::MapTransformedBox(sp.X, sp.Y, OffsetX, OffsetY, FloatAngle, source, FloatZoomX, FloatZoomY,
                                 s ? s->GetWidth() : 1, s ? s->GetHeight() : 1, FlipH, FlipV, out);
}

void TVeskCustomImage::GetDrawBounds(TRect& r) {
  TCustomDIBX* s = GetSurface();
  if (IsTurned()) {
    // A turned item is bounded by its whole picture after the transform; an unturned one by its
    // absolute rectangle.
    GetRotatedBounds(TRect{0, 0, s ? s->GetWidth() : 0, s ? s->GetHeight() : 0}, r);
  } else {
    r = GetAbsoluteRect();
  }
}

void TVeskCustomImage::UpdateWidth() { UpdateAxis(true); }
void TVeskCustomImage::UpdateHeight() { UpdateAxis(false); }

void TVeskCustomImage::UpdateAxis(bool h) {
  // Items with a motion keep the size the motion gives them.
  if (!HasNoMotion()) return;
  TCustomDIBX* s = GetSurface();
  // With neither a source nor an outside surface, both axes go to zero, whichever axis was asked
  // for.
  if (GetSource().empty() && !ExternalSurface) {
    Width = 0;
    Height = 0;
    return;
  }
  int32_t& size = h ? Width : Height;
  const long double zoom = h ? FloatZoomX : FloatZoomY;
  if (GetPosZoomed() && Parent && !dynamic_cast<TVeskBase*>(Parent) && s) {
    TCustomDIBX* ps = Parent->GetSurface();
    const int32_t parentSize = h ? Parent->GetWidth() : Parent->GetHeight();
    // A parent without size has no ratio: the plain rule applies.
    if (ps && parentSize != 0 && zoom == static_cast<long double>(h ? Parent->GetZoomX() : Parent->GetZoomY())) {
      const int64_t pictureSize = h ? ps->GetWidth() : ps->GetHeight();
      // step is parent-picture pixels per parent pixel in 16.16 fixed point, at least 1; a parent
      // picture 200 wide shown 100 wide gives 131072.
      int64_t step = scenemath::TruncSat(static_cast<long double>(pictureSize) / parentSize * 65536.0L);
      if (step < 1) step = 1;
      const int64_t a = h ? int64_t{Left} - OffsetX : int64_t{Top} - OffsetY;
      const int64_t w = h ? s->GetWidth() : s->GetHeight();
      const bool flip = h ? FlipH : FlipV;
      // The item's span along the axis in picture pixels, mirrored when flipped, then multiplied
      // by 65536 to share step's fixed point.
      const int64_t n0 = (flip ? pictureSize - a - w : a) * 65536, n1 = (flip ? pictureSize - a : w + a) * 65536;
      int64_t first = n0 / step, last = n1 / step;
      // The start rounds to nearest and the end rounds up. Left 10, offset 0, width 30 and step
      // 131072 give first 5 and last 20, so the size is 15.
      if (n0 % step > 32767) ++first;
      if (n1 % step > 0) ++last;
      size = Sat(last - first);
      return;
    }
  }
  // The plain rule is picture size times scale, rounded and never below 1: 64 at 1.5 gives 96, and
  // a missing surface gives 1.
  const int32_t v = s ? RoundSat((h ? s->GetWidth() : s->GetHeight()) * zoom) : 0;
  size = v < 1 ? 1 : v;
}

void TVeskCustomImage::SetClipBounds(const TRect& clip) {
  SetClipLeft(clip.Left);
  SetClipTop(clip.Top);
  // Right and bottom become width and height, subtracted in 64 bits and saturated.
  SetClipWidth(Sat(int64_t{clip.Right} - clip.Left));
  SetClipHeight(Sat(int64_t{clip.Bottom} - clip.Top));
}

// ---- drawing --------------------------------------------------------------------

void TVeskCustomImage::Invalidate() {
  // Nothing is marked for a hidden item, an item without a base, or an absent or empty picture.
  if (!GetVisible()) return;
  TVeskBase* b = GetBase();
  TCustomDIBX* s = GetSurface();
  if (!b || !s || s->IsEmpty()) return;
  TRect r;
  if (IsTurned())
    GetRotatedBounds(TRect{0, 0, s->GetWidth(), s->GetHeight()}, r);
  else
    r = GetAbsoluteRect();
  // Skipped when the parent reports no overlap, or when a non-empty clip leaves nothing. Otherwise
  // the rectangle goes both to the item and to the base's dirty list.
  if (Parent && !Parent->IntersectBounds(r)) return;
  const TRect clip = GetClipRect();
  if (!IsRectEmpty(clip) && !ClipRect(r, clip)) return;
  InvalidateRect(r);
  b->AddDirtyRect(r);
}

void TVeskCustomImage::Draw() {
  TCustomDIBX* s = GetSurface();
  // Without a surface, or with a non-positive size, nothing is drawn, base drawing included. An
  // empty picture skips only the picture and its hooks.
  if (!s || Width <= 0 || Height <= 0) return;
  if (!s->IsEmpty()) {
    BeforeDrawPicture();
    DrawPicture();
    AfterDrawPicture();
  }
  TVeskControl::Draw();
}

void DrawPictureAlpha(TCustomDIBX* canvas, int32_t x, int32_t y, TCustomDIBX* picture, const TRect& src, bool flipH,
                      bool flipV, TCustomDIBX* mask, int32_t alpha) {
  // With a mask the colour key plays no part; alpha 300 adds with strength 44.
  if (mask) {
    if (alpha < 255)
      canvas->DrawAlphaMask(x, y, picture, src, flipH, flipV, mask, alpha);
    else if (alpha > 255)
      canvas->DrawAddMask(x, y, picture, src, flipH, flipV, mask, alpha - 256);
    else
      canvas->DrawMask(x, y, picture, src, flipH, flipV, mask);
    return;
  }
  const bool key = picture->ColorKey != -1;
  if (alpha < 255)
    canvas->DrawAlpha(x, y, picture, src, key, flipH, flipV, alpha);
  else if (alpha > 255)
    canvas->DrawAdd(x, y, picture, src, key, flipH, flipV, alpha - 256);
  else
    canvas->Draw(x, y, picture, src, key, flipH, flipV);
}

void StretchPictureAlpha(TCustomDIBX* canvas, const TRect& dest, TCustomDIBX* picture, bool flipH, bool flipV,
                         TCustomDIBX* mask, int32_t alpha) {
  // The whole picture is always the source rectangle.
  const TRect bounds = picture->GetBoundsRect();
  if (mask) {
    if (alpha <= 255)
      canvas->StretchDrawAlphaMask(dest, picture, bounds, flipH, flipV, mask, alpha);
    else
      canvas->StretchDrawAddMask(dest, picture, bounds, flipH, flipV, mask, alpha - 256);
  } else {
    const bool key = picture->ColorKey != -1;
    if (alpha <= 255)
      canvas->StretchDrawAlpha(dest, picture, bounds, key, flipH, flipV, alpha);
    else
      canvas->StretchDrawAdd(dest, picture, bounds, key, flipH, flipV, alpha - 256);
  }
}

void RotatePictureAlpha(TCustomDIBX* canvas, TPoint p, TPoint q, long double zoomX, long double zoomY,
                        TCustomDIBX* picture, long double angle, bool flipH, bool flipV, TCustomDIBX* mask,
                        int32_t alpha) {
  const TRect bounds = picture->GetBoundsRect();
  // Alpha is passed through unchanged here, with no separate additive branch for rotation.
  if (mask)
    canvas->DrawRotatedMask(p.X, p.Y, zoomX, zoomY, picture, bounds, q.X, q.Y, angle, flipH, flipV, mask, alpha);
  else
    canvas->DrawRotated(p.X, p.Y, zoomX, zoomY, picture, bounds, q.X, q.Y, angle, picture->ColorKey != -1, flipH,
                        flipV, alpha);
}

void TVeskCustomImage::DrawPicture() {
  TCustomDIBX* picture = GetSurface();
  TCustomDIBX* canvas = GetCanvas();
  // Alpha of 0 or below draws nothing.
  if (!picture || !canvas || Alpha <= 0 || Width <= 0 || Height <= 0) return;
  TCustomDIBX* mask = GetSurface2();
  const TRect bounds = picture->GetBoundsRect();
  const bool turned = IsTurned();
  const bool sameSize = picture->GetWidth() == Width && picture->GetHeight() == Height;
  // Smooth drawing applies only when the picture is scaled or turned; an unscaled, unturned
  // picture takes the direct path even with AntiAlias set.
  if (AntiAlias && (!sameSize || turned)) {
    TPoint p, q;
    GetDrawPoints(p, q);
    canvas->DrawRotatedSmooth(p.X, p.Y, FloatZoomX, FloatZoomY, picture, bounds, q.X, q.Y, FloatAngle, FlipH, FlipV,
                              mask, Alpha);
    return;
  }
  if (turned) {
    TPoint p, q;
    GetDrawPoints(p, q);
    RotatePictureAlpha(canvas, p, q, FloatZoomX, FloatZoomY, picture, FloatAngle, FlipH, FlipV, mask, Alpha);
    return;
  }
  // Same size means no stretch, so the picture is drawn at the item's screen corner.
  if (sameSize) {
    const int32_t x = GetScreenLeft(), y = GetScreenTop();
    // A wave shifts its rows after the clip is applied, so the parts would
    // miss their rectangles: there the picture goes whole.
    if (picture->RectList.empty() || dynamic_cast<TDIBXWave*>(canvas)) {
      DrawPictureAlpha(canvas, x, y, picture, bounds, FlipH, FlipV, mask, Alpha);
      return;
    }
    // Only the parts the picture names are drawn, each through its own clip.
    const TRect saved = canvas->GetClipRect();
    for (const TRect& r : picture->RectList) {
      // Each part is placed on screen and mirrored with the picture: at x 100 with width 64, a
      // part from 0 to 16 that is flipped starts at 148.
      const int64_t left = FlipH ? int64_t{x} + picture->GetWidth() - r.Right : int64_t{x} + r.Left;
      const int64_t top = FlipV ? int64_t{y} + picture->GetHeight() - r.Bottom : int64_t{y} + r.Top;
      const TRect d{Sat(left), Sat(top), Sat(left + (int64_t{r.Right} - r.Left)), Sat(top + (int64_t{r.Bottom} - r.Top))};
      TRect part;
      // Parts outside the canvas's original clip are skipped; each remaining part narrows the clip
      // to itself for one whole-picture draw.
      if (!IntersectRect(part, d, saved)) continue;
      canvas->ClearClipRect();
      canvas->UnionClipRect(part);
      DrawPictureAlpha(canvas, x, y, picture, bounds, FlipH, FlipV, mask, Alpha);
    }
    // The original clip is put back so that later draws on the canvas are not confined to the last
    // part.
    canvas->ClearClipRect();
    canvas->UnionClipRect(saved);
    return;
  }
  StretchPictureAlpha(canvas, GetAbsoluteRect(), picture, FlipH, FlipV, mask, Alpha);
}

// ---- hit test ---------------------------------------------------------------------

namespace {

// Mask coordinate of a screen offset: the scale set by the film, or, for an
// explicit size (scale 0), the one the stretched picture has.
bool MaskCoord(long double offset, long double zoom, int32_t itemSize, int32_t maskSize, int32_t& out) {
  // A scale that is not positive or not finite is derived from the sizes: an item 200 wide over a
  // mask 100 wide gives 2, so offset 50 maps to 25. Non-positive sizes make the coordinate
  // unavailable.
  if (!(zoom > 0.0L) || !std::isfinite(zoom)) {
    if (itemSize <= 0 || maskSize <= 0) return false;
    zoom = static_cast<long double>(itemSize) / maskSize;
  }
  out = RoundSat(offset / zoom);
  return true;
}

}  // namespace

bool TVeskCustomImage::HitPicture(TPoint pt) {
  TRect r;
  GetDrawBounds(r);
  // A point outside the drawn bounds is always a miss. Without capture or without a mask, any
  // point inside the bounds is a hit.
  if (!PtInRect(r, pt)) return false;
  TCustomDIBX* mask = GetSurface2();
  if (!CaptureMask || !mask) return true;
  int32_t px = 0, py = 0;
  if (!MaskCoord(static_cast<long double>(pt.X) - GetScreenLeft(), FloatZoomX, Width, mask->GetWidth(), px) ||
      !MaskCoord(static_cast<long double>(pt.Y) - GetScreenTop(), FloatZoomY, Height, mask->GetHeight(), py))
    return false;
  // Flipped pictures are read from the mirrored mask column or row.
  if (FlipH) px = Sat(int64_t{mask->GetWidth()} - 1 - px);
  if (FlipV) py = Sat(int64_t{mask->GetHeight()} - 1 - py);
  // Points that map outside the mask miss; otherwise the mask pixel must reach CapMaskLevel.
  if (px < 0 || py < 0 || px >= mask->GetWidth() || py >= mask->GetHeight()) return false;
  return mask->GetPixel(px, py) >= CapMaskLevel;
}

bool TVeskCustomImage::HitRotatedPicture(TPoint pt) {
  TPoint c;
  GetScreenPos(c);
  // The point is turned back by the item's angle about its screen position, so the unrotated
  // rectangle and mask can be tested.
  const long double a = -FloatAngle;
  const long double dx = static_cast<long double>(pt.X) - c.X, dy = static_cast<long double>(pt.Y) - c.Y;
  const TPoint rp{RoundSat(dx * CosExt(a) - dy * SinExt(a) + c.X), RoundSat(dx * SinExt(a) + dy * CosExt(a) + c.Y)};
  if (!PtInRect(GetAbsoluteRect(), rp)) return false;
  TCustomDIBX* mask = GetSurface2();
  if (!CaptureMask || !mask) return true;
  int32_t px = 0, py = 0;
  if (!MaskCoord(static_cast<long double>(rp.X) - GetScreenLeft(), FloatZoomX, Width, mask->GetWidth(), px) ||
      !MaskCoord(static_cast<long double>(rp.Y) - GetScreenTop(), FloatZoomY, Height, mask->GetHeight(), py))
    return false;
  if (FlipH) px = Sat(int64_t{mask->GetWidth()} - 1 - px);
  if (FlipV) py = Sat(int64_t{mask->GetHeight()} - 1 - py);
  if (px < 0 || py < 0 || px >= mask->GetWidth() || py >= mask->GetHeight()) return false;
  return mask->GetPixel(px, py) >= CapMaskLevel;
}

TVeskObject* TVeskCustomImage::ObjectAtPoint(TPoint p, TIgnoreMouseSet set) {
  // A hidden item hides its children from the test too, and a point outside this item's drawn
  // bounds skips the children.
  if (!GetVisible()) return nullptr;
  TRect r;
  GetDrawBounds(r);
  if (!PtInRect(r, p)) return nullptr;
  const std::vector<TVeskObject*>& children = GetChildren();
  // Children are asked from last to first, and the first one that answers is returned.
  for (size_t i = children.size(); i-- > 0;)
    if (TVeskObject* o = children[i]->ObjectAtPoint(p, set)) return o;
  const uint8_t im = GetIgnoreMouse();
  // Ignore-mouse values above 7 never hit. Otherwise the matching bit of the set must be on, so
  // value 2 needs bit 4.
  if (im > 7 || !(set & (1u << im))) return nullptr;
  return (IsTurned() ? HitRotatedPicture(p) : HitPicture(p)) ? this : nullptr;
}

// ---- tick and trail -------------------------------------------------------------------

bool TVeskCustomImage::Tick() {
  const bool result = TVeskControl::Tick();
  // A pending resize runs once per tick, with the old and new areas both invalidated.
  if (SizeDirty) {
    SizeDirty = false;
    Invalidate();
    UpdateWidth();
    UpdateHeight();
    Invalidate();
  }
  SpawnTrail();
  return result;
}

TVeskCustomImage* TVeskCustomImage::NewTrailCopy() {
  // The copy is made with this item's owner and takes its source from this item.
  auto* copy = NewSceneItem<TVeskBlurImage>(GetOwner());
  copy->TakeSource(this);
  return copy;
}

void TVeskCustomImage::SpawnTrail() {
  // Both the interval and the lifetime must be positive. Elapsed time grows by kTickTime each
  // tick, added as unsigned so that it wraps instead of overflowing.
  if (BlurSpan <= 0 || BlurDelay <= 0) return;
  BlurElapsed = static_cast<int32_t>(static_cast<uint32_t>(BlurElapsed) + kTickTime);
  if (BlurElapsed < BlurSpan) return;
  BlurElapsed = 0;
  // A trail is left only when something has changed since the last snapshot; otherwise the
  // interval simply starts again.
  if (GetLeft() == TrailSnapshot.Left && GetTop() == TrailSnapshot.Top && GetIndex() == TrailSnapshot.Index &&
      GetFloatAngle() == TrailSnapshot.FloatAngle && GetFloatZoomX() == TrailSnapshot.FloatZoomX &&
      GetFloatZoomY() == TrailSnapshot.FloatZoomY && GetScrollX() == TrailSnapshot.ScrollX &&
      GetScrollY() == TrailSnapshot.ScrollY)
    return;
  TCustomDIBX* s = GetSurface();
  TVeskBaseList* scene = GetScene();
  // Without a picture or a scene no copy is made and the snapshot is not retaken, so the next due
  // tick compares against the same state.
  if (!s || s->IsEmpty() || !scene) return;
  TVeskCustomImage* copy = NewTrailCopy();
  // The copy gets a fresh unique name, the same parent and an order one lower. It also takes this
  // item's position, angle, scales, scroll, clip, flips, distances and offsets.
  copy->SetName(scene->MakeUniqueName(GetName()));
  copy->SetParent(GetParent());
  copy->SetOrder(Sat(int64_t{GetOrder()} - 1));
  copy->SetLeft(GetLeft());
  copy->SetTop(GetTop());
  copy->SetFloatAngle(GetFloatAngle());
  copy->SetFloatZoomX(GetFloatZoomX());
  copy->SetFloatZoomY(GetFloatZoomY());
  copy->SetScrollX(GetScrollX());
  copy->SetScrollY(GetScrollY());
  copy->SetClipLeft(GetClipLeft());
  copy->SetClipTop(GetClipTop());
  copy->SetClipWidth(GetClipWidth());
  copy->SetClipHeight(GetClipHeight());
  copy->SetFlipH(GetFlipH());
  copy->SetFlipV(GetFlipV());
  copy->SetDistanceX(GetDistanceX());
  copy->SetDistanceY(GetDistanceY());
  copy->SetOffsetX(GetOffsetX());
  copy->SetOffsetY(GetOffsetY());
  // The snapshot taken after the copy is what the next interval compares against.
  TakeTrailSnapshot();
}

// ---- surfaces ---------------------------------------------------------------------------

void TVeskCustomImage::ReleaseSurfaces() {
  // The own picture is freed and any outside surface forgotten, so GetSurface returns null until
  // CreateSurfaces runs; the mask is kept.
  Picture.reset();
  ExternalSurface = nullptr;
}

void TVeskCustomImage::CreateSurfaces() {
  auto p = std::make_unique<TDIBX>();
  // The new own picture starts at 1 by 1 pixels with 32 bits per pixel.
  p->SetSize(1, 1, 32);
  Picture = std::move(p);
  TVeskControl::CreateSurfaces();
}

// ---- record -------------------------------------------------------------------------------

void TVeskCustomImage::SaveToStream(TStream& stream) {
  // Always written in the newest layout, with extended-precision scales and angle; LoadFromStream
  // reads older layouts according to the version.
  TVeskControl::SaveToStream(stream);
  WriteStreamInteger(stream, Alpha);
  WriteStreamExtended(stream, FloatZoomX);
  WriteStreamExtended(stream, FloatAngle);
  WriteStreamByte(stream, AntiAlias ? 1 : 0);
  WriteStreamByte(stream, FlipH ? 1 : 0);
  WriteStreamByte(stream, FlipV ? 1 : 0);
  WriteStreamByte(stream, CaptureMask ? 1 : 0);
  WriteStreamExtended(stream, FloatZoomY);
  WriteStreamInteger(stream, BlurSpan);
  WriteStreamInteger(stream, BlurDelay);
  WriteStreamInteger(stream, CapMaskLevel);
}

void TVeskCustomImage::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  Alpha = ReadStreamInteger(stream);
  if (version >= 143) {
    FloatZoomX = ReadStreamExtended(stream);
    FloatAngle = ReadStreamExtended(stream);
    AntiAlias = ReadStreamByte(stream) != 0;
  } else {
    // Before version 143 the scale is in 256ths and the angle in 255ths of a turn, so 512 becomes
    // 2.0 and 64 about 1.577 radians. AntiAlias is absent from those records and stays unchanged.
    FloatZoomX = static_cast<long double>(ReadStreamInteger(stream)) / 256.0L;
    FloatAngle = static_cast<long double>(ReadStreamInteger(stream)) / 255.0L * kPi * 2.0L;
  }
  FlipH = ReadStreamByte(stream) != 0;
  FlipV = ReadStreamByte(stream) != 0;
  CaptureMask = ReadStreamByte(stream) != 0;
  // Records older than version 104 carry no vertical scale, so FloatZoomY keeps its current value;
  // the trail fields start at version 140.
  if (version >= 143)
    FloatZoomY = ReadStreamExtended(stream);
  else if (version >= 104)
    FloatZoomY = static_cast<long double>(ReadStreamInteger(stream)) / 256.0L;
  if (version >= 140) {
    BlurSpan = ReadStreamInteger(stream);
    BlurDelay = ReadStreamInteger(stream);
  }
  // Before version 144 the mask threshold falls back to 128.
  CapMaskLevel = version >= 144 ? ReadStreamInteger(stream) : 128;
}

}  // namespace vesk
