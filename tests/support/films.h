// Films written through the film's own save, and picture requests made as a
// host makes them (through the plug-in's picture entry).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vesk {
class TFilmManager;
class TBoxFrameList;
}  // namespace vesk

namespace vesk::test {

// A box track of one colour standing still at r for `length` frames.
TBoxFrameList* AddBox(TFilmManager& film, int32_t length, const TRect& r, TColor colour);
// Links the tracks and saves the film to path.
void SaveFilm(TFilmManager& film, const std::string& path);

// A picture handed back by the host entry: 24-bit, bottom-up rows.
struct Picture {
  int32_t result = -1;
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> bits;

  // Pixel (x, y) counted from the top, as 0x00RRGGBB.
  uint32_t RgbAt(int32_t x, int32_t y) const;
  // The same pixel in a colour's order, 0x00BBGGRR.
  uint32_t ColorAt(int32_t x, int32_t y) const;
};

// Requests the picture of the file at path and frees the host's blocks; on
// failure checks that no block was handed out.
Picture RequestPicture(const std::string& path);

}  // namespace vesk::test
