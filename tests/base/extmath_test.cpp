// Sine and cosine of extended reals: as close as the C library's, and the
// signs and values where turned pictures' edges fall.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "base/extmath.h"

namespace vesk {
namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// Near a zero the libraries' own sine loses bits (the x87's pi has 66), so
// small values are measured against 1/64.
long double Ulps(long double got, long double want) {
  const long double scale = std::fmax(std::fabs(want), 0x1p-6L);
  return std::fabs(got - want) / (scale * LDBL_EPSILON);
}

TEST(ExtMath, AgreesWithTheLibrary) {
  // Within two units of the last place where every library is exact.
  long double worst = 0;
  for (int i = -100000; i <= 100000; ++i) {
    const long double x = i * 0.00002L;
    long double s, c;
    SinCosExt(x, s, c);
    worst = std::fmax(worst, std::fmax(Ulps(s, std::sin(x)), Ulps(c, std::cos(x))));
    ASSERT_EQ(s, SinExt(x));
    ASSERT_EQ(c, CosExt(x));
  }
  EXPECT_LE(worst, 2.0L);
  // Farther out the x87's own fsin (the Windows libraries' sine) loses
  // |x| * 2^-66 to its short pi; within that, the quadrants agree.
  for (int i = -200000; i <= 200000; ++i) {
    const long double x = i * 0.0137L;
    const long double bound = 4 * LDBL_EPSILON + std::fabs(x) * 0x1p-62L;
    ASSERT_TRUE(std::fabs(SinExt(x) - std::sin(x)) <= bound) << i;
    ASSERT_TRUE(std::fabs(CosExt(x) - std::cos(x)) <= bound) << i;
  }
}

TEST(ExtMath, QuarterTurnsAndSmallAngles) {
  // pi rounded to 64 bits lies above pi: a quarter turn's cosine is a tiny
  // negative number, never 0 or positive.
  const long double c = CosExt(kPi / 2);
  EXPECT_LT(c, 0);
  EXPECT_NEAR(c / -2.5082788063341660e-20L, 1.0L, 1e-12L);
  EXPECT_EQ(SinExt(kPi / 2), 1.0L);
  EXPECT_EQ(SinExt(0), 0.0L);
  EXPECT_EQ(CosExt(0), 1.0L);
  EXPECT_EQ(SinExt(1e-10L), 1e-10L);
  EXPECT_NEAR(SinExt(kPi / 6), 0.5L, 2 * LDBL_EPSILON);
  EXPECT_EQ(SinExt(-0.7L), -SinExt(0.7L));
  EXPECT_EQ(CosExt(-0.7L), CosExt(0.7L));
}

TEST(ExtMath, FarAndNonFiniteArguments) {
  for (long double x : {1e12L, -3e15L, 0x1p62L}) {
    long double s, c;
    SinCosExt(x, s, c);
    EXPECT_LE(std::fabs(s), 1.0L);
    EXPECT_NEAR(s * s + c * c, 1.0L, 8 * LDBL_EPSILON) << static_cast<double>(x);
  }
  EXPECT_TRUE(std::isnan(SinExt(INFINITY)));
  EXPECT_TRUE(std::isnan(CosExt(-INFINITY)));
  EXPECT_TRUE(std::isnan(SinExt(NAN)));
}

}  // namespace
}  // namespace vesk
