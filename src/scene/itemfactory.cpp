/*
 * Maps kind codes to constructors in a fixed table that is filled once, on the first CreateItem,
 * by RegisterAll: the cabinet here, the other kinds through RegisterAllItems. Codes that create
 * nothing are refused both when registering and when creating.
 */
#include "scene/itemfactory.h"

#include <array>
#include <mutex>

#include "items/registerall.h"
#include "scene/veskcontrol.h"

namespace vesk {

namespace {

std::array<TItemConstructor, kind::Count> gConstructors{};
std::once_flag gRegistered;

// The k >= Count test also keeps every index into gConstructors inside the array.
bool CreatesNothing(uint8_t k) {
  return k == kind::None || k == kind::Audio || k == kind::Map || k >= kind::Count;
}

TVeskObject* NewCabinet(TVeskObject* scene) { return NewSceneItem<TVeskCabinet>(scene); }

void RegisterAll() {
  gConstructors[kind::Cabinet] = NewCabinet;
  RegisterAllItems();
}

}  // namespace

void RegisterItemKind(uint8_t k, TItemConstructor ctor) {
  if (CreatesNothing(k)) return;
  gConstructors[k] = ctor;
}

TVeskObject* CreateItem(TVeskObject* scene, uint8_t k) {
  std::call_once(gRegistered, RegisterAll);
  if (CreatesNothing(k)) return nullptr;
  TItemConstructor ctor = gConstructors[k];
  return ctor ? ctor(scene) : nullptr;
}

}  // namespace vesk
