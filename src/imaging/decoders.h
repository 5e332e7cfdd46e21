// Picture decoders that drawing surfaces reach by a file's first bytes.
// The image-format subsystem implements them; until a format is present its
// entry raises the reader's "not available" error.
#pragma once

#include <memory>

namespace vesk {

class TDIB;
class TStream;

// Reads one PNG picture from the stream's current position.
std::unique_ptr<TDIB> DecodePngPicture(TStream& stream);
// Reads frame 0's composed picture of a layered animation image.
std::unique_ptr<TDIB> DecodeQuibFirstFrame(TStream& stream);

}  // namespace vesk
