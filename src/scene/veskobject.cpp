/*
 * Shared TVeskObject behaviour: two-phase creation and teardown against the owner's registry and
 * the scene, changes of name and order values that keep the scene's name index and the parent's
 * child order in step, mouse handlers that queue events and set button flags on the base, the
 * record read and write, and rectangle helpers. Queries that depend on the parent (canvas, base,
 * invalidation) walk up GetParent, and they end at the first object without a parent, where they
 * answer null or stop. Scene is set only when the owner is a TVeskBaseList; without it, events,
 * name clashes and pending checks are skipped.
 */
#include "scene/veskobject.h"

#include <string>

#include "base/lists.h"
#include "base/streamfields.h"
#include "scene/basellist.h"
#include "scene/childorder.h"
#include "scene/scenemath.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"
#include "scene/veskcontrol.h"

namespace vesk {

using scenemath::Sat;
using scenemath::TruncSat;

namespace {
constexpr long double kPi = 3.141592653589793238462643383279502884L;
}

// The order matters: first the key keeper drops its reference, then the pending delete and every
// queued event naming this object are removed, and only last does the object leave the owner's
// registry.
TVeskObject::~TVeskObject() {
  if (KeyKeeper) KeyKeeper->Dropped(this);
  if (Scene) {
    Scene->UnscheduleDelete(this);
    Scene->GetEvents().RemoveEventsOf(this);  // no queued event keeps a freed target
  }
  if (TVeskComponent* reg = OwnerRegistry()) reg->RemoveItem(this);
}

TVeskComponent* TVeskObject::OwnerRegistry() const {
  // Null when there is no owner or the owner is not a component, which turns every registry call
  // into a no-op.
  return Owner ? dynamic_cast<TVeskComponent*>(Owner) : nullptr;
}

void TVeskObject::Create(TVeskObject* owner) {
  Owner = owner;
  // Only an owner that is a scene becomes Scene, so an object owned by another kind of object gets
  // no scene.
  Scene = owner ? dynamic_cast<TVeskBaseList*>(owner) : nullptr;
  if (!owner) return;
  // Assigned directly: SetName would look for a holder of the name. A name
  // given before Create is kept.
  if (WantsAutoName() && Scene && Name.empty()) Name = Scene->MakeUniqueName("object");
  // Registered last, after the automatic name, so the registry sees the final name.
  if (TVeskComponent* reg = OwnerRegistry()) reg->AddItem(this);
}

void TVeskObject::SetName(const std::string& name) {
  if (name == Name) return;
  if (Scene) {
    TVeskObject* holder = Scene->FirstNamed(name);
    // Names stay unique in the scene: any other holder loses the name. Through ClearName, a holder
    // that has a registry is also scheduled for deletion.
    if (holder && holder != this) holder->ClearName(true);
  }
  AssignName(name);
}

void TVeskObject::ClearName(bool) {
  // The flag is ignored here. The registry schedules the deletion before the name is emptied.
  if (TVeskComponent* reg = OwnerRegistry()) reg->ScheduleDelete(this);
  AssignName(std::string());
}

void TVeskObject::KeyChanging() {
  // Only a TVeskControl parent keeps a child order, so other parents are not told.
  if (auto* p = dynamic_cast<TVeskControl*>(GetParent())) p->ChildKeyChanging(this);
}

void TVeskObject::StoreName(std::string name) {
  if (name == Name) return;
  // The scene is told with the new name still pending. The parent is told afterwards, along with
  // whether the old name was empty.
  if (Scene) Scene->ItemRenaming(this, name);
  const bool wasEmpty = Name.empty();
  Name = std::move(name);
  if (auto* p = dynamic_cast<TVeskControl*>(GetParent())) p->ChildRenamed(this, wasEmpty);
}

TCustomDIBX* TVeskObject::GetCanvas() {
  TVeskObject* p = GetParent();
  return p ? p->GetCanvas() : nullptr;
}

TVeskBase* TVeskObject::GetBase() {
  TVeskObject* p = GetParent();
  return p ? p->GetBase() : nullptr;
}

// Computed in 64 bits and passed through Sat, so the int32 subtraction itself cannot overflow. In
// this base the zoomed position equals the screen position.
int32_t TVeskObject::GetScreenLeft() { return Sat(int64_t{GetLeft()} - GetOffsetX()); }
int32_t TVeskObject::GetScreenTop() { return Sat(int64_t{GetTop()} - GetOffsetY()); }
int32_t TVeskObject::GetZoomedLeft() { return Sat(int64_t{GetLeft()} - GetOffsetX()); }
int32_t TVeskObject::GetZoomedTop() { return Sat(int64_t{GetTop()} - GetOffsetY()); }

// Zoom is fixed point with 256 meaning 1.0. For example, 384 reads as 1.5, and SetFloatZoomX(1.5)
// stores 384.
long double TVeskObject::GetFloatZoomX() { return static_cast<long double>(GetZoomX()) / 256.0L; }
void TVeskObject::SetFloatZoomX(long double v) { SetZoomX(TruncSat(v * 256.0L)); }
long double TVeskObject::GetFloatZoomY() { return static_cast<long double>(GetZoomY()) / 256.0L; }
void TVeskObject::SetFloatZoomY(long double v) { SetZoomY(TruncSat(v * 256.0L)); }

// 255 steps to a full turn.
long double TVeskObject::GetFloatAngle() {
  // For example, 64 gives 64/255·2π ≈ 1.577 radians, and SetFloatAngle(π) stores 127.5 truncated
  // to 127.
  return static_cast<long double>(GetAngle()) / 255.0L * 2.0L * kPi;
}
void TVeskObject::SetFloatAngle(long double v) { SetAngle(TruncSat(v / (2.0L * kPi) * 255.0L)); }

bool TVeskObject::EventPending(uint8_t code) {
  return Scene && Scene->GetEvents().FindEvent(this, code) >= 0;
}

void TVeskObject::PostEvent(uint8_t code, const std::string& label, const TArrayString* args) {
  if (Scene) Scene->GetEvents().PostEvent(this, label, code, args);
}

void TVeskObject::PostPointerEvent(uint8_t code, const std::string& label) {
  TVeskBase* b = GetBase();
  TPoint p = b ? b->GetPointerPos() : TPoint{};
  TArrayString args;
  args.Add(std::to_string(int64_t{p.X} - GetScreenLeft()));
  // The arguments are relative to the object: a pointer at (150, 80) over an object at screen
  // (100, 50) sends "50" and "30". Without a base, the pointer counts as (0, 0).
  args.Add(std::to_string(int64_t{p.Y} - GetScreenTop()));
  PostEvent(code, label, &args);
}

namespace {
bool IsBaseObject(TVeskObject* o) { return dynamic_cast<TVeskBase*>(o) != nullptr; }
}  // namespace

void TVeskObject::MouseLeftDown() { LeftDownEvent(false); }

void TVeskObject::LeftDownEvent(bool evenPaused) {
  TVeskBase* b = GetBase();
  uint8_t im = GetIgnoreMouse();
  // A base never takes a press. When the object takes the press but is paused, already has one
  // queued or is blocked, only the press reset is cleared.
  bool takes = (im == 0 || im == 4) && !IsBaseObject(this);
  if (takes && (evenPaused || !GetPaused()) && !EventPending(evt::OnLBtnDown) && !IsEventBlocked()) {
    std::string label = GetOnLBtnDown();
    if (!label.empty()) PostPointerEvent(evt::OnLBtnDown, label);
    if (b) {
      // Bit 4 marks the left button as held. MouseLeftUp clears it.
      b->SetButtonFlags(b->GetButtonFlags() | 4);
      b->SetPressReset(0);
    }
  } else if (takes && b) {
    b->SetPressReset(0);
  }
}

void TVeskObject::MouseRightDown() {
  TVeskBase* b = GetBase();
  uint8_t im = GetIgnoreMouse();
  bool takes = (im == 0 || im == 3) && !IsBaseObject(this);
  if (takes && !GetPaused() && !EventPending(evt::OnRBtnDown) && !IsEventBlocked()) {
    std::string label = GetOnRBtnDown();
    if (!label.empty()) PostPointerEvent(evt::OnRBtnDown, label);
    if (b) {
      // Bit 8 marks the right button as held. MouseRightUp clears it.
      b->SetButtonFlags(b->GetButtonFlags() | 8);
      b->SetPressReset(0);
    }
  } else if (takes && b) {
    b->SetPressReset(0);
  }
}

void TVeskObject::MouseLeftUp() {
  // The release is posted even when paused, and the button bit is cleared even while events are
  // blocked, so the flag never stays set.
  if (!IsEventBlocked()) {
    std::string label = GetOnLBtnUp();
    if (!label.empty()) PostPointerEvent(evt::OnLBtnUp, label);
  }
  if (TVeskBase* b = GetBase()) b->SetButtonFlags(b->GetButtonFlags() & ~4);
}

void TVeskObject::MouseRightUp() {
  if (!IsEventBlocked()) {
    std::string label = GetOnRBtnUp();
    if (!label.empty()) PostPointerEvent(evt::OnRBtnUp, label);
  }
  if (TVeskBase* b = GetBase()) b->SetButtonFlags(b->GetButtonFlags() & ~8);
}

void TVeskObject::MouseMove() {
  std::string label = GetOnMouseMove();
  // At most one move event waits in the queue at a time, so moves are coalesced.
  if (!label.empty() && !EventPending(evt::OnMouseMove) && !IsEventBlocked())
    PostPointerEvent(evt::OnMouseMove, label);
}

void TVeskObject::MouseOut() {
  std::string label = GetOnMouseOut();
  if (!label.empty() && !IsEventBlocked()) PostEvent(evt::OnMouseOut, label);
}

void TVeskObject::MouseIn() {
  std::string label = GetOnMouseIn();
  if (!label.empty() && !IsEventBlocked()) PostEvent(evt::OnMouseIn, label);
}

void TVeskObject::SaveToStream(TStream& stream) {
  // Record layout: name, Priority, SubPriority, Tag. LoadFromStream reads them in the same order.
  WriteStreamString(stream, Name);
  WriteStreamInteger(stream, Priority);
  WriteStreamInteger(stream, SubPriority);
  WriteStreamString(stream, Tag);
}

void TVeskObject::LoadFromStream(TStream& stream, int32_t version) {
  // The parent is told before both the name and Priority change. SubPriority is read only from
  // version 104 and Tag from 120; older records keep the current values.
  KeyChanging();
  StoreName(ReadStreamString(stream));
  Priority = ReadStreamInteger(stream);
  if (version >= 104) SubPriority = ReadStreamInteger(stream);
  if (version >= 120) ReadStreamString(stream, Tag);
}

bool TVeskObject::IntersectBounds(TRect& r) {
  TRect b;
  GetDrawBounds(b);
  return IntersectRect(r, r, b);
}

void TVeskObject::InvalidateRect(TRect& r) {
  if (TVeskObject* p = GetParent()) p->InvalidateRect(r);
}

bool TVeskObject::IsShowing() {
  if (!GetVisible()) return false;
  TVeskObject* o = this;
  // A cycle cannot arise through SetParent; the bound only guards the walk.
  for (int guard = 0; guard < 1 << 20; ++guard) {
    TVeskObject* p = o->GetParent();
    if (!p) break;
    if (!p->GetVisible()) return false;
    o = p;
  }
  TVeskBase* b = GetBase();
  // Even with every parent visible, the object shows only when its base is the scene's shown base.
  return b && Scene && b == Scene->GetShownBase();
}

void TVeskObject::UpdateNativeControls() {
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (TVeskObject* c = GetChild(i)) c->UpdateNativeControls();
}

TRect TVeskObject::GetBoundsRect() {
  int32_t l = GetLeft(), t = GetTop();
  return TRect{l, t, Sat(int64_t{l} + GetWidth()), Sat(int64_t{t} + GetHeight())};
}

TRect TVeskObject::GetAbsoluteRect() {
  int32_t l = GetScreenLeft(), t = GetScreenTop();
  return TRect{l, t, Sat(int64_t{l} + GetWidth()), Sat(int64_t{t} + GetHeight())};
}

TRect TVeskObject::GetClipRect() {
  int32_t w = GetClipWidth(), h = GetClipHeight();
  if (w <= 0 || h <= 0) return TRect{};
  int32_t l = Sat(int64_t{GetScreenLeft()} + GetClipLeft());
  int32_t t = Sat(int64_t{GetScreenTop()} + GetClipTop());
  return TRect{l, t, Sat(int64_t{l} + w), Sat(int64_t{t} + h)};
}

bool TVeskObject::ClipRect(TRect& r, const TRect& clip) {
  if (IsRectEmpty(r) || IsRectEmpty(clip)) return false;
  TRect x;
  if (!IntersectRect(x, r, clip)) return false;
  r = x;
  return true;
}

void TVeskObject::SetOrder(int32_t value) {
  // Setting a new order value resets SubPriority to 0. The parent then sorts again and the object
  // is invalidated.
  if (value == Priority) return;
  KeyChanging();
  Priority = value;
  SubPriority = 0;
  if (auto* p = dynamic_cast<TVeskControl*>(GetParent())) p->SortChildren();
  Invalidate();
}

void TVeskObject::SetSubOrder(int32_t value) {
  if (value == SubPriority) return;
  KeyChanging();
  SubPriority = value;
  if (auto* p = dynamic_cast<TVeskControl*>(GetParent())) p->SortChildren();
  Invalidate();
}

bool TVeskObject::IsDeleting() {
  TVeskComponent* reg = OwnerRegistry();
  return reg && reg->IsDeleting(this);
}

void TVeskObject::DetachAndFree() {
  // Leaves the parent first so the parent keeps no pointer to freed memory. This requires a heap
  // object that nothing else frees.
  if (auto* p = dynamic_cast<TVeskControl*>(GetParent())) p->RemoveChild(this);
  delete this;
}

}  // namespace vesk
