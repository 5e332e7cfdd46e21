// The sound item: holds a sound's playback settings, saves and loads them
// with the film and answers its properties. Nothing is played: the step a
// player would take on a change does nothing here.
#pragma once

#include <cstdint>
#include <string>

#include "scene/veskcontrol.h"

namespace vesk {

// Balance of the media items, in hundredths of a decibel either way.
constexpr int32_t kMaxBalance = 10000;
inline int32_t ClampBalance(int32_t v) { return v > kMaxBalance ? kMaxBalance : v < -kMaxBalance ? -kMaxBalance : v; }

class TVeskSound : public TVeskComponent {
 public:
  uint8_t GetCompoType() override;
  bool GetAutoScrap() override { return autoScrap_; }
  void SetAutoScrap(bool v) override { autoScrap_ = v; }
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  int32_t GetDelay() override { return delay_; }
  void SetDelay(int32_t v) override { delay_ = v; }
  bool GetRepeat() override { return loop_; }  // the loop flag
  void SetRepeat(bool v) override { loop_ = v; }
  int32_t GetRepeatPos() override { return repeatPos_; }
  void SetRepeatPos(int32_t v) override { repeatPos_ = v; }
  int32_t GetVolume() override { return volume_; }
  void SetVolume(int32_t v) override { volume_ = v; }
  int32_t GetBalance() override { return balance_; }
  void SetBalance(int32_t v) override { balance_ = ClampBalance(v); }
  std::string GetOnPlayEnd() override { return onPlayEnd_; }
  void SetOnPlayEnd(const std::string& s) override { onPlayEnd_ = s; }
  bool GetRewindOnLoad() override { return rewindOnLoad_; }
  void SetRewindOnLoad(bool v) override { rewindOnLoad_ = v; }
  bool GetMuteOnLoad() override { return muteOnLoad_; }
  void SetMuteOnLoad(bool v) override { muteOnLoad_ = v; }
  int32_t GetIndex() override { return 0; }
  void SetIndex(int32_t v) override { position_ = v; }
  int32_t GetCount() override { return 0; }  // no sound is opened: no length
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override;
  bool GetSuspended() override { return held_; }  // the held copy
  void SetSuspended(bool v) override;
  bool GetPlaying() override { return false; }
  uint8_t GetPlayState() override { return playState_; }
  void SetPlayState(uint8_t v) override;
  bool Tick() override { return false; }
  void Restart() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  bool GetPending() const { return pending_; }
  int32_t GetPosition() const { return position_; }

 private:
  // Where a player would act on a change; there is none.
  void Apply() {}

  std::string source_;
  uint8_t playState_ = 2;
  bool loop_ = false;
  int32_t repeatPos_ = 0;
  bool paused_ = false;
  int32_t volume_ = 0;
  int32_t balance_ = 0;
  int32_t delay_ = 0;
  int32_t position_ = 0;
  bool autoScrap_ = false;
  std::string onPlayEnd_;
  bool held_ = false;
  bool pending_ = false;  // a loaded play state is stored as it stands
  bool rewindOnLoad_ = false;
  bool muteOnLoad_ = false;
};

void RegisterSoundItem();

}  // namespace vesk
