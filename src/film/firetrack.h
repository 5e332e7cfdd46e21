// The fire track (kind 7): a fire item's place, surface size, zoom, power
// and clip, eased from start to end values. A chain of fire tracks drives
// the one fire item of its first track, so the flames carry on from track
// to track.
#pragma once

#include <cstdint>
#include <string>

#include "film/frms.h"

namespace vesk {

class TFireFrameList : public TRectFrameList {
 public:
  explicit TFireFrameList(TFilmManager* film);

  uint8_t GetKind() const override { return fkFire; }
  TFrameDescriptor GetDescriptor() const override;
  bool ApplyFrame(int32_t n) override;
  void SaveToStream(TStream& stream, const std::string& folder) const override;
  void LoadFromStream(TStream& stream, const std::string& folder, int32_t version) override;

  // The first fire track of the chain (itself when not chained to one).
  TFireFrameList* ChainHead();
  const TFireFrameList* ChainHead() const;
  // The chain head's fire item; a chained track gives up any item of its own.
  TVeskObject* GetFireItem();
  // The chain head's fire item, made on first use (none without a scene).
  TVeskObject* CreateTarget();

  long double GetStartZoomX() const override;
  void SetStartZoomX(long double v) override;
  long double GetEndZoomX() const override { return endZoomX_; }
  void SetEndZoomX(long double v) override { endZoomX_ = v; }
  long double GetStartZoomY() const override;
  void SetStartZoomY(long double v) override;
  long double GetEndZoomY() const override { return endZoomY_; }
  void SetEndZoomY(long double v) override { endZoomY_ = v; }
  uint8_t GetZoomModeX() const { return zoomModeX_; }
  void SetZoomModeX(uint8_t v) { zoomModeX_ = v; }
  uint8_t GetZoomModeY() const { return zoomModeY_; }
  void SetZoomModeY(uint8_t v) { zoomModeY_ = v; }
  int32_t GetPower() const { return power_; }
  void SetPower(int32_t v) { power_ = v; }

  // The values the fire item gets at a step of the span.
  struct TFireState {
    int32_t X, Y, Width, Height;
    long double ZoomX, ZoomY;
    TRect Clip;  // left, top, width, height packed as Left/Top/Right/Bottom
  };
  TFireState ComputeState(int32_t step) const;

 private:
  long double startZoomX_ = 4.0L, startZoomY_ = 4.0L, endZoomX_ = 4.0L, endZoomY_ = 4.0L;
  uint8_t zoomModeX_ = 0, zoomModeY_ = 0;
  int32_t power_ = 100;
};

}  // namespace vesk
