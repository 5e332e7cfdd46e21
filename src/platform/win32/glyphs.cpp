// Glyphs through GDI on a memory device context compatible with the screen.
#include <windows.h>
// The member names below are also windows.h's ANSI/wide macros.
#undef GetGlyphOutline
#undef GetCharABCWidths
#undef GetOutlineTextMetrics

#include <cstring>
#include <vector>

#include "platform/glyphs.h"

namespace vesk {

struct TGlyphContext::Impl {
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ original = nullptr;

  Impl() {
    HDC screen = ::GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
  }
  ~Impl() {
    Drop();
    if (dc) DeleteDC(dc);
  }
  void Drop() {
    if (font && dc) SelectObject(dc, original);
    if (font) DeleteObject(font);
    font = nullptr;
  }
};

TGlyphContext::TGlyphContext() : impl_(std::make_unique<Impl>()) {}
TGlyphContext::~TGlyphContext() = default;

bool TGlyphContext::SelectFont(const LOGFONTA& lf) {
  impl_->Drop();
  if (!impl_->dc) return false;
  ::LOGFONTA l;
  static_assert(sizeof l == sizeof lf);
  std::memcpy(&l, &lf, sizeof l);
  l.lfFaceName[LF_FACESIZE - 1] = 0;
  HFONT font = CreateFontIndirectA(&l);
  if (!font) return false;
  impl_->original = SelectObject(impl_->dc, font);
  impl_->font = font;
  return true;
}

bool TGlyphContext::GetOutlineTextMetrics(OUTLINETEXTMETRICA& m) {
  std::memset(&m, 0, sizeof m);
  if (!impl_->font) return false;
  UINT size = ::GetOutlineTextMetricsA(impl_->dc, 0, nullptr);
  if (size < sizeof(::OUTLINETEXTMETRICA)) return false;
  std::vector<uint8_t> buffer(size);
  auto* o = reinterpret_cast<::OUTLINETEXTMETRICA*>(buffer.data());
  if (!::GetOutlineTextMetricsA(impl_->dc, size, o)) return false;
  m.otmSize = sizeof m;
  std::memcpy(&m.otmTextMetrics, &o->otmTextMetrics, sizeof m.otmTextMetrics);
  m.otmFiller = o->otmFiller;
  std::memcpy(m.otmPanoseNumber, &o->otmPanoseNumber, sizeof m.otmPanoseNumber);
  m.otmfsSelection = o->otmfsSelection;
  m.otmfsType = o->otmfsType;
  m.otmsCharSlopeRise = o->otmsCharSlopeRise;
  m.otmsCharSlopeRun = o->otmsCharSlopeRun;
  m.otmItalicAngle = o->otmItalicAngle;
  m.otmEMSquare = o->otmEMSquare;
  m.otmAscent = o->otmAscent;
  m.otmDescent = o->otmDescent;
  m.otmLineGap = o->otmLineGap;
  m.otmsCapEmHeight = o->otmsCapEmHeight;
  m.otmsXHeight = o->otmsXHeight;
  m.otmrcFontBox[0] = o->otmrcFontBox.left;
  m.otmrcFontBox[1] = o->otmrcFontBox.top;
  m.otmrcFontBox[2] = o->otmrcFontBox.right;
  m.otmrcFontBox[3] = o->otmrcFontBox.bottom;
  m.otmMacAscent = o->otmMacAscent;
  m.otmMacDescent = o->otmMacDescent;
  m.otmMacLineGap = o->otmMacLineGap;
  m.otmusMinimumPPEM = o->otmusMinimumPPEM;
  m.otmsStrikeoutSize = o->otmsStrikeoutSize;
  m.otmsStrikeoutPosition = o->otmsStrikeoutPosition;
  m.otmsUnderscoreSize = o->otmsUnderscoreSize;
  m.otmsUnderscorePosition = o->otmsUnderscorePosition;
  return true;
}

uint32_t TGlyphContext::GetGlyphOutline(uint16_t code, uint32_t format, GLYPHMETRICS& gm, uint32_t size,
                                        void* buffer) {
  if (!impl_->font) return kGdiError;
  MAT2 identity{};
  identity.eM11.value = 1;
  identity.eM22.value = 1;
  ::GLYPHMETRICS g{};
  DWORD rc = ::GetGlyphOutlineA(impl_->dc, code, format, &g, size, size ? buffer : nullptr, &identity);
  gm.gmBlackBoxX = g.gmBlackBoxX;
  gm.gmBlackBoxY = g.gmBlackBoxY;
  gm.gmptGlyphOriginX = g.gmptGlyphOrigin.x;
  gm.gmptGlyphOriginY = g.gmptGlyphOrigin.y;
  gm.gmCellIncX = g.gmCellIncX;
  gm.gmCellIncY = g.gmCellIncY;
  return rc == GDI_ERROR ? kGdiError : static_cast<uint32_t>(rc);
}

bool TGlyphContext::GetCharABCWidths(uint16_t code, ABC& abc) {
  ::ABC a{};
  if (!impl_->font || !::GetCharABCWidthsA(impl_->dc, code, code, &a)) return false;
  abc.abcA = a.abcA;
  abc.abcB = a.abcB;
  abc.abcC = a.abcC;
  return true;
}

int32_t TGlyphContext::TextWidth(const std::string& text) {
  SIZE s{};
  if (!impl_->font || !::GetTextExtentPoint32A(impl_->dc, text.data(), static_cast<int>(text.size()), &s)) return 0;
  return s.cx;
}

}  // namespace vesk
