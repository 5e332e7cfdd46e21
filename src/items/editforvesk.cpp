/*
 * Constructs the edit item's native control with TNativeEdit(false) and Tab delivered to it.
 */
#include "items/editforvesk.h"

namespace vesk {

TEditForVesk::TEditForVesk() : TNativeEdit(false) { SetWantsTab(true); }

}  // namespace vesk
