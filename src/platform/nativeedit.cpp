/*
 * TNativeEdit keeps every property in its own fields and forwards each change to the TEditWindow
 * that the constructor asked for, when one was made. Without a window, those fields alone answer
 * the getters, and TypeChar edits text_ and the selection itself.
 */
#include "platform/nativeedit.h"

namespace vesk {

namespace {
void* gEditHostWindow = nullptr;
}  // namespace

void SetEditHostWindow(void* window) { gEditHostWindow = window; }
void* GetEditHostWindow() { return gEditHostWindow; }

// window_ stays null when Create makes no window; every method below then works on the fields
// only.
TNativeEdit::TNativeEdit(bool multiLine) : multiLine_(multiLine) { window_ = TEditWindow::Create(*this); }

TNativeEdit::~TNativeEdit() {
  // The window's messages may still call back while it is destroyed.
  window_.reset();
}

std::string TNativeEdit::GetText() { return window_ ? window_->GetText() : text_; }

void TNativeEdit::SetText(const std::string& text) {
  text_ = text;
  // As a window's new text: the caret at the start, nothing selected.
  selStart_ = selEnd_ = 0;
  if (window_) window_->SetText(text);
}

void TNativeEdit::SelectAll() {
  if (window_) {
    // An end of size_t(-1) asks the window to select through the end of its text.
    window_->Select(0, static_cast<size_t>(-1));
    return;
  }
  selStart_ = 0;
  selEnd_ = text_.size();
}

void TNativeEdit::SetFont(const TEditFont& font) {
  font_ = font;
  if (window_) window_->SetFont(font);
}

void TNativeEdit::SetColor(TColor c) {
  color_ = c;
  if (window_) window_->Repaint();
}

void TNativeEdit::SetReadOnly(bool v) {
  readOnly_ = v;
  if (window_) window_->SetReadOnly(v);
}

void TNativeEdit::SetEnabled(bool v) {
  enabled_ = v;
  if (window_) window_->SetEnabled(v);
}

void TNativeEdit::SetVisible(bool v) {
  visible_ = v;
  if (window_) window_->SetVisible(v);
}

void TNativeEdit::SetBounds(const TRect& r) {
  bounds_ = r;
  if (window_) window_->SetBounds(r);
}

void TNativeEdit::SetAlignment(uint8_t a) {
  alignment_ = a;
  if (window_) window_->SetAlignment(a);
}

void TNativeEdit::SetImeMode(uint8_t mode) {
  imeMode_ = mode;
  if (window_) window_->SetImeMode(mode);
}

bool TNativeEdit::GetImeOpen() { return window_ && window_->GetImeOpen() == 1; }

void TNativeEdit::SetImeOpen(bool open) {
  if (window_) window_->SetImeOpen(open);
}

void TNativeEdit::Repaint() {
  if (window_) window_->Repaint();
}

bool TNativeEdit::CanFocus() const { return window_ && visible_ && enabled_; }

void TNativeEdit::SetFocus() {
  if (CanFocus()) window_->SetFocus();
}

void TNativeEdit::KeyDown(int32_t key) {
  if (OnKeyDown) OnKeyDown(key);
}

void TNativeEdit::TypeChar(char c) {
  if (window_) {
    window_->TypeChar(c);
    return;
  }
  c = FilterChar(c);
  if (c == 0 || readOnly_) return;
  std::string insert;
  // A multi-line CR inserts two characters ("\r\n"); a one-line CR (13, below 32) and a one-line
  // Tab fall to the return and are dropped.
  if (c == '\r' && multiLine_)
    insert = "\r\n";
  else if (static_cast<unsigned char>(c) >= 32 || (c == '\t' && multiLine_))
    insert = std::string(1, c);
  else
    return;
  // Clamps a stale selection: with text "abc", start 5 and end 7 become 3 and 3, so the character
  // is appended.
  if (selStart_ > text_.size()) selStart_ = text_.size();
  if (selEnd_ > text_.size() || selEnd_ < selStart_) selEnd_ = text_.size();
  text_.replace(selStart_, selEnd_ - selStart_, insert);
  // The caret lands after the insertion and nothing stays selected: selecting 1..2 in "abc" and
  // typing 'x' gives "axc" with the caret at 2.
  selStart_ = selEnd_ = selStart_ + insert.size();
}

char TNativeEdit::FilterChar(char c) { return OnChar ? OnChar(c) : c; }

void TNativeEdit::FocusReceived() {
  if (OnEnter) OnEnter();
}

}  // namespace vesk
