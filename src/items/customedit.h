// What the edit and memo items share: a native text-entry control that holds
// the text, font, colours, read-only flag and input-method mode, lies over
// the item's screen rectangle (hidden after every move), and posts the keys
// typed into it; the item itself draws a plain framed box where the control
// stands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scene/veskcontrol.h"

namespace vesk {

class TNativeEdit;

class TVeskCustomEdit : public TVeskControl {
 public:
  TVeskCustomEdit();
  ~TVeskCustomEdit() override;

  void Create(TVeskObject* owner) override;

  void SetVisible(bool v) override;
  void SetParent(TVeskObject* p) override;
  bool GetHandleKey() override { return true; }
  void SetWidth(int32_t v) override;
  void SetHeight(int32_t v) override;
  void SetMoveX(int32_t v) override;
  void SetMoveY(int32_t v) override;
  int32_t GetFontHeight() override;
  void SetFontHeight(int32_t v) override;
  std::string GetFontName() override;
  void SetFontName(const std::string& name) override;
  uint8_t GetFontStyle() override;
  void SetFontStyle(uint8_t v) override;
  TColor GetFontColor() override;
  void SetFontColor(TColor c) override;
  std::string GetText() override;
  void SetText(const std::string& s) override;
  bool GetReadOnly() override;
  void SetReadOnly(bool v) override;
  uint8_t GetImeMode() override;
  void SetImeMode(uint8_t v) override;
  TColor GetColor() override;
  void SetColor(TColor c) override;
  bool GetPaused() override;
  void SetPaused(bool v) override;
  std::string GetOnNotify() override { return onNotify_; }
  void SetOnNotify(const std::string& s) override { onNotify_ = s; }

  void Draw() override;
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void SetNativeFocus() override;
  void UpdateNativeControls() override;

  TNativeEdit& GetNativeEdit() const { return *native_; }
  // The native control is placed over the item's screen rectangle and
  // hidden.
  void SyncNativeBounds();
  // Showing and topmost at its centre among every item of its base.
  bool IsTopmostAtCentre();

 protected:
  virtual std::unique_ptr<TNativeEdit> MakeNativeControl() = 0;
  // The memo's alignment byte between the read-only flag and OnNotify.
  virtual bool HasAlignmentField() { return false; }
  void KeyPressedInNative(int32_t key);
  void FocusReceived();

 private:
  std::unique_ptr<TNativeEdit> native_;
  std::string onNotify_;
};

}  // namespace vesk
