// The wave item (kind 19): a container whose children are drawn with every
// row shifted sideways along a travelling sine wave, through a wave
// surface laid over the base's surface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scene/veskcontrol.h"

namespace vesk {

class TDIBXWave;

class TVeskWave : public TVeskControl {
 public:
  // Rows of the offset table: far beyond any screen, and a record's height
  // cannot make the table take gigabytes (rows past it are not drawn).
  static constexpr int32_t kMaxRows = 1 << 16;

  TVeskWave();
  ~TVeskWave() override;

  void Create(TVeskObject* owner) override;

  TCustomDIBX* GetCanvas() override;
  uint8_t GetCompoType() override;
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  bool GetPlaying() override;
  void SetLeft(int32_t v) override;
  void SetTop(int32_t v) override;
  void SetWidth(int32_t v) override;
  void SetHeight(int32_t v) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  // The period: milliseconds for the wave to travel one full period.
  int32_t GetDelay() override { return period_; }
  void SetDelay(int32_t v) override;
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  int32_t GetAmp() override { return amplitude_; }
  void SetAmp(int32_t v) override { amplitude_ = v; }
  int32_t GetWaveLen() override { return waveLength_; }
  void SetWaveLen(int32_t v) override;

  void Invalidate() override;
  void Draw() override;
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  // Widens the caller's rectangle by the amplitude: a child's pixels move
  // that far either way.
  void InvalidateRect(TRect& r) override;

  TDIBXWave* WaveSurface() const { return wave_.get(); }
  int32_t GetPhase() const { return phase_; }
  int32_t GetTimeRemainder() const { return remainder_; }

 private:
  void SizeSurface();
  void PlaceSurface();

  std::unique_ptr<TDIBXWave> wave_;
  int32_t amplitude_ = 10;
  int32_t waveLength_ = 200;
  int32_t phase_ = 0;
  int32_t remainder_ = 0;
  int32_t period_ = 2000;
  std::string onIdle_;
  bool paused_ = false;
};

void RegisterWaveItem();

}  // namespace vesk
