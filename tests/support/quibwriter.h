// Writes layered animation images in the binary layout, for fixtures of the
// reader, the cache and the items that show them. Pixels are given as rows,
// top row first, each RowBytes(width, bits) long (8-bit rows for masks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vesk::test {

struct QuibLayerSpec {
  std::string name = "layer";
  bool visible = true;
  int32_t transColor = -1;
  int32_t alpha = 255;
  bool alphaOn = false;
  std::vector<uint8_t> pixels;  // empty: all zero
  std::vector<uint8_t> mask;    // empty: no mask
};

struct QuibFrameSpec {
  std::string name = "frame";
  int32_t transColor = -1;
  int32_t delay = 100;
  uint8_t disposal = 0;
  int32_t width = 8;
  int32_t height = 8;
  int32_t bitCount = 24;
  std::vector<RGBQUAD> palette;  // below 9 bits: missing entries are grey
  std::vector<QuibLayerSpec> layers;
  std::vector<TRect> rectsA;
  std::vector<TRect> rectsB;
};

struct QuibFileSpec {
  int32_t version = 105;        // 0: the headerless oldest layout
  int32_t headerVersion = -1;   // Version field of the 40-byte header; -1: version
  int32_t headerLength = 40;    // stored header length (103 and later)
  TColor bgColor = 0;
  bool notFillBG = false;
  uint8_t compType = 0;         // 103 and later: 0 zlib, 1 stored, 2 JPEG pictures (XML variant)
  int jpegQuality = 90;         // compType 2
  int32_t blockWidth = 32;      // 103 and later; 0: rows
  int32_t blockHeight = 32;
  // Block coding: blocks equal to an earlier block of the picture, or to the
  // same block of the same layer in an earlier frame, are stored as
  // references.
  bool shareBlocks = true;
  // Before 103: rows stored as they are rather than zlib-packed.
  bool storedRows = false;
  std::vector<QuibFrameSpec> frames;
};

// Bytes per padded row.
int32_t RowBytes(int32_t width, int32_t bitCount);
// Rows of one pixel value everywhere.
std::vector<uint8_t> SolidRows(int32_t width, int32_t height, int32_t bitCount, uint32_t value);
// Sets pixel (x, y) of rows (top row first) to value.
void PutPixel(std::vector<uint8_t>& rows, int32_t width, int32_t bitCount, int32_t x, int32_t y,
              uint32_t value);

// The whole file; layerData, when given, receives each picture's and mask's
// stored bytes in file order.
std::string WriteQuib(const QuibFileSpec& spec, std::vector<std::string>* layerData = nullptr);

// The same animation in the XML variant: magic (8 bytes), the zlib-packed
// XML header, then every layer's pixel data. version is the header's
// Version attribute (103 and later: blocks); xmlHeader, when given,
// receives the header's text before packing.
std::string WriteQuibX(const QuibFileSpec& spec, const std::string& magic = "QuibX200",
                       std::vector<std::string>* layerData = nullptr, std::string* xmlHeader = nullptr);
// The XML variant's parts: magic, the packed text, then the pixel data.
std::string PackQuibX(const std::string& magic, const std::string& xml, const std::string& pixelData);

}  // namespace vesk::test
