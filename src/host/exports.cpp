// The plug-in's export table: the six calls of the Susie import interface,
// translated for the library.
#include <cstdint>

#include "host/susies.h"
#include "platform/fpu.h"

#if defined(_WIN32)
#define VESK_API extern "C"
#define VESK_CALL __stdcall
#else
#define VESK_API extern "C" __attribute__((visibility("default")))
#define VESK_CALL
#endif

namespace {

// A C++ exception must never unwind into the host's frames: whatever still
// escapes (an allocation failure while tracing, say) becomes the answer a
// viewer takes as "not handled". The host's floating-point settings are set
// aside for the call.
template <typename F>
int Guarded(int fallback, F&& call) noexcept {
  vesk::TFpuScope fpu;
  try {
    return call();
  } catch (...) {
    return fallback;
  }
}

}  // namespace

VESK_API int VESK_CALL GetPluginInfo(int infono, char* buf, int buflen) {
  return Guarded(0, [&] { return vesk::SusieGetPluginInfo(infono, buf, buflen); });
}

VESK_API int VESK_CALL IsSupported(char* filename, uintptr_t dw) {
  return Guarded(0, [&] { return vesk::SusieIsSupported(filename, dw); });
}

VESK_API int VESK_CALL GetPictureInfo(char* buf, intptr_t len, unsigned int flag, vesk::PictureInfo* lpInfo) {
  return Guarded(-1, [&] { return vesk::SusieGetPictureInfo(buf, len, flag, lpInfo); });
}

VESK_API int VESK_CALL GetPicture(char* buf, intptr_t len, unsigned int flag, void** pHBInfo, void** pHBm,
                                  void* lpPrgressCallback, intptr_t lData) {
  return Guarded(-1, [&] { return vesk::SusieGetPicture(buf, len, flag, pHBInfo, pHBm, lpPrgressCallback, lData); });
}

VESK_API int VESK_CALL GetPreview(char* buf, intptr_t len, unsigned int flag, void** pHBInfo, void** pHBm,
                                  void* lpPrgressCallback, intptr_t lData) {
  return Guarded(-1, [&] { return vesk::SusieGetPreview(buf, len, flag, pHBInfo, pHBm, lpPrgressCallback, lData); });
}

VESK_API int VESK_CALL ConfigurationDlg(void* parent, int fnc) {
  return Guarded(-1, [&] { return vesk::SusieConfigurationDlg(parent, fnc); });
}
