// The plug-in's export table: the six calls of the Susie import interface,
// translated for the library.
#include <cstdint>

#include "host/susies.h"

#if defined(_WIN32)
#define VESK_API extern "C"
#define VESK_CALL __stdcall
#else
#define VESK_API extern "C" __attribute__((visibility("default")))
#define VESK_CALL
#endif

VESK_API int VESK_CALL GetPluginInfo(int infono, char* buf, int buflen) {
  return vesk::SusieGetPluginInfo(infono, buf, buflen);
}

VESK_API int VESK_CALL IsSupported(char* filename, uintptr_t dw) { return vesk::SusieIsSupported(filename, dw); }

VESK_API int VESK_CALL GetPictureInfo(char* buf, intptr_t len, unsigned int flag, vesk::PictureInfo* lpInfo) {
  return vesk::SusieGetPictureInfo(buf, len, flag, lpInfo);
}

VESK_API int VESK_CALL GetPicture(char* buf, intptr_t len, unsigned int flag, void** pHBInfo, void** pHBm,
                                  void* lpPrgressCallback, intptr_t lData) {
  return vesk::SusieGetPicture(buf, len, flag, pHBInfo, pHBm, lpPrgressCallback, lData);
}

VESK_API int VESK_CALL GetPreview(char* buf, intptr_t len, unsigned int flag, void** pHBInfo, void** pHBm,
                                  void* lpPrgressCallback, intptr_t lData) {
  return vesk::SusieGetPreview(buf, len, flag, pHBInfo, pHBm, lpPrgressCallback, lData);
}

VESK_API int VESK_CALL ConfigurationDlg(void* parent, int fnc) { return vesk::SusieConfigurationDlg(parent, fnc); }
