// The library's one pseudo-random generator, shared by every user in call
// order: seed := seed x 134775813 + 1; Random(n) is the high half of the
// 64-bit product seed x n. The seed is 0 at load and nothing reseeds it.
#pragma once

#include <cstdint>

namespace vesk {

extern uint32_t RandSeed;

// 0 .. n - 1 (0 for n <= 0, after advancing the seed all the same).
int32_t Random(int32_t n);

// A real in [0, 1): the advanced seed / 2^32.
long double RandomReal();

}  // namespace vesk
