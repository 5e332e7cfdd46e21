#include "imaging/pixelblocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/dib.h"

namespace vesk {
namespace {

constexpr size_t kBig = size_t{1024} * 768 * 4;

class PixelBlocks : public ::testing::Test {
 protected:
  void SetUp() override { TPixelBlocks::Release(); }
  void TearDown() override { TPixelBlocks::Release(); }
};

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST_F(PixelBlocks, AFreedBlockServesTheNextOfAboutItsSizeZeroed) {
  size_t cap = 0;
  uint8_t* a = TPixelBlocks::Take(kBig, true, cap);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cap, kBig);
  std::memset(a, 0xA5, kBig);
  TPixelBlocks::Give(a, cap);
  EXPECT_EQ(TPixelBlocks::KeptCount(), 1);
  EXPECT_EQ(TPixelBlocks::KeptBytes(), kBig);

  struct Case {
    size_t size;
    bool served;
  } cases[] = {{kBig + 1, false}, {kBig / 2, false}, {kBig - kBig / 5 - 1, false},
               {kBig - kBig / 5, true}, {kBig, true}};
  for (const Case& c : cases) {
    size_t got = 0;
    uint8_t* b = TPixelBlocks::Take(c.size, true, got);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b == a, c.served) << c.size;
    EXPECT_EQ(got, c.served ? kBig : c.size) << c.size;
    EXPECT_TRUE(AllZero(b, c.size)) << c.size;
    std::memset(b, 0x5A, c.size);
    TPixelBlocks::Give(b, got);
  }
  // Asked not to zero, the block comes as it was left.
  uint8_t* b = TPixelBlocks::Take(kBig, false, cap);
  EXPECT_EQ(b, a);
  EXPECT_EQ(b[0], 0x5A);
  TPixelBlocks::Give(b, cap);
}

TEST_F(PixelBlocks, StaysWithinItsBoundsLettingTheOldestGo) {
  // Small blocks are never kept.
  size_t cap = 0;
  TPixelBlocks::Give(TPixelBlocks::Take(TPixelBlocks::kMinKeptSize - 1, true, cap), cap);
  EXPECT_EQ(TPixelBlocks::KeptCount(), 0);
  // Nor one beyond the byte bound.
  TPixelBlocks::Give(TPixelBlocks::Take(TPixelBlocks::kMaxKeptBytes + 1, false, cap), cap);
  EXPECT_EQ(TPixelBlocks::KeptCount(), 0);

  std::vector<std::pair<uint8_t*, size_t>> blocks;
  for (int i = 0; i < TPixelBlocks::kMaxKeptBlocks + 3; ++i) {
    uint8_t* p = TPixelBlocks::Take(TPixelBlocks::kMinKeptSize * (i + 1) * 3, false, cap);
    ASSERT_NE(p, nullptr);
    blocks.push_back({p, cap});
  }
  for (auto [p, c] : blocks) TPixelBlocks::Give(p, c);
  EXPECT_EQ(TPixelBlocks::KeptCount(), TPixelBlocks::kMaxKeptBlocks);
  EXPECT_LE(TPixelBlocks::KeptBytes(), TPixelBlocks::kMaxKeptBytes);
  // The first given went first: its size finds nothing kept; the last
  // given is still there.
  uint8_t* p = TPixelBlocks::Take(blocks[0].second, false, cap);
  EXPECT_EQ(TPixelBlocks::KeptCount(), TPixelBlocks::kMaxKeptBlocks);
  std::free(p);
  p = TPixelBlocks::Take(blocks.back().second, false, cap);
  EXPECT_EQ(p, blocks.back().first);
  EXPECT_EQ(TPixelBlocks::KeptCount(), TPixelBlocks::kMaxKeptBlocks - 1);
  TPixelBlocks::Give(p, cap);

  // Bytes bound: four blocks of a third of it each leave at most three.
  TPixelBlocks::Release();
  EXPECT_EQ(TPixelBlocks::KeptCount(), 0);
  EXPECT_EQ(TPixelBlocks::KeptBytes(), 0u);
  blocks.clear();
  for (int i = 0; i < 4; ++i) {
    uint8_t* q = TPixelBlocks::Take(TPixelBlocks::kMaxKeptBytes / 3, false, cap);
    blocks.push_back({q, cap});
  }
  for (auto [q, c] : blocks) TPixelBlocks::Give(q, c);
  EXPECT_EQ(TPixelBlocks::KeptCount(), 3);
}

TEST_F(PixelBlocks, PicturesReuseTheBlocksOfPicturesFreedAndStartBlank) {
  const uint8_t* first = nullptr;
  for (int round = 0; round < 3; ++round) {
    TDIB picture;
    picture.SetSize(1024, 768, 32);
    EXPECT_TRUE(AllZero(picture.GetPBitsReadOnly(), static_cast<size_t>(picture.GetSize())));
    if (round == 0) first = picture.GetPBitsReadOnly();
    EXPECT_EQ(picture.GetPBitsReadOnly(), first) << round;
    std::memset(picture.GetPBits(), 0xFF, static_cast<size_t>(picture.GetSize()));
  }
  // A copy made on write (into a block nobody zeroes) has every byte of it.
  TDIB picture, copy;
  picture.SetSize(1024, 768, 32);
  std::memset(picture.GetPBits(), 0x7F, static_cast<size_t>(picture.GetSize()));
  copy.Assign(&picture);
  copy.SetPixel(0, 0, 0);
  EXPECT_NE(copy.GetPBitsReadOnly(), picture.GetPBitsReadOnly());
  EXPECT_EQ(copy.GetPixel(1, 0), 0x7F7F7F7Fu);
  EXPECT_EQ(copy.GetPixel(1023, 767), 0x7F7F7F7Fu);
}

TEST_F(PixelBlocks, ThreadsTakeAndGiveAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        size_t cap = 0;
        const size_t size = TPixelBlocks::kMinKeptSize * (1 + (i + t) % 5);
        uint8_t* p = TPixelBlocks::Take(size, true, cap);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p[size - 1], 0);
        p[0] = p[size - 1] = static_cast<uint8_t>(t + 1);
        TPixelBlocks::Give(p, cap);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_LE(TPixelBlocks::KeptCount(), TPixelBlocks::kMaxKeptBlocks);
}

}  // namespace
}  // namespace vesk
