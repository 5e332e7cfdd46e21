/*
 * Keeps the list text as lines mirrored in two label lists (normal and hover), with one check byte
 * per line, nine frame pieces, and cached scroll and check cell pictures. Setters either only
 * invalidate or also set RelayoutNeeded, which Tick turns into a Layout call. A left press picks a
 * PressMode: 0 drags the thumb, 1 and 2 are the arrows, 3 and 4 the track sides, and 5 the rows.
 * MouseHold repeats scroll steps on a timer while the press lasts, and MouseLeftUp selects the
 * hovered row after a row press. SaveToStream and LoadFromStream use one field order, and loading
 * goes through the setters so pictures and check states are rebuilt.
 */
#include "items/listbox.h"

#include <algorithm>

#include "base/classes.h"
#include "base/lists.h"
#include "base/streamfields.h"
#include "base/vrfiles.h"
#include "imaging/dibx.h"
#include "items/imagelist.h"
#include "items/quibcollection.h"
#include "scene/basellist.h"
#include "scene/sceneclock.h"
#include "scene/scenemath.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"
#include "text/kwlabels.h"

namespace vesk {

using scenemath::Sat;

namespace {

// False when there is no global cache; callers then clear or keep their pictures instead of
// loading.
bool MediaFileExists(const std::string& name) {
  return GlobalQuibCache && GlobalQuibCache->GetFiles().FileExists(name);
}

// Script arguments are the item text, then its index in decimal, e.g. ("Apple", "2").
TArrayString ItemArgs(const std::string& text, int32_t index) {
  TArrayString args;
  args.Add(text);
  args.Add(std::to_string(index));
  return args;
}

// Frame piece indices run from 0 to kPieces - 1; getters give 0 or empty outside that range, and
// setters ignore it.
bool PieceIndex(int32_t i) { return i >= 0 && i < TVeskCustomListBox::kPieces; }

}  // namespace

TVeskCustomListBox::TVeskCustomListBox()
    : NormalLabels(std::make_unique<TKwLabelList>()), HoverLabels(std::make_unique<TKwLabelList>()) {
  // Each frame piece owns its own image list, so each piece counts as a separate cache user.
  for (auto& p : BorderPictures) p = std::make_unique<TVeskImageList>();
}

TVeskCustomListBox::~TVeskCustomListBox() {
  NormalLabels.reset();
  HoverLabels.reset();
  // Each cell picture is released with its own user token, so the scroll and check pictures count
  // as separate users even when they name one file.
  ReleaseCellPicture(ScrollPicture, &scrollUser_);
  ReleaseCellPicture(CheckPicture, &checkUser_);
  for (auto& p : BorderPictures) p.reset();
}

void TVeskCustomListBox::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  Color = -1;
  // -1 means no press in progress and no hovered row.
  PressMode = -1;
  HoverIndex = -1;
}

// The field is cleared before RemoveUser, so it never points at an item being released; a null
// picture does nothing.
void TVeskCustomListBox::ReleaseCellPicture(TQuibItem*& picture, const void* user) {
  if (!picture) return;
  TQuibItem* item = picture;
  picture = nullptr;
  item->RemoveUser(user);
}

// ---- properties ----

void TVeskCustomListBox::Relayout(int32_t& field, int32_t v) {
  // An unchanged value does nothing; otherwise the old area is invalidated before the change, and
  // Layout runs on the next Tick.
  if (field == v) return;
  Invalidate();
  field = v;
  RelayoutNeeded = 1;
}

void TVeskCustomListBox::SetText(const std::string& s) {
  Invalidate();
  NormalLabels->Clear();
  HoverLabels->Clear();
  Text = s;
  // Strips control bytes below 32 from both ends, e.g. "\r\nA\nB\n" becomes "A\nB", so no empty
  // first or last row appears.
  size_t first = 0;
  while (first < Text.size() && static_cast<uint8_t>(Text[first]) < 32) ++first;
  Text.erase(0, first);
  // No byte below 32 is ever a trail byte, so the last byte decides.
  while (!Text.empty() && static_cast<uint8_t>(Text.back()) < 32) Text.pop_back();
  TStringList lines;
  lines.SetText(Text);
  // New text clears every check mark, and there is one state per line.
  CheckStates.assign(static_cast<size_t>(lines.Count()), 0);
  // Both lists get a label for each line, in the same order, so an index names the same item in
  // either list.
  for (int32_t i = 0; i < lines.Count(); ++i) {
    NormalLabels->AddLabel()->SetText(lines[i]);
    HoverLabels->AddLabel()->SetText(lines[i]);
  }
  // The first visible row goes back to the top for the new text.
  TopIndex = 0;
  RelayoutNeeded = 1;
}

int32_t TVeskCustomListBox::GetFontHeight() { return NormalLabels->GetFontSize(); }

void TVeskCustomListBox::SetFontHeight(int32_t v) {
  // Only the normal list's size is compared, and both lists are set.
  if (v == NormalLabels->GetFontSize()) return;
  Invalidate();
  NormalLabels->SetFontSize(v);
  HoverLabels->SetFontSize(v);
  RelayoutNeeded = 1;
}

std::string TVeskCustomListBox::GetFontName() { return NormalLabels->FontName; }

void TVeskCustomListBox::SetFontName(const std::string& v) {
  if (v == NormalLabels->FontName) return;
  Invalidate();
  NormalLabels->FontName = v;
  HoverLabels->FontName = v;
  RelayoutNeeded = 1;
}

uint8_t TVeskCustomListBox::GetFontStyle() { return NormalLabels->FontStyle; }

void TVeskCustomListBox::SetFontStyle(uint8_t v) {
  if (v == NormalLabels->FontStyle) return;
  Invalidate();
  NormalLabels->FontStyle = v;
  RelayoutNeeded = 1;
}

TColor TVeskCustomListBox::GetFontColor() { return NormalLabels->Color; }
// Colour setters only repaint; they do not change the size.
void TVeskCustomListBox::SetFontColor(TColor v) { Redraw(NormalLabels->Color, v); }
TColor TVeskCustomListBox::GetFontBorderColor() { return NormalLabels->BorderColor; }
void TVeskCustomListBox::SetFontBorderColor(TColor v) { Redraw(NormalLabels->BorderColor, v); }
TColor TVeskCustomListBox::GetFontShadowColor() { return NormalLabels->ShadowColor; }
void TVeskCustomListBox::SetFontShadowColor(TColor v) { Redraw(NormalLabels->ShadowColor, v); }
TColor TVeskCustomListBox::GetFontHoverBorderColor() { return HoverLabels->BorderColor; }
void TVeskCustomListBox::SetFontHoverBorderColor(TColor v) { Redraw(HoverLabels->BorderColor, v); }
TColor TVeskCustomListBox::GetFontHoverShadowColor() { return HoverLabels->ShadowColor; }
void TVeskCustomListBox::SetFontHoverShadowColor(TColor v) { Redraw(HoverLabels->ShadowColor, v); }

// Anti-aliasing is read as any positive GrayMode, and the setter writes 3 or 0 to both lists.
bool TVeskCustomListBox::GetAntiAlias() { return NormalLabels->GrayMode > 0; }

void TVeskCustomListBox::SetAntiAlias(bool v) {
  if (v == GetAntiAlias()) return;
  const int32_t mode = v ? 3 : 0;
  Invalidate();
  NormalLabels->GrayMode = mode;
  HoverLabels->GrayMode = mode;
  RelayoutNeeded = 1;
}

int32_t TVeskCustomListBox::GetFontBorder() { return NormalLabels->Border; }
// Border and shadow widths change the text size, so they go through Relayout.
void TVeskCustomListBox::SetFontBorder(int32_t v) { Relayout(NormalLabels->Border, v); }
int32_t TVeskCustomListBox::GetFontShadow() { return NormalLabels->Shadow; }
void TVeskCustomListBox::SetFontShadow(int32_t v) { Relayout(NormalLabels->Shadow, v); }
int32_t TVeskCustomListBox::GetFontHoverBorder() { return HoverLabels->Border; }
void TVeskCustomListBox::SetFontHoverBorder(int32_t v) { Relayout(HoverLabels->Border, v); }
int32_t TVeskCustomListBox::GetFontHoverShadow() { return HoverLabels->Shadow; }
void TVeskCustomListBox::SetFontHoverShadow(int32_t v) { Relayout(HoverLabels->Shadow, v); }

uint8_t TVeskCustomListBox::GetBorderHAlign(int32_t i) {
  return PieceIndex(i) ? BorderHAlign[static_cast<size_t>(i)] : 0;
}
void TVeskCustomListBox::SetBorderHAlign(int32_t i, uint8_t v) {
  if (PieceIndex(i)) Redraw(BorderHAlign[static_cast<size_t>(i)], v);
}
uint8_t TVeskCustomListBox::GetBorderVAlign(int32_t i) {
  return PieceIndex(i) ? BorderVAlign[static_cast<size_t>(i)] : 0;
}
void TVeskCustomListBox::SetBorderVAlign(int32_t i, uint8_t v) {
  if (PieceIndex(i)) Redraw(BorderVAlign[static_cast<size_t>(i)], v);
}

std::string TVeskCustomListBox::GetBorderSource(int32_t i) {
  return PieceIndex(i) ? BorderSources[static_cast<size_t>(i)] : std::string();
}

void TVeskCustomListBox::SetBorderSource(int32_t i, const std::string& name) {
  if (!PieceIndex(i)) return;
  const auto k = static_cast<size_t>(i);
  if (name == BorderSources[k]) return;
  Invalidate();
  BorderSources[k] = name;
  TVeskImageList& list = *BorderPictures[k];
  // Each piece's list is its own user: a file shown by two pieces stays
  // in use while either shows it.
  if (MediaFileExists(name))
    list.LoadFromCache(&list, name, false);
  else
    list.Clear();
  // The piece size comes from the list's first picture; it is zero when the list is empty, e.g.
  // for a name missing from the cache.
  TCustomDIBX* first = list.Count() > 0 ? list.GetItem(0)->GetPicture() : nullptr;
  BorderSizes[k] = first ? TPoint{first->GetWidth(), first->GetHeight()} : TPoint{};
  RelayoutNeeded = 1;
}

void TVeskCustomListBox::LoadCellPicture(std::string& source, const std::string& name, TQuibItem*& picture,
                                         TPoint& cell, int32_t columns) {
  // When the file is not in the cache, the name is still stored, but the old picture and cell size
  // stay.
  if (name == source) return;
  Invalidate();
  source = name;
  if (MediaFileExists(name)) {
    // The token depends on which field was passed: ScrollPicture uses scrollUser_, and any other
    // field uses checkUser_.
    const void* user = &picture == &ScrollPicture ? static_cast<const void*>(&scrollUser_) : &checkUser_;
    ReleaseCellPicture(picture, user);
    picture = GlobalQuibCache->GetItem(user, name, false, false);
    TQuibItemFrame* f = picture->GetFrame(0);
    TCustomDIBX* image = f ? f->GetImage() : nullptr;
    // Cells split the image width evenly: a 140-pixel-wide scroll picture with 7 columns gives
    // 20-pixel cells. With no frame or image, the cell is zero.
    cell = image ? TPoint{image->GetWidth() / columns, image->GetHeight()} : TPoint{};
  }
  RelayoutNeeded = 1;
}

void TVeskCustomListBox::SetScrollSource(const std::string& name) {
  LoadCellPicture(ScrollSource, name, ScrollPicture, ScrollCell, 7);
}

void TVeskCustomListBox::SetCheckSource(const std::string& name) {
  LoadCellPicture(CheckSource, name, CheckPicture, CheckCell, 2);
}

void TVeskCustomListBox::SetAlpha(int32_t v) {
  if (v == Alpha) return;
  Alpha = v;
  // Alpha goes to both label lists so normal and hovered rows fade together.
  NormalLabels->Alpha = v;
  HoverLabels->Alpha = v;
  Invalidate();
}

void TVeskCustomListBox::SetHAlign(uint8_t v) { Redraw(HAlign, v); }

int32_t TVeskCustomListBox::GetCount() { return NormalLabels->Count(); }

void TVeskCustomListBox::SetPaused(bool v) {
  if (v == (Paused != 0)) return;
  Paused = v ? 1 : 0;
  if (!Scene) return;
  TVeskObject* focused = Scene->GetFocusedItem();
  // Pausing while this box or one of its children has focus drops the focus and asks the scene to
  // refocus; unpausing with nothing focused also asks for a refocus.
  if ((v && focused && (focused == this || IsParentOf(focused))) || (!v && !GetPaused() && !focused)) {
    Scene->SetFocusedItem(nullptr);
    Scene->SetRefocusNeeded(true);
  }
}

void TVeskCustomListBox::SetTopIndex(int32_t n) {
  const int32_t count = GetCount();
  int32_t v = 0;
  // The value is clamped with 64-bit maths: a negative n, or a list that fits in VisibleRows,
  // gives 0. Otherwise it is at most count - VisibleRows, e.g. count 10, rows 4, n 8 gives 6.
  if (n >= 0 && count > VisibleRows) v = std::min<int64_t>(n, int64_t{count} - VisibleRows);
  if (v == TopIndex) return;
  TopIndex = v;
  Invalidate();
}

bool TVeskCustomListBox::GetItemChecked(int32_t i) {
  // The index must be valid for both the label count and CheckStates.
  return i >= 0 && i < GetCount() && static_cast<size_t>(i) < CheckStates.size() &&
         CheckStates[static_cast<size_t>(i)] != 0;
}

void TVeskCustomListBox::SetItemChecked(int32_t i, bool v) {
  if (i < 0 || i >= GetCount() || static_cast<size_t>(i) >= CheckStates.size()) return;
  uint8_t& state = CheckStates[static_cast<size_t>(i)];
  if ((state != 0) == v) return;
  state = v ? 1 : 0;
  Invalidate();
}

std::string TVeskCustomListBox::GetItemText(int32_t i) {
  const TKwLabelDIB* label = NormalLabels->GetLabel(i);
  return label ? label->GetText() : std::string();
}

// ---- hover and selection ----

void TVeskCustomListBox::SetHoverIndex(int32_t n) {
  if (n == HoverIndex) return;
  // OnMapOut is posted only when the hover leaves all rows (n < 0), with the old row's text and
  // index. Moving straight from one row to another posts only OnMapIn.
  if (n < 0 && !OnMapOut.empty() && !EventPending(evt::OnMapOut)) {
    const TArrayString args = ItemArgs(GetItemText(HoverIndex), HoverIndex);
    PostEvent(evt::OnMapOut, OnMapOut, &args);
  }
  HoverIndex = n;
  // Any change of hover clears the selection index to -1.
  SetIndex(-1);
  Invalidate();
  if (n >= 0 && !OnMapIn.empty() && !EventPending(evt::OnMapIn)) {
    const TArrayString args = ItemArgs(GetItemText(n), n);
    PostEvent(evt::OnMapIn, OnMapIn, &args);
  }
}

void TVeskCustomListBox::SelectHovered() {
  // The selection takes the hovered row, and OnSelect reports it unless the same event is already
  // pending.
  SetIndex(HoverIndex);
  if (!OnSelect.empty() && !EventPending(evt::OnSelect)) {
    const int32_t i = GetIndex();
    const TArrayString args = ItemArgs(GetItemText(i), i);
    PostEvent(evt::OnSelect, OnSelect, &args);
  }
}

// ---- pointer and keys ----

TPoint TVeskCustomListBox::Pointer() {
  TVeskBase* b = GetBase();
  // Without a base, the pointer reads as the origin.
  return b ? b->GetPointerPos() : TPoint{};
}

void TVeskCustomListBox::MouseLeftDown() {
  if (Paused) {
    // A paused box hands the press to LeftDownEvent and skips scrolling and selection.
    LeftDownEvent(true);
    return;
  }
  if (TVeskBase* b = GetBase()) {
    b->SetPressReset(0);
    b->SetButtonFlags(b->GetButtonFlags() | 4);
  }
  if (HitThumb()) {
    // Stores the pointer's distance from the thumb's centre, so a drag keeps the grab point:
    // pointer at 130, thumb top 100 and a 20-pixel cell give 20.
    DragOffset = Sat(int64_t{Pointer().Y} - (int64_t{ThumbTop()} + ScrollCell.Y / 2));
    PressMode = 0;
    return;
  }
  int32_t hit = HitArrow();
  // A negative hit is the up arrow or upper track (modes 1 and 3), and a positive hit is the down
  // side (2 and 4). A press that hits neither is a row press (5).
  int32_t mode = hit < 0 ? 1 : hit > 0 ? 2 : 0;
  if (mode == 0) {
    hit = HitTrack();
    mode = hit < 0 ? 3 : hit > 0 ? 4 : 0;
  }
  if (mode == 0) {
    PressMode = 5;
    return;
  }
  PressMode = mode;
  LastTime = CurrentTime;
  // RepeatLeft is zeroed so this MouseHold call steps at once; the next step then waits
  // kRepeatDelay.
  RepeatLeft = 0;
  MouseHold();
  RepeatLeft = kRepeatDelay;
}

void TVeskCustomListBox::MouseHold() {
  uint8_t* pressed = nullptr;
  uint8_t now = 0;
  if (PressMode == 1 || PressMode == 2) {
    pressed = &ArrowPressed;
    // pressed tracks whether the pointer is still over the pressed part; it is repainted only when
    // that changes.
    now = HitArrow() == (PressMode == 1 ? -1 : 1);
  } else if (PressMode == 3 || PressMode == 4) {
    pressed = &TrackPressed;
    now = HitTrack() == (PressMode == 3 ? -1 : 1);
  } else {
    return;
  }
  if (*pressed != now) {
    *pressed = now;
    Invalidate();
  }
  // Unsigned subtraction still gives the small true gap when the clock wraps.
  const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(CurrentTime) - static_cast<uint32_t>(LastTime));
  LastTime = CurrentTime;
  RepeatLeft = Sat(int64_t{RepeatLeft} - elapsed);
  if (RepeatLeft >= 1) return;
  // Adding the interval to the leftover keeps the cadence. With 20 ms ticks, the first repeat
  // comes after 15 ticks and later ones every 50 ms. The timer runs even while the pointer is off
  // the part, but steps happen only on it.
  RepeatLeft = Sat(int64_t{RepeatLeft} + kRepeatInterval);
  if (*pressed) ScrollStep();
}

void TVeskCustomListBox::ScrollStep() {
  const int64_t count = GetCount(), rows = VisibleRows, top = TopIndex;
  int64_t v = top;
  switch (PressMode) {
    case 1: if (top > 0) v = top - 1; break;
    case 2: if (count > top + rows) v = top + 1; break;
    case 3: if (top > 0) v = std::max<int64_t>(top - rows, 0); break;
    // A page down stops where the last page fills the rows: count 20, rows 5, top 12 gives min(17,
    // 15) = 15.
    case 4: if (count > top + rows) v = std::min(top + rows, count - rows); break;
    default: break;
  }
  if (v == top) return;
  TopIndex = Sat(v);
  Invalidate();
}

void TVeskCustomListBox::MouseMove() {
  if (PressMode == 0) {
    // During a thumb drag, the first row follows the pointer less the grab offset from
    // MouseLeftDown.
    const int32_t v = PositionToTopIndex(Sat(int64_t{Pointer().Y} - DragOffset));
    if (v != TopIndex) {
      TopIndex = v;
      Invalidate();
    }
    return;
  }
  // Arrow and track presses ignore movement; MouseHold handles them.
  if (PressMode >= 1 && PressMode <= 4) return;
  if (!Paused) SetHoverIndex(ItemAtPoint(Pointer()));
  TVeskControl::MouseMove();
}

void TVeskCustomListBox::MouseOut() {
  if (!Paused && GetIgnoreMouse() != 1) SetHoverIndex(-1);
  TVeskControl::MouseOut();
}

void TVeskCustomListBox::MouseLeftUp() {
  // Only a press that began on the rows, with a hovered row, selects on release, and not while the
  // box is closing.
  if (!IsClosing() && PressMode == 5 && HoverIndex >= 0) SelectHovered();
  PressMode = -1;
  // All press state is reset on any release.
  ArrowPressed = 0;
  TrackPressed = 0;
  Invalidate();
}

void TVeskCustomListBox::KeyRepeat() {
  if (Scene) {
    const int64_t h = HoverIndex, n = GetCount(), rows = VisibleRows;
    int64_t v = h;
    bool acted = true;
    // Up or Page Up with no hovered row goes to the last item. Down or Page Down goes to the
    // first. Page moves step by VisibleRows, clamped to the list.
    if (Scene->KeyRepeated(vk::Up)) {
      if (h >= 1) v = h - 1;
      else if (h < 0) v = n - 1;
    } else if (Scene->KeyRepeated(vk::Down)) {
      // An empty list has no item to move onto.
      if (n > 0) v = h >= 0 ? (h < n - 1 ? h + 1 : h) : 0;
    } else if (Scene->KeyRepeated(vk::Prior)) {
      if (h > 0) v = std::max<int64_t>(0, h - rows);
      else if (h < 0) v = n - 1;
    } else if (Scene->KeyRepeated(vk::Next)) {
      if (n > 0) v = h >= 0 ? (h < n - 1 ? std::min(n - 1, h + rows) : h) : 0;
    } else {
      acted = false;
    }
    if (acted) {
      SetHoverIndex(Sat(v));
      if (HoverIndex != h) {
        // The view then scrolls just enough to show the hovered row: hover 9, top 3, 5 rows gives
        // 3 + 5 <= 9, so the top becomes 5.
        if (HoverIndex < TopIndex)
          SetTopIndex(HoverIndex);
        else if (int64_t{TopIndex} + VisibleRows <= HoverIndex)
          SetTopIndex(Sat(int64_t{HoverIndex} - VisibleRows + 1));
      }
    }
  }
  TVeskControl::KeyRepeat();
}

// ---- ticks and surfaces ----

void TVeskCustomListBox::AdvancePieces() {
  // Held animations do not advance; each piece whose frame changed marks its own rectangle dirty
  // when there is a base.
  if (GetAnimationHeld()) return;
  TVeskBase* b = GetBase();
  for (int32_t i = 0; i < kPieces; ++i)
    if (BorderPictures[static_cast<size_t>(i)]->AdvanceFrame() && b) b->AddDirtyRect(PieceRect(InnerRect(), i));
}

bool TVeskCustomListBox::Tick() {
  // Deferred layout from the setters runs here, once per tick.
  if (RelayoutNeeded) Layout();
  AdvancePieces();
  return false;
}

void TVeskCustomListBox::ReleaseSurfaces() {
  for (auto& p : BorderPictures) p->ReleasePictures();
}

void TVeskCustomListBox::CreateSurfaces() {
  for (auto& p : BorderPictures) p->ReloadPictures();
  // The labels are invalidated so every row is rendered again on the new surfaces.
  NormalLabels->InvalidateAll();
  HoverLabels->InvalidateAll();
}

// ---- record ----

void TVeskCustomListBox::SaveToStream(TStream& stream) {
  // The field order here must match LoadFromStream exactly.
  TVeskControl::SaveToStream(stream);
  NormalLabels->SaveToStream(stream);
  HoverLabels->SaveToStream(stream);
  WriteStreamString(stream, Text);
  for (int32_t v : {LineSpace, Alpha, MarginX, MarginY, BorderWidth, BorderColor, VisibleRows})
    WriteStreamInteger(stream, v);
  for (size_t i = 0; i < kPieces; ++i) {
    WriteStreamString(stream, BorderSources[i]);
    WriteStreamByte(stream, BorderHAlign[i]);
    WriteStreamByte(stream, BorderVAlign[i]);
  }
  WriteStreamString(stream, ScrollSource);
  WriteStreamString(stream, CheckSource);
  WriteStreamInteger(stream, TopIndex);
  WriteStreamByte(stream, HAlign);
  // One byte per item, as many as the text gives when read back.
  std::vector<uint8_t> checks(static_cast<size_t>(GetCount()), 0);
  // Missing states are written as 0, and extra states are dropped.
  std::copy_n(CheckStates.begin(), std::min(checks.size(), CheckStates.size()), checks.begin());
  if (!checks.empty()) stream.WriteBuffer(checks.data(), checks.size());
  WriteStreamString(stream, OnSelect);
  WriteStreamByte(stream, Paused);
  WriteStreamInteger(stream, Index);
  WriteStreamInteger(stream, MenuState);
  WriteStreamString(stream, OnIdle);
  WriteStreamString(stream, OnMapIn);
  WriteStreamString(stream, OnMapOut);
}

void TVeskCustomListBox::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  NormalLabels->LoadFromStream(stream, version);
  HoverLabels->LoadFromStream(stream, version);
  // SetText sizes CheckStates from the text's line count, which the check bytes read below depend
  // on.
  SetText(ReadStreamString(stream));
  int32_t* ints[] = {&LineSpace, &Alpha, &MarginX, &MarginY, &BorderWidth, &BorderColor, &VisibleRows};
  // These are raw stores that skip Relayout; SetText has already requested a layout.
  for (int32_t* p : ints) *p = ReadStreamInteger(stream);
  for (int32_t i = 0; i < kPieces; ++i) {
    // The setters load the pictures and sizes, not just the names.
    SetBorderSource(i, ReadStreamString(stream));
    BorderHAlign[static_cast<size_t>(i)] = ReadStreamByte(stream);
    BorderVAlign[static_cast<size_t>(i)] = ReadStreamByte(stream);
  }
  SetScrollSource(ReadStreamString(stream));
  SetCheckSource(ReadStreamString(stream));
  TopIndex = ReadStreamInteger(stream);
  // A negative first row would name items before the first.
  if (TopIndex < 0) SetTopIndex(TopIndex);
  // Records older than version 104 hold one more byte here, which is discarded.
  if (version < 104) ReadStreamByte(stream);
  HAlign = ReadStreamByte(stream);
  CheckFieldCount(stream, static_cast<int64_t>(CheckStates.size()), 1);
  // Exactly one byte is read per item of the loaded text.
  if (!CheckStates.empty()) stream.ReadBuffer(CheckStates.data(), CheckStates.size());
  ReadStreamString(stream, OnSelect);
  Paused = ReadStreamByte(stream);
  Index = ReadStreamInteger(stream);
  MenuState = ReadStreamInteger(stream);
  // OnIdle is present from version 131, and the map events from version 134.
  if (version >= 131) ReadStreamString(stream, OnIdle);
  if (version >= 134) {
    ReadStreamString(stream, OnMapIn);
    ReadStreamString(stream, OnMapOut);
  }
}

}  // namespace vesk
