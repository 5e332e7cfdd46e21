/*
 * Converts top-down DIB bitmaps between depths of 1, 4, 8, 16, 24 and 32 bits. TFastDIB owns one
 * zero-filled block with a row pointer per line. SetSize builds these through SetInfo, which also
 * derives the pitch, the 16-bit channel shifts and the bitfield masks kept in the first three
 * colour-table entries. TColorReader turns any source pixel into 0x00RRGGBB, and the plain
 * conversions, the box-cut quantiser and the grey ramp all read through it; Serpentine carries the
 * error diffusion for both dithering paths. QuantizeFastDIB picks one of these per pair of depths,
 * using temporary bitmaps where a step cannot read the source depth itself, and every conversion
 * returns without writing unless both bitmaps already have the same width and height.
 */
#include "imaging/fastdib.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/exceptions.h"
#include "platform/screen.h"

namespace vesk {

namespace {

constexpr const char* kNoMemory = "Can not alloc memory";

// Index into a 32x64x32 grid of 5-6-5 cells, red major, after dropping low bits: r*2048 + g*32 +
// b, so white (255, 255, 255) lands in cell 31*2048 + 63*32 + 31 = 65535.
inline uint32_t Cell565(uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) * 2048u + (g >> 2) * 32u + (b >> 3); }

inline int32_t PixelBytes(int32_t bits) { return bits / 8; }

// Reads colours of any depth as r, g, b bytes; 16-bit pixels expand
// without bit replication.
class TColorReader {
 public:
  // For 16-bit sources a 65536-entry table is built once per reader, moving each channel's bits
  // through Shifts to the top of a byte; in 5-6-5, white 0xFFFF becomes 0xF8FCF8.
  explicit TColorReader(const TFastDIB& s) : s_(s), bits_(s.BitCount()) {
    if (bits_ == 16) {
      expand_.resize(65536);
      uint32_t bs = s.Shifts[0], gs = s.Shifts[1], gp = s.Shifts[2], rs = s.Shifts[3], rp = s.Shifts[4];
      for (uint32_t p = 0; p < 65536; ++p) {
        uint32_t b = (p << bs) & 255u, g = ((p >> gp) << gs) & 255u, r = ((p >> rp) << rs) & 255u;
        expand_[p] = (r << 16) | (g << 8) | b;
      }
    }
  }
  // 0x00RRGGBB.
  uint32_t Read(const uint8_t* row, int32_t x) const {
    // Paletted depths look up the colour table, taking the most significant bit first at 1 bit and
    // the high nibble first at 4 bits; 24- and 32-bit pixels are stored blue, green, red with the
    // fourth byte ignored, and unknown depths read as black.
    switch (bits_) {
      case 1: return Quad(s_.ColourTable[(row[x >> 3] >> (7 - (x & 7))) & 1]);
      case 4: return Quad(s_.ColourTable[(x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4)]);
      case 8: return Quad(s_.ColourTable[row[x]]);
      // 16-bit pixels are little-endian words.
      case 16: return expand_[uint32_t{row[2 * x]} | (uint32_t{row[2 * x + 1]} << 8)];
      case 24: return Bgr(row + 3 * x);
      case 32: return Bgr(row + 4 * x);
      default: return 0;
    }
  }

 private:
  static uint32_t Quad(const RGBQUAD& q) { return (uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) | q.rgbBlue; }
  static uint32_t Bgr(const uint8_t* p) { return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]; }
  const TFastDIB& s_;
  int32_t bits_;
  std::vector<uint32_t> expand_;
};

// Inverse of the reader's packing: low byte to blue, next to green, third to red, reserved zero.
inline RGBQUAD QuadOf(uint32_t rgb) {
  return RGBQUAD{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16), 0};
}

// Depths other than 8 and 4 are treated as 1 bit; nibble and bit writes keep the neighbours in the
// same byte, and at 1 bit any nonzero v sets the bit.
inline void SetIndex(uint8_t* row, int32_t x, int32_t bits, uint32_t v) {
  if (bits == 8) {
    row[x] = static_cast<uint8_t>(v);
  } else if (bits == 4) {
    uint8_t& b = row[x >> 1];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 15)) : static_cast<uint8_t>((b & 0x0F) | ((v & 15) << 4));
  } else {
    uint8_t& b = row[x >> 3];
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    b = v ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
  }
}

inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Depths are not compared here; each caller checks them itself.
bool SameSize(const TFastDIB& a, const TFastDIB& b) { return a.Width() == b.Width() && a.AbsHeight == b.AbsHeight; }

// Serpentine Floyd-Steinberg over C channels kept x16 in two row buffers
// with one entry of margin at each end. load(y, buf) fills entries 1..w;
// pick(x, y, value, chosen) maps the clamped values and writes the pixel.
template <int C, class Load, class Pick>
void Serpentine(int32_t w, int32_t h, int32_t maxValue, Load load, Pick pick) {
  // Each buffer holds w+2 pixels so diffusion past either edge lands in a margin entry that is
  // never read as a pixel. Values are kept sixteen times larger so the 7/3/5/1 weights, which sum
  // to 16, need no division until a pixel is read.
  std::vector<int32_t> a((static_cast<size_t>(w) + 2) * C), b(a.size());
  int32_t* cur = a.data();
  int32_t* next = b.data();
  load(0, cur);
  int32_t value[C], chosen[C];
  for (int32_t y = 0; y < h; ++y) {
    // The next row is loaded before any error is pushed into it, so load overwrites the values
    // left from two rows back rather than the new error.
    if (y + 1 < h) load(y + 1, next);
    // Even rows run left to right and odd rows right to left; d mirrors the neighbour offsets so
    // the 7/16 share always goes to the next pixel in scan order.
    int32_t d = (y & 1) ? -1 : 1;
    for (int32_t i = 0; i < w; ++i) {
      int32_t x = d > 0 ? i : w - 1 - i;
      int32_t* p = cur + (x + 1) * C;
      for (int c = 0; c < C; ++c) {
        // Accumulated values are divided back by 16 and clamped, e.g. a stored 4200 reads as 262
        // and becomes 255 when maxValue is 255.
        value[c] = std::clamp(p[c] / 16, 0, maxValue);
        p[c] = value[c];
      }
      pick(x, y, value, chosen);
      for (int c = 0; c < C; ++c) {
        // E.g. value 205 shown as 208 leaves -3, adding -21 to the next pixel and -9, -15 and -3
        // to the row below.
        int32_t e = value[c] - chosen[c];
        if (e == 0) continue;
        cur[(x + 1 + d) * C + c] += 7 * e;
        next[(x + 1 - d) * C + c] += 3 * e;
        next[(x + 1) * C + c] += 5 * e;
        next[(x + 1 + d) * C + c] += e;
      }
    }
    std::swap(cur, next);
  }
}

// Exact palette of the distinct colours in order of first appearance, up
// to limit entries; later colours take the last index.
void ExactPalette(TFastDIB& dest, TFastDIB& source, int32_t limit) {
  TColorReader reader(source);
  // seen is a bit set over all 2^24 colours (2^21 bytes); index maps each seen colour to its
  // palette entry and takes 16 MB per call.
  std::vector<uint8_t> seen(1u << 21);
  std::vector<uint8_t> index(1u << 24);
  int32_t count = 0;
  int32_t w = source.Width(), h = source.AbsHeight;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = source.Row(y);
    uint8_t* d = dest.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t c = reader.Read(s, x);
      uint8_t bit = static_cast<uint8_t>(1u << (c & 7));
      if (!(seen[c >> 3] & bit)) {
        seen[c >> 3] |= bit;
        // With limit 16, the seventeenth distinct colour and all later ones get index 15 and show
        // as the sixteenth colour found.
        if (count < limit) {
          dest.ColourTable[count] = QuadOf(c);
          index[c] = static_cast<uint8_t>(count++);
        } else {
          index[c] = static_cast<uint8_t>(limit - 1);
        }
      }
      // Pixels are written as they are scanned, so each colour's index is fixed when it is first
      // met.
      SetIndex(d, x, dest.BitCount(), index[c]);
    }
  }
}

// Indexes of a paletted source into a paletted destination, each index cut
// to the destination's last entry.
void CopyIndexes(TFastDIB& dest, TFastDIB& source) {
  // Only the shorter of the two tables is copied: 1 to 8 bits copies two entries and leaves the
  // other 254 as they were; 8 to 4 bits copies sixteen.
  int32_t n = std::min(1 << source.BitCount(), 1 << dest.BitCount());
  std::memcpy(dest.ColourTable, source.ColourTable, sizeof(RGBQUAD) * static_cast<size_t>(n));
  // Indexes past the destination's table are clamped, not remapped, e.g. index 200 into 4 bits
  // becomes 15.
  uint32_t top = (1u << dest.BitCount()) - 1;
  for (int32_t y = 0; y < source.AbsHeight; ++y)
    for (int32_t x = 0; x < source.Width(); ++x)
      SetIndex(dest.Row(y), x, dest.BitCount(), std::min<uint32_t>(source.GetPixelIndex(y, x), top));
}

struct TBox {
  uint8_t Lo[3], Hi[3];  // red, green, blue in cell units
};

// Tightens a box to the bounding box of the occupied cells inside it; a box with no occupied cell
// is left unchanged.
void Shrink(TBox& box, const std::vector<uint8_t>& map) {
  uint8_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  bool any = false;
  for (uint32_t r = box.Lo[0]; r <= box.Hi[0]; ++r)
    for (uint32_t g = box.Lo[1]; g <= box.Hi[1]; ++g) {
      // Cells of one red/green pair are contiguous in blue, so line[b] walks blue.
      const uint8_t* line = map.data() + r * 2048u + g * 32u;
      for (uint32_t b = box.Lo[2]; b <= box.Hi[2]; ++b) {
        if (!line[b]) continue;
        any = true;
        uint8_t v[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        for (int c = 0; c < 3; ++c) {
          lo[c] = std::min(lo[c], v[c]);
          hi[c] = std::max(hi[c], v[c]);
        }
      }
    }
  if (!any) return;
  std::memcpy(box.Lo, lo, 3);
  std::memcpy(box.Hi, hi, 3);
}

// Grey levels 0..255 (and their palette indexes) of each source pixel.
std::vector<uint8_t> GreyLevels(TFastDIB& source, int32_t y, const uint8_t* third) {
  TColorReader reader(source);
  std::vector<uint8_t> out(static_cast<size_t>(source.Width()));
  const uint8_t* s = source.Row(y);
  for (int32_t x = 0; x < source.Width(); ++x) {
    uint32_t c = reader.Read(s, x);
    // The sum of the three channels, 0..765, is averaged through the caller's table third of t /
    // 3; e.g. (30, 60, 90) sums to 180 and gives 60.
    out[static_cast<size_t>(x)] = third[((c >> 16) & 255u) + ((c >> 8) & 255u) + (c & 255u)];
  }
  return out;
}

}  // namespace

int32_t Detect565() { return ScreenGreenBits() == 6 ? 565 : 555; }

// Sets the fixed header size and plane count so even an unsized bitmap carries them.
TFastDIB::TFastDIB() { Header.biSize = 40; Header.biPlanes = 1; }
TFastDIB::~TFastDIB() = default;

void TFastDIB::SetInfo(int32_t width, int32_t height, int32_t bitCount, int32_t format) {
  // Depth 0 takes the screen's depth; format 0 then takes the screen's 16-bit layout at 16 bits
  // and 888 otherwise, and negative sizes become 0.
  if (bitCount == 0) bitCount = ScreenBitsPerPixel();
  if (format == 0) format = bitCount == 16 ? Detect565() : 888;
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Rows are padded to 32 bits: 5 pixels at 24 bits give 120 bits, rounded to 128, a pitch of 16
  // and a Gap of 1 byte. The 64-bit products reject a pitch or total size above INT32_MAX before
  // anything is stored.
  int64_t pitch = ((int64_t{bitCount} * width + 31) & ~int64_t{31}) / 8;
  if (pitch > INT32_MAX || pitch * height > INT32_MAX) throw EOutOfMemory(kNoMemory);
  Pitch = static_cast<int32_t>(pitch);
  AbsHeight = height;
  Format = format;
  if (bitCount < 8)
    Gap = Pitch - width / (8 / bitCount);
  else if (bitCount == 8)
    Gap = Pitch - width;
  else
    Gap = Pitch - (bitCount / 8) * width;
  Header = BITMAPINFOHEADER{};
  Header.biSize = 40;
  Header.biWidth = width;
  // The negative height marks the rows as top-down, so row 0 is first in memory and Rows index
  // directly.
  Header.biHeight = -height;
  Header.biPlanes = 1;
  Header.biBitCount = static_cast<uint16_t>(bitCount);
  // BI_BITFIELDS at 16 and 32 bits tells readers of the header to take the three masks written
  // below as the colour layout.
  Header.biCompression = (bitCount == 16 || bitCount == 32) ? BI_BITFIELDS : BI_RGB;
  Header.biSizeImage = static_cast<uint32_t>(Pitch * AbsHeight);
  // The format's decimal digits give the channel widths, blue last: 565 gives r 5, g 6, b 5 and
  // Shifts {3, 2, 5, 3, 11}.
  uint32_t b = static_cast<uint32_t>(format % 10), g = static_cast<uint32_t>(format / 10 % 10),
           r = static_cast<uint32_t>(format / 100 % 10);
  Shifts = {static_cast<uint8_t>(8 - b), static_cast<uint8_t>(8 - g), static_cast<uint8_t>(b),
            static_cast<uint8_t>(8 - r), static_cast<uint8_t>(b + g)};
  if (bitCount == 16 || bitCount == 32) {
    uint32_t full = bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu, bits = static_cast<uint32_t>(bitCount);
    // Each mask is the run of ones above the previous channel's: at 16 bits 565 gives blue 0x001F,
    // green 0x07E0, red 0xF800; at 32 bits 888 gives 0xFF, 0xFF00, 0xFF0000.
    uint32_t blue = full >> (bits - b);
    uint32_t green = (full >> (bits - (b + g))) & ~blue;
    uint32_t red = (full >> (bits - (b + g + r))) & ~(blue | green);
    // The masks are stored byte for byte in table entries 0..2, where the mask getters read them
    // back.
    std::memcpy(&ColourTable[0], &red, 4);
    std::memcpy(&ColourTable[1], &green, 4);
    std::memcpy(&ColourTable[2], &blue, 4);
  }
}

uint32_t TFastDIB::RedMask() const { uint32_t v; std::memcpy(&v, &ColourTable[0], 4); return v; }
uint32_t TFastDIB::GreenMask() const { uint32_t v; std::memcpy(&v, &ColourTable[1], 4); return v; }
uint32_t TFastDIB::BlueMask() const { uint32_t v; std::memcpy(&v, &ColourTable[2], 4); return v; }

void TFastDIB::SetSize(int32_t width, int32_t height, int32_t bitCount, int32_t format) {
  // Reuse needs the same depth, width, height and format; since the stored values are the resolved
  // ones, a call with bit count 0 or format 0 never matches and always reallocates.
  if (Memory && Header.biBitCount == bitCount && Header.biWidth == width && AbsHeight == height &&
      Format == format)
    return;
  SetInfo(width, height, bitCount, format);
  // The old block goes before the new one is made.
  Memory.reset();
  Bits = nullptr;
  Rows.clear();
  size_t bytes = static_cast<size_t>(Pitch) * static_cast<size_t>(AbsHeight);
  // At least one byte is allocated so an empty bitmap still has non-null Bits; the () zero-fills
  // the pixels, and nothrow lets a failed allocation raise EOutOfMemory like an oversize request.
  Memory.reset(new (std::nothrow) uint8_t[bytes ? bytes : 1]());
  if (!Memory) throw EOutOfMemory(kNoMemory);
  Bits = Memory.get();
  Rows.resize(static_cast<size_t>(AbsHeight));
  for (int32_t i = 0; i < AbsHeight; ++i) Rows[static_cast<size_t>(i)] = Bits + static_cast<size_t>(i) * Pitch;
}

// Same bit and nibble order as SetIndex; depths above 8 give 0.
uint8_t TFastDIB::GetPixelIndex(int32_t row, int32_t column) const {
  const uint8_t* r = Rows[static_cast<size_t>(row)];
  switch (BitCount()) {
    case 1: return (r[column >> 3] >> (7 - (column & 7))) & 1;
    case 4: return (column & 1) ? (r[column >> 1] & 15) : (r[column >> 1] >> 4);
    case 8: return r[column];
    default: return 0;
  }
}

// Counts distinct pixel values actually present, except at 1 bit, where only the two table entries
// are compared: 2 if they differ, 0 if they are equal.
int32_t TFastDIB::CountColors() const {
  int32_t w = Width(), h = AbsHeight, bits = BitCount();
  int32_t n = 0;
  switch (bits) {
    case 1:
      return std::memcmp(&ColourTable[0], &ColourTable[1], sizeof(RGBQUAD)) != 0 ? 2 : 0;
    case 4:
    case 8: {
      bool seen[256] = {};
      // Every column, the last odd one included.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          uint8_t v = GetPixelIndex(y, x);
          if (!seen[v]) {
            seen[v] = true;
            ++n;
          }
        }
      return n;
    }
    case 16: {
      // 16-bit pixels are counted by raw word, so two words that expand to the same colour count
      // twice.
      std::vector<uint8_t> seen(65536);
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* r = Row(y);
        for (int32_t x = 0; x < w; ++x) {
          uint32_t v = r[2 * x] | (uint32_t{r[2 * x + 1]} << 8);
          if (!seen[v]) {
            seen[v] = 1;
            ++n;
          }
        }
      }
      return n;
    }
    case 24:
    case 32: {
      // 24- and 32-bit pixels use a 2^24-bit set over their first three bytes; the fourth byte of
      // a 32-bit pixel does not count.
      std::vector<uint8_t> seen(1u << 21);
      int32_t step = bits / 8;
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = Row(y);
        for (int32_t x = 0; x < w; ++x, p += step) {
          uint32_t v = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
          uint8_t bit = static_cast<uint8_t>(1u << (v & 7));
          if (!(seen[v >> 3] & bit)) {
            seen[v >> 3] |= bit;
            ++n;
          }
        }
      }
      return n;
    }
    default: return 0;
  }
}

// Entries are interpolated in 16.16 fixed point; e.g. entries 0..15 from black to white step by
// 255*65536/15 = 17*65536, giving 0, 17, ..., 255.
void TFastDIB::FillGradient(uint8_t first, uint8_t last, RGBQUAD start, RGBQUAD end) {
  if (last < first) return;
  int32_t span = last - first;
  uint8_t s[3] = {start.rgbBlue, start.rgbGreen, start.rgbRed};
  uint8_t e[3] = {end.rgbBlue, end.rgbGreen, end.rgbRed};
  int32_t step[3], acc[3];
  for (int c = 0; c < 3; ++c) {
    // One entry: no ramp to divide.
    step[c] = span > 0 ? (int32_t{e[c]} - s[c]) * 65536 / span : 0;
    acc[c] = int32_t{s[c]} * 65536;
  }
  // The index is int32_t so a last of 255 ends the loop instead of wrapping.
  for (int32_t i = first; i <= last; ++i) {
    // Bytes go in RGBQUAD's blue, green, red order, matching s and e; rgbReserved is left as it
    // was.
    uint8_t* q = reinterpret_cast<uint8_t*>(&ColourTable[i]);
    for (int c = 0; c < 3; ++c) {
      q[c] = static_cast<uint8_t>(acc[c] >> 16);
      acc[c] += step[c];
    }
  }
}

// ---- plain conversions ----

void ConvertTo8(TFastDIB& dest, TFastDIB& source) {
  // Paletted sources keep their indexes; deeper sources get an exact palette of up to 256
  // first-seen colours, and the same holds for 16 in ConvertTo4.
  if (!SameSize(dest, source) || dest.BitCount() != 8) return;
  if (source.BitCount() <= 8)
    CopyIndexes(dest, source);
  else
    ExactPalette(dest, source, 256);
}

void ConvertTo4(TFastDIB& dest, TFastDIB& source) {
  if (!SameSize(dest, source) || dest.BitCount() != 4) return;
  if (source.BitCount() <= 8)
    CopyIndexes(dest, source);
  else
    ExactPalette(dest, source, 16);
}

void ConvertTo1(TFastDIB& dest, TFastDIB& source) {
  if (!SameSize(dest, source) || dest.BitCount() != 1) return;
  TColorReader reader(source);
  // The first colour met becomes index 0 and the first different one index 1; every further colour
  // is written as 0, and with a one-colour source entry 1 becomes black.
  bool haveFirst = false, haveSecond = false;
  uint32_t first = 0, second = 0;
  for (int32_t y = 0; y < source.AbsHeight; ++y) {
    const uint8_t* s = source.Row(y);
    uint8_t* d = dest.Row(y);
    for (int32_t x = 0; x < source.Width(); ++x) {
      uint32_t c = reader.Read(s, x);
      if (!haveFirst) {
        haveFirst = true;
        first = c;
      } else if (!haveSecond && c != first) {
        haveSecond = true;
        second = c;
      }
      SetIndex(d, x, 1, haveSecond && c == second ? 1u : 0u);
    }
  }
  dest.ColourTable[0] = QuadOf(first);
  dest.ColourTable[1] = QuadOf(second);
}

void ConvertTo16(TFastDIB& dest, TFastDIB& source) {
  if (!SameSize(dest, source) || dest.BitCount() != 16) return;
  // Same depth and layout copy width*2 bytes per row, leaving the row padding untouched.
  if (source.BitCount() == 16 && source.Format == dest.Format) {
    for (int32_t y = 0; y < source.AbsHeight; ++y) std::memcpy(dest.Row(y), source.Row(y), static_cast<size_t>(dest.Width()) * 2);
    return;
  }
  // Per-channel tables place each 8-bit value in the word, e.g. red 200 in 565 is 200 >> 3 = 25,
  // shifted left by 11.
  uint32_t red[256], green[256], blue[256];
  for (uint32_t v = 0; v < 256; ++v) {
    red[v] = (v >> dest.Shifts[3]) << dest.Shifts[4];
    green[v] = (v >> dest.Shifts[1]) << dest.Shifts[2];
    blue[v] = v >> dest.Shifts[0];
  }
  TColorReader reader(source);
  for (int32_t y = 0; y < source.AbsHeight; ++y) {
    const uint8_t* s = source.Row(y);
    uint8_t* d = dest.Row(y);
    for (int32_t x = 0; x < source.Width(); ++x) {
      uint32_t c = reader.Read(s, x);
      Store16(d + 2 * x, blue[c & 255u] | green[(c >> 8) & 255u] | red[(c >> 16) & 255u]);
    }
  }
}

namespace {

void ConvertToTrue(TFastDIB& dest, TFastDIB& source, int32_t bits) {
  if (!SameSize(dest, source) || dest.BitCount() != bits) return;
  int32_t w = dest.Width();
  // Equal depths copy width times bytes per pixel per row; otherwise every pixel goes through the
  // reader.
  if (source.BitCount() == bits) {
    for (int32_t y = 0; y < source.AbsHeight; ++y)
      std::memcpy(dest.Row(y), source.Row(y), static_cast<size_t>(w) * PixelBytes(bits));
    return;
  }
  TColorReader reader(source);
  int32_t step = PixelBytes(bits);
  for (int32_t y = 0; y < source.AbsHeight; ++y) {
    const uint8_t* s = source.Row(y);
    uint8_t* d = dest.Row(y);
    // The fourth byte of a 32-bit destination keeps what it held.
    for (int32_t x = 0; x < w; ++x, d += step) {
      uint32_t c = reader.Read(s, x);
      d[0] = static_cast<uint8_t>(c);
      d[1] = static_cast<uint8_t>(c >> 8);
      d[2] = static_cast<uint8_t>(c >> 16);
    }
  }
}

}  // namespace

void ConvertTo24(TFastDIB& dest, TFastDIB& source) { ConvertToTrue(dest, source, 24); }
void ConvertTo32(TFastDIB& dest, TFastDIB& source) { ConvertToTrue(dest, source, 32); }

void DitherTo16(TFastDIB& dest, TFastDIB& source) {
  int32_t sb = source.BitCount();
  if (!SameSize(dest, source) || dest.BitCount() != 16 || (sb != 24 && sb != 32)) return;
  int32_t step = sb / 8;
  // width holds each channel's bit count (8 minus its right shift) and pos its position, in red,
  // green, blue order to match the buffer.
  uint32_t width[3] = {8u - dest.Shifts[3], 8u - dest.Shifts[1], 8u - dest.Shifts[0]};  // r, g, b
  uint32_t pos[3] = {dest.Shifts[4], dest.Shifts[2], 0};
  Serpentine<3>(
      dest.Width(), dest.AbsHeight, 255,
      [&](int32_t y, int32_t* buf) {
        const uint8_t* s = source.Row(y);
        for (int32_t x = 0; x < source.Width(); ++x, s += step) {
          buf[(x + 1) * 3 + 0] = s[2] * 16;
          buf[(x + 1) * 3 + 1] = s[1] * 16;
          buf[(x + 1) * 3 + 2] = s[0] * 16;
        }
      },
      [&](int32_t x, int32_t y, const int32_t* value, int32_t* chosen) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
          uint32_t b = width[c], drop = 8 - b;
          uint32_t v = static_cast<uint32_t>(value[c]);
          uint32_t level = v >> drop;
          // Rounds to the nearest level, halves up, without passing the top: with 5 bits, 205 has
          // level 25 and remainder 5, above 3, so level 26 and chosen 208; 255 stays at level 31
          // and chosen 248.
          if ((v & ((1u << drop) - 1)) > (1u << drop >> 1) - 1 && level < (1u << b) - 1) ++level;
          out |= level << pos[c];
          chosen[c] = static_cast<int32_t>(level << drop);
        }
        Store16(dest.Row(y) + 2 * x, out);
      });
}

// ---- box cut ----

void BoxCutQuantize(TFastDIB& dest, TFastDIB& source, uint8_t lastIndex, bool dither) {
  int32_t sb = source.BitCount();
  // Only 8-, 24- and 32-bit sources are read; BoxCutAny converts others first. Empty images leave
  // dest untouched.
  if (!SameSize(dest, source) || dest.BitCount() != 8 || (sb != 8 && sb != 24 && sb != 32)) return;
  int32_t w = source.Width(), h = source.AbsHeight;
  if (w == 0 || h == 0) return;
  TColorReader reader(source);
  // map first marks which 5-6-5 cells any source pixel falls in.
  std::vector<uint8_t> map(65536);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = source.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t c = reader.Read(s, x);
      map[Cell565((c >> 16) & 255u, (c >> 8) & 255u, c & 255u)] = 1;
    }
  }
  TBox boxes[256];
  // The first box spans the whole grid and is shrunk to the occupied cells.
  boxes[0] = TBox{{0, 0, 0}, {31, 63, 31}};
  Shrink(boxes[0], map);
  int32_t n = 0;
  // Tested before each split, so that lastIndex 0 leaves one box.
  while (n < lastIndex) {
    // best starts at 1, so only an extent of 2 or more is split; the widest extent over all boxes
    // and channels wins, the first box and channel on ties, and green extents count 64 cells, so
    // green beats red or blue of the same 8-bit spread.
    int32_t best = 1, which = -1, channel = 0;
    for (int32_t i = 0; i <= n; ++i)
      for (int c = 0; c < 3; ++c) {
        int32_t extent = boxes[i].Hi[c] - boxes[i].Lo[c];
        if (extent > best) {
          best = extent;
          which = i;
          channel = c;
        }
      }
    // With no box wide enough the loop stops with fewer than lastIndex+1 entries.
    if (which < 0) break;
    ++n;
    TBox& chosen = boxes[which];
    boxes[n] = chosen;
    // The box splits at its middle cell, the upper half going to the new box; shrinking both
    // halves keeps later extents measured on occupied cells only.
    uint8_t mid = static_cast<uint8_t>((chosen.Lo[channel] + chosen.Hi[channel]) >> 1);
    chosen.Hi[channel] = mid;
    boxes[n].Lo[channel] = static_cast<uint8_t>(mid + 1);
    Shrink(boxes[n], map);
    Shrink(chosen, map);
  }
  for (int32_t i = 0; i <= n; ++i) {
    const TBox& b = boxes[i];
    // Each entry is the box centre scaled back to 8 bits: a red box 10..12 gives (10+12)*4 = 88,
    // the centre 11 times 8; green uses *2 because its cells are 4 wide.
    dest.ColourTable[i] = RGBQUAD{static_cast<uint8_t>((b.Lo[2] + b.Hi[2]) * 4), static_cast<uint8_t>((b.Lo[1] + b.Hi[1]) * 2),
                                  static_cast<uint8_t>((b.Lo[0] + b.Hi[0]) * 4), 0};
  }
  // When dithering, 255 marks cells not yet tied to an entry, because diffused values can land in
  // cells no source pixel used; the boxes do not overlap, so each occupied cell then holds its own
  // box index.
  std::fill(map.begin(), map.end(), dither ? 255 : 0);
  for (int32_t i = 0; i <= n; ++i) {
    const TBox& b = boxes[i];
    for (uint32_t r = b.Lo[0]; r <= b.Hi[0]; ++r)
      for (uint32_t g = b.Lo[1]; g <= b.Hi[1]; ++g)
        std::memset(map.data() + r * 2048u + g * 32u + b.Lo[2], i, static_cast<size_t>(b.Hi[2] - b.Lo[2] + 1));
  }
  // Without dithering every source colour's cell lies in some box, so a direct lookup gives its
  // index.
  if (!dither) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = source.Row(y);
      uint8_t* d = dest.Row(y);
      for (int32_t x = 0; x < w; ++x) {
        uint32_t c = reader.Read(s, x);
        d[x] = map[Cell565((c >> 16) & 255u, (c >> 8) & 255u, c & 255u)];
      }
    }
    return;
  }
  Serpentine<3>(
      w, h, 255,
      [&](int32_t y, int32_t* buf) {
        const uint8_t* s = source.Row(y);
        for (int32_t x = 0; x < w; ++x) {
          uint32_t c = reader.Read(s, x);
          buf[(x + 1) * 3 + 0] = static_cast<int32_t>((c >> 16) & 255u) * 16;
          buf[(x + 1) * 3 + 1] = static_cast<int32_t>((c >> 8) & 255u) * 16;
          buf[(x + 1) * 3 + 2] = static_cast<int32_t>(c & 255u) * 16;
        }
      },
      [&](int32_t x, int32_t y, const int32_t* v, int32_t* chosen) {
        // Values here are already clamped to 0..255, so they go straight into Cell565; an
        // unassigned cell is resolved once by a nearest-entry search in squared RGB distance and
        // cached in map for later pixels.
        uint8_t& cell = map[Cell565(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]))];
        if (cell == 255) {
          int32_t bestD = 0x0FFFFFFF, best = 0;
          // Searching from n down with a strict < gives ties to the lower index.
          for (int32_t i = n; i >= 0; --i) {
            const RGBQUAD& q = dest.ColourTable[i];
            int32_t dr = v[0] - q.rgbRed, dg = v[1] - q.rgbGreen, db = v[2] - q.rgbBlue;
            int32_t dd = dr * dr + dg * dg + db * db;
            if (dd < bestD) {
              bestD = dd;
              best = i;
            }
          }
          cell = static_cast<uint8_t>(best);
        }
        dest.Row(y)[x] = cell;
        // The error is measured against the chosen entry's colour, not the cell's.
        const RGBQUAD& q = dest.ColourTable[cell];
        chosen[0] = q.rgbRed;
        chosen[1] = q.rgbGreen;
        chosen[2] = q.rgbBlue;
      });
}

// ---- grey ramp ----

void GreyRampQuantize(TFastDIB& dest, TFastDIB& source, uint8_t lastIndex, bool dither) {
  int32_t sb = source.BitCount();
  if (!SameSize(dest, source) || dest.BitCount() != 8 || (sb != 8 && sb != 24 && sb != 32)) return;
  // lastIndex+1 entries from black to white.
  dest.FillGradient(0, lastIndex, RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0});
  uint8_t third[768];
  for (int32_t t = 0; t < 768; ++t) third[t] = static_cast<uint8_t>(t / 3);
  uint8_t toIndex[256];
  // Grey v maps to floor((v+1)*lastIndex/256): with lastIndex 15, grey 127 gives 7; with 255 the
  // map is the identity and each entry equals its index, so dithering would find no error and is
  // skipped.
  for (uint32_t v = 0; v < 256; ++v) toIndex[v] = static_cast<uint8_t>(((v + 1) * lastIndex * 256u) >> 16);
  int32_t w = source.Width(), h = source.AbsHeight;
  if (!dither || lastIndex == 255) {
    for (int32_t y = 0; y < h; ++y) {
      std::vector<uint8_t> grey = GreyLevels(source, y, third);
      uint8_t* d = dest.Row(y);
      for (int32_t x = 0; x < w; ++x) d[x] = toIndex[grey[static_cast<size_t>(x)]];
    }
    return;
  }
  Serpentine<1>(
      w, h, 255,
      [&](int32_t y, int32_t* buf) {
        std::vector<uint8_t> grey = GreyLevels(source, y, third);
        // Single channel: entries 1..w with no stride.
        for (int32_t x = 0; x < w; ++x) buf[x + 1] = grey[static_cast<size_t>(x)] * 16;
      },
      [&](int32_t x, int32_t y, const int32_t* v, int32_t* chosen) {
        uint8_t index = toIndex[v[0]];
        dest.Row(y)[x] = index;
        // All three channels of a ramp entry are equal, so red gives the grey level.
        chosen[0] = dest.ColourTable[index].rgbRed;
      });
}

// ---- dispatch ----

namespace {

// An 8-bit box cut of any source, through a temporary where the quantiser
// cannot read the source itself.
void BoxCutAny(TFastDIB& dest8, TFastDIB& source, uint8_t lastIndex, bool dither) {
  int32_t sb = source.BitCount();
  if (sb == 8 || sb == 24 || sb == 32) {
    BoxCutQuantize(dest8, source, lastIndex, dither);
    return;
  }
  TFastDIB temp;
  if (sb == 16) {
    // 16-bit sources go through 24 bits; 1- and 4-bit sources go through an 8-bit copy of their
    // indexes and table.
    temp.SetSize(source.Width(), source.AbsHeight, 24, 0);
    ConvertTo24(temp, source);
  } else {
    temp.SetSize(source.Width(), source.AbsHeight, 8, 0);
    ConvertTo8(temp, source);
  }
  BoxCutQuantize(dest8, temp, lastIndex, dither);
}

}  // namespace

void QuantizeFastDIB(TFastDIB& dest, TFastDIB& source, bool greyscale, bool dither, uint8_t lastIndex) {
  if (!SameSize(dest, source)) return;
  int32_t db = dest.BitCount(), sb = source.BitCount();
  int32_t w = source.Width(), h = source.AbsHeight;
  // Greyscale applies only to paletted destinations and sources deeper than 4 bits; 16-bit sources
  // are first widened to 24 bits because GreyRampQuantize reads only 8, 24 and 32.
  if (greyscale && db < 16 && sb > 4) {
    TFastDIB temp24;
    TFastDIB* src = &source;
    if (sb == 16) {
      temp24.SetSize(w, h, 24, 0);
      ConvertTo24(temp24, source);
      src = &temp24;
    }
    if (db == 8) {
      GreyRampQuantize(dest, *src, lastIndex, dither);
    } else if (db == 4 || db == 1) {
      TFastDIB temp8;
      temp8.SetSize(w, h, 8, 0);
      // 4- and 1-bit results are built as an 8-bit ramp of at most 16 or exactly 2 entries and
      // then copied down; ConvertTo1 puts whichever grey appears first at index 0.
      GreyRampQuantize(temp8, *src, db == 4 ? std::min<uint8_t>(lastIndex, 15) : 1, dither);
      if (db == 4)
        ConvertTo4(dest, temp8);
      else
        ConvertTo1(dest, temp8);
    }
    return;
  }
  switch (db) {
    case 32: ConvertTo32(dest, source); return;
    case 24: ConvertTo24(dest, source); return;
    case 16:
      if ((sb == 24 || sb == 32) && dither)
        DitherTo16(dest, source);
      else
        ConvertTo16(dest, source);
      return;
    case 8:
      // A source with no more colours than entries is copied exactly; CountColors costs a full
      // pass over the source.
      if (source.CountColors() <= lastIndex + 1)
        ConvertTo8(dest, source);
      else
        BoxCutAny(dest, source, lastIndex, dither);
      return;
    case 4: {
      uint8_t last = std::min<uint8_t>(lastIndex, 15);
      // 8-bit sources always take the box cut here, since copying their indexes would clamp any
      // above 15 instead of remapping them.
      if (sb != 8 && source.CountColors() <= last + 1) {
        ConvertTo4(dest, source);
        return;
      }
      TFastDIB temp8;
      temp8.SetSize(w, h, 8, 0);
      BoxCutAny(temp8, source, last, dither);
      ConvertTo4(dest, temp8);
      return;
    }
    case 1:
      // Up to two colours are placed directly by ConvertTo1; more are first cut to two boxes.
      if (source.CountColors() >= 3) {
        TFastDIB temp8;
        temp8.SetSize(w, h, 8, 0);
        BoxCutAny(temp8, source, 1, dither);
        ConvertTo1(dest, temp8);
      } else {
        ConvertTo1(dest, source);
      }
      return;
    // Other destination depths leave dest untouched.
    default: return;
  }
}

}  // namespace vesk
