// The SSE2 row kernels against their scalar models, bit for bit, and the
// shared channel arithmetic on the values the surfaces rely on.
#include "imaging/pixelformats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace vesk {
namespace {

TEST(ChannelArithmetic, BlendAddSubtract) {
  TChannelMasks m888;
  TChannelMasks m565{0xF800, 0x07E0, 0x001F};
  // Full red over black, weight 128: 15 of 31 at 16 bits, 127 at 32 bits.
  EXPECT_EQ(pixel::Blend(0, 0xF800, 128, m565), 15u << 11);
  EXPECT_EQ(pixel::Blend(0, 0xFF0000, 128, m888), 127u << 16);
  // A channel of 255 blended over itself loses one for every weight.
  for (uint32_t w : {1u, 128u, 255u}) EXPECT_EQ(pixel::Blend(0xFF, 0xFF, w, m888), 0xFEu);
  // 128 + (255 * 128 >> 8) = 255; 128 + (128 * 128 >> 8) = 192.
  EXPECT_EQ(pixel::Add(0x80, 0xFF, 128, m888), 0xFFu);
  EXPECT_EQ(pixel::Add(0x80, 0x80, 128, m888), 0xC0u);
  EXPECT_EQ(pixel::AddRaw(0xA0A0A0, 0x808080, m888), 0xFFFFFFu);
  EXPECT_EQ(pixel::Sub(0x404040, 0x808080, m888), 0u);
  // Top channel products stay unsigned (0xFF0000 * 255 exceeds INT32_MAX).
  EXPECT_EQ(pixel::Blend(0xFF0000, 0xFF0000, 1, m888), 0xFE0000u);
  EXPECT_EQ(pixel::AddScaled4(0x80808080, 0xFFFFFFFF, 128), 0xFFFFFFFFu);
  EXPECT_EQ(pixel::Blend4(0, 0x00FF00FF, 200), 0x00C700C7u);
}

// Random rows: destination pixels partly equal to the source or value,
// mask values biased to 0 and 255, mirrored and plain source steps.
class KernelFuzz {
 public:
  explicit KernelFuzz(uint32_t seed) : rng_(seed) {}

  // Runs kernel op of a format on `cases` pixels; answers the mismatches.
  int64_t Run(int32_t bits, TRowOp op, int64_t cases) {
    const TPixelFormatOps& ops = PixelOps(bits);
    if (!ops.Fast[op]) return 0;
    const int32_t bpp = ops.Bytes;
    TChannelMasks masks = bits == 15   ? TChannelMasks{0x7C00, 0x03E0, 0x001F}
                          : bits == 16 ? TChannelMasks{0xF800, 0x07E0, 0x001F}
                                       : TChannelMasks{};
    int64_t bad = 0;
    std::vector<uint8_t> src, dst, mask, want;
    for (int64_t done = 0; done < cases;) {
      int32_t n = static_cast<int32_t>(Pick(1, 70));
      done += n;
      src.resize(static_cast<size_t>(n) * bpp);
      dst.resize(src.size());
      mask.resize(n);
      uint32_t value = Pixel(bits);
      for (int32_t i = 0; i < n; ++i) {
        uint32_t s = Pixel(bits);
        ops.Write(&src[static_cast<size_t>(i) * bpp], s);
        uint32_t d = Pixel(bits);
        switch (Pick(0, 3)) {
          case 0: d = s; break;
          case 1: d = value; break;
          default: break;
        }
        ops.Write(&dst[static_cast<size_t>(i) * bpp], d);
        uint32_t r = static_cast<uint32_t>(Pick(0, 5));
        mask[i] = static_cast<uint8_t>(r == 0 ? 0 : r == 1 ? 255 : Pick(0, 255));
      }
      bool flip = Pick(0, 1) == 1;
      TRowArgs a;
      a.Count = n;
      a.Value = value;
      int32_t wr = static_cast<int32_t>(Pick(0, 9));
      a.Weight = wr == 0 ? 255 : wr == 1 ? 0 : static_cast<int32_t>(Pick(1, 254));
      a.KeyOn = Pick(0, 1) == 1;
      a.Key = ops.Read(src.data());
      a.Masks = masks;
      a.SrcStep = flip ? -bpp : bpp;
      a.MaskStep = flip ? -1 : 1;
      a.Src = flip ? src.data() + static_cast<size_t>(n - 1) * bpp : src.data();
      a.Mask = flip ? mask.data() + (n - 1) : mask.data();
      want = dst;
      a.Dst = want.data();
      ops.Model[op](a);
      a.Dst = dst.data();
      ops.Fast[op](a);
      if (want != dst) {
        ++bad;
        if (bad < 4) ADD_FAILURE() << "bits " << bits << " op " << op << " n " << n << " weight " << a.Weight;
      }
    }
    return bad;
  }

 private:
  uint64_t Pick(uint64_t lo, uint64_t hi) { return std::uniform_int_distribution<uint64_t>(lo, hi)(rng_); }
  uint32_t Pixel(int32_t bits) {
    uint32_t v = static_cast<uint32_t>(rng_());
    if (bits == 15) return v & 0x7FFF;
    if (bits == 16) return v & 0xFFFF;
    // Mostly a zero top byte, as the surfaces keep it.
    return Pick(0, 3) == 0 ? v : (v & 0xFFFFFF);
  }
  std::mt19937_64 rng_;
};

TEST(RowKernels, Sse2MatchesScalarModelOnAMillionCasesEach) {
  ASSERT_TRUE(HaveSSE2Kernels());
  KernelFuzz fuzz(12345);
  for (int32_t bits : {15, 16, 32})
    for (int op = 0; op < roCount; ++op) {
      SCOPED_TRACE(testing::Message() << "bits " << bits << " op " << op);
      EXPECT_EQ(fuzz.Run(bits, static_cast<TRowOp>(op), 1'000'000), 0);
    }
}

TEST(RowKernels, FastRulesAsTheSurfacesState) {
  // 32 bits: a mask value of 255 takes the operation's own weight.
  const TPixelFormatOps& ops = PixelOps(32);
  uint32_t dst[4] = {0, 0, 0, 0}, src[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t mask[4] = {255, 255, 255, 255};
  TRowArgs a;
  a.Dst = reinterpret_cast<uint8_t*>(dst);
  a.Src = reinterpret_cast<const uint8_t*>(src);
  a.SrcStep = 4;
  a.Mask = mask;
  a.Count = 4;
  a.Weight = 200;
  ops.Fast[roAlphaMask](a);
  EXPECT_EQ(dst[0] & 0xFF, 199u);  // (255 * 200) >> 8 with weight 200
  // 16 bits: (255 * 200) >> 8 = 199 as the weight: 31 * 199 >> 8 = 24.
  const TPixelFormatOps& o16 = PixelOps(16);
  uint16_t d16[8] = {}, s16[8];
  for (uint16_t& s : s16) s = 0x001F;
  uint8_t m16[8];
  std::memset(m16, 255, sizeof m16);
  a.Dst = reinterpret_cast<uint8_t*>(d16);
  a.Src = reinterpret_cast<const uint8_t*>(s16);
  a.SrcStep = 2;
  a.Mask = m16;
  a.Count = 8;
  a.Masks = TChannelMasks{0xF800, 0x07E0, 0x001F};
  o16.Fast[roAlphaMask](a);
  EXPECT_EQ(d16[7], (31u * 199u) >> 8);
  // Fill add with unsigned byte saturation, top byte included.
  uint32_t f[5] = {0xA0A0A0, 0xA0A0A0, 0x10A0A0A0, 0, 0xFFFFFF};
  a.Dst = reinterpret_cast<uint8_t*>(f);
  a.Count = 5;
  a.Value = 0x10808080;
  ops.Fast[roFillAdd](a);
  EXPECT_EQ(f[0], 0x10FFFFFFu);
  EXPECT_EQ(f[2], 0x20FFFFFFu);
  EXPECT_EQ(f[3], 0x10808080u);
}

}  // namespace
}  // namespace vesk
