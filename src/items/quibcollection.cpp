/*
 * Decodes media files named by cache keys into per-frame drawing surfaces and keeps them in a hash
 * collection keyed by file name plus option suffixes. GetItem builds the key with MakeKey, then
 * finds or adds the item; the item's SetName loads it. Loading runs SplitKey to recover the name
 * and options, ReadFrames to decode the file through the collection's file manager, and Load to
 * copy each decoded frame into a TQuibItemFrame. Items count their users, and when the last one
 * leaves the item joins the collection's unused list. AddUnused deletes the oldest unused items
 * while their bytes reach the budget, and GetItem takes a reused item back off that list.
 */
#include "items/quibcollection.h"

#include <algorithm>
#include <limits>

#include "base/vrfiles.h"
#include "formats/quibs.h"
#include "imaging/decoders.h"
#include "imaging/dib.h"
#include "imaging/dibsfc.h"
#include "imaging/dibx.h"
#include "platform/streams.h"

namespace vesk {

namespace {

// Options travel at the end of the key.
struct TKeyParts {
  std::string fileName;
  bool mask = false;
  bool trim = false;
};

TKeyParts SplitKey(const std::string& key) {
  TKeyParts parts;
  // Either option is found anywhere in the key, and the name loses two characters for each option
  // found, matching MakeKey's "?m" then "?t" at the end: "a.png?m?t" gives mask, trim and "a.png".
  parts.mask = key.find("?m") != std::string::npos;
  parts.trim = key.find("?t") != std::string::npos;
  size_t cut = (parts.mask ? 2 : 0) + (parts.trim ? 2 : 0);
  parts.fileName = key.substr(0, key.size() - std::min(cut, key.size()));
  return parts;
}

// A "BM" bitmap or a PNG is one 24-bit frame without a transparent colour,
// its pixels as a drawing surface would load them (a PNG's alpha dropped);
// anything else is a layered image.
void DecodeMedia(TStream& data, TQuibFrameList& list) {
  // A null result means the data is neither kind of picture; the stream is rewound before it is
  // parsed again as a layered image.
  std::unique_ptr<TDIB> decoded = DecodeBitmapPicture(data);
  if (!decoded) {
    data.SetPosition(0);
    list.LoadFromStream(data, false, false, false);
    return;
  }
  // An empty picture, as a layered image of no frames, shows nothing.
  if (decoded->GetEmpty()) return;
  TQuibFrame& frame = list.AddFrame();
  TDIBSurface& picture = frame.GetPicture();
  // The frame's picture takes the decoded size at 24 bits and the pixels are copied over it; the
  // single frame gets the shortest delay, 1.
  picture.SetSize(decoded->GetWidth(), decoded->GetHeight(), 24);
  picture.BitBlt(0, 0, picture.GetWidth(), picture.GetHeight(), *decoded, 0, 0);
  frame.Delay = 1;
}

// The file of the key decoded into list, masks built when the key asks;
// false, with nothing read, for a file the manager does not know.
bool ReadFrames(TVrFileManager& files, const TKeyParts& key, TQuibFrameList& list) {
  if (!files.FileExists(key.fileName)) return false;
  TMemoryStream data;
  files.OpenMediaFile(data, key.fileName);
  DecodeMedia(data, list);
  // Masks are built after decoding, over whatever frames the file gave.
  if (key.mask) list.BuildMasks(false);
  return true;
}

int64_t SurfaceBytes(TCustomDIBX& s) {
  // The product is taken in 64 bits: 30000 x 30000 at 4 bytes is 3.6e9, beyond int32.
  return int64_t{s.GetWidth()} * s.GetHeight() * BytesPerPixel(s.GetBitCount());
}

// Floor modulus: a negative offset starts as far into the period as a
// positive one would.
int32_t StartIn(int32_t offset, int32_t period) {
  // period must be positive, which TileDraw checks. Example: offset -3, period 10 gives r = -3,
  // then 7; offset 13 gives 3.
  int32_t r = offset % period;
  return r < 0 ? r + period : r;
}

}  // namespace

// ---- frame ----

TQuibItemFrame::TQuibItemFrame() { RecreateImage(); }
TQuibItemFrame::~TQuibItemFrame() = default;

TCustomDIBX* TQuibItemFrame::GetMask() const { return mask_.get(); }

void TQuibItemFrame::CreateMask() {
  if (!mask_) mask_ = std::make_unique<TDIBX>();
}

// The constructor calls this, so a frame always holds an image and GetImage does not return null
// for it.
void TQuibItemFrame::RecreateImage() {
  image_ = std::make_unique<TDIBX>();
  image_->SetSize(1, 1, kQuibSurfaceDepth);
}

void TQuibItemFrame::Draw(TCustomDIBX* target, int32_t x, int32_t y, const TRect& srcRect, bool mirrorV,
                          bool mirrorH, int32_t alpha) {
  if (!target) return;
  TCustomDIBX* image = image_.get();
  // With a mask, the mask decides transparency and the colour key is not used. The target calls
  // take mirrorH before mirrorV, the reverse of this method's order. Alpha 300 adds with 44.
  if (mask_) {
    if (alpha < 255)
      target->DrawAlphaMask(x, y, image, srcRect, mirrorH, mirrorV, mask_.get(), alpha);
    else if (alpha == 255)
      target->DrawMask(x, y, image, srcRect, mirrorH, mirrorV, mask_.get());
    else
      target->DrawAddMask(x, y, image, srcRect, mirrorH, mirrorV, mask_.get(), alpha - 256);
    return;
  }
  // ColorKey -1 means no transparent colour, so the image is drawn without keying.
  bool key = image->ColorKey != -1;
  if (alpha < 255)
    target->DrawAlpha(x, y, image, srcRect, key, mirrorH, mirrorV, alpha);
  else if (alpha == 255)
    target->Draw(x, y, image, srcRect, key, mirrorH, mirrorV);
  else
    target->DrawAdd(x, y, image, srcRect, key, mirrorH, mirrorV, alpha - 256);
}

void TQuibItemFrame::TileDraw(TCustomDIBX* target, const TRect& dest, int32_t alpha, bool mirrorV,
                              bool mirrorH, int32_t offsetY, int32_t offsetX, const TRect& srcRect) {
  const int32_t sw = srcRect.Width(), sh = srcRect.Height();
  if (!target || sw <= 0 || sh <= 0) return;
  // The first row starts startRow into the source and is sh - startRow tall; later rows start at
  // the source top, and each row is cut to what remains of dest. Example: sh 10, offsetY 3 and a
  // dest 25 tall give rows of 7, 10 and 8. Columns repeat this within each row, and 64-bit
  // positions keep y + h from overflowing.
  int32_t startRow = StartIn(offsetY, sh);
  for (int64_t y = dest.Top; y < dest.Bottom;) {
    const int32_t h = static_cast<int32_t>(std::min<int64_t>(sh - startRow, dest.Bottom - y));
    int32_t startCol = StartIn(offsetX, sw);
    for (int64_t x = dest.Left; x < dest.Right;) {
      const int32_t w = static_cast<int32_t>(std::min<int64_t>(sw - startCol, dest.Right - x));
      // Mirroring reflects each tile's place inside dest: with Left 0 and Right 25, a first tile
      // at x 0 of width 7 lands at 18. Flipping the pixels inside the tile is left to Draw.
      int64_t dx = mirrorH ? dest.Right - (x - dest.Left) - w : x;
      int64_t dy = mirrorV ? dest.Bottom - (y - dest.Top) - h : y;
      Draw(target, static_cast<int32_t>(dx), static_cast<int32_t>(dy),
           Bounds(srcRect.Left + startCol, srcRect.Top + startRow, w, h), mirrorV, mirrorH, alpha);
      x += w;
      startCol = 0;
    }
    y += h;
    startRow = 0;
  }
}

int64_t TQuibItemFrame::GetMemorySize() const {
  int64_t n = SurfaceBytes(*image_);
  if (mask_) n += SurfaceBytes(*mask_);
  return n;
}

// ---- item ----

TQuibItem::TQuibItem(THashCollection& collection) : THashCollectionItem(collection) {}
TQuibItem::~TQuibItem() = default;

TQuibCollection& TQuibItem::Owner() const { return static_cast<TQuibCollection&>(GetCollection()); }

void TQuibItem::AddUser(const void* user) {
  // A user is held once, however often it is added.
  if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void TQuibItem::RemoveUser(const void* user) {
  auto it = std::find(users_.begin(), users_.end(), user);
  // A user that never held the item must not put it on the unused list twice.
  if (it == users_.end()) return;
  users_.erase(it);
  // Only the step to zero users lists the item as unused.
  if (users_.empty()) Owner().AddUnused(this);
}

TQuibItemFrame* TQuibItem::GetFrame(int32_t index) const {
  if (index < 0 || index >= GetFrameCount()) return nullptr;
  return frames_[static_cast<size_t>(index)].get();
}

int64_t TQuibItem::GetMemorySize() const {
  int64_t n = 0;
  for (const auto& f : frames_) n += f->GetMemorySize();
  return n;
}

void TQuibItem::SetName(const std::string& key) {
  THashCollectionItem::SetName(key);
  // Setting the key reloads at once, so decoder and file errors are raised from here.
  Load();
}

void TQuibItem::Load() {
  // Frames and the total delay are reset first; width and height from an earlier load stay unless
  // a file with frames is read.
  frames_.clear();
  totalDelay_ = 0;
  TKeyParts key = SplitKey(GetName());
  TQuibFrameList list;
  if (!ReadFrames(Owner().GetFiles(), key, list)) {
    // A file the manager does not know gives one 8 x 8 frame filled with 0 and keyed on 0, so it
    // draws nothing. It still gets a mask when the key asks, and the total delay stays 0.
    auto frame = std::make_unique<TQuibItemFrame>();
    TCustomDIBX* image = frame->GetImage();
    image->SetSize(8, 8, kQuibSurfaceDepth);
    image->FillRect(image->GetBoundsRect(), 0);
    image->ColorKey = 0;
    if (key.mask) frame->CreateMask();
    frames_.push_back(std::move(frame));
    return;
  }
  // A file that decodes to no frames leaves the item with none.
  if (list.Count() == 0) return;
  width_ = list.GetFrame(0)->GetPicture().GetWidth();
  height_ = list.GetFrame(0)->GetPicture().GetHeight();
  int64_t total = 0;
  for (int32_t i = 0; i < list.Count(); ++i) {
    TQuibFrame& source = *list.GetFrame(i);
    frames_.push_back(std::make_unique<TQuibItemFrame>());
    TQuibItemFrame& frame = *frames_.back();
    if (key.trim) {
      TRect r;
      // TrimToContent reports in r where the kept content lies, and its top-left becomes the
      // frame's offset.
      source.TrimToContent(r);
      frame.OffsetX = r.Left;
      frame.OffsetY = r.Top;
    }
    TCustomDIBX& image = *frame.GetImage();
    source.CopyPictureTo(image);
    // The file's transparent colour becomes the image's pixel value for the colour key.
    image.ColorKey = image.ColorToPixel(source.TransRGB);
    // A mask is copied when the file has one or the key asks for masks, which ReadFrames has then
    // built.
    if (source.HasMask() || key.mask) {
      frame.CreateMask();
      source.CopyMaskTo(*frame.GetMask());
    }
    frame.TransColor = source.TransRGB;
    // A negative delay from a damaged file counts as the shortest one.
    frame.Delay = std::max(source.Delay, 1);
    total += frame.Delay;
  }
  // The sum runs in 64 bits and is capped at the int32 maximum.
  totalDelay_ = static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

void TQuibItem::Reload(bool recreate) {
  TKeyParts key = SplitKey(GetName());
  TQuibFrameList list;
  if (!ReadFrames(Owner().GetFiles(), key, list)) return;
  // The file may have changed since the load: only the frames held are redone.
  int32_t n = std::min(list.Count(), GetFrameCount());
  for (int32_t i = 0; i < n; ++i) {
    TQuibFrame& source = *list.GetFrame(i);
    TQuibItemFrame& frame = *frames_[static_cast<size_t>(i)];
    // Unless recreating, frames with a transparent colour and no mask are left as they are. No
    // frame's delay or transparent colour is rewritten here.
    if (source.TransRGB >= 0 && !source.HasMask() && !recreate) continue;
    frame.OffsetX = 0;
    frame.OffsetY = 0;
    // Offsets are reset, and trimming is skipped for frames that have both a mask and a
    // transparent colour.
    if (key.trim && !(source.HasMask() && source.TransRGB >= 0)) {
      TRect r;
      source.TrimToContent(r);
      frame.OffsetX = r.Left;
      frame.OffsetY = r.Top;
    }
    if (recreate) frame.RecreateImage();
    TCustomDIBX& image = *frame.GetImage();
    source.CopyPictureTo(image);
    image.ColorKey = image.ColorToPixel(source.TransRGB);
    if (source.HasMask() || key.mask) {
      frame.CreateMask();
      source.CopyMaskTo(*frame.GetMask());
    }
  }
}

void TQuibItem::ReleaseSurfaces() {
  // Only the images are released; masks keep their surfaces.
  for (auto& f : frames_) f->GetImage()->ReleaseSurface();
}

// ---- collection ----

TQuibCollection::TQuibCollection(TVrFileManager& files)
    : THashCollection(ItemClass<TQuibItem>()), files_(&files) {}

TQuibCollection::~TQuibCollection() {
  // The unused list is emptied before Clear deletes the items, so it holds no pointers to freed
  // items.
  unused_.clear();
  Clear();
}

std::string TQuibCollection::MakeKey(const std::string& fileName, bool withMask, bool trim) {
  // The suffix order must stay as SplitKey expects it: mask before trim.
  return fileName + (withMask ? "?m" : "") + (trim ? "?t" : "");
}

TQuibItem* TQuibCollection::Items(int32_t index) const { return static_cast<TQuibItem*>(THashCollection::GetItem(index)); }

TQuibItem* TQuibCollection::GetItem(const void* user, const std::string& fileName, bool withMask, bool trim) {
  std::string key = MakeKey(fileName, withMask, trim);
  int32_t index = IndexOf(key);
  TQuibItem* item;
  if (index >= 0) {
    item = Items(index);
  } else {
    // The new item is expected at index before, the end; if loading throws after the add, that
    // entry is deleted and the error rethrown.
    int32_t before = Count();
    try {
      item = static_cast<TQuibItem*>(Add(key));
    } catch (...) {
      // No half-loaded item stays under the key.
      if (Count() > before) Delete(before);
      throw;
    }
  }
  item->AddUser(user);
  // An item reused after its last user left comes off the unused list, so eviction cannot free it
  // while it is in use.
  ForgetUnused(item);
  return item;
}

void TQuibCollection::ForgetUnused(TQuibItem* item) {
  unused_.erase(std::remove(unused_.begin(), unused_.end(), item), unused_.end());
}

void TQuibCollection::AddUnused(TQuibItem* item) {
  unused_.push_back(item);
  // The loop always keeps the newest entry, so a single item over budget stays. Example: two
  // unused items of 3,000,000 bytes sum to 6,000,000, not below 5,760,001, so the older one is
  // deleted and the loop stops at one.
  while (unused_.size() >= 2 && GetUnusedBytes() >= kUnusedBudget) {
    TQuibItem* oldest = unused_.front();
    unused_.erase(unused_.begin());
    // Delete goes by the item's current index in the collection.
    Delete(oldest->GetIndex());
  }
}

int64_t TQuibCollection::GetUnusedBytes() const {
  int64_t n = 0;
  // Sizes are summed afresh on each call, so frames reloaded in place count as they are now.
  for (const TQuibItem* item : unused_) n += item->GetMemorySize();
  return n;
}

void TQuibCollection::ReleaseSurfaces() {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->ReleaseSurfaces();
}

void TQuibCollection::ReloadAll(bool recreate) {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->Reload(recreate);
}

// Null until a picture request sets it.
TQuibCollection* GlobalQuibCache = nullptr;

}  // namespace vesk
