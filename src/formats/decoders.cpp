/*
 * Stub decoder: reading a layered image's first frame always throws.
 */
#include "imaging/decoders.h"

#include "platform/exceptions.h"

namespace vesk {

std::unique_ptr<TDIB> DecodeQuibFirstFrame(TStream&) {
  throw Exception("Layered image reader not available");
}

}  // namespace vesk
