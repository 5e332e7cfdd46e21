// The rectangle item: a filled rectangle with an optional border, drawn
// blended, copied or added, optionally moved by a motion file, and leaving
// fading copies of itself behind while it moves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/veskcontrol.h"

namespace vesk {

struct TClipData;

class TVeskBox : public TVeskControl {
 public:
  TVeskBox();
  ~TVeskBox() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  bool GetAutoScrap() override { return autoScrap_; }
  void SetAutoScrap(bool v) override { autoScrap_ = v; }
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  int32_t GetBorderWidth() override { return borderWidth_; }
  void SetBorderWidth(int32_t v) override;
  TColor GetBorderColor() override { return borderColor_; }
  void SetBorderColor(TColor v) override;
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  int32_t GetAlpha() override { return alpha_; }
  void SetAlpha(int32_t v) override;
  // Trail lifetime and trail interval, in milliseconds.
  int32_t GetBlurDelay() override { return trailLifetime_; }
  int32_t GetBlurSpan() override { return trailInterval_; }
  void SetBlurDelay(int32_t v) override { trailLifetime_ = v; }
  void SetBlurSpan(int32_t v) override;
  // The motion's loop flag.
  bool GetRepeat() override { return motionPaused_; }
  void SetRepeat(bool v) override;
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  std::string GetOnPlayEnd() override { return onPlayEnd_; }
  void SetOnPlayEnd(const std::string& s) override { onPlayEnd_ = s; }

  void Draw() override;
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  // The rectangles the box paints, as one clip record of FillRecords().
  void BuildFillRects() override;
  const std::vector<std::unique_ptr<TClipData>>& FillRecords() const { return fillRecords_; }

 protected:
  // Run before and after drawing; nothing here.
  virtual void BeforeDraw() {}
  virtual void AfterDraw() {}
  // Remembers the geometry the next trail copy is compared with.
  void RememberTrailGeometry();

  int32_t borderWidth_ = 0;
  TColor borderColor_ = 0;
  int32_t alpha_ = 255;
  std::string onIdle_;
  std::string source_;
  bool motionPaused_ = false;
  bool autoScrap_ = false;
  std::string onPlayEnd_;
  bool paused_ = false;
  int32_t trailInterval_ = 0;
  int32_t trailLifetime_ = 0;
  int32_t trailTimer_ = 0;
  int32_t lastLeft_ = 0, lastTop_ = 0, lastWidth_ = 0, lastHeight_ = 0, lastBorderWidth_ = 0;

 private:
  std::vector<std::unique_ptr<TClipData>> fillRecords_;
};

// A fading copy a moving box leaves behind; the scene frees it when its
// lifetime is over.
class TVeskBlurBox : public TVeskBox {
 public:
  int32_t GetDelay() override { return lifetime_; }
  void SetDelay(int32_t v) override { lifetime_ = v; }
  bool Tick() override;

  int32_t GetAge() const { return age_; }
  int32_t GetStartAlpha() const { return startAlpha_; }
  void SetStartAlpha(int32_t v) { startAlpha_ = v; }

 private:
  int32_t age_ = 0;
  int32_t lifetime_ = 0;
  int32_t startAlpha_ = 0;
};

// Links the box to its kind code in the item factory.
void RegisterBoxItem();

}  // namespace vesk
