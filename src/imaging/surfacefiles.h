// What a bitmap surface's file load found (RLE, alpha, the icon image
// taken, a cursor's hot spot), and the hook that lets a user pick one image
// of a multi-image icon file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vesk {

class TStream;

struct TSaveOption {
  std::string Text;  // kept with the record; no file format here touches it
  uint8_t BmpAlpha = 0;
  uint8_t TgaRle = 0;
  uint8_t TgaAlpha = 0;
  int32_t IconIndex = 0;
  TPoint HotSpot{};
};

// Answers the index of the image to load, given one row per image
// ("%.3d : %d x %d  %d bpp"). With no chooser installed, or for a file of
// one image, image 0 is taken: a load never waits for a user.
using TIconChooser = std::function<int32_t(const std::vector<std::string>& rows)>;
void SetIconChooser(TIconChooser chooser);
const TIconChooser& GetIconChooser();

// The whole rest of the stream, from its position.
std::vector<uint8_t> ReadRestOfStream(TStream& stream);

}  // namespace vesk
