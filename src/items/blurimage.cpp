#include "items/blurimage.h"

#include <cmath>

#include "imaging/dibx.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"

namespace vesk {

namespace {

std::unique_ptr<TCustomDIBX> CopyOf(TCustomDIBX* s) {
  auto copy = std::make_unique<TDIBX>();
  copy->CopyFrom(s);
  copy->ColorKey = s->ColorKey;
  return copy;
}
}  // namespace

TTrailCopyState::TTrailCopyState() = default;
TTrailCopyState::~TTrailCopyState() = default;

void TTrailCopyState::Take(TVeskCustomImage* source) {
  source_ = source;
  sourceMark_ = source->GetItemMark();
  TCustomDIBX* picture = source->GetSurface();
  if (picture && picture == source->GetOwnPicture())
    sharedPicture_ = CopyOf(picture);
  else
    borrowedPicture_ = picture;
  TCustomDIBX* mask = source->GetSurface2();
  if (mask && mask == source->GetOwnMask())
    sharedMask_ = CopyOf(mask);
  else
    borrowedMask_ = mask;
  const int32_t alpha = source->GetAlpha();
  startAlpha_ = static_cast<int32_t>((static_cast<uint32_t>(alpha) & ~255u) + static_cast<uint32_t>(alpha % 256 / 2));
  lifetime_ = source->GetBlurDelay();
  age_ = 0;
}

TVeskObject* TTrailCopyState::Source(TVeskObject* copy) const {
  TVeskBaseList* scene = copy->GetScene();
  return source_ && scene && scene->HoldsItem(source_, sourceMark_) ? source_ : nullptr;
}

TCustomDIBX* TTrailCopyState::Surface(TVeskObject* copy) const {
  if (sharedPicture_) return sharedPicture_.get();
  return Source(copy) ? borrowedPicture_ : nullptr;
}

TCustomDIBX* TTrailCopyState::Mask(TVeskObject* copy) const {
  if (sharedMask_) return sharedMask_.get();
  return Source(copy) ? borrowedMask_ : nullptr;
}

bool TTrailCopyState::Age(TVeskObject* copy) {
  age_ = static_cast<int32_t>(static_cast<uint32_t>(age_) + kTickTime);
  if (age_ >= lifetime_) return true;
  const long double fade = static_cast<long double>(age_) / lifetime_ * (startAlpha_ % 256);
  copy->SetAlpha(startAlpha_ - static_cast<int32_t>(std::nearbyint(fade)));
  return false;
}

void TTrailCopyState::Forget() {
  sharedPicture_.reset();
  sharedMask_.reset();
  borrowedPicture_ = borrowedMask_ = nullptr;
  source_ = nullptr;
}

void InvalidateTrailCopy(TVeskCustomImage& copy) {
  if (!copy.GetVisible()) return;
  TVeskBase* b = copy.GetBase();
  if (!b) return;
  TRect r;
  if (copy.GetAngle() % 360 != 0) {
    TCustomDIBX* s = copy.GetSurface();
    copy.GetRotatedBounds(TRect{0, 0, s ? s->GetWidth() : 0, s ? s->GetHeight() : 0}, r);
  } else {
    r = copy.GetAbsoluteRect();
  }
  if (TVeskObject* p = copy.GetParent(); p && !p->IntersectBounds(r)) return;
  const TRect clip = copy.GetClipRect();
  if (!IsRectEmpty(clip) && !TVeskObject::ClipRect(r, clip)) return;
  copy.InvalidateRect(r);
  b->AddDirtyRect(r);
}

TVeskBlurImage::~TVeskBlurImage() = default;

}  // namespace vesk
