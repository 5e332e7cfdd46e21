// The tile track (kind 5): a tiled picture whose tiled area and scroll
// offset are animated too.
#pragma once

#include <cstdint>
#include <string>

#include "film/imagetrack.h"

namespace vesk {

// Adds to the image track a start and end tile size, a start and end scroll offset, a scroll mode
// per axis and a distance per axis; the inline setters store their values as given, with no range
// check.
class TTileFrameList : public TImageFrameList {
 public:
  explicit TTileFrameList(TFilmManager* film) : TImageFrameList(film) {}

  uint8_t GetKind() const override { return fkTile; }
  TFrameDescriptor GetDescriptor() const override {
    // The descriptor values are handed to MakeDescriptor as they stand and are not derived here.
    return MakeDescriptor(0x27FDF03Cu, 0x1FFFF800u, 0xC0000072u, 3);
  }
  // Also gives every tile size that is 0 the first cell's size.
  void SetSource(const std::string& name) override;
  void SaveToStream(TStream& stream, const std::string& folder) const override;
  void LoadFromStream(TStream& stream, const std::string& folder, int32_t version) override;

  int32_t GetStartTileWidth() const override;
  void SetStartTileWidth(int32_t v);
  int32_t GetStartTileHeight() const override;
  void SetStartTileHeight(int32_t v);
  // The end tile size is kept in endTile_, X as the width and Y as the height.
  int32_t GetEndTileWidth() const override { return endTile_.X; }
  void SetEndTileWidth(int32_t v) { endTile_.X = v; }
  int32_t GetEndTileHeight() const override { return endTile_.Y; }
  void SetEndTileHeight(int32_t v) { endTile_.Y = v; }
  TPoint GetStartScroll() const override;
  void SetStartScroll(TPoint v);
  TPoint GetEndScroll() const override { return endScroll_; }
  void SetEndScroll(TPoint v) { endScroll_ = v; }
  // Scroll modes are raw bytes, one per axis, and these accessors attach no meaning to them.
  uint8_t GetScrollModeX() const { return scrollModeX_; }
  void SetScrollModeX(uint8_t v) { scrollModeX_ = v; }
  uint8_t GetScrollModeY() const { return scrollModeY_; }
  void SetScrollModeY(uint8_t v) { scrollModeY_ = v; }
  int32_t GetDistanceX() const { return distance_.X; }
  void SetDistanceX(int32_t v) { distance_.X = v; }
  int32_t GetDistanceY() const { return distance_.Y; }
  void SetDistanceY(int32_t v) { distance_.Y = v; }

  // The tiled area and scroll at a step of the span.
  struct TTileState {
    int32_t Width, Height, ScrollX, ScrollY;
  };
  // Answers the width, height and scroll for one step as a value; being const, it changes nothing
  // in the track.
  TTileState ComputeTile(int32_t step) const;

 protected:
  // Overrides of the image track's hooks for applying a step's state and cell, and for creating
  // the scene item.
  void ApplyState(const TImageState& st, const TImageFrame& cell, int32_t step) override;
  TVeskObject* NewTargetItem(TVeskBaseList* scene, const std::string& name) override;

 private:
  // All points start at zero, so a new track has no tile size and no scroll until SetSource or the
  // setters fill them.
  TPoint startTile_{}, endTile_{};
  TPoint startScroll_{}, endScroll_{};
  uint8_t scrollModeX_ = 0, scrollModeY_ = 0;
  TPoint distance_{};
};

}  // namespace vesk
