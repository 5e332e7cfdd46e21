// Native builds have no display: they answer for a true-colour screen whose
// 16-bit mode is 5-6-5, the layout of every current display driver.
#include "platform/screen.h"

namespace vesk {

int32_t ScreenBitsPerPixel() { return 32; }
int32_t ScreenGreenBits() { return 6; }

}  // namespace vesk
