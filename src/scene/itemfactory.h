// Object kind codes and the factory that turns a code back into a new item
// registered in a scene.
#pragma once

#include <cstdint>

namespace vesk {

class TVeskObject;

// Kind codes (the index of the LT_ identifier).
namespace kind {
constexpr uint8_t None = 0, Audio = 1, Box = 2, Button = 3, Padoro = 4, Edit = 5, Fire = 6,
                  Http = 7, Images = 8, Label = 9, Map = 10, Memo = 11, Menu = 12, Mes = 13,
                  Particle = 14, Timer = 15, Video = 16, Sound = 17, MapImg = 18, Wave = 19,
                  Tile = 20, Slider = 21, Scrollbar = 22, Gauge = 23, CGLabel = 24, PrevMenu = 25,
                  PropMotion = 26, Cabinet = 27;
constexpr int Count = 28;
}  // namespace kind

// Creates a new object of the kind with the scene as owner (two phases:
// construct, then Create) and answers it; the scene owns it.
using TItemConstructor = TVeskObject* (*)(TVeskObject* scene);

// Registers the class of a kind code. Codes 0, 1, 10 and above 27 are
// refused (they never create anything). Item modules call this from
// RegisterAllItems (items/registerall.h).
void RegisterItemKind(uint8_t kind, TItemConstructor ctor);

// A new object of the kind, registered in the scene, or none for a kind with
// no class (0, 1, 10, above 27, or one whose class is not linked in).
TVeskObject* CreateItem(TVeskObject* scene, uint8_t kind);

}  // namespace vesk
