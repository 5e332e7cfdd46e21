// Font faces through GDI's enumeration on the screen's device context, with
// the names in code page 932 whatever the ANSI code page is, and one entry
// per face as a Japanese system reports it (Shift_JIS where the face has it).
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/fonts.h"

namespace vesk {

static_assert(sizeof(::LOGFONTA) == sizeof(vesk::LOGFONTA));
static_assert(sizeof(::TEXTMETRICA) == sizeof(vesk::TEXTMETRICA));

namespace {

using Visit = std::function<bool(const vesk::LOGFONTA&, const vesk::TEXTMETRICA&)>;
using Face = std::pair<vesk::LOGFONTA, vesk::TEXTMETRICA>;

uint8_t Narrow(WCHAR c) { return static_cast<uint8_t>(c > 0xFF ? 0xFF : c); }

int CALLBACK OnFace(const ::LOGFONTW* lf, const ::TEXTMETRICW* tm, DWORD, LPARAM data) {
  Face f{};
  std::memcpy(&f.first, lf, offsetof(::LOGFONTW, lfFaceName));
  // The name cut on a character boundary to the field with its terminator.
  char name[kLfFaceSize * 2] = {};
  int n = WideCharToMultiByte(932, 0, lf->lfFaceName, -1, name, sizeof name, nullptr, nullptr);
  size_t keep = 0;
  for (size_t i = 0; n > 0 && name[i];) {
    size_t len = IsDBCSLeadByteEx(932, static_cast<BYTE>(name[i])) && name[i + 1] ? 2 : 1;
    if (i + len > kLfFaceSize - 1) break;
    i += len;
    keep = i;
  }
  std::memcpy(f.first.lfFaceName, name, keep);
  vesk::TEXTMETRICA& t = f.second;
  t.tmHeight = tm->tmHeight;
  t.tmAscent = tm->tmAscent;
  t.tmDescent = tm->tmDescent;
  t.tmInternalLeading = tm->tmInternalLeading;
  t.tmExternalLeading = tm->tmExternalLeading;
  t.tmAveCharWidth = tm->tmAveCharWidth;
  t.tmMaxCharWidth = tm->tmMaxCharWidth;
  t.tmWeight = tm->tmWeight;
  t.tmOverhang = tm->tmOverhang;
  t.tmDigitizedAspectX = tm->tmDigitizedAspectX;
  t.tmDigitizedAspectY = tm->tmDigitizedAspectY;
  t.tmFirstChar = Narrow(tm->tmFirstChar);
  t.tmLastChar = Narrow(tm->tmLastChar);
  t.tmDefaultChar = Narrow(tm->tmDefaultChar);
  t.tmBreakChar = Narrow(tm->tmBreakChar);
  t.tmItalic = tm->tmItalic;
  t.tmUnderlined = tm->tmUnderlined;
  t.tmStruckOut = tm->tmStruckOut;
  t.tmPitchAndFamily = tm->tmPitchAndFamily;
  t.tmCharSet = tm->tmCharSet;
  reinterpret_cast<std::vector<Face>*>(data)->push_back(f);
  return 1;
}

}  // namespace

void EnumInstalledFaces(const Visit& visit) {
  HDC dc = GetDC(nullptr);
  if (!dc) return;
  std::vector<Face> all;
  EnumFontsW(dc, nullptr, reinterpret_cast<FONTENUMPROCW>(&OnFace), reinterpret_cast<LPARAM>(&all));
  ReleaseDC(nullptr, dc);
  // Some GDIs list a face once per character set; keep one, the Shift_JIS
  // one where there is one, at the place of the first.
  std::vector<Face> faces;
  for (const Face& f : all) {
    auto same = std::find_if(faces.begin(), faces.end(), [&](const Face& g) {
      return std::strncmp(g.first.lfFaceName, f.first.lfFaceName, kLfFaceSize) == 0;
    });
    if (same == faces.end())
      faces.push_back(f);
    else if (f.first.lfCharSet == kShiftJisCharset && same->first.lfCharSet != kShiftJisCharset)
      *same = f;
  }
  for (const Face& f : faces)
    if (!visit(f.first, f.second)) break;
}

bool IsJapaneseSystem() { return PRIMARYLANGID(GetSystemDefaultLangID()) == LANG_JAPANESE; }

}  // namespace vesk
