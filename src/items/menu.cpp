/*
 * Runs the pop-up menu as a state machine: SetPlayState, Press, an AutoScrap choice, Escape or a
 * right click set OpenState or MenuState, and each Tick advances MenuState, growing the height
 * from 0 to FullHeight or shrinking it over Delay and posting the opening and closing events. Once
 * both closing events have left the queue, Tick returns true. Each created menu sits in a
 * per-thread list until its destructor runs.
 */
#include "items/menu.h"

#include "base/streamfields.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/padorovariants.h"
#include "scene/sceneclock.h"
#include "scene/scenemath.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"
#include "text/kwlabels.h"

namespace vesk {

using scenemath::Sat;

namespace {

// Each thread gets its own list, made on first call.
std::vector<TVeskMenu*>& Menus() {
  thread_local std::vector<TVeskMenu*> menus;
  return menus;
}

}  // namespace

const std::vector<TVeskMenu*>& MenuList() { return Menus(); }

TVeskMenu::TVeskMenu() = default;

TVeskMenu::~TVeskMenu() { ListRemove(Menus(), this); }

// A menu enters MenuList only in Create, not in its constructor, and starts in state 2, the value
// SetPlayState uses for an instant close.
void TVeskMenu::Create(TVeskObject* owner) {
  TVeskCustomListBox::Create(owner);
  OpenState = 2;
  ListAddUnique(Menus(), this);
}

uint8_t TVeskMenu::GetCompoType() { return kind::Menu; }

void TVeskMenu::SetMenuValue(int32_t v) { Redraw(HoverFillColor, v); }

TColor TVeskMenu::GetFontHoverColor() { return HoverLabels->Color; }
void TVeskMenu::SetFontHoverColor(TColor v) { Redraw(HoverLabels->Color, v); }
uint8_t TVeskMenu::GetFontHoverStyle() { return HoverLabels->FontStyle; }

void TVeskMenu::SetFontHoverStyle(uint8_t v) {
  if (v == HoverLabels->FontStyle) return;
  Invalidate();
  HoverLabels->FontStyle = v;
  RelayoutFlag();
}

// States 1 and 3 are the animated open and close, when the current height is mid-change, so the
// full height is reported instead.
int32_t TVeskMenu::GetOrigHeight() { return OpenState == 1 || OpenState == 3 ? FullHeight : GetHeight(); }

void TVeskMenu::PostIfSet(uint8_t code, const std::string& label) {
  if (!label.empty()) PostEvent(code, label);
}

void TVeskMenu::TakeFocusIfAble() {
  if (Scene && GetVisible() && !GetPaused() && GetHandleKey()) Scene->SetFocusedItem(this);
}

void TVeskMenu::RefocusIfFocused() {
  if (Scene && Scene->GetFocusedItem() == this) Scene->SetRefocusNeeded(true);
}

void TVeskMenu::SetPlayState(uint8_t v) {
  // States 1 and 3 compare as 0 and 2. For example, OpenState 2 with v 3 returns at once, while
  // OpenState 3 with v 2 goes on to an instant close.
  const uint8_t compared = v == 1 ? 0 : v == 3 ? 2 : v;
  if (OpenState == compared) return;
  OpenState = v;
  switch (v) {
    case 0:
      Layout();
      MenuState = 0;
      TakeFocusIfAble();
      PostIfSet(evt::OnOpening, OnOpening);
      PostIfSet(evt::OnOpened, OnOpened);
      break;
    case 1:
      MenuState = 100;
      TakeFocusIfAble();
      break;
    // Instant close: the height drops to 0 and, if this menu had the focus, the scene is asked to
    // refocus.
    case 2:
      SetHeight(0);
      MenuState = 0;
      RefocusIfFocused();
      PostIfSet(evt::OnClosing, OnClosing);
      PostIfSet(evt::OnClosed, OnClosed);
      break;
    case 3:
      MenuState = 200;
      RefocusIfFocused();
      break;
    default:
      break;
  }
}

bool TVeskMenu::Tick() {
  AdvancePieces();
  // Time since StartTime, widened to 64 bits.
  const int64_t e = int64_t{CurrentTime} - StartTime;
  // A clock that ran backwards must not divide by a zero delay.
  const bool running = Delay > e && Delay > 0;
  switch (MenuState) {
    case 0:
      if (RelayoutNeeded) Layout();
      break;
    // Set by Press and by Escape; the close then goes through SetOpenState(3).
    case 10:
      if (RelayoutNeeded) Layout();
      SetOpenState(3);
      break;
    // Lays out to learn the full height, then collapses to 0 so the growth starts from nothing.
    // StartTime is taken one tick later, in state 101.
    case 100:
      Layout();
      PostIfSet(evt::OnOpening, OnOpening);
      FullHeight = GetHeight();
      SetHeight(0);
      MenuState = 101;
      break;
    case 101:
      StartTime = CurrentTime;
      MenuState = 102;
      break;
    case 102:
      // For example, FullHeight 200, Delay 500 and e 125 give 200*125/500 = 50. Once e reaches
      // Delay, the height becomes exactly 200.
      if (running) {
        SetHeight(Sat(int64_t{FullHeight} * e / Delay));
      } else {
        SetHeight(FullHeight);
        MenuState = 0;
        PostIfSet(evt::OnOpened, OnOpened);
      }
      break;
    case 200:
      Closing = 1;
      StartTime = CurrentTime;
      MenuState = 201;
      PostIfSet(evt::OnClosing, OnClosing);
      break;
    case 201:
      Closing = 1;
      if (running) {
        // For example, FullHeight 200, Delay 500 and e 375 leave 200 - 150 = 50.
        SetHeight(Sat(int64_t{FullHeight} - int64_t{FullHeight} * e / Delay));
      } else {
        PostIfSet(evt::OnClosed, OnClosed);
        MenuState = 302;
      }
      break;
    // Set after an AutoScrap choice: there is no shrink, and both closing events post in one tick.
    case 300:
      Closing = 1;
      PostIfSet(evt::OnClosing, OnClosing);
      PostIfSet(evt::OnClosed, OnClosed);
      MenuState = 301;
      break;
    case 301:
      MenuState = 302;
      break;
    // Until neither closing event is still queued, every tick stays in this state and returns
    // false.
    case 302:
      return !EventPending(evt::OnClosing) && !EventPending(evt::OnClosed);
    default:
      break;
  }
  return false;
}

void TVeskMenu::SelectHovered() {
  TVeskCustomListBox::SelectHovered();
  if (GetAutoScrap()) {
    Closing = 1;
    MenuState = 300;
  }
}

bool TVeskMenu::Press() {
  if (IsClosing()) return false;
  const uint8_t im = GetIgnoreMouse();
  if (im != 0 && im != 3) return false;
  Closing = 1;
  MenuState = 10;
  return true;
}

void TVeskMenu::MouseRightDown() {
  if (Paused || !GetRClickScrap()) {
    TVeskCustomListBox::MouseRightDown();
    return;
  }
  SetOpenState(3);
  if (TVeskBase* b = GetBase()) b->SetPressReset(0);
}

void TVeskMenu::KeyRepeat() {
  if (OpenState == 2 || OpenState == 3) return;
  const bool choose = Scene && (Scene->KeyPressed(vk::Return) || Scene->KeyPressed(vk::Space));
  // Return or Space picks the hovered entry only while not already closing. Otherwise, Escape
  // closes the menu when RClickScrap is set.
  if (choose && HoverIndex >= 0 && Closing == 0)
    SelectHovered();
  else if (GetRClickScrap() && Scene && Scene->KeyPressed(vk::Escape) && OpenState != 2)
    MenuState = 10;
  TVeskCustomListBox::KeyRepeat();
}

// Order after the list box's fields: delay, hover fill, both flags, open state, then the four
// event names; LoadFromStream reads them in the same order.
void TVeskMenu::SaveToStream(TStream& stream) {
  TVeskCustomListBox::SaveToStream(stream);
  WriteStreamInteger(stream, Delay);
  WriteStreamInteger(stream, HoverFillColor);
  WriteStreamByte(stream, AutoScrap);
  WriteStreamByte(stream, RClickScrap);
  WriteStreamByte(stream, OpenState);
  for (const std::string* s : {&OnOpening, &OnOpened, &OnClosing, &OnClosed}) WriteStreamString(stream, *s);
}

void TVeskMenu::LoadFromStream(TStream& stream, int32_t version) {
  TVeskCustomListBox::LoadFromStream(stream, version);
  Delay = ReadStreamInteger(stream);
  HoverFillColor = ReadStreamInteger(stream);
  AutoScrap = ReadStreamByte(stream);
  RClickScrap = ReadStreamByte(stream);
  OpenState = ReadStreamByte(stream);
  for (std::string* s : {&OnOpening, &OnOpened, &OnClosing, &OnClosed}) ReadStreamString(stream, *s);
  Layout();
  FullHeight = GetHeight();
  StartTime = CurrentTime;
}

void RegisterMenuItem() {
  RegisterItemKind(kind::Menu, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskMenu>(scene); });
}

}  // namespace vesk
