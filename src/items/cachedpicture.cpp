/*
 * Holds one picture from the global animation-file cache. Take releases any held file before
 * asking the cache for the named one, registering this holder as its user. Release drops the
 * pointer and then removes the user. The size and mask accessors fall back to 0, nullptr or true
 * when nothing is held. TileDrawClipped clips the destination to the target and shifts the tiling
 * phase so the visible part matches a tiling of the whole rectangle.
 */
#include "items/cachedpicture.h"

#include <algorithm>

#include "imaging/dibx.h"
#include "items/quibcollection.h"

namespace vesk {

void TCachedPicture::Take(const std::string& name) {
  Release();
  if (name.empty() || !GlobalQuibCache) return;
  item_ = GlobalQuibCache->GetItem(this, name, false, false);
}

void TCachedPicture::Release() {
  if (!item_) return;
  TQuibItem* item = item_;
  // Cleared first, so a second Release, even one reached from RemoveUser, finds nothing to let go.
  item_ = nullptr;
  item->RemoveUser(this);
}

TQuibItemFrame* TCachedPicture::Frame() const { return item_ ? item_->GetFrame(0) : nullptr; }
int32_t TCachedPicture::Width() const { return item_ ? item_->GetWidth() : 0; }
int32_t TCachedPicture::Height() const { return item_ ? item_->GetHeight() : 0; }

bool TCachedPicture::MaskHolds(int32_t x, int32_t y, int32_t level) const {
  TQuibItemFrame* f = Frame();
  TCustomDIBX* mask = f ? f->GetMask() : nullptr;
  return !mask || mask->GetPixel(x, y) >= level;
}

namespace {

int64_t FloorMod(int64_t v, int64_t period) {
  // The remainder is lifted into 0..period-1. For example, -3 with period 10 gives -3 and then 7.
  const int64_t r = v % period;
  return r < 0 ? r + period : r;
}

}  // namespace

void TileDrawClipped(TQuibItemFrame* frame, TCustomDIBX* target, const TRect& dest, int32_t alpha, bool mirrorV,
                     bool mirrorH, int64_t offsetY, int64_t offsetX, const TRect& srcRect) {
  const int32_t sw = srcRect.Width(), sh = srcRect.Height();
  if (!frame || !target || sw <= 0 || sh <= 0) return;
  TRect part;
  if (!IntersectRect(part, dest, target->GetClipRect())) return;
  // The phase of the visible part: cut from the start of the tiling, or from
  // its end where the tiling runs mirrored.
  offsetX += mirrorH ? int64_t{dest.Right} - part.Right : int64_t{part.Left} - dest.Left;
  offsetY += mirrorV ? int64_t{dest.Bottom} - part.Bottom : int64_t{part.Top} - dest.Top;
  // Reducing the phase to within one tile makes it fit in 32 bits however large the offsets grew.
  frame->TileDraw(target, part, alpha, mirrorV, mirrorH, static_cast<int32_t>(FloorMod(offsetY, sh)),
                  static_cast<int32_t>(FloorMod(offsetX, sw)), srcRect);
}

}  // namespace vesk
