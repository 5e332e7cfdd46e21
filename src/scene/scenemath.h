// Integer helpers of the scene's geometry: positions and sizes come from
// films and tracks, so sums and products are computed wide and saturated
// instead of overflowing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vesk::scenemath {

constexpr int32_t Sat(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// a * z / 256, truncating toward zero.
constexpr int64_t Zoom(int64_t a, int64_t z) { return a * z / 256; }

// Truncation toward zero of a real to int32; NaN gives 0, values outside
// the range stop at its ends.
inline int32_t TruncSat(long double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Nearest integer, halves to even, of a real to int32; NaN gives 0, values
// outside the range stop at its ends.
inline int32_t RoundSat(long double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace vesk::scenemath
