// The picture of one film frame: a bitmap image whose file loader builds the
// film's scene for the length of the call and keeps only the pixels.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/dib.h"
#include "platform/types.h"

namespace vesk {

class TPadoroGraphic : public TDIB {
 public:
  // 0 first frame, 1 middle, 2 last; anything else draws no frame.
  void SetFrameChoice(uint8_t choice) { frameChoice_ = choice; }
  uint8_t GetFrameChoice() const { return frameChoice_; }

  void LoadFromFile(const std::string& fileName) override;
  // The picture's size as LoadFromFile would make it, from the film's
  // header and tracks without drawing.
  static TPoint ReadPictureSize(const std::string& fileName);

 private:
  uint8_t frameChoice_ = 1;
};

}  // namespace vesk
