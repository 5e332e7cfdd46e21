/*
 * Both functions advance the shared RandSeed by the same step before using it, so each call uses
 * up one value of the one sequence.
 */
#include "base/random.h"

namespace vesk {

uint32_t RandSeed = 0;

int32_t Random(int32_t n) {
  RandSeed = RandSeed * 134775813u + 1u;
  if (n <= 0) return 0;
  return static_cast<int32_t>((static_cast<uint64_t>(RandSeed) * static_cast<uint32_t>(n)) >> 32);
}

long double RandomReal() {
  RandSeed = RandSeed * 134775813u + 1u;
  return static_cast<long double>(RandSeed) / 4294967296.0L;
}

}  // namespace vesk
