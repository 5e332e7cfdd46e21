/*
 * Movable allocations pass a test countdown before they reach LocalAllocBackend.
 */
#include "platform/localmem.h"

namespace vesk {

namespace {
int& Countdown() {
  static int countdown = 0;
  return countdown;
}
}  // namespace

LocalHandle LocalAllocBackend(size_t size);

LocalHandle LocalAllocMovable(size_t size) {
  int& c = Countdown();
  // With 2 armed, the next call succeeds and the one after returns nullptr, leaving the countdown
  // disarmed.
  if (c > 0 && --c == 0) return nullptr;
  return LocalAllocBackend(size);
}

void FailLocalAllocAfter(int n) { Countdown() = n; }

}  // namespace vesk
