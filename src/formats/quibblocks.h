// Pixel data of the layered animation images: the row method of the older
// files and the block coding of version 103 and later, which stores each
// distinct block once and refers back to earlier blocks of the same picture
// or of a layer of an earlier frame.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace vesk {

class TDIB;
class TDIBSurface;
class TMemoryStream;
class TQuibLayer;
class TStream;
struct TQuibHeader;

// deflate never packs more than 1032 bytes into one.
constexpr int64_t kMaxInflateRatio = 1032;

// A layered image that cannot be read: EQuibError.
[[noreturn]] void QuibBroken();
// Raises unless n more bytes can be read (a stream that cannot tell its
// size is left to its own read errors).
void NeedQuibBytes(TStream& stream, int64_t n);

// The picture's rows, top first, each the absolute row pitch long. With
// sizeTest, data of any other size than all the rows is a zlib stream.
void ReadLayerRows(TMemoryStream& data, TDIB& target, bool sizeTest);
// One picture (or, in mask mode, mask) of layer from its stored bytes into
// target, as the header's CompType and block size say.
void ReadLayerPixels(TQuibLayer& layer, const TQuibHeader& header, TMemoryStream& data,
                     bool maskMode, TDIB& target);
// Copies srcRect of source to (x, y) of target row by row. Both must have
// the same size and bit count and the rectangle lie inside both; otherwise
// EQuibError.
void CopyBlock(TDIB& target, int32_t x, int32_t y, const TRect& srcRect, TDIB& source);

}  // namespace vesk
