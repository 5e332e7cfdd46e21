/*
 * Reads and writes TGA files wholly in memory. ReadTGA takes the rest of the stream, checks the
 * header, trims the pixel data at the footer's offsets, fills the colour table, takes the colour
 * key from the extension area, decodes raw or run-length pixels into the surface, undoes the
 * stored orientation and can move a 32-bit alpha byte into the mask. WriteTGA assembles header,
 * colour map, pixels (TPxList groups equal values into packets when compressing), an optional
 * extension area with the key colour, and the footer in one buffer written at once.
 */
#include "imaging/tgafile.h"

#include <algorithm>
#include <cstring>

#include "imaging/dibsfc.h"
#include "platform/streams.h"

namespace vesk {

namespace {

// Footer signature, followed in the file by '.' and a NUL.
constexpr char kSignature[] = "TRUEVISION-XFILE";
constexpr size_t kHeaderSize = 18;
// Size of the TGA 2.0 extension area; the key colour sits at byte 470 of it.
constexpr size_t kExtensionSize = 495;
constexpr size_t kKeyColorOffset = 470;

// Little-endian reads and appends, the byte order of every TGA field.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFFu);
  Put16(v, x >> 16);
}

[[noreturn]] void ShortRead() { throw EReadError("Stream read error"); }

// 5-5-5 with the spare top bit to 5-6-5; withGreenLow copies the 5-bit
// green's low bit into the new one.
inline uint32_t To565(uint32_t v, bool withGreenLow) {
  // Red moves from bits 10-14 to 11-15 and green from 5-9 to 6-10, leaving bit 5 clear. Example:
  // white 0x7FFF becomes 0xFFDF, or 0xFFFF when withGreenLow copies the set low green bit.
  uint32_t p = ((v & 0x7C00u) << 1) | ((v & 0x3E0u) << 1) | (v & 31u);
  if (withGreenLow && (v & 0x20u)) p |= 0x20u;
  return p;
}

// 15-bit pixels take two bytes; depths below 8 give 0, which the run-length size check refuses.
inline int32_t TgaPixelBytes(int32_t depth) { return depth == 15 ? 2 : depth / 8; }

}  // namespace

// ---- run list ----

void TPxList::AddRun(uint32_t value) {
  // Starts a new run of one pixel; only the newest run can be extended.
  counts_.push_back(1);
  current_ = value;
  closed_ = false;
}

void TPxList::ExtendRun() {
  if (counts_.empty()) return;
  // A run closes at 128, so MatchesRun fails and the next equal pixel starts a new run, keeping
  // every run within one packet.
  if (++counts_.back() >= 128) closed_ = true;
}

bool TPxList::MatchesRun(uint32_t value) const { return !counts_.empty() && !closed_ && current_ == value; }

bool TPxList::NextPacket(bool& isRun, int32_t& count) {
  if (cursor_ >= counts_.size()) return false;
  // Single-pixel runs are gathered into one raw packet of up to 128, stopping at the first longer
  // run; longer runs become run packets. Example: counts 1, 1, 5 give a raw packet of 2, then a
  // run of 5.
  if (counts_[cursor_] < 2) {
    isRun = false;
    count = 0;
    while (cursor_ < counts_.size() && counts_[cursor_] == 1 && count < 128) {
      ++count;
      ++cursor_;
    }
    return true;
  }
  isRun = true;
  count = counts_[cursor_++];
  return true;
}

// ---- reading ----

void ReadTGA(TDIBSurface& surface, TStream& stream, int32_t& transparent, TSaveOption& options,
             bool wantAlpha) {
  transparent = -1;
  std::vector<uint8_t> file = ReadRestOfStream(stream);
  if (file.size() < kHeaderSize) ShortRead();
  const uint8_t* h = file.data();
  uint8_t idLength = h[0], mapType = h[1], imageType = h[2];
  uint16_t mapFirst = U16(h + 3), mapLength = U16(h + 5);
  uint8_t mapEntryBits = h[7];
  int32_t width = U16(h + 12), height = U16(h + 14);
  int32_t depth = h[16];
  uint8_t descriptor = h[17];
  // Only colour-mapped, true-colour and greyscale types, raw (1-3) or run-length (9-11), are read;
  // any other type returns with the surface untouched.
  if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 && imageType != 10 &&
      imageType != 11)
    return;

  // Footer: offsets are trusted only where they lie inside the file.
  size_t dataEnd = file.size();
  const uint8_t* extension = nullptr;
  size_t last = file.size();
  while (last > 0 && file[last - 1] == 0) --last;
  if (last >= 1 + 16 + 8 && file[last - 1] == '.' &&
      std::memcmp(file.data() + last - 17, kSignature, 16) == 0) {
    uint32_t extOffset = U32(file.data() + last - 25), devOffset = U32(file.data() + last - 21);
    size_t footerStart = last - 25;
    // The pixel data ends where the next area starts: the developer area when its offset is valid,
    // else the extension area, else the footer.
    if (devOffset >= kHeaderSize && devOffset <= footerStart)
      dataEnd = devOffset;
    else if (extOffset >= kHeaderSize && extOffset <= footerStart)
      dataEnd = extOffset;
    else
      dataEnd = footerStart;
    // The extension area is used only when all 495 bytes lie before the footer; transparent then
    // holds 0 until the key colour is read.
    if (extOffset >= kHeaderSize && extOffset + kExtensionSize <= footerStart) {
      extension = file.data() + extOffset;
      transparent = 0;
    }
  }

  size_t pos = kHeaderSize + idLength;
  size_t mapBytes = mapType != 0 ? size_t{mapLength} * ((mapEntryBits + 7u) / 8u) : 0;
  if (pos + mapBytes > dataEnd) ShortRead();
  bool rle = imageType >= 9;
  int32_t pixelBytes = TgaPixelBytes(depth);
  if (width > 0 && height > 0) {
    // A picture the data cannot fill is not allocated.
    size_t data = dataEnd - pos - mapBytes;
    uint64_t pixels = uint64_t(width) * uint64_t(height);
    // Sizes are checked before SetSize allocates: raw data must hold every row in full, and each
    // run-length byte yields at most 128 pixels, so 1000 x 1000 pixels need at least 7813 data
    // bytes; run-length pictures below 8 bits per pixel are refused.
    if (!rle && uint64_t((int64_t{width} * (depth == 15 ? 16 : depth) + 7) >> 3) * uint64_t(height) > data) ShortRead();
    if (rle && (pixelBytes < 1 || pixels > uint64_t(data) * 128)) ShortRead();
  }
  surface.SetSize(width, height, depth);
  // A zero width or height leaves the surface empty, and nothing more is read.
  if (surface.GetEmpty()) return;

  // Colour map: entries from the first index up, as far as index 255.
  if (mapType != 0 && mapBytes != 0) {
    const uint8_t* m = file.data() + pos;
    size_t entryBytes = (mapEntryBits + 7u) / 8u;
    // Entries that would land above index 255 are dropped.
    for (uint32_t i = 0; i < mapLength && mapFirst + i < 256; ++i, m += entryBytes) {
      RGBQUAD& q = surface.ColorTable()[mapFirst + i];
      if (mapEntryBits == 16) {
        uint32_t v = U16(m);
        // Each 5-bit channel moves to the top of a byte; when its lowest bit is set the three bits
        // below are filled with ones, so 31 becomes 255 and 30 becomes 240.
        uint32_t r = (v & 0x7C00u) >> 7, g = (v & 0x3E0u) >> 2, b = (v & 31u) * 8;
        if (r & 8) r |= 7;
        if (g & 8) g |= 7;
        if (b & 8) b |= 7;
        q = RGBQuadOf(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
      } else if (mapEntryBits == 24 || mapEntryBits == 32) {
        // 24- and 32-bit entries are stored blue, green, red, then any alpha.
        q = RGBQuadOf(m[2], m[1], m[0]);
      }
      // Other entry sizes (15 bits among them) are stepped over.
    }
    surface.UpdatePalette();
  }
  pos += mapBytes;

  if (extension) {
    const uint8_t* key = extension + kKeyColorOffset;  // alpha, red, green, blue
    uint8_t r = key[1], g = key[2], b = key[3];
    // The key needs the colour table loaded above, since at 8 bits or fewer it is the nearest
    // palette index; deeper pictures take the packed pixel value.
    transparent = static_cast<int32_t>(surface.GetBitCount() > 8 ? surface.MakePixel(r, g, b) : surface.NearestIndex(r, g, b));
  }

  // Bits per row rounded up to whole bytes, 15-bit pixels counting as 16; file rows carry no
  // padding.
  int32_t rowBytes = static_cast<int32_t>((int64_t{width} * (depth == 15 ? 16 : depth) + 7) >> 3);
  if (!rle) {
    for (int32_t y = 0; y < height; ++y, pos += static_cast<size_t>(rowBytes)) {
      uint8_t* row = surface.GetScanLine(y);
      const uint8_t* src = file.data() + pos;
      if (depth == 16) {
        for (int32_t x = 0; x < width; ++x) {
          uint32_t v = To565(U16(src + 2 * x), true);
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
      } else {
        // Other depths are copied byte for byte as the file stores them.
        std::memcpy(row, src, static_cast<size_t>(rowBytes));
      }
    }
  } else {
    options.TgaRle = 1;
    size_t total = size_t(width) * size_t(height);
    std::vector<uint8_t> pixels(total * static_cast<size_t>(pixelBytes));
    size_t done = 0;
    const size_t pb = static_cast<size_t>(pixelBytes);
    // Stops at the end of the data as at the end of the picture.
    while (done < total && pos < dataEnd) {
      uint8_t c = file[pos++];
      // Headers below 128 start a raw packet of header + 1 pixels, the rest a run of header - 127
      // copies; counts are cut at the picture's end. Example: 131 is a run of 4, 2 is three raw
      // pixels.
      size_t count = std::min<size_t>(c < 128 ? c + 1u : c - 127u, total - done);
      if (c < 128) {
        // Only whole pixels left before the data end are copied; a cut packet ends decoding and
        // the remaining pixels stay 0.
        size_t avail = (dataEnd - pos) / pb;
        size_t n = std::min(count, avail);
        std::memcpy(pixels.data() + done * pb, file.data() + pos, n * pb);
        pos += (c + 1u) * pb;
        done += n;
        if (n < count) break;
      } else {
        if (dataEnd - pos < pb) break;
        for (size_t i = 0; i < count; ++i) std::memcpy(pixels.data() + (done + i) * pb, file.data() + pos, pb);
        pos += pb;
        done += count;
      }
    }
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = surface.GetScanLine(y);
      const uint8_t* src = pixels.data() + size_t(y) * size_t(width) * pb;
      if (depth == 16) {
        for (int32_t x = 0; x < width; ++x) {
          uint32_t v = To565(U16(src + 2 * x), false);
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
      } else {
        std::memcpy(row, src, size_t(width) * pb);
      }
    }
  }

  // Bit 4 set means columns stored right to left and bit 5 clear means rows stored bottom up; each
  // is undone by a flip, and 0x20 needs none.
  uint8_t orientation = descriptor & 0x30;
  if (orientation == 0x10 || orientation == 0x30) surface.FlipHorizontal();
  if (orientation == 0x00 || orientation == 0x10) surface.FlipVertical();

  // Done after the flips so the mask lines up with the picture; the alpha byte is copied before
  // SetBitCount(24) drops it.
  if (wantAlpha && surface.GetStoredBitCount() == 32) {
    surface.CreateMask();
    TDIBSurface& mask = *surface.GetMask();
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* s = surface.GetScanLineReadOnly(y);
      uint8_t* m = mask.GetScanLine(y);
      for (int32_t x = 0; x < width; ++x) m[x] = s[4 * x + 3];
    }
    surface.SetBitCount(24);
    options.TgaAlpha = 1;
  }
}

// ---- writing ----

void WriteTGA(TDIBSurface& surface, TStream& stream, int32_t transparent, bool rle, TDIBSurface* mask) {
  int32_t depth = surface.GetBitCount();
  int32_t w = surface.GetWidth(), h = surface.GetHeight();
  TDIBSurface copy;
  TDIBSurface* work = &surface;
  // A mask is written as the alpha byte of a 32-bit copy; pixels it does not reach get 255.
  if (mask) {
    copy.SetSize(w, h, 32);
    copy.BitBlt(0, 0, w, h, surface, 0, 0);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* d = copy.GetScanLine(y);
      const uint8_t* m = y < mask->GetHeight() ? mask->GetScanLineReadOnly(y) : nullptr;
      for (int32_t x = 0; x < w; ++x) d[4 * x + 3] = m && x < mask->GetWidth() ? m[x] : 255;
    }
    work = &copy;
  } else if (depth <= 4) {
    copy.ColorTable() = surface.ColorTable();
    copy.SetSize(w, h, 8);
    copy.UpdatePalette();
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) copy.SetPixel(x, y, surface.GetPixel(x, y));
    work = &copy;
  }
  int32_t workDepth = work->GetBitCount();
  int32_t stored = work->GetStoredBitCount();
  std::vector<uint8_t> out;
  out.push_back(0);
  // Header fields in order: ID length, colour map type, image type (9 or 10 when run-length),
  // first map index, map length, map entry size of 24 bits, x and y origin, width, height, pixel
  // depth and descriptor.
  out.push_back(depth <= 8 ? 1 : 0);
  uint8_t type = workDepth <= 8 ? 1 : 2;
  out.push_back(static_cast<uint8_t>(rle ? type + 8 : type));
  Put16(out, 0);
  // An 8-bit picture gets a full 256-entry map, written as blue, green, red.
  uint32_t mapLength = workDepth < 9 ? (1u << workDepth) : 0;
  Put16(out, mapLength);
  out.push_back(24);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(w));
  Put16(out, static_cast<uint32_t>(h));
  out.push_back(static_cast<uint8_t>(stored));
  // 0x20 marks a top-left origin, so rows go out from y 0 and the reader flips nothing back.
  out.push_back(0x20);
  for (uint32_t i = 0; i < mapLength; ++i) {
    const RGBQUAD& q = work->ColorTable()[i];
    out.push_back(q.rgbBlue);
    out.push_back(q.rgbGreen);
    out.push_back(q.rgbRed);
  }
  const int32_t pb = stored / 8;
  // One pixel's bytes as the file stores them (5-6-5 goes out as 5-5-5).
  auto pixelAt = [&](const uint8_t* row, int32_t x) -> uint32_t {
    uint32_t v = 0;
    std::memcpy(&v, row + static_cast<ptrdiff_t>(x) * pb, static_cast<size_t>(pb));
    // 5-6-5 goes back to 5-5-5 by dropping green's low bit: 0xFFFF becomes 0x7FFF.
    if (workDepth == 16) v = (v & 31u) | ((v & 0x7C0u) >> 1) | ((v & 0xF800u) >> 1);
    return v;
  };
  auto putPixel = [&](uint32_t v) {
    for (int32_t i = 0; i < pb; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  if (!rle) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = work->GetScanLineReadOnly(y);
      for (int32_t x = 0; x < w; ++x) putPixel(pixelAt(row, x));
    }
  } else {
    // Rows are taken one by one: their padding is no pixel.
    TPxList runs;
    std::vector<uint32_t> values;
    values.reserve(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = work->GetScanLineReadOnly(y);
      for (int32_t x = 0; x < w; ++x) {
        uint32_t v = pixelAt(row, x);
        values.push_back(v);
        // Runs continue across row ends, so one packet can carry on from one row into the next.
        if (runs.MatchesRun(v))
          runs.ExtendRun();
        else
          runs.AddRun(v);
      }
    }
    runs.ResetCursor();
    bool isRun;
    int32_t count;
    size_t at = 0;
    while (runs.NextPacket(isRun, count)) {
      if (isRun) {
        // Run headers are 128 + count - 1 and raw headers count - 1; at moves through values by
        // each packet's count so raw packets emit the right pixels.
        out.push_back(static_cast<uint8_t>(127 + count));
        putPixel(values[at]);
      } else {
        out.push_back(static_cast<uint8_t>(count - 1));
        for (int32_t i = 0; i < count; ++i) putPixel(values[at + static_cast<size_t>(i)]);
      }
      at += static_cast<size_t>(count);
    }
  }
  uint32_t extOffset = 0;
  // The extension area is written only without a mask and with a key of 0 or more; otherwise the
  // footer's extension offset stays 0.
  if (!mask && transparent >= 0) {
    extOffset = static_cast<uint32_t>(out.size());
    size_t at = out.size();
    out.resize(at + kExtensionSize, 0);
    // The area's first two bytes give its own size, 495, little-endian; the rest stays zero apart
    // from the key.
    out[at] = static_cast<uint8_t>(kExtensionSize);
    out[at + 1] = static_cast<uint8_t>(kExtensionSize >> 8);
    uint32_t r = 0, g = 0, b = 0;
    if (surface.GetBitCount() == 32) {
      // Unpacked as at 24 bits, so that no key byte is left unset.
      r = (static_cast<uint32_t>(transparent) >> 16) & 255u;
      g = (static_cast<uint32_t>(transparent) >> 8) & 255u;
      b = static_cast<uint32_t>(transparent) & 255u;
    } else {
      surface.UnpackPixelRaw(static_cast<uint32_t>(transparent), r, g, b);
    }
    out[at + kKeyColorOffset] = 0;  // alpha
    out[at + kKeyColorOffset + 1] = static_cast<uint8_t>(r);
    out[at + kKeyColorOffset + 2] = static_cast<uint8_t>(g);
    out[at + kKeyColorOffset + 3] = static_cast<uint8_t>(b);
  }
  // Footer: extension offset, developer offset 0, the signature, '.' and a NUL; the whole file
  // then goes out in one write.
  Put32(out, extOffset);
  Put32(out, 0);
  out.insert(out.end(), kSignature, kSignature + 16);
  out.push_back('.');
  out.push_back(0);
  stream.WriteBuffer(out.data(), out.size());
}

}  // namespace vesk
