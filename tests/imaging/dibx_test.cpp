// The memory drawing surface: format, clip rectangle, colour conversion,
// fills and blits (facts, edge cases, and every path against a per-pixel
// model on random surfaces, clips, rectangles, flips, keys and alphas).
#include "imaging/dibx.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "imaging/dibsfc.h"
#include "imaging/pixelformats.h"

namespace vesk {
namespace {

// Makes a surface of the given size and depth, cleared to fill; the caller owns it through the
// unique_ptr.
std::unique_ptr<TDIBX> ClearedSurface(int32_t w, int32_t h, int32_t bits, int32_t fill = 0) {
  auto s = std::make_unique<TDIBX>();
  s->SetSize(w, h, bits);
  s->Clear(fill);
  return s;
}

// An empty surface reports 15 bits while storing 16 bits per pixel.
TEST(DIBX, NewSurfaceAndFormats) {
  TDIBX s;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetBitCount(), 15);
  EXPECT_EQ(s.GetStoredBitCount(), 16);
  s.SetSize(10, 10, 15);
  EXPECT_EQ(s.GetGreenMask(), 0x3E0u);
  EXPECT_EQ(s.GetRedShift(), 10);
  s.SetSize(10, 10, 16);
  EXPECT_EQ(s.GetGreenMask(), 0x7E0u);
  EXPECT_EQ(s.GetRedShift(), 11);
  EXPECT_EQ(BytesPerPixel(15), 2);
  EXPECT_EQ(BytesPerPixel(24), 3);
  // 0xF800 is full red in 5-6-5. SetBitCount(15) turns it into 0x7C00, a second SetBitCount(15)
  // leaves it as it is, and 32 bits widens red 31 to 0xFF0000.
  s.SetPixel(1, 1, 0xF800);
  s.SetBitCount(15);  // 5-6-5 red becomes 5-5-5 red
  EXPECT_EQ(s.GetBitCount(), 15);
  EXPECT_EQ(s.GetPixel(1, 1), 0x7C00);
  s.SetBitCount(15);
  EXPECT_EQ(s.GetPixel(1, 1), 0x7C00);
  s.SetBitCount(32);
  EXPECT_EQ(s.GetPixel(1, 1), 0xFF0000);
  s.ReleaseImage();
  EXPECT_TRUE(s.IsEmpty());
  // A negative width leaves the surface empty.
  s.SetSize(-3, 5, 32);
  EXPECT_TRUE(s.IsEmpty());
}

// TColor keeps red in its low byte, so 0x0000FF is red and becomes the high channel of a pixel. At
// 8 bits the value passes through unchanged; -1 stays -1 at every depth, and -5 at 32 bits also
// gives -1.
TEST(DIBX, ColorToPixel) {
  struct Case {
    int32_t bits;
    TColor color;
    int32_t pixel;
  } cases[] = {
      {15, 0x0000FF, 0x7C00}, {16, 0x0000FF, 0xF800}, {24, 0x0000FF, 0xFF0000}, {32, 0x0000FF, 0xFF0000},
      {16, 0xFF0000, 0x001F}, {24, 0xFF0000, 0x0000FF}, {8, 0x123456, 0x123456}, {8, -1, -1},
      {15, -1, -1},           {16, -1, -1},           {24, -1, -1},           {32, -5, -1},
  };
  for (const Case& c : cases) {
    auto s = ClearedSurface(2, 2, c.bits);
    EXPECT_EQ(s->ColorToPixel(c.color), c.pixel) << c.bits << " " << c.color;
  }
  // At 24 bits red 0xFF0000 reads back whole through GetPixel, and the locked bytes hold it at
  // index 2. Each Lock is paired with Unlock.
  auto s24 = ClearedSurface(4, 2, 24);
  s24->FillRect(s24->GetBoundsRect(), s24->ColorToPixel(0x0000FF));
  EXPECT_EQ(s24->GetPixel(3, 1), 0xFF0000);
  EXPECT_EQ(s24->Lock(1, 0)[2], 255);
  s24->Unlock();
}

TEST(DIBX, ClipRectangle) {
  auto s = ClearedSurface(100, 50, 32);
  EXPECT_EQ(s->GetClipRect(), Rect(0, 0, 100, 50));
  // A clip equal to the bounds counts as no clip, and a union with a rectangle outside the surface
  // leaves it so.
  s->UnionClipRect(Rect(200, 200, 300, 300));
  EXPECT_EQ(s->GetClipRect(), Rect(0, 0, 100, 50));
  // The first union starts from (0, 10, 10, 20) cut to the surface; the second adds (50, 30, 60,
  // 50) after its cut, giving (0, 10, 60, 50) rather than the whole surface.
  s->UnionClipRect(Rect(-5, 10, 10, 20));
  s->UnionClipRect(Rect(50, 30, 60, 90));
  EXPECT_EQ(s->GetClipRect(), Rect(0, 10, 60, 50));
  s->UnionClipRect(Rect(500, 0, 600, 10));  // outside: unchanged
  EXPECT_EQ(s->GetClipRect(), Rect(0, 10, 60, 50));
  s->ClearClipRect();
  EXPECT_EQ(s->GetClipRect(), Rect(0, 0, 100, 50));
  // A clip outside the surface draws nothing; Clear of the memory surface
  // ignores the clip.
  s->SetClipRect(Rect(120, 0, 140, 10));
  // A clip entirely outside the surface leaves FillRect nothing to draw.
  s->FillRect(s->GetBoundsRect(), 7);
  EXPECT_EQ(s->GetPixel(0, 0), 0);
  // SetClipRect cuts the rectangle to the surface.
  s->SetClipRect(Rect(-10, -10, 5, 5));
  EXPECT_EQ(s->GetClipRect(), Rect(0, 0, 5, 5));
  // (99, 49) lies outside the clip set just above, yet Clear fills it.
  s->Clear(9);
  EXPECT_EQ(s->GetPixel(99, 49), 9);
  // A saved "none" restores as none.
  s->SetClipRect(Rect(0, 0, 0, 0));
  EXPECT_EQ(s->GetClipRect(), Rect(0, 0, 100, 50));
}

// Worked numbers: add 0xA0 + 0x80 saturates to 0xFF per channel; sub 0x40 - 0x80 stops at 0;
// 16-bit red 31 at alpha 255 gives 31 * 255 >> 8 = 30, which is 0xF000; 8-bit 200 at alpha 128
// gives 100.
TEST(DIBX, FillFacts) {
  struct Case {
    bool mmx;
    int32_t bits;
    int32_t dest, value;
    std::function<void(TCustomDIBX&, int32_t)> fill;
    int32_t want;
  } cases[] = {
      {true, 32, 0xA0A0A0, 0x808080, [](TCustomDIBX& s, int32_t v) { s.FillRectAdd(s.GetBoundsRect(), v); }, 0xFFFFFF},
      {false, 32, 0xA0A0A0, 0x808080, [](TCustomDIBX& s, int32_t v) { s.FillRectAdd(s.GetBoundsRect(), v); }, 0xFFFFFF},
      {true, 32, 0x404040, 0x808080, [](TCustomDIBX& s, int32_t v) { s.FillRectSub(s.GetBoundsRect(), v); }, 0},
      {false, 24, 0x404040, 0x808080, [](TCustomDIBX& s, int32_t v) { s.FillRectSub(s.GetBoundsRect(), v); }, 0},
      {true, 16, 0, 0xF800, [](TCustomDIBX& s, int32_t v) { s.FillRectAlpha(s.GetBoundsRect(), v, 255); }, 0xF000},
      {false, 16, 0, 0xF800, [](TCustomDIBX& s, int32_t v) { s.FillRectAlpha(s.GetBoundsRect(), v, 255); }, 0xF000},
      // Pixels already equal to the value stay.
      {true, 32, 0xFFFFFF, 0xFFFFFF, [](TCustomDIBX& s, int32_t v) { s.FillRectAlpha(s.GetBoundsRect(), v, 100); }, 0xFFFFFF},
      {false, 8, 200, 200, [](TCustomDIBX& s, int32_t v) { s.FillRectAlpha(s.GetBoundsRect(), v, 100); }, 200},
      {false, 8, 0, 200, [](TCustomDIBX& s, int32_t v) { s.FillRectAlpha(s.GetBoundsRect(), v, 128); }, 100},
  };
  for (const Case& c : cases) {
    // Each case sets the fast-path switch for its own scope only.
    TUseMMXScope mmx(c.mmx);
    auto s = ClearedSurface(13, 3, c.bits, c.dest);
    c.fill(*s, c.value);
    // Row 2 of a 13-pixel width is checked, so odd widths past any vector step are covered.
    for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(s->GetPixel(x, 2), c.want) << c.bits << " mmx " << c.mmx;
  }
}

TEST(DIBX, FrameStrips) {
  auto s = ClearedSurface(10, 10, 8);
  // A frame 2 pixels thick inside (1, 1, 9, 9): edge pixels get 5, while (4, 4) inside and (0, 0)
  // outside keep 0.
  s->FrameRect(Rect(1, 1, 9, 9), 2, 5);
  EXPECT_EQ(s->GetPixel(1, 1), 5);
  EXPECT_EQ(s->GetPixel(4, 4), 0);
  EXPECT_EQ(s->GetPixel(2, 5), 5);
  EXPECT_EQ(s->GetPixel(8, 8), 5);
  EXPECT_EQ(s->GetPixel(0, 0), 0);
  // A blended frame blends each pixel once; 2W >= height: top and bottom only.
  auto b = ClearedSurface(10, 10, 8);
  // Rows 0..3 are all frame, and each one reads 200 * 128 >> 8 = 100; a second blend would have
  // made it 150.
  b->FrameRectAlpha(Rect(0, 0, 10, 4), 2, 200, 128);
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(b->GetPixel(0, y), 100);
  EXPECT_EQ(b->GetPixel(0, 4), 0);
}

// A fill writes its value into exactly the rectangle cut by the clip, at
// every depth and width (odd 24-bit rows included).
TEST(DIBX, FillRectCoversTheClippedRectangle) {
  std::mt19937 rng(5);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  for (int32_t bits : {8, 15, 16, 24, 32})
    for (int round = 0; round < 200; ++round) {
      const int32_t w = pick(1, 40), h = pick(1, 9);
      auto s = ClearedSurface(w, h, bits, 1);
      // Half the rounds set a random clip that may reach past the edges or be empty.
      if (pick(0, 1)) s->SetClipRect(Rect(pick(-3, w), pick(-3, h), pick(0, w + 3), pick(0, h + 3)));
      const TRect clip = s->GetClipRect();
      const TRect r = Rect(pick(-5, w), pick(-5, h), pick(-2, w + 5), pick(-2, h + 5));
      // The values a pixel can hold at each depth, so the fill value reads back unchanged.
      const uint32_t pmask = bits == 8 ? 0xFF : bits == 15 ? 0x7FFF : bits == 16 ? 0xFFFF : 0xFFFFFF;
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(rng()) & pmask);
      s->FillRect(r, v);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          // A pixel is filled when it lies in both the rectangle and the clip; GetClipRect already
          // lies inside the surface.
          const bool in = x >= std::max(r.Left, clip.Left) && x < std::min(r.Right, clip.Right) &&
                          y >= std::max(r.Top, clip.Top) && y < std::min(r.Bottom, clip.Bottom);
          ASSERT_EQ(s->GetPixel(x, y), in ? v : 1) << "bits " << bits << " round " << round << " at " << x << "," << y;
        }
    }
}

TEST(DIBX, FillThroughMaskFacts) {
  // The mask is 255 everywhere, which separates the fast weight from the generic (255 * alpha) >>
  // 8.
  auto mask = ClearedSurface(8, 4, 8, 255);
  for (bool mmx : {true, false}) {
    TUseMMXScope use(mmx);
    auto s = ClearedSurface(8, 4, 32, 0x101010);
    s->FillThroughMask(0, 0, mask.get(), mask->GetBoundsRect(), false, false, 0x808080, 255);
    // MMX path: weight m; generic: (255 * 255) >> 8 = 254.
    EXPECT_EQ(s->GetPixel(3, 3), mmx ? 0x7F7F7F : ((0x10 + 0x80 * 254) >> 8) * 0x010101);
    auto z = ClearedSurface(12, 4, 32, 0x101010);
    auto zero = ClearedSurface(8, 4, 8, 0);
    // A mask of zeros draws nothing, with or without flips.
    z->FillThroughMask(0, 0, zero.get(), zero->GetBoundsRect(), true, true, 0x808080, 200);
    EXPECT_EQ(z->GetPixel(0, 0), 0x101010);
    // A source rectangle reaching beyond the mask draws nothing at all.
    z->FillThroughMask(0, 0, mask.get(), Rect(0, 0, 9, 4), false, false, 0x808080, 200);
    EXPECT_EQ(z->GetPixel(0, 0), 0x101010);
  }
}

TEST(DIBX, BlitFacts) {
  // Draw at X = -5 with FlipX: 15 pixels from columns Right - 6 down to Left.
  auto src = ClearedSurface(20, 1, 32);
  for (int32_t x = 0; x < 20; ++x) src->SetPixel(x, 0, 100 + x);
  auto dst = ClearedSurface(30, 1, 32);
  dst->Draw(-5, 0, src.get(), Rect(0, 0, 20, 1), false, true, false);
  // With FlipX destination x reads source 114 - x: x = 0 gets 114, and x = 14 gets 100.
  for (int32_t x = 0; x < 15; ++x) EXPECT_EQ(dst->GetPixel(x, 0), 100 + 14 - x);
  EXPECT_EQ(dst->GetPixel(15, 0), 0);

  // Keyed copy: -1 stands for 0xFFFF at 16 bits but for no 32-bit pixel.
  auto s16 = ClearedSurface(4, 1, 16, 0xFFFF);
  auto d16 = ClearedSurface(4, 1, 16, 0x1234);
  // s16 is all 0xFFFF, and with the key on none of it is drawn.
  d16->Draw(0, 0, s16.get(), s16->GetBoundsRect(), true, false, false);
  EXPECT_EQ(d16->GetPixel(0, 0), 0x1234);
  auto s32 = ClearedSurface(4, 1, 32, -1);
  auto d32 = ClearedSurface(4, 1, 32, 0x1234);
  d32->Draw(0, 0, s32.get(), s32->GetBoundsRect(), true, false, false);
  // At 32 bits the all-ones pixel is copied despite the key.
  EXPECT_EQ(static_cast<uint32_t>(d32->GetPixel(0, 0)), 0xFFFFFFFFu);

  // DrawAlphaMask, m = 255 and Alpha 200: weight 200 on the 32-bit fast
  // path, (255 * 200) >> 8 = 199 elsewhere.
  auto white = ClearedSurface(4, 1, 32, 0xFF);
  auto m255 = ClearedSurface(4, 1, 8, 255);
  for (bool mmx : {true, false}) {
    TUseMMXScope use(mmx);
    auto d = ClearedSurface(4, 1, 32, 0);
    d->DrawAlphaMask(0, 0, white.get(), white->GetBoundsRect(), false, false, m255.get(), 200);
    // 255 * 200 >> 8 = 199 on the fast path; elsewhere the weight 199 gives 255 * 199 >> 8 = 198.
    EXPECT_EQ(d->GetPixel(0, 0), mmx ? 199 : 198);
  }
  // DrawAdd at 8 bits adds indexes unscaled.
  auto i1 = ClearedSurface(2, 1, 8, 100);
  auto i2 = ClearedSurface(2, 1, 8, 200);
  // 200 + 100 stops at 255 even though the level is only 10.
  i2->DrawAdd(0, 0, i1.get(), i1->GetBoundsRect(), false, false, false, 10);
  EXPECT_EQ(i2->GetPixel(1, 0), 255);
  // DrawMask with a 32-bit mask and a mask smaller than the source draw nothing.
  auto mask32 = ClearedSurface(4, 1, 32, 255);
  auto small = ClearedSurface(3, 1, 8, 255);
  auto d = ClearedSurface(4, 1, 32, 7);
  d->DrawMask(0, 0, white.get(), white->GetBoundsRect(), false, false, mask32.get());
  d->DrawMask(0, 0, white.get(), white->GetBoundsRect(), false, false, small.get());
  d->DrawAddMask(0, 0, white.get(), white->GetBoundsRect(), false, false, small.get(), 255);
  EXPECT_EQ(d->GetPixel(0, 0), 7);
  // CopyFrom between 16 and 15 bits copies the raw words.
  auto a = ClearedSurface(100, 100, 16, 0xF800);
  auto b = ClearedSurface(100, 100, 15, 0);
  // The 0xF800 word keeps its bits even though the target is 15 bits, and the target keeps its
  // depth.
  b->CopyFrom(a.get());
  EXPECT_EQ(b->GetPixel(99, 99), 0xF800);
  EXPECT_EQ(b->GetBitCount(), 15);
  // Empty surfaces draw and are drawn as nothing.
  TDIBX empty;
  // Drawing from or into an empty surface, and filling an empty surface, leave d's pixels as they
  // were.
  d->Draw(0, 0, &empty, Rect(0, 0, 1, 1), false, false, false);
  empty.Draw(0, 0, d.get(), d->GetBoundsRect(), false, false, false);
  empty.FillRect(Rect(0, 0, 5, 5), 1);
  EXPECT_EQ(d->GetPixel(0, 0), 7);
}

TEST(DIBX, DeviceContextAndPalette) {
  // The top-left quarter is the top rows, whatever the storage order.
  auto s = ClearedSurface(100, 100, 24, 0x0000FF);
  // The top 50 rows are red and the rest blue; the halving draw below must put red in dc's row 49,
  // where the top rows land.
  s->FillRect(Rect(0, 0, 100, 50), 0xFF0000);
  TDIB dc;
  dc.SetSize(50, 50, 24);
  s->StretchDrawToDC(&dc, 0, 0, 50, 50, 0, 0, 50, 50);
  EXPECT_EQ(dc.GetPixel(0, 49), 0xFF0000u);
  // GetDC returns the surface's own object.
  EXPECT_EQ(s->GetDC(), &s->GetSurface());
  // Palette ranges are cut to the 256 entries.
  auto p = ClearedSurface(4, 4, 8);
  RGBQUAD entries[256] = {};
  entries[0] = RGBQUAD{1, 2, 3, 0};
  // Starting at 255 with count 10 writes only entry 255, from entries[0]. The calls at -1 and 300
  // test ranges that start outside the table.
  p->SetPaletteRange(entries, 255, 10);
  p->SetPaletteRange(entries, -1, 10);
  p->SetPaletteRange(entries, 300, 1);
  RGBQUAD back[256] = {};
  // back[5] is entry 255, and RGBQUAD stores blue, green, red, so the red read back is 3.
  p->GetPaletteRange(back, 250, 100);
  EXPECT_EQ(back[5].rgbRed, 3);
  p->GetPalette(back);
  EXPECT_EQ(back[255].rgbGreen, 2);
}

// The fast loops assume one pixel format on both sides and an 8-bit mask;
// anything else takes the generic rule, which blends equal pixels too.
TEST(DIBX, MismatchedFormatsTakeTheGenericRule) {
  // Fast paths are on, so any generic result below comes from the mismatch itself.
  TUseMMXScope mmx(true);
  struct Case {
    int32_t dstBits, srcBits, maskBits;
  } cases[] = {{32, 16, 8}, {16, 32, 8}, {15, 16, 8}, {16, 15, 8}, {32, 8, 8}, {32, 32, 32}, {16, 16, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dstBits << " <- " << c.srcBits << " mask " << c.maskBits);
    // Every pixel is 0x7E on both sides, so a fast loop's equal-pixel skip would leave it
    // untouched, while the generic rule blends it.
    auto dst = ClearedSurface(19, 3, c.dstBits, 0x7E);
    auto src = ClearedSurface(19, 3, c.srcBits, 0x7E);
    auto mask = ClearedSurface(19, 3, c.maskBits, 128);
    dst->DrawMask(0, 0, src.get(), src->GetBoundsRect(), true, false, mask.get());
    auto add = ClearedSurface(19, 3, c.dstBits, 0x7E);
    add->DrawAddMask(0, 0, src.get(), src->GetBoundsRect(), false, true, mask.get(), 255);
    const TChannelMasks m{dst->GetRedMask(), dst->GetGreenMask(), dst->GetBlueMask()};
    // DrawMask draws nothing through a mask that is not 8 bits.
    const uint32_t blended = c.maskBits == 8 ? pixel::Blend(0x7E, 0x7E, 128, m) : 0x7Eu;
    // The add weight is (128 * 255) >> 8 = 127.
    const uint32_t added = pixel::Add(0x7E, 0x7E, (128 * 255) >> 8, m);
    for (int32_t x = 0; x < 19; ++x) {
      ASSERT_EQ(static_cast<uint32_t>(dst->GetPixel(x, 2)), blended) << x;
      ASSERT_EQ(static_cast<uint32_t>(add->GetPixel(x, 2)), added) << x;
    }
  }
}

// The keyed copy runs a vector loop on plain 16- and 32-bit rows; every
// depth against the per-pixel key rule on a million pixels, with runs of
// key pixels, flips and clips.
TEST(DIBX, KeyedDrawMatchesTheKeyRuleOnAMillionPixelsPerDepth) {
  std::mt19937 rng(4242);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  for (int32_t bits : {8, 15, 16, 24, 32}) {
    // The bits a pixel holds at each depth; 32 bits keeps all of them.
    const uint32_t pmask = bits == 8 ? 0xFF : bits == 15 ? 0x7FFF : bits == 16 ? 0xFFFF : bits == 24 ? 0xFFFFFF : 0xFFFFFFFF;
    int64_t checked = 0;
    while (checked < 1'000'000) {
      const int32_t sw = pick(1, 160), sh = pick(1, 6), dw = pick(1, 160), dh = pick(1, 6);
      TDIBX src, dst;
      src.SetSize(sw, sh, bits);
      dst.SetSize(dw, dh, bits);
      // Pixels are drawn from a few values (all ones, 0 and one random value) so that keys match
      // whole runs.
      const uint32_t few[] = {pmask, 0, static_cast<uint32_t>(rng()) & pmask};
      uint32_t run = few[0];
      for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) {
          // About one pixel in six starts a new run, with a fully random value a quarter of the
          // time.
          if (pick(0, 5) == 0) run = pick(0, 3) == 0 ? static_cast<uint32_t>(rng()) & pmask : few[pick(0, 2)];
          src.SetPixel(x, y, static_cast<int32_t>(run));
        }
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) dst.SetPixel(x, y, static_cast<int32_t>(rng() & pmask));
      const int32_t kr = pick(0, 3);
      // The key is -1, a random value, or one of the few run values.
      src.ColorKey = kr == 0 ? -1 : kr == 1 ? static_cast<int32_t>(rng()) : static_cast<int32_t>(few[pick(0, 2)]);
      if (pick(0, 3) == 0) dst.SetClipRect(Rect(pick(-3, dw), pick(-3, dh), pick(0, dw + 3), pick(0, dh + 3)));
      const TRect clip = dst.GetClipRect();
      // The source rectangle can reach 8 columns past either side of the picture.
      const TRect sr = Rect(pick(-8, sw), pick(-2, sh), pick(0, sw + 8), pick(0, sh + 2));
      const int32_t px = pick(-20, dw), py = pick(-3, dh);
      const bool fx = pick(0, 1), fy = pick(0, 1);
      const uint32_t k = static_cast<uint32_t>(src.ColorKey);
      std::vector<uint32_t> want(static_cast<size_t>(dw) * dh);
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) {
          uint32_t& w = want[static_cast<size_t>(y) * dw + x];
          w = static_cast<uint32_t>(dst.GetPixel(x, y));
          if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) continue;
          const int64_t ox = int64_t{x} - px, oy = int64_t{y} - py;
          if (ox < 0 || oy < 0 || ox >= sr.Width() || oy >= sr.Height()) continue;
          // Under a flip, offset 0 maps to Right - 1 (or Bottom - 1) of the source rectangle.
          const int64_t sx = fx ? sr.Right - 1 - ox : sr.Left + ox, sy = fy ? sr.Bottom - 1 - oy : sr.Top + oy;
          // Points of the rectangle outside the source picture draw nothing.
          if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
          const uint32_t v = static_cast<uint32_t>(src.GetPixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
          // 8 and 15/16 bits compare the key's low bits; 24 and 32 the whole
          // key, where -1 matches no pixel.
          const uint32_t kk = bits == 8 ? (k & 0xFF) : bits <= 16 ? (k & 0xFFFF) : k;
          if (v != kk || (bits > 16 && src.ColorKey == -1)) w = v;
        }
      // want was built from dst before this draw, so it is the key rule applied to the old pixels.
      dst.Draw(px, py, &src, sr, true, fx, fy);
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x, ++checked)
          ASSERT_EQ(static_cast<uint32_t>(dst.GetPixel(x, y)), want[static_cast<size_t>(y) * dw + x])
              << "bits " << bits << " key " << src.ColorKey << " at " << x << "," << y;
    }
  }
}

// ---- every blit and fill against a per-pixel model ----

enum class Op { DrawCopy, DrawAlpha, DrawMask, DrawAlphaMask, DrawAdd, DrawAddMask, FillThroughMask };

// One random blit: the operation, its placement, the source rectangle (the mask rectangle for
// FillThroughMask), the key and flip flags, the alpha or level, and the fill value.
struct Params {
  Op op;
  int32_t x, y;
  TRect src;
  bool useKey, flipX, flipY;
  int32_t weight;  // alpha or level
  int32_t value;   // FillThroughMask
};

// What one destination pixel becomes, or nothing; the rules of the fast
// and the generic paths as the surfaces state them.
std::optional<uint32_t> Rule(const Params& p, int32_t bits, bool fast, uint32_t s, uint32_t d, uint32_t m,
                             int32_t key, const TChannelMasks& cm) {
  // wide marks 32 bits, where the fast rules work per byte through Blend4 and AddScaled4.
  bool wide = bits == 32;
  uint32_t w = static_cast<uint32_t>(p.weight);
  switch (p.op) {
    case Op::DrawCopy: {
      // Without the key flag, a copy always writes the source pixel.
      if (!p.useKey) return s;
      uint32_t k = static_cast<uint32_t>(key);
      // At 8 and 15/16 bits only the key's low bits are compared; at 24 and 32 bits the whole key
      // is, and -1 matches nothing.
      if (bits == 8) return s == (k & 0xFF) ? std::nullopt : std::optional(s);
      if (bits <= 16) return s == (k & 0xFFFF) ? std::nullopt : std::optional(s);
      return key != -1 && s == k ? std::nullopt : std::optional(s);
    }
    case Op::DrawAlpha:
      // The fast 32-bit blend checks the key only when the flag asks for it and skips pixels
      // already equal to the source.
      if (fast && wide) {
        if (p.useKey && key != -1 && s == static_cast<uint32_t>(key)) return std::nullopt;
        if (s == d) return std::nullopt;
        return pixel::Blend4(d, s, w);
      }
      // The generic blend checks any key other than -1 whether or not the flag is set.
      if (key != -1 && s == static_cast<uint32_t>(key)) return std::nullopt;
      if (s == d) return std::nullopt;
      return pixel::Blend(d, s, w, cm);
    case Op::DrawMask:
      // Weight 0 draws nothing; only the fast rule skips equal pixels, and 255 copies.
      if (m == 0 || (fast && s == d)) return std::nullopt;
      if (m == 255) return s;
      return fast && wide ? pixel::Blend4(d, s, m) : pixel::Blend(d, s, m, cm);
    case Op::DrawAlphaMask: {
      if (m == 0 || (fast && s == d)) return std::nullopt;
      // For m = 255 and w = 200, the fast 32-bit weight is 200 and every other weight is 255 * 200
      // >> 8 = 199.
      uint32_t ww = fast && wide && m == 255 ? w : (m * w) >> 8;
      return fast && wide ? pixel::Blend4(d, s, ww) : pixel::Blend(d, s, ww, cm);
    }
    case Op::DrawAdd:
      if (fast && !wide) {
        // The fast 15/16-bit add counts a key only in 0..0xFFFF, so -1 never skips.
        if (key >= 0 && key <= 0xFFFF && s == static_cast<uint32_t>(key)) return std::nullopt;
        return pixel::Add(d, s, w, cm);
      }
      if (key != -1 && s == static_cast<uint32_t>(key)) return std::nullopt;
      if (fast) return pixel::AddScaled4(d, s, w);
      // 8-bit add adds indexes unscaled and stops at 255: 200 + 100 gives 255.
      return bits == 8 ? std::min(d + s, 255u) : pixel::Add(d, s, w, cm);
    case Op::DrawAddMask: {
      if (m == 0) return std::nullopt;
      uint32_t ww = fast && wide && m == 255 ? w : (m * w) >> 8;
      return fast && wide ? pixel::AddScaled4(d, s, ww) : pixel::Add(d, s, ww, cm);
    }
    case Op::FillThroughMask: {
      uint32_t v = static_cast<uint32_t>(p.value);
      if (m == 0) return std::nullopt;
      // The generic fill blends the value at weight (w * m) >> 8.
      if (!fast) return pixel::Blend(d, v, (w * m) >> 8, cm);
      // The fast fill skips a pixel that already equals the value, compared on 16 bits at 15/16
      // bits.
      if ((bits <= 16 ? (d == (v & 0xFFFF)) : d == v)) return std::nullopt;
      // Examples: w = 255, m = 128 gives 128; w = 200, m = 255 at 32 bits gives 200; w = 200, m =
      // 128 gives 100.
      uint32_t ww = w >= 255 ? m : (wide && m == 255 ? w : (m * w) >> 8);
      return wide ? pixel::Blend4(d, v, ww) : pixel::Blend(d, v, ww, cm);
    }
  }
  // Reached only for an Op outside the cases above.
  return std::nullopt;
}

// Sends one Params to the matching surface member; for FillThroughMask the mask is what gets drawn
// and src is not passed.
void RunOp(TCustomDIBX& dst, TCustomDIBX& src, TCustomDIBX& mask, const Params& p) {
  switch (p.op) {
    case Op::DrawCopy: dst.Draw(p.x, p.y, &src, p.src, p.useKey, p.flipX, p.flipY); break;
    case Op::DrawAlpha: dst.DrawAlpha(p.x, p.y, &src, p.src, p.useKey, p.flipX, p.flipY, p.weight); break;
    case Op::DrawMask: dst.DrawMask(p.x, p.y, &src, p.src, p.flipX, p.flipY, &mask); break;
    case Op::DrawAlphaMask: dst.DrawAlphaMask(p.x, p.y, &src, p.src, p.flipX, p.flipY, &mask, p.weight); break;
    case Op::DrawAdd: dst.DrawAdd(p.x, p.y, &src, p.src, p.useKey, p.flipX, p.flipY, p.weight); break;
    case Op::DrawAddMask: dst.DrawAddMask(p.x, p.y, &src, p.src, p.flipX, p.flipY, &mask, p.weight); break;
    case Op::FillThroughMask:
      dst.FillThroughMask(p.x, p.y, &mask, p.src, p.flipX, p.flipY, p.value, p.weight);
      break;
  }
}

TEST(DIBX, EveryPathMatchesThePerPixelModel) {
  std::mt19937 rng(77);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  const Op ops[] = {Op::DrawCopy, Op::DrawAlpha, Op::DrawMask, Op::DrawAlphaMask,
                    Op::DrawAdd,  Op::DrawAddMask, Op::FillThroughMask};
  int64_t checked = 0;
  for (int32_t bits : {8, 15, 16, 24, 32})
    for (Op op : ops)
      for (bool fast : {true, false})
        for (int round = 0; round < 150; ++round) {
          // fast switches the surface's fast paths on or off for this round.
          TUseMMXScope mmx(fast);
          int32_t dw = pick(1, 24), dh = pick(1, 12), sw = pick(1, 24), sh = pick(1, 12);
          TDIBX dst, src, mask;
          dst.SetSize(dw, dh, bits);
          src.SetSize(sw, sh, bits);
          // The mask is sometimes a little smaller than the source.
          mask.SetSize(std::max(1, sw - (pick(0, 4) == 0)), sh, 8);
          uint32_t pmask = bits == 8 ? 0xFF : bits == 15 ? 0x7FFF : bits == 16 ? 0xFFFF : 0xFFFFFF;
          // A quarter of the values are 0..3, which makes equal pixels and key matches common.
          auto rnd = [&] { return static_cast<uint32_t>(pick(0, 3) == 0 ? pick(0, 3) : rng()) & pmask; };
          for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x) {
              src.SetPixel(x, y, static_cast<int32_t>(rnd()));
              int32_t r = pick(0, 4);
              mask.SetPixel(x, y, r == 0 ? 0 : r == 1 ? 255 : pick(0, 255));
            }
          for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x)
              dst.SetPixel(x, y, pick(0, 3) == 0 ? src.GetPixel(x % sw, y % sh) : static_cast<int32_t>(rnd()));
          int32_t kr = pick(0, 3);
          // The key is -1, the depth's all-ones value, or the source's first pixel.
          src.ColorKey = kr == 0 ? -1 : kr == 1 ? static_cast<int32_t>(pmask) : src.GetPixel(0, 0);
          if (pick(0, 2) == 0) {
            dst.SetClipRect(Rect(pick(-3, dw), pick(-3, dh), pick(0, dw + 3), pick(0, dh + 3)));
            // Half of the clips with a right edge of 0 are cleared again.
            if (dst.GetClipRect().Right == 0 && pick(0, 1)) dst.ClearClipRect();
          }
          Params p{op,
                   pick(-10, dw),
                   pick(-10, dh),
                   Rect(pick(-4, sw), pick(-4, sh), pick(0, sw + 4), pick(0, sh + 4)),
                   pick(0, 1) == 1,
                   pick(0, 1) == 1,
                   pick(0, 1) == 1,
                   pick(0, 2) == 0 ? 255 : pick(1, 255),
                   static_cast<int32_t>(rnd())};
          // Model: each destination pixel maps to one source pixel.
          TDIBX before;
          before.SetSize(dw, dh, bits);
          for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) before.SetPixel(x, y, dst.GetPixel(x, y));
          // The stored clip is saved raw and checked after the operation, which must leave it as
          // it was.
          TRect clipBefore = dst.ClipRectField();
          TRect clip = dst.GetClipRect();
          bool isMask = op == Op::DrawMask || op == Op::DrawAlphaMask || op == Op::DrawAddMask ||
                        op == Op::FillThroughMask;
          // FillThroughMask reads the mask, so its bounds decide what lies inside.
          int32_t srcW = op == Op::FillThroughMask ? mask.GetWidth() : sw;
          int32_t srcH = op == Op::FillThroughMask ? mask.GetHeight() : sh;
          // Pixels drawn: inside the clip, mapped into SrcRect and the source
          // (FillThroughMask: all of them inside the mask, or none).
          std::vector<std::array<int32_t, 4>> drawn;
          bool outside = false;
          for (int32_t y = clip.Top; y < clip.Bottom; ++y)
            for (int32_t x = clip.Left; x < clip.Right; ++x) {
              int64_t ox = int64_t{x} - p.x, oy = int64_t{y} - p.y;
              if (ox < 0 || oy < 0 || ox >= p.src.Width() || oy >= p.src.Height()) continue;
              int64_t sx = p.flipX ? p.src.Right - 1 - ox : p.src.Left + ox;
              int64_t sy = p.flipY ? p.src.Bottom - 1 - oy : p.src.Top + oy;
              bool inSrc = sx >= 0 && sy >= 0 && sx < srcW && sy < srcH;
              // For FillThroughMask, one point outside the mask cancels the whole draw.
              if (op == Op::FillThroughMask && !inSrc) outside = true;
              if (!inSrc) continue;
              // A mask operation whose source pixel lies past the mask draws nothing at all.
              if (isMask && (sx >= mask.GetWidth() || sy >= mask.GetHeight())) outside = true;
              drawn.push_back({x, y, static_cast<int32_t>(sx), static_cast<int32_t>(sy)});
            }
          if (outside) drawn.clear();
          // In the model, the fast rules apply only at 15, 16 and 32 bits, DrawAlpha is fast only
          // at 32 bits, and DrawCopy always takes the per-pixel rule.
          bool fastPath = fast && (bits == 15 || bits == 16 || bits == 32) &&
                          !(op == Op::DrawAlpha && bits != 32) && op != Op::DrawCopy;
          TChannelMasks cm{dst.GetRedMask(), dst.GetGreenMask(), dst.GetBlueMask()};
          std::vector<std::vector<uint32_t>> want(dh, std::vector<uint32_t>(dw));
          for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) want[y][x] = static_cast<uint32_t>(dst.GetPixel(x, y));
          for (const auto& t : drawn) {
            // FillThroughMask has no source pixel; Rule uses p.value instead.
            uint32_t s = op == Op::FillThroughMask ? 0 : static_cast<uint32_t>(src.GetPixel(t[2], t[3]));
            uint32_t m = isMask ? static_cast<uint32_t>(mask.GetPixel(t[2], t[3])) : 255;
            auto r = Rule(p, bits, fastPath, s, want[t[1]][t[0]], m, src.ColorKey, cm);
            // Results are cut to the depth's bits, except at 32 bits, where all bits are kept.
            if (r) want[t[1]][t[0]] = *r & (bits == 32 ? 0xFFFFFFFFu : pmask);
          }
          RunOp(dst, src, mask, p);
          ASSERT_EQ(dst.ClipRectField(), clipBefore);
          for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) {
              ++checked;
              ASSERT_EQ(static_cast<uint32_t>(dst.GetPixel(x, y)), want[y][x])
                  << "bits " << bits << " op " << static_cast<int>(op) << " fast " << fast << " round "
                  << round << " at " << x << "," << y;
            }
        }
  // Makes sure the random rounds really checked a meaningful number of pixels.
  EXPECT_GT(checked, 100000);
}

}  // namespace
}  // namespace vesk
