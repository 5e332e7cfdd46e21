// Layered animation images of the companion animation editor: frames, each a
// stack of layers composed into one picture, and the reader of the binary
// variant ("Quib" and three digits, or no magic at all for the oldest files).
//
// Every count, length and size read from a file is checked against the bytes
// left and the allowed values before anything is allocated; damage raises
// EQuibError with "ファイルが破壊されています" (or the stream's read error for a
// file that simply ends early).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/dibsfc.h"
#include "platform/exceptions.h"
#include "platform/types.h"

namespace vesk {

class TCustomDIBX;
class TMemoryStream;
class TStream;
class TQuibFrame;
class TQuibFrameList;

VESK_DECLARE_EXCEPTION(EQuibError, Exception);

// Messages of the reader (Shift_JIS).
extern const char* const SQuibBroken;         // "ファイルが破壊されています"
extern const char* const SQuibUnknownFormat;  // "読み込めないファイル形式です"
extern const char* const SQuibFrameIndex;     // "Error:TQuibFrameList.GetFrame"

// The 40-byte header record of files of version 103 and later; a shorter
// stored header leaves the remaining fields 0.
struct TQuibHeader {
  static constexpr size_t kSize = 40;

  int32_t Version = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Bpp = 0;
  int32_t Count = 0;
  uint8_t SyncPal = 0;
  uint8_t Reserved = 0;
  uint8_t CompType = 0;  // 0 zlib, 1 stored, 2 JPEG pictures
  uint8_t Unused1 = 0;
  int32_t BGColor = 0;
  int32_t BlockWidth = 0;  // 0: no blocks
  int32_t BlockHeight = 0;
  uint8_t NotFillBG = 0;
  uint8_t CompLevel = 0;
  uint8_t Unused2[2] = {};

  // From the first n (at most kSize) bytes of a stored record.
  static TQuibHeader FromBytes(const uint8_t* bytes, size_t n);
  std::array<uint8_t, kSize> ToBytes() const;
};

using TQuibRectList = std::vector<TRect>;

class TQuibLayer {
 public:
  explicit TQuibLayer(TQuibFrame& owner);
  ~TQuibLayer();
  TQuibLayer(const TQuibLayer&) = delete;
  TQuibLayer& operator=(const TQuibLayer&) = delete;

  TQuibFrame& GetOwner() const { return *owner_; }
  TDIBSurface& GetPicture() { return *picture_; }

  // Gives the picture a mask (kept when it has one): opaque, with the
  // pixels equal to the key transparent. The key is the layer's TransColor,
  // else fallback; with neither the mask stays opaque.
  void BuildMask(int32_t fallback);

  std::string Name;
  uint8_t Visible = 1;
  int32_t TransColor = -1;
  int32_t Alpha = 255;
  uint8_t AlphaOn = 0;  // the mask is an alpha channel

 private:
  TQuibFrame* owner_;
  std::unique_ptr<TDIBSurface> picture_;
};

class TQuibFrame {
 public:
  explicit TQuibFrame(TQuibFrameList& owner);
  ~TQuibFrame();
  TQuibFrame(const TQuibFrame&) = delete;
  TQuibFrame& operator=(const TQuibFrame&) = delete;

  TQuibFrameList& GetOwner() const { return *owner_; }
  TDIBSurface& GetPicture() { return *picture_; }

  int32_t LayerCount() const { return static_cast<int32_t>(layers_.size()); }
  // EListError outside 0..LayerCount-1.
  TQuibLayer* GetLayer(int32_t index) const;
  TQuibLayer& AddLayer();
  // Frees every layer.
  void Clear();

  bool HasMask() { return picture_->GetMask() != nullptr; }
  // An opaque mask when the picture has none, TransColor pixels cleared;
  // with withLayers every layer builds its own (fallback: TransColor).
  void BuildMasks(bool withLayers);
  // Sizes the surface to the picture at the surface's own depth and copies
  // the picture in; the rectangle lists travel along.
  void CopyPictureTo(TCustomDIBX& surface);
  // With a mask: the surface becomes an 8-bit copy of it; otherwise nothing.
  void CopyMaskTo(TCustomDIBX& surface);
  // Crops the picture (and mask and rectangle lists) to its visible content;
  // rect answers where that content lay, or the whole picture.
  void TrimToContent(TRect& rect);

  int32_t Delay = 100;
  int32_t TransColor = -1;  // pixel value; negative = none
  TColor TransRGB = -1;     // TransColor as a colour, -1 = none
  std::string Name;
  TQuibRectList RectsA;
  TQuibRectList RectsB;
  uint8_t Disposal = 0;

 private:
  TQuibFrameList* owner_;
  std::unique_ptr<TDIBSurface> picture_;
  std::vector<std::unique_ptr<TQuibLayer>> layers_;
};

class TQuibFrameList {
 public:
  TQuibFrameList();
  ~TQuibFrameList();
  TQuibFrameList(const TQuibFrameList&) = delete;
  TQuibFrameList& operator=(const TQuibFrameList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(frames_.size()); }
  // EQuibError "Error:TQuibFrameList.GetFrame" outside 0..Count-1.
  TQuibFrame* GetFrame(int32_t index) const;
  TQuibFrame& AddFrame();
  void Clear();
  void BuildMasks(bool withLayers);

  // Either variant from the stream's position: "QuibX" files are the XML
  // variant, anything else the binary one.
  void LoadFromStream(TStream& stream, bool firstOnly, bool keepLayers, bool postProcess);
  // The binary variant from the stream's position.
  void ReadBinaryImage(TStream& stream, bool firstOnly, bool keepLayers, bool postProcess);

  // Composes a layer just read onto its frame's picture (index: the layer's
  // record index in the frame; firstLayer: no visible layer drawn yet).
  void ComposeLayer(TQuibFrame& frame, TQuibLayer& layer, int32_t index, bool& firstLayer);
  // The loader's post-processing of one frame.
  void PostProcessFrame(TQuibFrame& frame, bool keepLayers);
  // Sizes the frame picture, fixes its transparent colour and fills it with
  // the background (before the layers are read).
  void PrepareFramePicture(TQuibFrame& frame, int32_t width, int32_t height, int32_t bitCount);

  // Most pixel bytes one load may allocate, whatever the file's size.
  int64_t MaxPixelBytes = kMaxPixelBytes;

  TColor BGColor = 0;
  int32_t Version = 0;
  int32_t TargetDepth = 0;  // 0: pictures of 8 bits or less end at 24 bits
  uint8_t NotFillBG = 0;

  // Pixel bytes one load may allocate: a damaged header cannot ask for more
  // than the file could plausibly describe. Blocks shared between frames
  // let a layer of 921,600 bytes cost under 100 bytes of file, hence the
  // generous ratio.
  static constexpr int64_t kMinPixelBytes = int64_t{8} << 20;
  static constexpr int64_t kPixelBytesPerFileByte = 32768;
  static constexpr int64_t kMaxPixelBytes = int64_t{1} << 30;

  // A new load's pixel budget, from the bytes the stream has left.
  void StartBudget(TStream& stream);
  // After a frame is read: post-processing when asked, memory images.
  void FinishFrame(TQuibFrame& frame, bool keepLayers, bool postProcess);

  // Sizes a frame, layer or mask picture, charging it to the load's budget
  // (EQuibError beyond it).
  void SizePicture(TDIBSurface& picture, int32_t width, int32_t height, int32_t bitCount);
  void ChargePixels(int64_t bytes);

 private:
  void ReadBinaryFrame(TQuibFrame& frame, TStream& stream, const TQuibHeader& header,
                       bool keepLayers);
  void ReadBinaryLayer(TQuibLayer& layer, int32_t index, TStream& stream,
                       const TQuibHeader& header, int32_t width, int32_t height, int32_t bits,
                       bool keepLayers);

  std::vector<std::unique_ptr<TQuibFrame>> frames_;
  int64_t charged_ = 0;
  int64_t budget_ = kMaxPixelBytes;
};

// True for the bit counts a layered image may hold: 1, 4, 8, 16, 24, 32.
bool IsQuibBitCount(int32_t bitCount);

}  // namespace vesk
