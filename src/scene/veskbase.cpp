/*
 * Implements the screen base, which owns two surfaces whose resizing waits until a surface is
 * first asked for. It also clamps and collects dirty rectangles and repaints only those.
 * GetSurface hands out the scene's surface while this is the shown base and no transition runs;
 * otherwise GetOwnSurface applies any pending size first. Draw repaints each dirty rectangle in
 * turn: it clips to the rectangle, fills the background colour and has TVeskControl::Draw paint
 * the children.
 */
#include "scene/veskbase.h"

#include <algorithm>

#include "base/lists.h"
#include "imaging/dibx.h"
#include "scene/basellist.h"

namespace vesk {

namespace {
constexpr int32_t kSurfaceBits = 32;  // no display object: always 32 bits
// Colour key given to Surface2 each time a pending size is applied to it.
constexpr TColor kSurface2Key = 0x800080;
}  // namespace

// A base holds a film's display objects, one per track: its sorts wait
// until it is read where they can (see TChildOrder).
TVeskBase::TVeskBase()
    : DirtyRects(std::make_unique<TClipList>()),
      Surface(std::make_unique<TDIBX>()),
      Surface2(std::make_unique<TDIBX>()) {
  DefersSort = true;
}

TVeskBase::~TVeskBase() = default;

void TVeskBase::Create(TVeskObject* owner) { TVeskControl::Create(owner); }

TCustomDIBX* TVeskBase::GetSurface() {
  if (Scene && Scene->GetShownBase() == this && !Scene->GetTransitionActive())
    return Scene->GetSceneSurface();
  return GetOwnSurface();
}

void TVeskBase::SizeSurfaces() {
  if (!Surface || Width <= 0 || Height <= 0) return;
  // A zero or negative dimension records nothing, so an earlier pending size stays.
  PendingSize = PendingSize2 = TPoint{Width, Height};
}

TCustomDIBX* TVeskBase::GetOwnSurface() {
  if (PendingSize.X > 0) {
    Surface->SetSize(PendingSize.X, PendingSize.Y, kSurfaceBits);
    // Reset to zero so that later calls return the surface without resizing it again.
    PendingSize = TPoint{};
  }
  return Surface.get();
}

TDIBX* TVeskBase::GetSurface2Own() {
  if (PendingSize2.X > 0) {
    Surface2->SetSize(PendingSize2.X, PendingSize2.Y, kSurfaceBits);
    Surface2->ColorKey = Surface2->ColorToPixel(kSurface2Key);
    PendingSize2 = TPoint{};
  }
  return Surface2.get();
}

void TVeskBase::SetWidth(int32_t v) {
  TVeskControl::SetWidth(v);
  SizeSurfaces();
}

void TVeskBase::SetHeight(int32_t v) {
  TVeskControl::SetHeight(v);
  SizeSurfaces();
}

void TVeskBase::CreateSurfaces() { SizeSurfaces(); }

void TVeskBase::ReleaseSurfaces() {
  // Going through GetOwnSurface applies any pending size before the release.
  if (Surface) GetOwnSurface()->ReleaseSurface();
}

void TVeskBase::SetPointerPos(TPoint p) {
  // PointerMoved is set only on a real change, and nothing here clears it.
  if (p.X == PointerX && p.Y == PointerY) return;
  PointerX = p.X;
  PointerY = p.Y;
  PointerMoved = true;
}

void TVeskBase::AddDirtyRect(const TRect& r) {
  // Example: r = (-5,10,50,20) on a base 40 wide becomes (0,10,40,20). A rectangle lying wholly
  // outside the base ends up empty and is dropped.
  TRect d{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, GetWidth()),
          std::min(r.Bottom, GetHeight())};
  if (d.Left < d.Right && d.Top < d.Bottom) DirtyRects->AddRect(d);
}

void TVeskBase::Draw() {
  TCustomDIBX* s = GetSurface();
  if (!GetVisible() || !s || s->IsEmpty()) return;
  TCustomDIBX* canvas = GetCanvas();
  if (!canvas) return;
  // The list stays as it is: what ends a frame's dirty area is the caller's.
  for (int32_t i = 0; i < DirtyRects->Count(); ++i) {
    const TRect d = DirtyRects->GetRect(i);
    canvas->ClearClipRect();
    canvas->UnionClipRect(d);
    TColor color = GetColor();
    // A negative colour means no background fill.
    if (color >= 0) {
      TRect r = GetBoundsRect();
      TRect c = GetClipRect();
      // Fills the bounds when the control has no clip rect, or when the bounds are still non-empty
      // after clipping.
      if (IsRectEmpty(c) || ClipRect(r, c)) canvas->FillRect(r, canvas->ColorToPixel(color));
    }
    // Children are painted once per dirty rectangle, each time clipped to it.
    TVeskControl::Draw();
  }
}

}  // namespace vesk
