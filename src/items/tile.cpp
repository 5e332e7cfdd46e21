/*
 * Implements the tile item. SetSource loads either an image list (.qib) or a motion (.vmx) and
 * selects frame 0. DrawPicture takes one of three paths: a pattern fill when copies touch, a loop
 * over the picture's RectList when they are spaced at zoom 1, and otherwise the canvas
 * tile-stretch routines. The screen position is the parent's screen origin minus the parent's
 * scroll. Save and load share one field order.
 */
#include "items/tile.h"

#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/blurtile.h"
#include "items/imagelist.h"
#include "platform/sysutils.h"
#include "scene/itemfactory.h"
#include "scene/motionlink.h"
#include "scene/scenemath.h"

namespace vesk {

using scenemath::Sat;

TVeskTile::TVeskTile() = default;

TVeskTile::~TVeskTile() {
  ExternalSurface = nullptr;
  ExternalMask = nullptr;
  list_.reset();
}

void TVeskTile::Create(TVeskObject* owner) {
  TVeskCustomImages::Create(owner);
  // list_ exists only after Create, which is why every use checks it for null.
  list_ = std::make_unique<TVeskImageList>();
}

uint8_t TVeskTile::GetCompoType() { return kind::Tile; }

void TVeskTile::SetSource(const std::string& name) {
  // An unchanged name returns early, so setting the same source again reloads nothing.
  if (name == source_) return;
  Invalidate();
  source_ = name;
  // Index, surfaces, list and motion are all cleared before loading, so an unknown extension
  // leaves the tile with no picture.
  SetIndex(-1);
  SetSurface(nullptr);
  if (Picture) Picture->ReleaseImage();
  SetSurface2(nullptr);
  if (list_) list_->Clear();
  if (Motion) {
    Motion->SetHost(nullptr);
    Motion.reset();
  }
  // The extension is compared in lower case, so ".QIB" also loads.
  const std::string ext = AnsiLowerCaseAscii(ExtractFileExt(name));
  if (ext == ".qib") {
    if (list_) list_->LoadFromCache(this, name, false);
  } else if (ext == ".vmx") {
    LoadMotion(name);
  }
  // Frame 0 is selected only when the list holds frames.
  if (list_ && list_->Count() > 0) SetIndex(0);
}

// Each generated setter skips unchanged values, so no redraw is requested for them.
#define VESK_TILE_SETTER(Setter, field) \
  void TVeskTile::Setter(int32_t v) {    \
    if (v == field) return;              \
    field = v;                           \
    Invalidate();                        \
  }
VESK_TILE_SETTER(SetScrollX, scrollX_)
VESK_TILE_SETTER(SetScrollY, scrollY_)
VESK_TILE_SETTER(SetDistanceX, distanceX_)
VESK_TILE_SETTER(SetDistanceY, distanceY_)
#undef VESK_TILE_SETTER

int32_t TVeskTile::TileAxis(bool h) {
  // The sum is taken in 64 bits and saturated. Example: parent screen left 100, parent scroll 30
  // and Left 10 give 80.
  const int64_t own = GetMotion() ? (h ? PlusX : PlusY) : (h ? Left : Top);
  if (!Parent) return Sat(own);
  return Sat((h ? int64_t{Parent->GetScreenLeft()} - Parent->GetScrollX()
                : int64_t{Parent->GetScreenTop()} - Parent->GetScrollY()) +
             own);
}

int32_t TVeskTile::GetScreenLeft() { return TileAxis(true); }
int32_t TVeskTile::GetScreenTop() { return TileAxis(false); }
int32_t TVeskTile::GetZoomedLeft() { return GetMotion() ? PlusX : Left; }
int32_t TVeskTile::GetZoomedTop() { return GetMotion() ? PlusY : Top; }

namespace {

// The first position of a row of copies from start by step that reaches
// past limit: copies wholly before it draw nothing.
int64_t FirstReaching(int64_t start, int64_t step, int64_t size, int64_t limit) {
  // Example: start -50, step 20, size 16, limit 0 gives skip (0+34)/20+1 = 2, so the result is
  // -10, whose copy ends at 6, past 0. A copy that ends exactly at limit is skipped. step must be
  // positive.
  if (start + size > limit) return start;
  const int64_t skip = (limit - (start + size)) / step + 1;
  return start + skip * step;
}

}  // namespace

void TVeskTile::DrawPicture() {
  TCustomDIBX* picture = GetSurface();
  TCustomDIBX* canvas = GetCanvas();
  // The negated comparison also rejects a NaN zoom.
  if (!picture || !canvas || Alpha < 1 || Width < 1 || Height < 1 || !(FloatZoomX > 0.0L) || !(FloatZoomY > 0.0L))
    return;
  TCustomDIBX* mask = GetSurface2();
  const int32_t pw = picture->GetWidth(), ph = picture->GetHeight();
  // A distance spaces the copies only when it is at least half the picture (integer division).
  // With pw 40, a distance of 20 spaces them, while 19 falls back to a step of pw.
  const bool spaceX = distanceX_ >= 1 && distanceX_ >= pw / 2;
  const bool spaceY = distanceY_ >= 1 && distanceY_ >= ph / 2;
  const int32_t stepX = spaceX ? distanceX_ : pw, stepY = spaceY ? distanceY_ : ph;
  const TRect dest = GetAbsoluteRect();
  const bool key = picture->ColorKey != -1;
  // The plain pattern fill is used only when unzoomed, with no color key, no mask and full alpha.
  if (!spaceX && !spaceY) {
    if (FloatZoomX == 1.0L && FloatZoomY == 1.0L && !key && !mask && Alpha == 255)
      canvas->PatternFillRect(dest, picture, scrollX_, scrollY_, FlipH, FlipV);
    else if (!mask)
      canvas->PatternFillRectZoom(dest, picture, FloatZoomX, FloatZoomY, scrollX_, scrollY_, key, FlipH, FlipV, Alpha);
    else
      canvas->PatternFillRectZoomMask(dest, picture, FloatZoomX, FloatZoomY, scrollX_, scrollY_, FlipH, FlipV, mask,
                                      Alpha);
    return;
  }
  // Guards the loops below and FirstReaching against a zero step from an empty picture.
  if (stepX < 1 || stepY < 1) return;
  if (!picture->RectList.empty() && FloatZoomX == 1.0L && FloatZoomY == 1.0L) {
    const TRect saved = canvas->GetClipRect();
    TRect clip;
    // Returns before the clip is touched, so nothing needs restoring.
    if (!IntersectRect(clip, saved, dest)) return;
    canvas->ClearClipRect();
    canvas->UnionClipRect(clip);
    // Maps the scroll into [0, step]: scroll 7 with step 20 gives 7, -7 gives 13, and -20 gives
    // 20. FirstReaching absorbs the extra step. Negation is done in 64 bits.
    auto phase = [](int32_t scroll, int32_t step) -> int64_t {
      return scroll >= 0 ? scroll % step : step - (-int64_t{scroll}) % step;
    };
    const int64_t phaseX = phase(scrollX_, stepX), phaseY = phase(scrollY_, stepY);
    for (const TRect& r : picture->RectList) {
      // Each rectangle is cut to the picture bounds, and empty ones are skipped.
      const TRect part{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, pw), std::min(r.Bottom, ph)};
      if (IsRectEmpty(part)) continue;
      const int64_t rw = part.Right - part.Left, rh = part.Bottom - part.Top;
      // With a flip, the rectangle's place inside the picture is mirrored, using ph - part.Bottom
      // instead of part.Top.
      int64_t y0 = (FlipV ? int64_t{dest.Top} + ph - part.Bottom : int64_t{dest.Top} + part.Top) - phaseY;
      int64_t x0 = (FlipH ? int64_t{dest.Left} + pw - part.Right : int64_t{dest.Left} + part.Left) - phaseX;
      y0 = FirstReaching(y0, stepY, rh, clip.Top);
      x0 = FirstReaching(x0, stepX, rw, clip.Left);
      // Rows and columns stop at the nearer of the dest edge and the clip edge.
      for (int64_t y = y0; y < dest.Bottom && y < clip.Bottom; y += stepY)
        for (int64_t x = x0; x < dest.Right && x < clip.Right; x += stepX)
          DrawPictureAlpha(canvas, static_cast<int32_t>(x), static_cast<int32_t>(y), picture, part, FlipH, FlipV, mask,
                           Alpha);
    }
    // Restores the caller's clip.
    canvas->ClearClipRect();
    canvas->UnionClipRect(saved);
    return;
  }
  // Used for spaced copies under zoom, or when RectList is empty. The mask variant takes no color
  // key.
  if (mask)
    canvas->TileStretchDrawMask(dest, stepX, stepY, FloatZoomX, FloatZoomY, picture, picture->GetBoundsRect(), mask,
                                FlipH, FlipV, Alpha, scrollX_, scrollY_);
  else
    canvas->TileStretchDraw(dest, stepX, stepY, FloatZoomX, FloatZoomY, picture, picture->GetBoundsRect(), key, FlipH,
                            FlipV, Alpha, scrollX_, scrollY_);
}

void TVeskTile::ReleaseSurfaces() {
  // The list's pictures are released or reloaded before the base class acts on its own surfaces.
  if (list_) list_->ReleasePictures();
  TVeskCustomImages::ReleaseSurfaces();
}

void TVeskTile::CreateSurfaces() {
  if (list_) list_->ReloadPictures();
  TVeskCustomImages::CreateSurfaces();
}

// The trail copy is a blur tile that takes over this tile's source.
TVeskCustomImage* TVeskTile::NewTrailCopy() {
  auto* copy = NewSceneItem<TVeskBlurTile>(GetOwner());
  copy->TakeSource(this);
  return copy;
}

void TVeskTile::ApplyFrame(TVeskObject* parent, TCustomDIBX* picture, TCustomDIBX* mask, TColor transColor,
                           int32_t order, int32_t distanceX, int32_t distanceY, bool flipH, bool flipV, int32_t left,
                           int32_t top, int32_t width, int32_t height, int32_t offsetX, int32_t offsetY,
                           long double zoomX, long double zoomY, int32_t alpha, int32_t scrollX, int32_t scrollY,
                           const TRect& clip, int32_t blurSpan, int32_t blurDelay) {
  SetWidth(width);
  SetHeight(height);
  // A null parent keeps the current one.
  if (parent) SetParent(parent);
  SetSurface(picture);
  SetSurface2(mask);
  Color = transColor;
  // The key is set on the surface installed just above. With no surface, no key is set.
  if (TCustomDIBX* s = GetSurface()) s->ColorKey = s->ColorToPixel(transColor);
  SetFloatZoomX(zoomX);
  SetFloatZoomY(zoomY);
  SetOrder(order);
  SetDistanceX(distanceX);
  SetDistanceY(distanceY);
  SetFlipH(flipH);
  SetFlipV(flipV);
  SetOffsetX(offsetX);
  SetOffsetY(offsetY);
  SetLeft(left);
  SetTop(top);
  SetAlpha(alpha);
  SetBlurSpan(blurSpan);
  SetBlurDelay(blurDelay);
  SetScrollX(scrollX);
  SetScrollY(scrollY);
  SetClipBounds(clip);
}

void TVeskTile::SaveToStream(TStream& stream) {
  TVeskCustomImages::SaveToStream(stream);
  WriteStreamInteger(stream, scrollX_);
  WriteStreamInteger(stream, scrollY_);
  WriteStreamString(stream, source_);
  WriteStreamString(stream, onIdle_);
  WriteStreamInteger(stream, distanceX_);
  WriteStreamInteger(stream, distanceY_);
}

void TVeskTile::LoadFromStream(TStream& stream, int32_t version) {
  TVeskCustomImages::LoadFromStream(stream, version);
  // The scrolls are stored directly without Invalidate. The source goes through SetSource so that
  // its frames load.
  scrollX_ = ReadStreamInteger(stream);
  scrollY_ = ReadStreamInteger(stream);
  SetSource(ReadStreamString(stream));
  onIdle_ = ReadStreamString(stream);
  distanceX_ = ReadStreamInteger(stream);
  distanceY_ = ReadStreamInteger(stream);
}

void RegisterTileItem() {
  RegisterItemKind(kind::Tile, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskTile>(scene); });
}

}  // namespace vesk
