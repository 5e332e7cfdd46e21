/*
 * Implements scene components and controls. Controls keep their children in a TChildOrder made on
 * first use, and keep the scene's focus and the bases' pointer item consistent as they are freed,
 * reparented, hidden or renamed. Geometric setters invalidate the old area, store the value, then
 * invalidate the new area, so both reach the base's dirty list. Drawing visits children in list
 * order, while hit testing and focus search visit them from the back. Records hold the fields and
 * then each stored child after its kind byte; loading reads by version, rebuilds children and puts
 * back their stored order.
 */
#include "scene/veskcontrol.h"

#include <string>
#include <vector>

#include "base/lists.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/motionlink.h"
#include "scene/scenemath.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"

namespace vesk {

using scenemath::Sat;
using scenemath::TruncSat;
using scenemath::Zoom;

namespace {

// Shared frame pattern used by every control's Draw; only SetFramePattern changes it, and nothing
// here frees it.
TCustomDIBX* gFramePattern = nullptr;

constexpr uint8_t kKindVideo = 16;

// A plain decimal number that fits an int32 (no sign, no blanks).
bool ParseCounter(const std::string& s, int64_t& out) {
  // More than 10 digits cannot fit an int32. Ten digits always fit int64, so the check against
  // INT32_MAX after the loop cannot overflow: "4294967295" parses and is then refused.
  if (s.empty() || s.size() > 10) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > INT32_MAX) return false;
  out = v;
  return true;
}

}  // namespace

TCustomDIBX* GetFramePattern() { return gFramePattern; }
void SetFramePattern(TCustomDIBX* pattern) { gFramePattern = pattern; }

// ---------------------------------------------------------------------------
// TVeskComponent

TVeskComponent::~TVeskComponent() {
  if (!Scene) return;
  // Events for this item with Keep 0 are dropped; kept ones lose their target.
  Scene->GetEvents().RemoveEventsOf(this);
  if (Scene->FocusedItem == this) Scene->FocusedItem = nullptr;
}

// ---------------------------------------------------------------------------
// TVeskControl

TVeskControl::TVeskControl() = default;

TVeskControl::~TVeskControl() {
  if (Order) {
    TVeskComponent* reg = OwnerRegistry();
    // Each child is removed from the owner registry, when there is one, as the order frees it.
    Order->FreeAll([reg](TVeskObject* c) {
      if (reg) reg->RemoveItem(c);
    });
  }
  if (Motion) {
    // The motion loses its host before it is destroyed.
    Motion->SetHost(nullptr);
    Motion.reset();
  }
  if (Scene) {
    if (Scene->GetFocusedItem() == this) {
      Scene->SetFocusedItem(nullptr);
      Scene->SetRefocusNeeded(true);
    }
    // A base being freed has already left the scene, so only live bases are
    // read here.
    TVeskBase* b0 = Scene->GetBase(0);
    TVeskBase* b1 = Scene->GetBase(1);
    TVeskObject* self = this;
    // The pointer item is cleared on whichever live base still names this control.
    if (self != b0 && self != b1) {
      if (b0 && b0->GetPointerItem() == self) b0->SetPointerItem(nullptr);
      if (b1 && b1->GetPointerItem() == self) b1->SetPointerItem(nullptr);
    }
  }
  // Leaves the parent's child list, so the parent holds no pointer to a freed control.
  if (auto* p = dynamic_cast<TVeskControl*>(Parent)) p->RemoveChild(this);
  Parent = nullptr;
}

void TVeskControl::Create(TVeskObject* owner) {
  TVeskComponent::Create(owner);
  Visible = true;
  ExtraRect = Bounds(0, 0, 1, 1);
  // A new control may be able to take the focus, so a refocus is asked for while nothing holds it.
  if (Scene && !Scene->GetFocusedItem()) Scene->SetRefocusNeeded(true);
}

TChildOrder& TVeskControl::ChildOrder() {
  if (!Order)
    Order = std::make_unique<TChildOrder>(DefersSort,
                                          [this](const TVeskObject* c) { return Scene && Scene->IsListed(c); });
  return *Order;
}

const std::vector<TVeskObject*>& TVeskControl::GetChildren() const {
  // Controls with no order return one shared empty list, so callers can always iterate.
  static const std::vector<TVeskObject*> kNone;
  return Order ? Order->List() : kNone;
}

void TVeskControl::AddChild(TVeskObject* child) { ChildOrder().Add(child); }

void TVeskControl::RemoveChild(TVeskObject* child) {
  if (Order) Order->Remove(child);
}

size_t TVeskControl::RemoveChildrenIf(const std::function<bool(const TVeskObject*)>& leaves) {
  return Order ? Order->RemoveIf(leaves) : 0;
}

TVeskObject* TVeskControl::GetChild(int32_t i) {
  if (i < 0 || i >= GetChildCount()) return nullptr;
  return Order->At(static_cast<size_t>(i));
}

void TVeskControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Unchanged bounds cause no redraw. Otherwise the old area and the new area are both
  // invalidated.
  if (left == Left && top == Top && width == Width && height == Height) return;
  Invalidate();
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  Invalidate();
}

// ---- sorting ----------------------------------------------------------------

void TVeskControl::SortChildren() {
  if (Order) Order->Sort(Scene && Scene->NamesUnique());
}

void TVeskControl::NotifyClipChanged() {
  // Recurses depth-first through children that are controls; other objects are passed over.
  const std::vector<TVeskObject*>& children = GetChildren();
  for (size_t i = 0; i < children.size(); ++i)
    if (auto* c = dynamic_cast<TVeskControl*>(children[i])) c->NotifyClipChanged();
}

// ---- names ------------------------------------------------------------------

void TVeskControl::SetName(const std::string& name) {
  if (name == Name) return;
  TVeskObject* holder = Scene ? Scene->FirstNamed(name) : nullptr;
  // A free name, or one already held by this control, is taken directly.
  if (!holder || holder == this) {
    AssignName(name);
    return;
  }
  // The earlier holder keeps its place under name_2, name_3, ...; a numeric
  // suffix of 2 or more continues from that number.
  std::string base = holder->Name;
  int64_t counter = 2;
  for (size_t pos = base.size(); pos-- > 0;) {
    if (base[pos] != '_') continue;
    int64_t v = 0;
    if (ParseCounter(base.substr(pos + 1), v) && v >= 2) {
      counter = v;
      base.resize(pos);
      break;
    }
  }
  std::string candidate;
  for (;; ++counter) {
    candidate = base + "_" + std::to_string(counter);
    // Example: setting "tree_3" while another item holds it gives base "tree" and counter 3.
    // "tree_3" is skipped because it is the name being set, so the holder gets "tree_4" if that is
    // free.
    if (!Scene->HoldsName(candidate) && candidate != name) break;
  }
  // The holder is renamed first, so the name is free when this control takes it.
  holder->AssignName(candidate);
  AssignName(name);
}

void TVeskControl::ClearName(bool flag) {
  TVeskComponent::ClearName(flag);
  // Draw skips children with an empty name, so the area is invalidated to erase this control.
  Invalidate();
}

// ---- setters ----------------------------------------------------------------

void TVeskControl::SetLeft(int32_t v) {
  if (v == Left) return;
  Invalidate();
  Left = v;
  // A new Left drops the horizontal motion position. PlusX replaces Left in screen positions while
  // a motion exists.
  PlusX = 0;
  Invalidate();
  UpdateNativeControls();
}

void TVeskControl::SetTop(int32_t v) {
  if (v == Top) return;
  Invalidate();
  Top = v;
  PlusY = 0;
  Invalidate();
  UpdateNativeControls();
}

#define VESK_REDRAW_SETTER(Setter, Field, Type) \
  void TVeskControl::Setter(Type v) {           \
    if (v == Field) return;                     \
    Invalidate();                               \
    Field = v;                                  \
    Invalidate();                               \
  }

VESK_REDRAW_SETTER(SetWidth, Width, int32_t)
VESK_REDRAW_SETTER(SetHeight, Height, int32_t)
VESK_REDRAW_SETTER(SetPlusX, PlusX, int32_t)
VESK_REDRAW_SETTER(SetPlusY, PlusY, int32_t)
VESK_REDRAW_SETTER(SetMoveX, MoveX, int32_t)
VESK_REDRAW_SETTER(SetMoveY, MoveY, int32_t)
VESK_REDRAW_SETTER(SetPosZoomed, PosZoomed, bool)
#undef VESK_REDRAW_SETTER

void TVeskControl::SetOffsetX(int32_t v) {
  // Unlike SetLeft, native controls are updated even when the value is unchanged.
  if (v != OffsetX) {
    Invalidate();
    OffsetX = v;
    Invalidate();
  }
  UpdateNativeControls();
}

void TVeskControl::SetOffsetY(int32_t v) {
  if (v != OffsetY) {
    Invalidate();
    OffsetY = v;
    Invalidate();
  }
  UpdateNativeControls();
}

// Same pattern as the setters above, and children are then told that the clip changed.
#define VESK_CLIP_SETTER(Setter, Field) \
  void TVeskControl::Setter(int32_t v) { \
    if (v == Field) return;              \
    Invalidate();                        \
    Field = v;                           \
    Invalidate();                        \
    NotifyClipChanged();                 \
  }

VESK_CLIP_SETTER(SetClipLeft, ClipLeft)
VESK_CLIP_SETTER(SetClipTop, ClipTop)
VESK_CLIP_SETTER(SetClipWidth, ClipWidth)
VESK_CLIP_SETTER(SetClipHeight, ClipHeight)
#undef VESK_CLIP_SETTER

void TVeskControl::SetColor(TColor v) {
  if (v == Color) return;
  // The area does not change, so one invalidation is enough.
  Color = v;
  Invalidate();
}

void TVeskControl::SetShowFrame(bool v) {
  if (v == ShowFrame) return;
  ShowFrame = v;
  Invalidate();
}

void TVeskControl::SetHandleKey(bool v) {
  if (v == HandleKey) return;
  HandleKey = v;
  if (!Scene) return;
  TVeskObject* f = Scene->GetFocusedItem();
  // A refocus is asked for when a focused control stops handling keys, or when one starts handling
  // them while nothing is focused.
  if ((!v && f == this) || (v && !f)) Scene->SetRefocusNeeded(true);
}

void TVeskControl::SetVisible(bool v) {
  if (v == Visible) return;
  if (!v) {
    // Invalidated while still visible, because Invalidate does nothing for a hidden control.
    // Showing sets Visible first for the same reason.
    Invalidate();
    Visible = false;
    if (Scene) {
      TVeskObject* f = Scene->GetFocusedItem();
      // Hiding a control also hides its subtree, so focus held anywhere inside it is dropped.
      if (f && (f == this || IsParentOf(f))) {
        Scene->SetFocusedItem(nullptr);
        Scene->SetRefocusNeeded(true);
      }
    }
  } else {
    Visible = true;
    Invalidate();
    if (Scene && !Scene->GetFocusedItem()) Scene->SetRefocusNeeded(true);
  }
}

void TVeskControl::SetParent(TVeskObject* p) {
  if (p == Parent || p == this) return;
  auto* pc = dynamic_cast<TVeskControl*>(p);
  if (p && !pc) return;  // only controls hold children
  // Walks up from the new parent. Finding this control there means the move would make a cycle, so
  // it is refused.
  for (TVeskObject* q = p; q; q = q->GetParent())
    if (q == this) return;
  // Room in the new parent first: running out of memory must never leave this
  // control pointing at a parent that does not hold it.
  // Grown by doubling: room for exactly one more would copy the whole list
  // on every child added.
  if (pc) pc->ChildOrder().MakeRoom();
  Invalidate();
  if (auto* old = dynamic_cast<TVeskControl*>(Parent)) {
    old->RemoveChild(this);
    // Cabinet hooks run when a control leaves or joins a cabinet parent directly.
    if (dynamic_cast<TVeskCabinet*>(old)) LeaveCabinet();
  }
  Parent = p;
  if (pc) {
    pc->AddChild(this);
    // The child is added and then sorted into place.
    pc->SortChildren();
    if (dynamic_cast<TVeskCabinet*>(pc)) EnterCabinet();
  }
  Invalidate();
  if (!Scene) return;
  TVeskObject* f = Scene->GetFocusedItem();
  TVeskBase* b = GetBase();
  TVeskBase* cur = Scene->GetShownBase();
  // Focus inside the moved subtree is dropped when it now lies on a base that is not shown. With
  // no focus at all, landing on the shown base asks for a refocus.
  if (f && (f == this || IsParentOf(f)) && b != cur) {
    Scene->SetFocusedItem(nullptr);
    Scene->SetRefocusNeeded(true);
  } else if (!f && b == cur) {
    Scene->SetFocusedItem(nullptr);
    Scene->SetRefocusNeeded(true);
  }
}

bool TVeskControl::GetSuspended() {
  // A control with a reserved name follows its parent's suspension rather than its own field.
  if (IsReservedName(Name) && Parent) return Parent->GetSuspended();
  return Suspended;
}

// ---- positions ----------------------------------------------------------------

int32_t TVeskControl::ScreenAxis(bool h) {
  const int64_t z = h ? GetZoomX() : GetZoomY();
  const int64_t off = h ? OffsetX : OffsetY;
  const int64_t pos = h ? Left : Top;
  const int64_t plus = h ? PlusX : PlusY;
  const int64_t move = h ? GetMoveX() : GetMoveY();
  const bool flip = h ? GetFlipH() : GetFlipV();
  const bool motion = Motion != nullptr;
  TVeskObject* parent = Parent;

  // This path applies only to zoomed positions under a parent that is not a base, with no motion
  // running.
  if (PosZoomed && parent && !motion && !dynamic_cast<TVeskBase*>(parent)) {
    TCustomDIBX* ps = parent->GetSurface();
    TCustomDIBX* own = GetSurface();
    int64_t parentZoom = h ? parent->GetZoomX() : parent->GetZoomY();
    int64_t parentSize = h ? parent->GetWidth() : parent->GetHeight();
    // A parent of size 0 has no ratio; the plain rule applies then.
    if (ps && own && parentZoom == z && parentSize != 0) {
      int64_t psSize = h ? ps->GetWidth() : ps->GetHeight();
      int64_t ownSize = h ? own->GetWidth() : own->GetHeight();
      // f is the ratio of the parent's surface size to the parent's size, in 16.16 fixed point. A
      // surface 200 wide for a parent 100 wide gives f = 131072. The result is kept at 1 or more
      // because it is a divisor.
      int64_t f = TruncSat(static_cast<long double>(psSize) / static_cast<long double>(parentSize) *
                           65536.0L);
      if (f < 1) f = 1;
      int64_t rel = pos - off;
      // When flipped, the position is measured from the far edge of the parent's surface, less
      // this control's own surface size.
      int64_t num = (flip ? (psSize - rel - ownSize) : rel) * 65536;
      int64_t q = num / f;
      // Rounds up when the remainder exceeds 32767. Example: rel 101 with f 131072 gives num
      // 6619136, q 50 and remainder 65536, so q becomes 51. A negative num leaves a negative
      // remainder and no rounding.
      if (num % f > 32767) ++q;
      int64_t base = int64_t{parent->GetScreenLeft()};
      int64_t scroll = parent->GetScrollX();
      if (!h) {
        base = parent->GetScreenTop();
        scroll = parent->GetScrollY();
      }
      // Computed in 64 bits and passed through Sat.
      return Sat(base - scroll + q + move);
    }
  }

  int64_t size = h ? GetWidth() : GetHeight();
  // Zoom is skipped at zoom 256. When flipped, the offset is counted back from size - 1.
  int64_t zoff = z == 256 ? off : Zoom(off, z);
  int64_t o = flip ? (size - 1) - zoff : zoff;
  // While a motion exists, the PlusX/PlusY position replaces Left/Top entirely.
  int64_t p = motion ? plus : (PosZoomed ? Zoom(pos, z) : pos);
  if (parent) {
    int64_t base = h ? parent->GetScreenLeft() : parent->GetScreenTop();
    int64_t scroll = h ? parent->GetScrollX() : parent->GetScrollY();
    return Sat(base - scroll + (p - o) + move);
  }
  return Sat(p - o + move);
}

int32_t TVeskControl::ZoomedAxis(bool h) {
  const int64_t z = h ? GetZoomX() : GetZoomY();
  const int64_t off = h ? OffsetX : OffsetY;
  const int64_t pos = h ? Left : Top;
  const int64_t plus = h ? PlusX : PlusY;
  const int64_t move = h ? GetMoveX() : GetMoveY();
  const bool flip = h ? GetFlipH() : GetFlipV();
  int64_t size = h ? GetWidth() : GetHeight();
  int64_t zoff = z == 256 ? off : Zoom(off, z);
  // Same terms as ScreenAxis without the parent, and the flipped offset here counts back from size
  // rather than size - 1.
  int64_t o = flip ? size - zoff : zoff;
  int64_t p = Motion ? plus : (PosZoomed ? Zoom(pos, z) : pos);
  return Sat(move + p - o);
}

int32_t TVeskControl::GetScreenLeft() { return ScreenAxis(true); }
int32_t TVeskControl::GetScreenTop() { return ScreenAxis(false); }
int32_t TVeskControl::GetZoomedLeft() { return ZoomedAxis(true); }
int32_t TVeskControl::GetZoomedTop() { return ZoomedAxis(false); }

void TVeskControl::GetScreenPos(TPoint& pt) {
  // Same position rules as ScreenAxis, with no offset, no flip and no surface-ratio path.
  int64_t x = Left, y = Top;
  if (Motion) {
    x = PlusX;
    y = PlusY;
  } else if (PosZoomed) {
    x = Zoom(Left, GetZoomX());
    y = Zoom(Top, GetZoomY());
  }
  if (Parent) {
    x = int64_t{Parent->GetScreenLeft()} - Parent->GetScrollX() + x + GetMoveX();
    y = int64_t{Parent->GetScreenTop()} - Parent->GetScrollY() + y + GetMoveY();
  } else {
    x += GetMoveX();
    y += GetMoveY();
  }
  pt = TPoint{Sat(x), Sat(y)};
}

void TVeskControl::ClientToBase(TPoint p, TPoint& out) {
  // Widened to 64 bits before adding, so the sum cannot overflow before Sat.
  out = TPoint{Sat(int64_t{p.X} + GetScreenLeft()), Sat(int64_t{p.Y} + GetScreenTop())};
}

void TVeskControl::BaseToClient(TPoint p, TPoint& out) {
  out = TPoint{Sat(int64_t{p.X} - GetScreenLeft()), Sat(int64_t{p.Y} - GetScreenTop())};
}

bool TVeskControl::GetPlaying() {
  // Playing needs a motion that has not finished, is not paused and is not suspended.
  return Motion && !Motion->GetFinished() && !GetPaused() && !GetSuspended();
}

// ---- drawing ------------------------------------------------------------------

void TVeskControl::Invalidate() {
  if (!GetVisible()) return;
  TVeskBase* b = GetBase();
  if (!b) return;
  TRect r = GetAbsoluteRect();
  // Nothing is marked when the rectangle misses the parent's bounds or lies outside this control's
  // clip rect.
  if (Parent && !Parent->IntersectBounds(r)) return;
  TRect c = GetClipRect();
  if (!IsRectEmpty(c) && !ClipRect(r, c)) return;
  InvalidateRect(r);
  // The rectangle is clipped both ways, then goes to this control's own invalidation and to the
  // base's dirty list.
  b->AddDirtyRect(r);
}

void TVeskControl::Draw() {
  TCustomDIBX* s = GetCanvas();
  if (!s) return;
  // The caller's clip is saved here and put back after the children are drawn.
  const TRect saved = s->GetClipRect();
  TRect bounds;
  GetDrawBounds(bounds);
  TRect r = bounds;
  const std::vector<TVeskObject*>& children = GetChildren();
  if (ClipRect(r, saved)) {
    for (size_t i = 0; i < children.size(); ++i) {
      TVeskObject* c = children[i];
      // Unnamed or hidden children are not drawn.
      if (c->Name.empty() || !c->GetVisible()) continue;
      TRect t = r;
      TRect k = c->GetClipRect();
      if (IsRectEmpty(k) || ClipRect(t, k)) {
        // Each child draws clipped to the drawable bounds, narrowed further by the child's own
        // clip rect when it has one.
        s->ClearClipRect();
        s->UnionClipRect(t);
        c->Draw();
      }
      s->ClearClipRect();
    }
  }
  s->UnionClipRect(saved);
  // The frame is drawn over the children, never for video kind 16, and only when a frame pattern
  // has been set.
  if (ShowFrame && GetCompoType() != kKindVideo) {
    if (TCustomDIBX* pattern = GetFramePattern())
      s->PatternFrameRect(bounds, 2, pattern, pattern->GetBoundsRect(), false, 0, 0);
  }
}

TVeskObject* TVeskControl::ObjectAtPoint(TPoint p, TIgnoreMouseSet set) {
  if (!GetVisible()) return nullptr;
  TRect r;
  GetDrawBounds(r);
  if (!PtInRect(r, p)) return nullptr;
  uint8_t im = GetIgnoreMouse();
  // This control is a candidate only when its ignore-mouse value is below 8 and that bit is set in
  // set; for example, value 2 tests bit 4.
  TVeskObject* candidate = (im < 8 && (set & (1u << im))) ? this : nullptr;
  const std::vector<TVeskObject*>& children = GetChildren();
  // Children are searched last-first, so the one drawn on top wins, and this control answers only
  // when no child is hit.
  for (size_t i = children.size(); i-- > 0;)
    if (TVeskObject* o = children[i]->ObjectAtPoint(p, set)) return o;
  return candidate;
}

bool TVeskControl::Tick() {
  if (Motion && Motion->Step()) {
    // With AutoScrap set, the end of the motion returns true and posts no event.
    if (GetAutoScrap()) return true;
    std::string label = GetOnPlayEnd();
    if (!label.empty()) PostEvent(evt::OnPlayEnd, label);
  }
  return false;
}

void TVeskControl::PostKeyEvent(uint8_t code, const std::string& label,
                                const std::vector<int32_t>& codes) {
  // Nothing is posted with no label, while paused, while an event with this code is already
  // pending, by a base, or while events are blocked.
  if (label.empty() || GetPaused() || EventPending(code) || dynamic_cast<TVeskBase*>(this) ||
      IsEventBlocked())
    return;
  TArrayString args;
  // Each key code goes into the event's arguments as a decimal string.
  for (int32_t k : codes) args.Add(std::to_string(k));
  PostEvent(code, label, &args);
}

void TVeskControl::KeyDown() {
  if (Scene) PostKeyEvent(evt::OnKeyDown, GetOnKeyDown(), Scene->GetKeyDownCodes());
}
void TVeskControl::KeyUp() {
  if (Scene) PostKeyEvent(evt::OnKeyUp, GetOnKeyUp(), Scene->GetKeyUpCodes());
}
void TVeskControl::KeyRepeat() {
  if (Scene) PostKeyEvent(evt::OnKeyRepeat, GetOnKeyRepeat(), Scene->GetKeyRepeatCodes());
}

// ---- tree -----------------------------------------------------------------------

bool TVeskControl::IsParentOf(TVeskObject* o) {
  if (!o) return false;
  // Starts at o's parent, so a control is never its own parent here.
  for (TVeskObject* q = o->GetParent(); q; q = q->GetParent())
    if (q == this) return true;
  return false;
}

bool TVeskControl::IsInCabinet() {
  if (!Parent) return false;
  if (dynamic_cast<TVeskCabinet*>(Parent)) return true;
  return Parent->IsInCabinet();
}

TVeskObject* TVeskControl::FindFocusable() {
  const std::vector<TVeskObject*>& children = GetChildren();
  // Depth-first from the last child. This control is offered only when no visible child yields a
  // focusable item.
  for (size_t i = children.size(); i-- > 0;) {
    TVeskObject* c = children[i];
    if (!c->GetVisible()) continue;
    if (TVeskObject* f = c->FindFocusable()) return f;
  }
  if (GetHandleKey() && !GetPaused()) return this;
  return nullptr;
}

void TVeskControl::SetGroupAllowAllUp(int32_t group, bool flag) {
  // Group 0 means no group, so nothing is changed.
  if (group == 0) return;
  const std::vector<TVeskObject*>& children = GetChildren();
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i]->GetGroupIndex() == group) children[i]->StoreAllowAllUp(flag);
}

void TVeskControl::SelectInGroup(TVeskObject* item, int32_t group) {
  if (group == 0) return;
  std::vector<TVeskObject*> members;
  for (TVeskObject* c : GetChildren())
    if (c->GetGroupIndex() == group) members.push_back(c);
  TVeskObject* chosen = nullptr;
  // Choice: item, if it is selected; otherwise the first selected member; otherwise the first
  // member when item disallows all-up. Example: members A, B, C with B and C selected and item A
  // unselected leaves only B selected. A null item with none selected leaves all unselected.
  for (TVeskObject* m : members)
    if (m->GetSelected() && m == item) {
      chosen = m;
      break;
    }
  if (!chosen)
    for (TVeskObject* m : members)
      if (m->GetSelected()) {
        chosen = m;
        break;
      }
  if (!chosen && item && !item->GetAllowAllUp() && !members.empty()) chosen = members.front();
  for (TVeskObject* m : members) {
    bool should = m == chosen;
    // StoreSelected is called only for members whose state changes.
    if (m->GetSelected() != should) m->StoreSelected(should);
  }
}

// ---- motion -----------------------------------------------------------------------

void TVeskControl::LoadMotion(const std::string& file) {
  // The old motion is detached before it is replaced. If CreateMotion returns null, the control is
  // left with no motion.
  if (Motion) {
    Motion->SetHost(nullptr);
    Motion.reset();
  }
  Motion = CreateMotion();
  if (!Motion) return;
  // The host is set before loading, so the file loads with this control attached.
  Motion->SetHost(this);
  Motion->LoadFromFile(file);
}

void TVeskControl::ResetMotion() {
  if (Motion) Motion->Reset();
}

void TVeskControl::CreateSurfaces() {
  TVeskComponent::CreateSurfaces();
  // The motion redraws onto the rebuilt surfaces.
  if (Motion) Motion->Redraw();
}

// ---- record -------------------------------------------------------------------------

bool TVeskControl::ChildIsStored(TVeskObject* c) {
  // Children being deleted, of kind 0, or with reserved names are not written.
  return !c->IsDeleting() && c->GetCompoType() != 0 && !IsReservedName(c->Name);
}

void TVeskControl::SaveToStream(TStream& stream) {
  TVeskComponent::SaveToStream(stream);
  // The field order here must match LoadFromStream exactly.
  for (int32_t v : {Left, Top, Width, Height, OffsetX, OffsetY}) WriteStreamInteger(stream, v);
  WriteStreamByte(stream, PosZoomed ? 1 : 0);
  for (int32_t v : {PlusX, PlusY, MoveX, MoveY}) WriteStreamInteger(stream, v);
  for (int32_t v : {ClipLeft, ClipTop, ClipWidth, ClipHeight}) WriteStreamInteger(stream, v);
  WriteStreamByte(stream, Suspended ? 1 : 0);
  WriteStreamByte(stream, Visible ? 1 : 0);
  WriteStreamInteger(stream, Color);
  for (int32_t v : {ExtraRect.Left, ExtraRect.Top, ExtraRect.Right, ExtraRect.Bottom})
    WriteStreamInteger(stream, v);
  WriteStreamByte(stream, IgnoreMouse);
  WriteStreamString(stream, Cursor);
  WriteStreamString(stream, OnMouseMove);
  WriteStreamString(stream, OnMouseIn);
  for (const std::string* s : {&OnMouseOut, &OnLBtnDown, &OnLBtnUp, &OnRBtnDown, &OnRBtnUp,
                               &OnWheelDown, &OnWheelUp})
    WriteStreamString(stream, *s);
  WriteStreamByte(stream, HandleKey ? 1 : 0);
  for (const std::string* s : {&OnKeyDown, &OnKeyUp, &OnKeyRepeat, &OnFocusIn, &OnFocusOut})
    WriteStreamString(stream, *s);
  // Children are filtered first, so the count written matches the records that follow.
  std::vector<TVeskObject*> stored;
  for (TVeskObject* c : GetChildren())
    if (ChildIsStored(c)) stored.push_back(c);
  WriteStreamInteger(stream, static_cast<int32_t>(stored.size()));
  for (TVeskObject* c : stored) {
    // The kind byte comes before each child's record; LoadChildren reads it to build the item.
    WriteStreamByte(stream, c->GetCompoType());
    c->SaveToStream(stream);
  }
}

void TVeskControl::LoadFromStream(TStream& stream, int32_t version) {
  // LoadDepth is set by the loading parent to its own depth plus one, which bounds how deeply
  // children can nest.
  if (LoadDepth > kMaxControlDepth) throw EReadError("Control records nested too deeply");
  TVeskComponent::LoadFromStream(stream, version);
  int32_t* six[] = {&Left, &Top, &Width, &Height, &OffsetX, &OffsetY};
  for (int32_t* p : six) *p = ReadStreamInteger(stream);
  PosZoomed = ReadStreamByte(stream) != 0;
  // Fields missing from older records keep their current values: the motion positions before 130,
  // the clip and Suspended before 104, OnMouseIn before 102, and the key fields before 118.
  if (version >= 130) {
    int32_t* four[] = {&PlusX, &PlusY, &MoveX, &MoveY};
    for (int32_t* p : four) *p = ReadStreamInteger(stream);
  }
  if (version >= 104) {
    int32_t* four[] = {&ClipLeft, &ClipTop, &ClipWidth, &ClipHeight};
    for (int32_t* p : four) *p = ReadStreamInteger(stream);
    Suspended = ReadStreamByte(stream) != 0;
  }
  Visible = ReadStreamByte(stream) != 0;
  Color = ReadStreamInteger(stream);
  ExtraRect.Left = ReadStreamInteger(stream);
  ExtraRect.Top = ReadStreamInteger(stream);
  ExtraRect.Right = ReadStreamInteger(stream);
  ExtraRect.Bottom = ReadStreamInteger(stream);
  IgnoreMouse = ReadStreamByte(stream);
  ReadStreamString(stream, Cursor);
  ReadStreamString(stream, OnMouseMove);
  if (version >= 102) ReadStreamString(stream, OnMouseIn);
  for (std::string* s : {&OnMouseOut, &OnLBtnDown, &OnLBtnUp, &OnRBtnDown, &OnRBtnUp,
                         &OnWheelDown, &OnWheelUp})
    ReadStreamString(stream, *s);
  if (version >= 118) {
    HandleKey = ReadStreamByte(stream) != 0;
    for (std::string* s : {&OnKeyDown, &OnKeyUp, &OnKeyRepeat, &OnFocusIn, &OnFocusOut})
      ReadStreamString(stream, *s);
  }
  LoadChildren(stream, version);
}

void TVeskControl::LoadChildren(TStream& stream, int32_t version) {
  int32_t n = ReadStreamInteger(stream);
  // CheckFieldCount is given one byte per child, since a child takes at least its kind byte.
  if (n > 0) CheckFieldCount(stream, n, 1);  // each child takes at least its kind byte
  std::vector<TVeskObject*> loaded;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t kind = ReadStreamByte(stream);
    TVeskObject* child = CreateItem(Scene, kind);
    // Children loaded before the failing one stay attached to this control.
    if (!child) throw EReadError("Unknown object kind " + std::to_string(kind));
    auto* cc = dynamic_cast<TVeskControl*>(child);
    if (!Scene && !cc) {
      // Without a scene, a child that is not a control would have no owner, so it is freed before
      // the throw.
      delete child;  // nothing else would own it
      throw EReadError("Object kind " + std::to_string(kind) + " needs a scene");
    }
    child->SetParent(this);
    if (cc) {
      // When SetParent refuses the child, it is still added and given this parent, so this control
      // owns it.
      if (cc->Parent != this) {  // not adoptable: keep it owned all the same
        AddChild(cc);
        cc->Parent = this;
      }
      cc->LoadDepth = LoadDepth + 1;
    }
    loaded.push_back(child);
    // The child's record is read only after it has joined this control.
    child->LoadFromStream(stream, version);
  }
  // The stored order is put back, then the final sort runs.
  KeepStoredOrder(loaded);
  SortChildren();
}

// Each child joins the list before its record names and orders it, so the
// sorts on joining shuffle the children; the stored order is put back before
// the final sort, whose ties keep it. Otherwise children with equal names and
// order values would swap places on every save and load.
void TVeskControl::KeepStoredOrder(const std::vector<TVeskObject*>& loaded) {
  if (Order) Order->PutInOrderOf(loaded);
}

}  // namespace vesk
