/*
 * Writes test pictures in several file formats from one PictureSpec, a row-major list of
 * 0x00RRGGBB pixels. BmpFile and PngFile draw it into a TDIB and save it through the project's
 * writers. OneFrameQuib packs it as one layer of a layered animation. WithWrongZlibCheck flips one
 * bit of the zlib check in a PNG's last IDAT chunk and refreshes that chunk's CRC. Bmp16MediaRgb
 * gives the widened colour of a banded 16-bit picture.
 */
#include "support/picturefiles.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "formats/rudedi.h"
#include "imaging/dib.h"
#include "platform/streams.h"
#include "support/quibwriter.h"

namespace vesk::test {

namespace {

std::string Bytes(TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// Swaps red and blue: 0x112233 becomes 0x332211.
TColor ColourOf(uint32_t rgb) { return static_cast<TColor>((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF)); }

void Fill24(TDIB& dib, const PictureSpec& spec) {
  dib.SetSize(spec.width, spec.height, 24);
  for (int32_t y = 0; y < spec.height; ++y)
    for (int32_t x = 0; x < spec.width; ++x)
      dib.SetCanvasPixel(x, y, ColourOf(spec.rgb[static_cast<size_t>(y * spec.width + x)]));
}

}  // namespace

PictureSpec PictureSpec::Pattern(int32_t width, int32_t height, uint32_t seed, bool grey) {
  PictureSpec spec{width, height, {}};
  for (int32_t i = 0; i < width * height; ++i) {
    // Each pixel takes bits 8 to 31 of seed plus i times a fixed odd step; grey repeats the low
    // byte in all three channels.
    const uint32_t v = (seed + static_cast<uint32_t>(i) * 0x9E3779B1u) >> 8 & 0xFFFFFF;
    spec.rgb.push_back(grey ? (v & 0xFF) * 0x010101u : v);
  }
  return spec;
}

std::string BmpFile(const PictureSpec& spec) {
  TDIB dib;
  Fill24(dib, spec);
  TMemoryStream s;
  dib.SaveToStream(s);
  return Bytes(s);
}

std::string PngFile(const PictureSpec& spec, PngKind kind) {
  TDIB dib;
  if (kind == PngKind::Palette) {
    std::vector<uint32_t> colours;
    // Colours get palette indices in order of first appearance, and each pixel is written as its
    // colour's index.
    for (uint32_t c : spec.rgb)
      if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    for (size_t i = 0; i < colours.size() && i < 256; ++i)
      dib.ColorTable()[i] = RGBQUAD{static_cast<uint8_t>(colours[i]), static_cast<uint8_t>(colours[i] >> 8),
                                    static_cast<uint8_t>(colours[i] >> 16), 0};
    dib.SetSize(spec.width, spec.height, 8);
    for (int32_t y = 0; y < spec.height; ++y)
      for (int32_t x = 0; x < spec.width; ++x) {
        const uint32_t c = spec.rgb[static_cast<size_t>(y * spec.width + x)];
        dib.SetPixel(x, y, static_cast<uint32_t>(std::find(colours.begin(), colours.end(), c) - colours.begin()));
      }
  } else {
    Fill24(dib, spec);
  }
  TRUDEDI png;
  png.UseCurrentTime = 0;
  png.Assign(dib);
  png.Greyscale = kind == PngKind::Grey;
  if (kind == PngKind::RgbAlpha) {
    png.HasAlpha = 1;
    TDIB& alpha = png.AlphaBitmap();
    alpha.ColorTable() = GreyColorTable();
    alpha.SetSize(spec.width, spec.height, 8);
    for (int32_t y = 0; y < spec.height; ++y)
      for (int32_t x = 0; x < spec.width; ++x) alpha.SetPixel(x, y, static_cast<uint32_t>(y * spec.width + x) * 37 & 0xFF);
  }
  TMemoryStream s;
  png.SaveToStream(s);
  return Bytes(s);
}

std::string OneFrameQuib(const PictureSpec& spec) {
  QuibFrameSpec frame;
  frame.width = spec.width;
  frame.height = spec.height;
  frame.bitCount = 24;
  frame.delay = 1;
  QuibLayerSpec layer;
  layer.pixels = SolidRows(spec.width, spec.height, 24, 0);
  for (int32_t y = 0; y < spec.height; ++y)
    for (int32_t x = 0; x < spec.width; ++x)
      PutPixel(layer.pixels, spec.width, 24, x, y, spec.rgb[static_cast<size_t>(y * spec.width + x)]);
  frame.layers.push_back(layer);
  QuibFileSpec file;
  file.frames.push_back(frame);
  return WriteQuib(file);
}

std::string WithWrongZlibCheck(std::string png) {
  auto be32 = [&png](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(png[at + i]);
    return v;
  };
  size_t last = 0;
  // Walks the chunks after the 8-byte signature, each 12 bytes of length, type and CRC plus its
  // data. It keeps the last IDAT long enough to hold the 4-byte check.
  for (size_t at = 8; at + 12 <= png.size(); at += 12 + size_t{be32(at)})
    if (png.compare(at + 4, 4, "IDAT") == 0 && be32(at) >= 4 && at + 12 + be32(at) <= png.size()) last = at;
  if (last == 0) throw std::invalid_argument("no IDAT chunk holds a zlib check");
  const size_t length = be32(last);
  png[last + 8 + length - 1] ^= 1;  // the check's last byte
  // The chunk CRC covers type and data, so it is recomputed over length + 4 bytes and stored
  // big-endian after the data.
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(png.data() + last + 4), static_cast<uInt>(length + 4)));
  for (size_t i = 0; i < 4; ++i) png[last + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

// Repeats the top bits: 5-bit 31 gives 248 | 7 = 255, and 6-bit 63 gives 252 | 3 = 255.
uint32_t WidenChannel(uint32_t v, int32_t bits) { return bits == 5 ? v << 3 | v >> 2 : v << 2 | v >> 4; }

uint32_t Bmp16MediaRgb(int32_t x, int32_t y, int32_t greenBits) {
  const int32_t band = y / 4;
  // Bands of four rows are red, green, blue, then all three. Red and blue drop greenBits - 5 low
  // bits of x, so with 6 green bits x = 40 gives red 20 and green 40.
  const uint32_t v = static_cast<uint32_t>(x) >> (greenBits - 5);
  const uint32_t r = band == 0 || band == 3 ? v : 0, b = band == 2 || band == 3 ? v : 0;
  const uint32_t g = band == 1 || band == 3 ? static_cast<uint32_t>(x) : 0;
  return WidenChannel(r, 5) << 16 | WidenChannel(g, greenBits) << 8 | WidenChannel(b, 5);
}

}  // namespace vesk::test
