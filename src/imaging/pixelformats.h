// Per-format pixel primitives of the drawing surfaces: one table per pixel
// format (8, 15, 16, 24, 32 bits) with raw read/write and the row kernels of
// the fast blend/add/subtract rules. Each kernel exists twice: the scalar
// model (the rule, one pixel at a time) and the SSE2 version, which must
// give the same bytes. Adding a format or a fast path touches this table only.
//
// The shared channel arithmetic (M = one channel mask of the destination,
// weights 0-255; all unsigned):
//   blend    ((d&M)*(255-w) + (s&M)*w) >> 8 & M
//   add      min(M, (d&M) + (((s&M)*L) >> 8 & M))
//   add raw  min(M, (d&M) + (s&M))
//   subtract max(0, (d&M) - (s&M))
// The 32-bit fast rules treat each of the four bytes as a channel.
#pragma once

#include <cstdint>
#include <cstring>

namespace vesk {

struct TChannelMasks {
  uint32_t R = 0xFF0000, G = 0xFF00, B = 0xFF;
};

namespace pixel {

inline uint32_t BlendChannel(uint32_t d, uint32_t s, uint32_t w, uint32_t m) {
  return (((d & m) * (255u - w) + (s & m) * w) >> 8) & m;
}
inline uint32_t Blend(uint32_t d, uint32_t s, uint32_t w, const TChannelMasks& m) {
  return BlendChannel(d, s, w, m.R) | BlendChannel(d, s, w, m.G) | BlendChannel(d, s, w, m.B);
}
inline uint32_t AddChannel(uint32_t d, uint32_t s, uint32_t level, uint32_t m) {
  uint32_t t = (d & m) + ((((s & m) * level) >> 8) & m);
  return t > m ? m : (t & m);
}
inline uint32_t Add(uint32_t d, uint32_t s, uint32_t level, const TChannelMasks& m) {
  return AddChannel(d, s, level, m.R) | AddChannel(d, s, level, m.G) |
         AddChannel(d, s, level, m.B);
}
inline uint32_t AddRawChannel(uint32_t d, uint32_t s, uint32_t m) {
  uint32_t t = (d & m) + (s & m);
  return t > m ? m : t;
}
inline uint32_t AddRaw(uint32_t d, uint32_t s, const TChannelMasks& m) {
  return AddRawChannel(d, s, m.R) | AddRawChannel(d, s, m.G) | AddRawChannel(d, s, m.B);
}
inline uint32_t SubChannel(uint32_t d, uint32_t s, uint32_t m) {
  return (d & m) < (s & m) ? 0u : (((d & m) - (s & m)) & m);
}
inline uint32_t Sub(uint32_t d, uint32_t s, const TChannelMasks& m) {
  return SubChannel(d, s, m.R) | SubChannel(d, s, m.G) | SubChannel(d, s, m.B);
}

// Four-byte forms of the 32-bit fast rules.
inline uint32_t Blend4(uint32_t d, uint32_t s, uint32_t w) {
  uint32_t r = 0;
  for (int k = 0; k < 32; k += 8) {
    uint32_t a = (d >> k) & 255u, b = (s >> k) & 255u;
    r |= (((a * (255u - w) + b * w) >> 8) & 255u) << k;
  }
  return r;
}
inline uint32_t AddScaled4(uint32_t d, uint32_t s, uint32_t level) {
  uint32_t r = 0;
  for (int k = 0; k < 32; k += 8) {
    uint32_t t = ((d >> k) & 255u) + ((((s >> k) & 255u) * level) >> 8);
    r |= (t > 255u ? 255u : t) << k;
  }
  return r;
}
inline uint32_t AddSat4(uint32_t d, uint32_t s) {
  uint32_t r = 0;
  for (int k = 0; k < 32; k += 8) {
    uint32_t t = ((d >> k) & 255u) + ((s >> k) & 255u);
    r |= (t > 255u ? 255u : t) << k;
  }
  return r;
}
inline uint32_t SubSat4(uint32_t d, uint32_t s) {
  uint32_t r = 0;
  for (int k = 0; k < 32; k += 8) {
    uint32_t a = (d >> k) & 255u, b = (s >> k) & 255u;
    r |= (a < b ? 0u : a - b) << k;
  }
  return r;
}

inline uint32_t Read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Write16(uint8_t* p, uint32_t v) {
  uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, 2);
}
inline uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Write32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t Read24(const uint8_t* p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}
inline void Write24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

// Raw pixel x of a row by stored bit count (1 and 4 bits from the top bit);
// other counts read 0 and write nothing.
inline uint32_t ReadRowPixel(const uint8_t* row, int32_t x, int32_t bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 16: return Read16(row + 2 * static_cast<intptr_t>(x));
    case 24: return Read24(row + 3 * static_cast<intptr_t>(x));
    case 32: return Read32(row + 4 * static_cast<intptr_t>(x));
    default: return 0;
  }
}
inline void WriteRowPixel(uint8_t* row, int32_t x, int32_t bits, uint32_t v) {
  switch (bits) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
      if (v & 1u)
        row[x >> 3] |= bit;
      else
        row[x >> 3] &= static_cast<uint8_t>(~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      if (x & 1)
        b = static_cast<uint8_t>((b & 0xF0u) | (v & 0x0Fu));
      else
        b = static_cast<uint8_t>((b & 0x0Fu) | ((v & 0x0Fu) << 4));
      break;
    }
    case 8: row[x] = static_cast<uint8_t>(v); break;
    case 16: Write16(row + 2 * static_cast<intptr_t>(x), v); break;
    case 24: Write24(row + 3 * static_cast<intptr_t>(x), v); break;
    case 32: Write32(row + 4 * static_cast<intptr_t>(x), v); break;
    default: break;
  }
}

}  // namespace pixel

// One row of a fast-rule operation. Dst and Src advance by the pixel size
// (Src by SrcStep bytes, negative when mirrored), Mask by MaskStep (+1/-1).
struct TRowArgs {
  uint8_t* Dst = nullptr;
  const uint8_t* Src = nullptr;
  int32_t SrcStep = 0;
  const uint8_t* Mask = nullptr;
  int32_t MaskStep = 1;
  int32_t Count = 0;
  uint32_t Value = 0;   // fill value
  int32_t Weight = 0;   // alpha or level, 0-255
  bool KeyOn = false;   // compare source pixels with Key
  uint32_t Key = 0;
  TChannelMasks Masks;  // 15/16 bits: the surface's masks
};
using TRowKernel = void (*)(const TRowArgs&);

// The fast-rule row operations (what the surfaces run while UseMMX is set).
enum TRowOp : int {
  roFillAlpha,  // d == v kept; blend towards v with Weight
  roFillAdd,    // add v unscaled (saturating per channel / byte)
  roFillSub,    // subtract v
  roFillMask,   // FillThroughMask: m = 0 and d == v kept; weight from m and Weight
  roBlend,      // DrawAlpha: key, s == d kept; blend with Weight
  roMask,       // DrawMask: m = 0 or s == d kept; m = 255 copies; else blend with m
  roAlphaMask,  // DrawAlphaMask: m = 0 or s == d kept; blend with (m*Weight)>>8
  roAdd,        // DrawAdd: key; add s scaled by Weight
  roAddMask,    // DrawAddMask: m = 0 kept; add s scaled by (m*Weight)>>8
  roCount
};

struct TPixelFormatOps {
  int32_t BitCount = 0;  // as reported (15 for 5-5-5)
  int32_t Bytes = 0;
  uint32_t (*Read)(const uint8_t*) = nullptr;
  void (*Write)(uint8_t*, uint32_t) = nullptr;
  // Fast rules: SSE2 kernels and their scalar models; nullptr when the
  // format has no fast path (8 and 24 bits use the generic rules).
  TRowKernel Fast[roCount] = {};
  TRowKernel Model[roCount] = {};
};

// The table of a reported bit count; an unknown count answers an entry with
// no Read/Write (nothing is drawn on it).
const TPixelFormatOps& PixelOps(int32_t bitCount);

// True when this build has the SSE2 kernels (else Fast = Model).
bool HaveSSE2Kernels();

}  // namespace vesk
