// The records items begin with, written in the form of an older film
// version, for tests of the fields an item's own record gates.
#pragma once

#include <cstdint>
#include <string>

#include "base/header.h"
#include "base/streamfields.h"
#include "platform/streams.h"

namespace vesk::test {

// An empty, visible control record without children.
inline void WriteOldControl(TStream& m, int32_t version, const std::string& name) {
  WriteStreamString(m, name);
  WriteStreamInteger(m, 0);
  if (version >= 104) WriteStreamInteger(m, 0);
  if (version >= 120) WriteStreamString(m, "");
  for (int i = 0; i < 6; ++i) WriteStreamInteger(m, 0);
  WriteStreamByte(m, 0);
  if (version >= 130)
    for (int i = 0; i < 4; ++i) WriteStreamInteger(m, 0);
  if (version >= 104) {
    for (int i = 0; i < 4; ++i) WriteStreamInteger(m, 0);
    WriteStreamByte(m, 0);
  }
  WriteStreamByte(m, 1);
  for (int i = 0; i < 5; ++i) WriteStreamInteger(m, 0);
  WriteStreamByte(m, 0);
  WriteStreamString(m, "");
  WriteStreamString(m, "");
  if (version >= 102) WriteStreamString(m, "");
  for (int i = 0; i < 7; ++i) WriteStreamString(m, "");
  if (version >= 118) {
    WriteStreamByte(m, 0);
    for (int i = 0; i < 5; ++i) WriteStreamString(m, "");
  }
  WriteStreamInteger(m, 0);
}

// The record of a picture-list item (images, button) up to its own fields:
// opaque, unscaled, frame 0 of source.
inline void WriteOldImages(TStream& m, int32_t version, const std::string& name, const std::string& source) {
  WriteOldControl(m, version, name);
  WriteStreamInteger(m, 255);
  if (version >= 143) {
    WriteStreamExtended(m, 1.0L);
    WriteStreamExtended(m, 0.0L);
    WriteStreamByte(m, 0);
  } else {
    WriteStreamInteger(m, 256);
    WriteStreamInteger(m, 0);
  }
  for (int i = 0; i < 3; ++i) WriteStreamByte(m, 0);
  if (version >= 143)
    WriteStreamExtended(m, 1.0L);
  else if (version >= 104)
    WriteStreamInteger(m, 256);
  if (version >= 140) {
    WriteStreamInteger(m, 0);
    WriteStreamInteger(m, 0);
  }
  if (version >= 144) WriteStreamInteger(m, 128);
  WriteStreamInteger(m, 0);  // time left
  WriteStreamInteger(m, 0);  // index
  WriteStreamInteger(m, 0);  // brightness
  WriteStreamByte(m, 0);     // paused
  WriteStreamByte(m, 1);     // repeat
  WriteStreamByte(m, 0);     // auto scrap
  WriteStreamString(m, source);
  WriteStreamString(m, "");
  if (version >= 104) WriteStreamString(m, "");
}

}  // namespace vesk::test
