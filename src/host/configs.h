// The settings dialog: which frame of a film becomes the picture.
#pragma once

namespace vesk {

class TFormConfig {
 public:
  // Shows the dialog modally; answers false where there is no dialog.
  static bool Run();

  void FormCreate();
  void FormClose(bool ok);
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int i) { itemIndex_ = i; }

 private:
  int itemIndex_ = 1;
};

}  // namespace vesk
