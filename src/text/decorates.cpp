/*
 * Keeps a reference-counted pool of text styles, so that equal value sets share one TDecorate, and
 * measures characters drawn in a style. items_ owns every style. FindOrAdd and Restyle hand out
 * raw pointers into it, and Release erases a style when its count reaches zero. Measure and
 * BuildLogFont take each property from the style first, then from the engine defaults, then from
 * the default face. current_ remembers the last style whose font was built, so the canvas font is
 * rebuilt only when the style changes.
 */
#include "text/decorates.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"
#include "text/fontpixels.h"

namespace vesk {

TDecorateList::TDecorateList(const TDecorateDefaults& engine, TFontPixelManager* fonts)
    : engine_(engine), fonts_(fonts) {}

TDecorateList::~TDecorateList() = default;

// A null fonts_ means the process-wide manager, looked up again on each call.
TFontPixelManager& TDecorateList::Fonts() const { return fonts_ ? *fonts_ : FontPixelManager(); }

void TDecorateList::Clear() {
  items_.clear();
  // current_ points into items_, so it must go with them, or Measure would compare against a freed
  // style and skip rebuilding the font.
  current_ = nullptr;
}

TDecorate* TDecorateList::GetStyle(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds");
  return items_[static_cast<size_t>(index)].get();
}

TDecorate* TDecorateList::FindIdentical(const TDecorateValues& v) const {
  // Linear search that returns the first style with equal values.
  for (const auto& d : items_)
    if (d->Values == v) return d.get();
  return nullptr;
}

TDecorate* TDecorateList::FindOrAdd(const TDecorateValues& v) {
  if (TDecorate* d = FindIdentical(v)) {
    ++d->RefCount;
    return d;
  }
  // A new style starts at RefCount 1 from TDecorate's initialiser, which counts the caller as its
  // first user.
  auto d = std::make_unique<TDecorate>();
  d->Values = v;
  items_.push_back(std::move(d));
  return items_.back().get();
}

void TDecorateList::Release(TDecorate* style) {
  if (!style) return;
  // Only the last release removes the style: a count of 2 drops to 1 and returns.
  if (--style->RefCount > 0) return;
  // The cached font pointer is reset, so a style later allocated at the same address is not
  // mistaken for the built one.
  if (current_ == style) current_ = nullptr;
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& d) { return d.get() == style; });
  if (it != items_.end()) items_.erase(it);
}

void TDecorateList::Restyle(TDecorate*& ref, const TDecorateValues& v) {
  TDecorate* s = ref;
  TDecorate* f = FindIdentical(v);
  // Four cases. Another style already holds v, so the field shares it. The old style has other
  // users, so the field leaves it for a found or new one. The field is the sole user, so the style
  // is edited in place. The field has no style, so one is found or made.
  if (f && f != s) {
    ++f->RefCount;
    Release(s);
    ref = f;
  } else if (s && s->RefCount > 1) {
    // A plain decrement is enough here, because the count stays above zero and nothing is erased.
    --s->RefCount;
    ref = FindOrAdd(v);
  } else if (s) {
    s->Values = v;
    if (current_ == s) current_ = nullptr;  // its font changes with it
  } else {
    ref = FindOrAdd(v);
  }
}

std::string TDecorateList::GetFontName(const TDecorate* style) const {
  if (style && !style->Values.FontName.empty()) return style->Values.FontName;
  if (!engine_.FontName.empty()) return engine_.FontName;
  return kDefaultFaceName;
}

int32_t TDecorateList::GetFontSize(const TDecorate* style) const {
  // Example: a style with FontSize 0, or no style at all, gives engine_.FontSize.
  return style && style->Values.FontSize != 0 ? style->Values.FontSize : engine_.FontSize;
}

uint8_t TDecorateList::GetFontStyle(const TDecorate* style) const { return style ? style->Values.FontStyle : 0; }

// Example with square cells, size 24, italic, no ruby, border 2 and shadow 1: width is 24+4+4+1=33
// and height is 24+4+1=29.
void TDecorateList::Measure(TDecorate* style, uint16_t code, int32_t& width, int32_t& height, bool forceUnderline) {
  height = GetFontSize(style);
  if (style != current_) {
    current_ = style;
    BuildLogFont(style, canvas_, forceUnderline);
  }
  if (!engine_.FontChangeabled) {
    ABC abc{0, 0, 0};
    if (!canvas_.GetCharABCWidths(code, abc)) abc = ABC{0, 0, 0};  // a failed query counts as 0
    // A negative C width is not subtracted, so an overhang into the next cell never narrows this
    // one.
    width = abc.abcA + static_cast<int32_t>(abc.abcB) + (abc.abcC > 0 ? abc.abcC : 0);
  } else {
    width = height;
  }
  uint8_t bits = GetFontStyle(style);
  if (bits & kFsItalic) width += height / 5;
  // Ruby adds half the height, at least 1: size 1 gets +1, size 24 gets +12.
  if (style && !style->Values.Ruby.empty()) height += std::max(1, height / 2);
  int32_t border = style && style->Values.Border >= 0 ? style->Values.Border : engine_.Border;
  width += 2 * border;
  height += 2 * border;
  int32_t shadow = style && style->Values.Shadow >= 0 ? style->Values.Shadow : engine_.Shadow;
  width += shadow;
  height += shadow;
}

void TDecorateList::BuildLogFont(const TDecorate* style, TGlyphContext& canvas, bool forceUnderline) {
  // Zeroing first clears the face name. If neither face is found below, logFont_ keeps the size
  // and style bits with an empty face, and the canvas keeps its previous font.
  std::memset(&logFont_, 0, sizeof logFont_);
  logFont_.lfHeight = GetFontSize(style);
  uint8_t bits = GetFontStyle(style);
  logFont_.lfWeight = (bits & kFsBold) ? 700 : 400;
  logFont_.lfItalic = (bits & kFsItalic) ? 1 : 0;
  logFont_.lfUnderline = (bits & kFsUnderline) || forceUnderline ? 1 : 0;
  logFont_.lfStrikeOut = (bits & kFsStrikeout) ? 1 : 0;
  TInstalledFont* font = Fonts().FindInstalledFont(GetFontName(style));
  if (!font) font = Fonts().FindInstalledFont(kDefaultFaceName);
  if (!font) return;
  std::memcpy(logFont_.lfFaceName, font->LogFont.lfFaceName, sizeof logFont_.lfFaceName);
  logFont_.lfCharSet = font->LogFont.lfCharSet;
  ApplyFont(canvas);
}

void TDecorateList::ApplyFont(TGlyphContext& canvas) { canvas.SelectFont(logFont_); }

}  // namespace vesk
