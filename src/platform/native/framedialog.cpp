/*
 * Native builds have no frame dialog, so every request answers Unavailable.
 */
#include "platform/framedialog.h"

namespace vesk {

DialogResult RunFrameDialog(int&) { return DialogResult::Unavailable; }

}  // namespace vesk
