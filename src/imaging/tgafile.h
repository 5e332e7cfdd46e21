// Truevision TGA files: colour-mapped, true-colour and grey pictures, plain
// and RLE, with the TGA 2.0 footer and the extension area's key colour.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/surfacefiles.h"

namespace vesk {

class TDIBSurface;

// Run list of the RLE writer: runs of equal pixel values of at most 128.
class TPxList {
 public:
  void AddRun(uint32_t value);
  void ExtendRun();
  bool MatchesRun(uint32_t value) const;
  void ResetCursor() { cursor_ = 0; }
  // A run packet (a run of two or more) or a raw packet (up to 128 runs of
  // one); false past the last run.
  bool NextPacket(bool& isRun, int32_t& count);

 private:
  std::vector<int32_t> counts_;
  uint32_t current_ = 0;
  bool closed_ = false;
  size_t cursor_ = 0;
};

// transparent: -1, or the key colour's pixel value when the file has an
// extension area. An unsupported image type leaves the surface empty.
void ReadTGA(TDIBSurface& surface, TStream& stream, int32_t& transparent, TSaveOption& options,
             bool wantAlpha);
// mask: an 8-bit surface of the picture's size whose bytes become alpha.
void WriteTGA(TDIBSurface& surface, TStream& stream, int32_t transparent, bool rle, TDIBSurface* mask);

}  // namespace vesk
