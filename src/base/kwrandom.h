// A reproducible shuffle: hands out 0 .. n-1 once each, in an order fixed
// by the step given at construction.
#pragma once

#include <cstdint>

#include "base/hash.h"

namespace vesk {

class TKwRandom {
 public:
  explicit TKwRandom(uint32_t step) : step_(step) {}

  // Refills the pool with 0 .. n-1; the state runs on, so a second Reset
  // gives a different order.
  void Reset(int32_t n);
  // The next value of the pool; EListError once the pool is empty.
  int32_t Next();
  int32_t GetCount() const { return count_; }

 private:
  uint32_t step_;
  uint32_t state_ = 0;
  TIntList pool_;
  int32_t count_ = 0;
};

}  // namespace vesk
