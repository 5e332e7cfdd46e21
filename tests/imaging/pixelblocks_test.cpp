/*
 * Checks TPixelBlocks, a cache of freed pixel blocks shared by the whole program: Take hands out a
 * block with its capacity and says whether it is zeroed, and Give hands one back to be kept or
 * freed. In the cases shown, a kept block of kBig bytes serves requests from a fifth less than
 * kBig up to kBig, and the cache stays within kMaxKeptBlocks blocks and kMaxKeptBytes bytes by
 * letting the oldest go. Pictures get their pixels this way, so later cases free a picture full of
 * old bytes and check that each way of reading, drawing on or copying the next picture of that
 * size shows none of them. The last case takes and gives from several threads at once.
 */
#include "imaging/pixelblocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/dib.h"
#include "imaging/dibsfc.h"
#include "imaging/dibx.h"

namespace vesk {
namespace {

// 1024 x 768 pixels of 4 bytes, 3,145,728 bytes, the size of the 32-bit pictures below.
constexpr size_t kBig = size_t{1024} * 768 * 4;

class PixelBlocks : public ::testing::Test {
 protected:
  // The kept blocks are shared by the whole program, so each test starts and ends with none.
  void SetUp() override { TPixelBlocks::Release(); }
  void TearDown() override { TPixelBlocks::Release(); }
};

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST_F(PixelBlocks, AFreedBlockServesTheNextOfAboutItsSize) {
  size_t cap = 0;
  bool zero = false;
  // A first take finds nothing kept: the block is new, its capacity is exactly the request and it
  // comes zeroed.
  uint8_t* a = TPixelBlocks::Take(kBig, cap, zero);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cap, kBig);
  EXPECT_TRUE(zero);
  EXPECT_TRUE(AllZero(a, kBig));
  std::memset(a, 0xA5, kBig);
  TPixelBlocks::Give(a, cap);
  EXPECT_EQ(TPixelBlocks::KeptCount(), 1);
  EXPECT_EQ(TPixelBlocks::KeptBytes(), kBig);

  // kBig / 5 is 629,145, so requests from 2,516,583 up to kBig take the kept block, while
  // 2,516,582, half of kBig, or one byte more than kBig get new memory.
  struct Case {
    size_t size;
    bool served;
  } cases[] = {{kBig + 1, false}, {kBig / 2, false}, {kBig - kBig / 5 - 1, false},
               {kBig - kBig / 5, true}, {kBig, true}};
  for (const Case& c : cases) {
    size_t got = 0;
    uint8_t* b = TPixelBlocks::Take(c.size, got, zero);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b == a, c.served) << c.size;
    // A served request gets the whole kept capacity back, not the size it asked for.
    EXPECT_EQ(got, c.served ? kBig : c.size) << c.size;
    // A kept block comes as its last user left it; fresh memory is zero.
    EXPECT_EQ(zero, !c.served) << c.size;
    // The 0xA5 written before Give is still there at the last byte asked for.
    if (c.served)
      EXPECT_EQ(b[c.size - 1], 0xA5) << c.size;
    else
      EXPECT_TRUE(AllZero(b, c.size)) << c.size;
    TPixelBlocks::Give(b, got);
  }
}

TEST_F(PixelBlocks, StaysWithinItsBoundsLettingTheOldestGo) {
  // Small blocks are never kept.
  size_t cap = 0;
  bool zero = false;
  // A block one byte under kMinKeptSize is released on Give rather than kept.
  TPixelBlocks::Give(TPixelBlocks::Take(TPixelBlocks::kMinKeptSize - 1, cap, zero), cap);
  EXPECT_EQ(TPixelBlocks::KeptCount(), 0);
  // Nor one beyond the byte bound.
  TPixelBlocks::Give(TPixelBlocks::Take(TPixelBlocks::kMaxKeptBytes + 1, cap, zero), cap);
  EXPECT_EQ(TPixelBlocks::KeptCount(), 0);

  std::vector<std::pair<uint8_t*, size_t>> blocks;
  // kMaxKeptBlocks + 3 blocks of 3, 6, 9, ... times kMinKeptSize, all taken before any is given,
  // so none is served from another.
  for (int i = 0; i < TPixelBlocks::kMaxKeptBlocks + 3; ++i) {
    uint8_t* p = TPixelBlocks::Take(TPixelBlocks::kMinKeptSize * (i + 1) * 3, cap, zero);
    ASSERT_NE(p, nullptr);
    blocks.push_back({p, cap});
  }
  for (auto [p, c] : blocks) TPixelBlocks::Give(p, c);
  // Giving them in order leaves only the newest kMaxKeptBlocks kept.
  EXPECT_EQ(TPixelBlocks::KeptCount(), TPixelBlocks::kMaxKeptBlocks);
  EXPECT_LE(TPixelBlocks::KeptBytes(), TPixelBlocks::kMaxKeptBytes);
  // The first given went first: its size finds nothing kept; the last
  // given is still there.
  uint8_t* p = TPixelBlocks::Take(blocks[0].second, cap, zero);
  EXPECT_EQ(TPixelBlocks::KeptCount(), TPixelBlocks::kMaxKeptBlocks);
  // The fresh block is freed directly so that it does not join the kept ones.
  std::free(p);
  p = TPixelBlocks::Take(blocks.back().second, cap, zero);
  EXPECT_EQ(p, blocks.back().first);
  // Serving a kept block takes it out of the count.
  EXPECT_EQ(TPixelBlocks::KeptCount(), TPixelBlocks::kMaxKeptBlocks - 1);
  TPixelBlocks::Give(p, cap);

  // Bytes bound: four blocks of a third of it each leave at most three.
  TPixelBlocks::Release();
  EXPECT_EQ(TPixelBlocks::KeptCount(), 0);
  EXPECT_EQ(TPixelBlocks::KeptBytes(), 0u);
  blocks.clear();
  for (int i = 0; i < 4; ++i) {
    // Three blocks of a third of kMaxKeptBytes fit; the fourth would pass the bound, so the oldest
    // is let go.
    uint8_t* q = TPixelBlocks::Take(TPixelBlocks::kMaxKeptBytes / 3, cap, zero);
    blocks.push_back({q, cap});
  }
  for (auto [q, c] : blocks) TPixelBlocks::Give(q, c);
  EXPECT_EQ(TPixelBlocks::KeptCount(), 3);
}

// Each round frees its picture at the loop's end, and the next round's picture of the same size
// gets that very block back, yet reads all zero although it was filled with 0xFF.
TEST_F(PixelBlocks, PicturesReuseTheBlocksOfPicturesFreedAndStartBlank) {
  const uint8_t* first = nullptr;
  for (int round = 0; round < 3; ++round) {
    TDIB picture;
    picture.SetSize(1024, 768, 32);
    EXPECT_TRUE(picture.IsBlank());
    EXPECT_EQ(picture.GetPixel(1023, 0), 0u) << round;
    EXPECT_TRUE(AllZero(picture.GetPBitsReadOnly(), static_cast<size_t>(picture.GetSize()))) << round;
    EXPECT_TRUE(picture.IsBlank());  // reading leaves it blank
    if (round == 0) first = picture.GetPBitsReadOnly();
    EXPECT_EQ(picture.GetPBitsReadOnly(), first) << round;
    std::memset(picture.GetPBits(), 0xFF, static_cast<size_t>(picture.GetSize()));
    EXPECT_FALSE(picture.IsBlank());
  }
  // Each way in to the pixels finds them zero on a block handed out again.
  struct Way {
    const char* name;
    uint32_t (*read)(TDIB&);
  } ways[] = {
      {"GetScanLine", [](TDIB& d) { return uint32_t{d.GetScanLine(767)[4095]}; }},
      {"GetTopBits", [](TDIB& d) { return uint32_t{d.GetTopBits()[5]}; }},
      {"GetScanLineReadOnly", [](TDIB& d) { return uint32_t{d.GetScanLineReadOnly(3)[0]}; }},
      {"GetTopBitsReadOnly", [](TDIB& d) { return uint32_t{d.GetTopBitsReadOnly()[9]}; }},
      {"SetPixel", [](TDIB& d) {
         d.SetPixel(0, 0, 1);
         return d.GetPixel(1, 0);
       }},
      {"copy on write", [](TDIB& d) {
         // Assign shares the pixels; writing to other gives it its own copy, and neither picture
         // may show an old byte.
         TDIB other;
         other.Assign(&d);
         other.SetPixel(0, 0, 1);
         return other.GetPixel(5, 5) | d.GetPixel(0, 0);
       }},
      {"BitBlt from it", [](TDIB& d) {
         TDIB to;
         to.SetSize(8, 8, 24);
         to.SetPixel(0, 0, 0xFFFFFF);
         // Copying all 8 x 8 pixels from the fresh picture must replace the white at (0, 0) with
         // 0.
         to.BitBlt(0, 0, 8, 8, d, 0, 0);
         return to.GetPixel(0, 0);
       }},
      {"saved", [](TDIB& d) {
         uint16_t format = 0;
         std::vector<uint8_t> data;
         TPaletteHandle palette = 0;
         d.SaveToClipboardFormat(format, data, palette);
         return uint32_t{data[data.size() - 1]};
       }},
  };
  for (const Way& w : ways) {
    {
      TDIB dirty;
      dirty.SetSize(1024, 768, 32);
      std::memset(dirty.GetPBits(), 0xEE, static_cast<size_t>(dirty.GetSize()));
    }
    TDIB picture;
    picture.SetSize(1024, 768, 32);
    EXPECT_EQ(w.read(picture), 0u) << w.name;
  }
}

TEST_F(PixelBlocks, AWholeOverwriteSkipsTheZeroing) {
  {
    TDIB dirty;
    dirty.SetSize(1024, 768, 32);
    std::memset(dirty.GetPBits(), 0xEE, static_cast<size_t>(dirty.GetSize()));
  }
  TDIB picture;
  picture.SetSize(1024, 768, 32);
  // PrepareOverwrite leaves the old 0xEE bytes unzeroed, for the caller to write over every byte.
  picture.PrepareOverwrite();
  EXPECT_EQ(picture.GetPBits()[100], 0xEE);  // left for the caller to overwrite
  // Shared with another picture, the image is copied on write as ever.
  TDIB a, b;
  a.SetSize(1024, 768, 32);
  b.Assign(&a);
  // a shares its pixels with b here; writing after PrepareOverwrite must still give a its own copy
  // and leave b zero at both corners.
  a.PrepareOverwrite();
  a.GetPBits()[0] = 7;
  EXPECT_EQ(b.GetPixel(0, 0), 0u);
  EXPECT_EQ(b.GetPixel(1023, 767), 0u);
}

// Leaves a freed block of the given picture's size full of 0xEE.
void LeaveDirtyBlock(int32_t w, int32_t h, int32_t bits) {
  TDIB dirty;
  dirty.SetSize(w, h, bits);
  std::memset(dirty.GetPBits(), 0xEE, static_cast<size_t>(dirty.GetSize()));
}

TEST_F(PixelBlocks, DrawingOnABlockHandedOutAgainLeavesNoOldByte) {
  // Fills: the whole surface, a part of it, and a whole one whose rows
  // have padding bytes.
  struct Fill {
    int32_t w, bits;
    TRect rect;
  } fills[] = {{1024, 32, Rect(0, 0, 1024, 768)}, {1024, 32, Rect(1, 0, 1024, 768)},
               {1022, 24, Rect(0, 0, 1022, 768)}, {1024, 24, Rect(0, 0, 1024, 768)}};
  // Cases: the whole 32-bit surface, the same without column 0, a 24-bit one 1022 wide whose
  // 3066-byte rows need padding, and a 24-bit one 1024 wide.
  for (const Fill& f : fills) {
    LeaveDirtyBlock(1024, 768, 32);
    TDIBX surface;
    surface.SetSize(f.w, 768, f.bits);
    surface.FillRect(f.rect, surface.ColorToPixel(0x123456));
    const TDIBSurface& s = surface.GetSurface();
    const uint8_t* p = s.GetPBitsReadOnly();
    size_t other = 0;
    for (size_t i = 0; i < static_cast<size_t>(s.GetSize()); ++i) other += p[i] == 0xEE;
    EXPECT_EQ(other, 0u) << f.w << "/" << f.bits << " at " << f.rect.Left;
    EXPECT_EQ(surface.GetPixel(f.w - 1, 767), surface.ColorToPixel(0x123456));
    // The column the fill skipped must read 0, not an old byte.
    if (f.rect.Left > 0) EXPECT_EQ(surface.GetPixel(0, 0), 0);
  }

  // The 32-to-24-bit copy of a whole picture, with and without row padding.
  for (int32_t w : {1024, 1023}) {
    TDIBX scene;
    scene.SetSize(w, 768, 32);
    scene.FillRect(scene.GetBoundsRect(), scene.ColorToPixel(0x0A0B0C));
    LeaveDirtyBlock(1024, 768, 24);
    TDIB picture;
    picture.SetSize(w, 768, 24);
    // The 32-bit scene is copied into the 24-bit picture; at width 1023 each row holds 3069 bytes
    // of pixels.
    picture.BitBlt(0, 0, w, 768, scene.GetSurface(), 0, 0);
    const uint8_t* p = picture.GetPBitsReadOnly();
    size_t other = 0;
    for (size_t i = 0; i < static_cast<size_t>(picture.GetSize()); ++i) other += p[i] == 0xEE;
    EXPECT_EQ(other, 0u) << w;
    EXPECT_EQ(picture.GetCanvasPixel(w - 1, 767), 0x0A0B0C) << w;
  }

  // Copying a surface nothing drew on: onto another such surface it stays
  // zero; onto a drawn one it makes that zero.
  for (bool drawn : {false, true}) {
    TDIBX from, to;
    from.SetSize(1024, 768, 32);
    // The dirty block is left after from is made, so the next surface, to, is the one that can
    // receive it.
    LeaveDirtyBlock(1024, 768, 32);
    to.SetSize(1024, 768, 32);
    if (drawn) to.FillRect(Rect(0, 0, 10, 10), 0x777777);
    to.CopyFrom(&from);
    EXPECT_EQ(to.GetPixel(5, 5), 0) << drawn;
    EXPECT_EQ(to.GetPixel(1023, 767), 0) << drawn;
  }
}

// Four threads each take and give 200 blocks of 1 to 5 times kMinKeptSize at once.
TEST_F(PixelBlocks, ThreadsTakeAndGiveAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        size_t cap = 0;
        bool zero = false;
        const size_t size = TPixelBlocks::kMinKeptSize * (1 + (i + t) % 5);
        uint8_t* p = TPixelBlocks::Take(size, cap, zero);
        ASSERT_NE(p, nullptr);
        // A block said to be zero must be zero at its last byte, even while other threads give
        // blocks back.
        ASSERT_TRUE(!zero || p[size - 1] == 0);
        p[0] = p[size - 1] = static_cast<uint8_t>(t + 1);
        TPixelBlocks::Give(p, cap);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_LE(TPixelBlocks::KeptCount(), TPixelBlocks::kMaxKeptBlocks);
}

}  // namespace
}  // namespace vesk
