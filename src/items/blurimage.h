// The fading copies a moving picture leaves behind: they show the source's
// picture where it was, fade out over their lifetime and then ask the scene
// to free them.
#pragma once

#include <cstdint>
#include <memory>

#include "items/customimage.h"

namespace vesk {

// What a picture trail copy holds of its source. The source's own picture
// and mask are copied (pixels are shared copy-on-write); pictures set from
// outside belong to others and are only borrowed while the source is still
// in the scene.
class TTrailCopyState {
 public:
  TTrailCopyState();
  ~TTrailCopyState();
  TTrailCopyState(const TTrailCopyState&) = delete;
  TTrailCopyState& operator=(const TTrailCopyState&) = delete;

  void Take(TVeskCustomImage* source);
  TCustomDIBX* Surface(TVeskObject* copy) const;
  TCustomDIBX* Mask(TVeskObject* copy) const;
  // The source while it is still in the copy's scene.
  TVeskObject* Source(TVeskObject* copy) const;
  // Ages the copy by one tick; true when its lifetime is over.
  bool Age(TVeskObject* copy);
  int32_t GetStartAlpha() const { return startAlpha_; }
  int32_t GetAge() const { return age_; }
  int32_t GetLifetime() const { return lifetime_; }
  void Forget();

 private:
  std::unique_ptr<TCustomDIBX> sharedPicture_, sharedMask_;
  TCustomDIBX* borrowedPicture_ = nullptr;
  TCustomDIBX* borrowedMask_ = nullptr;
  TVeskObject* source_ = nullptr;
  uint64_t sourceMark_ = 0;  // tells the source from a later item at its address
  int32_t startAlpha_ = 0, age_ = 0, lifetime_ = 0;
};

// Repaint request of a trail copy: its own picture's area.
void InvalidateTrailCopy(TVeskCustomImage& copy);

// A trail copy of a picture item of class Base.
template <class Base>
class TTrailCopyOf : public Base {
 public:
  ~TTrailCopyOf() override {
    Invalidate();
    trail_.Forget();
  }

  void TakeSource(TVeskCustomImage* source) {
    trail_.Take(source);
    this->Alpha = trail_.GetStartAlpha();
    this->Width = source->GetWidth();
    this->Height = source->GetHeight();
  }
  TCustomDIBX* GetSurface() override { return trail_.Surface(this); }
  TCustomDIBX* GetSurface2() override { return trail_.Mask(this); }
  int32_t GetDelay() override { return trail_.GetLifetime(); }
  TVeskObject* GetTrailSource() override { return trail_.Source(this); }
  void Invalidate() override { InvalidateTrailCopy(*this); }
  bool Tick() override {
    // A copy keeps the size its source had, and has no frames to step.
    this->SizeDirty = false;
    const bool result = this->TVeskCustomImage::Tick();
    this->SizeDirty = false;
    return trail_.Age(this) || result;
  }
  const TTrailCopyState& GetTrailState() const { return trail_; }

 private:
  TTrailCopyState trail_;
};

class TVeskBlurImage : public TTrailCopyOf<TVeskCustomImage> {
 public:
  ~TVeskBlurImage() override;
};

}  // namespace vesk
