// PNG encoder: 1, 4 and 8-bit bitmaps stay palette images, 15 to 32-bit
// ones become 8-bit RGB or RGBA, a greyscale option turns any into grey.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/hoxstreams.h"
#include "formats/rudedi.h"

namespace vesk {

class TPngDeflatePipe;

class TRUDEDIWriteStream : public THOXCustomGraphicWriteStream {
 public:
  TRUDEDIWriteStream();
  ~TRUDEDIWriteStream() override;

  // Raises for sizes outside 256 to 100,000.
  void SetIDATSize(int32_t size);
  int32_t IDATSize() const { return idat_size_; }
  void WriteChunk(uint32_t type, const void* data, int32_t length);

  // Options.
  int32_t CompressionLevel = -1;  // 0 to 9, anything else zlib's default
  int32_t FilterMode = 1;         // 0 adaptive, 1 None, 2-5 Sub, Up, Average, Paeth
  int32_t Interlace = 0;          // 0 none, 1 Adam7
  uint8_t Greyscale = 0;
  TColor BackgroundColor = -1;
  TColor TransparentColor = -1;
  std::string Comment;
  double Gamma = 0;
  uint8_t PhysUnit = 0;           // 0 unknown, 1 metre, 2 inch
  int32_t PixelsPerUnitX = 0;
  int32_t PixelsPerUnitY = 0;
  uint32_t SignificantBits = 0;   // bytes red, green, blue, alpha
  std::string RowKey;
  uint8_t WriteSignature = 1;
  uint8_t PaletteAlphaAsGrey = 0;
  // Off, with no TimeRecord, writes no tIME (byte-stable output).
  uint8_t UseCurrentTime = 1;
  TPngTime* TimeRecord = nullptr;
  TPngChromaticity* Chromaticity = nullptr;
  TPngGifExtension* GifExtension = nullptr;
  TPngRowEvent OnEncodeRow;
  TDIB* AlphaBitmap = nullptr;

  bool AlphaChannelWritten() const { return alpha_written_ != 0; }
  bool GreyOutput() const { return grey_output_ != 0; }

 protected:
  void WriteImage() override;

 private:
  friend class TPngDeflatePipe;
  void WriteHeaderChunks();
  void WriteColorChunk(uint32_t type, TColor color);
  void WriteImageData();
  void BuildGreyTable();
  void ConvertRow(int32_t y, int32_t xs, int32_t xstep, int32_t n, uint8_t* raw);
  uint8_t Grey(uint32_t r, uint32_t g, uint32_t b) const {
    return static_cast<uint8_t>((77 * r + 150 * g + 29 * b) >> 8);
  }

  int32_t idat_size_ = 32768;
  uint8_t alpha_written_ = 0;
  uint8_t grey_output_ = 0;
  uint8_t palette_as_grey_ = 0;
  uint8_t invert_ = 0;
  TDIB* alpha_in_use_ = nullptr;
  int32_t image_bits_ = 0;
  int32_t source_bits_ = 0;
  int32_t bit_depth_ = 0;
  int32_t color_type_ = 0;
  int32_t png_bits_ = 0;
  uint8_t grey_table_[256] = {};
  std::unique_ptr<TPngDeflatePipe> pipe_;
};

}  // namespace vesk
