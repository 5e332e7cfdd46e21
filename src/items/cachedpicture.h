// One picture an item takes from the animation-file cache: the holder (not
// the item, whose other pictures may name the same file) is a user of the
// cached file while it holds it, and lets go exactly once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace vesk {

class TCustomDIBX;
class TQuibItem;
class TQuibItemFrame;

class TCachedPicture {
 public:
  TCachedPicture() = default;
  ~TCachedPicture() { Release(); }
  TCachedPicture(const TCachedPicture&) = delete;
  TCachedPicture& operator=(const TCachedPicture&) = delete;

  // Lets go of the held file, then takes the named one (no mask, no
  // trimming); an empty name or no running request leaves none held.
  // Decoder errors propagate with none held.
  void Take(const std::string& name);
  void Release();

  TQuibItem* Get() const { return item_; }
  // The first frame, or nullptr.
  TQuibItemFrame* Frame() const;
  // The file's size as decoded; 0 x 0 without one.
  int32_t Width() const;
  int32_t Height() const;
  // The first frame's mask value at (x, y) is at least level; true when the
  // frame has no mask.
  bool MaskHolds(int32_t x, int32_t y, int32_t level) const;

 private:
  TQuibItem* item_ = nullptr;
};

// Tiles srcRect of frame over dest as TQuibItemFrame::TileDraw does, but
// only over the part of dest inside the target's clip rectangle, so a huge
// rectangle costs no more than the visible one.
void TileDrawClipped(TQuibItemFrame* frame, TCustomDIBX* target, const TRect& dest, int32_t alpha, bool mirrorV,
                     bool mirrorH, int64_t offsetY, int64_t offsetX, const TRect& srcRect);

}  // namespace vesk
