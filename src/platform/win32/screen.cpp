/*
 * Reads the screen's colour depth from the desktop device context, with fixed fallbacks when it
 * can't be read.
 */
#include "platform/screen.h"

#include <windows.h>

namespace vesk {

int32_t ScreenBitsPerPixel() {
  HDC dc = GetDC(nullptr);
  // 32 bits when there is no screen DC or no depth is reported.
  if (!dc) return 32;
  int bits = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  return bits > 0 ? bits : 32;
}

// A green of 100 survives a screen-compatible bitmap only with six green bits.
int32_t ScreenGreenBits() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 6;
  // The result stays 5 when the test bitmap can't be made, and becomes 6 only if the probe green
  // reads back unchanged.
  int32_t result = 5;
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 1, 1);
  if (mem && bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    SetPixel(mem, 0, 0, RGB(0, 100, 0));
    if (GetGValue(GetPixel(mem, 0, 0)) == 100) result = 6;
    SelectObject(mem, old);
  }
  if (bmp) DeleteObject(bmp);
  if (mem) DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return result;
}

}  // namespace vesk
