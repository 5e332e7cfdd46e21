// The one place where every item class links itself to its kind code.
#pragma once

namespace vesk {

// Registers every item class of this folder with the item factory
// (RegisterItemKind). The factory calls it once, before its first use;
// each item module adds one line here, so no registration can be dropped by
// the linker.
void RegisterAllItems();

}  // namespace vesk
