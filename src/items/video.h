// The video item: a picture item that holds a video's playback settings,
// saves and loads them with the film and answers its properties. No video
// is decoded and nothing is drawn.
#pragma once

#include <cstdint>
#include <string>

#include "items/customimage.h"

namespace vesk {

class TVeskVideo : public TVeskCustomImage {
 public:
  uint8_t GetCompoType() override;
  bool GetAutoScrap() override { return autoScrap_; }
  void SetAutoScrap(bool v) override { autoScrap_ = v; }
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  int32_t GetDelay() override { return delay_; }
  void SetDelay(int32_t v) override { delay_ = v; }
  bool GetRepeat() override { return loop_; }  // the loop flag
  void SetRepeat(bool v) override { loop_ = v; }
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  bool GetRewindOnLoad() override { return rewindOnLoad_; }
  void SetRewindOnLoad(bool v) override { rewindOnLoad_ = v; }
  bool GetMuteOnLoad() override { return muteOnLoad_; }
  void SetMuteOnLoad(bool v) override { muteOnLoad_ = v; }
  int32_t GetVolume() override { return volume_; }
  void SetVolume(int32_t v) override { volume_ = v; }
  int32_t GetBalance() override { return balance_; }
  void SetBalance(int32_t v) override;
  std::string GetOnPlayEnd() override { return onPlayEnd_; }
  void SetOnPlayEnd(const std::string& s) override { onPlayEnd_ = s; }
  bool GetPlaying() override;
  // The picture is not laid out again for a new scale.
  void SetFloatZoomX(long double v) override;
  void SetFloatZoomY(long double v) override;
  int32_t GetIndex() override { return 0; }
  void SetIndex(int32_t v) override { position_ = v; }
  int32_t GetCount() override { return 0; }
  bool GetOverlay() override { return false; }
  void SetOverlay(bool) override {}
  uint8_t GetPlayState() override { return playState_; }
  void SetPlayState(uint8_t v) override { playState_ = v; }
  void Draw() override {}
  bool Tick() override { return false; }
  void Restart() override;
  void ReleaseSurfaces() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  int32_t GetPosition() const { return position_; }

 private:
  std::string source_;
  uint8_t playState_ = 2;
  bool loop_ = false;
  bool paused_ = false;
  int32_t volume_ = 0;
  int32_t balance_ = 0;
  int32_t delay_ = 0;
  int32_t position_ = 0;
  bool autoScrap_ = false;
  std::string onPlayEnd_;
  std::string onIdle_;
  bool rewindOnLoad_ = false;
  bool muteOnLoad_ = false;
  uint8_t flag112_ = 1;  // carried in the record; nothing reads it
};

void RegisterVideoItem();

}  // namespace vesk
