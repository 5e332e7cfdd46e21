/*
 * Message glyphs form a tree through Parent links, and absolute positions add up the Left and Top
 * values along that chain. Neighbours on a line come instead from the order of the engine's
 * registry and stop at a return glyph. Characters and variables share styles from the engine's
 * style list by reference count. Each setter copies the current values, changes one field and lets
 * the list restyle the glyph, and a record stores the style as its list index. A character renders
 * its glyph and ruby into the engine's colour and alpha surfaces and keeps the rectangle it
 * touched as its Cell, which Draw later composes onto the engine's target. Each record writes its
 * base class's fields first and is loaded back in the same order.
 */
#include "text/wdglyphs.h"

#include <algorithm>
#include <cmath>

#include "base/classes.h"
#include "base/jconvert.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "text/fontpixels.h"
#include "text/kwwords.h"

namespace vesk {

namespace {

// The style a new character or variable takes: engine colours and size, no
// bits, no border and no shadow.
TDecorateValues DefaultGlyphStyle() {
  TDecorateValues v;
  // A colour of -1 stands for the engine's colour, as TextColor and Render show; a negative border
  // or shadow width would take the engine's width, and 0 means none.
  v.Color = v.BorderColor = v.ShadowColor = -1;
  v.Border = 0;
  v.Shadow = 0;
  return v;
}

const TDecorateValues& ValuesOf(const TDecorate* s) {
  // A glyph with no style reads the default values, which are built once.
  static const TDecorateValues none = DefaultGlyphStyle();
  return s ? s->Values : none;
}

// Every style setter: the style's values with one field changed.
template <class F>
void RestyleField(TKwWord& e, TDecorate*& style, F change) {
  // The values are copied, so the shared style itself is never changed; Restyle moves the pointer
  // to a style that holds v.
  TDecorateValues v = ValuesOf(style);
  change(v);
  e.Styles.Restyle(style, v);
}

void WriteCode(TStream& s, uint16_t code) {
  // Little-endian: code 0x8140 is written as 0x40, 0x81.
  uint8_t b[2] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
  s.WriteBuffer(b, 2);
}

uint16_t ReadCode(TStream& s) {
  uint8_t b[2];
  s.ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// A style that is not in the list gives -1.
int32_t StyleIndex(TKwWord& e, const TDecorate* style) {
  for (int32_t i = 0; i < e.Styles.Count(); ++i)
    if (e.Styles.GetStyle(i) == style) return i;
  return -1;
}

// Takes a reference on the style a record names and drops the old one.
void TakeStyle(TKwWord& e, TDecorate*& style, int32_t stored) {
  // StyleFromRecord throws on a bad index before anything changes. The new reference is taken
  // before the old one is released, so a record naming the current style never drops its count to
  // zero in between.
  TDecorate* next = StyleFromRecord(e, stored);
  ++next->RefCount;
  e.Styles.Release(style);
  style = next;
}

// A blank of 0x20 or an ideographic space trimmed from both ends.
std::string TrimBlanks(const std::string& s) {
  // Any byte up to 0x20, control bytes included, counts as blank here.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<uint8_t>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<uint8_t>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Entries have the form "name=value"; an entry without '=' never matches.
int32_t IndexOfName(const TStringList& list, const std::string& name) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    const std::string& entry = list[i];
    size_t eq = entry.find('=');
    if (eq != std::string::npos && TStringList::CompareStrings(entry.substr(0, eq), name) == 0) return i;
  }
  return -1;
}

}  // namespace

TDecorate* StyleFromRecord(TKwWord& engine, int32_t stored) {
  // The sum is taken in 64 bits so that a large stored value cannot wrap: stored 2 with base 5
  // gives index 7, which must be below Count.
  int64_t index = int64_t{stored} + engine.StyleBase;
  if (index < 0 || index >= engine.Styles.Count()) throw EReadError("Style index out of range");
  return engine.Styles.GetStyle(static_cast<int32_t>(index));
}

// Callers must handle a null result for an unknown kind.
TWdGlyph* NewGlyphOfKind(TKwWord& engine, uint8_t kind) {
  switch (kind) {
    case wdkind::Char: return engine.NewGlyph<TWdChar>();
    case wdkind::Return: return engine.NewGlyph<TWdOpeReturn>();
    case wdkind::Event: return engine.NewGlyph<TWdOpeEvent>();
    case wdkind::Var: return engine.NewGlyph<TWdOpeVar>();
    case wdkind::Img: return engine.NewGlyph<TWdImg>();
    default: return nullptr;
  }
}

// ---- TWdGlyph ----

TWdPage* TWdGlyph::GetPage() { return Parent ? Parent->GetPage() : nullptr; }

int32_t TWdGlyph::GetAbsLeft() { return Parent ? Parent->GetAbsLeft() + Left : Left; }
int32_t TWdGlyph::GetAbsTop() { return Parent ? Parent->GetAbsTop() + Top : Top; }

std::string TWdGlyph::GetCharText() const {
  uint16_t c = GetCharCode();
  // Code 0x8140 gives the bytes 0x81, 0x40; codes below 256 give one byte.
  if (c >= 256) return std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  return std::string(1, static_cast<char>(c));
}

void TWdGlyph::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
}

void TWdGlyph::Render(bool hide) {
  if (hide) SetAlpha(0);
}

TWdGlyph* TWdGlyph::GlyphAt(int32_t x, int32_t y) {
  return PtInRect(GetAbsRect(), TPoint{x, y}) ? this : nullptr;
}

void TWdGlyph::Invalidate() {
  TWdPage* page = GetPage();
  // The page's scroll offset is passed so the update rectangle matches where the glyph shows on
  // the target.
  Engine.AddUpdateRect(Engine.ToTarget(GetAbsRect(), page ? page->ScrollOffset : 0));
}

TWdChar* TWdGlyph::AsChar() { return GetKind() == wdkind::Char ? static_cast<TWdChar*>(this) : nullptr; }

void TWdGlyph::Assign(const TWdGlyph& source) {
  Left = source.Left;
  Top = source.Top;
  Width = source.Width;
  Height = source.Height;
}

TWdGlyph* TWdGlyph::GetPrevOnLine() {
  int32_t i = Engine.IndexOfGlyph(this);
  TWdGlyph* g = Engine.GetGlyph(i - 1);
  // The i > 0 test drops the result for the first glyph and for an unregistered one (index -1),
  // whatever GetGlyph returns for those lookups.
  return i > 0 && g && g->GetKind() != wdkind::Return ? g : nullptr;
}

TWdGlyph* TWdGlyph::GetNextOnLine() {
  int32_t i = Engine.IndexOfGlyph(this);
  // A line break ends its own line, so it has no next glyph.
  if (i < 0 || GetKind() == wdkind::Return) return nullptr;
  TWdGlyph* g = Engine.GetGlyph(i + 1);
  return g && g->GetKind() != wdkind::Return ? g : nullptr;
}

// ---- TWdReal ----

void TWdReal::SetAlpha(int32_t v) { Alpha = std::clamp(v, 0, 255); }

void TWdReal::Erase() {
  TRect r = PaintedRect();
  // Both surfaces are cleared to 0 over the painted area; a missing or empty surface is skipped.
  for (TDIBX* s : {Engine.ColorSurface.get(), Engine.AlphaSurface.get()})
    if (s && !s->IsEmpty()) s->FillRect(r, 0);
}

void TWdReal::Render(bool hide) {
  if (hide) Alpha = 0;
}

void TWdReal::SaveToStream(TStream& stream) {
  WriteStreamString(stream, Link);
  WriteStreamInteger(stream, Param);
}

void TWdReal::LoadFromStream(TStream& stream, int32_t) {
  ReadStreamString(stream, Link);
  Param = ReadStreamInteger(stream);
}

void TWdReal::SaveState(TStream& stream) {
  TWdPage* page = GetPage();
  // On a page, the page's saved alpha is written instead of the live one.
  WriteStreamInteger(stream, page ? page->GetSavedAlpha(this) : Alpha);
}

void TWdReal::LoadState(TStream& stream) { SetAlpha(ReadStreamInteger(stream)); }

void TWdReal::Assign(const TWdGlyph& source) {
  TWdGlyph::Assign(source);
  Link = source.GetLink();
  // Any true highlight is stored as 1.
  Highlighted = source.GetHighlighted() ? 1 : 0;
  Alpha = source.GetAlpha();
  Param = source.GetParamValue();
}

void TWdReal::StartFadeOut(int32_t duration) {
  FadeDuration = duration;
  FadeElapsed = 0;
  FadeStartAlpha = Alpha;
}

bool TWdReal::StepFadeOut(int32_t ms) {
  // The sum saturates, so a huge step cannot wrap the elapsed time negative.
  FadeElapsed = static_cast<int32_t>(std::clamp<int64_t>(int64_t{FadeElapsed} + ms, INT32_MIN, INT32_MAX));
  if (FadeElapsed < FadeDuration) {
    // Linear fade: start 200, duration 100, elapsed 25 gives 200 - 50 = 150. With a zero duration
    // and elapsed not below zero, the branch is skipped and nothing is divided.
    SetAlpha(FadeStartAlpha -
             static_cast<int32_t>(std::lround(static_cast<double>(FadeElapsed) / FadeDuration * FadeStartAlpha)));
    return false;
  }
  Alpha = 0;
  return true;
}

// ---- TWdChar ----

TWdChar::TWdChar(TKwWord& engine) : TWdReal(engine) { Style = engine.Styles.FindOrAdd(DefaultGlyphStyle()); }

// Drops this glyph's reference on its shared style.
TWdChar::~TWdChar() { Engine.Styles.Release(Style); }

std::string TWdChar::GetFontName() const { return ValuesOf(Style).FontName; }
void TWdChar::SetFontName(const std::string& v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.FontName = v; });
}
int32_t TWdChar::GetFontSize() const { return ValuesOf(Style).FontSize; }
void TWdChar::SetFontSize(int32_t v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.FontSize = v; });
}
uint8_t TWdChar::GetFontStyle() const { return ValuesOf(Style).FontStyle; }
void TWdChar::SetFontStyle(uint8_t v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.FontStyle = v; });
}
TColor TWdChar::GetColor() const { return ValuesOf(Style).Color; }
void TWdChar::SetColor(TColor v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.Color = v; });
}
TColor TWdChar::GetBorderColor() const { return ValuesOf(Style).BorderColor; }
void TWdChar::SetBorderColor(TColor v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.BorderColor = v; });
}
int32_t TWdChar::GetBorderWidth() const {
  int32_t b = ValuesOf(Style).Border;
  // A negative stored width falls back to the engine's border.
  return b >= 0 ? b : Engine.Border;
}
void TWdChar::SetBorderWidth(int32_t v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.Border = v; });
}
uint8_t TWdChar::GetOption() const { return ValuesOf(Style).Option; }
void TWdChar::SetOption(uint8_t v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.Option = v; });
}
std::string TWdChar::GetRuby() const { return ValuesOf(Style).Ruby; }
void TWdChar::SetRuby(const std::string& v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.Ruby = v; });
}
int32_t TWdChar::GetShadowWidth() const {
  int32_t s = ValuesOf(Style).Shadow;
  return s >= 0 ? s : Engine.Shadow;
}
void TWdChar::SetShadowWidth(int32_t v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.Shadow = v; });
}
TColor TWdChar::GetShadowColor() const { return ValuesOf(Style).ShadowColor; }
void TWdChar::SetShadowColor(TColor v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.ShadowColor = v; });
}

void TWdChar::Measure() {
  int32_t w = 0, h = 0;
  Engine.Styles.Measure(Style, CharCode, w, h, !Link.empty());
  Width = w;
  Height = h;
}

TColor TWdChar::TextColor() const {
  // Highlight wins, then the style's own colour, then the engine's link or text colour.
  if (Highlighted) return Engine.HoverColor;
  TColor c = ValuesOf(Style).Color;
  if (c != -1) return c;
  return Link.empty() ? Engine.TextColor : Engine.LinkColor;
}

// Before the first render Cell is empty and the box is used; afterwards Cell also covers border,
// shadow and ruby spill.
TRect TWdChar::PaintedRect() { return IsRectEmpty(Cell) ? GetAbsRect() : Cell; }

void TWdChar::Render(bool hide) {
  TWdReal::Render(hide);
  TKwWord& e = Engine;
  // Without both surfaces, only the hide step above takes effect.
  if (!e.ColorSurface || !e.AlphaSurface || e.ColorSurface->IsEmpty()) return;
  TFontPixelManager& fonts = e.Fonts();
  uint8_t bits = e.Styles.GetFontStyle(Style);
  // A linked character is drawn with the underline bit added.
  if (!Link.empty()) bits |= kFsUnderline;
  fonts.GrayMode = e.GrayMode;
  const TDecorateValues& v = ValuesOf(Style);
  TCustomDIBX& cs = *e.ColorSurface;
  const int32_t text = cs.ColorToPixel(TextColor());
  const int32_t borderPixel = cs.ColorToPixel(v.BorderColor != -1 ? v.BorderColor : e.BorderColor);
  const int32_t shadowPixel = cs.ColorToPixel(v.ShadowColor != -1 ? v.ShadowColor : e.ShadowColor);
  const int32_t size = e.Styles.GetFontSize(Style);
  const int32_t border = GetBorderWidth(), shadow = GetShadowWidth();
  const TRect box = GetAbsRect();
  // The ruby band above the glyph is half the font size, at least 1: size 24 leaves 12 rows, and
  // the character's cell starts below them.
  const int32_t rubyHeight = v.Ruby.empty() ? 0 : std::max(1, size / 2);
  const TRect cell{box.Left, box.Top + rubyHeight, box.Right, box.Bottom};
  // First and last of a run of one style trim the bars under a shadow.
  auto sameStyle = [&](TWdGlyph* n) { return n && n->AsChar() && n->AsChar()->Style == Style; };
  TRect touched{};
  // A size of zero or less draws no glyph, though ruby may still be drawn.
  if (size > 0) {
    TFontPixel* glyph = fonts.GetGlyph(CharCode, e.Styles.GetFontName(Style), bits, size);
    glyph->Draw(cs, *e.AlphaSurface, cell, border, shadow, !sameStyle(GetPrevOnLine()), !sameStyle(GetNextOnLine()),
                text, borderPixel, shadowPixel, touched);
  }
  if (!v.Ruby.empty())
    RenderRuby(size, bits, border, shadow, text, borderPixel, shadowPixel, touched);
  // Cell becomes the union of the box and what was painted, so Draw and Erase cover all of it.
  UnionRect(Cell, box, touched);
  TWdPage* page = GetPage();
  e.AddUpdateRect(e.ToTarget(touched, page ? page->ScrollOffset : 0));
}

// The ruby of a run of neighbours sharing it is drawn once, by the run's
// first glyph, spread evenly over the run's width.
void TWdChar::RenderRuby(int32_t size, uint8_t bits, int32_t border, int32_t shadow, int32_t text,
                         int32_t borderPixel, int32_t shadowPixel, TRect& touched) {
  const std::string& ruby = ValuesOf(Style).Ruby;
  auto shares = [&](TWdGlyph* n) { return n && n->AsChar() && ValuesOf(n->AsChar()->Style).Ruby == ruby; };
  // Only the first glyph of a run draws the run's ruby.
  if (shares(GetPrevOnLine())) return;
  TWdGlyph* last = this;
  for (TWdGlyph* n = GetNextOnLine(); shares(n); n = n->GetNextOnLine()) last = n;
  const int32_t runLeft = GetAbsLeft();
  const int64_t runWidth = int64_t{last->GetAbsLeft()} + last->GetWidth() - runLeft;
  const int32_t r = std::max(1, size / 2);
  const bool valueRun = dynamic_cast<TWdVarChar*>(this) != nullptr;
  // half shifts a centre to a left edge; value characters shift by a quarter of r instead: r 12
  // gives 6, or 3.
  const int32_t half = valueRun ? r / 4 : r / 2;
  std::vector<uint16_t> codes = MbCharCodes(ruby);
  const int64_t n = static_cast<int64_t>(codes.size());
  TFontPixelManager& fonts = Engine.Fonts();
  const std::string face = Engine.Styles.GetFontName(Style);
  const int32_t top = GetAbsTop();
  for (int64_t i = 1; i <= n; ++i) {
    // Centre of slot i of n: a run 100 wide at 0 with two ruby characters puts centres at 25 and
    // 75. An empty ruby (n 0) draws nothing.
    const int64_t centre = runLeft + (2 * i - 1) * runWidth / (2 * n);
    // Keeping left within half the int32 range leaves room for left plus r.
    const int32_t left = static_cast<int32_t>(std::clamp<int64_t>(centre - half, INT32_MIN / 2, INT32_MAX / 2));
    // Ruby keeps only bold and italic, so a link's underline does not reach it.
    TFontPixel* g = fonts.GetGlyph(codes[static_cast<size_t>(i - 1)], face, bits & (kFsBold | kFsItalic), r);
    TRect bounds;
    // Ruby border and shadow are at most 1 pixel wide.
    g->Draw(*Engine.ColorSurface, *Engine.AlphaSurface, Bounds(left, top, r, r), std::min(border, 1),
            std::min(shadow, 1), i == 1, i == n, text, borderPixel, shadowPixel, bounds);
    UnionRect(touched, touched, bounds);
  }
}

void TWdChar::Draw() {
  TKwWord& e = Engine;
  TCustomDIBX* t = e.Target;
  // An invisible glyph, one never rendered, or a missing target or alpha surface draws nothing.
  if (Alpha == 0 || IsRectEmpty(Cell) || !t || !e.AlphaSurface || e.AlphaSurface->IsEmpty()) return;
  TRect src;
  if (!IntersectRect(src, Cell, e.AlphaSurface->GetBoundsRect())) return;
  TWdPage* page = GetPage();
  const TRect at = e.ToTarget(src, page ? page->ScrollOffset : 0);
  TRect dest;
  if (!IntersectRect(dest, at, e.ViewRect())) return;
  // src is clipped by the same amounts as dest, so both keep the same size and offset.
  src.Left += dest.Left - at.Left;
  src.Top += dest.Top - at.Top;
  src.Right = src.Left + dest.Width();
  src.Bottom = src.Top + dest.Height();
  // With no border or shadow the mask alone carries the glyph and is filled with the text colour.
  // Otherwise the colour surface is copied through the mask, blended when alpha is below 255.
  if (GetBorderWidth() == 0 && GetShadowWidth() == 0) {
    t->FillThroughMask(dest.Left, dest.Top, e.AlphaSurface.get(), src, false, false, t->ColorToPixel(TextColor()),
                       Alpha);
  } else if (Alpha < 255) {
    t->DrawAlphaMask(dest.Left, dest.Top, e.ColorSurface.get(), src, false, false, e.AlphaSurface.get(), Alpha);
  } else {
    t->DrawMask(dest.Left, dest.Top, e.ColorSurface.get(), src, false, false, e.AlphaSurface.get());
  }
}

void TWdChar::SaveToStream(TStream& stream) {
  TWdReal::SaveToStream(stream);
  WriteCode(stream, CharCode);
  WriteStreamInteger(stream, StyleIndex(Engine, Style));
}

void TWdChar::LoadFromStream(TStream& stream, int32_t version) {
  TWdReal::LoadFromStream(stream, version);
  CharCode = ReadCode(stream);
  // The style is taken by index, with the engine's StyleBase added in StyleFromRecord.
  TakeStyle(Engine, Style, ReadStreamInteger(stream));
}

void TWdChar::Assign(const TWdGlyph& source) {
  TWdReal::Assign(source);
  if (const auto* c = dynamic_cast<const TWdChar*>(&source)) {
    // The source's values are copied, not its style pointer, so reference counts stay paired.
    Engine.Styles.Restyle(Style, ValuesOf(c->Style));
    CharCode = c->CharCode;
    Cell = c->Cell;
  }
}

// ---- TWdImg ----

TWdImg::~TWdImg() = default;

void TWdImg::SaveToStream(TStream& stream) {
  TWdReal::SaveToStream(stream);
  WriteStreamString(stream, Source);
  WriteStreamByte(stream, ImgFlag);
}

void TWdImg::LoadFromStream(TStream& stream, int32_t version) {
  TWdReal::LoadFromStream(stream, version);
  ReadStreamString(stream, Source);
  ImgFlag = ReadStreamByte(stream);
}

void TWdImg::Assign(const TWdGlyph& source) {
  TWdReal::Assign(source);
  if (const auto* i = dynamic_cast<const TWdImg*>(&source)) {
    Source = i->Source;
    ImgFlag = i->ImgFlag;
    // The old picture is dropped, not copied, when the source changes.
    Picture.reset();
  }
}

// ---- TWdOpeReturn ----

void TWdOpeReturn::SaveToStream(TStream& stream) { WriteStreamByte(stream, ReturnFlag); }
void TWdOpeReturn::LoadFromStream(TStream& stream, int32_t) { ReturnFlag = ReadStreamByte(stream); }

// ---- TWdOpeEvent ----

// The stop flag travels as the text's leading 0x01, as the load reads it;
// without it a saved stop would come back as a plain event.
void TWdOpeEvent::SaveToStream(TStream& stream) {
  WriteStreamString(stream, StopFlag ? '\x01' + EventText : EventText);
}

void TWdOpeEvent::LoadFromStream(TStream& stream, int32_t) {
  ReadStreamString(stream, EventText);
  // A text without the leading 0x01 leaves StopFlag as it was.
  if (!EventText.empty() && EventText[0] == '\x01') {
    EventText.erase(0, 1);
    StopFlag = 1;
  }
}

void TWdOpeEvent::Assign(const TWdGlyph& source) {
  TWdGlyph::Assign(source);
  if (const auto* ev = dynamic_cast<const TWdOpeEvent*>(&source)) {
    StopFlag = ev->StopFlag;
    EventText = ev->EventText;
  }
}

// ---- TWdOpeVar ----

TWdOpeVar::TWdOpeVar(TKwWord& engine) : TWdGlyph(engine) { Style = engine.Styles.FindOrAdd(DefaultGlyphStyle()); }

TWdOpeVar::~TWdOpeVar() {
  ClearValueGlyphs();
  Engine.Styles.Release(Style);
}

std::string TWdOpeVar::GetFontName() const { return ValuesOf(Style).FontName; }
void TWdOpeVar::SetFontName(const std::string& v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.FontName = v; });
}
int32_t TWdOpeVar::GetFontSize() const { return ValuesOf(Style).FontSize; }
void TWdOpeVar::SetFontSize(int32_t v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.FontSize = v; });
}
uint8_t TWdOpeVar::GetFontStyle() const { return ValuesOf(Style).FontStyle; }
void TWdOpeVar::SetFontStyle(uint8_t v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.FontStyle = v; });
}
TColor TWdOpeVar::GetColor() const { return ValuesOf(Style).Color; }
void TWdOpeVar::SetColor(TColor v) {
  RestyleField(Engine, Style, [&](TDecorateValues& s) { s.Color = v; });
}

void TWdOpeVar::ClearValueGlyphs() {
  for (TWdGlyph* g : ValueGlyphs) {
    // Glyphs that are no longer registered are skipped.
    int32_t i = Engine.IndexOfGlyph(g);
    if (i >= 0) Engine.DeleteGlyph(i);
  }
  ValueGlyphs.clear();
}

// The alphas of the value glyphs, counted.
void TWdOpeVar::SaveState(TStream& stream) {
  WriteStreamInteger(stream, static_cast<int32_t>(ValueGlyphs.size()));
  TWdPage* page = GetPage();
  for (TWdGlyph* g : ValueGlyphs) WriteStreamInteger(stream, page ? page->GetSavedAlpha(g) : g->GetAlpha());
}

void TWdOpeVar::LoadState(TStream& stream) {
  int32_t n = ReadStreamInteger(stream);
  // The count is checked at 4 bytes per entry before any alpha is read.
  CheckFieldCount(stream, n, 4);
  for (int32_t i = 0; i < n; ++i) {
    int32_t a = ReadStreamInteger(stream);
    // Extra saved alphas are read and dropped; missing ones leave the glyphs' alphas as they are.
    if (static_cast<size_t>(i) < ValueGlyphs.size()) ValueGlyphs[static_cast<size_t>(i)]->SetAlpha(a);
  }
}

void TWdOpeVar::StoreValue(TStringList& list) {
  // A value is stored only for a name the engine knows and the list lacks. Characters give their
  // text, and any other value glyph gives a 0x01 byte.
  if (IndexOfName(list, VarName) >= 0 || IndexOfName(Engine.Variables, VarName) < 0) return;
  std::string value;
  for (TWdGlyph* g : ValueGlyphs)
    value += dynamic_cast<TWdVarChar*>(g) ? g->GetCharText() : std::string(1, '\x01');
  list.Add(VarName + "=" + value);
}

void TWdOpeVar::SaveToStream(TStream& stream) {
  WriteStreamInteger(stream, StyleIndex(Engine, Style));
  WriteStreamInteger(stream, Param);
  WriteStreamString(stream, Link);
  // The name is written trimmed of blanks at both ends.
  WriteStreamString(stream, TrimBlanks(VarName));
}

// The name the save writes last is read back too, so the record after it
// starts where it should. Records of the forms before 101 hold the style
// index alone; a record that ends the stream right after its link (written
// by a writer that followed the old reading) keeps an empty name.
void TWdOpeVar::LoadFromStream(TStream& stream, int32_t version) {
  TakeStyle(Engine, Style, ReadStreamInteger(stream));
  if (version < 101) return;
  Param = ReadStreamInteger(stream);
  ReadStreamString(stream, Link);
  if (StreamBytesLeft(stream) != 0) ReadStreamString(stream, VarName);
}

void TWdOpeVar::Assign(const TWdGlyph& source) {
  TWdGlyph::Assign(source);
  if (const auto* v = dynamic_cast<const TWdOpeVar*>(&source)) {
    VarName = v->VarName;
    Engine.Styles.Restyle(Style, ValuesOf(v->Style));
    Param = v->Param;
    Link = v->Link;
  }
}

// ---- TWdContainer ----

TWdGlyph* TWdContainer::GetItem(int32_t i) const {
  // An index out of range gives none.
  return i >= 0 && i < GetCount() ? Items[static_cast<size_t>(i)] : nullptr;
}

std::string TWdContainer::GetText() {
  std::string s;
  for (TWdGlyph* g : Items) s += g->GetText();
  return s;
}

void TWdContainer::Render(bool hide) {
  for (TWdGlyph* g : Items) g->Render(hide);
}

void TWdContainer::Draw() {
  for (TWdGlyph* g : Items) g->Draw();
}

TWdGlyph* TWdContainer::GlyphAt(int32_t x, int32_t y) {
  for (TWdGlyph* g : Items)
    if (TWdGlyph* hit = g->GlyphAt(x, y)) return hit;
  return nullptr;
}

void TWdContainer::Tick() {
  for (TWdGlyph* g : Items) g->Tick();
}

void TWdContainer::Add(TWdGlyph* glyph) {
  // The container only links the glyph; the engine's registry still owns it.
  glyph->Parent = this;
  Items.push_back(glyph);
}

}  // namespace vesk
