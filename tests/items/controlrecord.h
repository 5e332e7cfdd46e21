// An empty, visible control record in the form a film version gives it, for
// tests that read item records older than the newest control record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/streamfields.h"
#include "platform/streams.h"

namespace vesk::test {

// place: left, top, width and height.
inline void WriteControlRecord(TStream& m, int32_t version, const std::string& name = "item",
                               const std::array<int32_t, 4>& place = {}) {
  WriteStreamString(m, name);
  WriteStreamInteger(m, 0);
  if (version >= 104) WriteStreamInteger(m, 0);
  if (version >= 120) WriteStreamString(m, "");
  for (int32_t v : place) WriteStreamInteger(m, v);
  WriteStreamInteger(m, 0);
  WriteStreamInteger(m, 0);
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
  WriteStreamInteger(m, 0);  // no children
}

}  // namespace vesk::test
