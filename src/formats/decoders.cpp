#include "imaging/decoders.h"

#include "platform/exceptions.h"

namespace vesk {

std::unique_ptr<TDIB> DecodePngPicture(TStream&) { throw Exception("PNG reader not available"); }

std::unique_ptr<TDIB> DecodeQuibFirstFrame(TStream&) {
  throw Exception("Layered image reader not available");
}

}  // namespace vesk
