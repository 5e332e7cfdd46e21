// Raw pixel access and the row routines shared by the transformed draws
// (rotated, stretched, tiled, pattern and palette draws).
//
// Every routine comes twice: a plain scalar version, which is the rule, and
// an SSE2 version that must give the same bytes. The surfaces pick the SSE2
// one while UseMMX is set; tests run both on random rows and compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "imaging/pixelformats.h"

namespace vesk {

class TCustomDIBX;

namespace rows {

// Channel masks of a destination (8-8-8 for 8, 24 and 32 bits).
struct Masks3 {
  uint32_t R = 0xFF0000, G = 0xFF00, B = 0xFF;
};

// A locked surface seen as raw rows. Get/Set follow the image's pixel read
// and write: 0 is read and nothing is written outside the picture.
struct PixelView {
  uint8_t* Row0 = nullptr;  // pixel (0, 0)
  intptr_t Pitch = 0;       // signed bytes from row y to row y + 1
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Bits = 0;  // as GetBitCount reports it (15 for 5-5-5)
  Masks3 M;

  int32_t Bpp() const { return (Bits + 7) >> 3; }
  uint8_t* Row(int64_t y) const { return Row0 + static_cast<intptr_t>(y) * Pitch; }
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }

  uint32_t Get(int64_t x, int64_t y) const {
    if (!Inside(x, y)) return 0;
    return pixel::ReadRowPixel(Row(y), static_cast<int32_t>(x), Bits == 15 ? 16 : Bits);
  }

  void Set(int64_t x, int64_t y, uint32_t v) const {
    if (!Inside(x, y)) return;
    pixel::WriteRowPixel(Row(y), static_cast<int32_t>(x), Bits == 15 ? 16 : Bits, v);
  }
};

// Locks a surface at (0, 0) for the life of the object (Unlock on every
// path). An empty surface or a nil address leaves Ok() false.
class TViewLock {
 public:
  explicit TViewLock(TCustomDIBX* surface);
  ~TViewLock();
  TViewLock(const TViewLock&) = delete;
  TViewLock& operator=(const TViewLock&) = delete;
  bool Ok() const { return view_.Row0 != nullptr; }
  const PixelView& View() const { return view_; }

 private:
  TCustomDIBX* surface_ = nullptr;
  bool locked_ = false;
  PixelView view_;
};

// ---- channel rules (one definition for every path) ----

// Per channel (((s & m) * a + (d & m) * (255 - a)) >> 8) & m; a in 0..255.
inline uint32_t BlendMasked(uint32_t s, uint32_t d, uint32_t a, const Masks3& m) {
  uint32_t r = 0;
  for (uint32_t mk : {m.R, m.G, m.B})
    r |= ((((s & mk) * a) + ((d & mk) * (255 - a))) >> 8) & mk;
  return r;
}

// Per channel t = (d & m) + (((s & m) * a) >> 8), saturated at m.
inline uint32_t AddMasked(uint32_t s, uint32_t d, uint32_t a, const Masks3& m) {
  uint32_t r = 0;
  for (uint32_t mk : {m.R, m.G, m.B}) {
    uint64_t t = (d & mk) + ((static_cast<uint64_t>(s & mk) * a) >> 8);
    r |= t > mk ? mk : (static_cast<uint32_t>(t) & mk);
  }
  return r;
}

// Four bytes, (s * a + d * (255 - a)) >> 8 each.
inline uint32_t Blend32(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t sb = (s >> sh) & 0xFF, db = (d >> sh) & 0xFF;
    r |= (((sb * a + db * (255 - a)) >> 8) & 0xFF) << sh;
  }
  return r;
}

// Four bytes, min(255, d + ((s * a) >> 8)) each.
inline uint32_t Add32(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t sb = (s >> sh) & 0xFF, db = (d >> sh) & 0xFF;
    uint32_t t = db + ((sb * a) >> 8);
    r |= (t > 255 ? 255u : t) << sh;
  }
  return r;
}

// True for masks the 16-bit vector kernels handle (each field contiguous
// and at most 8 bits wide, all inside 16 bits).
bool VectorMasks16(const Masks3& m);

// ---- table-driven row routines of the stretched and zoomed pattern draws ----
//
// One destination row of n pixels; Cols[i] is the source column of pixel i,
// read from the source row Src (pixel 0) and, for the mask routines, the
// weight row Mask (byte 0). All columns must lie inside the source (and the
// mask); callers trim the span to that.

enum class StretchOp : uint8_t {
  Alpha,      // blend / copy, colour key
  AlphaMask,  // blend / copy through mask weights
  Add,        // add with a level, colour key
  AddMask,    // add through mask weights
};

struct StretchRow {
  StretchOp Op = StretchOp::Alpha;
  int32_t Alpha = 255;       // alpha (1..255) or level (1..255)
  uint32_t Key = 0xFFFFFFFFu;  // source key, or -1
  bool UseKey = false;       // 32-bit copy tests the key only with it
  Masks3 M;                  // destination masks (16-bit routines)
};

void StretchRow16Scalar(const StretchRow& p, uint8_t* dst, int32_t n, const uint8_t* src,
                        const int32_t* cols, const uint8_t* mask);
void StretchRow32Scalar(const StretchRow& p, uint8_t* dst, int32_t n, const uint8_t* src,
                        const int32_t* cols, const uint8_t* mask);
void StretchRow16Sse2(const StretchRow& p, uint8_t* dst, int32_t n, const uint8_t* src,
                      const int32_t* cols, const uint8_t* mask);
void StretchRow32Sse2(const StretchRow& p, uint8_t* dst, int32_t n, const uint8_t* src,
                      const int32_t* cols, const uint8_t* mask);

// The per-pixel rule of the stretched and zoomed pattern draws (through
// the destination's masks); Write false leaves the pixel.
inline uint32_t ComposeGeneric(const StretchRow& op, const Masks3& m, uint32_t s, uint32_t d,
                        uint32_t w, bool& write) {
  write = true;
  const uint32_t a = static_cast<uint32_t>(op.Alpha);
  switch (op.Op) {
    case StretchOp::Alpha:
      if (s == op.Key) break;
      return a < 255 ? BlendMasked(s, d, a, m) : s;
    case StretchOp::AlphaMask:
      if (w == 0) break;
      return BlendMasked(s, d, (w * a) >> 8, m);
    case StretchOp::Add:
      if (s == op.Key) break;
      return AddMasked(s, d, a, m);
    case StretchOp::AddMask:
      if (w == 0) break;
      return AddMasked(s, d, (w * a) >> 8, m);
  }
  write = false;
  return d;
}

// The 16-bit routine for Bits 15/16, the 32-bit one for 32; SSE2 when asked
// and the masks allow it.
void StretchRowRun(const StretchRow& p, int32_t bits, bool simd, uint8_t* dst, int32_t n,
                   const uint8_t* src, const int32_t* cols, const uint8_t* mask);

// One row of the 4-bit palette draw: Colors[i] is the table colour of pixel
// i, On[i] is 0 for pixels not drawn (outside the picture, or the key).
// Alpha 255 writes the colour; above 255 adds it at level Alpha & 255
// (skipping colour 0 and destinations already white); below 255 blends it
// (skipping destinations equal to it). 16 bits use the low 16 bits.
void Palette16Row16Scalar(uint8_t* dst, int32_t n, const uint32_t* colors, const uint8_t* on,
                          int32_t alpha, const Masks3& m);
void Palette16Row32Scalar(uint8_t* dst, int32_t n, const uint32_t* colors, const uint8_t* on,
                          int32_t alpha);
void Palette16Row16Sse2(uint8_t* dst, int32_t n, const uint32_t* colors, const uint8_t* on,
                        int32_t alpha, const Masks3& m);
void Palette16Row32Sse2(uint8_t* dst, int32_t n, const uint32_t* colors, const uint8_t* on,
                        int32_t alpha);

// Column table with room for the common case on the stack and a heap block
// for wider destinations.
class TColumnTable {
 public:
  explicit TColumnTable(int32_t n);
  int32_t* Data() { return data_; }
  int32_t& operator[](int32_t i) { return data_[i]; }

 private:
  static constexpr int32_t kInline = 1280;
  int32_t inline_[kInline];
  std::unique_ptr<int32_t[]> heap_;
  int32_t* data_;
};

}  // namespace rows
}  // namespace vesk
