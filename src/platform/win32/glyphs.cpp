// Glyphs through GDI on a memory device context compatible with the screen.
// Face names, character codes and texts are code page 932 whatever the
// system's ANSI code page: they go to the wide calls converted from 932,
// which on a Japanese system is exactly what the ANSI calls do.
#include <windows.h>
// The member names below are also windows.h's ANSI/wide macros.
#undef GetGlyphOutline
#undef GetCharABCWidths
#undef GetOutlineTextMetrics

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/glyphs.h"

namespace vesk {

namespace {
// Converts code page 932 bytes to UTF-16, asking for the size first; a non-positive length or a
// failed conversion gives an empty string.
std::wstring Wide(const char* text, int length) {
  if (length <= 0) return {};
  int n = MultiByteToWideChar(932, 0, text, length, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(932, 0, text, length, out.data(), n);
  return out;
}
// The UTF-16 unit of a single- or double-byte code (every code page 932
// character lies in the basic plane).
UINT WideCode(uint16_t code) {
  // A code above 0xFF is a double-byte character with its lead byte in the high half, so 0x82A0
  // becomes bytes 0x82, 0xA0; a smaller code is one byte. Only the first UTF-16 unit is kept, and
  // 0 is returned when conversion fails.
  char bytes[2];
  int length = 0;
  if (code > 0xFF) bytes[length++] = static_cast<char>(code >> 8);
  bytes[length++] = static_cast<char>(code & 0xFF);
  std::wstring w = Wide(bytes, length);
  return w.empty() ? 0 : w[0];
}
}  // namespace

// Owns one memory DC and at most one font selected into it; original keeps the object that the
// font displaced so it can be put back.
struct TGlyphContext::Impl {
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ original = nullptr;

  Impl() {
    HDC screen = ::GetDC(nullptr);
    // When CreateCompatibleDC fails, dc stays null and SelectFont answers false.
    dc = CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
  }
  ~Impl() {
    Drop();
    if (dc) DeleteDC(dc);
  }
  void Drop() {
    // The font is deselected before DeleteObject, so a GDI object is never deleted while still
    // selected into the DC.
    if (font && dc) SelectObject(dc, original);
    if (font) DeleteObject(font);
    font = nullptr;
  }
};

TGlyphContext::TGlyphContext() : impl_(std::make_unique<Impl>()) {}
TGlyphContext::~TGlyphContext() = default;

bool TGlyphContext::SelectFont(const LOGFONTA& lf) {
  // Any earlier font is dropped first, so a failed selection leaves no font and later queries
  // answer their failure values.
  impl_->Drop();
  if (!impl_->dc) return false;
  ::LOGFONTW l{};
  // Copies every field before the face name unchanged, relying on the narrow and wide records
  // sharing that prefix layout.
  std::memcpy(&l, &lf, offsetof(::LOGFONTW, lfFaceName));
  // Reads the face name up to kLfFaceSize bytes even without a terminator, converts it from 932,
  // and cuts it to fit the wide field with its terminator.
  std::wstring face = Wide(lf.lfFaceName, static_cast<int>(strnlen(lf.lfFaceName, kLfFaceSize)));
  face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
  std::memcpy(l.lfFaceName, face.c_str(), (face.size() + 1) * sizeof(wchar_t));
  HFONT font = CreateFontIndirectW(&l);
  if (!font) return false;
  // Keeps the previously selected object for Drop to restore.
  impl_->original = SelectObject(impl_->dc, font);
  impl_->font = font;
  return true;
}

bool TGlyphContext::GetOutlineTextMetrics(OUTLINETEXTMETRICA& m) {
  // The output is zeroed first, so every failure path leaves an all-zero record.
  std::memset(&m, 0, sizeof m);
  if (!impl_->font) return false;
  // A first call without a buffer asks for the needed size, which includes strings appended after
  // the fixed record; any size smaller than that record is treated as failure.
  UINT size = ::GetOutlineTextMetricsW(impl_->dc, 0, nullptr);
  if (size < sizeof(::OUTLINETEXTMETRICW)) return false;
  std::vector<uint8_t> buffer(size);
  auto* o = reinterpret_cast<::OUTLINETEXTMETRICW*>(buffer.data());
  if (!::GetOutlineTextMetricsW(impl_->dc, size, o)) return false;
  // otmSize records the narrow record's size, not the size of GDI's buffer.
  m.otmSize = sizeof m;
  const ::TEXTMETRICW& t = o->otmTextMetrics;
  TEXTMETRICA& a = m.otmTextMetrics;
  a.tmHeight = t.tmHeight;
  a.tmAscent = t.tmAscent;
  a.tmDescent = t.tmDescent;
  a.tmInternalLeading = t.tmInternalLeading;
  a.tmExternalLeading = t.tmExternalLeading;
  a.tmAveCharWidth = t.tmAveCharWidth;
  a.tmMaxCharWidth = t.tmMaxCharWidth;
  a.tmWeight = t.tmWeight;
  a.tmOverhang = t.tmOverhang;
  a.tmDigitizedAspectX = t.tmDigitizedAspectX;
  a.tmDigitizedAspectY = t.tmDigitizedAspectY;
  // Wide character fields are clamped to one byte, so anything above 0xFF becomes 0xFF.
  a.tmFirstChar = static_cast<uint8_t>(std::min<WCHAR>(t.tmFirstChar, 0xFF));
  a.tmLastChar = static_cast<uint8_t>(std::min<WCHAR>(t.tmLastChar, 0xFF));
  a.tmDefaultChar = static_cast<uint8_t>(std::min<WCHAR>(t.tmDefaultChar, 0xFF));
  a.tmBreakChar = static_cast<uint8_t>(std::min<WCHAR>(t.tmBreakChar, 0xFF));
  a.tmItalic = t.tmItalic;
  a.tmUnderlined = t.tmUnderlined;
  a.tmStruckOut = t.tmStruckOut;
  a.tmPitchAndFamily = t.tmPitchAndFamily;
  a.tmCharSet = t.tmCharSet;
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
  // The font box is stored as an array in left, top, right, bottom order.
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
  // Without a font it answers kGdiError and leaves gm untouched.
  if (!impl_->font) return kGdiError;
  // Identity transform, value 1 with fract 0 on the diagonal, so the glyph is neither scaled nor
  // rotated.
  MAT2 identity{};
  identity.eM11.value = 1;
  identity.eM22.value = 1;
  ::GLYPHMETRICS g{};
  // A zero size passes a null buffer, so GDI answers the bytes this glyph needs in the given
  // format; a caller can size a buffer from that and call again.
  DWORD rc = ::GetGlyphOutlineW(impl_->dc, WideCode(code), format, &g, size, size ? buffer : nullptr, &identity);
  gm.gmBlackBoxX = g.gmBlackBoxX;
  gm.gmBlackBoxY = g.gmBlackBoxY;
  gm.gmptGlyphOriginX = g.gmptGlyphOrigin.x;
  gm.gmptGlyphOriginY = g.gmptGlyphOrigin.y;
  gm.gmCellIncX = g.gmCellIncX;
  gm.gmCellIncY = g.gmCellIncY;
  // GDI_ERROR maps to kGdiError; gm is filled even on failure, from the zeroed record.
  return rc == GDI_ERROR ? kGdiError : static_cast<uint32_t>(rc);
}

bool TGlyphContext::GetCharABCWidths(uint16_t code, ABC& abc) {
  ::ABC a{};
  UINT wide = WideCode(code);
  // Queries a range of one character, with the converted code as both first and last.
  if (!impl_->font || !::GetCharABCWidthsW(impl_->dc, wide, wide, &a)) return false;
  abc.abcA = a.abcA;
  abc.abcB = a.abcB;
  abc.abcC = a.abcC;
  return true;
}

int32_t TGlyphContext::TextWidth(const std::string& text) {
  SIZE s{};
  std::wstring w = Wide(text.data(), static_cast<int>(text.size()));
  // Answers the extent width of the converted text in pixels, and 0 without a font or when the
  // call fails.
  if (!impl_->font || !::GetTextExtentPoint32W(impl_->dc, w.data(), static_cast<int>(w.size()), &s)) return 0;
  return s.cx;
}

}  // namespace vesk
