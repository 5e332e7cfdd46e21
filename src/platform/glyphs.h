// Glyphs of installed fonts as GDI's glyph-outline calls give them: a
// measuring context with one selected font, its outline metrics, glyph
// bitmaps at 2, 5, 17 and 65 levels, ABC widths and text widths. GDI under
// Windows; natively FreeType with fontconfig, the code page 932 codes mapped
// to Unicode, "ＭＳ ゴシック" and "ＭＳ Ｐゴシック" resolving to the IPA
// Gothic faces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fonts.h"

namespace vesk {

// GetGlyphOutline formats and its failure value.
constexpr uint32_t kGgoBitmap = 1;
constexpr uint32_t kGgoGray2Bitmap = 4;
constexpr uint32_t kGgoGray4Bitmap = 5;
constexpr uint32_t kGgoGray8Bitmap = 6;
constexpr uint32_t kGdiError = 0xFFFFFFFFu;

struct GLYPHMETRICS {
  uint32_t gmBlackBoxX;
  uint32_t gmBlackBoxY;
  int32_t gmptGlyphOriginX;
  int32_t gmptGlyphOriginY;
  int16_t gmCellIncX;
  int16_t gmCellIncY;
};
static_assert(sizeof(GLYPHMETRICS) == 20);

struct ABC {
  int32_t abcA;
  uint32_t abcB;
  int32_t abcC;
};

// The ANSI outline text metrics in their 32-bit layout (212 bytes); the four
// name fields are offsets into the record as GDI gives them, never pointers.
#pragma pack(push, 4)
struct OUTLINETEXTMETRICA {
  uint32_t otmSize;
  TEXTMETRICA otmTextMetrics;
  uint8_t otmFiller;
  uint8_t otmPanoseNumber[10];
  uint8_t otmPad;
  uint32_t otmfsSelection;
  uint32_t otmfsType;
  int32_t otmsCharSlopeRise;
  int32_t otmsCharSlopeRun;
  int32_t otmItalicAngle;
  uint32_t otmEMSquare;
  int32_t otmAscent;
  int32_t otmDescent;
  uint32_t otmLineGap;
  uint32_t otmsCapEmHeight;
  uint32_t otmsXHeight;
  int32_t otmrcFontBox[4];
  int32_t otmMacAscent;
  int32_t otmMacDescent;
  uint32_t otmMacLineGap;
  uint32_t otmusMinimumPPEM;
  int32_t otmptSubscriptSize[2];
  int32_t otmptSubscriptOffset[2];
  int32_t otmptSuperscriptSize[2];
  int32_t otmptSuperscriptOffset[2];
  uint32_t otmsStrikeoutSize;
  int32_t otmsStrikeoutPosition;
  int32_t otmsUnderscoreSize;
  int32_t otmsUnderscorePosition;
  uint32_t otmpFamilyName;
  uint32_t otmpFaceName;
  uint32_t otmpStyleName;
  uint32_t otmpFullName;
};
#pragma pack(pop)
static_assert(sizeof(OUTLINETEXTMETRICA) == 212);

// A memory device context compatible with the screen and the font selected
// into it. Character codes are code page 932: a single byte, or lead byte
// x 256 + trail byte.
class TGlyphContext {
 public:
  TGlyphContext();
  ~TGlyphContext();
  TGlyphContext(const TGlyphContext&) = delete;
  TGlyphContext& operator=(const TGlyphContext&) = delete;

  // Creates the font of lf and selects it, replacing the one before; false
  // when no font could be made (the old one is then gone too).
  bool SelectFont(const LOGFONTA& lf);
  bool GetOutlineTextMetrics(OUTLINETEXTMETRICA& metrics);
  // GetGlyphOutline with the identity matrix: the buffer size asked for
  // when size is 0, else the bytes written; kGdiError on failure. A blank
  // character needs 0 bytes.
  uint32_t GetGlyphOutline(uint16_t code, uint32_t format, GLYPHMETRICS& metrics, uint32_t size, void* buffer);
  bool GetCharABCWidths(uint16_t code, ABC& abc);
  // The advance of a code page 932 text; 0 without a font.
  int32_t TextWidth(const std::string& text);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesk
