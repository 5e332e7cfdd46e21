// Font faces from fontconfig: one face per family, the upright regular one
// when there is a choice; scalable faces count as TrueType, families that
// cover Japanese as Shift_JIS.
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/fonts.h"
#include "platform/native/lsansuppressions.h"
#include "platform/sysutils.h"

#ifdef VESK_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace vesk {

namespace {

// The family name in code page 932, as ANSI font calls give it; UTF-8 as it
// is when some character has no code page 932 form.
std::string ToAnsiName(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return utf8;
  out.resize(out.size() - outLeft);
  return out;
}

// Cuts name to fit the face-name field with its terminator, never inside a
// character (double-byte code page 932 or a UTF-8 sequence).
void PutFaceName(LOGFONTA& lf, const std::string& name, bool cp932) {
  size_t keep = 0;
  for (size_t i = 0; i < name.size();) {
    uint8_t c = static_cast<uint8_t>(name[i]);
    size_t len = 1;
    if (cp932) {
      len = IsSjisLeadByte(c) ? 2 : 1;
    } else if (c >= 0xF0) {
      len = 4;
    } else if (c >= 0xE0) {
      len = 3;
    } else if (c >= 0xC0) {
      len = 2;
    }
    if (i + len > name.size() || i + len > kLfFaceSize - 1) break;
    i += len;
    keep = i;
  }
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::memcpy(lf.lfFaceName, name.data(), keep);
}

struct Face {
  LOGFONTA lf{};
  TEXTMETRICA tm{};
  int rank = 0;  // lower is nearer to upright regular
};

}  // namespace

void EnumInstalledFaces(const std::function<bool(const LOGFONTA&, const TEXTMETRICA&)>& visit) {
#ifdef VESK_HAVE_FONTCONFIG
  if (!FcInit()) return;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_SCALABLE, FC_LANG,
                                          static_cast<char*>(nullptr));
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (!set) return;

  std::map<std::string, Face> faces;  // by face name, so the order is fixed
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8* family = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
    FcBool scalable = FcFalse;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
    FcPatternGetBool(p, FC_SCALABLE, 0, &scalable);
    FcLangSet* langs = nullptr;
    bool japanese = FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch && langs &&
                    FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;

    std::string utf8 = reinterpret_cast<const char*>(family);
    std::string ansi = ToAnsiName(utf8);
    Face f;
    PutFaceName(f.lf, ansi, ansi != utf8 || std::all_of(utf8.begin(), utf8.end(), [](char c) {
                              return static_cast<uint8_t>(c) < 0x80;
                            }));
    std::string key = f.lf.lfFaceName;
    f.rank = std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
    auto old = faces.find(key);
    if (old != faces.end() && old->second.rank <= f.rank) continue;

    int32_t w = static_cast<int32_t>(FcWeightToOpenType(weight));
    bool mono = spacing == FC_MONO || spacing == FC_CHARCELL;
    uint8_t charset = japanese ? kShiftJisCharset : kAnsiCharset;
    f.lf.lfHeight = 16;
    f.lf.lfWeight = w;
    f.lf.lfItalic = slant != FC_SLANT_ROMAN;
    f.lf.lfCharSet = charset;
    f.lf.lfOutPrecision = scalable ? 3 : 1;  // OUT_STROKE_PRECIS / OUT_STRING_PRECIS
    f.lf.lfClipPrecision = 2;
    f.lf.lfQuality = 1;
    f.lf.lfPitchAndFamily = mono ? 1 : 2;
    f.tm.tmHeight = 16;
    f.tm.tmAscent = 13;
    f.tm.tmDescent = 3;
    f.tm.tmAveCharWidth = 8;
    f.tm.tmMaxCharWidth = 16;
    f.tm.tmWeight = w;
    f.tm.tmDigitizedAspectX = 96;
    f.tm.tmDigitizedAspectY = 96;
    f.tm.tmFirstChar = 0x20;
    f.tm.tmLastChar = 0xFF;
    f.tm.tmDefaultChar = 0x1F;
    f.tm.tmBreakChar = 0x20;
    f.tm.tmItalic = f.lf.lfItalic;
    f.tm.tmPitchAndFamily = static_cast<uint8_t>((mono ? 0 : kTmpfFixedPitch) | (scalable ? kTmpfTrueType : 0));
    f.tm.tmCharSet = charset;
    faces[key] = f;
  }
  FcFontSetDestroy(set);
  // The faces films name, where the IPA faces stand in for them.
  static const std::pair<const char*, const char*> kAliases[] = {
      {"\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAGothic"},          // ＭＳ ゴシック
      {"\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAPGothic"},  // ＭＳ Ｐゴシック
  };
  for (const auto& [alias, family] : kAliases) {
    auto it = faces.find(family);
    if (it == faces.end() || faces.count(alias)) continue;
    Face f = it->second;
    PutFaceName(f.lf, alias, true);
    faces[alias] = f;
  }
  for (const auto& [name, f] : faces)
    if (!visit(f.lf, f.tm)) break;
#else
  (void)visit;
#endif
}

bool IsJapaneseSystem() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string v = GetEnv(var);
    if (!v.empty()) return v.compare(0, 2, "ja") == 0;
  }
  return false;
}

}  // namespace vesk
