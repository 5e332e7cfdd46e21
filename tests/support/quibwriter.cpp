/*
 * Builds layered animation files byte by byte for tests: WriteQuib emits the binary layout and
 * WriteQuibX the XML-headed variant, each walking the spec's frames and then each frame's layers
 * in order. Pixel and mask rows pass through one Encoder per file, which either packs whole rows
 * or cuts the picture into blocks and remembers every block it wrote, so that later equal blocks
 * can be written as references. The header version (headerVersion, or version when that is
 * negative) decides which optional layer and frame fields appear, while the binary file's own
 * header layout follows version.
 */
#include "support/quibwriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <tuple>

#include "support/deflate.h"
#include "support/jpegwriter.h"

namespace vesk::test {

namespace {

// Little-endian, low byte first: 0x01020304 is written as 04 03 02 01, and -1 becomes four 0xFF
// bytes.
void PutInt(std::string& out, int32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * k)));
}
// A 4-byte length, then the characters with no terminator; an empty string is just four zero
// bytes.
void PutStr(std::string& out, const std::string& s) {
  PutInt(out, static_cast<int32_t>(s.size()));
  out += s;
}
void PutBytes(std::string& out, const std::string& bytes) {
  PutInt(out, static_cast<int32_t>(bytes.size()));
  out += bytes;
}

// Unpadded bytes for w pixels of bits each, rounded up to whole bytes: 5 pixels at 4 bits give (20
// + 7) / 8 = 3.
int32_t BlockRowBytes(int32_t w, int32_t bits) { return (w * bits + 7) / 8; }

// One block's rows as stored: (w x bits + 7) div 8 bytes per row taken from
// byte (column x block stride) of each picture row.
std::string BlockBytes(const std::vector<uint8_t>& rows, int32_t rowBytes, int32_t at, int32_t y, int32_t w,
                       int32_t h, int32_t bits) {
  std::string out;
  int32_t n = BlockRowBytes(w, bits);
  // Narrow blocks of 1- and 4-bit pictures may lie past the row: zeros.
  for (int32_t i = 0; i < h; ++i)
    for (int32_t k = 0; k < n; ++k)
      out.push_back(at + k < rowBytes ? static_cast<char>(rows[static_cast<size_t>(y + i) * rowBytes + at + k]) : '\0');
  return out;
}

// Holds one file's block-coding state, so a single Encoder must serve the whole file: references
// can only point at blocks it has already seen.
struct Encoder {
  const QuibFileSpec& spec;
  // Stored block contents of each (frame, layer, mask) picture, by block index.
  std::map<std::tuple<int32_t, int32_t, bool>, std::vector<std::string>> blocks;

  // Whole padded rows, zlib-packed unless the spec asks for stored rows; used below header version
  // 103.
  std::string Rows(const std::vector<uint8_t>& rows) const {
    std::string raw(rows.begin(), rows.end());
    return spec.storedRows ? raw : Compress(raw);
  }

  // With block coding the result is a table of two 4-byte values per block, in row-major block
  // order, followed by the contents of only the blocks marked -1, and the whole is zlib-packed
  // when compType is 0. Pairs mean (-1, 0) stored here, (-2, k) equal to block k of this picture,
  // and (fr, layer) equal to the block at the same index in frame fr.
  std::string Blocks(const std::vector<uint8_t>& rows, int32_t frame, int32_t layer, bool mask,
                     const QuibFrameSpec& f) {
    // Masks are always 8-bit rows, whatever the frame's bit count.
    const int32_t bits = mask ? 8 : f.bitCount;
    const int32_t bw = spec.blockWidth, bh = spec.blockHeight;
    const int32_t rowBytes = RowBytes(f.width, bits);
    std::string data;
    // A zero or negative block size turns block coding off: the padded rows go out whole, still
    // packed when compType is 0.
    if (bw <= 0 || bh <= 0) {
      data.assign(rows.begin(), rows.end());
    } else {
      // Counts round up, so edge blocks are smaller: 70 x 40 pixels with 32 x 32 blocks give 3
      // columns and 2 bands, the last column 6 pixels wide and the last band 8 rows high.
      const int32_t cols = (f.width + bw - 1) / bw, bands = (f.height + bh - 1) / bh;
      std::string table, stored;
      std::vector<std::string>& mine = blocks[{frame, layer, mask}];
      // Byte step between block columns within a row; 96 for 32-pixel blocks at 24 bits.
      const int32_t stride = BlockRowBytes(bw, bits);
      for (int32_t by = 0; by < bands; ++by)
        for (int32_t bx = 0; bx < cols; ++bx) {
          const int32_t w = std::min(bw, f.width - bx * bw), h = std::min(bh, f.height - by * bh);
          std::string block = BlockBytes(rows, rowBytes, bx * stride, by * bh, w, h, bits);
          int32_t a = -1, b = 0;
          const int32_t index = static_cast<int32_t>(mine.size());
          // References are only tried at 8 bits and more; 1- and 4-bit blocks are always stored.
          if (spec.shareBlocks && bits >= 8) {
            // An earlier block's size is recomputed from its index (column k % cols, band k /
            // cols), so only blocks of the same size match; the first equal one wins.
            for (int32_t k = 0; k < index && a == -1; ++k) {
              const int32_t kw = std::min(bw, f.width - (k % cols) * bw);
              const int32_t kh = std::min(bh, f.height - (k / cols) * bh);
              if (kw == w && kh == h && mine[static_cast<size_t>(k)] == block) {
                a = -2;
                b = k;
              }
            }
            // Tried only when nothing in this picture matched, and only against frames of the same
            // size and bit count whose same (layer, mask) picture has a block at this index; the
            // earliest such frame wins.
            for (int32_t fr = 0; fr < frame && a == -1; ++fr) {
              auto it = blocks.find({fr, layer, mask});
              const QuibFrameSpec& of = spec.frames[static_cast<size_t>(fr)];
              if (it != blocks.end() && of.width == f.width && of.height == f.height &&
                  of.bitCount == f.bitCount && it->second.size() > static_cast<size_t>(index) &&
                  it->second[static_cast<size_t>(index)] == block) {
                a = fr;
                b = layer;
              }
            }
          }
          // Every block is remembered, referenced or not, so list positions stay equal to block
          // indexes for later lookups.
          mine.push_back(block);
          PutInt(table, a);
          PutInt(table, b);
          if (a == -1) stored += block;
        }
      data = table + stored;
    }
    // Any compType other than 0 leaves the data unpacked.
    return spec.compType == 0 ? Compress(data) : data;
  }
};

}  // namespace

// Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits need 30 bytes and take ((240 +
// 31) / 32) x 4 = 32.
int32_t RowBytes(int32_t width, int32_t bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// Starts from zeroed bytes, so padding stays zero, then sets every pixel.
std::vector<uint8_t> SolidRows(int32_t width, int32_t height, int32_t bitCount, uint32_t value) {
  std::vector<uint8_t> rows(static_cast<size_t>(RowBytes(width, bitCount)) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) PutPixel(rows, width, bitCount, x, y, value);
  return rows;
}

// Nothing here checks x, y or the size of rows; the caller keeps them within the picture.
void PutPixel(std::vector<uint8_t>& rows, int32_t width, int32_t bitCount, int32_t x, int32_t y, uint32_t value) {
  uint8_t* row = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(RowBytes(width, bitCount));
  switch (bitCount) {
    case 1: {
      // 1-bit pixels fill each byte from its high bit: x = 0 is bit 0x80 of byte 0, x = 9 is bit
      // 0x40 of byte 1.
      uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
      row[x >> 3] = static_cast<uint8_t>((value & 1u) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
      break;
    }
    case 4: {
      // 4-bit pixels: even x in the high nibble, odd x in the low one; the other nibble is kept.
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0u) | (value & 15u)) : static_cast<uint8_t>((b & 0x0Fu) | ((value & 15u) << 4));
      break;
    }
    case 8: row[x] = static_cast<uint8_t>(value); break;
    // The wider cases copy the first 2, 3 or 4 bytes of value as held in memory, which on a
    // little-endian host are its low bytes, so 24-bit 0x00RRGGBB lands as blue, green, red.
    case 16: std::memcpy(row + 2 * x, &value, 2); break;
    case 24: std::memcpy(row + 3 * x, &value, 3); break;
    case 32: std::memcpy(row + 4 * x, &value, 4); break;
    default: throw std::invalid_argument("bit count");
  }
}

std::string WriteQuib(const QuibFileSpec& spec, std::vector<std::string>* layerData) {
  const int32_t version = spec.version;
  const int32_t hv = spec.headerVersion >= 0 ? spec.headerVersion : version;
  std::string out;
  // Version 0 writes no magic; otherwise 7 characters, Quib plus version % 1000 as three digits,
  // so 105 gives Quib105. The buffer's eighth byte only takes the terminator.
  if (version > 0) {
    char magic[8];
    std::snprintf(magic, sizeof magic, "Quib%03d", version % 1000);
    out.append(magic, 7);
  }
  // Before 103 the header is just the frame count and a zero byte, with the background colour
  // added from 102.
  if (version < 103) {
    PutInt(out, static_cast<int32_t>(spec.frames.size()));
    out.push_back('\0');
    if (version >= 102) PutInt(out, spec.bgColor);
  } else {
    const QuibFrameSpec* first = spec.frames.empty() ? nullptr : &spec.frames.front();
    std::string header;
    // Header version, the first frame's width, height and bit count (zeros with no frames) and
    // frame count, then four bytes of which the third is compType, background colour, block width
    // and height, notFillBG, a fixed 6 and two zeros: exactly 40 bytes.
    PutInt(header, hv);
    PutInt(header, first ? first->width : 0);
    PutInt(header, first ? first->height : 0);
    PutInt(header, first ? first->bitCount : 0);
    PutInt(header, static_cast<int32_t>(spec.frames.size()));
    header.push_back('\0');
    header.push_back('\0');
    header.push_back(static_cast<char>(spec.compType));
    header.push_back('\0');
    PutInt(header, spec.bgColor);
    PutInt(header, spec.blockWidth);
    PutInt(header, spec.blockHeight);
    header.push_back(spec.notFillBG ? '\1' : '\0');
    header.push_back('\6');
    header.append(2, '\0');
    // headerLength cuts the header short or pads it with zeros; a negative length is stored as
    // given with an empty header.
    header.resize(static_cast<size_t>(std::max(spec.headerLength, 0)), '\0');
    PutInt(out, spec.headerLength);
    out += header;
  }

  Encoder enc{spec, {}};
  for (size_t fi = 0; fi < spec.frames.size(); ++fi) {
    const QuibFrameSpec& f = spec.frames[fi];
    PutStr(out, f.name);
    PutInt(out, f.transColor);
    PutInt(out, f.delay);
    out.push_back(static_cast<char>(f.disposal));
    PutInt(out, 0);
    PutInt(out, static_cast<int32_t>(f.layers.size()));
    PutInt(out, f.width);
    PutInt(out, f.height);
    PutInt(out, f.bitCount);
    // Frames of up to 8 bits carry 2^bitCount raw 4-byte RGBQUAD entries; those past the given
    // palette are grey (i, i, i).
    if (f.bitCount < 9) {
      for (int32_t i = 0; i < (1 << f.bitCount); ++i) {
        RGBQUAD q{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
        if (static_cast<size_t>(i) < f.palette.size()) q = f.palette[static_cast<size_t>(i)];
        out.append(reinterpret_cast<const char*>(&q), 4);
      }
    }
    // The size each layer's pixels must have; an empty pixel vector stands for this many zero
    // bytes.
    const size_t pictureBytes = static_cast<size_t>(RowBytes(f.width, f.bitCount)) * static_cast<size_t>(f.height);
    for (size_t li = 0; li < f.layers.size(); ++li) {
      const QuibLayerSpec& l = f.layers[li];
      out.append(8, '\0');
      out.push_back(l.visible ? '\1' : '\0');
      PutInt(out, l.transColor);
      PutInt(out, l.alpha);
      // From here the layer record depends on hv: alphaOn from 101, masks from 100, block coding
      // from 103.
      if (hv >= 101) out.push_back(l.alphaOn ? '\1' : '\0');
      PutStr(out, l.name);
      std::vector<uint8_t> pixels = l.pixels.empty() ? std::vector<uint8_t>(pictureBytes) : l.pixels;
      if (pixels.size() != pictureBytes) throw std::invalid_argument("layer pixels");
      const int32_t fi32 = static_cast<int32_t>(fi), li32 = static_cast<int32_t>(li);
      std::string data = hv >= 103 ? enc.Blocks(pixels, fi32, li32, false, f) : enc.Rows(pixels);
      if (layerData) layerData->push_back(data);
      PutBytes(out, data);
      if (hv >= 100) {
        // A zero length marks a layer without a mask.
        if (l.mask.empty()) {
          PutInt(out, 0);
        } else {
          if (l.mask.size() != static_cast<size_t>(RowBytes(f.width, 8)) * static_cast<size_t>(f.height))
            throw std::invalid_argument("layer mask");
          std::string maskData = hv >= 103 ? enc.Blocks(l.mask, fi32, li32, true, f) : enc.Rows(l.mask);
          if (layerData) layerData->push_back(maskData);
          PutBytes(out, maskData);
        }
      }
    }
    // From 104 each frame ends with two rectangle lists, each a count followed by left, top, right
    // and bottom per rectangle.
    if (hv >= 104) {
      for (const std::vector<TRect>* list : {&f.rectsA, &f.rectsB}) {
        PutInt(out, static_cast<int32_t>(list->size()));
        for (const TRect& r : *list) {
          PutInt(out, r.Left);
          PutInt(out, r.Top);
          PutInt(out, r.Right);
          PutInt(out, r.Bottom);
        }
      }
    }
  }
  return out;
}

namespace {

// Escapes the characters that could break a double-quoted attribute value; other bytes pass
// through unchanged.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

void Attr(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"" + Escaped(value) + "\"";
}
// Every integer field, including the uint8_t disposal and compType, passes through here and
// appears as a decimal number rather than a character.
void Attr(std::string& out, const char* name, int64_t value) { Attr(out, name, std::to_string(value)); }

}  // namespace

// magic is copied without a length, the packed XML gets a 4-byte length, and the pixel data is
// appended as is, since each picture in it already carries its own length.
std::string PackQuibX(const std::string& magic, const std::string& xml, const std::string& pixelData) {
  std::string out = magic;
  std::string packed = Compress(xml);
  PutBytes(out, packed);
  return out + pixelData;
}

std::string WriteQuibX(const QuibFileSpec& spec, const std::string& magic, std::vector<std::string>* layerData,
                       std::string* xmlHeader) {
  // Unlike the binary layout, every attribute is written whatever the version, and no rectangle
  // lists are written.
  const int32_t hv = spec.headerVersion >= 0 ? spec.headerVersion : spec.version;
  const QuibFrameSpec* first = spec.frames.empty() ? nullptr : &spec.frames.front();
  std::string xml = "<Quib";
  Attr(xml, "Version", hv);
  Attr(xml, "Width", first ? first->width : 0);
  Attr(xml, "Height", first ? first->height : 0);
  Attr(xml, "Bpp", first ? first->bitCount : 0);
  Attr(xml, "Count", static_cast<int64_t>(spec.frames.size()));
  Attr(xml, "SyncPal", 0);
  Attr(xml, "CompType", spec.compType);
  Attr(xml, "CompLevel", 6);
  Attr(xml, "BGColor", spec.bgColor);
  Attr(xml, "BlockWidth", spec.blockWidth);
  Attr(xml, "BlockHeight", spec.blockHeight);
  Attr(xml, "NotFillBG", spec.notFillBG ? 1 : 0);
  xml += ">\r\n";

  std::string pixels;
  Encoder enc{spec, {}};
  for (size_t fi = 0; fi < spec.frames.size(); ++fi) {
    const QuibFrameSpec& f = spec.frames[fi];
    xml += "<Frame";
    Attr(xml, "Name", f.name);
    Attr(xml, "TransColor", f.transColor);
    Attr(xml, "Delay", f.delay);
    Attr(xml, "Disposal", f.disposal);
    xml += ">\r\n<Layers";
    Attr(xml, "Count", static_cast<int64_t>(f.layers.size()));
    Attr(xml, "Width", f.width);
    Attr(xml, "Height", f.height);
    Attr(xml, "Bpp", f.bitCount);
    xml += ">\r\n";
    // One run of six hex digits per entry, blue then green then red: a 1-bit frame with no palette
    // gives 000000010101.
    if (f.bitCount < 9) {
      xml += "<RGB>";
      for (int32_t i = 0; i < (1 << f.bitCount); ++i) {
        RGBQUAD q{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
        if (static_cast<size_t>(i) < f.palette.size()) q = f.palette[static_cast<size_t>(i)];
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", q.rgbBlue, q.rgbGreen, q.rgbRed);
        xml += hex;
      }
      xml += "</RGB>\r\n";
    }
    const size_t pictureBytes = static_cast<size_t>(RowBytes(f.width, f.bitCount)) * static_cast<size_t>(f.height);
    for (size_t li = 0; li < f.layers.size(); ++li) {
      const QuibLayerSpec& l = f.layers[li];
      xml += "<Layer";
      Attr(xml, "Visible", l.visible ? 1 : 0);
      Attr(xml, "TransColor", l.transColor);
      Attr(xml, "Alpha", l.alpha);
      Attr(xml, "AlphaOn", l.alphaOn ? 1 : 0);
      Attr(xml, "Name", l.name);
      xml += "/>\r\n";
      std::vector<uint8_t> rows = l.pixels.empty() ? std::vector<uint8_t>(pictureBytes) : l.pixels;
      if (rows.size() != pictureBytes) throw std::invalid_argument("layer pixels");
      const int32_t fi32 = static_cast<int32_t>(fi), li32 = static_cast<int32_t>(li);
      // compType 2 encodes each picture with EncodeJpeg and bypasses the Encoder, so these
      // pictures neither use blocks nor become reference targets.
      std::string data = spec.compType == 2 ? EncodeJpeg(rows, f.width, f.height, f.bitCount, spec.jpegQuality)
                         : hv >= 103        ? enc.Blocks(rows, fi32, li32, false, f)
                                            : enc.Rows(rows);
      if (layerData) layerData->push_back(data);
      PutBytes(pixels, data);
      if (hv >= 100) {
        if (l.mask.empty()) {
          PutInt(pixels, 0);
        } else {
          if (l.mask.size() != static_cast<size_t>(RowBytes(f.width, 8)) * static_cast<size_t>(f.height))
            throw std::invalid_argument("layer mask");
          std::string raw(l.mask.begin(), l.mask.end());
          // With JPEG pictures the mask is zlib-packed whole rows instead.
          std::string maskData = spec.compType == 2 ? Compress(raw)
                                 : hv >= 103        ? enc.Blocks(l.mask, fi32, li32, true, f)
                                                    : enc.Rows(l.mask);
          if (layerData) layerData->push_back(maskData);
          PutBytes(pixels, maskData);
        }
      }
    }
    xml += "</Layers>\r\n</Frame>\r\n";
  }
  xml += "</Quib>\r\n";
  // The unpacked text, so tests can check attributes without unpacking the file.
  if (xmlHeader) *xmlHeader = xml;
  return PackQuibX(magic, xml, pixels);
}

}  // namespace vesk::test
