// The Susie import plug-in interface: what each of the six exports does.
// exports.cpp only translates the host's calls into these.
#pragma once

#include <cstdint>

namespace vesk {

#pragma pack(push, 1)
// The host's picture-information record; 26 bytes in 32-bit builds, 32 in
// 64-bit ones (two padding bytes before the pointer-sized handle).
struct PictureInfo {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
  uint16_t x_density;
  uint16_t y_density;
  int16_t colorDepth;
#if UINTPTR_MAX > 0xFFFFFFFFu
  uint16_t padding;
#endif
  void* hInfo;
};
#pragma pack(pop)
static_assert(sizeof(PictureInfo) == (sizeof(void*) == 4 ? 26 : 32));

int32_t SusieGetPluginInfo(int32_t infono, char* buf, int32_t buflen);
int32_t SusieIsSupported(const char* filename, uintptr_t dw);
int32_t SusieGetPictureInfo(const char* buf, intptr_t len, uint32_t flag, PictureInfo* info);
int32_t SusieGetPreview(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo, void** pHBm,
                        void* progress, intptr_t lData);
int32_t SusieGetPicture(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo, void** pHBm,
                        void* progress, intptr_t lData);
int32_t SusieConfigurationDlg(void* parent, int32_t fnc);

// The trace log of the exports ("c:\quib.log").
void Trace(const char* text);

}  // namespace vesk
