// The memo item (kind 11): a multi-line text entry with a vertical scroll
// bar, its text aligned in the control's own numbering.
#pragma once

#include "items/customedit.h"

namespace vesk {

class TVeskMemo : public TVeskCustomEdit {
 public:
  uint8_t GetCompoType() override;
  // 0 left, 1 right, 2 centre (the value 1 right-aligns a memo).
  uint8_t GetHAlign() override;
  void SetHAlign(uint8_t v) override;

 protected:
  std::unique_ptr<TNativeEdit> MakeNativeControl() override;
  bool HasAlignmentField() override { return true; }
};

void RegisterMemoItem();

}  // namespace vesk
