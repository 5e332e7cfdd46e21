/*
 * A text item that measures its lines glyph by glyph and rasterises them into a colour surface and
 * an 8-bit mask. It then draws them straight, stretched to its zoomed size, or rotated. Every
 * setter that changes the look re-renders, while alpha, flips, angle and zoom only mark the area
 * dirty. RenderText records each line's inked rect, so an unscaled draw fills only those parts
 * through the mask. It may also load a motion file as its source.
 */
#include "items/label.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/jconvert.h"
#include "base/header.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "platform/sysutils.h"
#include "scene/itemfactory.h"
#include "scene/motionlink.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"
#include "text/fontpixels.h"
#include "text/kwlabels.h"

namespace vesk {

using scenemath::kTurn;
using scenemath::Sat;
using scenemath::TruncSat;

namespace {

const char kLabelFace[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック

// Nearest integer, halves to even; NaN gives 0 and the ends of the range
// hold values beyond them.
int32_t Nearest(long double v) {
  // std::nearbyint halves to even under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0L) return INT32_MAX;
  if (v <= -2147483648.0L) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(v));
}

// Never below 1: a width of 10 at zoom 0.04 gives 0.4, which rounds to 0 and becomes 1.
int32_t ScaledSize(int32_t size, long double zoom) { return std::max(1, Nearest(zoom * size)); }

}  // namespace

TVeskLabel::TVeskLabel() : ColorSurface(std::make_unique<TDIBX>()), MaskSurface(std::make_unique<TDIBX>()) {
  FontHeight = 0;  // Create sets 12 and renders
}

TVeskLabel::~TVeskLabel() { Invalidate(); }

void TVeskLabel::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  // The default face, set in Create.
  SetFontName(kLabelFace);
  SetFontHeight(12);
  Alpha = 255;
  FloatZoomX = 1.0L;
  FloatZoomY = 1.0L;
}

uint8_t TVeskLabel::GetCompoType() { return kind::Label; }

// ---- rendering setters ----

void TVeskLabel::SetFontHeight(int32_t v) {
  if (v == FontHeight) return;
  FontHeight = v;
  RenderText();
}

void TVeskLabel::SetFontName(const std::string& v) {
  if (v == FontName) return;
  FontName = v;
  RenderText();
}

void TVeskLabel::SetFontStyle(uint8_t v) {
  if (v == FontStyle) return;
  FontStyle = v;
  RenderText();
}

void TVeskLabel::SetLineSpace(int32_t v) {
  if (v == LineSpace) return;
  LineSpace = v;
  RenderText();
}

void TVeskLabel::SetHAlign(uint8_t v) {
  if (v == HAlign) return;
  HAlign = v;
  RenderText();
}

void TVeskLabel::SetAntiAlias(bool v) {
  if (v == AntiAlias) return;
  AntiAlias = v;
  RenderText();
}

void TVeskLabel::SetFontColor(TColor v) {
  if (v == FontColor) return;
  FontColor = v;
  RenderText();
  Invalidate();
}

void TVeskLabel::CreateSurfaces() { RenderText(); }

std::string TVeskLabel::GetText() {
  std::string text = Lines.GetText();
  // One trailing line break is dropped, so a single line reads back without its CRLF.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  return text;
}

void TVeskLabel::SetText(const std::string& s) {
  // Compared in the same form GetText returns, so setting the current text again does not
  // re-render.
  if (GetText() == s) return;
  Lines.SetText(s);
  // A final empty line left by a trailing break is removed, so it adds no height.
  if (Lines.Count() > 0 && Lines[Lines.Count() - 1].empty()) Lines.Delete(Lines.Count() - 1);
  RenderText();
}

// ---- drawing-only setters ----

void TVeskLabel::SetAlpha(int32_t v) {
  if (v == Alpha) return;
  Alpha = v;
  Invalidate();
}

void TVeskLabel::SetFlipH(bool v) {
  if (v == FlipH) return;
  FlipH = v;
  Invalidate();
}

void TVeskLabel::SetFlipV(bool v) {
  if (v == FlipV) return;
  FlipV = v;
  Invalidate();
}

void TVeskLabel::SetFloatAngle(long double v) {
  if (v == FloatAngle) return;
  // Marking both the old and the new area dirty clears what the old angle drew.
  Invalidate();
  FloatAngle = v;
  Invalidate();
}

void TVeskLabel::SetFloatZoomX(long double v) {
  if (v == FloatZoomX) return;
  Invalidate();
  FloatZoomX = v;
  // The width follows the measured text, not the current width, so repeated zooms do not compound.
  Width = ScaledSize(TextWidth, v);
  Invalidate();
}

void TVeskLabel::SetFloatZoomY(long double v) {
  if (v == FloatZoomY) return;
  Invalidate();
  FloatZoomY = v;
  Height = ScaledSize(TextHeight, v);
  Invalidate();
}

// 256 stands for zoom 1.0, so 1.5 reads as 384.
int32_t TVeskLabel::GetZoomX() { return TruncSat(FloatZoomX * 256); }
void TVeskLabel::SetZoomX(int32_t v) { SetFloatZoomX(v / 256.0L); }
int32_t TVeskLabel::GetZoomY() { return TruncSat(FloatZoomY * 256); }
void TVeskLabel::SetZoomY(int32_t v) { SetFloatZoomY(v / 256.0L); }
int32_t TVeskLabel::GetAngle() { return TruncSat(FloatAngle / kTurn * 255); }
// 255 maps to a full 2π, so 64 gives about 1.577 radians.
void TVeskLabel::SetAngle(int32_t v) { FloatAngle = v / 255.0L * std::numbers::pi_v<long double> * 2; }

void TVeskLabel::SetSource(const std::string& name) {
  if (name == Source) return;
  Source = name;
  if (Motion) {
    Motion->SetHost(nullptr);
    Motion.reset();
  }
  if (AnsiLowerCaseAscii(ExtractFileExt(name)) == ".vmx") LoadMotion(name);
}

void TVeskLabel::SetRepeat(bool v) {
  // The flag is stored in AniPaused. Turning it on restarts a finished motion.
  if (v == AniPaused) return;
  AniPaused = v;
  if (v && Motion && Motion->GetFinished()) Motion->Reset();
}

// ---- layout and rasterising ----

int32_t TVeskLabel::TargetBitCount() {
  TVeskBase* base = GetBase();
  TCustomDIBX* s = base ? base->GetSurface() : nullptr;
  // Matches the scene surface's depth, or 32 bits when there is none or it is empty.
  return s && !s->IsEmpty() ? s->GetBitCount() : 32;
}

int32_t TVeskLabel::TargetPixel(TColor c) {
  TCustomDIBX* canvas = GetCanvas();
  return canvas ? canvas->ColorToPixel(c) : ColorSurface->ColorToPixel(c);
}

void TVeskLabel::RenderText() {
  TFontPixelManager& fonts = FontPixelManager();
  // AntiAlias chooses the grey mode that the glyphs are drawn with.
  fonts.GrayMode = AntiAlias ? 3 : 0;
  const std::string face = FontName.empty() ? std::string(kDefaultFaceName) : FontName;

  // Measure: each character advances by its glyph's width and side room.
  const int32_t count = Lines.Count();
  std::vector<std::vector<uint16_t>> codes(static_cast<size_t>(count));
  std::vector<std::vector<int32_t>> advances(static_cast<size_t>(count));
  std::vector<int32_t> widths(static_cast<size_t>(count), 0);
  int64_t textWidth = 0;
  for (int32_t i = 0; i < count; ++i) {
    codes[i] = MbCharCodes(Lines[i]);
    int64_t w = 0;
    for (uint16_t c : codes[i]) {
      TFontPixel* g = fonts.GetGlyph(c, face, FontStyle, FontHeight);
      // A glyph's advance is its width plus its left and right room, saturated into 32 bits.
      int32_t advance = Sat(int64_t{g->GetWidth()} + g->Left + g->Right);
      advances[i].push_back(advance);
      w += advance;
    }
    widths[i] = Sat(w);
    textWidth = std::max<int64_t>(textWidth, widths[i]);
  }
  TextWidth = Sat(textWidth);
  // Each line takes its font height plus the line space: at height 12, space 2 and 3 lines, the
  // text is 42 high.
  TextHeight = Sat((int64_t{FontHeight} + LineSpace) * count);
  // Bounds are set before the early returns, so the item's size follows the text even when no
  // surface is made.
  SetBounds(Left, Top, ScaledSize(TextWidth, FloatZoomX), ScaledSize(TextHeight, FloatZoomY));
  LineRects.clear();
  // Nothing to show; a negative size from a film has no surface either, and
  // neither has one far beyond any screen.
  if (TextWidth <= 0 || TextHeight <= 0) return;
  if (int64_t{TextWidth} * TextHeight > kLargestLabelPixels) return;

  const int32_t bits = TargetBitCount();
  // Surfaces are reallocated only when the size or depth changes. The mask is cleared on every
  // render, since glyphs only add to it.
  if (ColorSurface->GetWidth() != TextWidth || ColorSurface->GetHeight() != TextHeight ||
      ColorSurface->GetBitCount() != bits) {
    ColorSurface->SetSize(TextWidth, TextHeight, bits);
    MaskSurface->SetSize(TextWidth, TextHeight, 8);
  }
  MaskSurface->Clear(0);
  const TRect maskBounds = MaskSurface->GetBoundsRect();
  const int32_t pixel = TargetPixel(FontColor);
  int64_t y = 0;
  for (int32_t i = 0; i < count; ++i) {
    // HAlign 0 is left, 1 is centred and anything else is right: a 60-wide line in 100 starts at
    // 20 when centred and at 40 when right-aligned.
    int64_t x = HAlign == 0 ? 0 : HAlign == 1 ? (int64_t{TextWidth} - widths[i]) / 2 : int64_t{TextWidth} - widths[i];
    TRect ink{};
    const size_t n = codes[i].size();
    for (size_t j = 0; j < n; ++j) {
      TFontPixel* g = fonts.GetGlyph(codes[i][j], face, FontStyle, FontHeight);
      TRect cell{Sat(x), Sat(y), Sat(x + advances[i][j]), Sat(y + FontHeight)};
      TRect touched;
      // The first and last glyph of a line are flagged, and the glyph reports the area it inked.
      g->Draw(*ColorSurface, *MaskSurface, cell, 0, 0, j == 0, j + 1 == n, pixel, 0, 0, touched);
      if (!IsRectEmpty(touched)) UnionRect(ink, ink, touched);
      x += advances[i][j];
    }
    TRect inside;
    // A line with no ink adds no rect. The others are clipped to the mask and are all that the
    // unscaled Draw fills.
    if (!IsRectEmpty(ink) && IntersectRect(inside, ink, maskBounds)) LineRects.push_back(inside);
    y += int64_t{FontHeight} + LineSpace;
  }
  Invalidate();
}

// ---- geometry and drawing ----

bool TVeskLabel::IsTurned() const { return FloatAngle - std::trunc(FloatAngle / kTurn) * kTurn != 0; }

void TVeskLabel::GetDrawRect(TRect& r) {
  int64_t x = Left, y = Top;
  // With positions zoomed, left and top are scaled by the zooms before the parent's screen
  // position and scroll are applied.
  if (GetPosZoomed()) {
    x = Nearest(Left * FloatZoomX);
    y = Nearest(Top * FloatZoomY);
  }
  TPoint p{Sat(x), Sat(y)};
  if (Parent)
    p = TPoint{Sat(int64_t{Parent->GetScreenLeft()} - Parent->GetScrollX() + x),
               Sat(int64_t{Parent->GetScreenTop()} - Parent->GetScrollY() + y)};
  TPoint a{GetOffsetX(), GetOffsetY()};
  // The anchor is mirrored with the flips: offset 10 on a 50-wide surface flipped horizontally
  // becomes 39.
  if (FlipH) a.X = Sat(int64_t{ColorSurface->GetWidth()} - 1 - a.X);
  if (FlipV) a.Y = Sat(int64_t{ColorSurface->GetHeight()} - 1 - a.Y);
  // Not a true rect: Left/Top hold the screen point and Right/Bottom hold the anchor, as Draw's
  // rotated call reads them.
  r = TRect{p.X, p.Y, a.X, a.Y};
}

void TVeskLabel::GetDrawBounds(TRect& r) {
  if (!IsTurned()) {
    r = GetAbsoluteRect();
    return;
  }
  TPoint sp;
  GetScreenPos(sp);
  // A turned label dirties the box around its rotated, zoomed and flipped surface.
  TCustomDIBX::MapTransformedBox(sp.X, sp.Y, GetOffsetX(), GetOffsetY(), FloatAngle, ColorSurface->GetBoundsRect(),
                                 FloatZoomX, FloatZoomY, ColorSurface->GetWidth(), ColorSurface->GetHeight(), FlipH,
                                 FlipV, r);
}

void TVeskLabel::Invalidate() {
  // Nothing is dirtied while hidden, without lines or without a base. An area outside the parent
  // or the item's clip rect is skipped.
  if (!GetVisible() || Lines.Count() == 0) return;
  TVeskBase* base = GetBase();
  if (!base) return;
  TRect r;
  GetDrawBounds(r);
  if (Parent && !Parent->IntersectBounds(r)) return;
  const TRect clip = GetClipRect();
  if (!IsRectEmpty(clip) && !ClipRect(r, clip)) return;
  // The area is passed to both the parent and the base's dirty list.
  if (Parent) Parent->InvalidateRect(r);
  base->AddDirtyRect(r);
}

void TVeskLabel::Draw() {
  if (Lines.Count() == 0 || Alpha == 0) return;
  TCustomDIBX* canvas = GetCanvas();
  // Without a parent there is no surface to draw on; a scale or angle that
  // is no number draws nothing.
  const bool drawable = canvas && std::isfinite(FloatAngle) && std::isfinite(FloatZoomX) && std::isfinite(FloatZoomY);
  if (drawable) {
    const TRect all = ColorSurface->GetBoundsRect();
    if (IsTurned()) {
      TRect pa;
      GetDrawRect(pa);
      canvas->DrawRotatedMask(pa.Left, pa.Top, FloatZoomX, FloatZoomY, ColorSurface.get(), all, pa.Right, pa.Bottom,
                              FloatAngle, FlipH, FlipV, MaskSurface.get(), Alpha);
    } else if (Width == TextWidth && Height == TextHeight) {
      const int32_t pixel = TargetPixel(FontColor);
      const int32_t sx = GetScreenLeft(), sy = GetScreenTop();
      for (const TRect& r : LineRects)
        canvas->FillThroughMask(Sat(int64_t{sx} + r.Left), Sat(int64_t{sy} + r.Top), MaskSurface.get(), r, false,
                                false, pixel, Alpha);
    } else if (Width > 0 && Height > 0) {
      const TRect dest = GetAbsoluteRect();
      // Alpha above 255 draws additively with Alpha - 256, so 300 adds with 44.
      if (Alpha <= 255)
        canvas->StretchDrawAlphaMask(dest, ColorSurface.get(), all, FlipH, FlipV, MaskSurface.get(), Alpha);
      else
        canvas->StretchDrawAddMask(dest, ColorSurface.get(), all, FlipH, FlipV, MaskSurface.get(), Alpha - 256);
    }
  }
  // Called even when nothing of the label was drawn.
  TVeskControl::Draw();
}

// ---- record ----

void TVeskLabel::SaveToStream(TStream& stream) {
  // The field order here must match LoadFromStream read for read.
  TVeskControl::SaveToStream(stream);
  WriteStreamString(stream, FontName);
  WriteStreamInteger(stream, FontHeight);
  WriteStreamInteger(stream, LineSpace);
  WriteStreamByte(stream, FontStyle);
  WriteStreamInteger(stream, Alpha);
  WriteStreamInteger(stream, FontColor);
  WriteStreamByte(stream, HAlign);
  WriteStreamByte(stream, AntiAlias ? 1 : 0);
  WriteStreamByte(stream, FlipH ? 1 : 0);
  WriteStreamByte(stream, FlipV ? 1 : 0);
  WriteStreamExtended(stream, FloatAngle);
  WriteStreamExtended(stream, FloatZoomX);
  WriteStreamString(stream, Lines.GetText());
  WriteStreamString(stream, OnIdle);
  WriteStreamString(stream, Source);
  WriteStreamByte(stream, AniPaused ? 1 : 0);
  WriteStreamByte(stream, AutoScrap ? 1 : 0);
  WriteStreamString(stream, OnPlayEnd);
  WriteStreamByte(stream, Paused ? 1 : 0);
  WriteStreamExtended(stream, FloatZoomY);
}

void TVeskLabel::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  FontName = ReadStreamString(stream);
  FontHeight = ReadStreamInteger(stream);
  LineSpace = ReadStreamInteger(stream);
  FontStyle = ReadStreamByte(stream);
  Alpha = ReadStreamInteger(stream);
  FontColor = ReadStreamInteger(stream);
  HAlign = ReadStreamByte(stream);
  AntiAlias = ReadStreamByte(stream) != 0;
  FlipH = ReadStreamByte(stream) != 0;
  FlipV = ReadStreamByte(stream) != 0;
  // From version 143 angle and zoom are stored as extended floats. Before that they are integers,
  // with 255 a full turn and 256 zoom 1.0.
  if (version >= 143) {
    FloatAngle = ReadStreamExtended(stream);
    FloatZoomX = ReadStreamExtended(stream);
  } else {
    FloatAngle = ReadStreamInteger(stream) / 255.0L * std::numbers::pi_v<long double> * 2;
    FloatZoomX = ReadStreamInteger(stream) / 256.0L;
  }
  // Text is applied through SetText, which renders when the text differs. The fields read before
  // it are assigned directly and do not render themselves.
  SetText(ReadStreamString(stream));
  // Records older than version 104 end after the text.
  if (version < 104) return;
  OnIdle = ReadStreamString(stream);
  SetSource(ReadStreamString(stream));
  AniPaused = ReadStreamByte(stream) != 0;
  AutoScrap = ReadStreamByte(stream) != 0;
  OnPlayEnd = ReadStreamString(stream);
  Paused = ReadStreamByte(stream) != 0;
  // Zoom Y is stored last, in the same two formats as zoom X.
  FloatZoomY = version >= 143 ? ReadStreamExtended(stream) : ReadStreamInteger(stream) / 256.0L;
}

void RegisterLabelItem() {
  RegisterItemKind(kind::Label, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskLabel>(scene); });
}

}  // namespace vesk
