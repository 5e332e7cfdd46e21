// Placeholder until the transitions are built in: no kind creates anything.
// The transitions' module replaces this file with the real factory.
#include "imaging/wipes.h"

namespace vesk {

std::unique_ptr<TCustomWipe> CreateWipe(uint8_t, TCustomDIBX*, TCustomDIBX*, TCustomDIBX*) {
  return nullptr;
}

}  // namespace vesk
