// TDxDIBX: a drawing surface kept in a DirectDraw off-screen surface in
// system memory. Windows builds only; the library never makes one: a host
// that supplies the display object (DirectDraw interfaces) may. Every
// drawing operation is inherited and works through Lock, the pixel access
// and the channel masks.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <memory>

#include "imaging/dibx.h"

struct IDirectDraw;
struct IDirectDraw7;

namespace vesk {

// The process-wide display object: IDirectDraw is tried first.
struct TDxDisplay {
  IDirectDraw* DDraw = nullptr;
  IDirectDraw7* DDraw7 = nullptr;
};
// Set by a host; nothing in the library sets it.
extern TDxDisplay* DxDisplay;

class TDxDIBX : public TCustomDIBX {
 public:
  TDxDIBX();
  ~TDxDIBX() override;

  bool IsEmpty() override;
  int32_t GetBitCount() override;
  uint32_t GetRedMask() override;
  uint32_t GetGreenMask() override;
  uint32_t GetBlueMask() override;
  int32_t GetPitch() override;
  int32_t GetPixel(int32_t X, int32_t Y) override;
  void SetPixel(int32_t X, int32_t Y, int32_t Value) override;
  int32_t GetBlueShift() override;
  int32_t GetGreenShift() override;
  int32_t GetRedShift() override;
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  // Raises "\"CreateSurface\" Failed"; without a display object the
  // surface stays empty.
  void SetSize(int32_t Width, int32_t Height, int32_t BitCount) override;
  uint8_t* Lock(int32_t X, int32_t Y) override;
  void Unlock() override;
  // The surface's device context is a GDI one, not a bitmap image: these
  // slots answer no image; SurfaceDC gives the handle.
  TDIBXDC GetDC() override { return nullptr; }
  void ReleaseDC() override;
  TDIBXCanvas GetCanvas() override { return nullptr; }
  void ReleaseCanvas() override { ReleaseDC(); }
  int32_t ColorToPixel(TColor Color) override;
  void ReleaseSurface() override;
  void GetPalette(RGBQUAD* Entries) override;
  void GetPaletteRange(RGBQUAD* Entries, int32_t StartIndex, int32_t Count) override;
  void SetPalette(const RGBQUAD* Entries) override;
  // Raises "FPalette.SetEntries Failed".
  void SetPaletteRange(const RGBQUAD* Entries, int32_t StartIndex, int32_t Count) override;

  // The surface's HDC, taken once and held until ReleaseDC (0 on failure).
  uintptr_t SurfaceDC();

  bool OwnsSurface = true;

 private:
  struct TState;
  std::unique_ptr<TState> dx_;
};

}  // namespace vesk

#endif  // _WIN32
