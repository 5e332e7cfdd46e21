// The particle track (kind 6): drives a particle emitter's rectangle, alpha,
// clip, source and emission values from start to end over its span. A chain
// of particle tracks drives the one emitter of its first track, so the
// particles in flight live on from one track to the next.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "film/frms.h"

namespace vesk {

class TVeskParticle;

class TParticleFrameList : public TRectFrameList {
 public:
  explicit TParticleFrameList(TFilmManager* film);
  ~TParticleFrameList() override;

  uint8_t GetKind() const override { return fkParticle; }
  TFrameDescriptor GetDescriptor() const override;
  std::string GetSource() const override { return source_; }
  // A new name lets the next apply make a fresh emitter.
  void SetSource(const std::string& name) override;
  // The chain head's emitter; a chained track first gives up a target of
  // its own.
  TVeskObject* GetEmitter();
  // The chain head's emitter, made on first use (none without a scene).
  TVeskObject* CreateTarget();
  bool ApplyFrame(int32_t n) override;
  void ListFiles(TStringList& list) const override;
  void SaveToStream(TStream& stream, const std::string& folder) const override;
  void LoadFromStream(TStream& stream, const std::string& folder, int32_t version) override;

  int32_t GetStartAlpha() const override;
  void SetStartAlpha(int32_t v) override;
  int32_t GetEndAlpha() const override { return endAlpha_; }
  void SetEndAlpha(int32_t v) override { endAlpha_ = v; }
  int32_t GetIndex() const { return index_; }
  void SetIndex(int32_t v) { index_ = v; }
  uint8_t GetPartMotion() const { return partMotion_; }
  void SetPartMotion(uint8_t v) { partMotion_ = v; }
  bool GetPictureSource() const { return pictureSource_; }
  void SetPictureSource(bool v) { pictureSource_ = v; }

  // Values with a start and an end; a chained track's start is its parent's
  // end.
  virtual int32_t GetStartInterval() const;
  void SetStartInterval(int32_t v);
  virtual int32_t GetEndInterval() const { return endInterval_; }
  void SetEndInterval(int32_t v) { endInterval_ = v; }
  virtual int32_t GetStartSpread() const;
  void SetStartSpread(int32_t v);
  virtual int32_t GetEndSpread() const { return endSpread_; }
  void SetEndSpread(int32_t v) { endSpread_ = v; }
  virtual TPoint GetStartArea() const;
  void SetStartArea(TPoint v);
  virtual TPoint GetEndArea() const { return endArea_; }
  void SetEndArea(TPoint v) { endArea_ = v; }
  virtual TPoint GetStartAreaSize() const;
  void SetStartAreaSize(TPoint v);
  virtual TPoint GetEndAreaSize() const { return endAreaSize_; }
  void SetEndAreaSize(TPoint v) { endAreaSize_ = v; }
  uint8_t GetAreaModeX() const { return areaModeX_; }
  void SetAreaModeX(uint8_t v) { areaModeX_ = v; }
  uint8_t GetAreaModeY() const { return areaModeY_; }
  void SetAreaModeY(uint8_t v) { areaModeY_ = v; }
  // Particle parameters 1 to 3 (index 0..2).
  virtual long double GetStartParam(int32_t i) const;
  void SetStartParam(int32_t i, long double v);
  virtual long double GetEndParam(int32_t i) const;
  void SetEndParam(int32_t i, long double v);

  // The values the emitter gets at a step of the span.
  struct TParticleState {
    int32_t Left, Top, Width, Height;
    int32_t Alpha;
    TRect Clip;  // left, top, width, height packed as Left/Top/Right/Bottom
    int32_t Interval, Spread;
    int32_t AreaLeft, AreaTop, AreaWidth, AreaHeight;
    long double Params[3];
  };
  TParticleState ComputeState(int32_t step) const;

 private:
  // The first track of the chain (itself when unchained).
  TParticleFrameList* ChainHead() const;

  int32_t startAlpha_ = 0, endAlpha_ = 0;
  std::string source_;
  int32_t index_ = 0;
  uint8_t partMotion_ = 0;
  int32_t startInterval_ = 100, endInterval_ = 100;
  int32_t startSpread_ = 1, endSpread_ = 1;
  TPoint startArea_{}, endArea_{};
  TPoint startAreaSize_{1, 1}, endAreaSize_{1, 1};
  uint8_t areaModeX_ = 0, areaModeY_ = 0;
  std::array<long double, 3> startParams_{}, endParams_{};
  bool pictureSource_ = false;
};

}  // namespace vesk
