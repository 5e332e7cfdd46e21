/*
 * Writes a TDIB as a PNG file. WriteImage resets the per-image state and decides the effective
 * source depth and whether an 8-bit alpha bitmap is used. It then calls WriteHeaderChunks, which
 * picks colour type, bit depth and PNG bits per pixel and writes the chunks before the pixels.
 * Next comes WriteImageData, which converts, filters and deflates every row. The header stage must
 * run first, because the grey_output_, alpha_written_, bit_depth_, png_bits_ and image_bits_ it
 * sets steer ConvertRow, WriteColorChunk and the filter choice. TPngDeflatePipe turns each full
 * block of deflate output into one IDAT chunk through WriteChunk.
 */
#include "formats/pngwriter.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "formats/pngfilters.h"
#include "formats/sfunc.h"
#include "imaging/dib.h"

namespace vesk {

namespace {

// Text of the Software tEXt chunk written with every image.
constexpr char kSoftware[] = "RUDEDI ver 3.4";

// Counts the positions start, start + step, ... that lie below size. Example: size 10, start 4,
// step 8 gives (10 - 4 + 7) / 8 = 1, just position 4. A start at or past size gives 0.
int32_t PassSize(int32_t size, int32_t start, int32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

void PutBE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void Unpack555(uint32_t c, uint32_t& r, uint32_t& g, uint32_t& b) {
  // Moves the 5-bit field to the top of a byte and repeats its top three bits below it: 0x7C00
  // gives 0xF8 | 0x07 = 0xFF.
  r = (c & 0x7C00) >> 7 | (c & 0x7C00) >> 12;
  // The top bits are replicated into the low ones, so white stays 255.
  g = (c & 0x3E0) >> 2 | (c & 0x3E0) >> 7;
  b = (c & 0x1F) << 3 | (c & 0x1F) >> 2;
}

void Unpack565(uint32_t c, uint32_t& r, uint32_t& g, uint32_t& b) {
  r = (c & 0xF800) >> 8 | (c & 0xF800) >> 13;
  // Green has six bits, so only its top two bits are repeated: 0x7E0 gives 0xFC | 0x03 = 0xFF.
  g = (c & 0x7E0) >> 3 | (c & 0x7E0) >> 9;
  b = (c & 0x1F) << 3 | (c & 0x1F) >> 2;
}

}  // namespace

// The deflate side of the row pipe: filter choice, deflate, IDAT chunks.
class TPngDeflatePipe {
 public:
  // block_ is deflate's output buffer. Each time it fills, it becomes one IDAT chunk of blockSize
  // bytes; Finish writes the final partial block.
  TPngDeflatePipe(TRUDEDIWriteStream& owner, int32_t blockSize)
      : owner_(owner),
        block_(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(blockSize))),
        size_(static_cast<uInt>(blockSize)) {}
  ~TPngDeflatePipe() {
    // deflateEnd runs only after a successful deflateInit2, so a failed Init leaves nothing to
    // free.
    if (initialised_) deflateEnd(&z_);
  }

  // dataSize is the total filtered bytes, filter bytes included. The window halves while half of
  // it still covers dataSize + 262, never going below 2^9. For 1000 bytes, 1262 stops the loop at
  // 2^11 = 2048.
  bool Init(int32_t level, bool filtered, int64_t dataSize) {
    std::memset(&z_, 0, sizeof z_);
    // Levels outside 0..9 fall back to zlib's default.
    if (level < 0 || level > 9) level = Z_DEFAULT_COMPRESSION;
    // A window no larger than the data keeps small pictures cheap to start.
    int windowBits = 15;
    while (windowBits > 9 && (int64_t{1} << (windowBits - 1)) >= dataSize + 262) --windowBits;
    // Filtered rows are mostly small values: zlib's strategy for them gives
    // noticeably smaller files at the same speed.
    if (deflateInit2(&z_, level, Z_DEFLATED, windowBits, 8,
                     filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK)
      return false;
    initialised_ = true;
    // The output buffer is armed here, so Deflate and Finish may be called only after Init returns
    // true.
    ResetOutput();
    return true;
  }

  // Feeds length bytes; false on a deflate failure.
  bool Deflate(const uint8_t* data, int32_t length) {
    z_.next_in = const_cast<uint8_t*>(data);
    z_.avail_in = static_cast<uInt>(length);
    // Consumes input until none is left. Whenever the output block fills, it is written out and
    // reset, so deflate always has room on the next call.
    while (z_.avail_in > 0) {
      if (deflate(&z_, Z_NO_FLUSH) < 0) return false;
      if (z_.avail_out == 0) FlushBlock();
    }
    return true;
  }

  // Ends the stream; a failing deflate stops here instead of looping.
  bool Finish() {
    for (;;) {
      int r = deflate(&z_, Z_FINISH);
      if (r == Z_STREAM_END) break;
      // Z_OK means more output is pending. Z_BUF_ERROR is tolerated only when the output block is
      // full, since with space left it means no progress is possible.
      if (r != Z_OK && r != Z_BUF_ERROR) return false;
      if (z_.avail_out != 0 && r == Z_BUF_ERROR) return false;
      if (z_.avail_out == 0) FlushBlock();
    }
    // Writes the final partial block. Nothing is written when the block is empty, so no
    // zero-length IDAT appears.
    if (z_.avail_out < size_) FlushBlock();
    return true;
  }

 private:
  void ResetOutput() {
    z_.next_out = block_.get();
    z_.avail_out = size_;
  }
  void FlushBlock() {
    // The chunk holds exactly the bytes deflate produced into the block.
    owner_.WriteChunk(ChunkId("IDAT"), block_.get(), static_cast<int32_t>(size_ - z_.avail_out));
    ResetOutput();
  }

  TRUDEDIWriteStream& owner_;
  z_stream z_{};
  bool initialised_ = false;
  std::unique_ptr<uint8_t[]> block_;
  uInt size_;
};

TRUDEDIWriteStream::TRUDEDIWriteStream() = default;
TRUDEDIWriteStream::~TRUDEDIWriteStream() = default;

void TRUDEDIWriteStream::SetIDATSize(int32_t size) {
  // A size outside 256..100000 bytes is refused with ERUDEDI, and the previous size stays.
  if (size < 256 || size > 100000) throw ERUDEDI(SPngIDATSize);
  idat_size_ = size;
}

void TRUDEDIWriteStream::WriteChunk(uint32_t type, const void* data, int32_t length) {
  // Layout: length, type, data, then a CRC over the type and data but not the length.
  WriteLong(static_cast<uint32_t>(length));
  WriteLong(type);
  uint8_t t[4];
  // The type is laid out in file order so the CRC covers the same bytes that follow the length.
  PutBE32(t, type);
  uLong crc = crc32(0, t, 4);
  // A null or empty payload, as for IEND, writes only the type and the CRC.
  if (data && length >= 1) {
    WriteBytes(data, length);
    crc = crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(length));
  }
  WriteLong(static_cast<uint32_t>(crc));
}

void TRUDEDIWriteStream::WriteImage() {
  struct Cleanup {
    TRUDEDIWriteStream* self;
    // Resets pipe_ on every exit, exceptions included, so the deflate stream is always ended.
    ~Cleanup() { self->pipe_.reset(); }
  } cleanup{this};

  TDIB& src = *source_;
  alpha_in_use_ = nullptr;
  // Per-image flags are cleared so state from a previous write cannot carry into this one.
  alpha_written_ = grey_output_ = palette_as_grey_ = invert_ = 0;
  source_bits_ = src.GetBitCount();
  // A 16-bit DIB in 555 layout is tracked as 15 bits, which later selects Unpack555 and the 5-5-5
  // sBIT values.
  if (source_bits_ == 16 && src.GetPixelFormat() == PixelFormat555()) source_bits_ = 15;
  // 15- and 16-bit pixels are expanded to 24-bit RGB.
  image_bits_ = source_bits_ == 15 || source_bits_ == 16 ? 24 : source_bits_;
  // The alpha bitmap is used only when it is a separate, non-empty 8-bit image of exactly the
  // source's size.
  if (AlphaBitmap && AlphaBitmap != &src && !AlphaBitmap->GetEmpty() &&
      AlphaBitmap->GetWidth() == src.GetWidth() && AlphaBitmap->GetHeight() == src.GetHeight() &&
      AlphaBitmap->GetBitCount() == 8)
    alpha_in_use_ = AlphaBitmap;
  // Palette-as-grey applies only to 8-bit sources with a usable alpha bitmap and with Greyscale
  // off.
  palette_as_grey_ = PaletteAlphaAsGrey && source_bits_ == 8 && alpha_in_use_ && !Greyscale;

  ProgressStart();
  ProgressPhase(1, 10, 30);
  if (WriteSignature) WriteBytes(kPngSignature, 8);
  WriteHeaderChunks();
  ProgressStep(10);
  // An abort after the header skips the pixel data and IEND.
  if (!Aborted()) {
    WriteImageData();
    if (!Aborted()) {
      WriteChunk(ChunkId("IEND"), nullptr, 0);
      ProgressEnd();
    }
  }
}

void TRUDEDIWriteStream::WriteHeaderChunks() {
  TDIB& src = *source_;
  // Header choice.
  if (Greyscale || palette_as_grey_) {
    // Grey output caps the depth at 8; 1- and 4-bit sources keep their depth.
    grey_output_ = 1;
    if (image_bits_ <= 8) {
      bit_depth_ = image_bits_;
    } else {
      bit_depth_ = 8;
      image_bits_ = 8;
    }
    // Grey plus alpha (colour type 4) is chosen only at depth 8: 16 PNG bits per pixel, a grey
    // byte then an alpha byte.
    if (alpha_in_use_ && bit_depth_ == 8) {
      color_type_ = 4;
      alpha_written_ = 1;
      png_bits_ = 16;
    } else {
      color_type_ = 0;
      png_bits_ = bit_depth_;
    }
  } else if (image_bits_ <= 8) {
    // Sources of up to 8 bits without grey become palette images at the source depth.
    color_type_ = 3;
    bit_depth_ = image_bits_;
    png_bits_ = bit_depth_;
  } else {
    // Truecolour is always 8 bits per sample: 32 PNG bits with alpha (type 6), 24 without (type
    // 2).
    bit_depth_ = 8;
    if (alpha_in_use_) {
      color_type_ = 6;
      alpha_written_ = 1;
      png_bits_ = 32;
    } else {
      color_type_ = 2;
      png_bits_ = 24;
    }
  }

  uint8_t ihdr[13];
  PutBE32(ihdr, static_cast<uint32_t>(src.GetWidth()));
  PutBE32(ihdr + 4, static_cast<uint32_t>(src.GetHeight()));
  ihdr[8] = static_cast<uint8_t>(bit_depth_);
  ihdr[9] = static_cast<uint8_t>(color_type_);
  // Compression and filter method 0; byte 12 is the interlace method taken from Interlace.
  ihdr[10] = 0;
  ihdr[11] = 0;
  ihdr[12] = static_cast<uint8_t>(Interlace);
  WriteChunk(ChunkId("IHDR"), ihdr, 13);

  TPngTime time{};
  bool haveTime = false;
  // The current time wins over TimeRecord.
  if (UseCurrentTime) {
    time = CurrentPngTime();
    haveTime = true;
  } else if (TimeRecord) {
    time = *TimeRecord;
    haveTime = true;
  }
  // tIME is written only when every field is in range; seconds may reach 60 to allow a leap
  // second.
  if (haveTime && time.Year > 0 && time.Month >= 1 && time.Month <= 12 && time.Day >= 1 &&
      time.Day <= 31 && time.Hour < 24 && time.Minute < 60 && time.Second < 61) {
    uint8_t t[7];
    PutBE16(t, time.Year);
    t[2] = time.Month;
    t[3] = time.Day;
    t[4] = time.Hour;
    t[5] = time.Minute;
    t[6] = time.Second;
    WriteChunk(ChunkId("tIME"), t, 7);
  }

  if (!Comment.empty()) {
    // The tEXt payload is the keyword, a NUL byte, then the text.
    std::string text = std::string("Comment") + '\0' + Comment;
    WriteChunk(ChunkId("tEXt"), text.data(), static_cast<int32_t>(text.size()));
  }
  {
    std::string text = std::string("Software") + '\0' + kSoftware;
    WriteChunk(ChunkId("tEXt"), text.data(), static_cast<int32_t>(text.size()));
  }
  {
    // Eight bytes: a four-byte tag, a flag for a row hook in use, the palette-as-grey flag and two
    // zero bytes.
    uint8_t kw[8] = {'H', 'O', 'X', '3', 0, 0, 0, 0};
    kw[4] = !RowKey.empty() && OnEncodeRow ? 1 : 0;
    kw[5] = palette_as_grey_;
    WriteChunk(ChunkId("kwNG"), kw, 8);
  }
  // Written only when one of the four bytes is non-zero.
  if (GifExtension && ((*GifExtension)[0] | (*GifExtension)[1] | (*GifExtension)[2] | (*GifExtension)[3]))
    WriteChunk(ChunkId("gIFg"), GifExtension->data(), 4);
  {
    // Gamma is stored multiplied by 100000 and truncated, so 0.45455 becomes 45455. Values outside
    // 1..0xFFFFFFFF after scaling omit the chunk.
    long double g = std::trunc(static_cast<long double>(Gamma) * 100000);
    if (g >= 1 && g <= 0xFFFFFFFFL) {
      uint8_t b[4];
      PutBE32(b, static_cast<uint32_t>(g));
      WriteChunk(ChunkId("gAMA"), b, 4);
    }
  }
  // cHRM needs a non-zero first value and a second value that is positive when read as signed. All
  // eight values are then written big-endian.
  if (Chromaticity && (*Chromaticity)[0] != 0 && static_cast<int32_t>((*Chromaticity)[1]) > 0) {
    uint8_t b[32];
    for (int i = 0; i < 8; ++i) PutBE32(b + 4 * i, (*Chromaticity)[i]);
    WriteChunk(ChunkId("cHRM"), b, 32);
  }
  if (!grey_output_) {
    uint8_t b[4] = {};
    bool write = true;
    // For 15- and 16-bit sources the true channel widths are written. The 8 is the alpha width,
    // sent only when alpha is written.
    if (source_bits_ == 15) {
      b[0] = 5; b[1] = 5; b[2] = 5; b[3] = 8;
    } else if (source_bits_ == 16) {
      b[0] = 5; b[1] = 6; b[2] = 5; b[3] = 8;
    } else if (SignificantBits >= 1) {
      // Swapping the big-endian bytes puts the lowest byte of SignificantBits first: 0x00080706 is
      // written as 06 07 08, plus 00 when alpha is written.
      PutBE32(b, SignificantBits);
      std::swap(b[0], b[3]);
      std::swap(b[1], b[2]);
    } else {
      write = false;
    }
    // Three bytes for RGB, four when the alpha channel is written.
    if (write) WriteChunk(ChunkId("sBIT"), b, alpha_written_ ? 4 : 3);
  }
  // A palette is written for palette output and for palette-as-grey. It holds at most 256 entries
  // taken from the DIB's colour table.
  if (image_bits_ <= 8 && !(grey_output_ && !palette_as_grey_)) {
    int32_t n = std::min(src.GetColorCount(), 256);
    if (n > 0) {
      std::vector<uint8_t> plte(static_cast<size_t>(n) * 3);
      for (int32_t i = 0; i < n; ++i) {
        const RGBQUAD& q = src.ColorTable()[i];
        plte[3 * i] = q.rgbRed;
        plte[3 * i + 1] = q.rgbGreen;
        plte[3 * i + 2] = q.rgbBlue;
      }
      WriteChunk(ChunkId("PLTE"), plte.data(), static_cast<int32_t>(plte.size()));
    }
  }
  // -1 means no colour. tRNS is skipped when a real alpha channel is written.
  if (BackgroundColor != -1) WriteColorChunk(ChunkId("bKGD"), BackgroundColor);
  if (TransparentColor != -1 && !alpha_written_) WriteColorChunk(ChunkId("tRNS"), TransparentColor);
  if (PixelsPerUnitX >= 1 && PixelsPerUnitY >= 1) {
    uint8_t b[9];
    uint32_t x = static_cast<uint32_t>(PixelsPerUnitX), y = static_cast<uint32_t>(PixelsPerUnitY);
    uint8_t unit = PhysUnit;
    if (unit == 2) {
      // Unit 2 is rescaled by 10000 / 254 and written as unit 1, PNG's per-metre unit: 72 becomes
      // 2834.
      x = static_cast<uint32_t>(std::trunc(static_cast<long double>(PixelsPerUnitX) * 100 / 254 * 100));
      y = static_cast<uint32_t>(std::trunc(static_cast<long double>(PixelsPerUnitY) * 100 / 254 * 100));
      unit = 1;
    }
    PutBE32(b, x);
    PutBE32(b + 4, y);
    b[8] = unit;
    WriteChunk(ChunkId("pHYs"), b, 9);
  }
}

// Writes a one-colour chunk in the form the chosen colour type needs. Colours hold red in the low
// byte with green and blue above it. A palette index carries kPaletteIndexFlag and keeps the index
// in the low byte.
void TRUDEDIWriteStream::WriteColorChunk(uint32_t type, TColor color) {
  TDIB& src = *source_;
  const bool isTRNS = type == ChunkId("tRNS");
  if (grey_output_) {
    // A palette index is resolved through the colour table before conversion to grey.
    if ((color & kPaletteIndexFlag) && source_bits_ <= 8) {
      const RGBQUAD& q = src.ColorTable()[color & 0xFF];
      color = q.rgbRed | q.rgbGreen << 8 | q.rgbBlue << 16;
    }
    uint32_t y = Grey(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    // The grey level is fitted to the depth. At depth 1 anything above 127 becomes 1, at depth 4
    // only the top four bits are kept, and otherwise the full byte is used.
    uint32_t v = bit_depth_ == 1 ? (y > 127 ? 1 : 0) : bit_depth_ == 4 ? y >> 4 : y;
    uint8_t b[2];
    PutBE16(b, v);
    WriteChunk(type, b, 2);
  } else if (source_bits_ >= 15) {
    uint8_t b[6];
    // Truecolour takes three 16-bit samples, each only 0..255.
    PutBE16(b, color & 0xFF);
    PutBE16(b + 2, (color >> 8) & 0xFF);
    PutBE16(b + 4, (color >> 16) & 0xFF);
    WriteChunk(type, b, 6);
  } else {
    int32_t count = std::min(src.GetColorCount(), 256);
    // A plain colour is matched to the nearest table entry. With an empty table there is no index
    // and nothing is written.
    int32_t index = (color & kPaletteIndexFlag)
                        ? (color & 0xFF)
                        : (count >= 1 ? NearestQuadIndex(src.ColorTable().data(), color, count) : -1);
    if (index < 0) return;
    if (isTRNS) {
      // For palette tRNS, entries below the index are opaque and the index itself is transparent:
      // index 3 gives FF FF FF 00.
      std::vector<uint8_t> t(static_cast<size_t>(index) + 1, 255);
      t[static_cast<size_t>(index)] = 0;
      WriteChunk(type, t.data(), index + 1);
    } else {
      uint8_t b = static_cast<uint8_t>(index);
      WriteChunk(type, &b, 1);
    }
  }
}

// Fills grey_table_ with the grey of each palette entry for ConvertRow. Entries past the colour
// count keep their own index.
void TRUDEDIWriteStream::BuildGreyTable() {
  TDIB& src = *source_;
  int32_t count = std::min(src.GetColorCount(), 256);
  for (int i = 0; i < 256; ++i) grey_table_[i] = static_cast<uint8_t>(i);
  if (count < 1) return;
  const auto& t = src.ColorTable();
  if (image_bits_ == 1 && count >= 2) {
    // For 1-bit images, invert_ is set when entry 0 is brighter than entry 1. ConvertRow then
    // flips the bits so that 0 is always the dark value.
    invert_ = Grey(t[0].rgbRed, t[0].rgbGreen, t[0].rgbBlue) >
                      Grey(t[1].rgbRed, t[1].rgbGreen, t[1].rgbBlue)
                  ? 1
                  : 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    // The weights add up to 256, so white sums to 65280. Shifting by 8 yields 255 for 8 bits, and
    // by 12 yields 15 for 4 bits.
    uint32_t sum = 77u * t[i].rgbRed + 150u * t[i].rgbGreen + 29u * t[i].rgbBlue;
    grey_table_[i] = static_cast<uint8_t>(image_bits_ == 4 ? sum >> 12 : sum >> 8);
  }
}

// Builds the raw PNG row of n pixels taken at xs, xs + xstep, ... of row y.
void TRUDEDIWriteStream::ConvertRow(int32_t y, int32_t xs, int32_t xstep, int32_t n,
                                    uint8_t* raw) {
  const uint8_t* line = source_->GetScanLineReadOnly(y);
  const uint8_t* aline = alpha_written_ ? alpha_in_use_->GetScanLineReadOnly(y) : nullptr;
  const bool grey = grey_output_ != 0;
  switch (source_bits_) {
    case 1: {
      if (xstep == 1) {
        // A unit step copies whole bytes, so padding bits after n come along as they are. Strided
        // passes pick bits most significant first.
        std::memcpy(raw, line, static_cast<size_t>((n + 7) / 8));
      } else {
        std::memset(raw, 0, static_cast<size_t>((n + 7) / 8));
        for (int32_t i = 0; i < n; ++i) {
          int32_t x = xs + i * xstep;
          if (line[x >> 3] >> (7 - (x & 7)) & 1) raw[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
        }
      }
      if (grey && invert_)
        for (int32_t i = 0; i < (n + 7) / 8; ++i) raw[i] = static_cast<uint8_t>(~raw[i]);
      break;
    }
    case 4: {
      if (xstep == 1 && !grey) {
        std::memcpy(raw, line, static_cast<size_t>((n + 1) / 2));
      } else {
        std::memset(raw, 0, static_cast<size_t>((n + 1) / 2));
        for (int32_t i = 0; i < n; ++i) {
          int32_t x = xs + i * xstep;
          // Even x is the high nibble.
          uint8_t v = static_cast<uint8_t>(x & 1 ? line[x >> 1] & 0x0F : line[x >> 1] >> 4);
          if (grey) v = grey_table_[v] & 0x0F;
          raw[i >> 1] |= static_cast<uint8_t>(i & 1 ? v : v << 4);
        }
      }
      break;
    }
    case 8: {
      if (!grey) {
        for (int32_t i = 0; i < n; ++i) raw[i] = line[xs + i * xstep];
      } else {
        uint8_t* o = raw;
        for (int32_t i = 0; i < n; ++i) {
          // Palette-as-grey writes the index itself as the grey level; otherwise the index is
          // mapped through grey_table_.
          int32_t x = xs + i * xstep;
          *o++ = palette_as_grey_ ? line[x] : grey_table_[line[x]];
          // The alpha bitmap is stored inverted: 0 there becomes an opaque 255.
          if (aline) *o++ = static_cast<uint8_t>(255 - aline[x]);
        }
      }
      break;
    }
    default: {
      uint8_t* o = raw;
      for (int32_t i = 0; i < n; ++i) {
        int32_t x = xs + i * xstep;
        uint32_t r, g, b;
        if (source_bits_ == 15 || source_bits_ == 16) {
          // 15- and 16-bit pixels are two little-endian bytes.
          uint32_t c = line[2 * x] | line[2 * x + 1] << 8;
          if (source_bits_ == 15) Unpack555(c, r, g, b); else Unpack565(c, r, g, b);
        } else {
          const uint8_t* p = line + static_cast<size_t>(x) * (source_bits_ == 32 ? 4 : 3);
          // 24- and 32-bit pixels sit in blue, green, red order and are written as red, green,
          // blue.
          r = p[2];
          g = p[1];
          b = p[0];
        }
        if (grey) {
          *o++ = Grey(r, g, b);
        } else {
          *o++ = static_cast<uint8_t>(r);
          *o++ = static_cast<uint8_t>(g);
          *o++ = static_cast<uint8_t>(b);
        }
        if (aline) *o++ = static_cast<uint8_t>(255 - aline[x]);
      }
      break;
    }
  }
}

void TRUDEDIWriteStream::WriteImageData() {
  TDIB& src = *source_;
  const int32_t width = src.GetWidth(), height = src.GetHeight();
  // A picture without pixels would make a file no reader accepts.
  if (width < 1 || height < 1) throw ERUDEDI(SPngWriteError);

  // Each buffer takes the row size plus 39, rounded down to a multiple of 32: 100 bytes give 128.
  size_t rawAlloc = (static_cast<size_t>(CalcWidthBytes(width, png_bits_)) + 39) & ~size_t{31};
  // cur and prev hold unfiltered rows; best and trial hold filtered candidates with their filter
  // byte.
  std::vector<uint8_t> buffers(rawAlloc * 4 + 32);
  uint8_t* cur = buffers.data();
  uint8_t* prev = cur + rawAlloc;
  uint8_t* best = prev + rawAlloc;
  uint8_t* trial = best + rawAlloc;
  uint32_t histogram[256] = {};

  // The table is needed only when palette or packed indices must be mapped to grey.
  if (grey_output_ && !palette_as_grey_ && image_bits_ <= 8) BuildGreyTable();

  pipe_ = std::make_unique<TPngDeflatePipe>(*this, idat_size_);
  const int32_t passes = Interlace == 1 ? 7 : 1;
  int32_t totalRows = 0;
  int64_t dataSize = 0;
  // Counts the rows of the non-empty passes for progress, and the total filtered bytes for the
  // deflate window.
  for (int32_t p = 0; p < passes; ++p) {
    TPngPass pass = passes == 7 ? kAdam7[p] : TPngPass{0, 1, 0, 1};
    int32_t pw = PassSize(width, pass.xs, pass.xstep);
    if (pw == 0) continue;
    totalRows += PassSize(height, pass.ys, pass.ystep);
    dataSize += ((int64_t{pw} * png_bits_ + 7) / 8 + 1) * PassSize(height, pass.ys, pass.ystep);
  }

  // Palette and packed rows compress better with zlib's plain strategy.
  const bool filtered = FilterMode != 1 && FilterMode < 6 && color_type_ != 3 && png_bits_ >= 8;
  if (!pipe_->Init(CompressionLevel, filtered, dataSize)) throw ERUDEDI(SPngWriteError);
  ProgressPhase(1, totalRows, 0);

  // Bytes per whole pixel, at least 1, used as the filters' left-neighbour distance: 16 PNG bits
  // give 2, 1-bit rows give 1.
  const int32_t bpp = (png_bits_ + 7) / 8;
  const bool hook = !RowKey.empty() && OnEncodeRow;
  int32_t rowIndex = 0;
  for (int32_t p = 0; p < passes && !Aborted(); ++p) {
    TPngPass pass = passes == 7 ? kAdam7[p] : TPngPass{0, 1, 0, 1};
    int32_t pw = PassSize(width, pass.xs, pass.xstep);
    int32_t ph = PassSize(height, pass.ys, pass.ystep);
    if (pw == 0 || ph == 0) continue;
    int32_t rowLength = static_cast<int32_t>((static_cast<int64_t>(pw) * png_bits_ + 7) / 8 + 1);
    int32_t length = rowLength - 1;
    // The first row of each pass filters against zeros.
    std::memset(prev, 0, static_cast<size_t>(rowLength));
    for (int32_t k = 0; k < ph && !Aborted(); ++k) {
      ConvertRow(pass.ys + k * pass.ystep, pass.xs, pass.xstep, pw, cur);
      // The hook sees the converted row before any filtering.
      if (hook) OnEncodeRow(this, cur, RowKey, rowIndex, length);
      const uint8_t* chosen;
      if (FilterMode == 0) {
        FilterRow(kFilterNone, cur, prev, length, bpp, best);
        int32_t bestScore = ScoreFilteredRow(best, rowLength, png_bits_, histogram);
        // Rows whose unfiltered version scores -1 keep filter None, as do 4-bit images. For 1- and
        // 8-bit images None's score is doubled, so a filter must beat it clearly.
        if (bestScore != -1 && image_bits_ != 4) {
          if (image_bits_ == 1 || image_bits_ == 8) bestScore *= 2;
          for (uint8_t f = kFilterSub; f <= kFilterPaeth; ++f) {
            FilterRow(f, cur, prev, length, bpp, trial);
            int32_t s = ScoreFilteredRow(trial, rowLength, png_bits_, histogram);
            // A candidate scoring -1 is taken at once and the search stops. Otherwise only a
            // strictly higher score replaces best, so ties keep the earlier filter.
            if (s == -1) {
              // Swapping pointers exchanges the buffers without copying; the losing buffer becomes
              // the next trial.
              std::swap(best, trial);
              break;
            }
            if (s > bestScore) {
              bestScore = s;
              std::swap(best, trial);
            }
          }
        }
        chosen = best;
      } else {
        // 4-bit rows stay unfiltered whatever the mode.
        uint8_t f = FilterMode >= 2 && FilterMode <= 5 && image_bits_ != 4
                        ? static_cast<uint8_t>(FilterMode - 1)
                        : static_cast<uint8_t>(kFilterNone);
        // FilterMode 2..5 selects Sub..Paeth; 1 and any other value write None.
        FilterRow(f, cur, prev, length, bpp, best);
        chosen = best;
      }
      if (!pipe_->Deflate(chosen, rowLength)) throw ERUDEDI(SPngWriteError);
      // The unfiltered row becomes prev for the next row of the pass.
      std::swap(cur, prev);
      ++rowIndex;
      // Progress is reported every fourth row, or every row when the image is under four rows
      // high.
      if (rowIndex % 4 == 2 || height < 4) ProgressStep(rowIndex);
    }
  }
  // An aborted write never finishes the stream or writes IEND.
  if (!Aborted() && !pipe_->Finish()) throw ERUDEDI(SPngWriteError);
  pipe_.reset();
}

}  // namespace vesk
