/*
 * Reset fills a pool with 0 .. n-1; each Next advances state_ to state_ * 5 + step_ and removes
 * the pool entry at state_ modulo the pool size.
 */
#include "base/kwrandom.h"

namespace vesk {

void TKwRandom::Reset(int32_t n) {
  count_ = n;
  pool_.Clear();
  pool_.SetCapacity(n);
  for (int32_t i = 0; i < n; ++i) pool_.Add(i);
}

int32_t TKwRandom::Next() {
  if (pool_.Count() == 0) throw EListError("TKwRandom: no value left");
  state_ = state_ * 5u + step_;
  int32_t i = static_cast<int32_t>(state_ % static_cast<uint32_t>(pool_.Count()));
  int32_t value = pool_.GetInt(i);
  pool_.Delete(i);
  return value;
}

}  // namespace vesk
