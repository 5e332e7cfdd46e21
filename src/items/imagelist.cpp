/*
 * Holds the frames of one cached animation file and steps through them. Each TVeskImageData wraps
 * one cached frame and can keep a brightened or darkened copy of its picture. TVeskImageList owns
 * those frames, registers its user with the cached file, and counts down the current frame's time
 * on each AdvanceFrame call. Drawing goes through DrawPictureForItem, which picks a rotated, plain
 * or stretched draw from the item's angle and size. ReleasePictures and ReloadPictures drop and
 * rebuild the tinted copies when surfaces are recreated.
 */
#include "items/imagelist.h"

#include <cmath>

#include "imaging/dibx.h"
#include "items/customimage.h"
#include "items/quibcollection.h"
#include "scene/scenemath.h"
#include "scene/veskobject.h"

namespace vesk {

using scenemath::kTurn;

namespace {

// True when the angle is not a whole multiple of kTurn, so any remainder picks the rotated draw.
bool Turned(long double angle) { return angle - std::trunc(angle / kTurn) * kTurn != 0.0L; }
}  // namespace

// ---- TVeskImageData -----------------------------------------------------------

TVeskImageData::~TVeskImageData() = default;

TCustomDIBX* TVeskImageData::GetPicture() const {
  // A level of 0 ignores any copy left over from an earlier tint. After ReleasePicture with a
  // level set, this gives no picture until Reload.
  if (brightness_ != 0) return picture_.get();
  return frame_ ? frame_->GetImage() : nullptr;
}

// A frame-less entry lasts 1 ms, and its transparent colour -1 means none.
int32_t TVeskImageData::GetDelay() const { return frame_ ? frame_->Delay : 1; }
TCustomDIBX* TVeskImageData::GetMask() const { return frame_ ? frame_->GetMask() : nullptr; }
TColor TVeskImageData::GetTransColor() const { return frame_ ? frame_->TransColor : -1; }

void TVeskImageData::SetBrightness(int32_t level) {
  if (level == brightness_) return;
  brightness_ = level;
  // Going back to 0 keeps the copy, so a later non-zero level reuses its buffer.
  if (level == 0) return;
  TCustomDIBX* cached = frame_ ? frame_->GetImage() : nullptr;
  if (!cached) return;
  if (!picture_) {
    picture_ = std::make_unique<TDIBX>();
    picture_->SetSize(cached->GetWidth(), cached->GetHeight(), cached->GetBitCount());
  }
  TintPicture(*picture_, *cached, level, GetTransColor() >= 0);
}

void TintPicture(TCustomDIBX& dest, TCustomDIBX& source, int32_t level, bool keyed) {
  TCustomDIBX* cached = &source;
  TCustomDIBX* picture = &dest;
  if (picture->GetWidth() != cached->GetWidth() || picture->GetHeight() != cached->GetHeight() ||
      picture->GetBitCount() != cached->GetBitCount())
    picture->SetSize(cached->GetWidth(), cached->GetHeight(), cached->GetBitCount());
  // The amount is the level's size, capped at 255: -300 darkens by 255, and 40 brightens by 40.
  const int32_t c = level < 0 ? (level < -255 ? 255 : -level) : (level > 255 ? 255 : level);
  const int32_t grey = picture->ColorToPixel(c + c * 256 + c * 65536);
  auto tint = [&](const TRect& r) {
    if (level < 0)
      picture->FillRectSub(r, grey);
    else
      picture->FillRectAdd(r, grey);
  };
  // The key is tinted through pixel (0,0) with the same fill as the picture. Pixels in the
  // source's key colour therefore still match the copy's key after the tint.
  if (keyed && !picture->IsEmpty()) {
    // The key follows the tint, so the copy stays transparent where the
    // source is.
    picture->SetPixel(0, 0, cached->ColorKey);
    tint(TRect{0, 0, 1, 1});
    picture->ColorKey = picture->GetPixel(0, 0);
  } else {
    picture->ColorKey = -1;
  }
  // CopyFrom may replace the key, so the tinted key is saved and put back before the whole picture
  // is tinted.
  const int32_t key = picture->ColorKey;
  picture->CopyFrom(cached);
  picture->ColorKey = key;
  tint(picture->GetBoundsRect());
}

void TVeskImageData::Reload() {
  const int32_t level = brightness_;
  if (level == 0) return;
  // Zeroing the level first stops SetBrightness from returning early on an unchanged value, so the
  // copy is rebuilt.
  brightness_ = 0;
  SetBrightness(level);
}

void TVeskImageData::ReleasePicture() { picture_.reset(); }

void TVeskImageData::Draw(TCustomDIBX* dest, const TRect& rect, int32_t originX, int32_t originY, int32_t alpha) {
  TCustomDIBX* picture = GetPicture();
  if (!dest || !picture) return;
  TCustomDIBX* mask = GetMask();
  // A mask forces the masked draw. An opaque picture without a key uses the plain fill. Anything
  // else uses the 1:1 zoom fill with the key and alpha.
  if (mask)
    dest->PatternFillRectZoomMask(rect, picture, 1.0L, 1.0L, originX, originY, false, false, mask, alpha);
  else if (alpha == 255 && picture->ColorKey == -1)
    dest->PatternFillRect(rect, picture, originX, originY, false, false);
  else
    dest->PatternFillRectZoom(rect, picture, 1.0L, 1.0L, originX, originY, picture->ColorKey != -1, false, false,
                              alpha);
}

void TVeskImageData::DrawAt(TVeskObject* item, int32_t x, int32_t y, const TRect& src) {
  TCustomDIBX* picture = GetPicture();
  TCustomDIBX* canvas = item->GetCanvas();
  const int32_t alpha = item->GetAlpha();
  // Alpha outside 1..511 draws nothing.
  if (!picture || !canvas || alpha <= 0 || alpha >= 512) return;
  DrawPictureAlpha(canvas, x, y, picture, src, item->GetFlipH(), item->GetFlipV(), GetMask(), alpha);
}

void TVeskImageData::DrawForItem(TVeskObject* item) { DrawPictureForItem(item, GetPicture(), GetMask()); }

void DrawPictureForItem(TVeskObject* item, TCustomDIBX* picture, TCustomDIBX* mask) {
  TCustomDIBX* canvas = item->GetCanvas();
  const int32_t alpha = item->GetAlpha();
  if (!picture || !canvas || alpha <= 0 || alpha >= 512) return;
  const bool fh = item->GetFlipH(), fv = item->GetFlipV();
  const long double zx = item->GetFloatZoomX(), zy = item->GetFloatZoomY(), angle = item->GetFloatAngle();
  const TRect bounds = picture->GetBoundsRect();
  if (Turned(angle)) {
    TPoint q{item->GetOffsetX(), item->GetOffsetY()};
    // The pivot is the item's offset, mirrored with the flips: on a 50-pixel-wide picture flipped
    // horizontally, offset 10 becomes 39.
    if (fh) q.X = picture->GetWidth() - 1 - q.X;
    if (fv) q.Y = picture->GetHeight() - 1 - q.Y;
    // The position is summed in 64 bits from the item's left/top and the parent's screen position
    // less its scroll.
    int64_t px = item->GetLeft(), py = item->GetTop();
    if (TVeskObject* parent = item->GetParent()) {
      px += int64_t{parent->GetScreenLeft()} - parent->GetScrollX();
      py += int64_t{parent->GetScreenTop()} - parent->GetScrollY();
    }
    RotatePictureAlpha(canvas, TPoint{static_cast<int32_t>(px), static_cast<int32_t>(py)}, q, zx, zy, picture, angle, fh,
                       fv, mask, alpha);
    return;
  }
  // An unturned picture at its own size is copied as it is; any other size is stretched to the
  // item's absolute rect.
  if (item->GetWidth() == picture->GetWidth() && item->GetHeight() == picture->GetHeight()) {
    DrawPictureAlpha(canvas, item->GetScreenLeft(), item->GetScreenTop(), picture, bounds, fh, fv, mask, alpha);
    return;
  }
  StretchPictureAlpha(canvas, item->GetAbsoluteRect(), picture, fh, fv, mask, alpha);
}

// ---- TVeskImageList ---------------------------------------------------------------

TVeskImageList::~TVeskImageList() { Clear(); }

void TVeskImageList::Clear() {
  // The frames point into the cached file, so they are freed before this list stops being one of
  // its users.
  items_.clear();
  if (cacheItem_) {
    TQuibItem* item = cacheItem_;
    cacheItem_ = nullptr;
    item->RemoveUser(cacheUser_);
  }
  cacheUser_ = nullptr;
}

TVeskImageData* TVeskImageList::GetItem(int32_t index) const {
  return index < 0 || index >= Count() ? nullptr : items_[static_cast<size_t>(index)].get();
}

void TVeskImageList::LoadFromCache(const void* user, const std::string& name, bool withMask) {
  Clear();
  cacheUser_ = user;
  if (!GlobalQuibCache) return;
  cacheItem_ = GlobalQuibCache->GetItem(user, name, withMask, false);
  // Each cached frame becomes one entry, in file order.
  for (int32_t i = 0; i < cacheItem_->GetFrameCount(); ++i)
    items_.push_back(std::make_unique<TVeskImageData>(cacheItem_->GetFrame(i)));
  index_ = 0;
  // The first frame gets its delay plus 1, matching SetIndex.
  if (!items_.empty()) timeLeft_ = items_[0]->GetDelay() + 1;
}

void TVeskImageList::SetIndex(int32_t index) {
  // Indexes above the range are clamped: with 3 frames, 7 becomes 2. A negative index is kept and
  // leaves the time as it was; an empty list gives -1.
  index_ = index >= Count() ? Count() - 1 : index;
  if (index_ >= 0) timeLeft_ = items_[static_cast<size_t>(index_)]->GetDelay() + 1;
}

bool TVeskImageList::AdvanceFrame() {
  const int32_t count = Count();
  // A single frame or none never changes.
  if (count < 2) return false;
  timeLeft_ -= kTickTime;
  if (timeLeft_ > 0) return false;
  // A tick longer than a frame can pass several frames. For example, from -5 a frame of 3 leaves
  // -2 and a frame of 10 leaves 8. Reaching frame 0 again drops the debt and gives that frame its
  // full delay.
  while (timeLeft_ < 1) {
    // An index set out of range starts the cycle again.
    index_ = index_ < 0 || index_ >= count ? 0 : (index_ + 1) % count;
    bool wrapped = false;
    if (index_ == 0) {
      timeLeft_ = 0;
      wrapped = true;
    }
    timeLeft_ += items_[static_cast<size_t>(index_)]->GetDelay();
    if (wrapped) break;
  }
  return true;
}

void TVeskImageList::ReleasePictures() {
  // Only the tinted copies are freed; the frames and their cache entries stay.
  for (auto& item : items_) item->ReleasePicture();
}

void TVeskImageList::ReloadPictures() {
  for (auto& item : items_) item->Reload();
}

}  // namespace vesk
