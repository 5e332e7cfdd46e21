#include "items/blurtile.h"

namespace vesk {

TVeskBlurTile::~TVeskBlurTile() {
  Invalidate();
  trail_.Forget();
}

void TVeskBlurTile::TakeSource(TVeskCustomImage* source) {
  trail_.Take(source);
  Alpha = trail_.GetStartAlpha();
  Width = source->GetWidth();
  Height = source->GetHeight();
}

bool TVeskBlurTile::Tick() {
  // A copy has no frames of its own to step, and keeps its source's size.
  SizeDirty = false;
  const bool result = TVeskCustomImage::Tick();
  SizeDirty = false;
  return trail_.Age(this) || result;
}

}  // namespace vesk
