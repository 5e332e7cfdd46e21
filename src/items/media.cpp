/*
 * Registers the sound, video, timer, property-motion and padoro item kinds with the item factory,
 * in that order.
 */
#include "items/media.h"

#include "items/padoro.h"
#include "items/propmotion.h"
#include "items/sound.h"
#include "items/timer.h"
#include "items/video.h"

namespace vesk {

void RegisterMediaItems() {
  RegisterSoundItem();
  RegisterVideoItem();
  RegisterTimerItem();
  RegisterPropMotionItem();
  RegisterPadoroItem();
}

}  // namespace vesk
