/*
 * Makes the bases of an embedded scene follow its host item: each canvas, position and clip query
 * goes to the host, found through the scene's HostItem, and falls back to the plain base when
 * there is none. Dirty areas are clipped to the base's rectangle and the host's clip, recorded
 * here, then passed on to the base of the host's parent.
 */
#include "scene/padorovariants.h"

#include "base/lists.h"
#include "scene/scenemath.h"

namespace vesk {

std::unique_ptr<TVeskBase> TVeskBaseListPadoro::NewBase() {
  return std::make_unique<TVeskBasePadoro>();
}

TVeskObject* TVeskBasePadoro::Host() {
  // A base whose scene is not an embedded scene has no host.
  auto* s = dynamic_cast<TVeskBaseListPadoro*>(Scene);
  return s ? s->HostItem : nullptr;
}

// Without a host item the base answers as a plain base.
TCustomDIBX* TVeskBasePadoro::GetCanvas() {
  TVeskObject* h = Host();
  return h ? h->GetCanvas() : TVeskBase::GetCanvas();
}
int32_t TVeskBasePadoro::GetLeft() {
  TVeskObject* h = Host();
  return h ? h->GetLeft() : TVeskBase::GetLeft();
}
int32_t TVeskBasePadoro::GetTop() {
  TVeskObject* h = Host();
  return h ? h->GetTop() : TVeskBase::GetTop();
}
int32_t TVeskBasePadoro::GetClipLeft() {
  TVeskObject* h = Host();
  return h ? h->GetClipLeft() : TVeskBase::GetClipLeft();
}
int32_t TVeskBasePadoro::GetClipTop() {
  TVeskObject* h = Host();
  return h ? h->GetClipTop() : TVeskBase::GetClipTop();
}
int32_t TVeskBasePadoro::GetClipWidth() {
  TVeskObject* h = Host();
  return h ? h->GetClipWidth() : TVeskBase::GetClipWidth();
}
int32_t TVeskBasePadoro::GetClipHeight() {
  TVeskObject* h = Host();
  return h ? h->GetClipHeight() : TVeskBase::GetClipHeight();
}

void TVeskBasePadoro::AddDirtyRect(const TRect& d) {
  TVeskObject* h = Host();
  if (!h) {
    TVeskBase::AddDirtyRect(d);
    return;
  }
  // The host's position comes from a film: the far edges are summed wide.
  const int32_t l = GetLeft(), t = GetTop();
  // The far edges are summed in 64 bits and saturated: a left of 2147483600 with a width of 100
  // gives a right edge of 2147483647, not a wrapped negative.
  TRect r{l, t, scenemath::Sat(int64_t{l} + GetWidth()), scenemath::Sat(int64_t{t} + GetHeight())};
  TRect c = h->GetClipRect();
  // An empty host clip is skipped; otherwise a rectangle that ClipRect cannot clip to it adds
  // nothing.
  if (!IsRectEmpty(c) && !ClipRect(r, c)) return;
  if (IsRectEmpty(r) || !ClipRect(r, d)) return;
  DirtyRects->AddRect(r);
  if (TVeskObject* p = h->GetParent()) {
    TVeskBase* outer = p->GetBase();
    // The outer base is skipped when it is this base, so the area is not fed back into itself.
    if (outer && outer != this) outer->AddDirtyRect(r);
  }
}

TClipData* AddClipData(std::vector<std::unique_ptr<TClipData>>& list) {
  list.push_back(std::make_unique<TClipData>());
  return list.back().get();
}

}  // namespace vesk
