#include "items/registerall.h"

#include "items/box.h"
#include "items/veskhttp.h"
#include "scene/itemfactory.h"

namespace vesk {

void RegisterAllItems() {
  // One RegisterItemKind(kind::..., ...) per item class.
  RegisterBoxItem();
  RegisterHttpItem();
}

}  // namespace vesk
