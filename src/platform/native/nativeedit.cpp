// Native builds have no windows: every edit control is the property holder.
#include "platform/nativeedit.h"

namespace vesk {

std::unique_ptr<TEditWindow> TEditWindow::Create(TNativeEdit&) { return nullptr; }

}  // namespace vesk
