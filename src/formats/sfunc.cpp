/*
 * Colour and palette helpers used by the picture codecs. They find the nearest entry in a palette
 * or colour table, size scan lines, build grey ramps, and convert between palette handles and
 * RGBQUAD arrays. The handle functions read a palette's entries from the process-wide
 * TPaletteManager into a 256-entry table before indexing it. A handle of 0, or one the manager
 * does not know, gives -1 or 0 instead of a colour or a count.
 */
#include "formats/sfunc.h"

#include <array>

namespace vesk {

namespace {

// |a - b| indexed by (a - b) and 0x1FF.
constexpr std::array<int32_t, 512> MakeDiffTable() {
  std::array<int32_t, 512> t{};
  // Entry i holds i for 0..255 and 512 - i above that, so a signed difference masked to 9 bits
  // looks up its magnitude: -3 & 0x1FF is 509, and t[509] is 3.
  for (int i = 0; i < 512; ++i) t[i] = i < 256 ? i : 512 - i;
  return t;
}
constexpr std::array<int32_t, 512> kDiff = MakeDiffTable();

template <typename Get>
int32_t Nearest(int32_t count, TColor color, Get get) {
  if (count <= 0) return 0;
  // TColor is 0x00BBGGRR, so red is the low byte.
  int32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  int32_t best = 0x1000000, bestIndex = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t er, eg, eb;
    get(i, er, eg, eb);
    // The distance is the sum of absolute channel differences, not a squared one. Its largest
    // value is 765, far below the starting best, so the first entry is always taken.
    int32_t d = kDiff[(er - r) & 0x1FF] + kDiff[(eg - g) & 0x1FF] + kDiff[(eb - b) & 0x1FF];
    // An exact match ends the search at once. Otherwise the strict < below keeps the lowest index
    // among equal distances.
    if (d == 0) return i;
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  return bestIndex;
}

}  // namespace

int32_t CalcWidthBytes(int32_t width, int32_t bits) {
  // The bits are rounded up to whole bytes, then up to a multiple of 4. Example: width 10 at 4
  // bits is 40 bits, 5 bytes, then 8 bytes. The 64-bit product keeps large widths from overflowing
  // before the rounding.
  int64_t bytes = (static_cast<int64_t>(width) * bits + 7) / 8;
  return static_cast<int32_t>((bytes + 3) & ~int64_t{3});
}

int32_t NearestColorIndex(const PALETTEENTRY* entries, TColor color, int32_t count) {
  return Nearest(count, color, [&](int32_t i, int32_t& r, int32_t& g, int32_t& b) {
    r = entries[i].peRed;
    g = entries[i].peGreen;
    b = entries[i].peBlue;
  });
}

int32_t NearestQuadIndex(const RGBQUAD* quads, TColor color, int32_t count) {
  return Nearest(count, color, [&](int32_t i, int32_t& r, int32_t& g, int32_t& b) {
    r = quads[i].rgbRed;
    g = quads[i].rgbGreen;
    b = quads[i].rgbBlue;
  });
}

int32_t GetNearestPaletteIndex(TPaletteHandle palette, TColor color) {
  TColorTable t{};
  if (palette == 0 || !TPaletteManager::Instance().GetEntries(palette, t)) return -1;
  return NearestQuadIndex(t.data(), color, TPaletteManager::Instance().GetEntryCount(palette));
}

TColor GetPaletteColor(TPaletteHandle palette, int32_t index) {
  TColorTable t{};
  if (index < 0 || palette == 0 || index >= TPaletteManager::Instance().GetEntryCount(palette) ||
      !TPaletteManager::Instance().GetEntries(palette, t))
    return -1;
  // Packs the quad back into 0x00BBGGRR.
  return t[index].rgbRed | t[index].rgbGreen << 8 | t[index].rgbBlue << 16;
}

TPaletteHandle CreatePaletteFromQuads(const RGBQUAD* quads, int32_t count) {
  RGBQUAD entries[256] = {};
  // Counts over 256 are cut to the table's size, and a negative count creates an empty palette.
  if (count > 256) count = 256;
  for (int32_t i = 0; i < count; ++i) entries[i] = RGBQuadOf(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue);
  // The manager may return the handle of an identical palette it already holds, with one more
  // reference.
  return TPaletteManager::Instance().CreatePalette(entries, count < 0 ? 0 : count);
}

int32_t PaletteToQuads(TPaletteHandle palette, RGBQUAD* quads) {
  TColorTable t{};
  if (palette == 0 || !TPaletteManager::Instance().GetEntries(palette, t)) return 0;
  int32_t n = TPaletteManager::Instance().GetEntryCount(palette);
  // quads must have room for the manager's entry count, which CreatePalette keeps at 256 or fewer.
  for (int32_t i = 0; i < n; ++i) quads[i] = RGBQuadOf(t[i].rgbRed, t[i].rgbGreen, t[i].rgbBlue);
  return n;
}

int32_t MakeGrayQuads(RGBQUAD* quads, int32_t bits) {
  int32_t count, step;
  switch (bits) {
    case 1: count = 2; step = 255; break;
    case 2: count = 4; step = 85; break;
    case 4: count = 16; step = 17; break;
    default: count = 256; step = 1; break;
  }
  for (int32_t i = 0; i < count; ++i) {
    // The steps make the top index white: 1 x 255, 3 x 85 and 15 x 17 all give 255.
    uint8_t v = static_cast<uint8_t>(i * step);
    quads[i] = RGBQUAD{v, v, v, 0};
  }
  return count;
}

}  // namespace vesk
