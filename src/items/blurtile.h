// The fading copy a moving tile leaves behind (see TVeskBlurImage).
#pragma once

#include "items/blurimage.h"
#include "items/tile.h"

namespace vesk {

class TVeskBlurTile : public TTrailCopyOf<TVeskTile> {
 public:
  ~TVeskBlurTile() override;
};

}  // namespace vesk
