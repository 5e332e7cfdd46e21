// Glyphs through FreeType, shaped as GDI's results: a positive height is the
// cell height (ascent + descent of the OS/2 Windows metrics), black boxes
// are whole pixels around the hinted outline, bitmaps are rows padded to 4
// bytes (grey) or 32 bits (bit image), grey levels 0..4, 0..16 or 0..64.
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <string>

#include "platform/glyphs.h"
#include "platform/native/lsansuppressions.h"
#include "platform/sysutils.h"

#ifdef VESK_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H
#include FT_BITMAP_H
#endif
#ifdef VESK_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace vesk {

#ifdef VESK_HAVE_FREETYPE

namespace {

// Faces films name that Japanese Windows has and this machine has under
// another name (code page 932 bytes -> fontconfig family).
const char* AliasFamily(const std::string& face) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAGothic"},          // ＭＳ ゴシック
      {"\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAPGothic"},  // ＭＳ Ｐゴシック
      {"MS Gothic", "IPAGothic"},
      {"MS PGothic", "IPAPGothic"},
  };
  for (const auto& [from, to] : kAliases)
    if (face == from) return to;
  return nullptr;
}

std::string Convert(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return {};
  out.resize(out.size() - outLeft);
  return out;
}

// One FreeType library and the faces opened from it, kept for the process:
// opening a large CJK face costs far more than selecting a size on it.
struct FaceCache {
  FT_Library library = nullptr;
  std::map<std::pair<std::string, int>, FT_Face> faces;
  // The context whose glyph the faces' slots hold last: a load by any
  // other overwrites what a context may reuse.
  const void* lastLoader = nullptr;
  struct Match {
    bool Found;
    std::string Path;
    int Index;
    bool Bold, Italic;
  };
  // fontconfig's answers by face name, bold and italic asked for.
  std::map<std::tuple<std::string, bool, bool>, Match> matches;
  FaceCache() {
    if (FT_Init_FreeType(&library)) library = nullptr;
  }
  ~FaceCache() {
    for (auto& [key, face] : faces) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  FT_Face Open(const std::string& path, int index) {
    if (!library) return nullptr;
    auto it = faces.find({path, index});
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face)) return nullptr;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    faces[{path, index}] = face;
    return face;
  }
};

// Never freed: font contexts of process-wide objects may outlive any
// static destruction order.
FaceCache& Faces() {
  static FaceCache* cache = new FaceCache;
  return *cache;
}

// The file of the face name (code page 932 or UTF-8) with the weight and
// slant asked for; whether the face itself is bold and italic.
bool FindFaceFile(const std::string& name, bool bold, bool italic, std::string& path, int& index, bool& isBold,
                  bool& isItalic) {
#ifdef VESK_HAVE_FONTCONFIG
  std::string family;
  if (const char* alias = AliasFamily(name)) {
    family = alias;
  } else {
    family = Convert("UTF-8", "CP932", name);
    if (family.empty()) family = name;
  }
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    isBold = weight >= FC_WEIGHT_DEMIBOLD;
    isItalic = slant != FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return ok;
#else
  (void)name, (void)bold, (void)italic, (void)path, (void)index, (void)isBold, (void)isItalic;
  return false;
#endif
}

int32_t Round26(FT_Pos v) { return static_cast<int32_t>((v + 32) >> 6); }

// Fixed pitch as GDI reports it: the face says so, or its PANOSE
// proportion is monospaced (as for the Japanese gothic faces).
bool FixedPitch(FT_Face face) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return FT_IS_FIXED_WIDTH(face) || (os2 && os2->panose[3] == 9);
}

}  // namespace

struct TGlyphContext::Impl {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  int32_t ppem = 0;
  bool fakeBold = false;
  bool fakeItalic = false;
  int32_t plainA = 0;  // of the last glyph loaded
  uint32_t plainB = 0;
  // The last glyph loaded, while the slot still holds it untouched: asking
  // its size and then its bitmap loads and hints it once.
  bool loaded = false;
  uint16_t loadedCode = 0;
  bool loadedMono = false;
  GLYPHMETRICS loadedGm{};
  FT_BBox loadedBox{};
  iconv_t toUnicode = reinterpret_cast<iconv_t>(-1);

  Impl() { toUnicode = iconv_open("UTF-32LE", "CP932"); }
  ~Impl() {
    Drop();
    if (toUnicode != reinterpret_cast<iconv_t>(-1)) iconv_close(toUnicode);
  }
  void Drop() {
    loaded = false;
    if (size) FT_Done_Size(size);
    size = nullptr;
    face = nullptr;
  }

  uint32_t ToUnicode(uint16_t code) {
    if (code < 0x80) return code;
    if (code >= 0xA1 && code <= 0xDF) return 0xFF61u + (code - 0xA1u);  // half-width katakana
    if (toUnicode == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[2];
    size_t inLeft;
    if (code > 0xFF) {
      in[0] = static_cast<char>(code >> 8);
      in[1] = static_cast<char>(code & 0xFF);
      inLeft = 2;
    } else {
      in[0] = static_cast<char>(code);
      inLeft = 1;
    }
    uint8_t out[8];
    char* src = in;
    char* dst = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(toUnicode, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toUnicode, &src, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1) || outLeft != 4) return 0;
    return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
  }

  // Loads and hints the glyph of code; the black box and advance as GDI
  // reports them. False when there is no font or the glyph cannot load.
  bool Load(uint16_t code, bool mono, GLYPHMETRICS& gm, FT_BBox& box) {
    if (!face) return false;
    if (loaded && Faces().lastLoader == this && loadedCode == code && loadedMono == mono) {
      gm = loadedGm;
      box = loadedBox;
      return true;
    }
    loaded = false;
    Faces().lastLoader = this;
    FT_Activate_Size(size);
    FT_UInt index = FT_Get_Char_Index(face, ToUnicode(code));
    FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_BITMAP |
                     (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, index, flags)) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Glyph_Metrics metrics = slot->metrics;
    if (fakeBold) {
      // Emboldened by a 24th of the size; the box follows the new outline and
      // the advance grows by a pixel.
      FT_Outline_Embolden(&slot->outline, FT_MulDiv(ppem, 1 << 6, 24));
      FT_BBox cbox;
      FT_Outline_Get_CBox(&slot->outline, &cbox);
      metrics.width = cbox.xMax - cbox.xMin;
      metrics.height = cbox.yMax - cbox.yMin;
      metrics.horiBearingX = cbox.xMin;
      metrics.horiBearingY = cbox.yMax;
      metrics.horiAdvance += 1 << 6;
    }
    FT_Pos advance = metrics.horiAdvance;
    // GDI gives the full-width characters of a fixed-pitch face twice the
    // half width, so the two stay in step at every size.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (FixedPitch(face) && os2 && os2->xAvgCharWidth > 0) {
      FT_Fixed emScale = FT_MulDiv(ppem, 1 << 16, face->units_per_EM);
      FT_Long average = FT_MulFix(os2->xAvgCharWidth, emScale);
      if (average > 0 && (advance + 63) >> 6 == FT_MulFix(os2->xAvgCharWidth * 2, emScale)) advance = average * 2 * 64;
    }
    // The black box: the metrics' box in whole pixels; slanted, the box of
    // its slanted corners.
    // ABC widths stay those of the upright glyph.
    const FT_Pos plainLeft = metrics.horiBearingX & -64;
    const FT_Pos plainRight = (metrics.horiBearingX + metrics.width + 63) & -64;
    plainA = static_cast<int32_t>(plainLeft >> 6);
    plainB = std::max<uint32_t>(1, static_cast<uint32_t>((plainRight - plainLeft) >> 6));
    if (fakeItalic) {
      FT_Matrix shear{0x10000, 0x10000 / 4, 0, 0x10000};
      for (int corner = 0; corner < 4; ++corner) {
        FT_Vector v{metrics.horiBearingX + (corner & 1) * metrics.width,
                    metrics.horiBearingY - (corner >> 1) * metrics.height};
        FT_Vector_Transform(&v, &shear);
        if (corner == 0) box = FT_BBox{v.x, v.y, v.x, v.y};
        box.xMin = std::min(box.xMin, v.x);
        box.yMin = std::min(box.yMin, v.y);
        box.xMax = std::max(box.xMax, v.x);
        box.yMax = std::max(box.yMax, v.y);
      }
      FT_Outline_Transform(&slot->outline, &shear);
    } else {
      box = FT_BBox{metrics.horiBearingX, metrics.horiBearingY - metrics.height, metrics.horiBearingX + metrics.width,
                    metrics.horiBearingY};
    }
    box.xMin &= -64;
    box.yMin &= -64;
    box.xMax = (box.xMax + 63) & -64;
    box.yMax = (box.yMax + 63) & -64;
    uint32_t w = static_cast<uint32_t>((box.xMax - box.xMin) >> 6);
    uint32_t h = static_cast<uint32_t>((box.yMax - box.yMin) >> 6);
    gm.gmBlackBoxX = w ? w : 1;
    gm.gmBlackBoxY = h ? h : 1;
    gm.gmptGlyphOriginX = static_cast<int32_t>(box.xMin >> 6);
    gm.gmptGlyphOriginY = static_cast<int32_t>(box.yMax >> 6);
    gm.gmCellIncX = static_cast<int16_t>((advance + 63) >> 6);
    gm.gmCellIncY = 0;
    loaded = true;
    loadedCode = code;
    loadedMono = mono;
    loadedGm = gm;
    loadedBox = box;
    return true;
  }
};

TGlyphContext::TGlyphContext() : impl_(std::make_unique<Impl>()) {}
TGlyphContext::~TGlyphContext() = default;

bool TGlyphContext::SelectFont(const LOGFONTA& lf) {
  impl_->Drop();
  std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, kLfFaceSize));
  bool bold = lf.lfWeight > 550;
  std::string path;
  int index = 0;
  bool isBold = false, isItalic = false;
  auto key = std::make_tuple(name, bold, lf.lfItalic != 0);
  auto known = Faces().matches.find(key);
  if (known == Faces().matches.end()) {
    FaceCache::Match m{};
    m.Found = FindFaceFile(name, bold, lf.lfItalic != 0, m.Path, m.Index, m.Bold, m.Italic);
    known = Faces().matches.emplace(key, m).first;
  }
  if (!known->second.Found) return false;
  path = known->second.Path;
  index = known->second.Index;
  isBold = known->second.Bold;
  isItalic = known->second.Italic;
  FT_Face face = Faces().Open(path, index);
  if (!face || !FT_IS_SCALABLE(face)) return false;
  FT_Size size = nullptr;
  if (FT_New_Size(face, &size)) return false;
  FT_Activate_Size(size);
  const int64_t height = lf.lfHeight == 0 ? 16 : lf.lfHeight;
  // Beyond the sizes a font can be made at, no font is made.
  constexpr int64_t kLargestPpem = 16384;
  if (height > kLargestPpem * 2 || height < -kLargestPpem) {
    FT_Done_Size(size);
    return false;
  }
  int32_t ppem;
  if (height > 0) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    FT_Long cell = os2 && os2->usWinAscent + os2->usWinDescent
                       ? os2->usWinAscent + os2->usWinDescent
                       : face->ascender - face->descender;
    ppem = static_cast<int32_t>(FT_MulDiv(face->units_per_EM, height, cell));
  } else {
    ppem = static_cast<int32_t>(-height);
  }
  if (ppem < 1) ppem = 1;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem))) {
    FT_Done_Size(size);
    return false;
  }
  impl_->face = face;
  impl_->size = size;
  impl_->ppem = ppem;
  // fontconfig reports the weight and slant it would synthesise; whether
  // the file itself is bold or slanted decides what is simulated here.
  (void)isBold, (void)isItalic;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const bool faceBold = (face->style_flags & FT_STYLE_FLAG_BOLD) || (os2 && os2->usWeightClass >= 600);
  impl_->fakeBold = bold && !faceBold;
  impl_->fakeItalic = lf.lfItalic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  return true;
}

bool TGlyphContext::GetOutlineTextMetrics(OUTLINETEXTMETRICA& m) {
  FT_Face face = impl_->face;
  std::memset(&m, 0, sizeof m);
  if (!face) return false;
  FT_Activate_Size(impl_->size);
  FT_Fixed ys = face->size->metrics.y_scale;
  auto scaled = [ys](FT_Long v) { return Round26(FT_MulFix(v, ys)); };
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  FT_Long winAscent = os2 ? os2->usWinAscent : face->ascender;
  FT_Long winDescent = os2 ? os2->usWinDescent : -face->descender;
  m.otmSize = sizeof m;
  TEXTMETRICA& tm = m.otmTextMetrics;
  tm.tmAscent = scaled(winAscent);
  tm.tmDescent = scaled(winDescent);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - impl_->ppem;
  tm.tmAveCharWidth = os2 ? Round26(FT_MulFix(os2->xAvgCharWidth, face->size->metrics.x_scale)) : impl_->ppem / 2;
  tm.tmMaxCharWidth = Round26(FT_MulFix(face->bbox.xMax - face->bbox.xMin, face->size->metrics.x_scale));
  tm.tmWeight = impl_->fakeBold ? 700 : 400;
  tm.tmItalic = impl_->fakeItalic;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmPitchAndFamily = static_cast<uint8_t>((FixedPitch(face) ? 0 : kTmpfFixedPitch) | kTmpfTrueType);
  tm.tmCharSet = kShiftJisCharset;
  m.otmEMSquare = face->units_per_EM;
  m.otmAscent = scaled(face->ascender);
  m.otmDescent = scaled(face->descender);
  m.otmsStrikeoutSize = os2 ? static_cast<uint32_t>(scaled(os2->yStrikeoutSize)) : 1;
  m.otmsStrikeoutPosition = os2 ? scaled(os2->yStrikeoutPosition) : tm.tmAscent / 3;
  m.otmsUnderscoreSize = post ? scaled(post->underlineThickness) : 1;
  m.otmsUnderscorePosition = post ? scaled(post->underlinePosition) : -1;
  return true;
}

uint32_t TGlyphContext::GetGlyphOutline(uint16_t code, uint32_t format, GLYPHMETRICS& gm, uint32_t size,
                                        void* buffer) {
  uint32_t maxLevel;
  switch (format) {
    case kGgoBitmap: maxLevel = 1; break;
    case kGgoGray2Bitmap: maxLevel = 4; break;
    case kGgoGray4Bitmap: maxLevel = 16; break;
    case kGgoGray8Bitmap: maxLevel = 64; break;
    default: return kGdiError;
  }
  FT_BBox box;
  if (!impl_->Load(code, format == kGgoBitmap, gm, box)) return kGdiError;
  FT_Outline& outline = impl_->face->glyph->outline;
  if (outline.n_points == 0) return 0;  // a blank
  uint32_t width = gm.gmBlackBoxX, height = gm.gmBlackBoxY;
  uint32_t pitch = format == kGgoBitmap ? ((width + 31) >> 5) << 2 : (width + 3) & ~3u;
  uint32_t needed = pitch * height;
  if (size == 0 || !buffer) return needed;
  if (size < needed) return kGdiError;
  std::memset(buffer, 0, needed);
  FT_Bitmap bitmap;
  FT_Bitmap_Init(&bitmap);
  bitmap.width = width;
  bitmap.rows = height;
  bitmap.pitch = static_cast<int>(pitch);
  bitmap.pixel_mode = format == kGgoBitmap ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
  bitmap.num_grays = 256;
  bitmap.buffer = static_cast<unsigned char*>(buffer);
  impl_->loaded = false;  // the outline moves
  FT_Outline_Translate(&outline, -box.xMin, -box.yMin);
  if (FT_Outline_Get_Bitmap(Faces().library, &outline, &bitmap)) return kGdiError;
  if (format != kGgoBitmap) {
    auto* row = static_cast<uint8_t*>(buffer);
    for (uint32_t y = 0; y < height; ++y, row += pitch)
      for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(row[x] * (maxLevel + 1) / 256);
  }
  return needed;
}

bool TGlyphContext::GetCharABCWidths(uint16_t code, ABC& abc) {
  GLYPHMETRICS gm;
  FT_BBox box;
  if (!impl_->Load(code, false, gm, box)) return false;
  abc.abcA = impl_->plainA;
  abc.abcB = impl_->plainB;
  abc.abcC = gm.gmCellIncX - abc.abcA - static_cast<int32_t>(abc.abcB);
  return true;
}

int32_t TGlyphContext::TextWidth(const std::string& text) {
  int32_t width = 0;
  for (size_t i = 0; i < text.size();) {
    uint16_t code = static_cast<uint8_t>(text[i]);
    if (IsSjisLeadByte(static_cast<uint8_t>(code)) && i + 1 < text.size()) {
      code = static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(text[i + 1]));
      i += 2;
    } else {
      ++i;
    }
    GLYPHMETRICS gm;
    FT_BBox box;
    if (impl_->Load(code, false, gm, box)) width += gm.gmCellIncX;
  }
  return width;
}

#else  // no FreeType: no font can be made

struct TGlyphContext::Impl {};
TGlyphContext::TGlyphContext() : impl_(std::make_unique<Impl>()) {}
TGlyphContext::~TGlyphContext() = default;
bool TGlyphContext::SelectFont(const LOGFONTA&) { return false; }
bool TGlyphContext::GetOutlineTextMetrics(OUTLINETEXTMETRICA& m) {
  std::memset(&m, 0, sizeof m);
  return false;
}
uint32_t TGlyphContext::GetGlyphOutline(uint16_t, uint32_t, GLYPHMETRICS&, uint32_t, void*) { return kGdiError; }
bool TGlyphContext::GetCharABCWidths(uint16_t, ABC&) { return false; }
int32_t TGlyphContext::TextWidth(const std::string&) { return 0; }

#endif

}  // namespace vesk
