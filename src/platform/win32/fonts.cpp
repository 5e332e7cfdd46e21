// Font faces through GDI's enumeration on the screen's device context.
#include <windows.h>

#include <cstring>

#include "platform/fonts.h"

namespace vesk {

static_assert(sizeof(::LOGFONTA) == sizeof(vesk::LOGFONTA));
static_assert(sizeof(::TEXTMETRICA) == sizeof(vesk::TEXTMETRICA));

namespace {

using Visit = std::function<bool(const vesk::LOGFONTA&, const vesk::TEXTMETRICA&)>;

int CALLBACK OnFace(const ::LOGFONTA* lf, const ::TEXTMETRICA* tm, DWORD, LPARAM data) {
  vesk::LOGFONTA l;
  vesk::TEXTMETRICA t;
  std::memcpy(&l, lf, sizeof l);
  std::memcpy(&t, tm, sizeof t);
  l.lfFaceName[kLfFaceSize - 1] = 0;
  return (*reinterpret_cast<const Visit*>(data))(l, t) ? 1 : 0;
}

}  // namespace

void EnumInstalledFaces(const Visit& visit) {
  HDC dc = GetDC(nullptr);
  if (!dc) return;
  EnumFontsA(dc, nullptr, reinterpret_cast<FONTENUMPROCA>(&OnFace), reinterpret_cast<LPARAM>(&visit));
  ReleaseDC(nullptr, dc);
}

bool IsJapaneseSystem() { return PRIMARYLANGID(GetSystemDefaultLangID()) == LANG_JAPANESE; }

}  // namespace vesk
