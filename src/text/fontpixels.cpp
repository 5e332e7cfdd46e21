/*
 * Turns characters into 8-bit coverage bitmaps and draws them with borders, shadows and underline
 * or strikeout bars. TFontPixelManager lists the installed TrueType faces when it is made.
 * GetGlyph then serves TFontPixel objects from a cache keyed by code, face, style, size and grey
 * mode, and RenderGlyph fills the misses. Faces that are not installed go to the packed pixel-font
 * manager first; the rest go through SelectAndMeasure and BuildBitmap on the GDI canvas_. canvas_
 * and measure_ each remember their last face, size and style, so repeated requests skip
 * reselection. TFontPixel::Draw composes a glyph onto colour and alpha surfaces, and the two
 * process-wide managers are made on first access.
 */
#include "text/fontpixels.h"

#include <cmath>
#include <cstring>

#include "base/classes.h"
#include "base/jconvert.h"
#include "base/utils.h"
#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "text/glyphblits.h"
#include "text/packfonts.h"

namespace vesk {

// Face used whenever a requested one is missing. FallbackFont throws kNoDefaultFontMessage when
// even this face is not installed.
const char kDefaultFaceName[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
const char kNoDefaultFontMessage[] =
    "\x95\x57\x8f\x80\x83\x74\x83\x48\x83\x93\x83\x67\x82\xaa\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b"
    "\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";

namespace {

// Glyph-outline format and stored coverage of each grey mode.
constexpr uint32_t kFormats[4] = {kGgoBitmap, kGgoGray2Bitmap, kGgoGray4Bitmap, kGgoGray8Bitmap};
constexpr uint8_t kLevels1[5] = {0, 79, 127, 207, 255};
constexpr uint8_t kLevels2[17] = {0, 43, 55, 67, 79, 91, 103, 115, 159, 171, 183, 195, 207, 219, 231, 243, 255};
constexpr uint8_t kLevels3[65] = {0,   18,  21,  24,  27,  30,  33,  36,  55,  58,  61,  64,  67,  70,  73,  76,  79,
                                  82,  85,  88,  91,  94,  97,  100, 119, 122, 125, 128, 131, 134, 137, 140, 143, 146,
                                  149, 152, 155, 158, 161, 164, 183, 186, 189, 192, 195, 198, 201, 204, 207, 210, 213,
                                  216, 219, 222, 225, 228, 231, 234, 237, 240, 243, 246, 249, 252, 255};

// Levels above a table's last come from a damaged buffer; they count as
// full coverage instead of reading past the table.
uint8_t Level(int32_t mode, uint8_t v) {
  // Mode 0 never reaches this, because BuildBitmap expands bit images itself. Example: mode 2 with
  // v=20 clamps to 16 and returns the last entry.
  switch (mode) {
    case 1: return kLevels1[std::min<uint8_t>(v, 4)];
    case 2: return kLevels2[std::min<uint8_t>(v, 16)];
    default: return kLevels3[std::min<uint8_t>(v, 64)];
  }
}

// lfFaceName need not end in a NUL when it is full, so strnlen bounds the copy at kLfFaceSize.
std::string FaceOf(const LOGFONTA& lf) { return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, kLfFaceSize)); }

int32_t RightOf(int32_t cellInc, int32_t left, int32_t width) {
  // Room left in the advance after the left bearing and the bitmap, never negative: advance 20,
  // left 2 and width 14 give 4; width 20 gives 0.
  return width + left < cellInc ? cellInc - (width + left) : 0;
}

// Pixel memory of an 8-bit surface, row y.
uint8_t* Row(uint8_t* row0, int32_t pitch, int32_t y) { return row0 + static_cast<intptr_t>(y) * pitch; }

}  // namespace

// Builds a font description from a style byte. The face name is cut on character boundaries, so a
// two-byte character is never split and one byte always stays free for the terminator.
LOGFONTA MakeLogFont(const std::string& faceName, int32_t size, uint8_t style, uint8_t charset) {
  LOGFONTA lf{};
  lf.lfHeight = size;
  lf.lfWeight = (style & kFsBold) ? 700 : 400;
  lf.lfItalic = (style & kFsItalic) ? 1 : 0;
  lf.lfUnderline = (style & kFsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (style & kFsStrikeout) ? 1 : 0;
  lf.lfCharSet = charset;
  size_t keep = 0;
  for (size_t i = 0; i < faceName.size() && faceName[i] != '\0';) {
    size_t len = IsSjisLeadByte(static_cast<uint8_t>(faceName[i])) ? 2 : 1;
    // A lead byte whose trail byte would pass the string end or the kLfFaceSize-1 limit stops the
    // copy, and the lead byte is dropped.
    if (i + len > faceName.size() || i + len > kLfFaceSize - 1) break;
    i += len;
    keep = i;
  }
  // lf was value-initialised, so the bytes after keep stay zero and end the name.
  std::memcpy(lf.lfFaceName, faceName.data(), keep);
  return lf;
}

// ---- TFontPixel ----

TFontPixel::TFontPixel(TFontPixelManager& owner) : Surface(std::make_unique<TDIBX>()), owner_(owner) {}
TFontPixel::~TFontPixel() = default;

int32_t TFontPixel::GetWidth() const { return Surface->GetWidth(); }
int32_t TFontPixel::GetHeight() const { return Surface->GetHeight(); }

// Shifts a glyph that is narrower than its cell, in proportion to its ABC widths. It returns 0
// when the bearings already use up the room.
int32_t TFontPixel::CenteringOffset(const TRect& cell) {
  // room compares the smaller of the cell width and the font size with the bitmap width.
  int32_t room = std::min(cell.Width(), Size) - GetWidth();
  if (Left + Right >= room) return 0;
  // The query's answer depends on the glyph's key alone.
  if (abcState_ == 0) abcState_ = owner_.MeasureAbc(*this, abc_) ? 1 : 2;
  ABC abc = abcState_ == 1 ? abc_ : ABC{0, 0, 0};  // a failed query counts as 0
  int64_t a = abc.abcA, b = abc.abcB, c = abc.abcC;
  int32_t offset;
  // Zero side bearings or a zero total give no proportion and would divide by zero, so the room is
  // split evenly.
  if (a + c == 0 || a + b + c == 0) {
    offset = room / 2;
  } else {
    // Example: a=2, b=10, c=4, room 8 gives (2+5)*8/16=3.5, which nearbyint in the default
    // rounding mode makes 4.
    long double v = static_cast<long double>(a + b / 2) * room / static_cast<long double>(a + b + c);
    offset = static_cast<int32_t>(std::nearbyint(v));
  }
  // The bitmap is already placed at Left, so Left comes off the offset.
  offset -= Left;
  return offset < 0 ? 0 : offset;
}

// b is the border width and s the shadow offset; bounds returns the union of every rectangle
// touched. first and last mark the ends of a run: the first cell's shadow bars start s to the
// right and the last cell's text bars stop s short.
void TFontPixel::Draw(TCustomDIBX& color, TCustomDIBX& alpha, const TRect& cell, int32_t b, int32_t s, bool first,
                      bool last, int32_t textPixel, int32_t borderPixel, int32_t shadowPixel, TRect& bounds) {
  // bounds stays empty on every early return.
  bounds = TRect{};
  if (Surface->IsEmpty()) return;
  // Widths from a damaged style no surface could show would only overflow
  // the cell arithmetic.
  constexpr int32_t kWidest = 0xFFFF;
  if (b < -kWidest || b > kWidest || s < -kWidest || s > kWidest) return;
  // The limit keeps coordinate sums with the widths checked above inside int32.
  if (std::abs(int64_t{cell.Left}) > 0x3FFFFFFF || std::abs(int64_t{cell.Top}) > 0x3FFFFFFF ||
      std::abs(int64_t{cell.Right}) > 0x3FFFFFFF || std::abs(int64_t{cell.Bottom}) > 0x3FFFFFFF)
    return;
  const int32_t offset = CenteringOffset(cell);
  const int32_t w = GetWidth(), h = GetHeight();
  const int32_t u = UnderlineSize, t = StrikeoutSize;
  // The starting bounds cover the glyph plus the border on both sides and the shadow once.
  bounds = Bounds(cell.Left + Left + offset, cell.Top + Top, w + 2 * b + s, h + 2 * b + s);
  auto join = [&](const TRect& r) { UnionRect(bounds, bounds, r); };
  // A bar in one pixel on the colour surface (unless none) and 255 alpha.
  auto bar = [&](TRect r, const int32_t* pixel) {
    if (IsRectEmpty(r)) return;
    if (pixel) color.FillRect(r, *pixel);
    alpha.FillRect(r, 255);
    join(r);
  };

  // Plain path: the text colour is painted through the coverage, alpha takes the larger coverage,
  // and the bars touch alpha only because their pixel is null.
  if (b == 0 && s == 0) {
    int32_t x = cell.Left + Left + offset, y = cell.Top + Top;
    BlitGlyph(TGlyphBlit::PaintSolid, *Surface, &color, nullptr, x, y, textPixel);
    BlitGlyph(TGlyphBlit::MaskMax, *Surface, nullptr, &alpha, x, y, 0);
    if (u > 0) bar(Bounds(cell.Left, cell.Bottom - u, cell.Width(), u), nullptr);
    if (t > 0) bar(Bounds(cell.Left, cell.Top + StrikeoutTop, cell.Width(), t), nullptr);
    return;
  }

  // For a bordered or shadowed glyph without bars, DrawStyledGlyph is tried first. When it returns
  // false, the layered drawing below is used.
  if (u == 0 && t == 0 &&
      DrawStyledGlyph(*Surface, color, alpha, cell.Left + b + Left + offset, cell.Top + b + Top, b, s, textPixel,
                      borderPixel, shadowPixel, styled_))
    return;

  // The shadow layer is drawn first, so the border and text layers drawn after it cover it.
  if (s > 0) {
    auto shadowBar = [&](TRect r) {
      if (first) r.Left += s;
      bar(r, &shadowPixel);
    };
    // The shadow underline is 2*b rows taller than the bar, so it also covers the border rows
    // above and below it.
    if (u > 0) shadowBar(Bounds(cell.Left, cell.Bottom - 2 * b - u, cell.Width(), 2 * b + u));
    int32_t x = cell.Left + b + Left + s + offset, y = cell.Top + b + Top + s;
    if (b > 0) {
      PaintGlyphBorder(*Surface, color, alpha, x, y, shadowPixel, b);
      join(Bounds(x - b, y - b, w + 2 * b, h + 2 * b));
    } else {
      // Without a border, the coverage goes into alpha before the shadow colour is painted through
      // it.
      BlitGlyph(TGlyphBlit::CopyCoverage, *Surface, nullptr, &alpha, x, y, 0);
      BlitGlyph(TGlyphBlit::PaintSolid, *Surface, &color, nullptr, x, y, shadowPixel);
      join(Bounds(x, y, w, h));
    }
    if (t > 0) shadowBar(Bounds(cell.Left, cell.Top + s + StrikeoutTop, cell.Width(), 2 * b + t));
  }

  // A text bar with border bars of b rows above and below it.
  auto textBar = [&](int32_t top, int32_t rows) {
    TRect r = Bounds(cell.Left, top, cell.Width(), rows);
    if (last) r.Right -= s;
    bar(r, &textPixel);
    if (b > 0) {
      bar(TRect{r.Left, top - b, r.Right, top}, &borderPixel);
      bar(TRect{r.Left, top + rows, r.Right, top + rows + b}, &borderPixel);
    }
  };
  // The underline sits above the cell bottom by the shadow and the border, so its lower border bar
  // ends at the shadow's edge.
  if (u > 0) textBar(cell.Bottom - s - b - u, u);
  int32_t x = cell.Left + b + Left + offset, y = cell.Top + b + Top;
  if (b < 1) {
    BlitGlyph(TGlyphBlit::PaintOver, *Surface, &color, &alpha, x, y, textPixel);
  } else {
    // The border outline goes down first. The glyph's coverage is then set in alpha, and the text
    // colour is painted over the border colour.
    PaintGlyphBorder(*Surface, color, alpha, x, y, borderPixel, b);
    BlitGlyph(TGlyphBlit::MaskSolid, *Surface, nullptr, &alpha, x, y, 0);
    BlitGlyph(TGlyphBlit::PaintOverColor, *Surface, &color, nullptr, x, y, textPixel, borderPixel);
  }
  if (t > 0) textBar(cell.Top + b + StrikeoutTop, t);
}

// ---- TFontPixelManager ----

TFontPixelManager::TFontPixelManager(TPixelFontManager* packed)
    : InstalledFonts(THashCollection::ItemClass<TInstalledFont>()), buckets_(256), packed_(packed) {
  // The TrueType faces of the screen, sorted, vertical faces kept; on a
  // Japanese system only Shift_JIS ones. One enumeration gives the names
  // and, for each, the records of the first TrueType face of that name.
  const bool japanese = IsJapaneseSystem();
  TStringList names;
  names.SetSorted(true);
  std::vector<std::pair<LOGFONTA, TEXTMETRICA>> faces;
  // faces keeps every TrueType record, whether or not FaceQualifies accepts it. names keeps only
  // the qualifying faces, sorted.
  EnumInstalledFaces([&](const LOGFONTA& lf, const TEXTMETRICA& tm) {
    if (tm.tmPitchAndFamily & kTmpfTrueType) faces.emplace_back(lf, tm);
    if (FaceQualifies(lf, tm, japanese, true, false)) names.Add(FaceOf(lf));
    return true;
  });
  // The first TrueType record with the name wins. If none has it, the font's LogFont and
  // TextMetric keep their initial values.
  for (int32_t i = 0; i < names.Count(); ++i) {
    auto* font = static_cast<TInstalledFont*>(InstalledFonts.Add(names[i]));
    for (const auto& [lf, tm] : faces)
      if (FaceOf(lf) == names[i]) {
        font->LogFont = lf;
        font->TextMetric = tm;
        break;
      }
  }
  // measure_ starts on the default face, and measureFace_ is set to match, so MeasureAbc reselects
  // only for other keys.
  LOGFONTA lf = MakeLogFont(kDefaultFaceName, 0, 0, kShiftJisCharset);
  measure_.SelectFont(lf);
  measureFace_ = kDefaultFaceName;
}

TFontPixelManager::~TFontPixelManager() = default;

// A null packed_ means the process-wide packed manager.
TPixelFontManager& TFontPixelManager::Packed() { return packed_ ? *packed_ : PixelFontManager(); }

TInstalledFont* TFontPixelManager::FindInstalledFont(const std::string& faceName) const {
  int32_t i = InstalledFonts.IndexOf(faceName);
  return i < 0 ? nullptr : static_cast<TInstalledFont*>(InstalledFonts.GetItem(i));
}

uint8_t TFontPixelManager::GetFontCharset(const std::string& faceName) {
  TInstalledFont* f = FindInstalledFont(faceName);
  // Faces that are not installed, such as packed ones, get kDefaultCharset.
  return f ? f->LogFont.lfCharSet : kDefaultCharset;
}

// metrics_ describes the last font that SelectAndMeasure selected successfully.
int32_t TFontPixelManager::GetAscent() const { return metrics_.otmTextMetrics.tmAscent; }

TInstalledFont& TFontPixelManager::FallbackFont() {
  TInstalledFont* f = FindInstalledFont(kDefaultFaceName);
  if (!f) throw Exception(kNoDefaultFontMessage);
  return *f;
}

// Selects the font on canvas_ only when the face, size or style differ from the last successful
// selection. It then asks for the glyph's buffer size in the current grey mode; false means no
// glyph can be made.
bool TFontPixelManager::SelectAndMeasure(const TInstalledFont& font, uint16_t code, uint8_t style, int32_t size,
                                         GLYPHMETRICS& gm, uint32_t& bufferSize) {
  // A damaged film's giant size would fill the cache with bitmaps of
  // megabytes each; such sizes render nothing, as a font that cannot be made.
  constexpr int32_t kLargestSize = 1024;
  if (size > kLargestSize || size < -kLargestSize) return false;
  const std::string& face = font.GetName();
  if (!selected_ || face != selectedFace_ || size != selectedSize_ || style != selectedStyle_) {
    // Clearing selected_ first means a failed metrics query forces reselection on the next call.
    selected_ = false;
    LOGFONTA lf = font.LogFont;
    lf.lfHeight = size;
    lf.lfWidth = 0;
    lf.lfWeight = (style & kFsBold) ? 700 : 400;
    lf.lfItalic = (style & kFsItalic) ? 1 : 0;
    lf.lfUnderline = (style & kFsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (style & kFsStrikeout) ? 1 : 0;
    canvas_.SelectFont(lf);
    if (!canvas_.GetOutlineTextMetrics(metrics_)) return false;
    selectedFace_ = face;
    selectedSize_ = size;
    selectedStyle_ = style;
    selected_ = true;
  }
  bufferSize = canvas_.GetGlyphOutline(code, kFormats[GrayMode], gm, 0, nullptr);
  // On failure the manager falls back to bit images, and GrayMode stays 0 for every later request.
  if (bufferSize == kGdiError) {
    GrayMode = 0;
    bufferSize = canvas_.GetGlyphOutline(code, kGgoBitmap, gm, 0, nullptr);
  }
  return bufferSize != kGdiError;
}

void TFontPixelManager::ApplyBars(TFontPixel& glyph, int32_t ascent, const OUTLINETEXTMETRICA& m) {
  if (glyph.Style & kFsUnderline) glyph.UnderlineSize = m.otmsUnderscoreSize;
  if (glyph.Style & kFsStrikeout) {
    glyph.StrikeoutTop = ascent - m.otmsStrikeoutPosition;
    glyph.StrikeoutSize = static_cast<int32_t>(m.otmsStrikeoutSize);
  }
}

void TFontPixelManager::BuildBitmap(TFontPixel& glyph, const GLYPHMETRICS& gm, uint32_t bufferSize,
                                    const uint8_t* buffer) {
  // Width is capped at 0x7FFF to keep it in int32. pitch rounds up to 4 bytes: width 13 gives 16.
  const int32_t width = static_cast<int32_t>(std::min<uint32_t>(gm.gmBlackBoxX, 0x7FFF));
  const uint32_t pitch = (static_cast<uint32_t>(width) + 3) & ~3u;
  uint32_t rows = gm.gmBlackBoxY;
  // When the buffer holds more rows than the black box height, rows grows to what the buffer
  // holds.
  if (pitch != 0 && static_cast<uint64_t>(pitch) * rows < bufferSize) rows = bufferSize / pitch;
  // Mode 0 rows are whole 32-bit words of bits.
  const uint32_t srcPitch = glyph.GrayMode == 0 ? ((static_cast<uint32_t>(width) + 31) / 32) * 4 : pitch;
  // Never read past what the call filled.
  if (srcPitch != 0) rows = std::min<uint32_t>(rows, bufferSize / srcPitch);
  TDIBX& s = *glyph.Surface;
  s.SetSize(width, static_cast<int32_t>(rows), 8);
  s.Clear(0);
  // Negative origins clamp to 0. Top is the ascent minus the origin Y: ascent 20 and origin 15 put
  // the bitmap at row 5.
  glyph.Left = std::max(0, gm.gmptGlyphOriginX);
  glyph.Top = std::max(0, GetAscent() - gm.gmptGlyphOriginY);
  glyph.Right = RightOf(gm.gmCellIncX, glyph.Left, width);
  ApplyBars(glyph, GetAscent(), metrics_);
  if (s.IsEmpty()) return;
  uint8_t* row0 = s.Lock(0, 0);
  if (!row0) return;
  const int32_t dpitch = s.GetPitch();
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* src = buffer + static_cast<size_t>(y) * srcPitch;
    uint8_t* dst = Row(row0, dpitch, static_cast<int32_t>(y));
    if (glyph.GrayMode == 0) {
      // Bits are read most significant first, one per pixel, and become 0 or 255.
      for (int32_t x = 0; x < width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else {
      for (int32_t x = 0; x < width; ++x) dst[x] = Level(glyph.GrayMode, src[x]);
    }
  }
  s.Unlock();
}

void TFontPixelManager::RenderGlyph(TFontPixel& glyph) {
  if (!FindInstalledFont(glyph.FaceName)) {
    const OUTLINETEXTMETRICA* m = nullptr;
    GLYPHMETRICS gm{};
    // m and gm are read only when ReadGlyph succeeds, and then the packed font's metrics replace
    // the GDI path entirely.
    if (Packed().ReadGlyph(glyph.FaceName, glyph.Size, glyph.Style, *glyph.Surface, m, gm, glyph.CharCode)) {
      int32_t ascent = m->otmTextMetrics.tmAscent;
      glyph.Left = std::max(0, gm.gmptGlyphOriginX);
      glyph.Top = std::max(0, ascent - gm.gmptGlyphOriginY);
      glyph.Right = RightOf(gm.gmCellIncX, glyph.Left, glyph.GetWidth());
      ApplyBars(glyph, ascent, *m);
      return;
    }
  }
  TInstalledFont* font = FindInstalledFont(glyph.FaceName);
  if (!font) font = &FallbackFont();
  GLYPHMETRICS gm{};
  uint32_t size = 0;
  if (!SelectAndMeasure(*font, glyph.CharCode, glyph.Style, glyph.Size, gm, size)) return;
  // The mode the bitmap is really in, after a fall back to bit images.
  glyph.GrayMode = GrayMode;
  // A zero-byte glyph, such as a blank, has no bitmap; only its advance is kept, in Right.
  if (size == 0) {
    glyph.Right = canvas_.TextWidth(MbCodeToString(glyph.CharCode));
    return;
  }
  // buffer_ only grows and is reused across glyphs.
  if (buffer_.size() < size) buffer_.resize(size);
  uint32_t got = canvas_.GetGlyphOutline(glyph.CharCode, kFormats[GrayMode], gm, size, buffer_.data());
  if (got == kGdiError) return;
  // A result of 0 falls back to the size asked for, and neither value may exceed the buffer.
  BuildBitmap(glyph, gm, std::min(got ? got : size, size), buffer_.data());
}

TFontPixel* TFontPixelManager::FindCached(uint16_t code, const std::string& faceName, uint8_t style,
                                          int32_t size) const {
  // Glyphs are bucketed by the low byte of the code. The grey mode compared is the manager's
  // current one.
  const auto& bucket = buckets_[code & 0xFF];
  if (bucket)
    for (TFontPixel* g : *bucket)
      if (g->CharCode == code && g->Size == size && g->Style == style && g->GrayMode == GrayMode &&
          g->FaceName == faceName)
        return g;
  return nullptr;
}

// recent_ owns the glyphs, most recently used first. buckets_ only index raw pointers into it, so
// both must change together.
TFontPixel* TFontPixelManager::GetGlyph(uint16_t code, const std::string& faceName, uint8_t style, int32_t size) {
  // A mode from a film's label style beyond the four formats takes the
  // nearest one, never an index past them.
  GrayMode = std::clamp(GrayMode, 0, 3);
  if (TFontPixel* g = FindCached(code, faceName, style, size)) {
    // splice moves the node to the front without invalidating the iterator stored in the glyph.
    recent_.splice(recent_.begin(), recent_, g->recent_);
    return g;
  }
  auto& bucket = buckets_[code & 0xFF];
  if (!bucket) bucket = std::make_unique<std::vector<TFontPixel*>>();
  auto owned = std::make_unique<TFontPixel>(*this);
  TFontPixel* glyph = owned.get();
  glyph->CharCode = code;
  glyph->FaceName = faceName;
  glyph->Size = size;
  glyph->Style = style;
  glyph->GrayMode = GrayMode;
  bucket->push_back(glyph);
  recent_.push_front(std::move(owned));
  glyph->recent_ = recent_.begin();
  // The back of recent_ is the least recently used glyph. It leaves its bucket before pop_back
  // destroys it.
  if (recent_.size() > kCacheSize) {
    TFontPixel* old = recent_.back().get();
    auto& b = *buckets_[old->CharCode & 0xFF];
    b.erase(std::find(b.begin(), b.end(), old));
    recent_.pop_back();
  }
  // The key stays the mode asked for, so the next request in this mode
  // finds the glyph even when rendering fell back to bit images.
  int32_t asked = GrayMode;
  // Rendering runs after the glyph is indexed, and it may drop GrayMode to 0.
  RenderGlyph(*glyph);
  glyph->GrayMode = asked;
  return glyph;
}

// Fills height, left, width and right from the packed font, the cache or a GDI query, in that
// order. When no font can be selected, width becomes 16 and left and right stay 0.
void TFontPixelManager::GetCharMetrics(uint16_t code, const std::string& faceName, uint8_t style, int32_t size,
                                       int32_t& height, int32_t& left, int32_t& width, int32_t& right) {
  height = size;
  left = width = right = 0;
  GrayMode = std::clamp(GrayMode, 0, 3);
  if (!FindInstalledFont(faceName)) {
    const OUTLINETEXTMETRICA* m = nullptr;
    GLYPHMETRICS gm{};
    if (Packed().GetGlyphInfo(faceName, size, style, m, gm, code)) {
      left = gm.gmptGlyphOriginX;
      width = static_cast<int32_t>(gm.gmBlackBoxX);
      right = std::max(0, gm.gmCellIncX - (left + width));
      return;
    }
  }
  TInstalledFont* font = FindInstalledFont(faceName);
  // A glyph of the key in the cache keeps what measuring it gave; measuring
  // again would ask the font the same question.
  TFontPixel* cached = font ? FindCached(code, faceName, style, size) : nullptr;
  if (cached && cached->metricsKnown_) {
    left = cached->metricLeft_;
    width = cached->metricWidth_;
    right = cached->metricRight_;
    return;
  }
  if (!font) font = &FallbackFont();
  GLYPHMETRICS gm{};
  uint32_t bytes = 0;
  const int32_t mode = GrayMode;
  if (!SelectAndMeasure(*font, code, style, size, gm, bytes)) {
    width = 16;
    return;
  }
  // As in RenderGlyph, a zero-byte glyph reports only its advance, as right.
  if (bytes == 0) {
    right = canvas_.TextWidth(MbCodeToString(code));
  } else {
    left = std::max(0, gm.gmptGlyphOriginX);
    width = static_cast<int32_t>(gm.gmBlackBoxX);
    right = std::max(0, gm.gmCellIncX - (left + width));
  }
  // Kept only where measuring changed nothing else (no fall back to bit
  // images), so serving it later leaves the manager as measuring would.
  if (cached && GrayMode == mode) {
    cached->metricsKnown_ = true;
    cached->metricLeft_ = left;
    cached->metricWidth_ = width;
    cached->metricRight_ = right;
  }
}

// Uses its own canvas measure_, so ABC queries never disturb the font that canvas_ and
// selectedFace_ track for rendering.
bool TFontPixelManager::MeasureAbc(const TFontPixel& glyph, ABC& abc) {
  if (glyph.FaceName != measureFace_ || glyph.Size != measureSize_ || glyph.Style != measureStyle_) {
    measureFace_ = glyph.FaceName;
    measureSize_ = glyph.Size;
    measureStyle_ = glyph.Style;
    measure_.SelectFont(MakeLogFont(glyph.FaceName, glyph.Size, glyph.Style, GetFontCharset(glyph.FaceName)));
  }
  return measure_.GetCharABCWidths(glyph.CharCode, abc);
}

// ---- the process-wide managers ----

namespace {
struct TFontManagers {
  std::unique_ptr<TFontPixelManager> Pixels;
  std::unique_ptr<TPixelFontManager> Packed;
  TFontManagers() {
    WriteLogLine("TFontPixelManager.Create", false);
    Pixels = std::make_unique<TFontPixelManager>();
    Packed = std::make_unique<TPixelFontManager>();
    WriteLogLine("TFontPixelManager.Create.done", false);
  }
  // Pixels is destroyed before Packed, whatever the order of the members.
  ~TFontManagers() {
    Pixels.reset();
    Packed.reset();
  }
};
// Made on first use: enumerating fonts while the loader lock is held (a
// DLL's static initialisation) could deadlock inside GDI.
TFontManagers& Managers() {
  // A function-local static is constructed once, even when several threads call this at the same
  // time.
  static TFontManagers managers;
  return managers;
}
}  // namespace

TFontPixelManager& FontPixelManager() { return *Managers().Pixels; }
TPixelFontManager& PixelFontManager() { return *Managers().Packed; }

}  // namespace vesk
