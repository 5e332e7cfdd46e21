#pragma once

#include <cstdint>

// Sine and cosine of extended reals from + - x / alone. The C libraries and
// the x87's own fsin differ in their last bits between builds (and an
// emulated x87 computes fsin in double), which moves the edges of turned
// pictures; these give the same bits in every build.

namespace vesk {

// floor(sqrt(v)), exact: the floating estimate is only a start.
uint64_t IntSqrt(uint64_t v);

void SinCosExt(long double x, long double& s, long double& c);
long double SinExt(long double x);
long double CosExt(long double x);

}  // namespace vesk
