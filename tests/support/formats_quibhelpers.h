// Frames and layers for the layered animation writer, and loading its files,
// for the tests of both layouts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/quibs.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/quibwriter.h"

namespace vesk::test {

inline QuibFrameSpec Frame(int32_t w, int32_t h, int32_t bits, std::vector<QuibLayerSpec> layers) {
  QuibFrameSpec f;
  f.width = w;
  f.height = h;
  f.bitCount = bits;
  f.layers = std::move(layers);
  return f;
}

inline QuibLayerSpec Layer(std::vector<uint8_t> pixels, std::vector<uint8_t> mask = {}) {
  QuibLayerSpec l;
  l.pixels = std::move(pixels);
  l.mask = std::move(mask);
  return l;
}

inline void Load(TQuibFrameList& list, const std::string& bytes, bool firstOnly = false, bool keepLayers = false,
                 bool postProcess = false) {
  TBorrowedMemoryStream s(bytes.data(), bytes.size());
  list.LoadFromStream(s, firstOnly, keepLayers, postProcess);
}

// The message a file raises when loaded whole (post-processed where layers
// are kept); empty when it loads.
inline std::string Message(const std::string& bytes, bool keepLayers = true) {
  TQuibFrameList list;
  try {
    Load(list, bytes, false, keepLayers, keepLayers);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

}  // namespace vesk::test
