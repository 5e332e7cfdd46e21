// Runs the calling thread's socket messages until a condition holds; the
// bound only keeps a broken test from hanging.
#pragma once

#include <functional>

#include "platform/sockets.h"

namespace vesk::test {

inline bool PumpUntil(const std::function<bool()>& done, uint32_t boundMs = 10000) {
  const uint32_t start = sock::TickCount();
  for (;;) {
    sock::PumpMessages();
    if (done()) return true;
    if (sock::TickCount() - start > boundMs) return false;
    sock::WaitForMessages(20);
  }
}

// Lets pending messages run for a short while (to show that nothing more comes).
inline void PumpFor(uint32_t ms) {
  const uint32_t start = sock::TickCount();
  while (sock::TickCount() - start < ms) {
    sock::PumpMessages();
    sock::WaitForMessages(10);
  }
}

}  // namespace vesk::test
