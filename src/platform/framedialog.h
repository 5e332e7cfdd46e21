// The settings dialog's window: a modal box with a choice of the frame to
// extract. Only the Windows builds have one.
#pragma once

namespace vesk {

enum class DialogResult { Ok, Cancel, Unavailable };

// Shows the dialog with index preselected (0 first, 1 middle, 2 last);
// on Ok, index holds the shown choice. A headless run (VESK_HEADLESS)
// answers Cancel without showing anything.
DialogResult RunFrameDialog(int& index);

}  // namespace vesk
