#include "base/extmath.h"

#include <cmath>

namespace vesk {

namespace {

// pi/2 as three parts: multiples of the first two by a quadrant number below
// 2^31 are exact, so the reduction keeps the argument's low bits.
constexpr long double kHalfPi1 = 0x1921fb544p-32L;
constexpr long double kHalfPi2 = 0x85a308d3p-65L;
constexpr long double kHalfPi3 = 0x98cc51701b839a25p-132L;
constexpr long double kTwoOverPi = 0xa2f9836e4e44152ap-64L;
constexpr long double kTwoPi = 4 * (kHalfPi1 + kHalfPi2);

// Taylor series on |r| <= pi/4, where the first dropped term is below an
// eighth of the last bit.
long double SinPoly(long double r) {
  const long double z = r * r;
  long double p = -1.0L / 25852016738884976640000.0L;  // -1/23!
  p = p * z + 1.0L / 51090942171709440000.0L;          // 1/21!
  p = p * z - 1.0L / 121645100408832000.0L;            // 1/19!
  p = p * z + 1.0L / 355687428096000.0L;               // 1/17!
  p = p * z - 1.0L / 1307674368000.0L;                 // 1/15!
  p = p * z + 1.0L / 6227020800.0L;                    // 1/13!
  p = p * z - 1.0L / 39916800.0L;                      // 1/11!
  p = p * z + 1.0L / 362880.0L;                        // 1/9!
  p = p * z - 1.0L / 5040.0L;                          // 1/7!
  p = p * z + 1.0L / 120.0L;                           // 1/5!
  p = p * z - 1.0L / 6.0L;                             // 1/3!
  return r + r * z * p;
}

long double CosPoly(long double r) {
  const long double z = r * r;
  long double p = -1.0L / 1124000727777607680000.0L;  // -1/22!
  p = p * z + 1.0L / 2432902008176640000.0L;          // 1/20!
  p = p * z - 1.0L / 6402373705728000.0L;             // 1/18!
  p = p * z + 1.0L / 20922789888000.0L;               // 1/16!
  p = p * z - 1.0L / 87178291200.0L;                  // 1/14!
  p = p * z + 1.0L / 479001600.0L;                    // 1/12!
  p = p * z - 1.0L / 3628800.0L;                      // 1/10!
  p = p * z + 1.0L / 40320.0L;                        // 1/8!
  p = p * z - 1.0L / 720.0L;                          // 1/6!
  p = p * z + 1.0L / 24.0L;                           // 1/4!
  return 1.0L - 0.5L * z + z * z * p;
}

}  // namespace

void SinCosExt(long double x, long double& s, long double& c) {
  if (!std::isfinite(x)) {
    s = c = x - x;  // NaN
    return;
  }
  // Far turns first come back within one turn (fmod is exact).
  if (std::fabs(x) > 0x1p30L) x = std::fmod(x, kTwoPi);
  const long double k = std::floor(x * kTwoOverPi + 0.5L);
  const long double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
  const long double sr = SinPoly(r), cr = CosPoly(r);
  switch (static_cast<int>(std::fmod(k, 4.0L) + 4) % 4) {
    case 0: s = sr; c = cr; break;
    case 1: s = cr; c = -sr; break;
    case 2: s = -sr; c = -cr; break;
    default: s = -cr; c = sr; break;
  }
}

long double SinExt(long double x) {
  long double s, c;
  SinCosExt(x, s, c);
  return s;
}

long double CosExt(long double x) {
  long double s, c;
  SinCosExt(x, s, c);
  return c;
}

uint64_t IntSqrt(uint64_t v) {
  uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
  while (s > 0 && s * s > v) --s;
  while ((s + 1) * (s + 1) <= v) ++s;
  return s;
}

}  // namespace vesk
