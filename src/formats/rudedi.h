// PNG pictures: the reader that maps every PNG onto 1, 4, 8, 16 or 24-bit
// bitmaps (alpha into a separate 8-bit bitmap) and the picture class that
// loads and saves them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "formats/hoxstreams.h"
#include "imaging/dib.h"

namespace vesk {

VESK_DECLARE_EXCEPTION(ERUDEDI, EInvalidGraphic);

extern const char* const SPngNotPng;             // "PNG LoadStream: Not PNG Format"
extern const char* const SPngTwoIHDR;            // "Read Header(PNG): appear two IHDR"
extern const char* const SPngColorType;          // "Read Header(PNG): Error ColorType"
extern const char* const SPngCompression;        // "Read Header(PNG): not support Compression"
extern const char* const SPngFilter;             // "Read Header(PNG): not supprt Filter"
extern const char* const SPngInterlace;          // "Read Header(PNG): not interlace type"
extern const char* const SPngGreyBitdepth;       // "Read Header(PNG): Error Bitdepth"
extern const char* const SPngGreyAlpha;          // "Read Header(PNG): not Use AlphaChannel"
extern const char* const SPngBitDepth;           // "Read Header(PNG): Error BitDepth"
extern const char* const SPngZlib;               // "PNG LoadStream: Error ZLIB"
extern const char* const SPngReadError;          // "Read Image (PNG): Read Error"
extern const char* const SPngWriteError;         // "Write Image (PNG): Write Error"
extern const char* const SPngIDATSize;           // "Write PNG Param: Err IDAT Size(min:256  max:100000)"

#pragma pack(push, 1)
// Modification time as tIME holds it.
struct TPngTime {
  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
#pragma pack(pop)
static_assert(sizeof(TPngTime) == 7);
using TPngChromaticity = std::array<uint32_t, 8>;  // cHRM in file order
using TPngGifExtension = std::array<uint8_t, 4>;    // gIFg as stored

// Colour values with this bit set name a palette entry in their low byte.
constexpr int32_t kPaletteIndexFlag = 0x01000000;

using TPngKeyRequestEvent = std::function<void(void* sender, std::string& key)>;
// Application row hook: row bytes behind the filter byte, the key, the row
// index over all passes and the byte count.
using TPngRowEvent = std::function<void(void* sender, uint8_t* row, const std::string& key,
                                        int32_t rowIndex, int32_t rowLength)>;

class TPngInflatePipe;

class TRUDEDIReadStream : public THOXCustomGraphicReadStream {
 public:
  TRUDEDIReadStream();
  ~TRUDEDIReadStream() override;

  // Options.
  bool CheckSignature = true;
  bool AcceptGreyIndex = false;
  bool Use16BitFor5BitSBit = false;
  std::string KeyText;
  TPngKeyRequestEvent OnKeyRequest;
  TPngRowEvent OnDecodeRow;
  TDIB* AlphaBitmap = nullptr;             // receives 255 - alpha when given
  TPngTime* TimeRecord = nullptr;          // nil: tIME is skipped
  TPngChromaticity* Chromaticity = nullptr;
  TPngGifExtension* GifExtension = nullptr;

  // Results of the last load.
  bool HasAlpha() const { return alpha_ != 0; }
  bool Greyscale() const { return greyscale_ != 0; }
  bool GreyIndexMode() const { return grey_index_ != 0; }
  int32_t Interlace() const { return interlace_; }
  int32_t ColorType() const { return color_type_; }
  TColor BackgroundColor() const { return background_; }
  TColor TransparentColor() const { return transparent_; }
  // What the class library's bitmap would carry as Transparent.
  bool TargetTransparent() const { return target_transparent_; }
  double Gamma() const { return gamma_; }
  uint32_t SignificantBits() const { return significant_bits_; }
  uint8_t PhysUnit() const { return phys_unit_; }
  int32_t PixelsPerUnitX() const { return extra1_; }
  int32_t PixelsPerUnitY() const { return extra2_; }
  const std::string& RowKey() const { return row_key_; }
  TDIB* AlphaInUse() const { return alpha_in_use_; }

 protected:
  void ReadImage() override;
  void SetupTarget() override;

 private:
  friend class TPngInflatePipe;
  friend struct TPngReadChunks;

  void ReadChunks();
  void ReadHeader();
  void ReadPalette();
  void ReadTransparency();
  void ReadBackground();
  void ReadText();
  void ReadPrivate();
  void ReadImageData();
  void ChooseConverters();
  void MaskFromPaletteTransparency();
  // Next block of compressed data; -1 when the data ends.
  int32_t RefillInput(uint8_t* block, int32_t capacity, int32_t& got);
  // Takes n bytes of the current chunk (false: the chunk is too short).
  bool Take(int32_t n);

  std::unique_ptr<TPngInflatePipe> pipe_;
  std::unique_ptr<uint8_t[]> rows_;
  int32_t bytes_left_ = 0;
  uint32_t chunk_type_ = 0;
  uint8_t chunk_flags_ = 0;
  int32_t passes_ = 0;
  std::string row_key_;
  uint8_t grey_index_ = 0;
  uint8_t alpha_ = 0;
  uint8_t greyscale_ = 0;
  uint8_t palette_alpha_mask_ = 0;
  int32_t interlace_ = 0;
  int32_t color_type_ = -1;
  TDIB* alpha_in_use_ = nullptr;
  double gamma_ = 0;
  uint32_t significant_bits_ = 0;
  TColor background_ = -1;
  TColor transparent_ = -1;
  std::array<uint8_t, 256> trns_table_{};
  uint8_t phys_unit_ = 0;
  int32_t file_depth_ = 0;   // bit depth as the header gave it
  int32_t file_bits_ = 0;    // bits per file pixel
  int32_t converter_ = 0;
  bool target_transparent_ = false;
};

class TRUDEDIWriteStream;

// The PNG picture: decoded image and alpha bitmap, the file's ancillary
// values and the options used when saving.
class TRUDEDI {
 public:
  static constexpr const char* kExtension = "PNG";
  static constexpr const char* kDescription = "PNG Format";

  TRUDEDI();
  virtual ~TRUDEDI();
  TRUDEDI(const TRUDEDI&) = delete;
  TRUDEDI& operator=(const TRUDEDI&) = delete;

  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);
  virtual void ReadData(TStream& stream);
  virtual void WriteData(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);

  // From another PNG picture (its own bitmaps and settings), or from a plain
  // bitmap (the own image takes it).
  void Assign(const TRUDEDI& source);
  void Assign(const TDIB& source);
  // The image in use into a bitmap (shared, copy-on-write).
  void AssignTo(TDIB& dest) const;
  void Draw(TDIB& dest, const TRect& rect);

  bool GetEmpty() const { return Image().GetEmpty(); }
  int32_t GetWidth() const { return Image().GetWidth(); }
  int32_t GetHeight() const { return Image().GetHeight(); }
  TPaletteHandle GetPalette() { return Image().GetPalette(); }
  void SetWidth(int32_t value);
  void SetHeight(int32_t value);
  void SetPalette(TPaletteHandle palette);
  bool GetTransparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool GetModified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  void LoadFromClipboardFormat(uint16_t format, const void* data, size_t size,
                               TPaletteHandle palette);
  void SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data,
                             TPaletteHandle& palette);

  // The image and alpha bitmap in use: the external ones when set.
  TDIB& Image() { return external_image_ ? *external_image_ : *own_image_; }
  const TDIB& Image() const { return external_image_ ? *external_image_ : *own_image_; }
  TDIB& AlphaBitmap() { return external_alpha_ ? *external_alpha_ : *own_alpha_; }
  const TDIB& AlphaBitmap() const { return external_alpha_ ? *external_alpha_ : *own_alpha_; }
  void SetExternalImage(TDIB* image) { external_image_ = image; }
  void SetExternalAlpha(TDIB* alpha) { external_alpha_ = alpha; }
  // Whether the image carries the class library bitmap's Transparent flag.
  bool ImageTransparent() const { return image_transparent_; }

  // Saving options.
  int32_t IDATSize = 32768;
  int32_t CompressionLevel = -1;
  uint8_t FilterMode = 1;
  uint8_t InterlaceMode = 0;
  uint8_t Greyscale = 0;
  // Picture values (filled by a load, written by a save).
  uint8_t HasAlpha = 0;
  int32_t BitDepth = 0;
  TColor BackgroundColor = -1;
  TColor TransparentColor = -1;
  std::string Comment;
  double Gamma = 0.45455;
  std::string RowKey;
  uint32_t SignificantBits = 0;
  uint8_t PhysUnit = 0;
  int32_t PixelsPerUnitX = 0;
  int32_t PixelsPerUnitY = 0;
  uint8_t SkipMacBinary = 1;
  uint8_t UseCurrentTime = 1;
  TPngTime ModificationTime;
  TPngChromaticity Chromaticity{};
  TPngGifExtension GifExtension{};
  uint8_t Use16BitFor5BitSBit = 0;
  TPngKeyRequestEvent OnKeyRequest;
  TPngRowEvent OnEncodeRow;
  TPngRowEvent OnDecodeRow;
  TProgressEvent OnProgress;

 private:
  void Load(TStream& stream, bool asData);
  void Sync();
  void Changed() { modified_ = true; }

  uint8_t guard_ = 0;
  TDIB* external_alpha_ = nullptr;
  std::unique_ptr<TDIB> own_alpha_;
  TDIB* external_image_ = nullptr;
  std::unique_ptr<TDIB> own_image_;
  bool transparent_ = false;
  bool image_transparent_ = false;
  bool modified_ = false;
};

// The current UTC time as tIME holds it.
TPngTime CurrentPngTime();

}  // namespace vesk
