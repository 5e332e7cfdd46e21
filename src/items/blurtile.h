// The fading copy a moving tile leaves behind (see TVeskBlurImage).
#pragma once

#include "items/blurimage.h"
#include "items/tile.h"

namespace vesk {

class TVeskBlurTile : public TVeskTile {
 public:
  ~TVeskBlurTile() override;

  void TakeSource(TVeskCustomImage* source);
  TCustomDIBX* GetSurface() override { return trail_.Surface(this); }
  TCustomDIBX* GetSurface2() override { return trail_.Mask(this); }
  int32_t GetDelay() override { return trail_.GetLifetime(); }
  TVeskObject* GetTrailSource() override { return trail_.Source(this); }
  void Invalidate() override { InvalidateTrailCopy(*this); }
  bool Tick() override;
  const TTrailCopyState& GetTrailState() const { return trail_; }

 private:
  TTrailCopyState trail_;
};

}  // namespace vesk
