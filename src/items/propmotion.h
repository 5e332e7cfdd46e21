// The property motion: names a target item and a property of it, and
// watches that the target stays in the scene. Its values are stored and
// saved only; the step that would move the property does nothing here.
#pragma once

#include <cstdint>
#include <string>

#include "scene/veskcontrol.h"

namespace vesk {

// Entries of the property table: an index at or above it names none.
constexpr uint8_t kPropertyCount = 171;

class TVeskPropMotion : public TVeskComponent {
 public:
  void Create(TVeskObject* owner) override;
  uint8_t GetCompoType() override;
  bool GetPlaying() override { return !paused_; }
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  const std::string& GetTargetName() const { return targetName_; }
  void SetTargetName(const std::string& name) {
    targetName_ = name;
    target_ = nullptr;
  }
  TVeskObject* GetTarget() const { return target_; }
  uint8_t GetPropertyIndex() const { return propIndex_; }
  void SetPropertyIndex(uint8_t v) { propIndex_ = v; }

 private:
  void Apply() {}
  // The target found by name and still held by the scene.
  bool TargetAlive() const;

  long double valueA_ = 0.0L;
  int32_t numberB_ = 0;
  // Kept beside the target: a motion whose target has not been looked up
  // yet saves the name it was loaded with.
  std::string targetName_;
  TVeskObject* target_ = nullptr;  // compared only: never read through
  uint8_t propIndex_ = 255;
  uint8_t mode_ = 0;
  int32_t numberC_ = 0;
  long double valueD_ = 0.0L;
  bool paused_ = false;
};

void RegisterPropMotionItem();

}  // namespace vesk
