/*
 * Wraps a native text-entry control that a subclass supplies through MakeNativeControl, and keeps
 * it lying over the item's screen rectangle. Create must run first, because every property
 * accessor dereferences the control; its OnEnter and OnKeyDown handlers feed FocusReceived and
 * KeyPressedInNative. Each geometry change goes through SyncNativeBounds, which places and hides
 * the control, and Tick shows it again only while the item is topmost at its own centre. The item
 * itself only paints a filled, framed box, and SaveToStream and LoadFromStream move the control's
 * state in one fixed field order.
 */
#include "items/customedit.h"

#include "base/lists.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "platform/nativeedit.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"
#include "text/fontpixels.h"

namespace vesk {

namespace {
constexpr TColor kFrameColor = 0x808080;
constexpr TColor kDefaultColor = 0xFFFFFF;
// Every ignore-mouse value: the centre test asks for whatever item is there.
constexpr TIgnoreMouseSet kAllIgnoreModes = 0xFF;
}  // namespace

TVeskCustomEdit::TVeskCustomEdit() = default;

TVeskCustomEdit::~TVeskCustomEdit() {
  // The control's handlers reach this item: it goes first.
  native_.reset();
}

// The handlers capture this as a raw pointer, which is why the destructor drops the control before
// anything else. Visible is assigned directly rather than through SetVisible, so the control is
// not told of it here.
void TVeskCustomEdit::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  native_ = MakeNativeControl();
  native_->OnEnter = [this] { FocusReceived(); };
  native_->OnKeyDown = [this](int32_t key) { KeyPressedInNative(key); };
  Visible = false;
  SetColor(kDefaultColor);
}

// ---- geometry ------------------------------------------------------------

void TVeskCustomEdit::SetVisible(bool v) {
  // An unchanged value returns early, so the control is not shown or hidden again.
  if (v == Visible) return;
  TVeskControl::SetVisible(v);
  native_->SetVisible(v);
}

// The screen position depends on the parent, so the control is placed again.
void TVeskCustomEdit::SetParent(TVeskObject* p) {
  TVeskControl::SetParent(p);
  SyncNativeBounds();
}

void TVeskCustomEdit::SetWidth(int32_t v) {
  if (v == Width) return;
  TVeskControl::SetWidth(v);
  SyncNativeBounds();
}

void TVeskCustomEdit::SetHeight(int32_t v) {
  if (v == Height) return;
  TVeskControl::SetHeight(v);
  SyncNativeBounds();
}

// There is no equality check here, so each call places the control again.
void TVeskCustomEdit::SetMoveX(int32_t v) {
  TVeskControl::SetMoveX(v);
  SyncNativeBounds();
}

void TVeskCustomEdit::SetMoveY(int32_t v) {
  TVeskControl::SetMoveY(v);
  SyncNativeBounds();
}

void TVeskCustomEdit::UpdateNativeControls() {
  SyncNativeBounds();
  TVeskControl::UpdateNativeControls();
}

// Returns quietly when no control exists yet. Because this also hides the control, after any move
// it stays hidden until a later Tick finds the item topmost and shows it.
void TVeskCustomEdit::SyncNativeBounds() {
  if (!native_) return;
  native_->SetBounds(Bounds(GetScreenLeft(), GetScreenTop(), GetWidth(), GetHeight()));
  native_->SetVisible(false);
}

bool TVeskCustomEdit::IsTopmostAtCentre() {
  if (!IsShowing()) return false;
  TVeskBase* base = GetBase();
  if (!base) return false;
  // The sum is taken in 64 bits before narrowing, so a left near the int32 limit does not
  // overflow; left 10 and width 101 give x 60.
  const TPoint centre{static_cast<int32_t>(int64_t{GetScreenLeft()} + GetWidth() / 2),
                      static_cast<int32_t>(int64_t{GetScreenTop()} + GetHeight() / 2)};
  // Every ignore-mouse mode is passed, so any item at that point counts as covering this one.
  return base->ObjectAtPoint(centre, kAllIgnoreModes) == this;
}

// ---- properties on the native control ------------------------------------------

int32_t TVeskCustomEdit::GetFontHeight() {
  const int64_t h = native_->GetFont().Height;
  // Negative heights are reported by magnitude, so -12 reads as 12. INT32_MIN has no int32
  // negation and saturates to INT32_MAX.
  return static_cast<int32_t>(h < 0 ? (h == INT32_MIN ? INT32_MAX : -h) : h);
}

void TVeskCustomEdit::SetFontHeight(int32_t v) {
  TEditFont f = native_->GetFont();
  // The height is stored as given, sign included; SaveToStream writes this raw value, not the
  // magnitude that GetFontHeight returns.
  f.Height = v;
  native_->SetFont(f);
  native_->Repaint();
}

std::string TVeskCustomEdit::GetFontName() { return native_->GetFont().Name; }

void TVeskCustomEdit::SetFontName(const std::string& name) {
  TEditFont f = native_->GetFont();
  f.Name = name;
  // The charset follows the name through the font-pixel manager, so a name change can change the
  // charset too.
  f.Charset = FontPixelManager().GetFontCharset(name);
  native_->SetFont(f);
}

uint8_t TVeskCustomEdit::GetFontStyle() { return native_->GetFont().Style; }

void TVeskCustomEdit::SetFontStyle(uint8_t v) {
  TEditFont f = native_->GetFont();
  // Only the low four bits survive: 0x13 is stored as 0x03.
  f.Style = v & 0x0F;
  native_->SetFont(f);
}

TColor TVeskCustomEdit::GetFontColor() { return native_->GetFont().Color; }

void TVeskCustomEdit::SetFontColor(TColor c) {
  TEditFont f = native_->GetFont();
  f.Color = c;
  native_->SetFont(f);
}

std::string TVeskCustomEdit::GetText() { return native_->GetText(); }
void TVeskCustomEdit::SetText(const std::string& s) { native_->SetText(s); }
bool TVeskCustomEdit::GetReadOnly() { return native_->GetReadOnly(); }
void TVeskCustomEdit::SetReadOnly(bool v) { native_->SetReadOnly(v); }
uint8_t TVeskCustomEdit::GetImeMode() { return native_->GetImeMode(); }
void TVeskCustomEdit::SetImeMode(uint8_t v) { native_->SetImeMode(v); }
TColor TVeskCustomEdit::GetColor() { return native_->GetColor(); }

void TVeskCustomEdit::SetColor(TColor c) {
  native_->SetColor(c);
  // The control record keeps the same colour.
  TVeskControl::SetColor(c);
}

// Paused is the control disabled, and the reverse.
bool TVeskCustomEdit::GetPaused() { return !native_->GetEnabled(); }
void TVeskCustomEdit::SetPaused(bool v) { native_->SetEnabled(!v); }

// ---- drawing, ticks, input ---------------------------------------------------------

void TVeskCustomEdit::Draw() {
  TCustomDIBX* canvas = GetCanvas();
  const TRect r = GetAbsoluteRect();
  // Nothing is painted without a canvas or on an empty rectangle. The fill comes first so that the
  // one-pixel frame stays on top.
  if (canvas && !IsRectEmpty(r)) {
    canvas->FillRect(r, canvas->ColorToPixel(GetColor()));
    canvas->FrameRect(r, 1, canvas->ColorToPixel(kFrameColor));
  }
  TVeskControl::Draw();
}

bool TVeskCustomEdit::Tick() {
  const bool result = TVeskControl::Tick();
  const bool topmost = IsTopmostAtCentre();
  // Only a change acts. When the item becomes covered, SyncNativeBounds hides the control and it
  // stays hidden; when it becomes uncovered, the control is placed again before it is shown.
  if (topmost != native_->GetVisible()) {
    SyncNativeBounds();
    // Uncovered again, the control returns over the box.
    if (topmost) native_->SetVisible(true);
  }
  return result;
}

void TVeskCustomEdit::SetNativeFocus() {
  // Focus is requested only from a visible control that can take it.
  if (native_->GetVisible() && native_->CanFocus()) native_->SetFocus();
}

void TVeskCustomEdit::KeyPressedInNative(int32_t key) {
  // With no OnNotify handler named, keys go unreported. The arguments are the key code as decimal
  // text followed by the control's current text, so key 65 over "ab" posts "65" and "ab".
  if (onNotify_.empty()) return;
  TArrayString args;
  args.Add(std::to_string(key));
  args.Add(native_->GetText());
  PostEvent(evt::OnNotify, onNotify_, &args);
}

void TVeskCustomEdit::FocusReceived() {
  // Without a scene nothing happens; otherwise this item becomes the focused one and the scene's
  // pending input is cleared.
  if (!Scene) return;
  Scene->SetFocusedItem(this);
  Scene->ClearInput();
}

// ---- record -----------------------------------------------------------------------

void TVeskCustomEdit::SaveToStream(TStream& stream) {
  // The field order here must match LoadFromStream exactly. The alignment byte appears only for
  // subclasses whose HasAlignmentField returns true.
  TVeskControl::SaveToStream(stream);
  WriteStreamByte(stream, GetPaused() ? 1 : 0);
  WriteStreamString(stream, GetText());
  const TEditFont& f = native_->GetFont();
  WriteStreamString(stream, f.Name);
  WriteStreamInteger(stream, f.Height);
  WriteStreamByte(stream, f.Style);
  WriteStreamInteger(stream, f.Color);
  WriteStreamInteger(stream, GetColor());
  WriteStreamByte(stream, GetReadOnly() ? 1 : 0);
  if (HasAlignmentField()) WriteStreamByte(stream, GetHAlign());
  WriteStreamString(stream, onNotify_);
  WriteStreamInteger(stream, GetImeMode());
}

void TVeskCustomEdit::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  SetPaused(ReadStreamByte(stream) != 0);
  SetText(ReadStreamString(stream));
  // The name is set before the height, style and colour, and its charset lookup comes with it.
  SetFontName(ReadStreamString(stream));
  SetFontHeight(ReadStreamInteger(stream));
  SetFontStyle(ReadStreamByte(stream));
  SetFontColor(ReadStreamInteger(stream));
  SetColor(ReadStreamInteger(stream));
  SetReadOnly(ReadStreamByte(stream) != 0);
  if (HasAlignmentField()) SetHAlign(ReadStreamByte(stream));
  ReadStreamString(stream, onNotify_);
  native_->SetVisible(false);
  // Records older than version 142 carry no input-method mode, so the control keeps the one it
  // already has.
  if (version >= 142) SetImeMode(static_cast<uint8_t>(ReadStreamInteger(stream)));
  // The control is placed over the loaded bounds and left hidden until Tick shows it.
  SyncNativeBounds();
}

}  // namespace vesk
