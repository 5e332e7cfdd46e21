// An EDIT window child of the host window, subclassed so that its keys, typed
// characters, focus and dialog-code answer reach the control's handlers.
#include "platform/nativeedit.h"

#include <windows.h>
#include <imm.h>

#include <string>

namespace vesk {

namespace {

// ES_ alignment styles by our numbering (0 left, 1 right, 2 centre).
LONG AlignStyle(uint8_t a) { return a == 1 ? ES_RIGHT : a == 2 ? ES_CENTER : ES_LEFT; }

// Conversion modes of the IM_ values that open the input method.
bool ImeConversion(uint8_t mode, DWORD& conversion) {
  // Returns false for any mode not listed, such as Disable, Open, Close or DontCare, and leaves
  // conversion unchanged in that case; ApplyImeMode deals with Open and Close before it calls
  // this.
  switch (mode) {
    case ime::SAlpha: conversion = IME_CMODE_ALPHANUMERIC; return true;
    case ime::Alpha: conversion = IME_CMODE_FULLSHAPE; return true;
    case ime::Hira: conversion = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE; return true;
    case ime::SKata: conversion = IME_CMODE_NATIVE | IME_CMODE_KATAKANA; return true;
    case ime::Kata: conversion = IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE; return true;
    // Chinese falls through to SHanguel, so both get the native mode without full-width shape.
    case ime::Chinese:
    case ime::SHanguel: conversion = IME_CMODE_NATIVE; return true;
    case ime::Hanguel: conversion = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE; return true;
    default: return false;
  }
}

// Wraps one EDIT window that it owns. Constructing it subclasses the window, and destroying it
// undoes the subclass and destroys the window.
class TWin32EditWindow : public TEditWindow {
 public:
  TWin32EditWindow(TNativeEdit& control, HWND wnd) : control_(control), wnd_(wnd) {
    // The object pointer is stored before the window procedure is swapped, so the first message
    // routed through Proc already finds it.
    SetWindowLongPtrA(wnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The previous procedure is kept so that Proc can pass each message on to the stock EDIT
    // behaviour.
    oldProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(wnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWin32EditWindow::Proc)));
  }
  ~TWin32EditWindow() override {
    // Teardown runs in reverse order. The pointer is cleared and the old procedure restored first,
    // so messages sent while the window is destroyed no longer reach this object or the control.
    SetWindowLongPtrA(wnd_, GWLP_USERDATA, 0);
    SetWindowLongPtrA(wnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
    // A context detached by Disable mode is put back on the window before the window goes.
    if (savedContext_) ImmAssociateContext(wnd_, savedContext_);
    DestroyWindow(wnd_);
    // The font is deleted only after the window that used it is gone.
    if (font_) DeleteObject(font_);
  }

  std::string GetText() override {
    const int n = GetWindowTextLengthA(wnd_);
    if (n <= 0) return {};
    // The buffer gets one extra byte for the terminator that GetWindowTextA writes. The string is
    // then cut to the count actually copied, which can be below the reported length.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    const int got = GetWindowTextA(wnd_, s.data(), n + 1);
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
  }
  void SetText(const std::string& text) override { SetWindowTextA(wnd_, text.c_str()); }
  void Select(size_t start, size_t end) override {
    // An end of SIZE_MAX is sent as -1, so Select(0, SIZE_MAX) selects all the text.
    SendMessageA(wnd_, EM_SETSEL, static_cast<WPARAM>(start),
                 end == static_cast<size_t>(-1) ? static_cast<LPARAM>(-1) : static_cast<LPARAM>(end));
  }
  void SetFont(const TEditFont& f) override {
    // Style bits follow CreateFontA's parameter order: 1 bold, 2 italic, 4 underline, 8
    // strike-out.
    HFONT font = CreateFontA(f.Height, 0, 0, 0, (f.Style & 1) ? FW_BOLD : FW_NORMAL, (f.Style & 2) != 0,
                             (f.Style & 4) != 0, (f.Style & 8) != 0, f.Charset, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, f.Name.c_str());
    SendMessageA(wnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The new font is installed before the old one is deleted, so the window never holds a deleted
    // font; this object owns whichever font is current.
    if (font_) DeleteObject(font_);
    font_ = font;
  }
  void SetReadOnly(bool v) override { SendMessageA(wnd_, EM_SETREADONLY, v ? TRUE : FALSE, 0); }
  void SetEnabled(bool v) override { EnableWindow(wnd_, v ? TRUE : FALSE); }
  // SW_SHOWNA shows the window without activating it.
  void SetVisible(bool v) override { ShowWindow(wnd_, v ? SW_SHOWNA : SW_HIDE); }
  void SetBounds(const TRect& r) override { MoveWindow(wnd_, r.Left, r.Top, r.Width(), r.Height(), TRUE); }
  void SetAlignment(uint8_t a) override {
    // All three alignment bits are cleared before one is set, so switching from right to centre
    // doesn't leave both set.
    LONG style = GetWindowLongA(wnd_, GWL_STYLE) & ~(ES_LEFT | ES_CENTER | ES_RIGHT);
    SetWindowLongA(wnd_, GWL_STYLE, style | AlignStyle(a));
    // The window is invalidated so that the text is redrawn with the new alignment.
    Repaint();
  }
  void SetImeMode(uint8_t mode) override {
    mode_ = mode;
    // Without the focus the mode is only stored, and the WM_SETFOCUS branch of Proc applies it
    // later.
    if (GetFocus() == wnd_) ApplyImeMode();
  }
  int GetImeOpen() override {
    HIMC context = ImmGetContext(wnd_);
    // -1 means the window has no input context, as while Disable mode has detached it. Otherwise
    // the result is 1 for open and 0 for closed.
    if (!context) return -1;
    const int open = ImmGetOpenStatus(context) ? 1 : 0;
    ImmReleaseContext(wnd_, context);
    return open;
  }
  void SetImeOpen(bool open) override {
    HIMC context = ImmGetContext(wnd_);
    if (!context) return;
    ImmSetOpenStatus(context, open ? TRUE : FALSE);
    ImmReleaseContext(wnd_, context);
  }
  void Repaint() override { InvalidateRect(wnd_, nullptr, TRUE); }
  void SetFocus() override { ::SetFocus(wnd_); }
  // The message goes through the subclassed procedure, so FilterChar sees the character as if it
  // were typed. An lParam of 1 is a repeat count of one.
  void TypeChar(char c) override { SendMessageA(wnd_, WM_CHAR, static_cast<unsigned char>(c), 1); }

 private:
  // The mode takes effect when the control gets the focus, as the input
  // method follows the focused window.
  void ApplyImeMode() {
    if (mode_ == ime::Disable) {
      // The original context is saved only once, so a second Disable doesn't overwrite it with the
      // null context that the call returns.
      if (!savedContext_) savedContext_ = ImmAssociateContext(wnd_, nullptr);
      return;
    }
    // Any other mode first gives back the saved context, so switching from Disable to Open, for
    // example, works on the real context.
    if (savedContext_) {
      ImmAssociateContext(wnd_, savedContext_);
      savedContext_ = nullptr;
    }
    HIMC context = ImmGetContext(wnd_);
    if (!context) return;
    // Close and Open change only the open status. A conversion mode opens the method and sets the
    // conversion while keeping the current sentence mode. DontCare or an unlisted mode leaves the
    // method alone.
    DWORD conversion = 0, sentence = 0;
    if (mode_ == ime::Close) {
      ImmSetOpenStatus(context, FALSE);
    } else if (mode_ == ime::Open) {
      ImmSetOpenStatus(context, TRUE);
    } else if (ImeConversion(mode_, conversion)) {
      ImmSetOpenStatus(context, TRUE);
      DWORD current = 0;
      ImmGetConversionStatus(context, &current, &sentence);
      ImmSetConversionStatus(context, conversion, sentence);
    }
    ImmReleaseContext(wnd_, context);
  }

  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TWin32EditWindow*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    // With no object attached, as during teardown, default handling is used.
    if (!self) return DefWindowProcA(wnd, msg, wp, lp);
    WNDPROC old = self->oldProc_;
    switch (msg) {
      case WM_GETDLGCODE: {
        // The stock answer is kept and Tab is added when the control wants it, so a dialog doesn't
        // move the focus on Tab.
        LRESULT r = CallWindowProcA(old, wnd, msg, wp, lp);
        if (WantsTab(self->control_)) r |= DLGC_WANTTAB;
        return r;
      }
      case WM_KEYDOWN:
        // The control sees the key first, and the break still lets the EDIT window process it.
        self->control_.KeyDown(static_cast<int32_t>(wp));
        break;
      case WM_CHAR: {
        const char c = self->control_.FilterChar(static_cast<char>(wp));
        // A filtered character of 0 is swallowed. Any other character replaces the typed one,
        // widened as unsigned so that bytes above 127 aren't sign-extended.
        if (c == 0) return 0;
        return CallWindowProcA(old, wnd, msg, static_cast<unsigned char>(c), lp);
      }
      case WM_SETFOCUS: {
        // The EDIT window takes the focus first, then the input method mode is applied and then
        // the control is told, in that order.
        LRESULT r = CallWindowProcA(old, wnd, msg, wp, lp);
        self->ApplyImeMode();
        self->control_.FocusReceived();
        return r;
      }
      default:
        break;
    }
    return CallWindowProcA(old, wnd, msg, wp, lp);
  }

  TNativeEdit& control_;
  HWND wnd_;
  WNDPROC oldProc_ = nullptr;
  HFONT font_ = nullptr;
  HIMC savedContext_ = nullptr;
  uint8_t mode_ = ime::DontCare;
};

}  // namespace

std::unique_ptr<TEditWindow> TEditWindow::Create(TNativeEdit& control) {
  HWND parent = static_cast<HWND>(GetEditHostWindow());
  // Returns null when there is no host window or when the EDIT window can't be created.
  if (!parent) return nullptr;
  // There is no WS_VISIBLE and the size is zero, so the window stays hidden until SetVisible and
  // SetBounds are called.
  DWORD style = WS_CHILD;
  // Multi-line edits keep Enter as text and scroll vertically; single-line edits scroll sideways
  // as the text outgrows the width.
  if (control.IsMultiLine())
    style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL;
  else
    style |= ES_AUTOHSCROLL;
  HWND wnd = CreateWindowExA(0, "EDIT", "", style, 0, 0, 0, 0, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!wnd) return nullptr;
  return std::make_unique<TWin32EditWindow>(control, wnd);
}

}  // namespace vesk
