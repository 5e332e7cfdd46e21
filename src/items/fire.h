// The fire item (kind 6): flames burnt on an 8-bit work surface, one step
// every 40 ms of scene time, and added to the scene through a fixed fire
// palette.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "scene/veskcontrol.h"

namespace vesk {

class TDIBX;

// The fire palette as 0x00RRGGBB pixels and as 5-6-5 pixels.
std::span<const int32_t, 256> FirePalette32();
std::span<const int32_t, 256> FirePalette16();

class TVeskFire : public TVeskControl {
 public:
  // Milliseconds of scene time per burning step.
  static constexpr int32_t kStepTime = 40;
  // Index the bottom rows are fed with, and the surface's colour key.
  static constexpr uint8_t kFeedIndex = 254;
  static constexpr uint8_t kColdIndex = 16;

  TVeskFire();
  ~TVeskFire() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  bool GetPlaying() override;
  void SetWidth(int32_t) override {}
  void SetHeight(int32_t) override {}
  int32_t GetOrigWidth() override { return surfaceWidth_; }
  int32_t GetOrigHeight() override { return surfaceHeight_; }
  void SetOrigWidth(int32_t v) override;
  void SetOrigHeight(int32_t v) override;
  int32_t GetZoomX() override;
  int32_t GetZoomY() override;
  void SetZoomX(int32_t v) override;
  void SetZoomY(int32_t v) override;
  long double GetFloatZoomX() override { return zoomX_; }
  long double GetFloatZoomY() override { return zoomY_; }
  void SetFloatZoomX(long double v) override;
  void SetFloatZoomY(long double v) override;
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  int32_t GetPower() override { return power_; }
  void SetPower(int32_t p) override;

  void Draw() override;
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  // One burning step of the work surface (the tick runs it every 40 ms).
  void BurnStep();
  // Rebuilds the heat table for the divisor (not above 0: 0.0001).
  void BuildHeatTable(double divisor);

  const std::array<uint8_t, 1024>& HeatTable() const { return heat_; }
  double GetDecayDivisor() const { return divisor_; }
  TDIBX* WorkSurface() const { return work_.get(); }
  // 0 while the work surface waits to be rebuilt, 1 burning.
  int32_t GetState() const { return state_; }

 private:
  void BuildWorkState();
  void FillFloorMap();
  void UpdateWidth();
  void UpdateHeight();

  int32_t power_ = 1;
  int32_t surfaceWidth_ = 0, surfaceHeight_ = 0;
  long double zoomX_ = 0.0L, zoomY_ = 0.0L;
  std::unique_ptr<TDIBX> work_;
  std::vector<uint8_t> noise_;
  std::vector<uint8_t> columnIndex_, rowIndex_;
  // The floor map, entered at heat - noise + 8: heat minus noise is at
  // least -8 whatever the surface holds, so no lookup leaves it.
  std::array<uint8_t, 256 + 8> floor_{};
  std::array<uint8_t, 1024> heat_{};
  // floor map[heat table[s] - n] at s << 4 | n: one lookup a pixel in the
  // step; rebuilt when the heat table has changed.
  std::vector<uint8_t> burn_;
  bool burnStale_ = true;
  double divisor_ = 4.5;
  int32_t noiseColumn_ = 0, noiseRow_ = 0;
  int32_t state_ = 0;
  std::string onIdle_;
  bool paused_ = false;
  int32_t timeAccumulator_ = 0;
};

void RegisterFireItem();

}  // namespace vesk
