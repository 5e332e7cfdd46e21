// The settings dialog as a Win32 dialog: an empty in-memory template whose
// controls are placed in pixels when it opens, in the dialog's own font.
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/framedialog.h"
#include "platform/sysutils.h"

namespace vesk {

namespace {

// Control id of the combo box; the OK handler reads the selection back through it.
constexpr int kComboId = 100;
// Client area size in pixels; WM_INITDIALOG grows it to the window size for the dialog's frame
// styles.
constexpr int kClientW = 302;
constexpr int kClientH = 118;

// "ＭＳ Ｐゴシック", "抽出するフレーム(&F)：", "最初", "中間", "最後", "キャンセル"
const char kFace[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
const char kLabel[] = "\x92\x8a\x8f\x6f\x82\xb7\x82\xe9\x83\x74\x83\x8c\x81\x5b\x83\x80(&F)\x81\x46";
const char* const kItems[] = {"\x8d\xc5\x8f\x89", "\x92\x86\x8a\xd4", "\x8d\xc5\x8c\xe3"};
const char kCancel[] = "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b";

// Shared by RunFrameDialog and DialogProc through DWLP_USER: index carries the selection in and
// out, and font is created at init and deleted on destroy.
struct DialogState {
  int index;
  HFONT font;
};

// Creates a visible child with the given id and sends it the font, since controls created by hand
// do not take on the dialog's font.
HWND AddControl(HWND dlg, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                HFONT font) {
  HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dlg,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return c;
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // This is null until WM_INITDIALOG stores the pointer; WM_DESTROY checks for that before using
  // it.
  DialogState* st = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      st = reinterpret_cast<DialogState*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      SetWindowTextA(dlg, "VeskPadoro Format for Susie");
      RECT r{0, 0, kClientW, kClientH};
      // Converts the client size into the outer window size for the current styles, then centres
      // the window on the primary screen.
      AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(dlg, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongA(dlg, GWL_EXSTYLE)));
      int w = r.right - r.left, h = r.bottom - r.top;
      SetWindowPos(dlg, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                   w, h, SWP_NOZORDER);
      // Height -12 asks GDI for a 12-pixel character height rather than a cell height.
      st->font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, kFace);
      AddControl(dlg, "STATIC", "", SS_ETCHEDFRAME, 8, 8, 285, 61, -1, st->font);
      AddControl(dlg, "STATIC", kLabel, 0, 24, 32, 120, 16, -1, st->font);
      HWND combo = AddControl(dlg, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 152, 28, 129, 120,
                              kComboId, st->font);
      for (const char* item : kItems) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      // Preselects the caller's index; the items are added first so that the index refers to them.
      SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(st->index), 0);
      AddControl(dlg, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 132, 76, 75, 25, IDOK, st->font);
      AddControl(dlg, "BUTTON", kCancel, BS_PUSHBUTTON | WS_TABSTOP, 212, 76, 75, 25, IDCANCEL, st->font);
      SetFocus(combo);
      // FALSE because focus was set by hand to the combo box; TRUE would let the system move it to
      // the first tab stop.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        // Only OK copies the selection into the state; Cancel and closing the window leave index
        // as it was.
        st->index = static_cast<int>(SendDlgItemMessageA(dlg, kComboId, CB_GETCURSEL, 0, 0));
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
    case WM_DESTROY:
      // The font stays alive while the controls use it and is released only when the dialog is
      // destroyed.
      if (st && st->font) DeleteObject(st->font);
      break;
  }
  return FALSE;
}

}  // namespace

DialogResult RunFrameDialog(int& index) {
  // With VESK_HEADLESS set to any non-empty value, no dialog is shown, the call answers Cancel,
  // and index is unchanged.
  if (!GetEnv("VESK_HEADLESS").empty()) return DialogResult::Cancel;
  // DLGTEMPLATE followed by empty menu, class and title arrays; DWORD aligned.
  std::vector<WORD> buf(sizeof(DLGTEMPLATE) / sizeof(WORD) + 4, 0);
  auto* t = reinterpret_cast<DLGTEMPLATE*>(buf.data());
  // The template holds no controls (cdit is 0); every control is created in WM_INITDIALOG.
  t->style = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t->cdit = 0;
  DialogState st{index, nullptr};
  INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t, nullptr, DialogProc,
                                      reinterpret_cast<LPARAM>(&st));
  if (r == IDOK) {
    // The caller's index changes only on OK.
    index = st.index;
    return DialogResult::Ok;
  }
  return DialogResult::Cancel;
}

}  // namespace vesk
