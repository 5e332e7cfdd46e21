#include "items/blurtile.h"

namespace vesk {

TVeskBlurTile::~TVeskBlurTile() = default;

}  // namespace vesk
