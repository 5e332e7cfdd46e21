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

// A stream starting "BM" or holding "PNG" at byte 1, decoded from its start
// as the drawing surfaces decode it; nullptr for any other stream (its
// position is then undefined). The decoders' errors pass.
std::unique_ptr<TDIB> DecodeBitmapPicture(TStream& stream);

// Readers above imaging register themselves at load. A layered animation
// image ("Quib") decodes to its first frame's composed picture; until its
// reader is registered such a stream raises the missing-reader error.
using TPictureDecoder = std::unique_ptr<TDIB> (*)(TStream& stream);
void RegisterLayeredImageDecoder(TPictureDecoder decoder);
std::unique_ptr<TDIB> DecodeLayeredImage(TStream& stream);

}  // namespace vesk
