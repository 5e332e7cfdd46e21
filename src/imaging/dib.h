// TDIB: the device-independent bitmap every picture of the system lives in.
//
// Rows are stored bottom-up as in a BMP file; 1, 4, 8, 16 (5-5-5 / 5-6-5),
// 24 and 32 bits per pixel. Pixel blocks are shared copy-on-write between
// TDIB objects through a reference-counted TDIBSharedImage; RLE data read
// from a BMP file stays compressed until something first needs the pixels.
//
// Pixels are always plain memory owned by the shared image, in every build:
// there is no GDI section and no device context behind an image. The
// "section" kind is kept as a flag so that the memory/section conversions
// keep their copy semantics. Every new pixel block starts zeroed, of either
// kind. Canvas drawing is replaced by portable stand-ins over the DIB memory:
//   - Draw(dest, rect)       StretchDIBits / StretchBlt (colour-on-colour)
//   - CanvasDraw(x, y, src)  Canvas.Draw of another image at (x, y)
//   - StretchBlt / BitBlt    copy-mode blits between images
//   - GetCanvasPixel / SetCanvasPixel  Canvas.Pixels (0x00BBGGRR colours)
// Colours crossing images of different formats go through RGB, and these
// stand-ins widen bit-field channels as a device context does (high bits
// repeated below: 5 bits v << 3 | v >> 2), where SetBitCount's pixel-by-pixel
// conversion and PixelToColor keep UnpackRGB; a palette target takes the
// nearest colour-table entry (smallest squared distance, first entry on a
// tie), as the system's colour matcher does. Palettes are plain handles
// issued by one process-wide TPaletteManager.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/types.h"

namespace vesk {

class TStream;

VESK_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
VESK_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);
VESK_DECLARE_EXCEPTION(EOutOfResources, Exception);

// Messages of the bitmap image (Shift_JIS).
extern const char* const SInvalidDIB;          // "不正な DIB です"
extern const char* const SInvalidPixelFormat;  // "不正なピクセルフォーマットです"
extern const char* const SInvalidBitCount;     // "不正なビット数です (%d)"
extern const char* const SCannotCreate;        // "%s を作成できません"
extern const char* const SScanLineRange;       // "スキャンラインのインデックスが範囲を越えました (%d)"

struct TDIBPixelFormat {
  uint32_t RedMask, GreenMask, BlueMask;
  uint32_t RedBits, GreenBits, BlueBits;
  uint32_t RedShift, GreenShift, BlueShift;
  uint32_t RedFill, GreenFill, BlueFill;
  friend bool operator==(const TDIBPixelFormat&, const TDIBPixelFormat&) = default;
};

TDIBPixelFormat MakePixelFormat(uint32_t r, uint32_t g, uint32_t b);
uint32_t CountMaskBits(uint32_t mask);
TDIBPixelFormat PixelFormatFromMasks(uint32_t red, uint32_t green, uint32_t blue);
uint32_t PackRGB(const TDIBPixelFormat& format, uint8_t r, uint8_t g, uint8_t b);
void UnpackRGB(const TDIBPixelFormat& format, uint32_t pixel, uint8_t& r, uint8_t& g, uint8_t& b);
RGBQUAD RGBQuadOf(uint8_t r, uint8_t g, uint8_t b);
uint32_t SwapRedBlue(uint32_t value);

const TDIBPixelFormat& PixelFormat888();
const TDIBPixelFormat& PixelFormat555();
const TDIBPixelFormat& PixelFormat565();

using TColorTable = std::array<RGBQUAD, 256>;

// Entry i = (i, i, i, 0).
TColorTable GreyColorTable();
// Entries 0 .. 2^(r+g+b)-1 of a uniform palette of r red, g green and b
// blue bits (the rest zero).
TColorTable UniformColorTable(uint32_t r, uint32_t g, uint32_t b);
// The fixed palettes used when the bit count drops: 1 bit black and white,
// 4 bits uniform 1-2-1, 8 bits uniform 3-3-2.
TColorTable FixedColorTable(int32_t bitCount);

// Palette handles: 0 is none.
using TPaletteHandle = uintptr_t;

class TPaletteManager {
 public:
  // The one process-wide manager, created on first use.
  static TPaletteManager& Instance();

  // A palette for the first count entries; images with the same table share
  // one handle, each call taking one reference.
  TPaletteHandle CreatePalette(const RGBQUAD* colors, int32_t count);
  // Drops one reference and sets the handle to 0; unknown handles are left.
  void DeletePalette(TPaletteHandle& palette);
  // The 256 entries of a live palette (false for an unknown handle).
  bool GetEntries(TPaletteHandle palette, TColorTable& entries) const;
  // The number of entries the palette was made with (0 for an unknown handle).
  int32_t GetEntryCount(TPaletteHandle palette) const;
  // Number of live palettes (for checks).
  size_t Count() const { return items_.size(); }

 private:
  struct TPaletteItem {
    int32_t Key = 0;
    TPaletteHandle Palette = 0;
    int32_t RefCount = 0;
    TColorTable Colors{};
    int32_t Count = 0;
  };
  std::vector<std::unique_ptr<TPaletteItem>> items_;
  TPaletteHandle next_ = 0;
};

// Pixel blocks come from the process-wide keeper of freed blocks
// (imaging/pixelblocks.h) and go back to it; the deleter knows the block's
// capacity, which may exceed the image's size.
struct TDIBBlockFree {
  size_t capacity = 0;
  void operator()(uint8_t* p) const noexcept;
};
using TDIBBlock = std::unique_ptr<uint8_t[], TDIBBlockFree>;

// One picture's pixels and description, shared between TDIB objects.
class TDIBSharedImage {
 public:
  TDIBSharedImage();
  ~TDIBSharedImage();
  TDIBSharedImage(const TDIBSharedImage&) = delete;
  TDIBSharedImage& operator=(const TDIBSharedImage&) = delete;

  // Palette of the image's colour table (0 below one colour); remade after
  // the table changed.
  TPaletteHandle GetPalette();
  void SetColorTable(const TColorTable& entries);
  // Back to the empty state (releases the block and the palette).
  void Reset();

  int32_t BitCount = 0;
  std::vector<uint8_t> BitmapInfo;  // header, masks (16/32 bits), colours
  int32_t BitmapInfoSize = 0;
  bool PaletteModified = false;
  TColorTable ColorTable{};
  int32_t ColorTablePos = 40;
  bool Compressed = false;
  int32_t Height = 0;
  bool MemoryImage = true;
  int32_t NextLine = 0;
  TPaletteHandle Palette = 0;
  int32_t ColorCount = 0;
  TDIBBlock Memory;  // the pixel (or RLE) block
  uint8_t* PBits = nullptr;
  TDIBPixelFormat PixelFormat{};
  int32_t Size = 0;
  uint8_t* TopPBits = nullptr;
  int32_t Width = 0;
  int32_t WidthBytes = 0;

  // A new image's pixels are zero. Its block may come back from an earlier
  // picture still holding that picture's bytes (Stale); they are zeroed
  // when anything first reads or writes them, and never when the whole
  // block is overwritten first. Blank: no writable pointer was handed out
  // since the image was made, so every pixel is still zero.
  bool Blank = false;
  mutable bool Stale = false;
  void Unstale() const;

  const BITMAPINFOHEADER& Header() const {
    return *reinterpret_cast<const BITMAPINFOHEADER*>(BitmapInfo.data());
  }
};

using TDIBImagePtr = std::shared_ptr<TDIBSharedImage>;

// Builds `target` as a new image (the target is reset first); raises the
// bit-count / pixel-format errors, EOutOfMemory for blocks it cannot make
// and for blocks past kMaxPictureBytes.
// Compressed images get no pixel block here (the BMP reader supplies it).
// `zeroed` false: the caller writes every pixel byte itself.
void NewImage(TDIBSharedImage& target, int32_t width, int32_t height, bool compressed,
              bool memory, const TColorTable& colorTable, const TDIBPixelFormat& format,
              int32_t bitCount, bool zeroed = true);
// The process-wide empty image (memory kind, grey table, 8-8-8, Size 0).
const TDIBImagePtr& EmptyDIBImage();

class TDIB {
 public:
  TDIB();
  virtual ~TDIB();
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  // Shares the source's image (nullptr clears).
  virtual void Assign(const TDIB* source);
  virtual void Clear();
  virtual void SetSize(int32_t width, int32_t height, int32_t bitCount);
  virtual void SetWidth(int32_t width);
  virtual void SetHeight(int32_t height);
  virtual bool GetEmpty() const { return size_ == 0; }
  virtual int32_t GetWidth() const { return width_; }
  virtual int32_t GetHeight() const { return height_; }

  // BMP file (14-byte header, then ReadData / WriteData).
  virtual void LoadFromFile(const std::string& fileName);
  virtual void SaveToFile(const std::string& fileName);
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);
  // The BITMAPINFO block and pixels (the "DIB" body, CF_DIB data).
  virtual void ReadData(TStream& stream);
  virtual void WriteData(TStream& stream);

  // Clipboard DIB (format 8): the block is returned as bytes.
  void LoadFromClipboardFormat(uint16_t format, const void* data, size_t size,
                               TPaletteHandle palette);
  void SaveToClipboardFormat(uint16_t& format, std::vector<uint8_t>& data,
                             TPaletteHandle& palette);

  // Palette of the image (shared through the palette manager) and the
  // replacement of the colour table by a palette's 256 entries.
  TPaletteHandle GetPalette();
  void SetPalette(TPaletteHandle palette);

  void SetBitCount(int32_t bitCount);
  int32_t GetBitCount() const { return bitCount_; }
  int32_t GetWidthBytes() const { return widthBytes_; }
  int32_t GetNextLine() const { return nextLine_; }
  int32_t GetSize() const { return size_; }
  int32_t GetColorCount() const { return image_->ColorCount; }
  const TDIBPixelFormat& GetPixelFormat() const { return pixelFormat_; }
  bool IsMemoryImage() const { return image_->MemoryImage; }
  bool IsCompressed() const { return image_->Compressed; }

  // The object's own colour table and pixel format: used when the image is
  // next made (SetSize) and pushed into the image by UpdatePalette.
  TColorTable& ColorTable() { return colorTable_; }
  const TColorTable& ColorTable() const { return colorTable_; }
  TDIBPixelFormat& OwnPixelFormat() { return ownPixelFormat_; }
  void UpdatePalette();

  // Writable pointers make the image unique (and decompressed) first.
  uint8_t* GetScanLine(int32_t y);
  uint8_t* GetPBits();
  uint8_t* GetTopBits();
  // Read-only pointers: no copy (a compressed image answers its RLE data).
  const uint8_t* GetPBitsReadOnly() const {
    image_->Unstale();
    return pBits_;
  }
  const uint8_t* GetTopBitsReadOnly() const {
    image_->Unstale();
    return topPBits_;
  }
  const uint8_t* GetScanLineReadOnly(int32_t y);

  uint32_t GetPixel(int32_t x, int32_t y);
  void SetPixel(int32_t x, int32_t y, uint32_t value);

  const BITMAPINFOHEADER* GetBitmapInfo() const;
  int32_t GetBitmapInfoSize() const { return image_->BitmapInfoSize; }

  // Also ends the image's blank state: the caller is about to write.
  void MakeImageUnique(bool keepMemoryKind = true);
  // Every pixel still zero since the image was made (nothing wrote to it).
  bool IsBlank() const { return image_->Blank; }
  // The caller writes every byte of the pixel block next: a block that came
  // back from an earlier picture is not zeroed first.
  void PrepareOverwrite();
  void ConvertToSectionImage();
  void ConvertToMemoryImage();

  // Canvas stand-ins (see the file comment). Draw stretches the whole image
  // into rect of dest; nothing for an empty image.
  void Draw(TDIB& dest, const TRect& rect);
  void CanvasDraw(int32_t x, int32_t y, TDIB& source);
  void StretchBlt(const TRect& destRect, TDIB& source, const TRect& srcRect);
  void BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, TDIB& source, int32_t sx, int32_t sy);
  TColor GetCanvasPixel(int32_t x, int32_t y);
  void SetCanvasPixel(int32_t x, int32_t y, TColor color);
  // The pixel value that stands for a colour in this image's format, and
  // back (bit fields widened by UnpackRGB).
  uint32_t ColorToPixel(TColor color) const;
  TColor PixelToColor(uint32_t pixel) const;

  bool GetModified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  const TDIBImagePtr& GetImage() const { return image_; }
  void SetImage(const TDIBImagePtr& image);

  // ---- image effects (dib_effects.cpp) ----
  // Box blur of radius |radius| into bitCount (a grey table below 9 bits);
  // nothing for an empty image or radius 0.
  void Blur(int32_t bitCount, int32_t radius);
  // Grey levels into bitCount (a grey table below 9 bits).
  void Greyscale(int32_t bitCount);
  // The negative: every pixel byte above 8 bits, the colour table below.
  void Invert();

  // Progress of the long effects, throttled by time and rows.
  enum TProgressStage : uint8_t { psStarting, psRunning, psEnding };
  using TProgressEvent = std::function<void(TDIB& sender, TProgressStage stage, uint8_t percentDone,
                                            bool redrawNow, const TRect& rect, const std::string& msg)>;
  TProgressEvent OnProgress;
  // Millisecond clock of the throttle; the system's tick count when empty.
  std::function<uint32_t()> ProgressClock;
  void ProgressStart(const std::string& name);
  void ProgressUpdate(int32_t row);
  void ProgressEnd();

 protected:
  virtual void Changed() { modified_ = true; }

 private:
  void Decompress();

  TDIBImagePtr image_;
  bool modified_ = false;
  // Cached copies of the image's fields.
  int32_t bitCount_ = 0;
  int32_t height_ = 0;
  int32_t nextLine_ = 0;
  TDIBPixelFormat pixelFormat_{};
  uint8_t* pBits_ = nullptr;
  int32_t size_ = 0;
  uint8_t* topPBits_ = nullptr;
  int32_t width_ = 0;
  int32_t widthBytes_ = 0;
  TColorTable colorTable_{};
  TDIBPixelFormat ownPixelFormat_{};
  // Progress state.
  uint32_t ProgressClockNow();
  void FireProgress(TProgressStage stage, int32_t percent, bool redraw, const TRect& rect);
  std::string progressName_;
  int32_t progressY_ = 0;
  uint32_t progressTick_ = 0;
  int32_t progressPercent_ = 0;
  int32_t progressRow_ = 0;
};

// No image block may be larger: what a file names is allocated before its
// data is read, and a viewer's request keeps every picture and surface
// within a fixed budget. Readers hold a picture from a file to it in its
// widest form (32 bits a pixel on a surface).
constexpr int64_t kMaxPictureBytes = int64_t{128} << 20;

// The grey table of the effects for bit counts below 9: 2^n levels
// (i << (8 - n)) | ((i << (8 - n)) >> n), the other entries 0.
TColorTable GreyRampColorTable(int32_t bitCount);

// Bytes per row: ((width x bitCount + 31) >> 3) and not 3; -1 when the
// row would not fit a signed 32-bit size.
int64_t DIBWidthBytes(int64_t width, int64_t bitCount);

// RLE decoders: the RLE data of a compressed source image into the pixel
// block of an uncompressed target of the same size (pixels the data does not
// reach keep their value). They treat the end of the data as the end of the
// bitmap and never write outside the target block.
void DecodeRLE8(TDIBSharedImage& target, const TDIBSharedImage& source);
void DecodeRLE4(TDIBSharedImage& target, const TDIBSharedImage& source);
void DecodeRLE8Block(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize,
                     size_t widthBytes);
void DecodeRLE4Block(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize,
                     size_t widthBytes);
// Duplicate and decompress of a whole shared image.
void DuplicateImage(TDIBSharedImage& target, const TDIBSharedImage& source, bool memory);
void DecompressImage(TDIBSharedImage& target, const TDIBSharedImage& source, bool memory);

}  // namespace vesk
