// A text-entry control. In the Windows builds it is a real EDIT window, made
// only while a host window exists to hold it (an embedding application
// supplies one; a picture request never does); otherwise, and in every
// native build, it is a holder of the same properties. Either way the
// properties below answer the same, and keys and typed characters reach the
// same handlers (the window's messages call KeyDown and TypeChar).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/types.h"

namespace vesk {

// The native parent window (an HWND) of every edit control made after it is
// set; none unless an embedding application sets it.
void SetEditHostWindow(void* window);
void* GetEditHostWindow();

// Input-method modes (the IM_ identifiers 0..11).
namespace ime {
constexpr uint8_t Disable = 0, Close = 1, Open = 2, DontCare = 3, SAlpha = 4, Alpha = 5, Hira = 6,
                  SKata = 7, Kata = 8, Chinese = 9, SHanguel = 10, Hanguel = 11;
}  // namespace ime

// Font style bits: 1 bold, 2 italic, 4 underline, 8 strikeout.
struct TEditFont {
  std::string Name;
  int32_t Height = -12;  // negative: character height, as a logical font's
  uint8_t Style = 0;
  uint8_t Charset = 1;
  TColor Color = 0;
  friend bool operator==(const TEditFont&, const TEditFont&) = default;
};

class TEditWindow;

class TNativeEdit {
 public:
  // A one-line control, or a multi-line one with a vertical scroll bar.
  // Hidden, no border, no tab stop.
  explicit TNativeEdit(bool multiLine);
  virtual ~TNativeEdit();
  TNativeEdit(const TNativeEdit&) = delete;
  TNativeEdit& operator=(const TNativeEdit&) = delete;

  bool IsMultiLine() const { return multiLine_; }
  // A real window stands behind the control.
  bool HasWindow() const { return window_ != nullptr; }

  std::string GetText();
  void SetText(const std::string& text);
  // The whole text becomes the selection (typing replaces it).
  void SelectAll();

  const TEditFont& GetFont() const { return font_; }
  void SetFont(const TEditFont& font);
  TColor GetColor() const { return color_; }
  void SetColor(TColor c);
  bool GetReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  bool GetEnabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool GetVisible() const { return visible_; }
  void SetVisible(bool v);
  TRect GetBounds() const { return bounds_; }
  void SetBounds(const TRect& r);
  // Multi-line text alignment: 0 left, 1 right, 2 centre.
  uint8_t GetAlignment() const { return alignment_; }
  void SetAlignment(uint8_t a);
  uint8_t GetImeMode() const { return imeMode_; }
  void SetImeMode(uint8_t mode);
  // The open status of the window's input context; closed (false) without
  // a window or a context, and then the setter does nothing.
  bool GetImeOpen();
  void SetImeOpen(bool open);
  // Redraws the window's text (nothing without one).
  void Repaint();

  // Visible, enabled and backed by a window.
  bool CanFocus() const;
  void SetFocus();

  // Input as the window delivers it: a key going down (virtual-key code),
  // then the typed character, which the character filter may turn into 0
  // (dropped). Without a window, a typed character replaces the selection
  // (a multi-line control makes CR a line break), unless read-only.
  void KeyDown(int32_t key);
  void TypeChar(char c);
  // The typed character after the character filter (0: dropped).
  char FilterChar(char c);
  // The control took the keyboard focus.
  void FocusReceived();

  std::function<void(int32_t key)> OnKeyDown;
  std::function<void()> OnEnter;
  std::function<char(char c)> OnChar;

 protected:
  // The window's dialog-code answer gets DLGC_WANTTAB (Tab reaches the
  // control instead of moving the focus).
  void SetWantsTab(bool v) { wantsTab_ = v; }

 private:
  friend class TEditWindow;
  bool multiLine_;
  bool wantsTab_ = false;
  std::string text_;
  size_t selStart_ = 0, selEnd_ = 0;
  TEditFont font_;
  TColor color_ = 0xFFFFFF;
  bool readOnly_ = false;
  bool enabled_ = true;
  bool visible_ = false;
  TRect bounds_{};
  uint8_t alignment_ = 0;
  uint8_t imeMode_ = ime::DontCare;
  std::unique_ptr<TEditWindow> window_;
};

// The back end's window of one control (platform/native: none;
// platform/win32: an EDIT window while a host window exists).
class TEditWindow {
 public:
  // None when no window can be made for the control.
  static std::unique_ptr<TEditWindow> Create(TNativeEdit& control);
  virtual ~TEditWindow() = default;

  virtual std::string GetText() = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void Select(size_t start, size_t end) = 0;
  virtual void SetFont(const TEditFont& font) = 0;
  virtual void SetReadOnly(bool v) = 0;
  virtual void SetEnabled(bool v) = 0;
  virtual void SetVisible(bool v) = 0;
  virtual void SetBounds(const TRect& r) = 0;
  virtual void SetAlignment(uint8_t a) = 0;
  virtual void SetImeMode(uint8_t mode) = 0;
  // -1 without an input context, else 0 or 1.
  virtual int GetImeOpen() = 0;
  virtual void SetImeOpen(bool open) = 0;
  virtual void Repaint() = 0;
  virtual void SetFocus() = 0;
  // Delivers a typed character as the keyboard would.
  virtual void TypeChar(char c) = 0;

 protected:
  static bool WantsTab(const TNativeEdit& c) { return c.wantsTab_; }
};

}  // namespace vesk
