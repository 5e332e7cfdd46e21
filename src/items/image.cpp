/*
 * Shows one picture: either one handed in frame by frame through ApplyFrame, or the first frame of
 * the animation file named by Source, taken from the animation-file cache. Setting Source or
 * Brightness, and rebuilding the surfaces without an external surface, all end in LoadPicture. It
 * copies fresh from the cache each time, so one darkening never stacks on an earlier one.
 */
#include "items/image.h"

#include <cmath>

#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/quibcollection.h"
#include "scene/scenemath.h"

namespace vesk {

using scenemath::RoundSat;


TVeskImage::TVeskImage() = default;

TVeskImage::~TVeskImage() { OwnMask.reset(); }

void TVeskImage::Create(TVeskObject* owner) {
  TVeskCustomImage::Create(owner);
  FloatAngle = 0.0L;
  brightness_ = 255;
}

void TVeskImage::SetSource(const std::string& name) {
  if (name == source_) return;
  source_ = name;
  LoadPicture();
}

void TVeskImage::SetBrightness(int32_t v) {
  // Clamped to 0..255, so 300 stores 255 and -5 stores 0; an unchanged value skips the reload.
  v = v < 0 ? 0 : v > 255 ? 255 : v;
  if (v == brightness_) return;
  brightness_ = v;
  LoadPicture();
}

void TVeskImage::LoadPicture() {
  // The old area is marked dirty here and the new one at the end, since the size may change in
  // between.
  Invalidate();
  if (!GlobalQuibCache || !Picture) return;
  TQuibItem* item = GlobalQuibCache->GetItem(this, source_, false, false);
  // Ends this item's use of the cached file when the function returns, after the frame has been
  // copied.
  struct TRelease {
    TQuibItem* item;
    const void* user;
    ~TRelease() { item->RemoveUser(user); }
  } release{item, this};
  Width = RoundSat(FloatZoomX * item->GetWidth());
  Height = RoundSat(FloatZoomY * item->GetHeight());
  // A file without frames leaves the picture as it is.
  if (TQuibItemFrame* first = item->GetFrame(0)) {
    Picture->CopyFrom(first->GetImage());
    Picture->ColorKey = first->GetImage()->ColorKey;
  }
  if (!Picture->IsEmpty() && brightness_ < 255) {
    // Brightness 200 subtracts 55 from each channel; brightness 0 subtracts 255 and leaves black.
    const int32_t c = 255 - brightness_;
    Picture->FillRectSub(Picture->GetBoundsRect(), Picture->ColorToPixel(c + c * 256 + c * 65536));
  }
  Invalidate();
}

void TVeskImage::CreateSurfaces() {
  TVeskCustomImage::CreateSurfaces();
  // Only an item without an external surface loads a picture of its own.
  if (!ExternalSurface) LoadPicture();
}

void TVeskImage::ApplyFrame(TVeskObject* parent, int32_t index, TCustomDIBX* picture, TCustomDIBX* mask,
                            TColor transColor, int32_t order, bool flipH, bool flipV, int32_t left, int32_t top,
                            int32_t offsetX, int32_t offsetY, long double zoomX, long double zoomY,
                            long double angle, int32_t alpha, const TRect& clip, int32_t blurSpan,
                            int32_t blurDelay, bool antiAlias) {
  // Width and height follow the given picture only at zoom 1; at other zooms they are left as they
  // are.
  if (FloatZoomX == 1.0L && picture) Width = picture->GetWidth();
  if (FloatZoomY == 1.0L && picture) Height = picture->GetHeight();
  if (parent) SetParent(parent);
  SetIndex(index);
  SetSurface(picture);
  SetSurface2(mask);
  Color = transColor;
  if (TCustomDIBX* s = GetSurface()) s->ColorKey = s->ColorToPixel(transColor);
  SetFloatZoomX(zoomX);
  SetFloatZoomY(zoomY);
  SetOrder(order);
  SetFlipH(flipH);
  SetFlipV(flipV);
  SetOffsetX(offsetX);
  SetOffsetY(offsetY);
  SetLeft(left);
  SetTop(top);
  SetFloatAngle(angle);
  SetAntiAlias(antiAlias);
  SetAlpha(alpha);
  SetBlurSpan(blurSpan);
  SetBlurDelay(blurDelay);
  SetClipBounds(clip);
}

void TVeskImage::SaveToStream(TStream& stream) {
  TVeskCustomImage::SaveToStream(stream);
  WriteStreamString(stream, source_);
  WriteStreamInteger(stream, brightness_);
}

void TVeskImage::LoadFromStream(TStream& stream, int32_t version) {
  TVeskCustomImage::LoadFromStream(stream, version);
  const std::string source = ReadStreamString(stream);
  const int32_t brightness = ReadStreamInteger(stream);
  // Both fields are read before either is applied. SetSource reloads with the old brightness, and
  // SetBrightness reloads again only if the value differs.
  SetSource(source);
  SetBrightness(brightness);
}

}  // namespace vesk
