/*
 * Checks the draw order of TKwRandom: after Reset(n), n calls to Next give, for step 12341 and n
 * 4096, a permutation of 0 to 4095, the same order for equal steps, and an EListError on one call
 * too many.
 */
#include "base/kwrandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vesk {
namespace {

std::vector<int32_t> Draw(TKwRandom& r, int32_t n) {
  r.Reset(n);
  std::vector<int32_t> out;
  for (int32_t i = 0; i < n; ++i) out.push_back(r.Next());
  return out;
}

TEST(KwRandom, DitherOrderStartsWith53Then337AndIsAPermutation) {
  TKwRandom r(12341);
  std::vector<int32_t> order = Draw(r, 4096);
  EXPECT_EQ(order[0], 53);
  EXPECT_EQ(order[1], 337);
  std::vector<int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(sorted[i], i);
  EXPECT_THROW(r.Next(), EListError);
}

TEST(KwRandom, SameStepSameOrderButTheStateRunsOn) {
  TKwRandom a(777), b(777);
  std::vector<int32_t> first = Draw(a, 100);
  EXPECT_EQ(Draw(b, 100), first);
  // Reset does not rewind the generator's state, so a second round on the same object differs from
  // the first.
  EXPECT_NE(Draw(a, 100), first);
  for (uint32_t step : {0u, 1u, 12341u, 0xFFFFFFFFu}) {
    TKwRandom one(step);
    EXPECT_EQ(Draw(one, 1), std::vector<int32_t>{0});
  }
}

}  // namespace
}  // namespace vesk
