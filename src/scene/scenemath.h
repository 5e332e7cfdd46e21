// Integer helpers of the scene's geometry: positions and sizes come from
// films and tracks, so sums and products are computed wide and saturated
// instead of overflowing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/types.h"

namespace vesk::scenemath {

constexpr int32_t Sat(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// pi and a whole turn as extended reals.
constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr long double kTurn = 2.0L * kPi;

// Geometry is summed wide: positions and sizes come from films.
inline TRect WideBounds(int64_t x, int64_t y, int64_t w, int64_t h) { return Bounds(Sat(x), Sat(y), Sat(w), Sat(h)); }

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
