// Packed pixel fonts: prerendered glyphs of one face, size, weight and
// slant, kept as named sections that the glyph renderer asks first for a
// face that is not installed. Nothing in the library fills a section; the
// layout below is what a filler provides.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/hash.h"
#include "platform/glyphs.h"

namespace vesk {

class TCustomDIBX;
class TStream;

// One glyph's metrics and where its pixels start, relative to DataOffset
// (16 bytes in the filler's layout).
struct TPixelGlyphRecord {
  uint16_t BlackBoxX = 0;
  uint16_t BlackBoxY = 0;
  int16_t OriginX = 0;
  int16_t OriginY = 0;
  uint16_t CellIncX = 0;
  uint16_t CellIncY = 0;
  uint32_t Offset = 0;
};

constexpr uint16_t kNoPixelGlyph = 0xFFFF;

class TPixelFontSection : public THashCollectionItem {
 public:
  explicit TPixelFontSection(THashCollection& collection);

  // "face_size_bold_italic"; underline and strikeout take no part.
  static std::string GetKey(const std::string& faceName, int32_t size, uint8_t style);

  // False without a stream or a glyph for the code; otherwise the
  // record's metrics.
  bool GetGlyphInfo(uint16_t code, GLYPHMETRICS& metrics) const;
  // As GetGlyphInfo, and the glyph's coverage rows into surface (8 bits,
  // the black box's size). A short stream raises EReadError.
  bool ReadGlyph(uint16_t code, GLYPHMETRICS& metrics, TCustomDIBX& surface);

  std::unique_ptr<TStream> GlyphStream;
  std::array<uint16_t, 65536> GlyphIndex;  // all kNoPixelGlyph at first
  std::vector<TPixelGlyphRecord> GlyphRecords;
  int32_t DataOffset = 0;
  OUTLINETEXTMETRICA Metrics{};

 private:
  const TPixelGlyphRecord* Find(uint16_t code) const;
};

class TPixelFontManager {
 public:
  TPixelFontManager();

  TPixelFontSection* FindSection(const std::string& faceName, int32_t size, uint8_t style) const;
  bool GetGlyphInfo(const std::string& faceName, int32_t size, uint8_t style, const OUTLINETEXTMETRICA*& metrics,
                    GLYPHMETRICS& glyph, uint16_t code) const;
  bool ReadGlyph(const std::string& faceName, int32_t size, uint8_t style, TCustomDIBX& surface,
                 const OUTLINETEXTMETRICA*& metrics, GLYPHMETRICS& glyph, uint16_t code);

  THashCollection Sections;
};

}  // namespace vesk
