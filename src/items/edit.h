// The edit item (kind 5): a one-line text entry whose Enter, Escape and Tab
// never reach the text, and whose input method can be opened and closed.
#pragma once

#include "items/customedit.h"

namespace vesk {

class TVeskEdit : public TVeskCustomEdit {
 public:
  uint8_t GetCompoType() override;
  // Selects the whole text afterwards (where a window holds it; nothing
  // here ever needs one).
  void SetText(const std::string& s) override;
  bool GetImeOpen() override;
  void SetImeOpen(bool v) override;

  // The typed characters Enter, Escape and Tab become 0 (dropped).
  static char SwallowDialogKeys(char c);

 protected:
  std::unique_ptr<TNativeEdit> MakeNativeControl() override;
};

void RegisterEditItem();

}  // namespace vesk
