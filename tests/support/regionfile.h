// Writes image-map region files for tests, seeds and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vesk::test {

struct RegionSpec {
  std::string name;
  uint8_t kind = 0;  // 0 rectangle, 1 ellipse, else polygon
  TRect box{};       // right and bottom inclusive, as the file holds them
  std::vector<TPoint> points;
};

inline void PutInt(std::string& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

inline std::string RegionFile(const std::vector<RegionSpec>& regions) {
  std::string out;
  PutInt(out, static_cast<int32_t>(regions.size()));
  for (const RegionSpec& r : regions) {
    PutInt(out, static_cast<int32_t>(r.name.size()));
    out += r.name;
    out += static_cast<char>(r.kind);
    if (r.kind == 0 || r.kind == 1) {
      PutInt(out, r.box.Left);
      PutInt(out, r.box.Top);
      PutInt(out, r.box.Right);
      PutInt(out, r.box.Bottom);
    } else {
      PutInt(out, static_cast<int32_t>(r.points.size()));
      for (const TPoint& p : r.points) {
        PutInt(out, p.X);
        PutInt(out, p.Y);
      }
    }
  }
  return out;
}

}  // namespace vesk::test
