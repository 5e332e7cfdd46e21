#include "host/configs.h"

#include "platform/framedialog.h"
#include "platform/settings.h"

namespace vesk {

void TFormConfig::FormCreate() { itemIndex_ = ReadSettingInt("Susie", "Frame", 1); }

void TFormConfig::FormClose(bool ok) {
  // OK stores the shown choice even when it did not change; Cancel keeps the old one.
  if (ok) WriteSettingInt("Susie", "Frame", itemIndex_);
}

bool TFormConfig::Run() {
  TFormConfig form;
  form.FormCreate();
  int index = form.ItemIndex();
  DialogResult r = RunFrameDialog(index);
  if (r == DialogResult::Unavailable) return false;
  form.SetItemIndex(index);
  form.FormClose(r == DialogResult::Ok);
  return true;
}

}  // namespace vesk
