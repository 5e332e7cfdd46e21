// Fast colour-depth reducer: a light top-down bitmap (TFastDIB) and the
// dispatcher QuantizeFastDIB that picks, per pair of depths, a plain
// conversion, the box-cut palette quantiser over a 5-6-5 occupancy map
// (optionally with serpentine Floyd-Steinberg diffusion), a diffusing
// conversion to 16 bits, or in greyscale mode an even grey ramp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace vesk {

class TFastDIB {
 public:
  TFastDIB();
  ~TFastDIB();
  TFastDIB(const TFastDIB&) = delete;
  TFastDIB& operator=(const TFastDIB&) = delete;

  // Format: decimal channel widths (555, 565, 888); 0 takes the screen's
  // 16-bit layout or 888. Bit count 0 takes the screen's depth.
  // Raises EOutOfMemory "Can not alloc memory".
  void SetSize(int32_t width, int32_t height, int32_t bitCount, int32_t format = 0);
  void SetInfo(int32_t width, int32_t height, int32_t bitCount, int32_t format);

  uint8_t GetPixelIndex(int32_t row, int32_t column) const;
  int32_t CountColors() const;
  // Colour-table entries first..last as a linear ramp from start to end.
  void FillGradient(uint8_t first, uint8_t last, RGBQUAD start, RGBQUAD end);

  int32_t Width() const { return Header.biWidth; }
  int32_t BitCount() const { return Header.biBitCount; }
  uint8_t* Row(int32_t y) const { return Rows[static_cast<size_t>(y)]; }

  // Masks at 16 and 32 bits (the first three colour-table entries).
  uint32_t RedMask() const;
  uint32_t GreenMask() const;
  uint32_t BlueMask() const;

  std::unique_ptr<uint8_t[]> Memory;
  uint8_t* Bits = nullptr;
  int32_t Pitch = 0;
  int32_t AbsHeight = 0;
  int32_t Gap = 0;
  int32_t Format = 0;
  BITMAPINFOHEADER Header{};
  RGBQUAD ColourTable[256] = {};
  std::vector<uint8_t*> Rows;
  // Blue right shift, green right shift, green position, red right shift,
  // red position.
  std::array<uint8_t, 5> Shifts{};
};

// 565 when the screen keeps six green bits, else 555.
int32_t Detect565();

void QuantizeFastDIB(TFastDIB& dest, TFastDIB& source, bool greyscale, bool dither, uint8_t lastIndex);

// The single steps, for the dispatcher and its tests.
void ConvertTo1(TFastDIB& dest, TFastDIB& source);
void ConvertTo4(TFastDIB& dest, TFastDIB& source);
void ConvertTo8(TFastDIB& dest, TFastDIB& source);
void ConvertTo16(TFastDIB& dest, TFastDIB& source);
void ConvertTo24(TFastDIB& dest, TFastDIB& source);
void ConvertTo32(TFastDIB& dest, TFastDIB& source);
void DitherTo16(TFastDIB& dest, TFastDIB& source);
// Source of 8, 24 or 32 bits into an 8-bit destination.
void BoxCutQuantize(TFastDIB& dest, TFastDIB& source, uint8_t lastIndex, bool dither);
void GreyRampQuantize(TFastDIB& dest, TFastDIB& source, uint8_t lastIndex, bool dither);

}  // namespace vesk
