/*
 * Reads one image of an icon or cursor file into a TDIBSurface and writes a surface back as a
 * one-image icon or cursor. TIconFile buffers the whole file and checks its directory;
 * ReadIconImage rebuilds the chosen entry as an in-memory BMP, loads it, then turns the trailing
 * AND bitmap, or the alpha byte at 32 bits, into a surface mask or a key colour. SelectIconImage
 * loads plain BMP data directly, otherwise lets a registered chooser pick the entry and passes the
 * buffered bytes to ReadIconImage, which parses them again. WriteIcon builds an 8-bit opacity
 * image, adjusts a copy of the surface to match, saves it as a BMP and writes the directory, that
 * BMP without its file header and the AND rows.
 */
#include "imaging/iconfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imaging/dibsfc.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace vesk {

namespace {

// Little-endian readers and writers for the icon format's fields.
uint16_t IcoU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t IcoU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
void IcoStore16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void IcoStore32(uint8_t* p, uint32_t v) {
  IcoStore16(p, v & 0xFFFFu);
  IcoStore16(p + 2, v >> 16);
}

[[noreturn]] void Bad() { throw EInvalidGraphic(SInvalidDIB); }

struct TIconEntry {
  uint16_t Planes, BitCount;
  uint32_t Offset;
};

// An icon or cursor file checked as far as the image headers: a count of at
// least one, every entry's 40-byte header inside the file.
class TIconFile {
 public:
  // The 6-byte header holds the type at offset 2 and the count at 4, then count 16-byte entries;
  // in each, offsets 4 and 6 hold planes and bit count, which cursor files use for the hot spot,
  // and offset 12 the image position.
  explicit TIconFile(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
    if (data.size() < 6) Bad();
    type = IcoU16(data.data() + 2);
    count = IcoU16(data.data() + 4);
    if (count == 0 || data.size() < 6 + 16 * size_t{count}) Bad();
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data.data() + 6 + 16 * i;
      TIconEntry entry{IcoU16(e + 4), IcoU16(e + 6), IcoU32(e + 12)};
      // The offset is checked against the size before subtracting, so the 40-byte test cannot
      // wrap.
      if (entry.Offset > data.size() || data.size() - entry.Offset < 40) Bad();
      const uint8_t* hdr = data.data() + entry.Offset;
      // PNG-compressed images and other header sizes are not read.
      if (IcoU32(hdr) != 40) Bad();
      entries.push_back(entry);
    }
  }
  const uint8_t* Header(int32_t index) const { return data.data() + entries[static_cast<size_t>(index)].Offset; }

  std::vector<uint8_t> data;
  uint16_t type = 0;
  uint16_t count = 0;
  std::vector<TIconEntry> entries;
};

// AND rows are 1 bit per pixel padded to 32 bits: width 20 gives 4 bytes, width 33 gives 8.
inline uint32_t AndRowBytes(int32_t width) { return ((static_cast<uint32_t>(width) + 31) / 32) * 4; }

}  // namespace

// Only "ico", with or without a leading dot and compared after AnsiLowerCaseAscii, counts as an
// icon; any other extension, the empty one included, counts as a cursor.
bool IsCursorExtension(const std::string& ext) {
  std::string e = ext;
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  return AnsiLowerCaseAscii(e) != "ico";
}

void ReadIconImage(TDIBSurface& surface, TStream& stream, int32_t index, TPoint& hotSpot, bool& is32Bit,
                   bool keepMask, int32_t& transparent) {
  // The stream is read to its end and the directory checked before the index.
  TIconFile file(ReadRestOfStream(stream));
  if (index < 0 || index >= file.count) Bad();
  const TIconEntry& entry = file.entries[static_cast<size_t>(index)];
  if (file.type == 2) hotSpot = TPoint{entry.Planes, entry.BitCount};
  const uint8_t* hdr = file.Header(index);
  int32_t width = static_cast<int32_t>(IcoU32(hdr + 4));
  // The stored height covers the colour image and the AND mask, so the picture is half of it.
  int32_t height = static_cast<int32_t>(IcoU32(hdr + 8)) / 2;
  int32_t bits = IcoU16(hdr + 14);
  uint32_t compression = IcoU32(hdr + 16);
  uint32_t clrUsed = IcoU32(hdr + 32);
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || clrUsed > 256) Bad();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Bad();
  // Sizes are computed in 64 bits, where a 32-bit row of 65535 pixels times 65535 rows still fits.
  uint64_t rowBytes = ((uint64_t(bits) * uint64_t(width) + 31) / 32) * 4;
  uint64_t imageSize = rowBytes * uint64_t(height);
  uint32_t masks = compression == BI_BITFIELDS ? 12 : 0;
  // Without a colour count, depths up to 8 bits carry a full table, e.g. 4 << 8 = 1024 bytes for
  // 256 entries; deeper images carry none.
  uint32_t table = clrUsed ? clrUsed * 4 : (bits < 9 ? 4u << bits : 0);
  uint64_t andSize = uint64_t(AndRowBytes(width)) * uint64_t(height);
  uint64_t need = 40 + masks + table + imageSize + andSize;
  // The image data and the AND rows must both fit after the entry's offset.
  if (need > file.data.size() - entry.Offset) throw EReadError("Stream read error");

  // The image as a BMP file of half the stored height.
  std::vector<uint8_t> bmp(14 + 40 + masks + table + imageSize);
  bmp[0] = 'B';
  bmp[1] = 'M';
  IcoStore32(bmp.data() + 2, static_cast<uint32_t>(bmp.size()));
  // The pixels start after the 14-byte file header, the 40-byte info header, the masks and the
  // table; the copied header gets the halved height and an image size without the AND mask.
  IcoStore32(bmp.data() + 10, 54 + masks + table);
  std::memcpy(bmp.data() + 14, hdr, 40);
  IcoStore32(bmp.data() + 14 + 8, static_cast<uint32_t>(height));
  IcoStore32(bmp.data() + 14 + 20, static_cast<uint32_t>(imageSize));
  std::memcpy(bmp.data() + 54, hdr + 40, masks + table + imageSize);
  TBorrowedMemoryStream bmpStream(bmp.data(), bmp.size());
  surface.LoadFromStream(bmpStream);
  is32Bit = bits == 32;
  // A loaded size different from the header's is rejected.
  if (surface.GetWidth() != width || surface.GetHeight() != height) Bad();

  const uint8_t* andMask = hdr + 40 + masks + table + imageSize;
  uint32_t andRow = AndRowBytes(width);
  // Rows of the AND mask run bottom-up, as the picture's.
  auto andBit = [&](int32_t x, int32_t y) {
    // Row y of the top-down surface is stored row height-1-y of the mask.
    const uint8_t* row = andMask + size_t(height - 1 - y) * andRow;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
  };
  surface.CreateMask();
  TDIBSurface& mask = *surface.GetMask();
  if (bits == 32) {
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* s = surface.GetScanLineReadOnly(y);
      uint8_t* m = mask.GetScanLine(y);
      // At 32 bits the mask takes each pixel's alpha byte unless its AND bit marks it transparent;
      // the surface then drops to 24 bits and no key colour is returned.
      for (int32_t x = 0; x < width; ++x) m[x] = andBit(x, y) ? 0 : s[4 * x + 3];
    }
    surface.SetBitCount(24);
    transparent = -1;
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* m = mask.GetScanLine(y);
    // A set AND bit means transparent, mask 0; other pixels are opaque, 255.
    for (int32_t x = 0; x < width; ++x) m[x] = andBit(x, y) ? 0 : 255;
  }
  // With keepMask, or at 1 bit, the mask stays on the surface and transparent returns -1.
  if (keepMask || bits == 1) {
    transparent = -1;
    return;
  }
  // Otherwise transparent comes in as a colour, red in its low byte, and goes out as the value
  // painted over every masked pixel: a spare palette index set to that colour, the packed pixel
  // above 8 bits, or else the nearest existing index.
  TColor colour = transparent;
  uint8_t r = static_cast<uint8_t>(colour), g = static_cast<uint8_t>(colour >> 8), b = static_cast<uint8_t>(colour >> 16);
  int32_t value = surface.FindUnusedIndex();
  if (value >= 0) {
    surface.ColorTable()[static_cast<size_t>(value)] = RGBQuadOf(r, g, b);
    surface.UpdatePalette();
  } else if (surface.GetBitCount() > 8) {
    value = static_cast<int32_t>(surface.PackPixel(r, g, b));
  } else {
    value = static_cast<int32_t>(surface.NearestIndex(r, g, b));
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* m = mask.GetScanLineReadOnly(y);
    for (int32_t x = 0; x < width; ++x)
      if (m[x] == 0) surface.SetPixel(x, y, static_cast<uint32_t>(value));
  }
  // The mask is dropped once its pixels carry the key value.
  surface.FreeMask();
  transparent = value;
}

void SelectIconImage(TDIBSurface& surface, TStream& stream, bool isCursor, TSaveOption& options,
                     bool wantAlpha, int32_t& transparent, bool askIcon) {
  // Two bytes are peeked and the position restored, so either loader reads from the start.
  int64_t start = stream.GetPosition();
  uint8_t magic[2] = {};
  size_t got = stream.Read(magic, 2);
  stream.SetPosition(start);
  if (got == 2 && magic[0] == 'B' && magic[1] == 'M') {
    surface.LoadFromStream(stream);
    transparent = -1;
    return;
  }
  TIconFile file(ReadRestOfStream(stream));
  int32_t index = 0;
  if (file.count > 1 && askIcon && GetIconChooser()) {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < file.count; ++i) {
      const uint8_t* hdr = file.Header(i);
      char row[80];
      // A chooser row shows the 1-based number in three digits, the width, the half height and the
      // bit depth; answers out of range are clamped to a valid index.
      std::snprintf(row, sizeof row, "%.3d : %d x %d  %d bpp", i + 1, static_cast<int>(IcoU32(hdr + 4)),
                    static_cast<int>(IcoU32(hdr + 8)) / 2, static_cast<int>(IcoU16(hdr + 14)));
      rows.push_back(row);
    }
    index = std::clamp(GetIconChooser()(rows), 0, file.count - 1);
  }
  (void)isCursor;
  bool is32 = false;
  // The original stream has been read to its end, so the buffered bytes are read again through a
  // borrowed stream; wantAlpha serves as keepMask.
  TBorrowedMemoryStream again(file.data.data(), file.data.size());
  ReadIconImage(surface, again, index, options.HotSpot, is32, wantAlpha, transparent);
  options.IconIndex = index;
}

void WriteIcon(TDIBSurface& surface, TStream& stream, bool isCursor, TPoint hotSpot, bool iconAlpha,
               TDIBSurface* mask, int32_t transparent) {
  int32_t w = surface.GetWidth(), h = surface.GetHeight();
  int32_t depth = surface.GetBitCount();
  TDIBSurface out;
  // out is an 8-bit opacity image, starting fully opaque at 255, later turned into the AND rows.
  out.ColorTable() = GreyColorTable();
  out.SetSize(w, h, 8);
  out.FillRect(out.GetBoundsRect(), 255);
  TDIBSurface work;
  work.CopyFrom(surface);
  // 15-, 16- and 32-bit surfaces are written from a 24-bit copy; wd follows the copy's depth.
  if (depth == 15 || depth == 16 || depth == 32) work.SetBitCount(24);
  int32_t wd = work.GetBitCount();
  if (transparent < 0 && mask) {
    // Only the overlap of mask and surface is copied; pixels outside it stay opaque.
    for (int32_t y = 0; y < std::min(h, mask->GetHeight()); ++y)
      std::memcpy(out.GetScanLine(y), mask->GetScanLineReadOnly(y), static_cast<size_t>(std::min(w, mask->GetWidth())));
    if (!iconAlpha) {
      uint32_t value = 0;
      // Masked pixels (below 128) are painted black: a spare palette index set to black, the
      // nearest index to black, or pixel value 0 above 8 bits.
      if (wd <= 8) {
        int32_t unused = work.FindUnusedIndex();
        if (unused >= 0) {
          work.ColorTable()[static_cast<size_t>(unused)] = RGBQUAD{0, 0, 0, 0};
          work.UpdatePalette();
          value = static_cast<uint32_t>(unused);
        } else {
          value = work.NearestIndex(0, 0, 0);
        }
      }
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* m = out.GetScanLineReadOnly(y);
        for (int32_t x = 0; x < w; ++x)
          if (m[x] < 128) work.SetPixel(x, y, value);
      }
    } else {
      // With alpha the copy becomes 32 bits, the mask goes into the fourth byte and fully
      // transparent pixels are zeroed.
      work.SetBitCount(32);
      wd = 32;
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* m = out.GetScanLineReadOnly(y);
        uint8_t* p = work.GetScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
          if (m[x] == 0) std::memset(p + 4 * x, 0, 4);
          p[4 * x + 3] = m[x];
        }
      }
    }
  } else if (transparent >= 0) {
    // Key-coloured pixels become transparent in out; above 8 bits they are also set to 0, while at
    // 8 bits and below the key's table entry is turned black when it exists.
    if (wd > 8) {
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* m = out.GetScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
          bool key = work.GetPixel(x, y) == static_cast<uint32_t>(transparent);
          if (key) work.SetPixel(x, y, 0);
          m[x] = key ? 0 : 255;
        }
      }
    } else {
      if (transparent < (1 << wd)) {
        work.ColorTable()[static_cast<size_t>(transparent)] = RGBQUAD{0, 0, 0, 0};
        work.UpdatePalette();
      }
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* m = out.GetScanLine(y);
        for (int32_t x = 0; x < w; ++x) m[x] = work.GetPixel(x, y) == static_cast<uint32_t>(transparent) ? 0 : 255;
      }
    }
  }
  work.FreeMask();
  TMemoryStream bmp;
  static_cast<TDIB&>(work).SaveToStream(bmp);
  uint32_t andRow = AndRowBytes(w);
  uint32_t xorRow = static_cast<uint32_t>(work.GetWidthBytes());
  uint8_t* info = bmp.Memory() + 14;
  // The saved BMP header is patched for the icon format: doubled height and an image size that
  // includes the AND rows.
  IcoStore32(info + 8, static_cast<uint32_t>(2 * h));
  IcoStore32(info + 20, xorRow * static_cast<uint32_t>(h) + andRow * static_cast<uint32_t>(h));

  uint8_t dir[22] = {};
  IcoStore16(dir + 2, isCursor ? 2 : 1);
  IcoStore16(dir + 4, 1);
  uint8_t* e = dir + 6;
  // Width and height take one byte each, so 256 is written as 0; the colour count is only set
  // below 8 bits and uses the original surface depth.
  e[0] = static_cast<uint8_t>(w);
  e[1] = static_cast<uint8_t>(h);
  e[2] = static_cast<uint8_t>(depth < 8 ? 1u << depth : 0);
  // Icons store 0 planes and the bit count; cursors store the hot spot in the same two words.
  IcoStore16(e + 4, isCursor ? static_cast<uint32_t>(hotSpot.X) : 0);
  IcoStore16(e + 6, isCursor ? static_cast<uint32_t>(hotSpot.Y) : static_cast<uint32_t>(work.GetStoredBitCount()));
  // The entry's size counts the BMP without its 14-byte file header plus the AND rows, and the
  // image starts right after the 22-byte directory of one entry.
  IcoStore32(e + 8, static_cast<uint32_t>(bmp.GetSize() - 14) + static_cast<uint32_t>(h) * andRow);
  IcoStore32(e + 12, 22);
  stream.WriteBuffer(dir, sizeof dir);
  stream.WriteBuffer(bmp.Memory() + 14, static_cast<size_t>(bmp.GetSize() - 14));
  std::vector<uint8_t> andRows(size_t(andRow) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* m = out.GetScanLineReadOnly(y);
    uint8_t* row = andRows.data() + size_t(h - 1 - y) * andRow;
    for (int32_t x = 0; x < w; ++x) {
      // A 32-bit image marks only fully transparent pixels, leaving the rest to alpha; other
      // depths mark pixels below 128. Rows are written bottom-up.
      bool set = wd == 32 ? m[x] == 0 : m[x] < 128;
      if (set) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  stream.WriteBuffer(andRows.data(), andRows.size());
}

}  // namespace vesk
