/*
 * Glyph lookups for packed pixel fonts start at the manager, which finds a section by a key built
 * from face name, size and the bold and italic bits, then passes the request on to that section.
 * The section maps a 16-bit code through its index table to a record and copies the record's
 * metrics into a GLYPHMETRICS. A read also copies the glyph's coverage bytes from the section's
 * stream into an 8-bit surface. A glyph's byte length is the gap to the next record's offset, or
 * to the stream's end for the last record, so records are laid out in rising offset order.
 */
#include "text/packfonts.h"

#include <cstdio>
#include <cstdlib>

#include "base/rangestream.h"
#include "imaging/dibx.h"
#include "platform/streams.h"

namespace vesk {

TPixelFontSection::TPixelFontSection(THashCollection& collection) : THashCollectionItem(collection) {
  GlyphIndex.fill(kNoPixelGlyph);
}

std::string TPixelFontSection::GetKey(const std::string& faceName, int32_t size, uint8_t style) {
  char tail[40];
  // Bit 0 of style is taken as bold and bit 1 as italic, and higher bits are dropped: face "Sans",
  // size 12, style 3 gives "Sans_12_1_1".
  std::snprintf(tail, sizeof tail, "_%d_%d_%d", static_cast<int>(size), style & 1, (style >> 1) & 1);
  return faceName + tail;
}

const TPixelGlyphRecord* TPixelFontSection::Find(uint16_t code) const {
  if (!GlyphStream) return nullptr;
  uint16_t i = GlyphIndex[code];
  // An entry past the records is no glyph, never a read past them.
  if (i == kNoPixelGlyph || i >= GlyphRecords.size()) return nullptr;
  return &GlyphRecords[i];
}

namespace {
void CopyMetrics(const TPixelGlyphRecord& r, GLYPHMETRICS& m) {
  m.gmBlackBoxX = r.BlackBoxX;
  m.gmBlackBoxY = r.BlackBoxY;
  m.gmptGlyphOriginX = r.OriginX;
  m.gmptGlyphOriginY = r.OriginY;
  m.gmCellIncX = static_cast<int16_t>(r.CellIncX);
  m.gmCellIncY = static_cast<int16_t>(r.CellIncY);
}
}  // namespace

bool TPixelFontSection::GetGlyphInfo(uint16_t code, GLYPHMETRICS& metrics) const {
  const TPixelGlyphRecord* r = Find(code);
  if (!r) return false;
  CopyMetrics(*r, metrics);
  return true;
}

bool TPixelFontSection::ReadGlyph(uint16_t code, GLYPHMETRICS& metrics, TCustomDIBX& surface) {
  const TPixelGlyphRecord* r = Find(code);
  if (!r) return false;
  CopyMetrics(*r, metrics);
  // The record's index is recovered from its address, so the next record's offset can bound this
  // glyph's bytes.
  size_t i = static_cast<size_t>(r - GlyphRecords.data());
  // With offsets 0 and 40 for records 0 and 1, glyph 0 is 40 bytes long.
  int64_t length = i + 1 < GlyphRecords.size()
                       ? static_cast<int64_t>(GlyphRecords[i + 1].Offset) - r->Offset
                       : GlyphStream->GetSize() - static_cast<int64_t>(r->Offset);
  // The range starts at the glyph's absolute position, so a read cannot run into the next glyph's
  // bytes.
  GlyphStream->SetPosition(static_cast<int64_t>(DataOffset) + r->Offset);
  TRangeStream range;
  range.SetRange(*GlyphStream, GlyphStream->GetPosition(), length);
  surface.SetSize(r->BlackBoxX, r->BlackBoxY, 8);
  int32_t height = surface.GetHeight();
  int32_t pitch = surface.GetPitch();
  // The whole row span, padding included, is read as one block: a box 10 rows high with pitch 12
  // takes 120 bytes.
  size_t bytes = static_cast<size_t>(height) * static_cast<size_t>(std::abs(pitch));
  // An empty black box, or a surface that cannot be locked, still counts as success with the
  // metrics filled in.
  if (bytes == 0) return true;
  uint8_t* row0 = surface.Lock(0, 0);
  if (!row0) return true;
  // A bottom-up surface (negative pitch) has its lowest address at its last row: with height 10
  // and pitch -12 the read starts at row0 - 108.
  uint8_t* start = pitch < 0 ? row0 + static_cast<intptr_t>(height - 1) * pitch : row0;
  try {
    range.ReadBuffer(start, bytes);
  } catch (...) {
    surface.Unlock();
    throw;
  }
  surface.Unlock();
  return true;
}

TPixelFontManager::TPixelFontManager() : Sections(THashCollection::ItemClass<TPixelFontSection>()) {}

TPixelFontSection* TPixelFontManager::FindSection(const std::string& faceName, int32_t size, uint8_t style) const {
  int32_t i = Sections.IndexOf(TPixelFontSection::GetKey(faceName, size, style));
  // A key that is not in the collection gives no section.
  if (i < 0 || i >= Sections.Count()) return nullptr;
  return static_cast<TPixelFontSection*>(Sections.GetItem(i));
}

bool TPixelFontManager::GetGlyphInfo(const std::string& faceName, int32_t size, uint8_t style,
                                     const OUTLINETEXTMETRICA*& metrics, GLYPHMETRICS& glyph, uint16_t code) const {
  TPixelFontSection* s = FindSection(faceName, size, style);
  if (!s) return false;
  metrics = &s->Metrics;
  return s->GetGlyphInfo(code, glyph);
}

bool TPixelFontManager::ReadGlyph(const std::string& faceName, int32_t size, uint8_t style, TCustomDIBX& surface,
                                  const OUTLINETEXTMETRICA*& metrics, GLYPHMETRICS& glyph, uint16_t code) {
  TPixelFontSection* s = FindSection(faceName, size, style);
  if (!s) return false;
  metrics = &s->Metrics;
  return s->ReadGlyph(code, glyph, surface);
}

}  // namespace vesk
