// The scene clock in milliseconds. Nothing in the library advances it (it
// stays 0); a host that drives time, or a test, sets it.
#pragma once

#include <cstdint>

namespace vesk {

inline int32_t CurrentTime = 0;

}  // namespace vesk
