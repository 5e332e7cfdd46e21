#pragma once
// The floating-point settings of one call from the host.
#include <cstdint>

namespace vesk {

// Real arithmetic here assumes the x87 unit at 64-bit precision, rounding to
// nearest, and no floating-point trap. Hosts differ: 32-bit Windows programs
// start at 53-bit precision, and some hosts unmask exceptions, so a division
// by zero on a damaged film would take the viewer down. Every call from the
// host runs under this scope, which hands the host its own settings back.
class TFpuScope {
 public:
  TFpuScope() noexcept;
  ~TFpuScope();
  TFpuScope(const TFpuScope&) = delete;
  TFpuScope& operator=(const TFpuScope&) = delete;

 private:
  uint16_t x87_ = 0;
  uint32_t mxcsr_ = 0;
};

// x87 control word: every exception masked, 64-bit precision, round to nearest.
inline constexpr uint16_t kLibraryX87Control = 0x037F;
// SSE: every exception masked, round to nearest, denormals kept.
inline constexpr uint32_t kLibraryMxcsr = 0x1F80;

}  // namespace vesk
