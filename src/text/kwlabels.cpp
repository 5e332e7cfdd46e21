/*
 * Lays out and renders one-line labels that share one style held by TKwLabelList. Layout measures
 * each label's characters through the font renderer and stores CharWidths, Width and Height.
 * Render draws every glyph at those widths into the label's own colour and alpha surfaces. Draw
 * blends the result onto the list's Target, rendering first when the label is dirty or the
 * target's depth changed. The style fields are saved and loaded in one fixed order.
 */
#include "text/kwlabels.h"

#include <algorithm>

#include "base/jconvert.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "text/fontpixels.h"

namespace vesk {

namespace {
// Sums of stored values wrap as 32-bit products do, never overflow.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
const char kLabelFaceName[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック
}

// ---- TKwTagValList ----

int32_t& TKwTagValList::FindOrAdd(int32_t tag) {
  // Linear search over the tags added so far. The returned reference holds only until a later call
  // adds an entry and the vectors reallocate.
  for (size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i] == tag) return values_[i];
  tags_.push_back(tag);
  values_.push_back(0);
  return values_.back();
}

// ---- TKwLabelDIB ----

TKwLabelDIB::TKwLabelDIB(TKwLabelList& owner)
    : ColorSurface(std::make_unique<TDIBX>()), AlphaSurface(std::make_unique<TDIBX>()), Owner(owner) {}
TKwLabelDIB::~TKwLabelDIB() = default;

void TKwLabelDIB::SetText(const std::string& text) {
  if (text == Text) return;
  Text = text;
  Dirty = 1;
}

void TKwLabelDIB::Render() {
  TKwLabelList& l = Owner;
  if (!l.Target) return;
  // A damaged style can ask for a label of gigabytes; one beyond any screen
  // many times over stays unrendered (and dirty), as an empty one does.
  if (int64_t{Width} * Height > kLargestLabelPixels || Width < 0 || Height < 0) return;
  // Surfaces are resized only when the size or depth changed; the alpha surface stays 8-bit at
  // every depth.
  const int32_t bits = l.Target->GetBitCount();
  if (ColorSurface->GetWidth() != Width || ColorSurface->GetHeight() != Height || ColorSurface->GetBitCount() != bits) {
    ColorSurface->SetSize(Width, Height, bits);
    AlphaSurface->SetSize(Width, Height, 8);
  }
  // With a zero side the surfaces are sized but nothing is drawn, and Dirty stays set.
  if (Width == 0 || Height == 0) return;
  AlphaSurface->Clear(0);
  TFontPixelManager& fonts = l.Fonts();
  fonts.GrayMode = l.GrayMode;
  // Style colours become pixels in the target's format, matching the colour surface's depth set
  // above.
  const int32_t text = l.Target->ColorToPixel(l.Color);
  const int32_t border = l.Target->ColorToPixel(l.BorderColor);
  const int32_t shadow = l.Target->ColorToPixel(l.ShadowColor);
  std::vector<uint16_t> codes = MbCharCodes(Text);
  // Widths come from the last layout; a text set since has none yet.
  const size_t n = std::min(codes.size(), CharWidths.size());
  int32_t x = 0;
  for (size_t i = 0; i < n; ++i) {
    TFontPixel* g = fonts.GetGlyph(codes[i], l.FontName, l.FontStyle, l.FontSize);
    TRect bounds;
    // Each glyph gets a cell CharWidths[i] wide and FontSize tall at the running x; for example,
    // widths 10 and 12 give cells 0..10 and 10..22.
    TRect cell{x, 0, Wrap(int64_t{x} + CharWidths[i]), l.FontSize};
    g->Draw(*ColorSurface, *AlphaSurface, cell, l.Border, l.Shadow, i == 0,
            i + 1 == codes.size(), text, border, shadow, bounds);
    x = Wrap(int64_t{x} + CharWidths[i]);
  }
  // Cleared only after a full pass.
  Dirty = 0;
}

void TKwLabelDIB::Draw(int32_t x, int32_t y) {
  TKwLabelList& l = Owner;
  if (!l.Target) return;
  if (Dirty || ColorSurface->GetBitCount() != l.Target->GetBitCount()) Render();
  TRect src = AlphaSurface->GetBoundsRect();
  // Without border or shadow the colour surface is not used: the text colour is filled through the
  // alpha mask at the list's Alpha. Otherwise the colour surface is masked, with a constant
  // opacity only when Alpha is below 255.
  if (l.Border == 0 && l.Shadow == 0) {
    l.Target->FillThroughMask(x, y, AlphaSurface.get(), src, false, false, l.Target->ColorToPixel(l.Color), l.Alpha);
  } else if (l.Alpha < 255) {
    l.Target->DrawAlphaMask(x, y, ColorSurface.get(), src, false, false, AlphaSurface.get(), l.Alpha);
  } else {
    l.Target->DrawMask(x, y, ColorSurface.get(), src, false, false, AlphaSurface.get());
  }
}

// ---- TKwLabelList ----

TKwLabelList::TKwLabelList(TFontPixelManager* fonts) : FontName(kLabelFaceName), fonts_(fonts) {}
TKwLabelList::~TKwLabelList() = default;

TFontPixelManager& TKwLabelList::Fonts() const { return fonts_ ? *fonts_ : FontPixelManager(); }

void TKwLabelList::Clear() { labels_.clear(); }

TKwLabelDIB* TKwLabelList::AddLabel() {
  labels_.push_back(std::make_unique<TKwLabelDIB>(*this));
  return labels_.back().get();
}

TKwLabelDIB* TKwLabelList::GetLabel(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return labels_[static_cast<size_t>(index)].get();
}

int32_t TKwLabelList::GetMaxWidth() const {
  int32_t w = 0;
  for (const auto& l : labels_) w = std::max(w, l->Width);
  return w;
}

void TKwLabelList::Layout() {
  // Every label gets the same height; for example, FontSize 12, Border 1 and Shadow 2 give 16.
  const int32_t cellHeight = Wrap(int64_t{FontSize} + 2 * int64_t{Border} + Shadow);
  TKwTagValList widths;
  TFontPixelManager& fonts = Fonts();
  for (const auto& l : labels_) {
    l->Height = cellHeight;
    std::vector<uint16_t> codes = MbCharCodes(l->Text);
    l->CharWidths.assign(codes.size(), 0);
    int32_t total = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
      // Widths are cached per character code for this pass only. A zero marks an unmeasured code,
      // so a character that measures zero is asked for again on each occurrence.
      int32_t& w = widths.FindOrAdd(codes[i]);
      if (w == 0) {
        int32_t h, left, width, right;
        fonts.GetCharMetrics(codes[i], FontName, FontStyle, FontSize, h, left, width, right);
        // The cell adds both bearings, the border on each side and the shadow, the same padding as
        // the height.
        w = Wrap(int64_t{left} + width + right + 2 * int64_t{Border} + Shadow);
      }
      l->CharWidths[i] = w;
      total = Wrap(int64_t{total} + w);
    }
    // Labels are not marked dirty here; InvalidateAll does that.
    l->Width = total;
  }
}

void TKwLabelList::InvalidateAll() {
  for (const auto& l : labels_) l->Dirty = 1;
}

void TKwLabelList::SetFontSize(int32_t size) {
  if (size != FontSize) FontSize = size;
}

void TKwLabelList::SaveToStream(TStream& stream) const {
  // This order must match LoadFromStream read for read, reserved bytes included.
  WriteStreamInteger(stream, GrayMode);
  WriteStreamInteger(stream, Border);
  WriteStreamInteger(stream, Alpha);
  WriteStreamInteger(stream, FontSize);
  WriteStreamString(stream, FontName);
  WriteStreamInteger(stream, Color);
  WriteStreamInteger(stream, BorderColor);
  WriteStreamByte(stream, FontStyle);
  stream.WriteBuffer(Reserved.data(), Reserved.size());
  WriteStreamInteger(stream, Shadow);
  WriteStreamInteger(stream, ShadowColor);
}

void TKwLabelList::LoadFromStream(TStream& stream, int32_t version) {
  GrayMode = ReadStreamInteger(stream);
  // Streams before version 109 map gray mode 0 and 1 to 0 and every other value to 3.
  if (version < 109) GrayMode = GrayMode < 2 ? 0 : 3;
  Border = ReadStreamInteger(stream);
  Alpha = ReadStreamInteger(stream);
  FontSize = ReadStreamInteger(stream);
  ReadStreamString(stream, FontName);
  Color = ReadStreamInteger(stream);
  BorderColor = ReadStreamInteger(stream);
  FontStyle = ReadStreamByte(stream);
  stream.ReadBuffer(Reserved.data(), Reserved.size());
  // Older streams carry no shadow fields, so Shadow and ShadowColor keep their current values.
  if (version >= 122) {
    Shadow = ReadStreamInteger(stream);
    ShadowColor = ReadStreamInteger(stream);
  }
}

}  // namespace vesk
