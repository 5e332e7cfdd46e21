/*
 * Device-independent bitmaps held as reference-counted shared images. A TDIBSharedImage owns a
 * pixel block, the BITMAPINFO bytes NewImage builds and a colour table. TDIB caches those fields
 * and copies the image through MakeImageUnique before any writing access. Around them sit
 * pixel-format packing, fixed colour tables and a process-wide palette manager that shares
 * identical palettes by reference count. The file also holds RLE8 and RLE4 decoding, clipped and
 * stretched blits with fast paths for same-size copies, and BMP reading and writing. An image
 * marked Stale got a reused block and is zeroed lazily by Unstale before its pixels are first read
 * or written.
 */
#include "imaging/dib.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <new>

#include "imaging/pixelblocks.h"
#include "imaging/pixelformats.h"
#include "platform/streams.h"

namespace vesk {

const char* const SInvalidDIB = "\x95\x73\x90\xb3\x82\xc8\x20\x44\x49\x42\x20\x82\xc5\x82\xb7";
const char* const SInvalidPixelFormat =
    "\x95\x73\x90\xb3\x82\xc8\x83\x73\x83\x4e\x83\x5a\x83\x8b\x83\x74\x83\x48\x81\x5b\x83\x7d"
    "\x83\x62\x83\x67\x82\xc5\x82\xb7";
const char* const SInvalidBitCount =
    "\x95\x73\x90\xb3\x82\xc8\x83\x72\x83\x62\x83\x67\x90\x94\x82\xc5\x82\xb7\x20(%d)";
const char* const SCannotCreate =
    "%s\x20\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";
const char* const SScanLineRange =
    "\x83\x58\x83\x4c\x83\x83\x83\x93\x83\x89\x83\x43\x83\x93\x82\xcc\x83\x43\x83\x93\x83\x66"
    "\x83\x62\x83\x4e\x83\x58\x82\xaa\x94\xcd\x88\xcd\x82\xf0\x89\x7a\x82\xa6\x82\xdc\x82\xb5"
    "\x82\xbd\x20(%d)";

namespace {

constexpr char kOutOfMemory[] = "Out of memory";

std::string FormatInt(const char* format, int32_t value) {
  char buf[128];
  // The value is passed as int to match the %d in the message formats.
  std::snprintf(buf, sizeof buf, format, static_cast<int>(value));
  return buf;
}

// Reads until count bytes or the end of the stream; answers the bytes read.
size_t ReadUpTo(TStream& stream, void* buffer, size_t count) {
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < count) {
    // A short read is not an error here; only a read of 0 ends the loop, and callers compare the
    // count themselves.
    size_t n = stream.Read(p + done, count - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Refuses, before anything is allocated, a block the stream cannot hold.
void RequireRemaining(TStream& stream, uint64_t count) {
  int64_t size = stream.GetSize();
  int64_t pos = stream.GetPosition();
  if (size < 0 || pos < 0) return;  // size unknown: the read decides
  // The remaining byte count is floored at 0, so a position past the end refuses any nonzero
  // count.
  if (static_cast<uint64_t>(std::max<int64_t>(size - pos, 0)) < count)
    throw EReadError("Stream read error");
}

// Little-endian loads and stores, as BMP headers store their fields.
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool SameMasks(const TDIBPixelFormat& a, const TDIBPixelFormat& b) {
  return a.RedMask == b.RedMask && a.GreenMask == b.GreenMask && a.BlueMask == b.BlueMask;
}

// 1, 4 and 8 bits give 2, 16 and 256 colours; deeper images have no colour table.
int32_t ColorCountOf(int32_t bitCount) { return bitCount < 9 ? (1 << bitCount) : 0; }

// Colour of one pixel of an image described by its fields.
inline TColor ColorOf(const TDIBSharedImage& img, uint32_t pixel) {
  if (img.BitCount <= 8) {
    // The index is masked to a byte, so it always falls inside the 256-entry table.
    const RGBQUAD& q = img.ColorTable[pixel & 0xFFu];
    return static_cast<TColor>(q.rgbRed | (q.rgbGreen << 8) | (q.rgbBlue << 16));
  }
  // 24-bit pixels are stored blue first; swapping gives 0x00BBGGRR.
  if (img.BitCount == 24) return static_cast<TColor>(SwapRedBlue(pixel));
  uint8_t r, g, b;
  UnpackRGB(img.PixelFormat, pixel, r, g, b);
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// Uses the squared Euclidean distance, unlike the summed absolute distance of the palette helpers.
// Ties keep the lowest index, and an exact match stops the search.
uint32_t NearestIndex(const TColorTable& table, int32_t count, uint8_t r, uint8_t g, uint8_t b) {
  uint32_t best = 0;
  int32_t bestDist = std::numeric_limits<int32_t>::max();
  for (int32_t i = 0; i < count; ++i) {
    int32_t dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
    int32_t d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = static_cast<uint32_t>(i);
      if (d == 0) break;
    }
  }
  return best;
}

inline uint32_t PixelOf(const TDIBSharedImage& img, TColor color) {
  uint8_t r = static_cast<uint8_t>(color), g = static_cast<uint8_t>(color >> 8),
          b = static_cast<uint8_t>(color >> 16);
  if (img.BitCount <= 8) return NearestIndex(img.ColorTable, img.ColorCount, r, g, b);
  // The mask drops any high byte the TColor carries.
  if (img.BitCount == 24) return SwapRedBlue(static_cast<uint32_t>(color)) & 0xFFFFFFu;
  return PackRGB(img.PixelFormat, r, g, b);
}

// Colour of a pixel as a device context reads it when it copies the image
// into another format: a 16-bit channel, aligned to the top of a byte as
// UnpackRGB aligns it, has its high bits repeated once below it (5 bits:
// v << 3 | v >> 2, 6 bits: v << 2 | v >> 4), where UnpackRGB repeats the
// whole value. Other formats have nothing to widen.
inline TColor DeviceColorOf(const TDIBSharedImage& img, uint32_t pixel) {
  if (img.BitCount != 16) return ColorOf(img, pixel);
  // 5-5-5 or 5-6-5 (NewImage allows no other): every shift is a right shift
  // but blue's.
  const TDIBPixelFormat& f = img.PixelFormat;
  // Example for 5-6-5 with a red value of 0x10: (pixel & 0xF800) >> 8 is 0x80, then 0x80 | 0x80 >>
  // 5 gives 0x84, where UnpackRGB gives 0x90. All ones gives 0xF8 | 0x07 = 0xFF.
  const uint32_t r = (pixel & f.RedMask) >> f.RedShift, g = (pixel & f.GreenMask) >> f.GreenShift,
                 b = (pixel & f.BlueMask) << f.BlueShift;
  return static_cast<TColor>((r | r >> f.RedBits) | (g | g >> f.GreenBits) << 8 | (b | b >> f.BlueBits) << 16);
}

// A source pixel converted to the destination's format as a device context
// converts it; runs of one colour, common in pictures, skip the
// nearest-index search.
class TPixelConverter {
 public:
  TPixelConverter(const TDIBSharedImage& from, const TDIBSharedImage& to) : from_(from), to_(to) {}
  uint32_t operator()(uint32_t v) {
    const TColor c = DeviceColorOf(from_, v);
    // Only the last colour is remembered. A run of equal colours then costs one PixelOf, which for
    // an indexed target is a full table search.
    if (c != lastColor_) {
      lastColor_ = c;
      lastPixel_ = PixelOf(to_, c);
    }
    return lastPixel_;
  }

 private:
  const TDIBSharedImage& from_;
  const TDIBSharedImage& to_;
  TColor lastColor_ = clNone;
  uint32_t lastPixel_ = 0;
};

}  // namespace

// The block goes back with the capacity Take reported, which may exceed the size that was asked
// for.
void TDIBBlockFree::operator()(uint8_t* p) const noexcept { TPixelBlocks::Give(p, capacity); }

namespace {

// A block of size bytes; `zero` tells whether its bytes are zero (fresh
// memory) or hold what an earlier picture left. Raises EOutOfMemory.
TDIBBlock NewDIBBlock(size_t size, bool& zero) {
  size_t capacity = 0;
  // Take may give a larger block than asked and reports its capacity and whether its bytes are
  // zero.
  uint8_t* p = TPixelBlocks::Take(size, capacity, zero);
  if (!p) throw EOutOfMemory(kOutOfMemory);
  return TDIBBlock(p, TDIBBlockFree{capacity});
}

// A block the caller fills completely.
TDIBBlock NewFilledBlock(size_t size) {
  // Whether the bytes are zero does not matter when the caller overwrites all of them.
  bool zero = false;
  return NewDIBBlock(size, zero);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pixel formats and colours

TDIBPixelFormat MakePixelFormat(uint32_t r, uint32_t g, uint32_t b) {
  TDIBPixelFormat f{};
  // The guards keep counts of 32 defined: ones(32) is all bits, and shl by 32 is 0.
  auto ones = [](uint32_t n) -> uint32_t { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; };
  auto shl = [](uint32_t v, uint32_t n) -> uint32_t { return n >= 32 ? 0u : v << n; };
  f.RedMask = shl(ones(r), g + b);
  f.GreenMask = shl(ones(g), b);
  f.BlueMask = ones(b);
  f.RedBits = r;
  f.GreenBits = g;
  f.BlueBits = b;
  // Unsigned wrap-around as the 32-bit fields hold it; the shift helpers
  // below mask the counts.
  f.RedShift = g + b - (8 - r);
  // Example for 5-5-5: RedShift is 10 - 3 = 7, so an 8-bit red shifted left by 7 and masked by
  // 0x7C00 keeps its top five bits. BlueShift is 3, a right shift. For 8-8-8 the shifts are 16, 8
  // and 0.
  f.GreenShift = b - (8 - g);
  f.BlueShift = 8 - b;
  // A fill is how far UnpackRGB shifts a channel to repeat its top bits below it; 8-bit channels
  // have a fill of 0.
  f.RedFill = 8 - r;
  f.GreenFill = 8 - g;
  f.BlueFill = 8 - b;
  return f;
}

uint32_t CountMaskBits(uint32_t mask) {
  // Finds the lowest set bit, then counts the unbroken run of set bits above it. A zero mask
  // counts 0, and set bits after the first run are not counted.
  uint32_t bit = 0;
  while (bit < 31 && !(mask & (1u << bit))) ++bit;
  uint32_t count = 0;
  while (bit < 32 && (mask & (1u << bit))) {
    ++count;
    ++bit;
  }
  return count;
}

TDIBPixelFormat PixelFormatFromMasks(uint32_t red, uint32_t green, uint32_t blue) {
  return MakePixelFormat(CountMaskBits(red), CountMaskBits(green), CountMaskBits(blue));
}

namespace {
// Shifts by a field that may hold a "negative" count (wrapped unsigned):
// left by n, or right by -n.
inline uint32_t ShiftBy(uint32_t v, uint32_t n) {
  int32_t s = static_cast<int32_t>(n);
  // The count is read as signed, so a wrapped 0xFFFFFFFE means a right shift by 2.
  if (s >= 0) return s >= 32 ? 0u : v << s;
  return -s >= 32 ? 0u : v >> -s;
}
inline uint32_t ShiftRight(uint32_t v, uint32_t n) {
  int32_t s = static_cast<int32_t>(n);
  if (s >= 0) return s >= 32 ? 0u : v >> s;
  return -s >= 32 ? 0u : v << -s;
}
}  // namespace

uint32_t PackRGB(const TDIBPixelFormat& f, uint8_t r, uint8_t g, uint8_t b) {
  return (ShiftBy(r, f.RedShift) & f.RedMask) | (ShiftBy(g, f.GreenShift) & f.GreenMask) |
         (ShiftRight(b, f.BlueShift) & f.BlueMask);
}

void UnpackRGB(const TDIBPixelFormat& f, uint32_t pixel, uint8_t& r, uint8_t& g, uint8_t& b) {
  uint32_t rv = ShiftRight(pixel & f.RedMask, f.RedShift);
  // Repeats the channel's top bits into the low bits it lacks. Example: a 5-bit 0x1F reads as
  // 0xF8, and 0xF8 | 0xF8 >> 3 gives 0xFF.
  rv |= ShiftRight(rv, f.RedFill);
  uint32_t gv = ShiftRight(pixel & f.GreenMask, f.GreenShift);
  gv |= ShiftRight(gv, f.GreenFill);
  uint32_t bv = ShiftBy(pixel & f.BlueMask, f.BlueShift);
  bv |= ShiftRight(bv, f.BlueFill);
  r = static_cast<uint8_t>(rv);
  g = static_cast<uint8_t>(gv);
  b = static_cast<uint8_t>(bv);
}

// RGBQUAD stores its fields blue, green, red, reserved.
RGBQUAD RGBQuadOf(uint8_t r, uint8_t g, uint8_t b) { return RGBQUAD{b, g, r, 0}; }

uint32_t SwapRedBlue(uint32_t v) {
  // Exchanges the low and third bytes and drops the top byte.
  return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

const TDIBPixelFormat& PixelFormat888() {
  static const TDIBPixelFormat f = MakePixelFormat(8, 8, 8);
  return f;
}
const TDIBPixelFormat& PixelFormat555() {
  static const TDIBPixelFormat f = MakePixelFormat(5, 5, 5);
  return f;
}
const TDIBPixelFormat& PixelFormat565() {
  static const TDIBPixelFormat f = MakePixelFormat(5, 6, 5);
  return f;
}

TColorTable GreyColorTable() {
  TColorTable t{};
  for (int i = 0; i < 256; ++i) {
    auto v = static_cast<uint8_t>(i);
    t[i] = RGBQUAD{v, v, v, 0};
  }
  return t;
}

TColorTable UniformColorTable(uint32_t r, uint32_t g, uint32_t b) {
  TColorTable t{};
  // The table has 2^(r+g+b) entries: 3-3-2 fills all 256, and 1-2-1 fills 16. In each index red
  // takes the high bits and blue the low ones.
  uint32_t n = 1u << (r + g + b);
  auto level = [](uint32_t v, uint32_t bits) -> uint8_t {
    uint32_t max = (1u << bits) - 1u;
    // Scales a channel's value to 0..255: 2 bits give 0, 85, 170, 255, and 0 bits give 0 without
    // dividing by zero.
    return max == 0 ? 0 : static_cast<uint8_t>((v & max) * 255u / max);
  };
  for (uint32_t i = 0; i < n && i < 256; ++i)
    t[i] = RGBQuadOf(level(i >> (g + b), r), level(i >> b, g), level(i, b));
  return t;
}

TColorTable FixedColorTable(int32_t bitCount) {
  // 1 bit is black and white; 4 bits use the 1-2-1 uniform table; any other depth uses the 3-3-2
  // uniform table.
  if (bitCount == 1) {
    TColorTable t{};
    t[1] = RGBQuadOf(255, 255, 255);
    return t;
  }
  if (bitCount == 4) return UniformColorTable(1, 2, 1);
  return UniformColorTable(3, 3, 2);
}

// ---------------------------------------------------------------------------
// Palette manager

TPaletteManager& TPaletteManager::Instance() {
  // Outlives every image, the process-wide empty one included.
  static TPaletteManager* manager = new TPaletteManager;
  // The manager is never deleted, so images destroyed during process exit can still release their
  // palettes.
  return *manager;
}

TPaletteHandle TPaletteManager::CreatePalette(const RGBQUAD* colors, int32_t count) {
  // Counts are clamped to the 256 entries an item holds.
  count = std::clamp(count, 0, 256);
  // The key is the count plus the sum of all channels. Equal tables always have equal keys, so the
  // key only rules out items before the full comparison.
  int32_t key = count;
  for (int32_t i = 0; i < count; ++i) key += colors[i].rgbRed + colors[i].rgbGreen + colors[i].rgbBlue;
  for (auto& item : items_) {
    if (item->Key == key && item->Count == count &&
        std::memcmp(item->Colors.data(), colors, sizeof(RGBQUAD) * count) == 0) {
      // An identical palette returns its existing handle with one more reference, so each
      // CreatePalette needs its own DeletePalette.
      ++item->RefCount;
      return item->Palette;
    }
  }
  auto item = std::make_unique<TPaletteItem>();
  item->Key = key;
  item->Count = count;
  std::memcpy(item->Colors.data(), colors, sizeof(RGBQUAD) * count);
  // Each new palette takes the next value of a counter, and a handle is not reused while the
  // counter increases.
  item->Palette = ++next_;
  item->RefCount = 1;
  TPaletteHandle h = item->Palette;
  items_.push_back(std::move(item));
  return h;
}

void TPaletteManager::DeletePalette(TPaletteHandle& palette) {
  if (palette == 0) return;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->Palette == palette) {
      // The item is removed when its last reference goes. The caller's handle is zeroed either
      // way, so the same variable cannot release it twice. An unknown handle is left as it is.
      if (--items_[i]->RefCount < 1) items_.erase(items_.begin() + static_cast<ptrdiff_t>(i));
      palette = 0;
      return;
    }
  }
}

int32_t TPaletteManager::GetEntryCount(TPaletteHandle palette) const {
  // An unknown handle has 0 entries.
  for (auto& item : items_)
    if (item->Palette == palette) return item->Count;
  return 0;
}

bool TPaletteManager::GetEntries(TPaletteHandle palette, TColorTable& entries) const {
  for (auto& item : items_) {
    if (item->Palette == palette) {
      entries = item->Colors;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Shared image

TDIBSharedImage::TDIBSharedImage() { Reset(); }

// Releases this image's palette reference, if it has one.
TDIBSharedImage::~TDIBSharedImage() { TPaletteManager::Instance().DeletePalette(Palette); }

void TDIBSharedImage::Reset() {
  // The palette reference is dropped first. Every field then returns to the empty state: no
  // pixels, a grey table and the 8-8-8 format.
  TPaletteManager::Instance().DeletePalette(Palette);
  BitCount = 0;
  BitmapInfo.clear();
  BitmapInfoSize = 0;
  PaletteModified = false;
  ColorTable = GreyColorTable();
  // 40 is the size of BITMAPINFOHEADER, where the table starts when no masks follow it.
  ColorTablePos = 40;
  Compressed = false;
  Height = 0;
  MemoryImage = true;
  NextLine = 0;
  ColorCount = 0;
  Blank = false;
  Stale = false;
  Memory.reset();
  PBits = nullptr;
  PixelFormat = PixelFormat888();
  Size = 0;
  TopPBits = nullptr;
  Width = 0;
  WidthBytes = 0;
}

void TDIBSharedImage::Unstale() const {
  // Lazy zeroing: an image asked for zeroed pixels that got a reused block is cleared on first
  // need, not when it was allocated. It runs once, since Stale is cleared first.
  if (!Stale) return;
  Stale = false;
  if (PBits) std::memset(PBits, 0, static_cast<size_t>(Size));
}

TPaletteHandle TDIBSharedImage::GetPalette() {
  // Images over 8 bits have no table and so no palette.
  if (ColorCount < 1) return 0;
  // A changed table replaces the palette. The old reference is released and a new or shared one is
  // taken, so the returned handle may differ from the last one.
  if (PaletteModified) {
    PaletteModified = false;
    auto& manager = TPaletteManager::Instance();
    manager.DeletePalette(Palette);
    Palette = manager.CreatePalette(ColorTable.data(), ColorCount);
  }
  return Palette;
}

void TDIBSharedImage::SetColorTable(const TColorTable& entries) {
  ColorTable = entries;
  PaletteModified = true;
  // Keeps the copy of the table in the header bytes at ColorTablePos in step, for images with
  // pixels and a table.
  if (Size > 0 && ColorCount >= 1 && !BitmapInfo.empty())
    std::memcpy(BitmapInfo.data() + ColorTablePos, ColorTable.data(), 4 * ColorCount);
}

int64_t DIBWidthBytes(int64_t width, int64_t bitCount) {
  // Negative values and widths over 2^32 are refused so the product below stays inside 64 bits; -1
  // means failure.
  if (width < 0 || bitCount < 0 || width > (int64_t{1} << 32) || bitCount > 64) return -1;
  // Rows are padded to 32 bits. Width 1 at 24 bits is 24 + 31 = 55 bits, 6 bytes, masked to 4.
  // Width 3 at 24 bits gives 103 bits, 12 bytes.
  int64_t wb = ((width * bitCount + 31) >> 3) & ~int64_t{3};
  return wb > std::numeric_limits<int32_t>::max() ? -1 : wb;
}

void NewImage(TDIBSharedImage& t, int32_t width, int32_t height, bool compressed, bool memory,
              const TColorTable& colorTable, const TDIBPixelFormat& format, int32_t bitCount,
              bool zeroed) {
  // t is emptied first, so a failed call leaves it empty rather than holding its old picture.
  t.Reset();
  // Depths 1, 4, 8, 24 and 32 take only 8-8-8 masks, and 16 bits takes only 5-5-5 or 5-6-5. Any
  // other depth is refused, with its number in the message.
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
      if (!SameMasks(format, PixelFormat888())) throw EInvalidGraphicOperation(SInvalidPixelFormat);
      break;
    case 16:
      if (!SameMasks(format, PixelFormat555()) && !SameMasks(format, PixelFormat565()))
        throw EInvalidGraphicOperation(SInvalidPixelFormat);
      break;
    default:
      throw EInvalidGraphicOperation(FormatInt(SInvalidBitCount, bitCount));
  }
  int64_t wb = DIBWidthBytes(width, bitCount);
  // A negative height, or a row size that already came out as -1, gives -1 here and is refused
  // below.
  int64_t size = wb < 0 || height < 0 ? -1 : wb * height;
  // Every picture a file can name stays within the budget, whatever reader
  // or surface makes it.
  if (size < 0 || size > kMaxPictureBytes) throw EOutOfMemory(kOutOfMemory);

  TDIBSharedImage fresh;  // fields are filled in a scratch first: t stays empty on failure
  fresh.Width = width;
  fresh.Height = height;
  fresh.BitCount = bitCount;
  fresh.WidthBytes = static_cast<int32_t>(wb);
  // Rows are stored bottom-up. TopPBits points at the last stored row, and NextLine steps back one
  // row for each line down.
  fresh.NextLine = -fresh.WidthBytes;
  fresh.Size = static_cast<int32_t>(size);
  fresh.PixelFormat = format;
  fresh.ColorCount = ColorCountOf(bitCount);
  fresh.ColorTable = colorTable;
  bool masks = bitCount == 16 || bitCount == 32;
  // 16 and 32 bits always carry three masks after the 40-byte header, so their empty table starts
  // at 52.
  fresh.ColorTablePos = masks ? 52 : 40;
  // Example: 8 bits give 40 + 4 * 256 = 1064 bytes, 24 bits give 40, and 16 bits give 52.
  fresh.BitmapInfoSize = fresh.ColorTablePos + 4 * fresh.ColorCount;
  fresh.BitmapInfo.assign(static_cast<size_t>(fresh.BitmapInfoSize), 0);
  uint8_t* bi = fresh.BitmapInfo.data();
  StoreU32(bi + 0, 40);
  StoreU32(bi + 4, static_cast<uint32_t>(width));
  StoreU32(bi + 8, static_cast<uint32_t>(height));
  StoreU16(bi + 12, 1);
  StoreU16(bi + 14, static_cast<uint16_t>(bitCount));
  // Masks take precedence for 16 and 32 bits, and the compressed request is honoured only at 4 and
  // 8 bits.
  uint32_t compression = BI_RGB;
  if (masks)
    compression = BI_BITFIELDS;
  else if (compressed && bitCount == 4)
    compression = BI_RLE4;
  else if (compressed && bitCount == 8)
    compression = BI_RLE8;
  StoreU32(bi + 16, compression);
  StoreU32(bi + 20, static_cast<uint32_t>(fresh.Size));
  if (masks) {
    StoreU32(bi + 40, format.RedMask);
    StoreU32(bi + 44, format.GreenMask);
    StoreU32(bi + 48, format.BlueMask);
  }
  std::memcpy(bi + fresh.ColorTablePos, colorTable.data(), 4 * fresh.ColorCount);
  fresh.Compressed = compression == BI_RLE8 || compression == BI_RLE4;
  // A compressed image is always a memory image, whatever was asked.
  fresh.MemoryImage = memory || fresh.Compressed;
  fresh.PaletteModified = true;
  // A compressed image gets no block here; its caller sizes one to the compressed data.
  if (!fresh.Compressed) {
    bool zero = false;
    fresh.Memory = NewDIBBlock(static_cast<size_t>(fresh.Size), zero);
    fresh.Blank = zeroed;
    // Stale marks a block that should read as zero but was reused, so Unstale clears it later.
    fresh.Stale = zeroed && !zero;
    fresh.PBits = fresh.Memory.get();
    // TopPBits is the first byte of the last stored row, which is the picture's top line. Example:
    // 4 rows of 12 bytes put it at offset 36.
    fresh.TopPBits = fresh.PBits + static_cast<ptrdiff_t>(height - 1) * fresh.WidthBytes;
  }

  t.BitCount = fresh.BitCount;
  t.BitmapInfo = std::move(fresh.BitmapInfo);
  t.BitmapInfoSize = fresh.BitmapInfoSize;
  t.PaletteModified = fresh.PaletteModified;
  t.ColorTable = fresh.ColorTable;
  t.ColorTablePos = fresh.ColorTablePos;
  t.Compressed = fresh.Compressed;
  t.Height = fresh.Height;
  t.MemoryImage = fresh.MemoryImage;
  t.NextLine = fresh.NextLine;
  t.ColorCount = fresh.ColorCount;
  t.Blank = fresh.Blank;
  t.Stale = fresh.Stale;
  t.Memory = std::move(fresh.Memory);
  t.PBits = fresh.PBits;
  t.PixelFormat = fresh.PixelFormat;
  t.Size = fresh.Size;
  t.TopPBits = fresh.TopPBits;
  t.Width = fresh.Width;
  t.WidthBytes = fresh.WidthBytes;
}

const TDIBImagePtr& EmptyDIBImage() {
  // The static keeps one reference, so a TDIB holding this image always sees a use count of 2 or
  // more, and MakeImageUnique copies it before any write.
  static const TDIBImagePtr empty = std::make_shared<TDIBSharedImage>();
  return empty;
}

void DuplicateImage(TDIBSharedImage& target, const TDIBSharedImage& source, bool memory) {
  // An empty source gives an empty target that keeps only the asked memory kind.
  if (source.Size == 0) {
    target.Reset();
    target.MemoryImage = memory;
    return;
  }
  // A stale source is zeroed first, so the copy reads zeros rather than a reused block's old
  // bytes.
  source.Unstale();
  NewImage(target, source.Width, source.Height, source.Compressed, memory, source.ColorTable,
           source.PixelFormat, source.BitCount, false);
  // NewImage allots no block for a compressed image. The copy gets one of the source's compressed
  // size, and the header records that size.
  if (target.Compressed) {
    target.Memory = NewFilledBlock(static_cast<size_t>(source.Size));
    target.PBits = target.Memory.get();
    target.TopPBits = nullptr;
    target.Size = source.Size;
    StoreU32(target.BitmapInfo.data() + 20, static_cast<uint32_t>(target.Size));
  }
  std::memcpy(target.PBits, source.PBits, static_cast<size_t>(source.Size));
}

void DecompressImage(TDIBSharedImage& target, const TDIBSharedImage& source, bool memory) {
  if (!source.Compressed) {
    DuplicateImage(target, source, memory);
    return;
  }
  // Read from the source's header, because the target is built uncompressed and keeps no record of
  // the compression.
  uint32_t compression = source.Header().biCompression;
  NewImage(target, source.Width, source.Height, false, memory, source.ColorTable,
           source.PixelFormat, source.BitCount);
  // Pixels the data does not reach stay zero.
  target.Unstale();
  // The target is no longer blank once the decoded runs write pixels into it.
  target.Blank = false;
  if (compression == BI_RLE8) {
    DecodeRLE8(target, source);
  } else if (compression == BI_RLE4) {
    DecodeRLE4(target, source);
  } else {
    // Any other compression copies only as many bytes as both images hold.
    std::memcpy(target.PBits, source.PBits,
                static_cast<size_t>(std::min(source.Size, target.Size)));
  }
}

// ---------------------------------------------------------------------------
// RLE decoding

namespace {

// The escapes of both RLE forms: 0 ends the line, 1 the bitmap, 2 moves by
// the next two bytes. Answers false where decoding stops.
bool RLEMove(uint8_t c, const uint8_t* src, size_t srcSize, size_t& i, uint64_t& x, uint64_t& y) {
  if (c == 0) {
    x = 0;
    ++y;
    return true;
  }
  // Escape 1 ends the bitmap, and a delta with its two bytes missing also stops decoding.
  if (c == 1 || i + 2 > srcSize) return false;
  // A delta moves right by its first byte and down by its second, from the current position.
  x += src[i];
  y += src[i + 1];
  i += 2;
  return true;
}

}  // namespace

void DecodeRLE8Block(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize,
                     size_t widthBytes) {
  // Position kept as column and row so a delta moves from where runs left
  // off; a run past the row's end carries on into the next bytes.
  uint64_t x = 0, y = 0;
  size_t i = 0;
  // The byte offset of row y counts from the start of the block, which in a bottom-up image is the
  // picture's bottom line.
  auto at = [&]() -> uint64_t { return y * widthBytes + x; };
  while (i + 2 <= srcSize) {
    uint8_t n = src[i], c = src[i + 1];
    i += 2;
    if (n > 0) {
      uint64_t p = at();
      // A run past the block's end is cut there, but the position still advances by the full run.
      if (p < dstSize) std::memset(dst + p, c, static_cast<size_t>(std::min<uint64_t>(n, dstSize - p)));
      x += n;
    } else if (c <= 2) {
      if (!RLEMove(c, src, srcSize, i, x, y)) return;
    } else {
      // A literal run longer than the data left copies what there is, then stops decoding.
      size_t avail = std::min<size_t>(c, srcSize - i);
      uint64_t p = at();
      if (p < dstSize) std::memcpy(dst + p, src + i, static_cast<size_t>(std::min<uint64_t>(avail, dstSize - p)));
      if (avail < c) return;
      x += c;
      i += c;
    }
    // Literal runs are padded to an even length, so rounding i up keeps the byte pairs aligned.
    // After encoded runs and escapes, i is already even.
    i = (i + 1) & ~size_t{1};
  }
}

void DecodeRLE4Block(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize,
                     size_t widthBytes) {
  uint64_t x = 0, y = 0;  // x counts pixels of 4 bits
  size_t i = 0;
  // The limit and positions count nibbles, two per byte.
  const uint64_t limit = uint64_t{dstSize} * 2;
  auto put = [&](uint64_t k, uint8_t v) {
    if (k >= limit) return;
    uint8_t& b = dst[k >> 1];
    // An odd nibble index is the low half of its byte, and an even one the high half.
    b = (k & 1) ? static_cast<uint8_t>((b & 0xF0u) | v) : static_cast<uint8_t>((b & 0x0Fu) | (v << 4));
  };
  while (i + 2 <= srcSize) {
    uint8_t n = src[i], c = src[i + 1];
    i += 2;
    if (n > 0) {
      uint64_t k = y * widthBytes * 2 + x;
      uint8_t hi = c >> 4, lo = c & 0x0F;
      // An encoded run alternates the byte's high and low nibbles. Example: n 5 and c 0x12 write 1
      // 2 1 2 1.
      for (uint32_t j = 0; j < n && k + j < limit; ++j) put(k + j, (j & 1) ? lo : hi);
      x += n;
    } else if (c <= 2) {
      if (!RLEMove(c, src, srcSize, i, x, y)) return;
    } else {
      uint64_t k = y * widthBytes * 2 + x;
      // c pixels take (c + 1) / 2 bytes. Example: 5 pixels take 3 bytes, which the alignment below
      // rounds to 4.
      size_t bytes = (static_cast<size_t>(c) + 1) / 2;
      for (uint32_t j = 0; j < c; ++j) {
        size_t s = i + j / 2;
        if (s >= srcSize) return;
        put(k + j, (j & 1) ? (src[s] & 0x0F) : (src[s] >> 4));
      }
      x += c;
      i += bytes;
    }
    i = (i + 1) & ~size_t{1};
  }
}

void DecodeRLE8(TDIBSharedImage& target, const TDIBSharedImage& source) {
  DecodeRLE8Block(source.PBits, static_cast<size_t>(source.Size), target.PBits,
                  static_cast<size_t>(target.Size), static_cast<size_t>(target.WidthBytes));
}

void DecodeRLE4(TDIBSharedImage& target, const TDIBSharedImage& source) {
  DecodeRLE4Block(source.PBits, static_cast<size_t>(source.Size), target.PBits,
                  static_cast<size_t>(target.Size), static_cast<size_t>(target.WidthBytes));
}

// ---------------------------------------------------------------------------
// TDIB

TDIB::TDIB() { SetImage(EmptyDIBImage()); }

TDIB::~TDIB() = default;

void TDIB::SetImage(const TDIBImagePtr& image) {
  // For the same image the cached colour table and own format are kept, even where they differ
  // from the image's as a pending change.
  if (image_ == image) return;
  image_ = image;
  const TDIBSharedImage& i = *image_;
  colorTable_ = i.ColorTable;
  ownPixelFormat_ = i.PixelFormat;
  bitCount_ = i.BitCount;
  height_ = i.Height;
  nextLine_ = i.NextLine;
  pixelFormat_ = i.PixelFormat;
  pBits_ = i.PBits;
  size_ = i.Size;
  topPBits_ = i.TopPBits;
  width_ = i.Width;
  widthBytes_ = i.WidthBytes;
}

void TDIB::Assign(const TDIB* source) {
  if (!source) {
    Clear();
    return;
  }
  // Assign shares the source's image, and nothing is copied until one side writes.
  if (source != this) SetImage(source->image_);
}

void TDIB::Clear() { SetImage(EmptyDIBImage()); }

void TDIB::SetSize(int32_t width, int32_t height, int32_t bitCount) {
  // Nothing happens when size, depth and the own format's masks already match.
  if (width == width_ && height == height_ && bitCount == bitCount_ &&
      SameMasks(ownPixelFormat_, image_->PixelFormat))
    return;
  // The new image takes the pending colour table and own format and keeps the current memory kind.
  // A side below 1 makes the picture empty.
  if (width >= 1 && height > 0) {
    auto img = std::make_shared<TDIBSharedImage>();
    NewImage(*img, width, height, false, image_->MemoryImage, colorTable_, ownPixelFormat_,
             bitCount);
    SetImage(img);
    Changed();
  } else {
    Clear();
  }
}

void TDIB::SetWidth(int32_t width) {
  // When the picture is empty, its first side is set at 8 bits, with the other side at least 1.
  if (width <= 0)
    Clear();
  else if (GetEmpty())
    SetSize(width, std::max(height_, 1), 8);
  else
    SetSize(width, height_, bitCount_);
}

void TDIB::SetHeight(int32_t height) {
  if (height <= 0)
    Clear();
  else if (GetEmpty())
    SetSize(std::max(width_, 1), height, 8);
  else
    SetSize(width_, height, bitCount_);
}

void TDIB::MakeImageUnique(bool keepMemoryKind) {
  const TDIBSharedImage& old = *image_;
  // A copy is made when the image is shared, compressed, or a memory image that is to become a
  // section image. Example: of two TDIBs sharing one image, the writer gets its own decompressed
  // copy and the other keeps the original.
  if (image_.use_count() >= 2 || old.Compressed || (!keepMemoryKind && old.MemoryImage)) {
    auto img = std::make_shared<TDIBSharedImage>();
    // The copy stays a memory image only when the old one was one and the kind is to be kept.
    DecompressImage(*img, old, old.MemoryImage && keepMemoryKind);
    SetImage(img);
  }
  // The image is zeroed if stale before any write reaches it, and is no longer marked blank.
  image_->Unstale();
  image_->Blank = false;
}

void TDIB::PrepareOverwrite() {
  // Only an unshared, uncompressed image may skip its lazy zeroing, because the caller is about to
  // write every byte of it.
  if (image_.use_count() < 2 && !image_->Compressed) image_->Stale = false;
}

void TDIB::ConvertToSectionImage() {
  if (!image_->MemoryImage) return;
  auto img = std::make_shared<TDIBSharedImage>();
  DecompressImage(*img, *image_, false);
  SetImage(img);
}

void TDIB::ConvertToMemoryImage() {
  if (image_->MemoryImage) return;
  auto img = std::make_shared<TDIBSharedImage>();
  DuplicateImage(*img, *image_, true);
  SetImage(img);
}

void TDIB::Decompress() {
  // A compressed image is decoded into a private copy; otherwise the image stays shared and only
  // its lazy zeroing runs.
  if (image_->Compressed) MakeImageUnique(true);
  image_->Unstale();
}

uint8_t* TDIB::GetScanLine(int32_t y) {
  MakeImageUnique(true);
  if (y < 0 || y >= height_) throw EInvalidGraphicOperation(FormatInt(SScanLineRange, y));
  return topPBits_ + static_cast<ptrdiff_t>(y) * nextLine_;
}

const uint8_t* TDIB::GetScanLineReadOnly(int32_t y) {
  // Reading decodes a compressed image but does not unshare an uncompressed one.
  Decompress();
  if (y < 0 || y >= height_) throw EInvalidGraphicOperation(FormatInt(SScanLineRange, y));
  return topPBits_ + static_cast<ptrdiff_t>(y) * nextLine_;
}

uint8_t* TDIB::GetPBits() {
  MakeImageUnique(true);
  return pBits_;
}

uint8_t* TDIB::GetTopBits() {
  MakeImageUnique(true);
  return topPBits_;
}

uint32_t TDIB::GetPixel(int32_t x, int32_t y) {
  Decompress();
  // Out-of-range reads answer 0 rather than raising, unlike GetScanLine.
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return 0;
  return pixel::ReadRowPixel(topPBits_ + static_cast<ptrdiff_t>(y) * nextLine_, x, bitCount_);
}

void TDIB::SetPixel(int32_t x, int32_t y, uint32_t value) {
  MakeImageUnique(true);
  // The image is unshared before the range check, so even an out-of-range write leaves this TDIB
  // with its own copy.
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
  pixel::WriteRowPixel(topPBits_ + static_cast<ptrdiff_t>(y) * nextLine_, x, bitCount_, value);
}

const BITMAPINFOHEADER* TDIB::GetBitmapInfo() const {
  if (image_->BitmapInfo.empty()) return nullptr;
  return &image_->Header();
}

void TDIB::UpdatePalette() {
  // The cached table is the pending one, and it takes effect only when it differs from the image's
  // table.
  if (std::memcmp(colorTable_.data(), image_->ColorTable.data(), sizeof(TColorTable)) == 0) return;
  // Saved aside because a copy made by MakeImageUnique goes through SetImage, which reloads
  // colorTable_ from the image.
  TColorTable own = colorTable_;
  MakeImageUnique(true);
  colorTable_ = own;
  image_->SetColorTable(colorTable_);
  Changed();
}

TPaletteHandle TDIB::GetPalette() { return image_->GetPalette(); }

void TDIB::SetPalette(TPaletteHandle palette) {
  TColorTable entries;
  auto& manager = TPaletteManager::Instance();
  // An unknown handle leaves the picture unchanged.
  if (!manager.GetEntries(palette, entries)) return;
  colorTable_ = entries;
  // The reference behind the passed handle is released here. The picture makes its own palette
  // from the copied entries when asked.
  manager.DeletePalette(palette);
  UpdatePalette();
}

void TDIB::SetBitCount(int32_t bitCount) {
  if (bitCount <= 0) {
    Clear();
    return;
  }
  if (GetEmpty()) {
    SetSize(std::max(width_, 1), std::max(height_, 1), bitCount);
    return;
  }
  // temp shares the old image, so the old pixels stay readable after SetSize replaces this
  // picture's image.
  TDIB temp;
  temp.Assign(this);
  int32_t old = bitCount_;
  // The own format follows the new depth, so that 16-bit pictures can
  // change depth at all (8-8-8 is the only format of the other depths).
  if (bitCount != 16)
    ownPixelFormat_ = PixelFormat888();
  else if (!SameMasks(ownPixelFormat_, PixelFormat555()) &&
           !SameMasks(ownPixelFormat_, PixelFormat565()))
    ownPixelFormat_ = PixelFormat555();
  SetSize(width_, height_, bitCount);
  // The same image means SetSize found nothing to change.
  if (image_ == temp.image_) return;
  MakeImageUnique(true);

  // Widening an indexed depth, for example 4 to 8 bits, copies each index as it is. SetSize kept
  // the colour table, so every index still names the same colour.
  if (old < 9 && bitCount < 9 && bitCount >= old) {
    for (int32_t y = 0; y < height_; ++y) {
      const uint8_t* s = temp.GetScanLineReadOnly(y);
      uint8_t* d = topPBits_ + static_cast<ptrdiff_t>(y) * nextLine_;
      for (int32_t x = 0; x < width_; ++x) pixel::WriteRowPixel(d, x, bitCount, pixel::ReadRowPixel(s, x, old));
    }
  } else if (bitCount < 9) {
    // Indexed targets otherwise get a fixed table, and each pixel is matched by colour as the old
    // picture is drawn. Example: 24 to 8 bits maps each colour to its nearest 3-3-2 entry.
    colorTable_ = FixedColorTable(bitCount);
    UpdatePalette();
    CanvasDraw(0, 0, temp);
  } else {
    // Direct-colour targets convert each pixel through its colour.
    temp.Decompress();
    const TDIBSharedImage& s2 = *temp.GetImage();
    for (int32_t y = 0; y < height_; ++y) {
      const uint8_t* s = s2.TopPBits + static_cast<ptrdiff_t>(y) * s2.NextLine;
      uint8_t* d = topPBits_ + static_cast<ptrdiff_t>(y) * nextLine_;
      for (int32_t x = 0; x < width_; ++x) {
        TColor c = ColorOf(s2, pixel::ReadRowPixel(s, x, old));
        pixel::WriteRowPixel(d, x, bitCount, PixelOf(*image_, c));
      }
    }
  }
}

uint32_t TDIB::ColorToPixel(TColor color) const { return PixelOf(*image_, color); }

TColor TDIB::PixelToColor(uint32_t pixel) const { return ColorOf(*image_, pixel); }

TColor TDIB::GetCanvasPixel(int32_t x, int32_t y) {
  // Out of range answers clNone.
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return clNone;
  // A canvas reads through a device context: the colour matches what a copy
  // of the pixel into another format gives.
  return DeviceColorOf(*image_, GetPixel(x, y));
}

void TDIB::SetCanvasPixel(int32_t x, int32_t y, TColor color) {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
  SetPixel(x, y, ColorToPixel(color));
}

void TDIB::Draw(TDIB& dest, const TRect& rect) {
  if (GetEmpty()) return;
  dest.StretchBlt(rect, *this, Rect(0, 0, width_, height_));
}

void TDIB::CanvasDraw(int32_t x, int32_t y, TDIB& source) {
  // Draws the whole source at x, y without scaling.
  source.Draw(*this, Bounds(x, y, source.GetWidth(), source.GetHeight()));
}

void TDIB::BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, TDIB& source, int32_t sx,
                  int32_t sy) {
  // Cut to both pictures first: the rectangles then keep their common size
  // whatever the edges of the asked one would be.
  const int64_t ox = int64_t{sx} - x, oy = int64_t{sy} - y;
  // Example: x -5 and w 20 onto a 10-wide picture, from sx 0 of a 30-wide source, give ox 5, l =
  // max(-5, 0, -5) = 0 and r = min(15, 10, 25) = 10. Source columns 5 to 15 then land on 0 to 10.
  const int64_t l = std::max<int64_t>({x, 0, -ox}), t = std::max<int64_t>({y, 0, -oy});
  const int64_t r = std::min<int64_t>({int64_t{x} + w, width_, source.GetWidth() - ox});
  const int64_t b = std::min<int64_t>({int64_t{y} + h, height_, source.GetHeight() - oy});
  if (l >= r || t >= b) return;
  auto rect = [](int64_t l, int64_t t, int64_t r, int64_t b) {
    return Rect(static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r), static_cast<int32_t>(b));
  };
  StretchBlt(rect(l, t, r, b), source, rect(l + ox, t + oy, r + ox, b + oy));
}

void TDIB::StretchBlt(const TRect& destRect, TDIB& source, const TRect& srcRect) {
  int64_t dw = int64_t{destRect.Right} - destRect.Left, dh = int64_t{destRect.Bottom} - destRect.Top;
  int64_t sw = int64_t{srcRect.Right} - srcRect.Left, sh = int64_t{srcRect.Bottom} - srcRect.Top;
  // Sides beyond 2^30 are no picture's; refusing them keeps the sampling
  // products inside 64 bits.
  constexpr int64_t kMaxSide = int64_t{1} << 30;
  // A rectangle with no area, or an empty picture on either side, returns without touching the
  // destination.
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || dw > kMaxSide || dh > kMaxSide || sw > kMaxSide ||
      sh > kMaxSide || GetEmpty() || source.GetEmpty())
    return;
  // Hold the source's image so that writing here never changes it, even when
  // both are the same object or share one image.
  TDIB hold;
  hold.Assign(&source);
  // On a compressed source this decodes into hold's own copy, and the source keeps its image.
  hold.Decompress();
  // raw below means pixels copy unchanged: the same depth, and the same table for indexed pictures
  // or the same masks otherwise.
  const TDIBSharedImage& s = *hold.GetImage();

  // The format is the same before and after the image is made unique.
  bool raw = s.BitCount == bitCount_ &&
             (s.BitCount <= 8 ? std::memcmp(s.ColorTable.data(), image_->ColorTable.data(),
                                            4 * static_cast<size_t>(s.ColorCount)) == 0
                              : SameMasks(s.PixelFormat, image_->PixelFormat));
  int64_t x0 = std::max<int64_t>(destRect.Left, 0), x1 = std::min<int64_t>(destRect.Right, width_);
  int64_t y0 = std::max<int64_t>(destRect.Top, 0), y1 = std::min<int64_t>(destRect.Bottom, height_);
  // A rectangle entirely off the destination still unshares it.
  if (x0 >= x1 || y0 >= y1) {
    MakeImageUnique(true);
    return;
  }

  // The same-size copies below take one source pixel per destination pixel:
  // their range is cut to the source instead of sampled.
  const int64_t ox = int64_t{srcRect.Left} - destRect.Left, oy = int64_t{srcRect.Top} - destRect.Top;
  // Example: destination columns 0 to 10 with ox -3 start at 3, so source column x + ox is never
  // below 0.
  auto cutToSource = [&] {
    x0 = std::max(x0, -ox);
    x1 = std::min(x1, s.Width - ox);
    y0 = std::max(y0, -oy);
    y1 = std::min(y1, s.Height - oy);
    return x0 < x1 && y0 < y1;
  };
  // A copy onto every byte of the picture (rows without padding) needs no
  // zeroed block under it.
  auto makeUnique = [&](int64_t bytesPerPixel) {
    // A copy over the whole picture with no row padding writes every byte, so a reused block needs
    // no zeroing first.
    if (x0 == 0 && y0 == 0 && x1 == width_ && y1 == height_ && x1 * bytesPerPixel == widthBytes_)
      PrepareOverwrite();
    MakeImageUnique(true);
  };

  // Same size, same format, whole bytes: row copies.
  if (raw && dw == sw && dh == sh && s.BitCount >= 8) {
    if (!cutToSource()) {
      MakeImageUnique(true);
      return;
    }
    // Depths under 8 bits never reach this path, since their pixels share bytes and cannot be
    // copied as byte ranges.
    int32_t bpp = s.BitCount / 8;
    makeUnique(bpp);
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* sr = s.TopPBits + (y + oy) * s.NextLine + (x0 + ox) * bpp;
      uint8_t* dr = topPBits_ + y * nextLine_ + x0 * bpp;
      std::memmove(dr, sr, static_cast<size_t>((x1 - x0) * bpp));
    }
    Changed();
    return;
  }

  // Same size, 8-8-8 in 32 bits to 24 bits (a picture taken off a drawing
  // surface): each pixel keeps its low three bytes, which is what the colour
  // round trip below gives.
  if (dw == sw && dh == sh && s.BitCount == 32 && bitCount_ == 24 &&
      SameMasks(s.PixelFormat, PixelFormat888())) {
    if (!cutToSource()) {
      MakeImageUnique(true);
      return;
    }
    makeUnique(3);
    const int64_t n = x1 - x0;
    // kLow3 keeps bytes 0 to 2 of each 64-bit half, the first pixel. kNext3 keeps bytes 3 to 5
    // once the second pixel has moved down one byte. kLowHalf keeps the lower eight bytes.
    const __m128i kLow3 = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
    const __m128i kNext3 = _mm_set_epi32(0xFFFF, static_cast<int>(0xFF000000u), 0xFFFF,
                                         static_cast<int>(0xFF000000u));
    const __m128i kLowHalf = _mm_set_epi32(0, 0, -1, -1);
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* sr = s.TopPBits + (y + oy) * s.NextLine + (x0 + ox) * 4;
      uint8_t* dr = topPBits_ + y * nextLine_ + x0 * 3;
      // Four pixels packed into twelve bytes per sixteen-byte store; the
      // last four bytes land on the next pixels, stored after. No store
      // reaches past the row's last pixel.
      int64_t x = 0;
      // A store writes bytes 3x to 3x + 15, which reach pixel x + 5, so six pixels must remain in
      // the row.
      for (; x + 6 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sr + 4 * x));
        // In each 64-bit half: the first pixel's three bytes, then the second's.
        __m128i m = _mm_or_si128(_mm_and_si128(v, kLow3),
                                 _mm_and_si128(_mm_srli_epi64(v, 8), kNext3));
        // The upper half's six bytes follow the lower half's six.
        m = _mm_or_si128(_mm_and_si128(m, kLowHalf), _mm_slli_si128(_mm_srli_si128(m, 8), 6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dr + 3 * x), m);
      }
      // Each four-byte copy puts a spare byte on the next pixel, which the next copy overwrites.
      // The last pixel gets exactly three bytes.
      for (; x + 1 < n; ++x) std::memcpy(dr + 3 * x, sr + 4 * x, 4);
      std::memcpy(dr + 3 * x, sr + 4 * x, 3);
    }
    Changed();
    return;
  }

  // Same size, any other formats: one source pixel per destination pixel, so
  // no sampling; pictures of up to 8 bits convert through a table of their
  // indices. Gives what the sampled loop below gives, at a fraction of the
  // cost for a whole decoded picture.
  if (dw == sw && dh == sh) {
    if (!cutToSource()) {
      MakeImageUnique(true);
      Changed();
      return;
    }
    if (bitCount_ >= 8)
      makeUnique(bitCount_ / 8);
    else
      MakeImageUnique(true);
    const TDIBSharedImage& d = *image_;
    std::array<uint32_t, 256> table;
    // For indexed sources every possible index is converted once: 2^BitCount entries, 16 for 4
    // bits.
    if (s.BitCount <= 8)
      for (uint32_t v = 0; v < (1u << s.BitCount); ++v) table[v] = raw ? v : PixelOf(d, ColorOf(s, v));
    TPixelConverter convert(s, d);
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* sr = s.TopPBits + (y + oy) * s.NextLine;
      uint8_t* dr = topPBits_ + y * nextLine_;
      // Each 8-bit index is looked up in the table and written as three bytes.
      if (s.BitCount == 8 && d.BitCount == 24) {  // a decoded palette picture, the common case
        for (int64_t x = x0; x < x1; ++x) pixel::Write24(dr + 3 * x, table[sr[x + ox]]);
        continue;
      }
      if (s.BitCount == 16 && d.BitCount == 24) {  // a decoded 16-bit BMP
        // SwapRedBlue turns the 0x00BBGGRR colour into the blue-first order of 24-bit pixels,
        // widened as a device context widens it.
        for (int64_t x = x0; x < x1; ++x)
          pixel::Write24(dr + 3 * x, SwapRedBlue(static_cast<uint32_t>(DeviceColorOf(s, pixel::Read16(sr + 2 * (x + ox))))));
        continue;
      }
      for (int64_t x = x0; x < x1; ++x) {
        uint32_t v = pixel::ReadRowPixel(sr, static_cast<int32_t>(x + ox), s.BitCount);
        if (s.BitCount <= 8)
          v = table[v];
        else if (!raw)
          v = convert(v);
        pixel::WriteRowPixel(dr, static_cast<int32_t>(x), d.BitCount, v);
      }
    }
    Changed();
    return;
  }

  MakeImageUnique(true);
  const TDIBSharedImage& d = *image_;
  TPixelConverter convert(s, d);
  for (int64_t y = y0; y < y1; ++y) {
    // Samples the source at pixel centres. Example: shrinking 4 rows to 2 picks rows 1 and 3, and
    // growing 2 rows to 4 picks 0, 0, 1 and 1.
    int64_t sy = srcRect.Top + ((2 * (y - destRect.Top) + 1) * sh) / (2 * dh);
    // Source rows outside the source picture are skipped, leaving those destination pixels as they
    // were.
    if (sy < 0 || sy >= s.Height) continue;
    const uint8_t* sr = s.TopPBits + sy * s.NextLine;
    uint8_t* dr = topPBits_ + y * nextLine_;
    for (int64_t x = x0; x < x1; ++x) {
      int64_t sx = srcRect.Left + ((2 * (x - destRect.Left) + 1) * sw) / (2 * dw);
      if (sx < 0 || sx >= s.Width) continue;
      uint32_t v = pixel::ReadRowPixel(sr, static_cast<int32_t>(sx), s.BitCount);
      if (!raw) v = convert(v);
      pixel::WriteRowPixel(dr, static_cast<int32_t>(x), d.BitCount, v);
    }
  }
  Changed();
}

// ---------------------------------------------------------------------------
// BMP files

void TDIB::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TDIB::SaveToFile(const std::string& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

void TDIB::LoadFromStream(TStream& stream) {
  uint8_t header[14];
  size_t n = ReadUpTo(stream, header, sizeof header);
  // An empty stream leaves the picture unchanged, while a short header or one not starting "BM"
  // raises.
  if (n == 0) return;
  if (n < sizeof header || LoadU16(header) != 0x4D42) throw EInvalidGraphic(SInvalidDIB);
  ReadData(stream);
}

void TDIB::ReadData(TStream& stream) {
  auto img = std::make_shared<TDIBSharedImage>();
  bool memory = image_->MemoryImage;
  uint8_t hdr[40] = {};
  size_t n = ReadUpTo(stream, hdr, 4);
  // A stream with no data at all gives an empty picture of the current memory kind.
  if (n == 0) {
    img->MemoryImage = memory;
    SetImage(img);
    return;
  }
  if (n < 4) throw EInvalidGraphic(SInvalidDIB);
  uint32_t biSize = LoadU32(hdr);
  int32_t width, height, bitCount;
  uint32_t compression = BI_RGB, sizeImage = 0, clrUsed = 0;
  bool core = false;
  // A 12-byte header is the core form, with 16-bit sides and 3-byte table entries. A 40-byte
  // header is the info form, and any other size is refused.
  if (biSize == 12) {
    stream.ReadBuffer(hdr + 4, 8);
    width = LoadU16(hdr + 4);
    height = LoadU16(hdr + 6);
    bitCount = LoadU16(hdr + 10);
    core = true;
  } else if (biSize == 40) {
    stream.ReadBuffer(hdr + 4, 36);
    width = static_cast<int32_t>(LoadU32(hdr + 4));
    height = static_cast<int32_t>(LoadU32(hdr + 8));
    bitCount = LoadU16(hdr + 14);
    compression = LoadU32(hdr + 16);
    sizeImage = LoadU32(hdr + 20);
    clrUsed = LoadU32(hdr + 32);
  } else {
    throw EInvalidGraphic(SInvalidDIB);
  }
  // Refused before anything is allocated: no picture, a size that does not
  // fit the image's 32-bit fields, an unknown compression or one that does
  // not match the depth.
  int64_t rows = height < 0 ? -int64_t{height} : height;
  // A negative height marks rows stored top-down; rows holds the count either way.
  if (width <= 0 || rows == 0 || rows > std::numeric_limits<int32_t>::max())
    throw EInvalidGraphic(SInvalidDIB);
  if (compression > BI_BITFIELDS || (compression == BI_RLE8 && bitCount != 8) ||
      (compression == BI_RLE4 && bitCount != 4))
    throw EInvalidGraphic(SInvalidDIB);
  // Unknown depths skip the size checks here and reach NewImage, which refuses them.
  bool knownDepth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                    bitCount == 24 || bitCount == 32;
  int64_t widthBytes = DIBWidthBytes(width, bitCount);
  if (knownDepth && (widthBytes < 0 || widthBytes * rows > std::numeric_limits<int32_t>::max()))
    throw EInvalidGraphic(SInvalidDIB);

  TDIBPixelFormat format = bitCount == 16 ? PixelFormat555() : PixelFormat888();
  if (compression == BI_BITFIELDS) {
    uint8_t masks[12];
    stream.ReadBuffer(masks, sizeof masks);
    format = PixelFormatFromMasks(LoadU32(masks), LoadU32(masks + 4), LoadU32(masks + 8));
  }

  // clrUsed 0 means the full table for indexed depths: 8 bits read 256 entries and 4 bits read 16.
  uint64_t colors = clrUsed;
  if (colors == 0 && bitCount < 9) colors = uint64_t{1} << bitCount;
  // The pixels follow the 256th entry, however many the header names.
  colors = std::min<uint64_t>(colors, 256);
  TColorTable table{};
  // Core entries have no reserved byte, which becomes 0 in the table.
  size_t entrySize = core ? 3 : 4;
  if (colors > 0) {
    uint8_t raw[256 * 4];
    stream.ReadBuffer(raw, static_cast<size_t>(colors) * entrySize);
    for (size_t i = 0; i < colors; ++i) {
      const uint8_t* e = raw + i * entrySize;
      table[i] = RGBQUAD{e[0], e[1], e[2], core ? uint8_t{0} : e[3]};
    }
  }

  bool compressed = compression == BI_RLE8 || compression == BI_RLE4;
  if (compressed) {
    if (sizeImage > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
      throw EInvalidGraphic(SInvalidDIB);
    RequireRemaining(stream, sizeImage);
  } else if (knownDepth) {
    // Uncompressed pixels must all be present before the block is made: 10 rows of 12 bytes need
    // 120 bytes left.
    RequireRemaining(stream, static_cast<uint64_t>(widthBytes * rows));
  }
  // Past the budget even with its data there: a few run-length bytes make
  // many pixels, and a surface holds them at up to 32 bits.
  if (int64_t{width} * rows > kMaxPictureBytes / 4) throw EInvalidGraphic(SInvalidDIB);
  NewImage(*img, width, static_cast<int32_t>(rows), compressed, memory, table, format, bitCount, false);
  if (compressed) {
    // A compressed image gets a block of exactly its compressed size, and that size is also
    // written into the header.
    img->Memory = NewFilledBlock(sizeImage);
    img->PBits = img->Memory.get();
    img->TopPBits = nullptr;
    img->Size = static_cast<int32_t>(sizeImage);
    StoreU32(img->BitmapInfo.data() + 20, sizeImage);
    stream.ReadBuffer(img->PBits, sizeImage);
  } else if (height >= 0) {
    // Bottom-up data matches the block's own order and is read in one piece.
    stream.ReadBuffer(img->PBits, static_cast<size_t>(img->Size));
  } else {
    // Top-down data is read one row at a time from the top line down, so the block still ends up
    // bottom-up.
    for (int32_t y = 0; y < img->Height; ++y)
      stream.ReadBuffer(img->TopPBits + static_cast<ptrdiff_t>(y) * img->NextLine,
                        static_cast<size_t>(img->WidthBytes));
  }
  SetImage(img);
}

void TDIB::WriteData(TStream& stream) {
  if (GetEmpty()) return;
  const TDIBSharedImage& i = *image_;
  // A stale image is zeroed before its bytes are written out.
  i.Unstale();
  stream.WriteBuffer(i.BitmapInfo.data(), static_cast<size_t>(i.BitmapInfoSize));
  // biSizeImage is the compressed size for run-length images and the full pixel size otherwise.
  stream.WriteBuffer(i.PBits, i.Header().biSizeImage);
}

void TDIB::SaveToStream(TStream& stream) {
  if (GetEmpty()) return;
  const TDIBSharedImage& i = *image_;
  uint8_t header[14];
  StoreU16(header, 0x4D42);
  // The file size is the 14-byte file header, the info header with masks and table, and the pixel
  // bytes. The pixel offset is the first two together.
  StoreU32(header + 2, static_cast<uint32_t>(i.BitmapInfoSize) + 14 + i.Header().biSizeImage);
  StoreU16(header + 6, 0);
  StoreU16(header + 8, 0);
  StoreU32(header + 10, static_cast<uint32_t>(i.BitmapInfoSize) + 14);
  stream.WriteBuffer(header, sizeof header);
  WriteData(stream);
}

void TDIB::LoadFromClipboardFormat(uint16_t format, const void* data, size_t size,
                                   TPaletteHandle palette) {
  // The data is read as a header, table and pixels with no 14-byte file header in front.
  TBorrowedMemoryStream stream(data, size);
  ReadData(stream);
}

void TDIB::SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data,
                                 TPaletteHandle& palette) {
  format = 8;  // CF_DIB
  palette = 0;
  TMemoryStream stream;
  WriteData(stream);
  data.assign(stream.Memory(), stream.Memory() + stream.GetSize());
}

}  // namespace vesk
