// The sound track: plays a sound file over a span of the film. It draws
// nothing: its sound item is made once, when the film sets up its scene,
// and then runs by itself; a track that continues another shares the
// other's item.
#pragma once

#include <cstdint>
#include <string>

#include "film/frms.h"

namespace vesk {

class TSoundFrameList : public TCustomFrameList {
 public:
  explicit TSoundFrameList(TFilmManager* film);
  ~TSoundFrameList() override;

  uint8_t GetKind() const override { return fkSound; }
  TFrameDescriptor GetDescriptor() const override { return MakeDescriptor(0, 2016, 2, 0); }
  int32_t KeyFrameIndexAt(int32_t) const override { return 0; }
  bool ApplyFrame(int32_t) override { return false; }
  TVeskObject* GetTarget() const override { return item_; }
  void ReleaseTarget() override;
  void ForgetTarget(const TVeskObject* o) override {
    if (item_ == o) item_ = nullptr;
  }
  bool GetPaused() const override { return paused_; }
  void SetPaused(bool paused) override;
  std::string GetSource() const override;
  void SetSource(const std::string& name) override;
  void ListFiles(TStringList& list) const override;
  TVeskObject* CreateSound() override;
  void SoundOff() override;
  void SaveToStream(TStream& stream, const std::string& folder) const override;
  void LoadFromStream(TStream& stream, const std::string& folder, int32_t version) override;

  int32_t GetStartVolume() const;
  void SetStartVolume(int32_t v) { startVolume_ = v; }
  int32_t GetEndVolume() const { return endVolume_; }
  void SetEndVolume(int32_t v) { endVolume_ = v; }
  int32_t GetStartBalance() const;
  void SetStartBalance(int32_t v) { startBalance_ = v; }
  int32_t GetEndBalance() const { return endBalance_; }
  void SetEndBalance(int32_t v) { endBalance_ = v; }
  uint8_t GetFlagA() const { return flagA_; }
  void SetFlagA(uint8_t v) { flagA_ = v; }
  uint8_t GetFlagB() const { return flagB_; }
  void SetFlagB(uint8_t v) { flagB_ = v; }

 private:
  // The chain's first track (nil when the chain continues a track of
  // another kind); the tracks after it give up their own items.
  TSoundFrameList* ChainHead();
  TVeskObject* NewSound();
  TSoundFrameList* SoundParent() const;

  std::string fileName_;
  int32_t startVolume_ = 1000, endVolume_ = 1000;
  int32_t startBalance_ = 0, endBalance_ = 0;
  uint8_t flagA_ = 0, flagB_ = 0;
  bool paused_ = false;
  TVeskObject* item_ = nullptr;  // the scene owns it
};

}  // namespace vesk
