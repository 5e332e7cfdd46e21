// The one-line edit control of the edit item: Tab reaches it (the dialog
// navigation passes it on instead of moving the focus).
#pragma once

#include "platform/nativeedit.h"

namespace vesk {

class TEditForVesk : public TNativeEdit {
 public:
  TEditForVesk();
};

}  // namespace vesk
