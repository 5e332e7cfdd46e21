// The animation strip of one preview-menu entry: a picture list played over
// the entry, that tells its menu when it has shown its last frame.
#pragma once

#include <string>

#include "items/images.h"

namespace vesk {

class TVeskPrevMenu;

class TVeskPrevImages : public TVeskImages {
 public:
  void SetMenu(TVeskPrevMenu* menu) { menu_ = menu; }
  // A new source starts from a plain look: alpha 255, no angle, scale 1.0,
  // no flips, no clip.
  void SetSource(const std::string& name) override;
  // The last frame ran out and the strip does not repeat: the menu hears it
  // once per source.
  void EndOfFrames() override;

 private:
  TVeskPrevMenu* menu_ = nullptr;
  bool ended_ = false;
};

}  // namespace vesk
