/*
 * Runs the message text engine. TKwWord owns every glyph in a registry and holds the shared styles
 * and the surfaces glyphs draw into. TWdPage arranges glyphs in lines and reveals them tick by
 * tick. Each TypewriterStep spends a time credit to reveal glyphs that fit the view, then raises
 * their alpha over FadeTime. When fading ends it passes the collected event texts to the Command
 * callback. FadeList, PictureGlyphs and HoverRun hold plain pointers and own nothing.
 */
#include "text/kwwords.h"

#include <algorithm>
#include <cstdint>

#include "imaging/dibx.h"
#include "text/fontpixels.h"

namespace vesk {

namespace {
constexpr int32_t kTickTime = 16;  // milliseconds one tick advances
}  // namespace

const std::array<std::string_view, 28> kWdTags = {
    "A",   "/A",   "B",    "/B",    "FONT",   "/FONT",  "I",  "/I",    "S",     "/S",
    "U",   "/U",   "NOBR", "/NOBR", "RUBY",   "/RUBY",  "DIV", "/DIV", "INDENT", "UNDENT",
    "BR",  "CLEAR", "EVENT", "WAIT", "/WAIT", "VAR",    "IMG", "HISTCHAR"};
const std::array<std::string_view, 6> kWdAligns = {"", "LEFT", "RIGHT", "CENTER", "TOP", "BOTTOM"};
// 。、｣」』)）､｡!?！？】
const char kWdNotLineStart[] =
    "\x81\x42\x81\x41\xa3\x81\x76\x81\x78)\x81\x6a\xa4\xa1!?\x81\x49\x81\x48\x81\x7a";
// ｢「『（([<【
const char kWdNotLineEnd[] = "\xa2\x81\x75\x81\x77\x81\x69([<\x81\x79";

// ---- TKwWord ----

TKwWord::TKwWord(TFontPixelManager* fonts)
    : TDecorateDefaults{12, kDefaultFaceName, 0, 0, true},
      Styles(*this, fonts),
      ColorSurface(std::make_unique<TDIBX>()),
      BackSurface(std::make_unique<TDIBX>()),
      AlphaSurface(std::make_unique<TDIBX>()),
      fonts_(fonts) {
  ColorSurface->ColorKey = 0;
}

TKwWord::~TKwWord() { Clear(); }

TFontPixelManager& TKwWord::Fonts() const { return fonts_ ? *fonts_ : FontPixelManager(); }

void TKwWord::Clear() {
  // Variables hand their value glyphs to the registry's own freeing.
  for (auto& g : Glyphs)
    if (auto* v = dynamic_cast<TWdOpeVar*>(g.get())) v->ValueGlyphs.clear();
  // Swapped into a local first, so Glyphs is already empty while the glyphs' destructors run.
  std::vector<std::unique_ptr<TWdGlyph>> gone;
  gone.swap(Glyphs);
  gone.clear();
  Styles.Clear();
  Variables.Clear();
  StyleBase = 0;
}

TWdGlyph* TKwWord::GetGlyph(int32_t index) const {
  return index >= 0 && index < GetGlyphCount() ? Glyphs[static_cast<size_t>(index)].get() : nullptr;
}

int32_t TKwWord::IndexOfGlyph(const TWdGlyph* glyph) const {
  if (!glyph) return -1;
  // The hint is the index stored by AddGlyph; a deletion before it shifts the glyph down. A stale
  // hint falls back to a linear scan, which stores the index again.
  int32_t hint = glyph->RegistryHint;
  if (hint >= 0 && hint < GetGlyphCount() && Glyphs[static_cast<size_t>(hint)].get() == glyph) return hint;
  for (int32_t i = 0; i < GetGlyphCount(); ++i)
    if (Glyphs[static_cast<size_t>(i)].get() == glyph) {
      const_cast<TWdGlyph*>(glyph)->RegistryHint = i;
      return i;
    }
  return -1;
}

void TKwWord::DeleteGlyph(int32_t index) {
  if (index < 0 || index >= GetGlyphCount()) return;
  // Out of the registry first: a variable's destructor deletes its value
  // glyphs from it.
  std::unique_ptr<TWdGlyph> g = std::move(Glyphs[static_cast<size_t>(index)]);
  // The glyph is destroyed when g leaves scope, after the erase. Every later glyph's hint is then
  // one too high until IndexOfGlyph repairs it.
  Glyphs.erase(Glyphs.begin() + index);
}

void TKwWord::AddUpdateRect(const TRect& r) {
  if (!IsRectEmpty(r)) UpdateRects.push_back(r);
}

void TKwWord::DoCommand(const std::string& text) {
  if (Command) Command(text);
}

void TKwWord::ReleaseSurfaces() {
  for (auto& g : Glyphs) g->ReleaseSurfaces();
}

void TKwWord::CreateSurfaces() {
  for (auto& g : Glyphs) g->CreateSurfaces();
}

TRect TKwWord::ToTarget(const TRect& r, int32_t scroll) const {
  TRect t = r;
  // The vertical shift is clamped to int32; for example, OriginY 100 with scroll 30 moves a page
  // rect down by 70.
  OffsetRect(t, OriginX, static_cast<int32_t>(std::clamp<int64_t>(int64_t{OriginY} - scroll, INT32_MIN, INT32_MAX)));
  return t;
}

void TKwWord::PrepareSurfaces(int32_t w, int32_t h) {
  int32_t bits = Target ? Target->GetBitCount() : 32;
  // Only 15- and 16-bit depths are kept; any other, such as 24, renders at 32 bits.
  if (bits != 15 && bits != 16) bits = 32;
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (ColorSurface->GetWidth() != w || ColorSurface->GetHeight() != h || ColorSurface->GetBitCount() != bits)
    ColorSurface->SetSize(w, h, bits);
  if (AlphaSurface->GetWidth() != w || AlphaSurface->GetHeight() != h) AlphaSurface->SetSize(w, h, 8);
  // Both surfaces are cleared on every call, even without a resize.
  ColorSurface->Clear(0);
  AlphaSurface->Clear(0);
}

// ---- TWdPage ----

TWdPage::~TWdPage() = default;

TWdContainer* TWdPage::AddLine() {
  Lines.push_back(std::make_unique<TWdContainer>(Engine));
  Add(Lines.back().get());
  return Lines.back().get();
}

void TWdPage::Render(bool hide) {
  // The size is the largest right edge and bottom over every glyph of every line.
  int32_t w = 0, h = 0;
  for (TWdGlyph* line : Items)
    for (int32_t i = 0; i < line->GetCount(); ++i) {
      TWdGlyph* g = line->GetItem(i);
      w = std::max(w, g->GetAbsLeft() + g->GetWidth());
      h = std::max(h, g->GetAbsBottom());
    }
  Engine.PrepareSurfaces(w, h);
  TWdContainer::Render(hide);
}

TWdGlyph* TWdPage::NextGlyph() const {
  // Reads without moving; an empty line is skipped by restarting at glyph 0 of the next line.
  for (int32_t l = LineIndex, i = GlyphIndex; l < GetCount(); ++l, i = 0)
    if (i < Items[static_cast<size_t>(l)]->GetCount()) return Items[static_cast<size_t>(l)]->GetItem(i);
  return nullptr;
}

void TWdPage::Advance() {
  ++GlyphIndex;
  // Skips empty lines, so the position names a real glyph or LineIndex equals the line count.
  while (LineIndex < GetCount() && GlyphIndex >= Items[static_cast<size_t>(LineIndex)]->GetCount()) {
    ++LineIndex;
    GlyphIndex = 0;
  }
}

bool TWdPage::Fits(TWdGlyph* g) { return int64_t{g->GetAbsBottom()} - ScrollOffset <= Engine.ViewHeight; }

void TWdPage::TypewriterStep(std::string& revealed, bool& finished) {
  revealed.clear();
  finished = false;
  TKwWord& e = Engine;
  e.ClearUpdateRects();
  // While the start delay lasts, the tick does nothing at all, not even fading.
  if (StartDelay >= 1) {
    --StartDelay;
    return;
  }
  int32_t elapsed = kTickTime;
  if (NextGlyph() && !e.Paused && EventText.empty()) {
    // The first reveal and the resume after an event charge no time, so that tick adds no fade
    // progress.
    if (!Started) {
      Started = 1;
      Credit = 0;
      FadeAccumulator = 0;
      elapsed = 0;
    }
    if (StoppedAtEvent) {
      StoppedAtEvent = 0;
      elapsed = 0;
    }
    // Credit is a time debt: each tick subtracts 16 ms, and glyphs are revealed while it is zero
    // or below.
    Credit = static_cast<int32_t>(std::max<int64_t>(int64_t{Credit} - elapsed, INT32_MIN));
    TWdGlyph* g;
    while ((g = NextGlyph()) != nullptr && Credit <= 0 && Fits(g)) {
      g->SetAlpha(0);
      // Waits and speeds come from records: the budget saturates.
      const int64_t wait = g->GetParamValue();
      int64_t credit = Credit;
      if (wait >= 0)
        credit += (wait * std::max(0, e.Speed)) >> 8;
      else if (e.Speed >= 0)
        credit -= wait;
      Credit = static_cast<int32_t>(std::clamp<int64_t>(credit, INT32_MIN, INT32_MAX));
      FadeList.push_back(g);
      if (g->HasPicture()) PictureGlyphs.push_back(g);
      // Taken before Advance, which may move LineIndex to the next line.
      TWdGlyph* line = Items[static_cast<size_t>(LineIndex)];
      Advance();
      e.CaretX = g->GetAbsLeft() + g->GetWidth();
      e.CaretY = line->GetAbsTop() - ScrollOffset;
      e.CaretHeight = line->GetHeight();
      // Event texts are joined with tabs. The reveal stops at an event unless its wait is zero and
      // the next glyph is also an event.
      if (g->GetKind() == wdkind::Event && e.EventsEnabled) {
        if (!EventText.empty()) EventText += '\t';
        EventText += g->GetParam();
        StoppedAtEvent = 1;
        TWdGlyph* next = NextGlyph();
        if (g->GetParamValue() != 0 || !next || next->GetKind() != wdkind::Event) break;
      } else if (g->GetKind() == wdkind::Char) {
        revealed += g->GetCharText();
      } else if (g->GetKind() == wdkind::Img) {
        revealed += '*';
      }
    }
  }
  // Fade progress is counted in 1/256 steps. Each tick adds 4096, so FadeTime 64 gives an alpha
  // step of 64 and full opacity in four ticks. A FadeTime of 0 or less makes each glyph opaque at
  // once.
  FadeAccumulator += elapsed << 8;
  const int32_t step = e.FadeTime > 0 ? FadeAccumulator / e.FadeTime : 255;
  if (step > 0) {
    FadeAccumulator %= std::max(e.FadeTime, 1);
    // Walked backwards so erasing a finished glyph skips none.
    for (size_t i = FadeList.size(); i-- > 0;) {
      TWdGlyph* g = FadeList[i];
      g->SetAlpha(std::min(255, g->GetAlpha() + step));
      g->Invalidate();
      if (g->GetAlpha() >= 255) FadeList.erase(FadeList.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (TWdGlyph* g : PictureGlyphs) g->Tick();
  // Commands fire only after every revealed glyph has fully faded in. EventText is emptied first,
  // then each tab-separated text gets one call.
  if (!EventText.empty() && FadeList.empty()) {
    std::string texts;
    texts.swap(EventText);
    size_t start = 0;
    for (;;) {
      size_t tab = texts.find('\t', start);
      e.DoCommand(texts.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  // Finished latches, so finished is true on one tick only until ResetReveal.
  if (!Finished && IsRevealDone() && EventText.empty()) {
    Finished = 1;
    finished = true;
  }
}

void TWdPage::SetLinkHighlight(const std::vector<TWdGlyph*>& run, bool on) {
  for (TWdGlyph* g : run) {
    g->SetHighlighted(on);
    g->Erase();
    g->Render(false);
    g->Invalidate();
  }
}

TWdGlyph* TWdPage::GlyphAtTarget(int32_t x, int32_t y) {
  if (x < 0 || y < 0) return nullptr;
  return GlyphAt(static_cast<int32_t>(int64_t{x} - Engine.OriginX),
                 static_cast<int32_t>(std::clamp<int64_t>(int64_t{y} - Engine.OriginY + ScrollOffset, INT32_MIN,
                                                          INT32_MAX)));
}

void TWdPage::HoverAt(int32_t x, int32_t y) {
  std::vector<TWdGlyph*> run;
  TWdGlyph* hit = GlyphAtTarget(x, y);
  // The run is the longest stretch of neighbours on the line that share the link, in reading
  // order.
  if (hit && !hit->GetLink().empty()) {
    const std::string link = hit->GetLink();
    std::vector<TWdGlyph*> before;
    for (TWdGlyph* p = hit->GetPrevOnLine(); p && p->GetLink() == link; p = p->GetPrevOnLine()) before.push_back(p);
    run.assign(before.rbegin(), before.rend());
    run.push_back(hit);
    for (TWdGlyph* n = hit->GetNextOnLine(); n && n->GetLink() == link; n = n->GetNextOnLine()) run.push_back(n);
  }
  // An unchanged run redraws nothing; otherwise the old run is unlit before the new one is lit.
  if (run == HoverRun) return;
  SetLinkHighlight(HoverRun, false);
  HoverRun = run;
  SetLinkHighlight(HoverRun, true);
}

std::string TWdPage::GetHoverText() {
  std::string s;
  for (TWdGlyph* g : HoverRun) s += g->GetText();
  return s;
}

bool TWdPage::IsBusy() {
  // Mid-line the page is busy unless paused; at a line start it is busy while fading or while the
  // next glyph fits.
  if (GlyphIndex != 0) return LineIndex < GetCount() && !Engine.Paused;
  if (!FadeList.empty()) return true;
  TWdGlyph* next = NextGlyph();
  return next && Fits(next);
}

bool TWdPage::IsRevealDone() const { return !NextGlyph() && FadeList.empty(); }

void TWdPage::ResetReveal() {
  FadeList.clear();
  PictureGlyphs.clear();
  Credit = LineIndex = GlyphIndex = FadeAccumulator = 0;
  EventText.clear();
  Started = StoppedAtEvent = Finished = 0;
  // With a fade time of 1 ms or more, the reveal waits one tick.
  StartDelay = Engine.FadeTime >= 1 ? 1 : 0;
}

int32_t TWdPage::GetSavedAlpha(const TWdGlyph* glyph) const {
  // A glyph still fading reports 255, the alpha it will end with.
  return std::find(FadeList.begin(), FadeList.end(), glyph) != FadeList.end() ? 255 : glyph->GetAlpha();
}

}  // namespace vesk
