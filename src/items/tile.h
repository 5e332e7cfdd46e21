// The tile item (kind 20): fills its rectangle with copies of a picture
// (the current frame of an animation file or a motion), scrolled, spaced
// apart, mirrored, zoomed and blended; its frames always repeat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "items/customimages.h"

namespace vesk {

class TVeskTile : public TVeskCustomImages {
 public:
  TVeskTile();
  ~TVeskTile() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  bool GetRepeat() override { return true; }
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  int32_t GetScrollX() override { return scrollX_; }
  void SetScrollX(int32_t v) override;
  int32_t GetScrollY() override { return scrollY_; }
  void SetScrollY(int32_t v) override;
  int32_t GetDistanceX() override { return distanceX_; }
  void SetDistanceX(int32_t v) override;
  int32_t GetDistanceY() override { return distanceY_; }
  void SetDistanceY(int32_t v) override;
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  int32_t GetScreenLeft() override;
  int32_t GetScreenTop() override;
  int32_t GetZoomedLeft() override;
  int32_t GetZoomedTop() override;
  // Frame changes never resize the tile.
  bool HasNoMotion() override { return false; }
  void DrawPicture() override;
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  TVeskImageList* GetCurrentList() override { return list_.get(); }

  // One key frame of the tile track, set in one go.
  void ApplyFrame(TVeskObject* parent, TCustomDIBX* picture, TCustomDIBX* mask, TColor transColor, int32_t order,
                  int32_t distanceX, int32_t distanceY, bool flipH, bool flipV, int32_t left, int32_t top,
                  int32_t width, int32_t height, int32_t offsetX, int32_t offsetY, long double zoomX,
                  long double zoomY, int32_t alpha, int32_t scrollX, int32_t scrollY, const TRect& clip,
                  int32_t blurSpan, int32_t blurDelay);

 protected:
  TVeskCustomImage* NewTrailCopy() override;
  // Screen position along one axis (no zoom, no offsets).
  int32_t TileAxis(bool horizontal);

 private:
  std::unique_ptr<TVeskImageList> list_;
  std::string source_;
  int32_t scrollX_ = 0, scrollY_ = 0;
  std::string onIdle_;
  int32_t distanceX_ = 0, distanceY_ = 0;
};

void RegisterTileItem();

}  // namespace vesk
