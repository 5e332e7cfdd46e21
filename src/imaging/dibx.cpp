/*
 * Gives the drawing-surface base class its default slot behaviour and implements TDIBX, the
 * in-memory surface that forwards to a TDIBSurface it owns. The base keeps only Width, Height and
 * a clip rectangle whose Right = 0 means none set; most of its slots return zero or do nothing, so
 * a surface without pixels draws nothing. TDIBX sends format queries, pixel access, locking,
 * palette and DC calls to its surface, and SetSize keeps the base Width and Height in step with
 * it. CopyFrom copies raw memory between two TDIBX of matching geometry and otherwise falls back
 * to Draw.
 */
#include "imaging/dibx.h"

#include <algorithm>
#include <cstring>

#include "imaging/dibsfc.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vesk {

bool ProcessorHasMMX() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid fails when leaf 1 is not supported; that counts as no MMX.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (d >> 23) & 1u;
#else
  return false;
#endif
}

// Evaluated once during static initialisation; TUseMMXScope can override it later.
uint8_t UseMMX = ProcessorHasMMX() ? 1 : 0;

// ---- TCustomDIBX: the base behaviour of each slot ----

TCustomDIBX::TCustomDIBX() = default;
TCustomDIBX::~TCustomDIBX() = default;

// Goes through the virtual getters, so a subclass's own size decides emptiness.
bool TCustomDIBX::IsEmpty() { return GetWidth() == 0 || GetHeight() == 0; }
int32_t TCustomDIBX::GetBitCount() { return 0; }
void TCustomDIBX::SetBitCount(int32_t) {}
uint32_t TCustomDIBX::GetRedMask() { return 0; }
uint32_t TCustomDIBX::GetGreenMask() { return 0; }
uint32_t TCustomDIBX::GetBlueMask() { return 0; }
int32_t TCustomDIBX::GetPitch() { return 0; }
int32_t TCustomDIBX::GetPixel(int32_t, int32_t) { return 0; }
void TCustomDIBX::SetPixel(int32_t, int32_t, int32_t) {}
int32_t TCustomDIBX::GetBlueShift() { return 0; }
int32_t TCustomDIBX::GetGreenShift() { return 0; }
int32_t TCustomDIBX::GetRedShift() { return 0; }
int32_t TCustomDIBX::GetHeight() { return Height; }
int32_t TCustomDIBX::GetWidth() { return Width; }
TCustomDIBX* TCustomDIBX::GetTarget() { return this; }
// Defaults to the logical count; TDIBX asks its surface for the count actually stored.
int32_t TCustomDIBX::GetStoredBitCount() { return GetBitCount(); }

void TCustomDIBX::SetSize(int32_t AWidth, int32_t AHeight, int32_t) {
  // A negative size would pass IsEmpty; it means no pixels.
  Width = std::max(AWidth, 0);
  Height = std::max(AHeight, 0);
}

uint8_t* TCustomDIBX::Lock(int32_t, int32_t) { return nullptr; }
void TCustomDIBX::Unlock() {}
TDIBXDC TCustomDIBX::GetDC() { return nullptr; }
void TCustomDIBX::ReleaseDC() {}
TDIBXCanvas TCustomDIBX::GetCanvas() { return nullptr; }
void TCustomDIBX::ReleaseCanvas() {}
// Clearing Right alone is enough, because GetClipRect and UnionClipRect test only Right == 0 for
// "none".
void TCustomDIBX::ClearClipRect() { ClipRect.Right = 0; }

// Cuts Rect to the surface, then grows the clip to the box around both. Example on 8 x 8: clip
// {2,2,5,5} plus {4,1,10,3} gives r = {4,1,8,3} and clip {2,1,8,5}.
void TCustomDIBX::UnionClipRect(const TRect& Rect) {
  TRect r = Rect;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, GetWidth());
  r.Bottom = std::min(r.Bottom, GetHeight());
  // A rectangle wholly outside the surface leaves the clip unchanged.
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  // An empty clip (set outside the surface) collects nothing yet.
  if (ClipRect.Right != 0 && !IsRectEmpty(ClipRect)) {
    ClipRect.Left = std::min(ClipRect.Left, r.Left);
    ClipRect.Top = std::min(ClipRect.Top, r.Top);
    ClipRect.Right = std::max(ClipRect.Right, r.Right);
    ClipRect.Bottom = std::max(ClipRect.Bottom, r.Bottom);
  } else {
    // Replaces both "none" and the empty sentinel {0,0,-1,-1} from SetClipRect.
    ClipRect = r;
  }
}

// The base has no pixel format, so the colour passes through unchanged.
int32_t TCustomDIBX::ColorToPixel(TColor Color) { return Color; }
void TCustomDIBX::ReleaseImage() {
  Width = 0;
  Height = 0;
}
void TCustomDIBX::ReleaseSurface() {}
void TCustomDIBX::GetPalette(RGBQUAD*) {}
void TCustomDIBX::GetPaletteRange(RGBQUAD*, int32_t, int32_t) {}
void TCustomDIBX::SetPalette(const RGBQUAD*) {}
void TCustomDIBX::SetPaletteRange(const RGBQUAD*, int32_t, int32_t) {}

void TCustomDIBX::StretchDrawToDC(TDIBXDC DC, int32_t DestX, int32_t DestY, int32_t DestW,
                                  int32_t DestH, int32_t SrcX, int32_t SrcY, int32_t SrcW,
                                  int32_t SrcH) {
  // ReleaseDC runs whether or not GetDC returned a context.
  TDIBXDC own = GetDC();
  if (DC && own) DC->StretchBlt(Bounds(DestX, DestY, DestW, DestH), *own, Bounds(SrcX, SrcY, SrcW, SrcH));
  ReleaseDC();
}

void TCustomDIBX::BeforeWrite() {}

TRect TCustomDIBX::GetClipRect() {
  TRect bounds = GetBoundsRect();
  // A stored clip is intersected with the current bounds below, since the surface may have been
  // resized after the clip was set.
  if (ClipRect.Right == 0) return bounds;
  TRect r;
  IntersectRect(r, ClipRect, bounds);
  return r;
}

void TCustomDIBX::SetClipRect(const TRect& Rect) {
  // Right = 0 keeps its meaning "none" so that a saved field restores.
  if (Rect.Right == 0) {
    ClipRect = Rect;
    return;
  }
  TRect r;
  // The sentinel has Right = -1, so it reads as set rather than none, and as empty.
  if (IntersectRect(r, Rect, GetBoundsRect()))
    ClipRect = r;
  else
    ClipRect = TRect{0, 0, -1, -1};  // set, and empty: draws nothing
}

// ---- TDIBX ----

TDIBX::TDIBX() : Surface(std::make_unique<TDIBSurface>()) { Surface->SetSize(1, 1, 15); }
TDIBX::~TDIBX() = default;

int32_t TDIBX::GetBitCount() { return Surface->GetBitCount(); }
int32_t TDIBX::GetStoredBitCount() { return Surface->GetStoredBitCount(); }

void TDIBX::SetBitCount(int32_t Bits) {
  // Returning early leaves the image unchanged when the count is already right.
  if (GetBitCount() == Bits) return;
  // The image picks 5-5-5, 5-6-5 or 8-8-8 from the count.
  Surface->SetBitCount(Bits);
}

uint32_t TDIBX::GetRedMask() { return Surface->GetPixelFormat().RedMask; }
uint32_t TDIBX::GetGreenMask() { return Surface->GetPixelFormat().GreenMask; }
uint32_t TDIBX::GetBlueMask() { return Surface->GetPixelFormat().BlueMask; }
int32_t TDIBX::GetBlueShift() { return 0; }
// Channels pack blue lowest, then green, then red: on 5-6-5 green shifts by 5 and red by 11.
int32_t TDIBX::GetGreenShift() { return static_cast<int32_t>(Surface->GetPixelFormat().BlueBits); }
int32_t TDIBX::GetRedShift() {
  const TDIBPixelFormat& f = Surface->GetPixelFormat();
  return static_cast<int32_t>(f.BlueBits + f.GreenBits);
}
int32_t TDIBX::GetPitch() { return Surface->GetNextLine(); }
int32_t TDIBX::GetPixel(int32_t X, int32_t Y) {
  return static_cast<int32_t>(Surface->GetPixel(X, Y));
}
void TDIBX::SetPixel(int32_t X, int32_t Y, int32_t Value) {
  Surface->SetPixel(X, Y, static_cast<uint32_t>(Value));
}

// The surface is sized first; the base then mirrors the request, and both are reset to 0 x 0 if
// the surface ended up empty, so IsEmpty agrees with it.
void TDIBX::SetSize(int32_t AWidth, int32_t AHeight, int32_t BitCount) {
  Surface->SetSize(AWidth, AHeight, BitCount);
  TCustomDIBX::SetSize(AWidth, AHeight, BitCount);
  // The image refused the size (cleared): the surface has no pixels either.
  if (Surface->GetEmpty()) TCustomDIBX::SetSize(0, 0, BitCount);
}

uint8_t* TDIBX::Lock(int32_t X, int32_t Y) {
  if (!Surface || Surface->GetEmpty()) return nullptr;
  uint8_t* row = Surface->GetScanLine(Y);
  // Offsets follow the stored depth: at 1 bit, X = 13 lies in byte 1; at 4 bits, in byte 6; any
  // other depth is taken as 4 bytes per pixel.
  switch (Surface->GetStoredBitCount()) {
    case 1: return row + (X >> 3);
    case 4: return row + (X >> 1);
    case 8: return row + X;
    case 16: return row + 2 * static_cast<intptr_t>(X);
    case 24: return row + 3 * static_cast<intptr_t>(X);
    default: return row + 4 * static_cast<intptr_t>(X);
  }
}

TDIBXDC TDIBX::GetDC() { return Surface.get(); }
TDIBXCanvas TDIBX::GetCanvas() { return Surface.get(); }

int32_t TDIBX::ColorToPixel(TColor Color) {
  // A negative colour maps to -1, the "no key" value.
  if (Color < 0) return -1;
  int32_t bits = GetBitCount();
  if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return Color;
  const TDIBPixelFormat& f = Surface->GetPixelFormat();
  uint32_t c = static_cast<uint32_t>(Color);
  // TColor holds red in the low byte and blue in the high byte; each channel keeps its top bits.
  // On 5-6-5, red 0xFF becomes 31 << 11 = 0xF800.
  uint32_t r = ((c & 0xFFu) >> (8 - f.RedBits)) << (f.GreenBits + f.BlueBits);
  uint32_t g = (((c >> 8) & 0xFFu) >> (8 - f.GreenBits)) << f.BlueBits;
  uint32_t b = ((c >> 16) & 0xFFu) >> (8 - f.BlueBits);
  return static_cast<int32_t>(r | g | b);
}

void TDIBX::Clear(int32_t Value) {
  if (Surface->GetEmpty()) return;
  int32_t bits = Surface->GetStoredBitCount();
  // Three-byte pixels cannot be laid down as one repeated word, so 24 bits goes through FillRect.
  if (bits == 24) {
    FillRect(GetBoundsRect(), Value);
    return;
  }
  uint8_t* p = Surface->GetPBits();
  // Covers the whole block including row padding; abs keeps a negative pitch from giving a
  // negative size.
  size_t bytes = static_cast<size_t>(std::abs(static_cast<int64_t>(GetPitch()))) *
                 static_cast<size_t>(Surface->GetHeight());
  uint32_t v = static_cast<uint32_t>(Value);
  switch (bits) {
    // At 1 bit any non-zero value sets every bit.
    case 1: std::memset(p, v ? 255 : 0, bytes); break;
    // The low nibble is repeated in both halves: value 3 fills with 0x33.
    case 4: std::memset(p, (v | (v << 4)) & 0xFF, bytes); break;
    case 8: std::memset(p, v & 0xFF, bytes); break;
    case 16:
      for (size_t i = 0; i + 2 <= bytes; i += 2) {
        uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p + i, &w, 2);
      }
      break;
    case 32:
      for (size_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(p + i, &v, 4);
      break;
    // Other stored depths leave the pixels untouched.
    default: break;
  }
}

void TDIBX::ReleaseImage() {
  TCustomDIBX::ReleaseImage();
  // The surface is set to 8 x 8 rather than freed, while the base reports 0 x 0.
  Surface->SetWidth(8);
  Surface->SetHeight(8);
}

void TDIBX::GetPalette(RGBQUAD* Entries) {
  // Copies all 256 entries; Entries must hold 1,024 bytes.
  if (Entries) std::memcpy(Entries, Surface->ColorTable().data(), 256 * sizeof(RGBQUAD));
}

namespace {
// Cuts a palette range to the 256 entries.
bool PaletteRange(int32_t& start, int32_t& count) {
  // Rejects starts outside 0..255 and empty counts, and trims the tail: start 250, count 10 gives
  // count 6.
  if (start < 0 || start >= 256 || count <= 0) return false;
  count = std::min(count, 256 - start);
  return true;
}
}  // namespace

void TDIBX::GetPaletteRange(RGBQUAD* Entries, int32_t StartIndex, int32_t Count) {
  if (!Entries || !PaletteRange(StartIndex, Count)) return;
  std::memcpy(Entries, Surface->ColorTable().data() + StartIndex, Count * sizeof(RGBQUAD));
}

void TDIBX::SetPalette(const RGBQUAD* Entries) {
  if (!Entries) return;
  std::memcpy(Surface->ColorTable().data(), Entries, 256 * sizeof(RGBQUAD));
  // UpdatePalette runs after the table is written, so the image takes the new colours.
  Surface->UpdatePalette();
}

void TDIBX::SetPaletteRange(const RGBQUAD* Entries, int32_t StartIndex, int32_t Count) {
  if (!Entries || !PaletteRange(StartIndex, Count)) return;
  std::memcpy(Surface->ColorTable().data() + StartIndex, Entries, Count * sizeof(RGBQUAD));
  Surface->UpdatePalette();
}

void TDIBX::StretchDrawToDC(TDIBXDC DC, int32_t DestX, int32_t DestY, int32_t DestW,
                            int32_t DestH, int32_t SrcX, int32_t SrcY, int32_t SrcW,
                            int32_t SrcH) {
  // Rows are counted from the top here; the bottom-based row of the
  // bitmap call names the same pixels.
  if (DC) Surface->StretchDrawToDC(*DC, Bounds(DestX, DestY, DestW, DestH), Bounds(SrcX, SrcY, SrcW, SrcH));
}

// The surface becomes a memory image before any pixel write.
void TDIBX::BeforeWrite() { Surface->ConvertToMemoryImage(); }

// ---- CopyFrom ----

void TCustomDIBX::CopyFrom(TCustomDIBX* Source) {
  // A null source or a copy onto itself does nothing.
  if (!Source || Source == this) return;
  auto* src = dynamic_cast<TDIBX*>(Source);
  auto* dst = dynamic_cast<TDIBX*>(this);
  // Raw copying needs both to be TDIBX with equal width, height and pitch, so the rows line up
  // byte for byte.
  if (src && dst && src->GetWidth() == GetWidth() && src->GetHeight() == GetHeight() &&
      src->GetPitch() == GetPitch()) {
    TDIBSurface& s = src->GetSurface();
    TDIBSurface& d = dst->GetSurface();
    if (s.GetEmpty() || d.GetEmpty()) return;
    // Zeros onto zeros (two surfaces nothing has drawn on yet).
    if (s.IsBlank() && d.IsBlank()) return;
    size_t bytes = static_cast<size_t>(std::abs(static_cast<int64_t>(GetPitch()))) *
                   static_cast<size_t>(GetHeight());
    // Both blocks hold exactly these bytes (same size and pitch).
    bytes = std::min({bytes, static_cast<size_t>(s.GetSize()), static_cast<size_t>(d.GetSize())});
    // The length is rounded down to a multiple of 4; PrepareOverwrite runs only when that still
    // covers the whole destination block. A 10-byte block copies 8 bytes and skips it.
    if ((bytes & ~size_t{3}) == static_cast<size_t>(d.GetSize())) d.PrepareOverwrite();
    const uint8_t* from = s.GetPBits();
    uint8_t* to = d.GetPBits();
    std::memcpy(to, from, bytes & ~size_t{3});
    return;
  }
  // Any other pairing draws the whole source at the origin with no key and no flips.
  Draw(0, 0, Source, Source->GetBoundsRect(), false, false, false);
}

}  // namespace vesk
