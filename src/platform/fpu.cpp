#include "platform/fpu.h"

namespace vesk {

#if defined(__i386__) || defined(__x86_64__)

TFpuScope::TFpuScope() noexcept {
  __asm__ volatile("fnstcw %0" : "=m"(x87_));
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr_));
  uint16_t cw = kLibraryX87Control;
  uint32_t csr = kLibraryMxcsr;
  __asm__ volatile("fldcw %0" : : "m"(cw));
  __asm__ volatile("ldmxcsr %0" : : "m"(csr));
}

TFpuScope::~TFpuScope() {
  // Flags raised here must not fire once the host's own masks are back.
  __asm__ volatile("fnclex");
  __asm__ volatile("fldcw %0" : : "m"(x87_));
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr_));
}

#else

TFpuScope::TFpuScope() noexcept {}
TFpuScope::~TFpuScope() {}

#endif

}  // namespace vesk
