// The records items begin with, written in the form of an older film
// version, for tests of the fields an item's own record gates.
#pragma once

#include <cstdint>
#include <string>

#include "base/header.h"
#include "base/streamfields.h"
#include "items/controlrecord.h"
#include "platform/streams.h"

namespace vesk::test {

// The record of a picture-list item (images, button) up to its own fields:
// opaque, unscaled, frame 0 of source.
inline void WriteOldImages(TStream& m, int32_t version, const std::string& name, const std::string& source) {
  WriteControlRecord(m, version, name);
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
