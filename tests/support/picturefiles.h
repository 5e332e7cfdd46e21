// One small picture as the files a film's tracks may name: a 24-bit BMP,
// PNG of several colour types, and a one-frame layered image without a
// transparent colour, so that readers can be held to one another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

struct PictureSpec {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, top row first

  // Distinct colours made from a seed: grey ones for a grey PNG.
  static PictureSpec Pattern(int32_t width, int32_t height, uint32_t seed, bool grey = false);
};

enum class PngKind { Rgb, Palette, Grey, RgbAlpha };

// Bottom-up rows.
std::string BmpFile(const PictureSpec& spec);
// A palette needs at most 256 colours, grey needs grey ones; RgbAlpha gives
// every pixel a different alpha.
std::string PngFile(const PictureSpec& spec, PngKind kind);
std::string OneFrameQuib(const PictureSpec& spec);
// The PNG file with a wrong zlib check in its last IDAT chunk (whose CRC is
// mended), as a damaged file has it.
std::string WithWrongZlibCheck(std::string png);

// A 5- or 6-bit channel as a device context widens it to 8 bits.
uint32_t WidenChannel(uint32_t v, int32_t bits);
// The sample films' 16-bit BMP media (films/media/bmp16-555.bmp, 32 x 16, and
// bmp16-565.bmp, 64 x 16, greenBits 5 and 6): bands of four rows, red, green,
// blue and grey ramps whose pixel x holds x (5-6-5 red and blue x / 2). The
// colour of pixel (x, y) as a device context widens it, 0x00RRGGBB.
uint32_t Bmp16MediaRgb(int32_t x, int32_t y, int32_t greenBits);

}  // namespace vesk::test
