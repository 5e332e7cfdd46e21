// The display's pixel layout, for code that sizes bitmaps "like the screen".
#pragma once

#include <cstdint>

namespace vesk {

// Bits per pixel of the screen.
int32_t ScreenBitsPerPixel();
// Green bits of the screen's 16-bit layout: 6 (5-6-5) or 5 (5-5-5).
int32_t ScreenGreenBits();

}  // namespace vesk
