// Installed font faces as the Windows font enumeration reports them: the
// logical font and text metric records (the ANSI layouts, 60 and 56 bytes),
// filled from GDI under Windows and from fontconfig natively.
#pragma once

#include <cstdint>
#include <functional>

namespace vesk {

constexpr int kLfFaceSize = 32;

struct LOGFONTA {
  int32_t lfHeight;
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char lfFaceName[kLfFaceSize];  // zero-terminated
};
static_assert(sizeof(LOGFONTA) == 60);

struct TEXTMETRICA {
  int32_t tmHeight;
  int32_t tmAscent;
  int32_t tmDescent;
  int32_t tmInternalLeading;
  int32_t tmExternalLeading;
  int32_t tmAveCharWidth;
  int32_t tmMaxCharWidth;
  int32_t tmWeight;
  int32_t tmOverhang;
  int32_t tmDigitizedAspectX;
  int32_t tmDigitizedAspectY;
  uint8_t tmFirstChar;
  uint8_t tmLastChar;
  uint8_t tmDefaultChar;
  uint8_t tmBreakChar;
  uint8_t tmItalic;
  uint8_t tmUnderlined;
  uint8_t tmStruckOut;
  uint8_t tmPitchAndFamily;
  uint8_t tmCharSet;
};
static_assert(sizeof(TEXTMETRICA) == 56);

// tmPitchAndFamily bits and character sets (the Windows names are macros
// in windows.h, hence these spellings).
constexpr uint8_t kTmpfFixedPitch = 0x01;  // set for variable-pitch faces
constexpr uint8_t kTmpfTrueType = 0x04;
constexpr uint8_t kAnsiCharset = 0;
constexpr uint8_t kDefaultCharset = 1;
constexpr uint8_t kShiftJisCharset = 128;

// Calls visit once per installed face (no face name asked for, as the
// screen's enumeration gives them) until it answers false. Natively the
// face names are in code page 932 where they can be, else UTF-8.
void EnumInstalledFaces(const std::function<bool(const LOGFONTA&, const TEXTMETRICA&)>& visit);

// The primary language of the system's default language is Japanese (17).
// Natively: LC_ALL, LC_CTYPE or LANG begins with "ja".
bool IsJapaneseSystem();

}  // namespace vesk
