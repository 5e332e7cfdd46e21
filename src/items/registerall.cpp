/*
 * Calls each item module's registration function once, in a fixed order, so the item factory can
 * create every kind from its code. A new item class needs its call added here; a module without a
 * call here is not registered by this function.
 */
#include "items/registerall.h"

#include "items/box.h"
#include "items/button.h"
#include "items/cglabel.h"
#include "items/edit.h"
#include "items/fire.h"
#include "items/gauge.h"
#include "items/images.h"
#include "items/label.h"
#include "items/mapimage.h"
#include "items/media.h"
#include "items/memo.h"
#include "items/menu.h"
#include "items/mes.h"
#include "items/particle.h"
#include "items/prevmenu.h"
#include "items/scrollbar.h"
#include "items/slider.h"
#include "items/tile.h"
#include "items/veskhttp.h"
#include "items/wave.h"
#include "scene/itemfactory.h"

namespace vesk {

void RegisterAllItems() {
  // One RegisterItemKind(kind::..., ...) per item class.
  RegisterBoxItem();
  RegisterImagesItem();
  RegisterLabelItem();
  RegisterMesItem();
  RegisterTileItem();
  RegisterHttpItem();
  RegisterFireItem();
  RegisterWaveItem();
  RegisterButtonItem();
  RegisterMapImageItem();
  RegisterMenuItem();
  RegisterSliderItem();
  RegisterScrollbarItem();
  RegisterGaugeItem();
  RegisterParticleItem();
  RegisterEditItem();
  RegisterMemoItem();
  RegisterPrevMenuItem();
  RegisterCGLabelItem();
  RegisterMediaItems();
}

}  // namespace vesk
