/*
 * Wraps a text engine and the pages rendered through it in a framed window item. Setters write
 * into the engine and mostly set SettingsChanged; the next Tick re-renders the current page, steps
 * its typewriter reveal and hands the engine's update rectangles to the base. Hover, hit tests and
 * drawing call SyncOrigin first, so the engine's target and origin match the item's canvas and
 * screen position. The engine's command callback, revealed text, page ends and link clicks become
 * posted events.
 */
#include "items/mes.h"

#include "base/classes.h"
#include "base/lists.h"
#include "imaging/dibx.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"
#include "text/kwwords.h"

namespace vesk {

namespace {

constexpr uint8_t kEventBusy = 101;  // an item's pending busy event

// Splits the text into lines through a string list, so each line of a command or link becomes its
// own event argument.
TArrayString Lines(const std::string& text) {
  TStringList l;
  l.SetText(text);
  TArrayString a;
  for (int32_t i = 0; i < l.Count(); ++i) a.Add(l[i]);
  return a;
}

}  // namespace

TVeskMes::TVeskMes() = default;

TVeskMes::~TVeskMes() {
  Invalidate();
  Engine.reset();
  Pages.clear();
}

void TVeskMes::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  // Every engine accessor dereferences Engine, so none may run before Create.
  Engine = std::make_unique<TKwWord>();
  Engine->GrayMode = 3;
  // The callback captures this; the engine is owned by the item through the unique_ptr.
  Engine->Command = [this](const std::string& text) { WordCommand(text); };
  Pages.clear();
}

uint8_t TVeskMes::GetCompoType() { return kind::Mes; }

TWdPage* TVeskMes::AddPage() {
  Pages.push_back(std::make_unique<TWdPage>(*Engine));
  return Pages.back().get();
}

// Returns null when PageIndex is outside the page list. PageIndex starts at 0, but the list is
// empty until AddPage runs.
TWdPage* TVeskMes::CurrentPage() const {
  return PageIndex >= 0 && PageIndex < static_cast<int32_t>(Pages.size()) ? Pages[static_cast<size_t>(PageIndex)].get()
                                                                          : nullptr;
}

template <class T>
void TVeskMes::SetEngineValue(T& field, const T& v, bool framed) {
  if (field == v) return;
  // Framed values invalidate under the old settings as well as the new ones, so the area covered
  // before the change is redrawn too.
  if (framed) Invalidate();
  field = v;
  SettingsChanged = true;
  Invalidate();
}

bool TVeskMes::GetPlaying() {
  TWdPage* p = CurrentPage();
  // Playing while a later page exists or the current one still reveals. For example, with 3 pages
  // at index 1, 2 < 3, so it is playing even after page 1 finishes.
  return p && (PageIndex + 1 < GetCount() || p->IsBusy());
}

void TVeskMes::SetWidth(int32_t v) {
  if (v == Width) return;
  Invalidate();
  Width = v;
  Engine->ViewWidth = v;
  SettingsChanged = true;
  Invalidate();
}

void TVeskMes::SetHeight(int32_t v) {
  if (v == Height) return;
  Invalidate();
  Height = v;
  Engine->ViewHeight = v;
  SettingsChanged = true;
  Invalidate();
}

void TVeskMes::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TVeskControl::SetBounds(left, top, width, height);
  Engine->ViewWidth = Width;
  Engine->ViewHeight = Height;
}

int32_t TVeskMes::GetFontHeight() { return Engine->FontSize; }
void TVeskMes::SetFontHeight(int32_t v) { SetEngineValue(Engine->FontSize, v, true); }
std::string TVeskMes::GetFontName() { return Engine->FontName; }
void TVeskMes::SetFontName(const std::string& v) {
  // Ignored while FontChangeabled is off. Without a page, the new name is stored with no re-render
  // and no redraw.
  if (!GetFontChangeabled() || Engine->FontName == v) return;
  Engine->FontName = v;
  if (CurrentPage()) {
    SettingsChanged = true;
    Invalidate();
  }
}
int32_t TVeskMes::GetLineSpace() { return Engine->LineSpace; }
void TVeskMes::SetLineSpace(int32_t v) { SetEngineValue(Engine->LineSpace, v, true); }
TColor TVeskMes::GetFontColor() { return Engine->TextColor; }
void TVeskMes::SetFontColor(TColor v) { SetEngineValue(Engine->TextColor, v, false); }
TColor TVeskMes::GetFontLinkColor() { return Engine->LinkColor; }
void TVeskMes::SetFontLinkColor(TColor v) { SetEngineValue(Engine->LinkColor, v, false); }
TColor TVeskMes::GetFontHoverColor() { return Engine->HoverColor; }
void TVeskMes::SetFontHoverColor(TColor v) { SetEngineValue(Engine->HoverColor, v, false); }
TColor TVeskMes::GetFontBorderColor() { return Engine->BorderColor; }
void TVeskMes::SetFontBorderColor(TColor v) { SetEngineValue(Engine->BorderColor, v, false); }
TColor TVeskMes::GetFontShadowColor() { return Engine->ShadowColor; }
void TVeskMes::SetFontShadowColor(TColor v) { SetEngineValue(Engine->ShadowColor, v, false); }
int32_t TVeskMes::GetFontBorder() { return Engine->Border; }
void TVeskMes::SetFontBorder(int32_t v) { SetEngineValue(Engine->Border, v, true); }
int32_t TVeskMes::GetFontShadow() { return Engine->Shadow; }
void TVeskMes::SetFontShadow(int32_t v) { SetEngineValue(Engine->Shadow, v, true); }
bool TVeskMes::GetFontChangeabled() { return Engine->FontChangeabled; }
void TVeskMes::SetFontChangeabled(bool v) { SetEngineValue(Engine->FontChangeabled, v, false); }

bool TVeskMes::GetAntiAlias() { return Engine->GrayMode > 0; }
void TVeskMes::SetAntiAlias(bool v) {
  // On maps to GrayMode 3 and off to 0; the getter reads any GrayMode above 0 as on.
  const int32_t mode = v ? 3 : 0;
  if (Engine->GrayMode == mode) return;
  Engine->GrayMode = mode;
  if (CurrentPage()) SettingsChanged = true;
  Invalidate();
}

std::string TVeskMes::GetText() {
  TWdPage* p = CurrentPage();
  return p ? p->GetText() : std::string();
}

// No page builder: text only asks for a redraw.
void TVeskMes::SetText(const std::string&) { Invalidate(); }
void TVeskMes::AppendText(const std::string& s) { SetText(s); }

void TVeskMes::GetCaretPos(TPoint& p) { p = TPoint{Engine->CaretX, Engine->CaretY}; }
int32_t TVeskMes::GetCaretHeight() { return Engine->CaretHeight; }

void TVeskMes::ApplyPause() {
  Engine->Paused = Paused || TextPaused ? 1 : 0;
  if (!Engine->Paused)
    if (TWdPage* p = CurrentPage()) p->ResetReveal();
}

void TVeskMes::SetPaused(bool v) {
  if (v == Paused) return;
  Paused = v;
  ApplyPause();
}

void TVeskMes::SetTextPaused(bool v) {
  if (v == TextPaused) return;
  TextPaused = v;
  ApplyPause();
}

void TVeskMes::SetTextDelay(int32_t v) {
  TextDelay = v;
  Engine->Speed = v;
}

int32_t TVeskMes::GetAlpha() { return Engine->Alpha; }
void TVeskMes::SetAlpha(int32_t v) {
  Engine->Alpha = v;
  Invalidate();
}

int32_t TVeskMes::GetDelay() { return Engine->FadeTime; }
// Values below 1 become 0; for example, -5 sets a fade time of 0.
void TVeskMes::SetDelay(int32_t v) { Engine->SetFadeTime(v < 1 ? 0 : v); }

// Pages are chosen by whoever builds them.
void TVeskMes::SetIndex(int32_t) {}

// A new scroll offset also restarts the page's reveal.
void TVeskMes::SetScrollY(int32_t v) {
  if (v == ScrollY) return;
  ScrollY = v;
  if (TWdPage* p = CurrentPage()) {
    p->ScrollOffset = v;
    p->ResetReveal();
  }
  Invalidate();
}

uint8_t TVeskMes::GetRevealState() {
  TWdPage* p = CurrentPage();
  return p && p->IsBusy() ? 0 : 2;
}

void TVeskMes::SetOnNotify(const std::string& s) {
  OnNotify = s;
  Engine->EventsEnabled = s.empty() ? 0 : 1;
}

void TVeskMes::ReleaseSurfaces() { Engine->ReleaseSurfaces(); }

// After the surfaces are rebuilt, the current page is rendered again at the item's position.
void TVeskMes::CreateSurfaces() {
  Engine->CreateSurfaces();
  if (TWdPage* p = CurrentPage()) {
    SyncOrigin();
    p->Render(false);
  }
}

void TVeskMes::WordCommand(const std::string& text) {
  if (OnNotify.empty()) return;
  TArrayString args = Lines(text);
  PostEvent(evt::OnNotify, OnNotify, &args);
}

// The engine draws onto the item's canvas with the page's (0, 0) at the
// item's screen position.
void TVeskMes::SyncOrigin() {
  Engine->Target = GetCanvas();
  Engine->OriginX = GetScreenLeft();
  Engine->OriginY = GetScreenTop();
  Engine->ViewWidth = Width;
  Engine->ViewHeight = Height;
}

void TVeskMes::SendUpdateRects() {
  TVeskBase* b = GetBase();
  if (!GetVisible() || !b) return;
  for (const TRect& r : Engine->UpdateRects) b->AddDirtyRect(r);
}

bool TVeskMes::Tick() {
  // While a busy event (code 101) is still queued, the item skips the tick entirely.
  if (EventPending(kEventBusy)) return false;
  TWdPage* p = CurrentPage();
  // Changed settings are applied once, by a full re-render, before the reveal step.
  if (SettingsChanged) {
    if (p) {
      SyncOrigin();
      p->Render(false);
    }
    SettingsChanged = false;
  }
  if (!p) return false;
  SyncOrigin();
  std::string revealed;
  bool finished = false;
  p->TypewriterStep(revealed, finished);
  // Each tick that reveals text posts that text as OnPlaying's only argument.
  if (!revealed.empty() && !OnPlaying.empty()) {
    TArrayString args;
    args.Add(revealed);
    PostEvent(evt::OnPlaying, OnPlaying, &args);
  }
  // The shared message history is never created in this library: nothing
  // to hand the finished page's name to.
  if (finished && !OnPlayEnd.empty()) PostEvent(evt::OnPlayEnd, OnPlayEnd);
  // Every path returns false, so the item never asks to be removed.
  SendUpdateRects();
  return false;
}

void TVeskMes::Draw() {
  TCustomDIBX* canvas = GetCanvas();
  if (!canvas) return;
  const TRect abs = GetAbsoluteRect();
  TWdPage* p = CurrentPage();
  // Text is drawn only inside the item's rectangle cut to the canvas clip, and the saved clip is
  // restored afterwards.
  if (GetVisible() && GetBase() && p) {
    const TRect saved = canvas->ClipRectField();
    TRect clip = abs;
    if (ClipRect(clip, canvas->GetClipRect())) {
      canvas->SetClipRect(clip);
      SyncOrigin();
      // Re-renders when the engine surface is empty or its bit depth differs from the canvas, as
      // after ReleaseSurfaces.
      if (Engine->ColorSurface->IsEmpty() || Engine->ColorSurface->GetBitCount() != canvas->GetBitCount())
        p->Render(false);
      p->Draw();
    }
    canvas->RestoreClipRect(saved);
  }
  // The frame is drawn whether or not the text was.
  canvas->FrameRect(abs, 2, canvas->ColorToPixel(0x808080));
  canvas->FrameRect(abs, 1, canvas->ColorToPixel(0xC0C0C0));
  TVeskControl::Draw();
}

TVeskObject* TVeskMes::ObjectAtPoint(TPoint pt, TIgnoreMouseSet set) {
  if (!GetVisible()) return nullptr;
  TRect r;
  GetBoundingRect(r);
  if (!PtInRect(r, pt)) return nullptr;
  const std::vector<TVeskObject*>& children = GetChildren();
  // Children are asked last to first, so the topmost child wins.
  for (size_t i = children.size(); i-- > 0;)
    if (TVeskObject* o = children[i]->ObjectAtPoint(pt, set)) return o;
  const uint8_t im = GetIgnoreMouse();
  // The ignore-mouse value picks one bit of the set. For example, im 3 hits only when bit 3 (value
  // 8) is set, and values of 8 and up never hit.
  if (im >= 8 || !(set & (1u << im))) return nullptr;
  // With CaptureLink on, the item is hit only over a glyph that carries a link; elsewhere the
  // point falls through.
  if (!CaptureLink) return this;
  TWdPage* p = CurrentPage();
  if (!p) return nullptr;
  SyncOrigin();
  TWdGlyph* g = p->GlyphAtTarget(pt.X, pt.Y);
  return g && !g->GetLink().empty() ? this : nullptr;
}

void TVeskMes::MouseMove() {
  TVeskBase* b = GetBase();
  TWdPage* p = CurrentPage();
  if (!GetVisible() || !b || !p) {
    TVeskControl::MouseMove();
    return;
  }
  SyncOrigin();
  TPoint pt = b->GetPointerPos();
  // While paused or still revealing, the pointer counts as off the page at (-1, -1), so nothing is
  // hovered.
  if (Paused || p->IsBusy()) pt = TPoint{-1, -1};
  // Cleared first so SendUpdateRects passes on only what this hover change touched.
  Engine->ClearUpdateRects();
  p->HoverAt(pt.X, pt.Y);
  SendUpdateRects();
}

void TVeskMes::MouseOut() {
  TVeskBase* b = GetBase();
  TWdPage* p = CurrentPage();
  if (!GetVisible() || !b || !p) {
    TVeskControl::MouseOut();
    return;
  }
  Engine->ClearUpdateRects();
  p->HoverAt(-1, -1);
  SendUpdateRects();
}

void TVeskMes::MouseLeftDown() {
  TWdPage* p = CurrentPage();
  // Falls back to the base handling when there is no OnLink name, no page or no hovered run, or
  // when an OnLink event is already queued, so one link posts at most one queued event.
  if (OnLink.empty() || !p || p->GetHoverRun().empty() || EventPending(evt::OnLink)) {
    TVeskControl::MouseLeftDown();
    return;
  }
  // The arguments are the hovered text, then one per line of the first hovered glyph's link.
  TArrayString args;
  args.Add(p->GetHoverText());
  TArrayString link = Lines(p->GetHoverRun().front()->GetLink());
  for (int32_t i = 0; i < link.Count(); ++i) args.Add(link[i]);
  PostEvent(evt::OnLink, OnLink, &args);
  if (TVeskBase* b = GetBase()) b->SetPressReset(0);
}

void RegisterMesItem() {
  RegisterItemKind(kind::Mes, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskMes>(scene); });
}

}  // namespace vesk
