/*
 * Implements the preview menu: each entry has a picture whose source follows its enabled, visible,
 * checked and hovered state, plus an optional strip made on demand as a child of the menu. Pointer
 * moves and arrow keys change the current entry through SetCurrent, which swaps pictures, starts
 * hover strips and posts map events. A click with a click strip raises animations_, which blocks
 * further clicks and hover changes until StripEnded brings it back to zero and FinishClick runs.
 * The enabled, visible and checked byte vectors run parallel to the entry list and are saved after
 * the event labels.
 */
#include "items/prevmenu.h"

#include <algorithm>

#include "base/lists.h"
#include "base/streamfields.h"
#include "items/previmages.h"
#include "items/prevmenulist.h"
#include "items/quibcollection.h"
#include "base/vrfiles.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

namespace vesk {

namespace {

// Ignore-mouse values whose entries answer the pointer: 0, 2, 3 and 4.
constexpr TIgnoreMouseSet kEntryHitSet = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4);

std::vector<TVeskPrevMenu*>& PrevMenus() {
  static std::vector<TVeskPrevMenu*> menus;
  return menus;
}

// True only when the global cache exists, the name is non-empty and the cache's file list holds
// it; otherwise SetSource zeroes the menu's size.
bool KnownFile(const std::string& name) {
  return GlobalQuibCache && !name.empty() && GlobalQuibCache->GetFiles().FileExists(name);
}

}  // namespace

const std::vector<TVeskPrevMenu*>& PreviewMenus() { return PrevMenus(); }

TVeskPrevMenu::TVeskPrevMenu() : list_(std::make_unique<TPrevMenuList>(this)) {
  std::vector<TVeskPrevMenu*>& menus = PrevMenus();
  if (std::find(menus.begin(), menus.end(), this) == menus.end()) menus.push_back(this);
}

// Leaves the registry before teardown so PreviewMenus stops listing it; resetting the list then
// frees every entry picture and strip.
TVeskPrevMenu::~TVeskPrevMenu() {
  std::vector<TVeskPrevMenu*>& menus = PrevMenus();
  menus.erase(std::remove(menus.begin(), menus.end(), this), menus.end());
  Invalidate();
  list_.reset();
}

void TVeskPrevMenu::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  current_ = -1;
  pressed_ = -1;
}

uint8_t TVeskPrevMenu::GetCompoType() { return kind::PrevMenu; }

// ---- entries --------------------------------------------------------------------

bool TVeskPrevMenu::InRange(int32_t i) { return i >= 0 && i < list_->Count(); }

int32_t TVeskPrevMenu::GetCount() { return list_->Count(); }

// Example: texts A, B and C give A\r\nB\r\nC, with no separator before the first entry.
std::string TVeskPrevMenu::GetText() {
  std::string text;
  for (int32_t i = 0; i < list_->Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += list_->GetEntry(i).Text;
  }
  return text;
}

std::string TVeskPrevMenu::GetItemText(int32_t i) { return InRange(i) ? list_->GetEntry(i).Text : std::string(); }
int32_t TVeskPrevMenu::GetItemTag(int32_t i) { return GroupOf(i); }
int32_t TVeskPrevMenu::GroupOf(int32_t i) { return InRange(i) ? list_->GetEntry(i).Group : 0; }

// A flag vector may be shorter than the entry list; a negative index or one past its end reads as
// false.
static bool Flag(const std::vector<uint8_t>& flags, int32_t i) {
  return i >= 0 && i < static_cast<int32_t>(flags.size()) && flags[static_cast<size_t>(i)] != 0;
}

bool TVeskPrevMenu::GetItemEnabled(int32_t i) { return InRange(i) && Flag(enabled_, i); }
bool TVeskPrevMenu::GetItemVisible(int32_t i) { return InRange(i) && Flag(visible_, i); }

int32_t TVeskPrevMenu::FlaggedInGroup(int32_t group) {
  for (int32_t k = 0; k < list_->Count(); ++k)
    if (GroupOf(k) == group && GetItemVisible(k) && Flag(checked_, k)) return k;
  return -1;
}

// Example: group 2 holds entries 1 and 3, neither flagged, and entry 1 is hidden; with no flagged
// visible member, the first visible one counts as checked, so GetItemChecked(3) is true and
// GetItemChecked(1) false.
bool TVeskPrevMenu::GetItemChecked(int32_t i) {
  const int32_t group = GroupOf(i);
  if (group == 0 || !GetItemVisible(i)) return false;
  const int32_t flagged = FlaggedInGroup(group);
  if (flagged >= 0) return flagged == i;
  for (int32_t k = 0; k < list_->Count(); ++k)
    if (GroupOf(k) == group && GetItemVisible(k)) return k == i;
  return false;
}

// Precedence is checked (only when a checked picture is named), then enabled, then disabled; a
// hovered variant is used only when hovered and non-empty.
void TVeskPrevMenu::ShowStatePicture(int32_t i, bool hovered) {
  TVeskObject* picture = list_->GetPicture(i);
  if (!picture) return;
  const TPrevMenuEntry& e = list_->GetEntry(i);
  auto pick = [hovered](const std::string& plain, const std::string& hover) {
    return hovered && !hover.empty() ? hover : plain;
  };
  if (GetItemChecked(i) && !e.Checked.empty())
    picture->SetSource(pick(e.Checked, e.CheckedHovered));
  else if (GetItemEnabled(i))
    picture->SetSource(pick(e.Normal, e.Hovered));
  else
    picture->SetSource(pick(e.Disabled, e.DisabledHovered));
}

// An empty source removes the strip, clearing the slot before freeing so no lookup returns it;
// otherwise a strip is made once per entry at the entry's strip offset and reused.
void TVeskPrevMenu::ShowStrip(int32_t i, const std::string& source, bool inFront, bool loop) {
  if (!InRange(i)) return;
  TVeskPrevImages* strip = list_->GetStrip(i);
  if (source.empty()) {
    if (strip) {
      list_->SetStrip(i, nullptr);
      strip->DetachAndFree();
    }
    return;
  }
  if (!strip) {
    if (!Scene) return;
    strip = NewSceneItem<TVeskPrevImages>(GetOwner(), Scene->MakeUniqueName(std::string(1, kReservedNameByte)));
    strip->SetMenu(this);
    strip->SetParent(this);
    const TPrevMenuEntry& e = list_->GetEntry(i);
    strip->SetLeft(e.StripLeft);
    strip->SetTop(e.StripTop);
    list_->SetStrip(i, strip);
  }
  // Strips behind take orders 0 to Count-1 and strips in front Count to 2*Count-1: with 4 entries,
  // entry 1 gets 1 or 5.
  strip->SetOrder(inFront ? list_->Count() + i : i);
  // A different source clears the strip's ended state, so a newly started strip reports its end
  // again.
  strip->SetSource(source);
  strip->SetRepeat(loop);
}

// Filling with 1 makes entries never written count as enabled once the vector is grown.
void TVeskPrevMenu::SetItemEnabled(int32_t i, bool v) {
  if (!InRange(i) || GetItemEnabled(i) == v) return;
  enabled_.resize(static_cast<size_t>(list_->Count()), 1);
  enabled_[static_cast<size_t>(i)] = v ? 1 : 0;
  if (TVeskObject* picture = list_->GetPicture(i))
    picture->SetSource(v ? list_->GetEntry(i).Normal : list_->GetEntry(i).Disabled);
}

// Hiding blanks the entry's picture. Visibility decides which group member counts as checked, so
// the other visible members are redrawn.
void TVeskPrevMenu::SetItemVisible(int32_t i, bool v) {
  if (!InRange(i) || GetItemVisible(i) == v) return;
  visible_.resize(static_cast<size_t>(list_->Count()), 1);
  visible_[static_cast<size_t>(i)] = v ? 1 : 0;
  const TPrevMenuEntry& e = list_->GetEntry(i);
  if (TVeskObject* picture = list_->GetPicture(i)) {
    picture->SetVisible(v);
    picture->SetSource(!v ? std::string() : GetItemEnabled(i) ? e.Normal : e.Disabled);
  }
  if (e.Group == 0) return;
  for (int32_t k = 0; k < list_->Count(); ++k) {
    if (k == i || GroupOf(k) != e.Group || !GetItemVisible(k)) continue;
    TVeskObject* picture = list_->GetPicture(k);
    if (!picture) continue;
    const TPrevMenuEntry& o = list_->GetEntry(k);
    picture->SetSource(GetItemChecked(k) ? o.Checked : GetItemEnabled(k) ? o.Normal : o.Disabled);
  }
}

// Checking first unchecks the group's flagged entry, restoring its plain picture and playing its
// uncheck strip.
void TVeskPrevMenu::SetItemChecked(int32_t i, bool v) {
  const int32_t group = GroupOf(i);
  if (group == 0) return;
  // Group 0 entries returned above, and GroupOf gives 0 out of range, so i is in range for the
  // writes below.
  checked_.resize(static_cast<size_t>(list_->Count()), 0);
  if (v) {
    const int32_t k = FlaggedInGroup(group);
    if (k >= 0 && k != i) {
      checked_[static_cast<size_t>(k)] = 0;
      const TPrevMenuEntry& o = list_->GetEntry(k);
      if (TVeskObject* picture = list_->GetPicture(k)) picture->SetSource(GetItemEnabled(k) ? o.Normal : o.Disabled);
      ShowStrip(k, o.UncheckStrip, false, o.UncheckLoop);
    }
  }
  checked_[static_cast<size_t>(i)] = v ? 1 : 0;
  const TPrevMenuEntry& e = list_->GetEntry(i);
  if (TVeskObject* picture = list_->GetPicture(i)) {
    if (v && !e.Checked.empty())
      picture->SetSource(e.Checked);
    else if (!GetItemEnabled(i) && !e.Disabled.empty())
      picture->SetSource(e.Disabled);
    else
      picture->SetSource(e.Normal);
  }
  // Only a looping check or uncheck strip stays after the change; any other strip is removed.
  if (v && e.CheckLoop)
    ShowStrip(i, e.CheckStrip, false, true);
  else if (!v && e.UncheckLoop)
    ShowStrip(i, e.UncheckStrip, false, true);
  else
    ShowStrip(i, std::string(), false, false);
}

void TVeskPrevMenu::SetSource(const std::string& name) {
  if (name == source_) return;
  source_ = name;
  list_->Clear();
  current_ = -1;
  enabled_.clear();
  visible_.clear();
  checked_.clear();
  fourth_.clear();
  if (KnownFile(name)) {
    list_->LoadFromFile(name);
    const size_t n = static_cast<size_t>(list_->Count());
    enabled_.assign(n, 1);
    visible_.assign(n, 1);
    checked_.assign(n, 0);
    for (int32_t i = 0; i < list_->Count(); ++i)
      if (GroupOf(i) != 0) ShowStatePicture(i, false);
  } else {
    SetWidth(0);
    SetHeight(0);
  }
  // The first member of each positive group is checked and all others unchecked; every member of a
  // negative group is unchecked. Example: groups 3, 3, 0, 5 give checked, unchecked, skipped,
  // checked.
  std::vector<int32_t> seen;
  for (int32_t i = 0; i < list_->Count(); ++i) {
    const int32_t group = GroupOf(i);
    if (group == 0) continue;
    const bool first = group > 0 && std::find(seen.begin(), seen.end(), group) == seen.end();
    if (first) seen.push_back(group);
    SetItemChecked(i, first);
  }
}

// ---- hover, click ----------------------------------------------------------------

void TVeskPrevMenu::PostEntryEvent(uint8_t code, const std::string& label, int32_t i) {
  TArrayString args;
  args.Add(GetItemText(i));
  args.Add(std::to_string(InRange(i) ? list_->GetEntry(i).Number : 0));
  PostEvent(code, label, &args);
}

// Ignored while a click animation runs. The old entry gets its plain picture back and keeps only a
// looping check strip; the new one gets its hover picture and hover strip.
void TVeskPrevMenu::SetCurrent(int32_t n) {
  if (n == current_ || animations_ >= 1) return;
  if (InRange(current_)) {
    const int32_t old = current_;
    ShowStatePicture(old, false);
    const TPrevMenuEntry& e = list_->GetEntry(old);
    if (GetItemChecked(old) && e.CheckLoop)
      ShowStrip(old, e.CheckStrip, false, true);
    else
      ShowStrip(old, std::string(), false, false);
    PostEntryEvent(evt::OnMapOut, onMapOut_, old);
  }
  current_ = n;
  if (InRange(n)) {
    ShowStatePicture(n, true);
    ShowStrip(n, list_->GetEntry(n).HoverStrip, false, false);
    PostEntryEvent(evt::OnMapIn, onMapIn_, n);
  }
}

// Entry pictures are asked in index order with kEntryHitSet; the first hit wins, and -1 means no
// hit or no base.
int32_t TVeskPrevMenu::EntryUnderPointer() {
  TVeskBase* base = GetBase();
  if (!base) return -1;
  const TPoint p = base->GetPointerPos();
  for (int32_t i = 0; i < list_->Count(); ++i)
    if (TVeskObject* picture = list_->GetPicture(i); picture && picture->ObjectAtPoint(p, kEntryHitSet)) return i;
  return -1;
}

// Acts on the current entry, not on the pointer position. OnSelect is posted only when a label is
// set and no select event is queued. Without a click strip FinishClick runs at once; with one it
// waits for StripEnded.
void TVeskPrevMenu::Click() {
  const int32_t i = current_;
  if (!InRange(i)) return;
  const TPrevMenuEntry& e = list_->GetEntry(i);
  if (e.Group != 0) {
    SetItemChecked(i, true);
  } else if (!e.ClickStrip.empty()) {
    ShowStrip(i, e.ClickStrip, true, false);
    ++animations_;
  } else {
    ShowStrip(i, std::string(), false, false);
  }
  if (!onSelect_.empty() && !EventPending(evt::OnSelect)) PostEntryEvent(evt::OnSelect, onSelect_, i);
  if (animations_ == 0) FinishClick();
}

void TVeskPrevMenu::FinishClick() {
  if (autoScrap_)
    ClearName(true);
  else if (!onPlayEnd_.empty() && current_ >= 0)
    PostEntryEvent(evt::OnPlayEnd, onPlayEnd_, current_);
}

// Does nothing when no animation is pending, so a strip ending after a press reset the count is
// ignored.
void TVeskPrevMenu::StripEnded(TVeskPrevImages*) {
  if (animations_ < 1) return;
  if (--animations_ == 0) FinishClick();
}

// ---- input -----------------------------------------------------------------------------

TVeskObject* TVeskPrevMenu::ObjectAtPoint(TPoint p, TIgnoreMouseSet set) {
  // A hit on an entry picture returns the menu itself, only when the menu's ignore-mouse value is
  // a bit in the caller's set; values of 8 or more never match. Other children are then tried
  // topmost first.
  if (!GetVisible() || !PtInRect(GetAbsoluteRect(), p)) return nullptr;
  const uint8_t im = GetIgnoreMouse();
  const std::vector<TVeskObject*>& children = GetChildren();
  if (im < 8 && (set & (1u << im)))
    for (size_t i = children.size(); i-- > 0;)
      if (list_->IsEntryPicture(children[i]) && children[i]->ObjectAtPoint(p, set)) return this;
  for (size_t i = children.size(); i-- > 0;)
    if (!list_->IsEntryPicture(children[i]))
      if (TVeskObject* o = children[i]->ObjectAtPoint(p, set)) return o;
  return nullptr;
}

// A press on an enabled entry during a click animation cuts it short: the count is zeroed, the
// pending finish runs and that entry becomes current. The pressed entry is kept so release clicks
// only on the same entry.
void TVeskPrevMenu::MouseLeftDown() {
  if (animations_ >= 1 && !autoScrap_) {
    const int32_t n = EntryUnderPointer();
    if (GetItemEnabled(n)) {
      animations_ = 0;
      FinishClick();
      SetCurrent(n);
    }
  }
  pressed_ = current_;
  TVeskControl::MouseLeftDown();
}

void TVeskPrevMenu::MouseLeftUp() {
  if (pressed_ == current_ && !IsClosing() && GetItemEnabled(current_) && animations_ < 1) Click();
  TVeskControl::MouseLeftUp();
}

void TVeskPrevMenu::MouseRightDown() {
  if (rClickScrap_) ClearName(true);
  TVeskControl::MouseRightDown();
}

void TVeskPrevMenu::MouseMove() {
  SetCurrent(EntryUnderPointer());
  TVeskControl::MouseMove();
}

void TVeskPrevMenu::MouseOut() {
  SetCurrent(-1);
  TVeskControl::MouseOut();
}

// Refused while closing or when the ignore-mouse value is other than 0 or 3.
bool TVeskPrevMenu::Press() {
  const uint8_t im = GetIgnoreMouse();
  if (IsClosing() || (im != 0 && im != 3)) return false;
  ClearName(true);
  return true;
}

// Example: visible entries 0, 2, 5 with current 2 (p = 1): Left picks 0 and Right picks 5; with no
// current entry (p = -1) Left picks 5 and Right picks 0.
void TVeskPrevMenu::KeyRepeat() {
  std::vector<int32_t> shown;
  for (int32_t i = 0; i < list_->Count(); ++i)
    if (GetItemVisible(i)) shown.push_back(i);
  if (shown.empty() || !Scene) return;
  const int32_t n = static_cast<int32_t>(shown.size());
  const auto at = std::find(shown.begin(), shown.end(), current_);
  const int32_t p = at == shown.end() ? -1 : static_cast<int32_t>(at - shown.begin());
  auto down = [this](int32_t key) { return Scene->KeyPressed(key) != 0; };
  if (down(vk::Left) || down(vk::Up))
    SetCurrent(shown[static_cast<size_t>(p < 1 ? n - 1 : p - 1)]);
  else if (down(vk::Right) || down(vk::Down))
    SetCurrent(shown[static_cast<size_t>((p + 1) % n)]);
  else if (GetItemEnabled(current_) && (down(vk::Space) || down(vk::Return)) && !IsClosing())
    Click();
  TVeskControl::KeyRepeat();
}

void TVeskPrevMenu::GetActiveCursor(std::string& s) {
  TVeskObject* picture = list_->GetPicture(current_);
  s = picture ? picture->GetCursor() : GetCursor();
}

// ---- record -------------------------------------------------------------------------------

void TVeskPrevMenu::SaveFlags(TStream& stream, const std::vector<uint8_t>& flags) {
  WriteStreamInteger(stream, static_cast<int32_t>(flags.size()));
  if (!flags.empty()) stream.WriteBuffer(flags.data(), flags.size());
}

void TVeskPrevMenu::LoadFlags(TStream& stream, void (TVeskPrevMenu::*apply)(int32_t, bool)) {
  const int32_t count = ReadStreamInteger(stream);
  // A negative count, or one past the bytes left, is damage; any other count
  // is skipped whole so the next field is read where it starts.
  CheckFieldCount(stream, count, 1);
  // Example: count 5000 with 3 entries reads 4096 then 904 bytes and applies only indices 0 to 2,
  // through the setters so pictures follow.
  uint8_t chunk[4096];
  int32_t done = 0;
  while (done < count) {
    const int32_t n = std::min<int32_t>(count - done, static_cast<int32_t>(sizeof chunk));
    stream.ReadBuffer(chunk, static_cast<size_t>(n));
    for (int32_t k = 0; k < n && done + k < list_->Count(); ++k) (this->*apply)(done + k, chunk[k] != 0);
    done += n;
  }
}

// The field order must match LoadFromStream: source, three flag bytes, five event labels, then the
// enabled, visible and checked arrays.
void TVeskPrevMenu::SaveToStream(TStream& stream) {
  TVeskControl::SaveToStream(stream);
  WriteStreamString(stream, source_);
  WriteStreamByte(stream, autoScrap_ ? 1 : 0);
  WriteStreamByte(stream, rClickScrap_ ? 1 : 0);
  WriteStreamByte(stream, paused_ ? 1 : 0);
  for (const std::string* s : {&onMapIn_, &onMapOut_, &onIdle_, &onSelect_, &onPlayEnd_}) WriteStreamString(stream, *s);
  SaveFlags(stream, enabled_);
  SaveFlags(stream, visible_);
  SaveFlags(stream, checked_);
}

// SetSource runs before the flags, so its default group checks are overridden by saved checked
// flags. Below version 127 no arrays are read, below 132 only enabled, below 136 no checked.
void TVeskPrevMenu::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  SetSource(ReadStreamString(stream));
  autoScrap_ = ReadStreamByte(stream) != 0;
  rClickScrap_ = ReadStreamByte(stream) != 0;
  paused_ = ReadStreamByte(stream) != 0;
  for (std::string* s : {&onMapIn_, &onMapOut_, &onIdle_, &onSelect_, &onPlayEnd_}) ReadStreamString(stream, *s);
  if (version >= 127) LoadFlags(stream, &TVeskPrevMenu::SetItemEnabled);
  if (version >= 132) LoadFlags(stream, &TVeskPrevMenu::SetItemVisible);
  if (version >= 136) LoadFlags(stream, &TVeskPrevMenu::SetItemChecked);
}

void RegisterPrevMenuItem() {
  RegisterItemKind(kind::PrevMenu,
                   [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskPrevMenu>(scene); });
}

}  // namespace vesk
