// The edit and memo items: the box they draw, their records and version
// gates, the typed keys and events, and the native control that stays a
// property holder wherever no host window exists (every picture request).
#include "items/edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/memo.h"
#include "platform/nativeedit.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"
#include "support/items_helpers.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vesk {
namespace {

// Every scene is 64 x 48 over a black base 0. New builds an item through the factory and parents
// it to base 0; the kind must make an object that is a T, because the cast result is used without
// a check.
struct EditScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  EditScene() {
    scene->SetWidth(64);
    scene->SetHeight(48);
    scene->GetBase(0)->SetColor(0x000000);
  }
  template <class T>
  T* New(uint8_t kind) {
    auto* item = dynamic_cast<T*>(CreateItem(scene.get(), kind));
    item->SetParent(scene->GetBase(0));
    return item;
  }
  TCustomDIBX* Surface() { return scene->GetSceneSurface(); }
  // Px turns a colour into the surface's own pixel value, so pixel checks compare like with like.
  int32_t Px(TColor c) { return Surface()->ColorToPixel(c); }
};

using test::Load;
using test::Saved;

TEST(Edit, CreatedHiddenWithAHolderForItsControl) {
  EditScene s;
  auto* e = s.New<TVeskEdit>(kind::Edit);
  auto* m = s.New<TVeskMemo>(kind::Memo);
  EXPECT_EQ(e->GetCompoType(), 5);
  EXPECT_EQ(m->GetCompoType(), 11);
  // Both items are seen through their common base class, so one loop checks the defaults they
  // share.
  for (TVeskCustomEdit* item : {static_cast<TVeskCustomEdit*>(e), static_cast<TVeskCustomEdit*>(m)}) {
    EXPECT_FALSE(item->GetVisible());
    EXPECT_TRUE(item->GetHandleKey());
    EXPECT_FALSE(item->GetNativeEdit().HasWindow());  // no host window in a picture request
    EXPECT_EQ(item->GetImeMode(), ime::DontCare);
    EXPECT_FALSE(item->GetPaused());
  }
  EXPECT_FALSE(e->GetNativeEdit().IsMultiLine());
  EXPECT_TRUE(m->GetNativeEdit().IsMultiLine());
  // With no input context the open state reads false, and setting it to true does not change that.
  EXPECT_FALSE(e->GetImeOpen());  // no input context: closed
  e->SetImeOpen(true);
  EXPECT_FALSE(e->GetImeOpen());
}

TEST(Edit, DrawsItsColourFramedInGrey) {
  EditScene s;
  // A 32-bit surface makes every pixel comparison below exact.
  ASSERT_EQ(s.Surface()->GetBitCount(), 32);
  for (uint8_t kind : {kind::Edit, kind::Memo}) {
    SCOPED_TRACE(kind);
    // The base is set back to black on each pass, so every pixel outside the box reads 0.
    s.scene->GetBase(0)->SetColor(0x000000);
    auto* e = s.New<TVeskCustomEdit>(kind);
    // Bounds (10, 8, 20, 12) cover x 10..29 and y 8..19. The one-pixel grey frame runs along those
    // edges, and the colour fills x 11..28, y 9..18.
    e->SetBounds(10, 8, 20, 12);
    e->SetColor(0x3060C0);
    e->SetText("never drawn");
    e->SetVisible(true);
    s.scene->Draw();
    EXPECT_EQ(s.Surface()->GetPixel(10, 8), s.Px(0x808080));
    EXPECT_EQ(s.Surface()->GetPixel(29, 19), s.Px(0x808080));
    // (20, 8) lies halfway along the top edge, so this checks the frame's middle as well as its
    // corners.
    EXPECT_EQ(s.Surface()->GetPixel(20, 8), s.Px(0x808080));
    for (int32_t y = 9; y < 19; ++y)
      for (int32_t x = 11; x < 29; ++x) ASSERT_EQ(s.Surface()->GetPixel(x, y), s.Px(0x3060C0)) << x << "," << y;
    // These are the pixels just left of, right of and below the box.
    EXPECT_EQ(s.Surface()->GetPixel(9, 8), 0);
    EXPECT_EQ(s.Surface()->GetPixel(30, 19), 0);
    EXPECT_EQ(s.Surface()->GetPixel(10, 20), 0);
    // The first box is freed, so the memo's pass draws only its own box.
    e->DetachAndFree();
  }
}

TEST(Edit, FontAndControlProperties) {
  EditScene s;
  auto* e = s.New<TVeskEdit>(kind::Edit);
  // A negative height reads back as its magnitude: -16 gives 16.
  e->SetFontHeight(-16);
  EXPECT_EQ(e->GetFontHeight(), 16);
  e->SetFontHeight(20);
  EXPECT_EQ(e->GetFontHeight(), 20);
  e->SetFontName("No Such Face Anywhere");
  EXPECT_EQ(e->GetFontName(), "No Such Face Anywhere");
  EXPECT_EQ(e->GetNativeEdit().GetFont().Charset, 1);  // not installed
  // The style bits are kept as given: 1 | 4 reads back as 5.
  e->SetFontStyle(1 | 4);
  EXPECT_EQ(e->GetFontStyle(), 5);
  e->SetFontColor(0x123456);
  EXPECT_EQ(e->GetFontColor(), 0x123456);
  e->SetReadOnly(true);
  EXPECT_TRUE(e->GetReadOnly());
  e->SetPaused(true);
  EXPECT_TRUE(e->GetPaused());
  // Pausing the item disables its native control.
  EXPECT_FALSE(e->GetNativeEdit().GetEnabled());
  auto* m = s.New<TVeskMemo>(kind::Memo);
  m->SetHAlign(2);
  EXPECT_EQ(m->GetHAlign(), 2);
  // The memo's horizontal alignment is passed straight to the control.
  EXPECT_EQ(m->GetNativeEdit().GetAlignment(), 2);
}

TEST(Edit, RecordsRoundTripAndTheMemoHasOneByteMore) {
  EditScene s;
  // Both kinds get the same properties, so their records differ only in what the memo adds.
  auto fill = [](TVeskCustomEdit* e) {
    e->SetBounds(3, 4, 50, 20);
    e->SetPaused(true);
    e->SetText("abc");
    e->SetFontName("Face");
    e->SetFontHeight(-16);
    e->SetFontStyle(2);
    e->SetFontColor(0x0000FF);
    e->SetColor(0x00FF00);
    e->SetReadOnly(true);
    e->SetOnNotify("go");
    e->SetImeMode(ime::Hira);
  };
  auto* e = s.New<TVeskEdit>(kind::Edit);
  auto* m = s.New<TVeskMemo>(kind::Memo);
  fill(e);
  fill(m);
  m->SetHAlign(1);
  const std::string edit = Saved(*e), memo = Saved(*m);
  // With the same fields, the memo's record is exactly one byte longer.
  EXPECT_EQ(memo.size(), edit.size() + 1);
  for (auto [kind, bytes] : {std::pair{kind::Edit, edit}, std::pair{kind::Memo, memo}}) {
    auto* again = s.New<TVeskCustomEdit>(kind);
    Load(*again, bytes, kNewestRecordVersion);
    // Loading at the newest version and saving again must give back the same bytes.
    EXPECT_EQ(Saved(*again), bytes);
    EXPECT_EQ(again->GetText(), "abc");
    EXPECT_EQ(again->GetFontHeight(), 16);
    EXPECT_EQ(again->GetColor(), 0x00FF00);
    EXPECT_EQ(again->GetImeMode(), ime::Hira);
    EXPECT_EQ(again->GetOnNotify(), "go");
    EXPECT_TRUE(again->GetPaused());
    EXPECT_FALSE(again->GetNativeEdit().GetVisible());  // loading hides the control
    EXPECT_EQ(again->GetNativeEdit().GetBounds(), Bounds(3, 4, 50, 20));
  }
  // Before 142 the record ends with OnNotify: the mode stays "don't care".
  auto* old = s.New<TVeskEdit>(kind::Edit);
  // Dropping the last 4 bytes removes the mode field, and the rest loads as a version 141 record.
  Load(*old, edit.substr(0, edit.size() - 4), 141);
  EXPECT_EQ(old->GetImeMode(), ime::DontCare);
  EXPECT_EQ(old->GetOnNotify(), "go");
}

TEST(Edit, TypedKeysPostTheirCodeAndTheText) {
  EditScene s;
  auto* e = s.New<TVeskEdit>(kind::Edit);
  e->SetText("ab");
  e->GetNativeEdit().KeyDown(65);
  // Without an OnNotify label a key posts nothing.
  EXPECT_EQ(s.scene->GetEvents().Count(), 0);  // no OnNotify label
  e->SetOnNotify("go");
  e->GetNativeEdit().KeyDown(65);
  ASSERT_EQ(s.scene->GetEvents().Count(), 1);
  const TTimerData* ev = s.scene->GetEvents().GetEvent(0);
  EXPECT_EQ(ev->EventCode, 33);
  EXPECT_EQ(ev->Label, "go");
  EXPECT_EQ(ev->Target, e);
  ASSERT_EQ(ev->Args.Count(), 2);
  // The arguments are strings: the key code in decimal, then the text as it stands when the key
  // arrives.
  EXPECT_EQ(ev->Args[0], "65");
  EXPECT_EQ(ev->Args[1], "ab");
}

TEST(Edit, EnterEscapeAndTabNeverReachAnEditsText) {
  EditScene s;
  auto* e = s.New<TVeskEdit>(kind::Edit);
  auto* m = s.New<TVeskMemo>(kind::Memo);
  e->SetText("ab");  // selects the whole text: typing replaces it
  for (char c : {'\r', '\x1b', '\t'}) e->GetNativeEdit().TypeChar(c);
  EXPECT_EQ(e->GetText(), "ab");
  e->GetNativeEdit().TypeChar('x');
  EXPECT_EQ(e->GetText(), "x");
  // The caret is at the start, so 'a' and then Enter insert "a\r\n" ahead of "b".
  m->SetText("b");  // the memo selects nothing: the caret stands at the start
  for (char c : {'a', '\r'}) m->GetNativeEdit().TypeChar(c);
  EXPECT_EQ(m->GetText(), "a\r\nb");
  m->SetReadOnly(true);
  // A read-only memo ignores typed characters.
  m->GetNativeEdit().TypeChar('d');
  EXPECT_EQ(m->GetText(), "a\r\nb");
}

TEST(Edit, MovingHidesTheControlUntilTheItemIsTopmostAgain) {
  EditScene s;
  auto* e = s.New<TVeskEdit>(kind::Edit);
  e->SetBounds(0, 0, 20, 10);
  e->SetVisible(true);
  EXPECT_TRUE(e->GetNativeEdit().GetVisible());
  // A move hides the control at once, but its bounds follow the move straight away.
  e->SetLeft(5);
  EXPECT_FALSE(e->GetNativeEdit().GetVisible());
  EXPECT_EQ(e->GetNativeEdit().GetBounds(), Bounds(5, 0, 20, 10));
  EXPECT_TRUE(e->IsTopmostAtCentre());
  // A tick shows the control again once the item is topmost at its centre.
  s.scene->Tick();
  EXPECT_TRUE(e->GetNativeEdit().GetVisible());
  // Covered at its centre by a later item, the control leaves.
  auto* cover = s.New<TVeskMemo>(kind::Memo);
  // The edit now spans x 5..24 and y 0..9, so its centre is (15, 5). The cover spans x 10..19 and
  // y 2..7, which takes in that point.
  cover->SetBounds(10, 2, 10, 6);
  cover->SetVisible(true);
  EXPECT_FALSE(e->IsTopmostAtCentre());
  s.scene->Tick();
  EXPECT_FALSE(e->GetNativeEdit().GetVisible());
  e->SetVisible(false);
  // A hidden item is never counted as topmost.
  EXPECT_FALSE(e->IsTopmostAtCentre());
}

TEST(Edit, FocusOnTheControlFocusesTheItem) {
  EditScene s;
  auto* e = s.New<TVeskEdit>(kind::Edit);
  e->GetNativeEdit().FocusReceived();
  EXPECT_EQ(s.scene->GetFocusedItem(), e);
  e->DetachAndFree();
  // Freeing the focused item clears the scene's focus and flags that focus must be set again.
  EXPECT_EQ(s.scene->GetFocusedItem(), nullptr);
  EXPECT_TRUE(s.scene->GetRefocusNeeded());
}

#ifdef _WIN32
// With a host window, the edit is a real EDIT window: its text, the keys
// typed into it and its dialog-code answer go through the window. The host
// here is the message-only parent, which needs no display.
TEST(Edit, AHostWindowHoldsARealEditControl) {
  // Only items created while a host is set get a window. The host is reset at once, and a later
  // edit has none.
  SetEditHostWindow(HWND_MESSAGE);
  EditScene s;
  auto* e = s.New<TVeskEdit>(kind::Edit);
  auto* m = s.New<TVeskMemo>(kind::Memo);
  SetEditHostWindow(nullptr);
  ASSERT_TRUE(e->GetNativeEdit().HasWindow());
  ASSERT_TRUE(m->GetNativeEdit().HasWindow());
  EXPECT_FALSE(s.New<TVeskEdit>(kind::Edit)->GetNativeEdit().HasWindow());
  e->SetText("abc");
  EXPECT_EQ(e->GetText(), "abc");
  for (char c : {'\r', '\x1b', '\t'}) e->GetNativeEdit().TypeChar(c);
  EXPECT_EQ(e->GetText(), "abc");
  e->GetNativeEdit().TypeChar('x');  // the whole text was selected
  EXPECT_EQ(e->GetText(), "x");
  for (char c : {'a', '\r', 'b'}) m->GetNativeEdit().TypeChar(c);
  EXPECT_EQ(m->GetText(), "a\r\nb");
  e->SetOnNotify("go");
  HWND wnd = nullptr;
  // Of the EDIT children of the message-only parent, the last one without ES_MULTILINE is taken as
  // the edit's window.
  for (HWND w = nullptr; (w = FindWindowExA(HWND_MESSAGE, w, "EDIT", nullptr));)
    if (!(GetWindowLongA(w, GWL_STYLE) & ES_MULTILINE)) wnd = w;
  ASSERT_NE(wnd, nullptr);
  // A key sent straight to the window posts the same event as KeyDown, with the text the window
  // holds.
  SendMessageA(wnd, WM_KEYDOWN, 'A', 0);
  ASSERT_EQ(s.scene->GetEvents().Count(), 1);
  EXPECT_EQ(s.scene->GetEvents().GetEvent(0)->Args[0], "65");
  EXPECT_EQ(s.scene->GetEvents().GetEvent(0)->Args[1], "x");
  EXPECT_TRUE(SendMessageA(wnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB);
  e->SetReadOnly(true);
  EXPECT_TRUE(GetWindowLongA(wnd, GWL_STYLE) & ES_READONLY);
  e->GetNativeEdit().TypeChar('y');
  EXPECT_EQ(e->GetText(), "x");
  e->SetImeOpen(true);  // the window's input context, where it has one
  (void)e->GetImeOpen();
  e->DetachAndFree();
  // Freeing the item destroys its window.
  EXPECT_FALSE(IsWindow(wnd));
}
#endif

}  // namespace
}  // namespace vesk
