// Placeholder until the motion player is linked in: controls get no motion.
// The motion player's module replaces this file with its own CreateMotion.
#include "scene/motionlink.h"

namespace vesk {

std::unique_ptr<TCustomMotion> CreateMotion() { return nullptr; }

}  // namespace vesk
