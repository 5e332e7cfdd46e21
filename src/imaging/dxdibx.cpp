/*
 * Implements TDxDIBX over a DirectDraw off-screen surface in system memory. SetSize creates it
 * through the global DxDisplay, preferring IDirectDraw and falling back to IDirectDraw7, and the
 * private TState keeps whichever interface was made, its descriptor, a palette for 1-, 4- and
 * 8-bit formats and a held device context. Pixel reads and writes lock a one-pixel rectangle per
 * access, while Lock and Unlock lock the whole surface and must be paired. ColorToPixel lets GDI
 * paint a colour into pixel (0, 0) and reads it back, caching 16 results. The destructor releases
 * the device context first, then the palette and surface.
 */
#ifdef _WIN32

#include "imaging/dxdibx.h"

#include <windows.h>
#include <ddraw.h>

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"

namespace vesk {

// Null until a host assigns it; SetSize then creates nothing, and a surface that was never created
// makes every getter answer 0.
TDxDisplay* DxDisplay = nullptr;

// Surface is tested before Surface7 in every method, so when Surface is set, Desc is the
// descriptor read and Desc2 is ignored.
struct TDxDIBX::TState {
  IDirectDrawPalette* Palette = nullptr;
  IDirectDrawSurface* Surface = nullptr;
  IDirectDrawSurface7* Surface7 = nullptr;
  DDSURFACEDESC Desc{};
  DDSURFACEDESC2 Desc2{};
  HDC DC = nullptr;
  // Filled with -1 by EmptyCache; ColorToPixel returns before searching for any negative colour,
  // so an empty slot can never match.
  int32_t CacheColors[16];
  // Paired slot by slot with CacheColors.
  int32_t CachePixels[16] = {};
  // Slot the next miss overwrites, wrapping modulo 16, so the oldest entry goes first: after 16
  // misses it is back at 0 and the 17th colour replaces slot 0.
  int32_t CacheNext = 0;

  TState() { EmptyCache(); }
  void EmptyCache() {
    for (int32_t& c : CacheColors) c = -1;
    CacheNext = 0;
  }
  // Every getter reads Desc with Surface, else Desc2.
  const DDPIXELFORMAT& Format() const { return Surface ? Desc.ddpfPixelFormat : Desc2.ddpfPixelFormat; }
  DWORD Width() const { return Surface ? Desc.dwWidth : Desc2.dwWidth; }
  DWORD Height() const { return Surface ? Desc.dwHeight : Desc2.dwHeight; }
  LONG Pitch() const { return Surface ? Desc.lPitch : Desc2.lPitch; }
  // False before SetSize succeeds and after ReleaseSurface; every getter uses it to answer 0.
  bool Any() const { return Surface || Surface7; }

  // Locks rect (whole surface for nullptr); answers the first byte.
  uint8_t* LockRect(RECT* rect, LONG& pitch) {
    // DDLOCK_WAIT makes Lock wait while the surface is busy rather than fail; on failure nullptr
    // is returned and pitch is left untouched.
    if (Surface) {
      DDSURFACEDESC d{};
      d.dwSize = sizeof d;
      if (FAILED(Surface->Lock(rect, &d, DDLOCK_WAIT, nullptr))) return nullptr;
      pitch = d.lPitch;
      return static_cast<uint8_t*>(d.lpSurface);
    }
    if (Surface7) {
      DDSURFACEDESC2 d{};
      d.dwSize = sizeof d;
      if (FAILED(Surface7->Lock(rect, &d, DDLOCK_WAIT, nullptr))) return nullptr;
      pitch = d.lPitch;
      return static_cast<uint8_t*>(d.lpSurface);
    }
    return nullptr;
  }
  // Must get the same rectangle that was passed to LockRect, nullptr for a whole-surface lock.
  void UnlockRect(RECT* rect) {
    if (Surface)
      Surface->Unlock(rect);
    else if (Surface7)
      Surface7->Unlock(rect);
  }
};

namespace {

// Counts zero bits below the lowest set bit, which is the shift of a channel mask: 0xF800 gives
// 11. A zero mask answers 0, because otherwise the loop would never end.
int32_t ZeroBitsBelow(DWORD mask) {
  if (!mask) return 0;
  int32_t n = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++n;
  }
  return n;
}

// Rewrites red, green, blue into RGBQUAD's blue, green, red order; peFlags is dropped and the
// reserved byte is 0.
void ToQuads(const PALETTEENTRY* in, RGBQUAD* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = RGBQUAD{in[i].peBlue, in[i].peGreen, in[i].peRed, 0};
}

void ToEntries(const RGBQUAD* in, PALETTEENTRY* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = PALETTEENTRY{in[i].rgbRed, in[i].rgbGreen, in[i].rgbBlue, 0};
}

// Clamps count so that start + count stays within 256: start 250 with count 10 becomes 6. A start
// outside 0..255 or a count of 0 or less answers false.
bool Range(int32_t& start, int32_t& count) {
  if (start < 0 || start >= 256 || count <= 0) return false;
  count = std::min(count, 256 - start);
  return true;
}

}  // namespace

TDxDIBX::TDxDIBX() : dx_(std::make_unique<TState>()) {}

// ReleaseDC runs even when OwnsSurface is false, because ReleaseSurface returns early in that
// case.
TDxDIBX::~TDxDIBX() {
  ReleaseDC();
  ReleaseSurface();
}

bool TDxDIBX::IsEmpty() { return !dx_->Any() || GetHeight() < 1 || GetWidth() < 1; }
int32_t TDxDIBX::GetBitCount() { return dx_->Any() ? static_cast<int32_t>(dx_->Format().dwRGBBitCount) : 0; }
uint32_t TDxDIBX::GetRedMask() { return dx_->Any() ? dx_->Format().dwRBitMask : 0; }
uint32_t TDxDIBX::GetGreenMask() { return dx_->Any() ? dx_->Format().dwGBitMask : 0; }
uint32_t TDxDIBX::GetBlueMask() { return dx_->Any() ? dx_->Format().dwBBitMask : 0; }
int32_t TDxDIBX::GetPitch() { return dx_->Any() ? static_cast<int32_t>(dx_->Pitch()) : 0; }
int32_t TDxDIBX::GetBlueShift() { return ZeroBitsBelow(GetBlueMask()); }
int32_t TDxDIBX::GetGreenShift() { return ZeroBitsBelow(GetGreenMask()); }
int32_t TDxDIBX::GetRedShift() { return ZeroBitsBelow(GetRedMask()); }
int32_t TDxDIBX::GetHeight() { return dx_->Any() ? static_cast<int32_t>(dx_->Height()) : 0; }
int32_t TDxDIBX::GetWidth() { return dx_->Any() ? static_cast<int32_t>(dx_->Width()) : 0; }

// Out-of-range coordinates and a failed lock both answer 0, which cannot be told apart from a real
// 0 pixel. Bytes are joined low byte first, and 1- and 4-bit surfaces also answer 0.
int32_t TDxDIBX::GetPixel(int32_t X, int32_t Y) {
  if (X < 0 || Y < 0 || X >= GetWidth() || Y >= GetHeight()) return 0;
  RECT r{X, Y, X + 1, Y + 1};
  LONG pitch = 0;
  uint8_t* p = dx_->LockRect(&r, pitch);
  if (!p) return 0;
  int32_t v = 0;
  switch (GetBitCount()) {
    case 8: v = *p; break;
    case 15:
    case 16: v = p[0] | (p[1] << 8); break;
    case 24: v = p[0] | (p[1] << 8) | (p[2] << 16); break;
    case 32: std::memcpy(&v, p, 4); break;
    default: break;
  }
  dx_->UnlockRect(&r);
  return v;
}

// Out-of-range writes are dropped silently; only as many low bytes of Value are stored as the
// format holds.
void TDxDIBX::SetPixel(int32_t X, int32_t Y, int32_t Value) {
  if (X < 0 || Y < 0 || X >= GetWidth() || Y >= GetHeight()) return;
  RECT r{X, Y, X + 1, Y + 1};
  LONG pitch = 0;
  uint8_t* p = dx_->LockRect(&r, pitch);
  if (!p) return;
  uint32_t v = static_cast<uint32_t>(Value);
  switch (GetBitCount()) {
    case 8: *p = static_cast<uint8_t>(v); break;
    case 15:
    case 16:
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      break;
    case 24:
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      break;
    case 32: std::memcpy(p, &v, 4); break;
    default: break;
  }
  dx_->UnlockRect(&r);
}

// Only 1, 4 and 8 bits get an explicit paletted format; any other count omits DDSD_PIXELFORMAT, so
// DirectDraw uses the display's format.
void TDxDIBX::SetSize(int32_t AWidth, int32_t AHeight, int32_t BitCount) {
  TState& s = *dx_;
  DWORD flags = 0, caps = 0;
  if (BitCount == 1) {
    flags = DDPF_RGB | DDPF_PALETTEINDEXED1;
    caps = DDPCAPS_1BIT;
  } else if (BitCount == 4) {
    flags = DDPF_RGB | DDPF_PALETTEINDEXED4;
    caps = DDPCAPS_4BIT;
  } else if (BitCount == 8) {
    flags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    caps = DDPCAPS_8BIT;
  }
  PALETTEENTRY black[256] = {};
  if (DxDisplay && DxDisplay->DDraw) {
    // The held DC belongs to the old surface and must be given back before that surface is
    // released.
    ReleaseDC();
    if (s.Surface) {
      s.Surface->SetPalette(nullptr);
      if (s.Palette) s.Palette->Release();
      s.Palette = nullptr;
      s.Surface->Release();
      s.Surface = nullptr;
    }
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.dwWidth = static_cast<DWORD>(AWidth);
    d.dwHeight = static_cast<DWORD>(AHeight);
    if (flags) {
      d.dwFlags |= DDSD_PIXELFORMAT;
      d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
      d.ddpfPixelFormat.dwFlags = flags;
      d.ddpfPixelFormat.dwRGBBitCount = static_cast<DWORD>(BitCount);
    }
    // The old surface is already released here, so a failure leaves the object empty before the
    // exception leaves.
    if (FAILED(DxDisplay->DDraw->CreateSurface(&d, &s.Surface, nullptr))) {
      s.Surface = nullptr;
      throw Exception("\"CreateSurface\" Failed");
    }
    // Re-read so that the getters report the width, pitch and format DirectDraw actually chose.
    s.Desc = DDSURFACEDESC{};
    s.Desc.dwSize = sizeof s.Desc;
    s.Surface->GetSurfaceDesc(&s.Desc);
    // A failed palette is not fatal: the surface stays without one, and the palette methods then
    // do nothing.
    if (caps && FAILED(DxDisplay->DDraw->CreatePalette(caps, black, &s.Palette, nullptr))) s.Palette = nullptr;
    // Attached, so that the surface's device context draws through it.
    if (s.Palette) s.Surface->SetPalette(s.Palette);
  } else if (DxDisplay && DxDisplay->DDraw7) {
    ReleaseDC();
    if (s.Surface7) {
      s.Surface7->SetPalette(nullptr);
      if (s.Palette) s.Palette->Release();
      s.Palette = nullptr;
      s.Surface7->Release();
      s.Surface7 = nullptr;
    }
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.dwWidth = static_cast<DWORD>(AWidth);
    d.dwHeight = static_cast<DWORD>(AHeight);
    if (flags) {
      d.dwFlags |= DDSD_PIXELFORMAT;
      d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
      d.ddpfPixelFormat.dwFlags = flags;
      d.ddpfPixelFormat.dwRGBBitCount = static_cast<DWORD>(BitCount);
    }
    if (FAILED(DxDisplay->DDraw7->CreateSurface(&d, &s.Surface7, nullptr))) {
      s.Surface7 = nullptr;
      throw Exception("\"CreateSurface\" Failed");
    }
    s.Desc2 = DDSURFACEDESC2{};
    s.Desc2.dwSize = sizeof s.Desc2;
    s.Surface7->GetSurfaceDesc(&s.Desc2);
    if (caps && FAILED(DxDisplay->DDraw7->CreatePalette(caps, black, &s.Palette, nullptr))) s.Palette = nullptr;
    if (s.Palette) s.Surface7->SetPalette(s.Palette);
  }
  // Cached pixels were computed for the old format.
  s.EmptyCache();
  TCustomDIBX::SetSize(AWidth, AHeight, BitCount);
}

// Always locks the whole surface and adds the offset itself: 1-bit packs 8 pixels per byte, 4-bit
// 2, and other counts round up to bytes. At 24 bits with X = 10, Y = 2 and pitch 64, the offset is
// 2*64 + 10*3 = 158.
uint8_t* TDxDIBX::Lock(int32_t X, int32_t Y) {
  LONG pitch = 0;
  uint8_t* p = dx_->LockRect(nullptr, pitch);
  if (!p) return nullptr;
  int32_t bits = GetBitCount();
  intptr_t x = bits == 1 ? X >> 3 : bits == 4 ? X >> 1 : static_cast<intptr_t>(X) * ((bits + 7) / 8);
  return p + static_cast<intptr_t>(Y) * pitch + x;
}

void TDxDIBX::Unlock() { dx_->UnlockRect(nullptr); }

// A surface that is missing makes the condition true, so the method returns 0 without storing a
// DC.
uintptr_t TDxDIBX::SurfaceDC() {
  TState& s = *dx_;
  if (!s.DC) {
    HDC dc = nullptr;
    if (s.Surface ? FAILED(s.Surface->GetDC(&dc)) : s.Surface7 ? FAILED(s.Surface7->GetDC(&dc)) : true) return 0;
    s.DC = dc;
  }
  return reinterpret_cast<uintptr_t>(s.DC);
}

void TDxDIBX::ReleaseDC() {
  TState& s = *dx_;
  if (!s.DC) return;
  if (s.Surface)
    s.Surface->ReleaseDC(s.DC);
  else if (s.Surface7)
    s.Surface7->ReleaseDC(s.DC);
  s.DC = nullptr;
}

// Negative colours answer -1 and are never cached. On a surface without pixels both GetPixel calls
// give 0, and 0 is cached as the result.
int32_t TDxDIBX::ColorToPixel(TColor Color) {
  if (Color < 0) return -1;
  TState& s = *dx_;
  for (int32_t i = 0; i < 16; ++i)
    if (s.CacheColors[i] == Color) return s.CachePixels[i];
  // GDI matches the colour into the surface's format at pixel (0, 0).
  int32_t saved = GetPixel(0, 0);
  HDC dc = reinterpret_cast<HDC>(SurfaceDC());
  if (dc) {
    struct {
      BITMAPINFOHEADER h;
      ::RGBQUAD colours[256];
    } info{};
    info.h.biSize = sizeof info.h;
    info.h.biWidth = 1;
    info.h.biHeight = 1;
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    info.colours[0] = ::RGBQUAD{GetBValue(Color), GetGValue(Color), GetRValue(Color), 0};
    uint8_t bits[4] = {};
    // The single source byte is 0, so the pixel drawn is colours[0]; ReleaseCanvas then gives back
    // the DC before GetPixel locks the surface.
    StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    ReleaseCanvas();
  }
  int32_t pixel = GetPixel(0, 0);
  SetPixel(0, 0, saved);
  s.CacheColors[s.CacheNext] = Color;
  s.CachePixels[s.CacheNext] = pixel;
  s.CacheNext = (s.CacheNext + 1) % 16;
  return pixel;
}

// A borrowed surface is left alone; palettes are detached before they are released.
void TDxDIBX::ReleaseSurface() {
  if (!OwnsSurface) return;
  TState& s = *dx_;
  ReleaseDC();
  if (s.Surface) s.Surface->SetPalette(nullptr);
  if (s.Surface7) s.Surface7->SetPalette(nullptr);
  if (s.Palette) s.Palette->Release();
  if (s.Surface) s.Surface->Release();
  if (s.Surface7) s.Surface7->Release();
  s.Palette = nullptr;
  s.Surface = nullptr;
  s.Surface7 = nullptr;
}

// n = 1 << bits gives 2, 16 or 256 entries, and Entries must hold that many.
void TDxDIBX::GetPalette(RGBQUAD* Entries) {
  TState& s = *dx_;
  int32_t bits = GetBitCount();
  if (!s.Palette || !Entries || bits < 1 || bits > 8) return;
  int32_t n = 1 << bits;
  PALETTEENTRY e[256] = {};
  s.Palette->GetEntries(0, 0, static_cast<DWORD>(n), e);
  ToQuads(e, Entries, n);
}

// Entries receives Count entries starting at its own index 0, read from palette index StartIndex.
void TDxDIBX::GetPaletteRange(RGBQUAD* Entries, int32_t StartIndex, int32_t Count) {
  TState& s = *dx_;
  if (!s.Palette || !Entries || !Range(StartIndex, Count)) return;
  PALETTEENTRY e[256] = {};
  s.Palette->GetEntries(0, static_cast<DWORD>(StartIndex), static_cast<DWORD>(Count), e);
  ToQuads(e, Entries, Count);
}

// Unlike SetPaletteRange, a failed SetEntries here is ignored.
void TDxDIBX::SetPalette(const RGBQUAD* Entries) {
  TState& s = *dx_;
  int32_t bits = GetBitCount();
  if (!s.Palette || !Entries) return;
  int32_t n = bits == 1 ? 2 : bits == 4 ? 16 : 256;
  PALETTEENTRY e[256];
  ToEntries(Entries, e, n);
  s.Palette->SetEntries(0, 0, static_cast<DWORD>(n), e);
}

void TDxDIBX::SetPaletteRange(const RGBQUAD* Entries, int32_t StartIndex, int32_t Count) {
  TState& s = *dx_;
  if (!s.Palette || !Entries || !Range(StartIndex, Count)) return;
  PALETTEENTRY e[256];
  ToEntries(Entries, e, Count);
  if (FAILED(s.Palette->SetEntries(0, static_cast<DWORD>(StartIndex), static_cast<DWORD>(Count), e)))
    throw Exception("FPalette.SetEntries Failed");
}

}  // namespace vesk

#endif  // _WIN32
