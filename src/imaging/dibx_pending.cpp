// Do-nothing bodies of the drawing-surface slots whose real bodies live in
// dibx_tile.cpp. Whoever adds a real
// body deletes its stub here in the same commit.
#include "imaging/dibx.h"

namespace vesk {

}  // namespace vesk
