/*
 * Decodes PNG streams into a target DIB plus an optional 8-bit alpha bitmap, and wraps reading and
 * writing in the TRUDEDI graphic. ReadImage resets the reader's state and runs ReadChunks, which
 * dispatches each chunk by type and skips whatever its handler left unread. The first accepted
 * IDAT chunk starts ReadImageData, which picks a row converter and sizes the target. It then pulls
 * every row through TPngInflatePipe, whose input RefillInput gathers across consecutive IDAT
 * chunks. Rows are unfiltered, converted, and stored whole or scattered over the interlace passes;
 * TRUDEDI::Load hands its options and record fields to a reader and copies the results back.
 */
#include "formats/rudedi.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "formats/pngfilters.h"
#include "formats/pngwriter.h"
#include "formats/sfunc.h"
#include "imaging/decoders.h"
#include "platform/streams.h"

namespace vesk {

const char* const SPngNotPng = "PNG LoadStream: Not PNG Format";
const char* const SPngTwoIHDR = "Read Header(PNG): appear two IHDR";
const char* const SPngColorType = "Read Header(PNG): Error ColorType";
const char* const SPngCompression = "Read Header(PNG): not support Compression";
const char* const SPngFilter = "Read Header(PNG): not supprt Filter";
const char* const SPngInterlace = "Read Header(PNG): not interlace type";
const char* const SPngGreyBitdepth = "Read Header(PNG): Error Bitdepth";
const char* const SPngGreyAlpha = "Read Header(PNG): not Use AlphaChannel";
const char* const SPngBitDepth = "Read Header(PNG): Error BitDepth";
const char* const SPngZlib = "PNG LoadStream: Error ZLIB";
const char* const SPngReadError = "Read Image (PNG): Read Error";
const char* const SPngWriteError = "Write Image (PNG): Write Error";
const char* const SPngIDATSize = "Write PNG Param: Err IDAT Size(min:256  max:100000)";

namespace {

// chunk_type_ is compared against these ids; a chunk of any other type is skipped whole.
constexpr uint32_t kIHDR = ChunkId("IHDR"), kPLTE = ChunkId("PLTE"), kIDAT = ChunkId("IDAT"),
                   kIEND = ChunkId("IEND"), kTRNS = ChunkId("tRNS"), kBKGD = ChunkId("bKGD"),
                   kGAMA = ChunkId("gAMA"), kCHRM = ChunkId("cHRM"), kSBIT = ChunkId("sBIT"),
                   kPHYS = ChunkId("pHYs"), kTIME = ChunkId("tIME"), kGIFG = ChunkId("gIFg"),
                   kTEXT = ChunkId("tEXt"), kKWNG = ChunkId("kwNG");

// Bits of chunk_flags_. kDoneIDAT is set once image data is read. The whole picture then comes
// through the pipe, so later IDAT chunks and chunks that must come before the image data are
// ignored.
enum : uint8_t { kSeenIHDR = 1, kDoneIDAT = 2, kSeenIEND = 4, kSeenPLTE = 8, kSeenKWNG = 16 };

// Row converters: file row bytes -> target pixels (+ 255 - alpha).
enum Converter : int32_t {
  cvCopy,       // 1, 4 or 8-bit samples kept as they are
  cvWiden2,     // 2-bit samples into the low bits of nibbles
  // The alpha converters (cvGrey8A, cvGrey16A, both RGBA ones, and cv565 at 32 or 64 file bits)
  // also fill the alpha row. They store 255 minus the file's alpha, so 0 there means opaque.
  cvGrey8A,
  cvGrey16,
  cvGrey16A,
  cvRGB8,
  cvRGB16,
  cvRGBA8,
  cvRGBA16,
  cv565,        // 5-6-5 words from the high bits of each sample
};


// Columns in each interlace pass for width w, with passes numbered 0 to 6. For example, w = 10
// gives 2, 1, 3, 2, 5, 5 and 10 columns.
int32_t PassWidth(int32_t pass, int32_t w) {
  switch (pass) {
    case 0: return (w + 7) >> 3;
    case 1: return (w + 3) >> 3;
    case 2: return (w + 3) >> 2;
    case 3: return (w + 1) >> 2;
    case 4: return (w + 1) >> 1;
    case 5: return w >> 1;
    default: return w;
  }
}

// Rows in each pass, worked the same way: h = 5 gives 1, 1, 1, 2, 1, 3 and 2 rows. ReadImageData
// passes over any pass with no columns or no rows.
int32_t PassHeight(int32_t pass, int32_t h) {
  switch (pass) {
    case 0: case 1: return (h + 7) >> 3;
    case 2: return (h + 3) >> 3;
    case 3: return (h + 3) >> 2;
    case 4: return (h + 1) >> 2;
    case 5: return (h + 1) >> 1;
    default: return h >> 1;
  }
}

uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Red, green and blue of a little-endian R, G, B word as blue, green, red,
// plus one byte more.
void StoreBGR(uint8_t* p, uint32_t rgb) {
  // Keeps byte 1, swaps bytes 0 and 2, and writes 0 as the fourth byte. On a little-endian
  // machine, bytes 11 22 33 44 go out as 33 22 11 00.
  uint32_t bgr = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  std::memcpy(p, &bgr, 4);
}

void ConvertRow(int32_t converter, const uint8_t* src, int32_t n, int32_t fileBits,
                uint8_t* dst, uint8_t* alpha) {
  switch (converter) {
    case cvCopy:
      // Whole bytes of the packed row: 10 samples of 4 bits take (40 + 7) / 8 = 5 bytes.
      std::memcpy(dst, src, static_cast<size_t>((static_cast<int64_t>(n) * fileBits + 7) / 8));
      break;
    case cvWiden2: {
      // Each source byte holds four 2-bit samples and becomes two bytes of 4-bit pixels; 0xE4
      // (samples 3, 2, 1, 0) gives 0x32 and 0x10. Whole bytes are converted, so the last byte may
      // carry padding samples.
      int32_t bytes = (n + 3) / 4;
      for (int32_t i = 0; i < bytes; ++i) {
        uint8_t b = src[i];
        dst[2 * i] = static_cast<uint8_t>((b >> 2 & 0x30) | (b >> 4 & 0x03));
        dst[2 * i + 1] = static_cast<uint8_t>((b << 2 & 0x30) | (b & 0x03));
      }
      break;
    }
    case cvGrey8A:
      for (int32_t i = 0; i < n; ++i) {
        dst[i] = src[2 * i];
        alpha[i] = static_cast<uint8_t>(255 - src[2 * i + 1]);
      }
      break;
    case cvGrey16:
      // Samples are big-endian, so only the high byte of each 16-bit grey is kept.
      for (int32_t i = 0; i < n; ++i) dst[i] = src[2 * i];
      break;
    case cvGrey16A:
      for (int32_t i = 0; i < n; ++i) {
        dst[i] = src[4 * i];
        // At 16 bits the grey's high byte sits at offset 0 and the alpha's high byte at offset 2
        // of each 4-byte pixel.
        alpha[i] = static_cast<uint8_t>(255 - src[4 * i + 2]);
      }
      break;
    case cvRGB8:
      // Whole words in and out; each word's fourth byte is the next pixel's
      // and is written over by it, so the last pixel goes bytewise.
      for (int32_t i = 0; i + 1 < n; ++i, src += 3, dst += 3) StoreBGR(dst, LoadLE32(src));
      if (n > 0) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
      break;
    case cvRGB16:
      for (int32_t i = 0; i < n; ++i, src += 6, dst += 3) {
        dst[0] = src[4];
        dst[1] = src[2];
        dst[2] = src[0];
      }
      break;
    case cvRGBA8:
      for (int32_t i = 0; i < n; ++i, src += 4, dst += 3) {
        uint32_t v = LoadLE32(src);
        // ~v >> 24 equals 255 minus the fourth byte, which is the file's alpha.
        alpha[i] = static_cast<uint8_t>(~v >> 24);
        // StoreBGR writes 4 bytes at a 3-byte stride. The last pixel goes bytewise so nothing
        // lands past its 3 bytes.
        if (i + 1 < n) {
          StoreBGR(dst, v);
        } else {
          dst[0] = src[2];
          dst[1] = src[1];
          dst[2] = src[0];
        }
      }
      break;
    case cvRGBA16:
      for (int32_t i = 0; i < n; ++i, src += 8, dst += 3) {
        dst[0] = src[4];
        dst[1] = src[2];
        dst[2] = src[0];
        alpha[i] = static_cast<uint8_t>(255 - src[6]);
      }
      break;
    case cv565: {
      // Sample stride: 1 byte at 8 bits, 2 at 16 (high byte first).
      int32_t step = fileBits == 24 || fileBits == 32 ? 1 : 2;
      int32_t samples = fileBits == 32 || fileBits == 64 ? 4 : 3;
      for (int32_t i = 0; i < n; ++i, src += step * samples, dst += 2) {
        uint32_t r = src[0], g = src[step], b = src[2 * step];
        // Keeps the top 5, 6 and 5 bits of red, green and blue, stored low byte first. For r 0xFF,
        // g 0x80, b 0x40: 0xF800 | 0x400 | 0x8 = 0xFC08.
        uint32_t v = (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3;
        dst[0] = static_cast<uint8_t>(v);
        dst[1] = static_cast<uint8_t>(v >> 8);
        if (samples == 4) alpha[i] = static_cast<uint8_t>(255 - src[3 * step]);
      }
      break;
    }
  }
}

// Puts n converted pixels of targetBits each at xs, xs + step, ... of line.
void ScatterRow(const uint8_t* src, int32_t n, int32_t targetBits, uint8_t* line, int32_t xs,
                int32_t step) {
  // Source pixels are packed and read in order; only the destination positions are spaced by step.
  // At 1 and 4 bits each destination pixel is set in place, and the other pixels sharing its byte
  // stay untouched.
  switch (targetBits) {
    case 1:
      for (int32_t i = 0; i < n; ++i) {
        int32_t x = xs + i * step;
        uint8_t bit = static_cast<uint8_t>(src[i >> 3] >> (7 - (i & 7)) & 1);
        uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        line[x >> 3] = static_cast<uint8_t>(bit ? line[x >> 3] | mask : line[x >> 3] & ~mask);
      }
      break;
    case 4:
      for (int32_t i = 0; i < n; ++i) {
        int32_t x = xs + i * step;
        uint8_t v = static_cast<uint8_t>(i & 1 ? src[i >> 1] & 0x0F : src[i >> 1] >> 4);
        uint8_t& d = line[x >> 1];
        d = static_cast<uint8_t>(x & 1 ? (d & 0xF0) | v : (d & 0x0F) | v << 4);
      }
      break;
    default: {
      // 8, 16 and 24-bit targets copy whole pixels of targetBits / 8 bytes.
      int32_t bytes = targetBits / 8;
      for (int32_t i = 0; i < n; ++i)
        std::memcpy(line + static_cast<size_t>(xs + i * step) * bytes, src + i * bytes,
                    static_cast<size_t>(bytes));
      break;
    }
  }
}

// Scales a low-depth grey sample onto the grey palette's values.
bool ScaleGrey(uint32_t value, int32_t depth, uint32_t& grey) {
  // Callers shift samples above 8 bits down to 8 first, so depth 16 uses max 255 like depth 8. The
  // factor is 255 / max: 255 at depth 1, 85 at 2, 17 at 4, so a 4-bit value of 5 becomes 85. A
  // value beyond the depth returns false and leaves grey unset.
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return false;
  uint32_t max = depth >= 8 ? 255 : (1u << depth) - 1;
  if (value > max) return false;
  grey = value * (255 / max);
  return true;
}

}  // namespace

// The inflate side of the row pipe.
class TPngInflatePipe {
 public:
  // The pipe takes its compressed input from the owner's RefillInput.
  explicit TPngInflatePipe(TRUDEDIReadStream& owner) : owner_(owner) {}
  ~TPngInflatePipe() {
    if (initialised_) inflateEnd(&z_);
  }

  bool Init() {
    std::memset(&z_, 0, sizeof z_);
    if (inflateInit(&z_) != Z_OK) return false;
    // zlib's check stays on: it is compared in the call that fills the last
    // row whenever the trailer is already in the input, and a wrong one
    // fails that row as damaged data does.
    initialised_ = true;
    return true;
  }

  // Fills length bytes of row with inflated data; -1 when the data ends
  // or is damaged before the row is full, or its check reached with the row
  // is wrong.
  int32_t Inflate(uint8_t* row, int32_t length) {
    z_.next_out = row;
    z_.avail_out = static_cast<uInt>(length);
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0) {
        int32_t got = 0;
        // Each refill brings up to 32768 bytes of the current IDAT data. A refill that fails or
        // brings nothing ends the row as damaged.
        if (owner_.RefillInput(input_, kInputSize, got) != 0 || got <= 0) return -1;
        z_.next_in = input_;
        z_.avail_in = static_cast<uInt>(got);
      }
      int r = inflate(&z_, Z_NO_FLUSH);
      // A stream that ends (or asks for a dictionary) before the rows are
      // full is as damaged as one that fails.
      if (r != Z_OK) return r == Z_STREAM_END && z_.avail_out == 0 ? 0 : -1;
    }
    return 0;
  }

 private:
  static constexpr int32_t kInputSize = 32768;
  TRUDEDIReadStream& owner_;
  z_stream z_{};
  bool initialised_ = false;
  uint8_t input_[kInputSize];
};

TRUDEDIReadStream::TRUDEDIReadStream() = default;
TRUDEDIReadStream::~TRUDEDIReadStream() = default;

// bytes_left_ counts the current chunk's unread bytes. Take claims n of them before fixed fields
// are read. When too few remain it claims nothing: the handler skips its fields and ReadChunks
// skips the rest.
bool TRUDEDIReadStream::Take(int32_t n) {
  if (bytes_left_ < n) return false;
  bytes_left_ -= n;
  return true;
}

void TRUDEDIReadStream::ReadImage() {
  // Frees the pipe and row buffers however ReadImage is left, including by an exception from
  // ReadChunks.
  struct Cleanup {
    TRUDEDIReadStream* self;
    ~Cleanup() {
      self->pipe_.reset();
      self->rows_.reset();
    }
  } cleanup{this};

  ProgressStart();
  ProgressPhase(0, 0, 30);
  alpha_in_use_ = nullptr;
  grey_index_ = alpha_ = greyscale_ = palette_alpha_mask_ = 0;
  chunk_flags_ = 0;
  interlace_ = 0;
  color_type_ = -1;
  row_key_.clear();
  background_ = transparent_ = -1;
  significant_bits_ = 0;
  gamma_ = 0;
  // Palette entries with no tRNS value count as fully opaque.
  trns_table_.fill(255);
  if (TimeRecord) *TimeRecord = TPngTime{};
  if (GifExtension) GifExtension->fill(0);
  if (Chromaticity) Chromaticity->fill(0);
  bit_depth_ = 0;
  file_depth_ = 0;
  phys_unit_ = 0;
  target_transparent_ = false;

  // With CheckSignature off, reading starts at the first chunk.
  if (CheckSignature) {
    uint8_t sig[8] = {};
    ReadBytes(sig, 8);
    if (std::memcmp(sig, kPngSignature, 8) != 0) throw ERUDEDI(SPngNotPng);
  }
  ReadChunks();
  // The picture is flagged transparent only when a single tRNS colour or index survived, there is
  // no alpha channel, and reading reached its end unaborted.
  if (target_ && !EndOfData() && !Aborted() && !alpha_ && transparent_ != -1)
    target_transparent_ = true;
  // A tRNS table that did not reduce to one fully transparent index becomes per-pixel alpha once
  // the pixels are in.
  if (palette_alpha_mask_ && alpha_in_use_) MaskFromPaletteTransparency();
  ProgressEnd();
}

void TRUDEDIReadStream::ReadChunks() {
  // The loop ends at IEND, at the end of the data, or on abort. A file without IEND simply ends
  // with its data.
  while (!EndOfData() && !Aborted() && !(chunk_flags_ & kSeenIEND)) {
    uint32_t length = ReadLong();
    chunk_type_ = ReadLong();
    if (EndOfData()) break;
    // A length past 2^31 - 1 cannot be skipped forward.
    if (length > 0x7FFFFFFFu) throw ERUDEDI(SPngReadError);
    bytes_left_ = static_cast<int32_t>(length);
    // The flags are sampled before the handler runs, so each chunk's placement is judged by the
    // chunks before it.
    bool afterIHDR = (chunk_flags_ & kSeenIHDR) != 0;
    bool beforeIDAT = (chunk_flags_ & kDoneIDAT) == 0;
    bool noPLTE = (chunk_flags_ & kSeenPLTE) == 0;
    switch (chunk_type_) {
      case kIHDR:
        ReadHeader();
        break;
      case kPLTE:
        // A palette counts only between IHDR and the image data, and only once. For greyscale it
        // counts only at 8 bits with alpha, when the private chunk turned grey indexes on.
        if (afterIHDR && beforeIDAT && noPLTE &&
            (!greyscale_ || (alpha_ && file_depth_ == 8 && grey_index_)))
          ReadPalette();
        break;
      case kIDAT:
        if (beforeIDAT) ReadImageData();
        break;
      case kIEND:
        chunk_flags_ |= kSeenIEND;
        break;
      case kTRNS:
        // Ignored when the image has an alpha channel.
        if (afterIHDR && beforeIDAT && !alpha_) ReadTransparency();
        break;
      case kBKGD:
        if (afterIHDR && beforeIDAT) ReadBackground();
        break;
      case kGAMA:
        // Stored as gamma times 100000, so 45455 reads as 0.45455.
        if (afterIHDR && beforeIDAT && noPLTE && Take(4)) gamma_ = ReadLong() / 100000.0;
        break;
      case kCHRM:
        if (afterIHDR && beforeIDAT && noPLTE && length == 32 && Chromaticity && Take(32))
          for (auto& v : *Chromaticity) v = ReadLong();
        break;
      case kSBIT:
        if (afterIHDR && beforeIDAT && noPLTE && (color_type_ == 2 || color_type_ == 3) &&
            Take(alpha_ ? 4 : 3)) {
          significant_bits_ = ReadByte();
          significant_bits_ |= static_cast<uint32_t>(ReadByte()) << 8;
          significant_bits_ |= static_cast<uint32_t>(ReadByte()) << 16;
          if (alpha_) significant_bits_ |= static_cast<uint32_t>(ReadByte()) << 24;
        }
        break;
      case kPHYS:
        if (afterIHDR && beforeIDAT && Take(9)) {
          extra1_ = static_cast<int32_t>(ReadLong());
          extra2_ = static_cast<int32_t>(ReadLong());
          phys_unit_ = ReadByte();
        }
        break;
      case kTIME:
        if (length == 7 && TimeRecord && Take(7)) {
          TimeRecord->Year = ReadWord();
          TimeRecord->Month = ReadByte();
          TimeRecord->Day = ReadByte();
          TimeRecord->Hour = ReadByte();
          TimeRecord->Minute = ReadByte();
          TimeRecord->Second = ReadByte();
        }
        break;
      case kGIFG:
        if (afterIHDR && beforeIDAT && noPLTE && length == 4 && GifExtension && Take(4))
          ReadBytes(GifExtension->data(), 4);
        break;
      case kTEXT:
        if (length > 0) ReadText();
        break;
      case kKWNG:
        if (afterIHDR && !(chunk_flags_ & kSeenKWNG) && beforeIDAT) ReadPrivate();
        break;
      default:
        break;
    }
    // Skips whatever the handler left, or a whole ignored chunk, so the next chunk header lines
    // up.
    if (bytes_left_ > 0) Skip(bytes_left_);
    bytes_left_ = 0;
    ReadLong();  // CRC, not checked
    ProgressStep(0);
  }
}

void TRUDEDIReadStream::ReadHeader() {
  if (chunk_flags_ & kSeenIHDR) throw ERUDEDI(SPngTwoIHDR);
  if (!Take(13)) return;  // too short to be a header: as if absent
  uint32_t w = ReadLong(), h = ReadLong();
  // Sizes past 2^31 - 1 count as 0 and are refused with the image data.
  width_ = w > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(w);
  height_ = h > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(h);
  file_depth_ = ReadByte();
  bit_depth_ = file_depth_;
  // After masking to three bits, colour types 1, 5 and 7 are refused. Bit 4 marks alpha and is
  // split off, so type 4 becomes grey with alpha and type 6 becomes RGB with alpha.
  int32_t type = ReadByte() & 7;
  uint8_t compression = ReadByte(), filter = ReadByte(), interlace = ReadByte();
  if (type == 1 || type == 5 || type == 7) throw ERUDEDI(SPngColorType);
  if (type & 4) {
    alpha_ = 1;
    type &= ~4;
  }
  if (type == 0) greyscale_ = 1;
  // Only 0 and 1 are accepted for compression, filter and interlace.
  if (compression >= 2) throw ERUDEDI(SPngCompression);
  if (filter >= 2) throw ERUDEDI(SPngFilter);
  if (interlace >= 2) throw ERUDEDI(SPngInterlace);
  interlace_ = interlace;
  color_type_ = type;
  chunk_flags_ |= kSeenIHDR;
}

void TRUDEDIReadStream::ReadPalette() {
  // Reads at most 256 entries, whole triples only; ReadChunks skips leftover bytes. Entries are
  // stored as blue, green, red.
  int32_t count = std::min(bytes_left_ / 3, 256);
  RGBQUAD* pal = EnsurePalette();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t rgb[3];
    ReadBytes(rgb, 3);
    pal[i] = RGBQUAD{rgb[2], rgb[1], rgb[0], 0};
  }
  bytes_left_ -= count * 3;
  palette_count_ = count;
  chunk_flags_ |= kSeenPLTE;
}

void TRUDEDIReadStream::ReadTransparency() {
  if (color_type_ == 0) {
    if (!Take(2)) return;
    uint32_t v = ReadWord();
    // 16-bit samples keep only their high byte.
    if (file_depth_ > 8) v >>= 8;
    // Low-depth greys are matched against the grey palette's values.
    uint32_t grey;
    // For example, a 2-bit grey of 3 scales to 255 and gives 0xFFFFFF. A value out of range leaves
    // transparent_ at -1.
    if (ScaleGrey(v, file_depth_, grey)) transparent_ = static_cast<TColor>(grey * 0x010101u);
  } else if (color_type_ == 2) {
    if (!Take(6)) return;
    uint32_t c[3];
    for (auto& v : c) {
      v = ReadWord();
      v = file_depth_ > 8 ? v >> 8 : v & 0xFF;
    }
    // Red goes to the low byte: red 0x12, green 0x34, blue 0x56 give 0x563412.
    transparent_ = static_cast<TColor>(c[0] | c[1] << 8 | c[2] << 16);
  } else {
    // Entries stop at the palette size read so far, so a tRNS chunk before PLTE stores none.
    int32_t n = std::min(bytes_left_, palette_count_);
    if (n > 0) {
      ReadBytes(trns_table_.data(), n);
      bytes_left_ -= n;
    }
    // 0x01FFFFFF marks a per-index table. SetupTarget later turns it into one index or a per-pixel
    // mask.
    transparent_ = 0x01FFFFFF;
  }
}

void TRUDEDIReadStream::ReadBackground() {
  if (color_type_ == 0) {
    if (!Take(2)) return;
    uint32_t v = ReadWord();
    if (file_depth_ > 8) v >>= 8;
    // With grey indexes on, the grey sample is taken as a palette index.
    if (grey_index_) {
      background_ = kPaletteIndexFlag | static_cast<TColor>(v & 0xFF);
    } else {
      uint32_t grey;
      if (ScaleGrey(v, file_depth_, grey)) background_ = static_cast<TColor>(grey * 0x010101u);
    }
  } else if (color_type_ == 2) {
    if (!Take(6)) return;
    uint32_t c[3];
    for (auto& v : c) {
      v = ReadWord();
      v = file_depth_ > 8 ? v >> 8 : v & 0xFF;
    }
    background_ = static_cast<TColor>(c[0] | c[1] << 8 | c[2] << 16);
  } else {
    if (!Take(1)) return;
    background_ = kPaletteIndexFlag | ReadByte();
  }
}

void TRUDEDIReadStream::ReadText() {
  // Only what the stream still holds is read (no allocation on a claimed
  // length alone).
  if (bytes_left_ > Size() - Position()) {
    // A text chunk claiming more than the stream holds marks the end of data, which ends the chunk
    // loop.
    SetEndOfData();
    return;
  }
  std::string data(static_cast<size_t>(bytes_left_), '\0');
  ReadBytes(data.data(), bytes_left_);
  bytes_left_ = 0;
  // Only the "Comment" keyword is kept. Texts are joined with CRLF, so "a" then "b" give
  // "a\r\n\r\nb\r\n".
  size_t zero = data.find('\0');
  if (zero == std::string::npos || data.compare(0, zero, "Comment") != 0) return;
  std::string text = data.substr(zero + 1);
  if (text.empty()) return;
  if (!text_.empty()) text_ += "\r\n";
  text_ += text;
  text_ += "\r\n";
}

void TRUDEDIReadStream::ReadPrivate() {
  // Marked seen before any length check, so only the first kwNG chunk is ever examined, however
  // short.
  chunk_flags_ |= kSeenKWNG;
  if (!Take(4)) return;
  // The body is the HOX3 id, a key flag byte, then a grey-index byte; reading stops wherever the
  // chunk runs out.
  uint32_t magic = ReadLong();
  if (bytes_left_ <= 0 || magic != ChunkId("HOX3")) return;
  Take(1);
  if (ReadByte() != 0) {
    // A set flag starts row_key_ from KeyText, and OnKeyRequest may replace it. A non-empty key
    // plus an OnDecodeRow handler turns on the row hook.
    row_key_ = KeyText;
    if (OnKeyRequest) OnKeyRequest(this, row_key_);
  }
  if (bytes_left_ <= 0) return;
  Take(1);
  if (ReadByte() == 1 && AcceptGreyIndex) grey_index_ = 1;
}

// Sets file_bits_ (bits per pixel in the file), bits_per_pixel_ (the target depth) and converter_.
// For example, 2-bit grey becomes a 4-bit target through cvWiden2, and 16-bit grey with alpha is
// 32 file bits into an 8-bit target through cvGrey16A.
void TRUDEDIReadStream::ChooseConverters() {
  int32_t d = file_depth_;
  bool a = alpha_ != 0;
  switch (color_type_) {
    case 0:
      if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16) throw ERUDEDI(SPngGreyBitdepth);
      if (a && d < 8) throw ERUDEDI(SPngGreyAlpha);
      file_bits_ = a ? d * 2 : d;
      if (d == 1 || d == 4) {
        bits_per_pixel_ = d;
        converter_ = cvCopy;
      } else if (d == 2) {
        bits_per_pixel_ = 4;
        converter_ = cvWiden2;
      } else if (d == 8) {
        bits_per_pixel_ = 8;
        converter_ = a ? cvGrey8A : cvCopy;
      } else {
        bits_per_pixel_ = 8;
        converter_ = a ? cvGrey16A : cvGrey16;
      }
      break;
    case 2: {
      if (d != 8 && d != 16) throw ERUDEDI(SPngBitDepth);
      file_bits_ = a ? d * 4 : d * 3;
      uint32_t rgb = significant_bits_ & 0xFFFFFF;
      // With Use16BitFor5BitSBit, sBIT 5, 5, 5 or 5, 6, 5 gives a 16-bit target with bit depth 15
      // or 16. Both use the 5-6-5 packing of cv565.
      if (Use16BitFor5BitSBit && (rgb == 0x050505 || rgb == 0x050605)) {
        bits_per_pixel_ = 16;
        bit_depth_ = rgb == 0x050505 ? 15 : 16;
        converter_ = cv565;
      } else {
        bits_per_pixel_ = 24;
        // bit_depth_ becomes 24 for 8-bit samples and 48 for 16-bit ones.
        bit_depth_ = d * 3;
        converter_ = d == 8 ? (a ? cvRGBA8 : cvRGB8) : (a ? cvRGBA16 : cvRGB16);
      }
      break;
    }
    case 3:
      if (d != 1 && d != 2 && d != 4 && d != 8) throw ERUDEDI(SPngBitDepth);
      file_bits_ = d;
      bits_per_pixel_ = d == 2 ? 4 : d;
      converter_ = d == 2 ? cvWiden2 : cvCopy;
      break;
    default:
      // Image data before any header.
      throw ERUDEDI(SPngReadError);
  }
}

void TRUDEDIReadStream::SetupTarget() {
  // A header alone cannot make a picture past the budget, in the widest
  // form the picture and its alpha may take.
  if (int64_t{width_} * height_ > kMaxPictureBytes / 4) throw ERUDEDI(SPngReadError);
  // Grey images without grey indexes get a generated grey palette for their depth.
  if (color_type_ == 0 && !grey_index_ && bits_per_pixel_ <= 8)
    palette_count_ = MakeGrayQuads(EnsurePalette(), file_depth_);
  // A table holding only 0 and 255, with exactly one 0, becomes that single transparent index. For
  // example, index 1 at 0 gives kPaletteIndexFlag | 1. A partial value or several zeros clear
  // transparent_ and ask for a per-pixel mask.
  if (transparent_ == 0x01FFFFFF) {
    int32_t zeros = 0, zeroIndex = 0, i = 0;
    for (; i < 256; ++i) {
      uint8_t v = trns_table_[i];
      if (v != 0 && v != 255) break;
      if (v == 0) {
        ++zeros;
        zeroIndex = i;
      }
    }
    if (i == 256 && zeros == 1) {
      transparent_ = kPaletteIndexFlag | zeroIndex;
    } else {
      transparent_ = -1;
      palette_alpha_mask_ = 1;
    }
  }
  THOXCustomGraphicReadStream::SetupTarget();
  // The alpha bitmap becomes an 8-bit grey picture the image's size. It is used only when it is a
  // separate bitmap from the target.
  if ((alpha_ || palette_alpha_mask_) && AlphaBitmap && AlphaBitmap != target_) {
    AlphaBitmap->Clear();
    AlphaBitmap->OwnPixelFormat() = PixelFormat888();
    AlphaBitmap->ColorTable() = GreyColorTable();
    AlphaBitmap->SetSize(width_, height_, 8);
    AlphaBitmap->UpdatePalette();
    alpha_in_use_ = AlphaBitmap;
  }
}

// Called by the pipe when its input runs dry. It reads the finished chunk's CRC and the next chunk
// header, passing over empty IDAT chunks. A non-IDAT chunk, the end of data or an abort returns
// -1; otherwise it returns 0 with got above 0.
int32_t TRUDEDIReadStream::RefillInput(uint8_t* block, int32_t capacity, int32_t& got) {
  got = 0;
  // Empty IDAT chunks are passed over.
  while (bytes_left_ <= 0) {
    ReadLong();  // CRC of the finished chunk
    uint32_t length = ReadLong();
    chunk_type_ = ReadLong();
    if (EndOfData() || Aborted()) return -1;
    if (length > 0x7FFFFFFFu) throw ERUDEDI(SPngReadError);
    bytes_left_ = static_cast<int32_t>(length);
    if (chunk_type_ != kIDAT) return -1;
  }
  int32_t n = std::min(bytes_left_, capacity);
  ReadBytes(block, n);
  if (EndOfData() || Aborted()) return -1;
  bytes_left_ -= n;
  got = n;
  return 0;
}

void TRUDEDIReadStream::ReadImageData() {
  ChooseConverters();
  // Set before the target check, so without a target this image data and any later IDAT chunks are
  // skipped.
  chunk_flags_ |= kDoneIDAT;
  if (!target_) return;

  // Sizes are refused before anything is allocated.
  int64_t rowBytes = (static_cast<int64_t>(width_) * file_bits_ + 7) / 8 + 1;
  int64_t targetLine = DIBWidthBytes(width_, bits_per_pixel_);
  if (width_ < 1 || height_ < 1 || rowBytes > 0x7FFFFF00 || targetLine < 0 ||
      targetLine * height_ > 0x7FFFFFFF)
    throw ERUDEDI(SPngReadError);

  pipe_ = std::make_unique<TPngInflatePipe>(*this);
  if (!pipe_->Init()) throw ERUDEDI(SPngZlib);
  SetupTarget();

  size_t rowAlloc = static_cast<size_t>(CalcWidthBytes(width_, file_bits_)) + 4;
  size_t convAlloc = static_cast<size_t>(targetLine) + 4;
  size_t alphaAlloc = static_cast<size_t>(width_);
  // A single allocation holds the current and previous raw rows, the converted row used by
  // interlaced passes, and one alpha byte per column.
  rows_ = std::make_unique<uint8_t[]>(rowAlloc * 2 + convAlloc + alphaAlloc);
  uint8_t* cur = rows_.get();
  uint8_t* prev = cur + rowAlloc;
  uint8_t* conv = prev + rowAlloc;
  uint8_t* alphaRow = conv + convAlloc;

  // passes_ is the last pass index: 6 runs passes 0 to 6, and 0 runs one pass over the whole
  // picture.
  passes_ = interlace_ == 1 ? 6 : 0;
  int32_t totalRows = 0;
  // The row total drives only progress; a 1 by 1 interlaced image counts just the row of pass 0.
  for (int32_t p = 0; p <= passes_; ++p) {
    if (passes_ == 0) {
      totalRows = height_;
    } else if (PassWidth(p, width_) > 0) {
      totalRows += PassHeight(p, height_);
    }
  }
  ProgressPhase(1, totalRows, 98);

  if (passes_ != 0) {
    // Interlaced stores touch single pixels: start from a defined picture.
    std::memset(target_->GetPBits(), 0, static_cast<size_t>(target_->GetSize()));
    if (alpha_in_use_) std::memset(alpha_in_use_->GetPBits(), 0, static_cast<size_t>(alpha_in_use_->GetSize()));
  }

  // Filters work on whole bytes per pixel, with a minimum of 1: a 1-bit image uses 1 and 16-bit
  // RGB uses 6.
  const int32_t bpp = (file_bits_ + 7) / 8;
  const int32_t targetBits = bits_per_pixel_;
  const bool hook = !row_key_.empty() && OnDecodeRow;
  int32_t rowIndex = 0;
  for (int32_t p = 0; p <= passes_; ++p) {
    int32_t pw = passes_ ? PassWidth(p, width_) : width_;
    int32_t ph = passes_ ? PassHeight(p, height_) : height_;
    if (pw == 0 || ph == 0) continue;
    TPngPass pass = passes_ ? kAdam7[p] : TPngPass{0, 1, 0, 1};
    int32_t rowLength = static_cast<int32_t>((static_cast<int64_t>(pw) * file_bits_ + 7) / 8 + 1);
    // Each pass unfilters its first row against a zero row.
    std::memset(prev, 0, static_cast<size_t>(rowLength));
    for (int32_t k = 0; k < ph; ++k) {
      int32_t y = pass.ys + k * pass.ystep;
      uint8_t* line = target_->GetScanLine(y);
      uint8_t* aline = alpha_in_use_ ? alpha_in_use_->GetScanLine(y) : nullptr;
      if (pipe_->Inflate(cur, rowLength) != 0 ||
          !UnfilterRow(cur[0], cur + 1, prev + 1, rowLength - 1, bpp))
        throw ERUDEDI(SPngReadError);
      // With the hook, prev takes a copy of the unfiltered row before OnDecodeRow gets cur. The
      // hook's changes reach the picture but not the next row's unfiltering. Without the hook the
      // two buffers are swapped instead.
      if (hook) {
        std::memcpy(prev, cur, static_cast<size_t>(rowLength));
        OnDecodeRow(this, cur + 1, row_key_, rowIndex, rowLength - 1);
      }
      if (passes_ == 0) {
        ConvertRow(converter_, cur + 1, pw, file_bits_, line, alphaRow);
        int64_t used = (static_cast<int64_t>(pw) * targetBits + 7) / 8;
        // The row's padding after the last pixel is zeroed.
        std::memset(line + used, 0, static_cast<size_t>(targetLine - used));
        if (aline) std::memcpy(aline, alphaRow, static_cast<size_t>(width_));
      } else {
        ConvertRow(converter_, cur + 1, pw, file_bits_, conv, alphaRow);
        ScatterRow(conv, pw, targetBits, line, pass.xs, pass.xstep);
        if (aline) ScatterRow(alphaRow, pw, 8, aline, pass.xs, pass.xstep);
      }
      if (!hook) std::swap(cur, prev);
      ++rowIndex;
      // Progress is reported every fourth row, or every row when the image is under 4 rows high.
      if (rowIndex % 4 == 2 || height_ < 4) ProgressStep(rowIndex);
      // On abort, rows not yet read keep their earlier contents.
      if (Aborted()) break;
    }
    if (EndOfData() || Aborted()) break;
  }
  pipe_.reset();
  rows_.reset();
  ProgressPhase(0, 0, 0);
}

void TRUDEDIReadStream::MaskFromPaletteTransparency() {
  // Reads each pixel's palette index at 8, 4 or 1 bits and stores 255 minus that entry's tRNS
  // value. A fully transparent entry gives 255.
  int32_t bits = target_->GetBitCount();
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* line = target_->GetScanLine(y);
    uint8_t* aline = alpha_in_use_->GetScanLine(y);
    for (int32_t x = 0; x < width_; ++x) {
      uint8_t index = bits == 8   ? line[x]
                      : bits == 4 ? static_cast<uint8_t>(x & 1 ? line[x >> 1] & 0x0F : line[x >> 1] >> 4)
                                  : static_cast<uint8_t>(line[x >> 3] >> (7 - (x & 7)) & 1);
      aline[x] = static_cast<uint8_t>(255 - trns_table_[index]);
    }
  }
  // Setting alpha_ lets HasAlpha report the built mask.
  alpha_ = 1;
}

// ------------------------------------------------------------- graphic

TPngTime CurrentPngTime() {
  // The current time, taken in UTC.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &now);
#else
  gmtime_r(&now, &tm);
#endif
  TPngTime t;
  t.Year = static_cast<uint16_t>(tm.tm_year + 1900);
  t.Month = static_cast<uint8_t>(tm.tm_mon + 1);
  t.Day = static_cast<uint8_t>(tm.tm_mday);
  t.Hour = static_cast<uint8_t>(tm.tm_hour);
  t.Minute = static_cast<uint8_t>(tm.tm_min);
  t.Second = static_cast<uint8_t>(tm.tm_sec);
  return t;
}

// The modification time starts as the moment of construction.
TRUDEDI::TRUDEDI()
    : ModificationTime(CurrentPngTime()),
      own_alpha_(std::make_unique<TDIB>()),
      own_image_(std::make_unique<TDIB>()) {}

TRUDEDI::~TRUDEDI() = default;

void TRUDEDI::Load(TStream& stream, bool asData) {
  TRUDEDIReadStream reader;
  // A data load clears the external picture pointers. Row hooks, key, MacBinary and 5-bit options
  // stay at the reader's defaults, and InterlaceMode is not updated.
  if (asData) {
    external_image_ = nullptr;
    external_alpha_ = nullptr;
  } else {
    reader.OnDecodeRow = OnDecodeRow;
    reader.OnKeyRequest = OnKeyRequest;
    reader.KeyText = RowKey;
    reader.SetSkipMacBinary(SkipMacBinary != 0);
    reader.Use16BitFor5BitSBit = Use16BitFor5BitSBit != 0;
  }
  // The reader writes the time, chromaticity and GIF extension straight into this object's fields.
  reader.TimeRecord = &ModificationTime;
  reader.Chromaticity = &Chromaticity;
  reader.GifExtension = &GifExtension;
  // Cleared first, so loading an image without alpha leaves no old alpha behind.
  own_alpha_->Clear();
  reader.AlphaBitmap = &AlphaBitmap();
  reader.OnProgress = OnProgress;
  reader.LoadFromStream(&Image(), stream, 0);
  HasAlpha = reader.HasAlpha() ? 1 : 0;
  Comment = reader.Text();
  BackgroundColor = reader.BackgroundColor();
  TransparentColor = reader.TransparentColor();
  image_transparent_ = reader.TargetTransparent();
  if (!asData) InterlaceMode = static_cast<uint8_t>(reader.Interlace());
  Gamma = reader.Gamma();
  PhysUnit = reader.PhysUnit();
  PixelsPerUnitX = reader.PixelsPerUnitX();
  PixelsPerUnitY = reader.PixelsPerUnitY();
  SignificantBits = reader.SignificantBits();
  BitDepth = reader.BitDepth();
  Greyscale = reader.Greyscale() ? 1 : 0;
  Sync();
  if (asData) Changed();
}

void TRUDEDI::LoadFromStream(TStream& stream) { Load(stream, false); }
void TRUDEDI::ReadData(TStream& stream) { Load(stream, true); }

// Passes compression, filter, IDAT size, interlace, current-time and row-hook settings. WriteData
// leaves these out, writes only own_image_ and own_alpha_, and writes nothing when the image is
// empty.
void TRUDEDI::SaveToStream(TStream& stream) {
  TRUDEDIWriteStream writer;
  writer.CompressionLevel = CompressionLevel;
  writer.FilterMode = FilterMode;
  writer.SetIDATSize(IDATSize);
  writer.Interlace = InterlaceMode;
  writer.Greyscale = Greyscale;
  writer.Comment = Comment;
  writer.BackgroundColor = BackgroundColor;
  writer.TransparentColor = TransparentColor;
  writer.Gamma = Gamma;
  writer.SignificantBits = SignificantBits;
  writer.PhysUnit = PhysUnit;
  writer.PixelsPerUnitX = PixelsPerUnitX;
  writer.PixelsPerUnitY = PixelsPerUnitY;
  writer.UseCurrentTime = UseCurrentTime;
  writer.TimeRecord = &ModificationTime;
  writer.Chromaticity = &Chromaticity;
  writer.GifExtension = &GifExtension;
  writer.OnEncodeRow = OnEncodeRow;
  writer.RowKey = RowKey;
  if (HasAlpha) writer.AlphaBitmap = &AlphaBitmap();
  writer.OnProgress = OnProgress;
  writer.SaveToStream(Image(), stream);
}

void TRUDEDI::WriteData(TStream& stream) {
  if (own_image_->GetEmpty()) return;
  TRUDEDIWriteStream writer;
  writer.Greyscale = Greyscale;
  writer.Comment = Comment;
  writer.BackgroundColor = BackgroundColor;
  writer.TransparentColor = TransparentColor;
  writer.Gamma = Gamma;
  writer.SignificantBits = SignificantBits;
  writer.PhysUnit = PhysUnit;
  writer.PixelsPerUnitX = PixelsPerUnitX;
  writer.PixelsPerUnitY = PixelsPerUnitY;
  writer.TimeRecord = &ModificationTime;
  writer.Chromaticity = &Chromaticity;
  writer.GifExtension = &GifExtension;
  if (HasAlpha) writer.AlphaBitmap = own_alpha_.get();
  writer.SaveToStream(*own_image_, stream);
}

void TRUDEDI::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TRUDEDI::SaveToFile(const std::string& fileName) {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

void TRUDEDI::Assign(const TRUDEDI& source) {
  // Assigning an object to itself returns at once.
  if (&source == this) return;
  own_image_->Assign(source.own_image_.get());
  own_alpha_->Assign(source.own_alpha_.get());
  external_image_ = source.external_image_;
  external_alpha_ = source.external_alpha_;
  IDATSize = source.IDATSize;
  CompressionLevel = source.CompressionLevel;
  FilterMode = source.FilterMode;
  InterlaceMode = source.InterlaceMode;
  Greyscale = source.Greyscale;
  Comment = source.Comment;
  BackgroundColor = source.BackgroundColor;
  TransparentColor = source.TransparentColor;
  Gamma = source.Gamma;
  SignificantBits = source.SignificantBits;
  PhysUnit = source.PhysUnit;
  PixelsPerUnitX = source.PixelsPerUnitX;
  PixelsPerUnitY = source.PixelsPerUnitY;
  UseCurrentTime = source.UseCurrentTime;
  ModificationTime = source.ModificationTime;
  Chromaticity = source.Chromaticity;
  GifExtension = source.GifExtension;
  image_transparent_ = source.image_transparent_;
  Sync();
}

void TRUDEDI::Assign(const TDIB& source) {
  own_image_->Assign(&source);
  image_transparent_ = false;
  Sync();
}

void TRUDEDI::AssignTo(TDIB& dest) const { dest.Assign(&Image()); }

void TRUDEDI::Draw(TDIB& dest, const TRect& rect) { Image().Draw(dest, rect); }

void TRUDEDI::SetWidth(int32_t value) {
  if (!Image().GetEmpty()) Image().SetWidth(value);
  // The alpha bitmap is resized with the image whenever it holds a picture.
  if (!AlphaBitmap().GetEmpty()) AlphaBitmap().SetWidth(value);
  Changed();
}

void TRUDEDI::SetHeight(int32_t value) {
  if (!Image().GetEmpty()) Image().SetHeight(value);
  if (!AlphaBitmap().GetEmpty()) AlphaBitmap().SetHeight(value);
  Changed();
}

void TRUDEDI::SetPalette(TPaletteHandle palette) {
  Image().SetPalette(palette);
  Changed();
}

// Outside Sync (guard_ is 0) the value also becomes image_transparent_. Changed fires only when
// transparent_ actually changes.
void TRUDEDI::SetTransparent(bool value) {
  if (!guard_ && image_transparent_ != value) image_transparent_ = value;
  if (transparent_ != value) {
    transparent_ = value;
    Changed();
  }
}

void TRUDEDI::LoadFromClipboardFormat(uint16_t format, const void* data, size_t size,
                                      TPaletteHandle palette) {
  external_image_ = nullptr;
  own_image_->LoadFromClipboardFormat(format, data, size, palette);
  image_transparent_ = false;
  Sync();
}

void TRUDEDI::SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data,
                                    TPaletteHandle& palette) {
  Image().SaveToClipboardFormat(format, data, palette);
}

// Brings transparent_ in line with image_transparent_, with guard_ set so SetTransparent leaves
// image_transparent_ alone. When they already match, it calls Changed itself, so each Sync signals
// exactly one change.
void TRUDEDI::Sync() {
  if (transparent_ != image_transparent_) {
    guard_ = 1;
    SetTransparent(image_transparent_);
    guard_ = 0;
  } else {
    Changed();
  }
}

// The picture as a class-library bitmap assigned from the PNG graphic holds it.
std::unique_ptr<TDIB> DecodePngPicture(TStream& stream) {
  // The decoded picture is copied into a new TDIB through AssignTo.
  TRUDEDI png;
  png.LoadFromStream(stream);
  auto dib = std::make_unique<TDIB>();
  png.AssignTo(*dib);
  return dib;
}

}  // namespace vesk
