// The animated picture of an item: the frames of one cached animation file,
// each with its display time, the current frame and the time left on it.
// The owner advances it once per tick and draws the current frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vesk {

class TCustomDIBX;
class TDIBX;
class TQuibItem;
class TQuibItemFrame;
class TVeskObject;

// One frame: the cached frame, and a brightened or darkened copy of its
// picture while a brightness is set.
class TVeskImageData {
 public:
  explicit TVeskImageData(TQuibItemFrame* frame) : frame_(frame) {}
  ~TVeskImageData();
  TVeskImageData(const TVeskImageData&) = delete;
  TVeskImageData& operator=(const TVeskImageData&) = delete;

  // The tinted copy while a brightness is set, else the cached picture.
  TCustomDIBX* GetPicture() const;
  int32_t GetDelay() const;
  TCustomDIBX* GetMask() const;
  TColor GetTransColor() const;
  int32_t GetBrightness() const { return brightness_; }
  // > 0 brightens, < 0 darkens every channel by the amount; 0 shows the
  // cached picture.
  void SetBrightness(int32_t level);
  // Rebuilds the tinted copy (after ReleasePicture).
  void Reload();
  void ReleasePicture();
  TQuibItemFrame* GetFrame() const { return frame_; }

  // Fills rect of dest with the picture repeated from the origin.
  void Draw(TCustomDIBX* dest, const TRect& rect, int32_t originX, int32_t originY, int32_t alpha);
  // Part src of the picture at (x, y) with the item's alpha and flips.
  void DrawAt(TVeskObject* item, int32_t x, int32_t y, const TRect& src);
  // The picture in the item's place with its alpha, scales, angle and flips.
  void DrawForItem(TVeskObject* item);

 private:
  std::unique_ptr<TDIBX> picture_;
  int32_t brightness_ = 0;
  TQuibItemFrame* frame_;
};

// dest := source brightened (level > 0) or darkened (< 0) by the level on
// every channel; with keyed set the colour key follows the tint.
void TintPicture(TCustomDIBX& dest, TCustomDIBX& source, int32_t level, bool keyed);
// A picture in the item's place with its alpha, scales, angle and flips.
void DrawPictureForItem(TVeskObject* item, TCustomDIBX* picture, TCustomDIBX* mask);

class TVeskImageList {
 public:
  TVeskImageList() = default;
  ~TVeskImageList();
  TVeskImageList(const TVeskImageList&) = delete;
  TVeskImageList& operator=(const TVeskImageList&) = delete;

  // Frees the frames and ends the use of the cached file.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // None outside 0..Count-1.
  TVeskImageData* GetItem(int32_t index) const;
  void Add(std::unique_ptr<TVeskImageData> item) { items_.push_back(std::move(item)); }
  // The frames of a file from the request's animation-file cache; user
  // becomes one of the file's users until Clear.
  void LoadFromCache(const void* user, const std::string& name, bool withMask);
  int32_t GetIndex() const { return index_; }
  void SetIndex(int32_t index);
  int32_t GetTimeLeft() const { return timeLeft_; }
  void SetTimeLeft(int32_t ms) { timeLeft_ = ms; }
  // One tick; true when the current frame changed.
  bool AdvanceFrame();
  void ReleasePictures();
  void ReloadPictures();
  TQuibItem* GetCacheItem() const { return cacheItem_; }

 private:
  std::vector<std::unique_ptr<TVeskImageData>> items_;
  int32_t index_ = 0;
  int32_t timeLeft_ = 0;
  TQuibItem* cacheItem_ = nullptr;
  const void* cacheUser_ = nullptr;
};

}  // namespace vesk
