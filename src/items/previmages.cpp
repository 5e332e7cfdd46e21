/*
 * Resets a strip's look whenever its source changes, and reports the end of its frames to its menu
 * at most once per source.
 */
#include "items/previmages.h"

#include "items/prevmenu.h"

namespace vesk {

void TVeskPrevImages::SetSource(const std::string& name) {
  if (name == GetSource()) return;
  SetAlpha(255);
  SetFloatAngle(0.0L);
  SetFloatZoomX(1.0L);
  SetFloatZoomY(1.0L);
  SetFlipH(false);
  SetFlipV(false);
  SetClipWidth(0);
  SetClipHeight(0);
  ended_ = false;
  TVeskImages::SetSource(name);
}

void TVeskPrevImages::EndOfFrames() {
  if (ended_) return;
  ended_ = true;
  if (menu_) menu_->StripEnded(this);
}

}  // namespace vesk
