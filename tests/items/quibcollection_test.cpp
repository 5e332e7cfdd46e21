// The animation-file cache: shared items by key, users and the unused list
// with its byte budget, the placeholder of a missing file, failed loads,
// reloads, BMP and PNG files, and drawing and tiling a cached frame.
#include "items/quibcollection.h"

#include <gtest/gtest.h>

#include <string>

#include "base/vrfiles.h"
#include "imaging/dibx.h"
#include "support/picturefiles.h"
#include "support/quibwriter.h"
#include "support/testing.h"

namespace vesk {
namespace {

using test::QuibFileSpec;
using test::QuibFrameSpec;
using test::QuibLayerSpec;

// Builds one frame with a single 24-bit layer of one colour. A key of -1 asks for no transparent
// colour, which the loaded frame shows as ColorKey -1.
QuibFrameSpec SolidFrame(int32_t w, int32_t h, uint32_t value, int32_t delay = 100, int32_t key = -1) {
  QuibFrameSpec f;
  f.width = w;
  f.height = h;
  f.bitCount = 24;
  f.delay = delay;
  f.transColor = key;
  QuibLayerSpec l;
  l.pixels = test::SolidRows(w, h, 24, value);
  f.layers = {l};
  return f;
}

// dir is declared before files, and files before cache. C++ builds members in that order, so cache
// receives a file manager that already exists. The empty list gives the manager no search folders
// beyond the base directory set in the constructor.
struct Cache {
  std::string dir;
  TVrFileManager files{std::vector<std::string>{}};
  TQuibCollection cache{files};
  explicit Cache(const std::string& tag) : dir(test::MakeTempDir(tag)) { files.SetBaseDir(dir); }
  void Write(const std::string& name, const QuibFileSpec& spec) { test::WriteFile(dir + name, test::WriteQuib(spec)); }
  void Write(const std::string& name, std::vector<QuibFrameSpec> frames) {
    QuibFileSpec spec;
    spec.frames = std::move(frames);
    Write(name, spec);
  }
};

// Only the addresses of these three ints matter: they serve as distinct user identities for the
// cache.
int user1, user2, user3;

// Keys match without regard to case, so "A.QIB" returns the same item and adds a second user to
// it. The mask and trim flags make separate items, named with ?m and ?m?t.
TEST(QuibCollection, OneItemPerKeyLoadedOnce) {
  Cache c("quib-keys");
  c.Write("a.qib", {SolidFrame(4, 3, 0x112233)});
  TQuibItem* a = c.cache.GetItem(&user1, "a.qib", false, false);
  // The file changes on disk: the cached item is what was decoded first.
  c.Write("a.qib", {SolidFrame(4, 3, 0x445566)});
  EXPECT_EQ(c.cache.GetItem(&user2, "A.QIB", false, false), a);
  EXPECT_EQ(a->GetUserCount(), 2);
  // a keeps the colour decoded first, 0x112233, although the file was rewritten.
  EXPECT_EQ(a->GetFrame(0)->GetImage()->GetPixel(0, 0), 0x112233);
  TQuibItem* masked = c.cache.GetItem(&user1, "a.qib", true, false);
  TQuibItem* trimmed = c.cache.GetItem(&user1, "a.qib", true, true);
  EXPECT_NE(masked, a);
  EXPECT_NE(trimmed, masked);
  // The masked item is first asked for after the rewrite, so it decodes the new file. That is why
  // its pixel reads 0x445566.
  EXPECT_EQ(masked->GetName(), "a.qib?m");
  EXPECT_EQ(trimmed->GetName(), "a.qib?m?t");
  EXPECT_EQ(c.cache.Count(), 3);
  ASSERT_NE(masked->GetFrame(0)->GetMask(), nullptr);
  // The frame has no key colour, so its mask is opaque (255) even at the far corner (3, 2).
  EXPECT_EQ(masked->GetFrame(0)->GetMask()->GetPixel(3, 2), 255);
  EXPECT_EQ(masked->GetFrame(0)->GetImage()->GetPixel(0, 0), 0x445566);
}

TEST(QuibCollection, FramesCarryDelaysKeysAndTrimOffsets) {
  Cache c("quib-frames");
  QuibFrameSpec keyed = SolidFrame(6, 5, 0x0000FF, 0, 0x0000FF);
  test::PutPixel(keyed.layers[0].pixels, 6, 24, 2, 3, 0x00FF00);
  // Frame 0 is all key colour except the pixel at (2, 3). Its delay of 0 and the third frame's -20
  // are both raised to 1, giving a total of 1 + 40 + 1 = 42.
  c.Write("f.qib", {keyed, SolidFrame(6, 5, 7, 40), SolidFrame(6, 5, 7, -20)});
  TQuibItem* item = c.cache.GetItem(&user1, "f.qib", false, true);
  ASSERT_EQ(item->GetFrameCount(), 3);
  EXPECT_EQ(item->GetWidth(), 6);
  EXPECT_EQ(item->GetHeight(), 5);
  EXPECT_EQ(item->GetFrame(0)->Delay, 1);
  EXPECT_EQ(item->GetFrame(1)->Delay, 40);
  EXPECT_EQ(item->GetFrame(2)->Delay, 1);
  EXPECT_EQ(item->GetTotalDelay(), 42);
  TQuibItemFrame& f0 = *item->GetFrame(0);
  // The frame's TransColor holds the key with its red and blue bytes swapped relative to the
  // image's ColorKey: 0xFF0000 against 0x0000FF.
  EXPECT_EQ(f0.TransColor, 0xFF0000);  // red as a colour
  EXPECT_EQ(f0.GetImage()->ColorKey, 0x0000FF);
  // Trimming keeps only the one non-key pixel, so the image is 1 wide and placed at offset (2, 3).
  EXPECT_EQ(f0.OffsetX, 2);
  EXPECT_EQ(f0.OffsetY, 3);
  EXPECT_EQ(f0.GetImage()->GetWidth(), 1);
  EXPECT_EQ(item->GetFrame(1)->GetImage()->ColorKey, -1);
  EXPECT_EQ(item->GetFrame(1)->OffsetX, 0);
  // The 24-bit frame is stored at four bytes a pixel: 6 x 5 x 4 = 120 bytes.
  EXPECT_EQ(item->GetFrame(1)->GetMemorySize(), 6 * 5 * 4);
}

// A missing file gives an 8 x 8 placeholder at 32 bits, with pixel and key 0 and delay 0. It has a
// mask only when a mask was asked for.
TEST(QuibCollection, MissingFileGivesThePlaceholder) {
  Cache c("quib-missing");
  for (bool mask : {false, true}) {
    TQuibItem* item = c.cache.GetItem(&user1, "nothing.qib", mask, false);
    ASSERT_EQ(item->GetFrameCount(), 1);
    TCustomDIBX* image = item->GetFrame(0)->GetImage();
    EXPECT_EQ(image->GetWidth(), 8);
    EXPECT_EQ(image->GetHeight(), 8);
    EXPECT_EQ(image->GetBitCount(), 32);
    EXPECT_EQ(image->GetPixel(7, 7), 0);
    EXPECT_EQ(image->ColorKey, 0);
    EXPECT_EQ(item->GetFrame(0)->Delay, 0);
    EXPECT_EQ(item->GetTotalDelay(), 0);
    EXPECT_EQ(item->GetFrame(0)->GetMask() != nullptr, mask);
  }
}

TEST(QuibCollection, FailedLoadLeavesNoItem) {
  Cache c("quib-failed");
  QuibFileSpec spec;
  spec.frames = {SolidFrame(4, 4, 1), SolidFrame(4, 4, 2)};
  std::string file = test::WriteQuib(spec);
  // Cutting 20 bytes off the end leaves a file that cannot be decoded.
  test::WriteFile(c.dir + "bad.qib", file.substr(0, file.size() - 20));
  // Two attempts show that a failed load leaves no entry behind, so the second request tries the
  // file again and fails again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THROW(c.cache.GetItem(&user1, "bad.qib", false, false), Exception);
    EXPECT_EQ(c.cache.Count(), 0);
    EXPECT_EQ(c.cache.IndexOf("bad.qib"), -1);
  }
  c.Write("ok.qib", {SolidFrame(2, 2, 1)});
  EXPECT_EQ(c.cache.GetItem(&user1, "ok.qib", false, false)->GetFrameCount(), 1);
}

// Two unused small items (6,000,000 bytes) are over the budget, while one (3,000,000) is not. So
// the budget lies between these two amounts.
TEST(QuibCollection, UnusedFilesBeyondTheBudgetGoOldestFirst) {
  Cache c("quib-budget");
  // 1000 x 750 at 32 bits: 3,000,000 bytes each.
  for (const char* name : {"1.qib", "2.qib", "3.qib"}) c.Write(name, {SolidFrame(1000, 750, 5)});
  c.Write("big.qib", {SolidFrame(2500, 1000, 5)});
  TQuibItem* items[3];
  const char* names[3] = {"1.qib", "2.qib", "3.qib"};
  for (int i = 0; i < 3; ++i) items[i] = c.cache.GetItem(&user1, names[i], false, false);
  EXPECT_EQ(items[0]->GetMemorySize(), 3000000);

  items[0]->RemoveUser(&user1);
  EXPECT_EQ(c.cache.Count(), 3);
  EXPECT_EQ(c.cache.GetUnusedBytes(), 3000000);
  items[1]->RemoveUser(&user1);
  // Releasing 2.qib pushes the unused total to 6,000,000, so the oldest unused item, 1.qib, is
  // dropped.
  EXPECT_EQ(c.cache.IndexOf("1.qib"), -1);
  EXPECT_EQ(c.cache.GetUnusedCount(), 1);
  items[2]->RemoveUser(&user1);
  EXPECT_EQ(c.cache.IndexOf("2.qib"), -1);
  EXPECT_NE(c.cache.IndexOf("3.qib"), -1);

  // Asked for again, an item leaves the unused list.
  EXPECT_EQ(c.cache.GetItem(&user2, "3.qib", false, false), items[2]);
  EXPECT_EQ(c.cache.GetUnusedCount(), 0);
  // A user it never had, or one let go twice, does not list it again.
  items[2]->RemoveUser(&user3);
  items[2]->RemoveUser(&user2);
  items[2]->RemoveUser(&user2);
  EXPECT_EQ(c.cache.GetUnusedCount(), 1);

  TQuibItem* big = c.cache.GetItem(&user1, "big.qib", false, false);
  // 2500 x 1000 x 4 = 10,000,000 bytes.
  EXPECT_EQ(big->GetMemorySize(), 10000000);
  // The item just released stays even though it alone exceeds the budget. Only older unused items
  // are dropped.
  big->RemoveUser(&user1);  // frees 3.qib, keeps itself
  EXPECT_EQ(c.cache.Count(), 1);
  EXPECT_EQ(c.cache.GetUnusedBytes(), 10000000);
}

TEST(QuibCollection, ReloadRedoesOnlyTheFramesHeld) {
  Cache c("quib-reload");
  c.Write("r.qib", {SolidFrame(3, 3, 1), SolidFrame(3, 3, 2)});
  TQuibItem* item = c.cache.GetItem(&user1, "r.qib", false, false);
  // Asking for a file that does not exist gives the 8 x 8 placeholder, and the reload below leaves
  // its width at 8.
  TQuibItem* keyed = c.cache.GetItem(&user1, "k.qib", false, false);  // the placeholder
  c.Write("r.qib", {SolidFrame(5, 5, 3), SolidFrame(5, 5, 4), SolidFrame(5, 5, 5), SolidFrame(5, 5, 6)});
  c.cache.ReleaseSurfaces();
  // The rewritten file has four 5 x 5 frames, but the item still has two. Only the frames it
  // already held are decoded again.
  c.cache.ReloadAll(true);
  ASSERT_EQ(item->GetFrameCount(), 2);
  EXPECT_EQ(item->GetFrame(1)->GetImage()->GetPixel(4, 4), 4);
  EXPECT_EQ(keyed->GetFrame(0)->GetImage()->GetWidth(), 8);
  c.Write("r.qib", {SolidFrame(2, 2, 9)});
  // The file now has one 2 x 2 frame. Frame 0 is redone from it, while frame 1, which the file no
  // longer has, keeps its 5 x 5 image.
  c.cache.ReloadAll(false);
  EXPECT_EQ(item->GetFrame(0)->GetImage()->GetPixel(1, 1), 9);
  EXPECT_EQ(item->GetFrame(1)->GetImage()->GetWidth(), 5);
}

// Every pixel of the frame's image is the picture's.
void ExpectPicture(const TQuibItemFrame& frame, const test::PictureSpec& spec) {
  // A size mismatch ends the check through ASSERT before any pixel is compared. Pixels are
  // compared row by row against spec.rgb.
  TCustomDIBX& image = *frame.GetImage();
  ASSERT_EQ(image.GetWidth(), spec.width);
  ASSERT_EQ(image.GetHeight(), spec.height);
  for (int32_t y = 0; y < spec.height; ++y)
    for (int32_t x = 0; x < spec.width; ++x)
      EXPECT_EQ(static_cast<uint32_t>(image.GetPixel(x, y)), spec.rgb[static_cast<size_t>(y * spec.width + x)])
          << x << "," << y;
}

// A BMP or PNG file, whatever the name says, is one frame of delay 1
// without a transparent colour; a PNG's alpha is dropped; masks and
// trimming as for such a layered frame.
TEST(QuibCollection, BmpAndPngFilesAreOneOpaqueFrame) {
  Cache c("quib-bmp-png");
  const test::PictureSpec colour = test::PictureSpec::Pattern(5, 3, 7);
  const test::PictureSpec grey = test::PictureSpec::Pattern(5, 3, 7, true);
  const struct {
    const char* name;
    std::string bytes;
    // The reference binds to colour or grey, which live past the array.
    const test::PictureSpec& spec;
  } cases[] = {
      {"a.bmp", test::BmpFile(colour), colour},
      {"bmp.qib", test::BmpFile(colour), colour},
      {"rgb.png", test::PngFile(colour, test::PngKind::Rgb), colour},
      {"pal.png", test::PngFile(colour, test::PngKind::Palette), colour},
      {"grey.png", test::PngFile(grey, test::PngKind::Grey), grey},
      {"rgba.png", test::PngFile(colour, test::PngKind::RgbAlpha), colour},
  };
  for (const auto& k : cases) {
    test::WriteFile(c.dir + k.name, k.bytes);
    for (bool masked : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.name << (masked ? " with mask and trim" : ""));
      // A masked request here also trims. With no key colour, trimming keeps the full 5 x 3 at
      // offset 0, and the mask is 255 everywhere.
      TQuibItem* item = c.cache.GetItem(&user1, k.name, masked, masked);
      ASSERT_EQ(item->GetFrameCount(), 1);
      EXPECT_EQ(item->GetWidth(), 5);
      EXPECT_EQ(item->GetHeight(), 3);
      EXPECT_EQ(item->GetTotalDelay(), 1);
      const TQuibItemFrame& frame = *item->GetFrame(0);
      EXPECT_EQ(frame.Delay, 1);
      EXPECT_EQ(frame.TransColor, -1);
      EXPECT_EQ(frame.GetImage()->ColorKey, -1);
      EXPECT_EQ(frame.OffsetX, 0);
      EXPECT_EQ(frame.OffsetY, 0);
      ExpectPicture(frame, k.spec);
      ASSERT_EQ(frame.GetMask() != nullptr, masked);
      for (int32_t y = 0; masked && y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(frame.GetMask()->GetPixel(x, y), 255);
    }
  }
}

TEST(QuibCollection, DamagedBmpOrPngIsAnErrorAnEmptyOneNoFrame) {
  Cache c("quib-bmp-png-damaged");
  const test::PictureSpec spec = test::PictureSpec::Pattern(5, 3, 9);
  const std::string bmp = test::BmpFile(spec), png = test::PngFile(spec, test::PngKind::Rgb);
  std::string badHeader = bmp;
  // Byte 14 of a BMP starts the info header's size field.
  badHeader[14] = 20;  // an info header of 20 bytes
  const std::pair<const char*, std::string> damaged[] = {
      {"cut.bmp", bmp.substr(0, bmp.size() - 10)},
      {"header.bmp", badHeader},
      {"cut.png", png.substr(0, png.size() - 20)},
  };
  for (const auto& [name, bytes] : damaged) {
    test::WriteFile(c.dir + name, bytes);
    EXPECT_THROW(c.cache.GetItem(&user1, name, false, false), Exception) << name;
    EXPECT_EQ(c.cache.Count(), 0) << name;
  }
  // Files that end before any pixels are empty pictures: nothing to show.
  for (const auto& [name, bytes] : {std::pair{"empty.bmp", bmp.substr(0, 14)}, std::pair{"empty.png", png.substr(0, 12)}}) {
    test::WriteFile(c.dir + name, bytes);
    EXPECT_EQ(c.cache.GetItem(&user1, name, false, false)->GetFrameCount(), 0) << name;
  }
}

TEST(QuibCollection, ReloadRedoesABmpOrPngFrame) {
  Cache c("quib-bmp-png-reload");
  const test::PictureSpec first = test::PictureSpec::Pattern(4, 2, 1), second = test::PictureSpec::Pattern(4, 2, 2),
                          third = test::PictureSpec::Pattern(4, 2, 3);
  test::WriteFile(c.dir + "r.bmp", test::BmpFile(first));
  test::WriteFile(c.dir + "r.png", test::PngFile(first, test::PngKind::Rgb));
  TQuibItem* items[] = {c.cache.GetItem(&user1, "r.bmp", false, false), c.cache.GetItem(&user1, "r.png", true, false)};
  test::WriteFile(c.dir + "r.bmp", test::BmpFile(second));
  test::WriteFile(c.dir + "r.png", test::PngFile(second, test::PngKind::Rgb));
  c.cache.ReleaseSurfaces();
  c.cache.ReloadAll(true);
  // Both items are redone after ReleaseSurfaces and a full reload, the PNG together with its mask.
  for (TQuibItem* item : items) ExpectPicture(*item->GetFrame(0), second);
  // Without a transparent colour the frame is redone on a plain reload too.
  test::WriteFile(c.dir + "r.bmp", test::BmpFile(third));
  test::WriteFile(c.dir + "r.png", test::PngFile(third, test::PngKind::Rgb));
  c.cache.ReloadAll(false);
  for (TQuibItem* item : items) ExpectPicture(*item->GetFrame(0), third);
  // The PNG's rebuilt mask is still opaque at the far corner.
  EXPECT_EQ(items[1]->GetFrame(0)->GetMask()->GetPixel(3, 1), 255);
}

// A 4 x 4 picture of distinct colours, drawn tiled from its inner 2 x 2.
TEST(QuibItemFrame, TilesStayInsideTheSourceRectangle) {
  Cache c("quib-tile");
  QuibFrameSpec f = SolidFrame(4, 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) test::PutPixel(f.layers[0].pixels, 4, 24, x, y, 0x10 * y + x + 1);
  c.Write("t.qib", {f});
  TQuibItemFrame& frame = *c.cache.GetItem(&user1, "t.qib", false, false)->GetFrame(0);
  struct Case {
    int32_t offsetX, offsetY;
    bool mirrorH, mirrorV;
  };
  const Case cases[] = {{0, 0, false, false}, {-1, -3, false, false}, {5, -7, false, false},
                        {-1, 0, true, false}, {0, -1, false, true},   {INT32_MIN, INT32_MIN, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.offsetX << "," << k.offsetY << " " << k.mirrorH << k.mirrorV);
    TDIBX target;
    target.SetSize(7, 5, 32);
    target.FillRect(target.GetBoundsRect(), 0xFFFFFF);
    // Argument order: target rect, alpha, then mirrorV before mirrorH and offsetY before offsetX,
    // then the 2 x 2 source at (1, 1).
    frame.TileDraw(&target, Rect(1, 0, 6, 5), 255, k.mirrorV, k.mirrorH, k.offsetY, k.offsetX, Rect(1, 1, 3, 3));
    // Folds an offset into 0..1 using 64-bit arithmetic, so negatives and INT32_MIN work. For -3:
    // (-1 + 2) % 2 = 1. For INT32_MIN the result is 0.
    auto start = [](int64_t o) { return static_cast<int32_t>(((o % 2) + 2) % 2); };
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        int32_t got = target.GetPixel(x, y);
        // Columns 0 and 6 lie outside the target rect (1, 0, 6, 5) and must stay white.
        if (x == 0 || x == 6) {
          EXPECT_EQ(got, 0xFFFFFF);
          continue;
        }
        // A mirrored tiling is the plain one seen in a mirror.
        int32_t tx = x - 1, ty = y;
        // Mirroring reflects across the 5 x 5 area: tx 0 becomes 4.
        if (k.mirrorH) tx = 4 - tx;
        if (k.mirrorV) ty = 4 - ty;
        // Example: offsetX 5 and tx 0 give start 1, so sx = 2. offsetY -7 and ty 0 give sy = 2.
        // The expected pixel is 0x10 * 2 + 2 + 1 = 0x23.
        int32_t sx = 1 + (start(k.offsetX) + tx) % 2, sy = 1 + (start(k.offsetY) + ty) % 2;
        EXPECT_EQ(got, 0x10 * sy + sx + 1) << x << "," << y;
      }
  }
  TDIBX target;
  target.SetSize(3, 3, 32);
  // The source rect has zero width. The test checks only that the call returns.
  frame.TileDraw(&target, Rect(0, 0, 3, 3), 255, false, false, 1, 1, Rect(2, 2, 2, 5));  // empty source
}

TEST(QuibItemFrame, DrawPicksTheMaskOrKeyAndTheAlphaRange) {
  Cache c("quib-draw");
  // The whole 2 x 1 frame is the key colour 0x000080.
  c.Write("d.qib", {SolidFrame(2, 1, 0x000080, 100, 0x000080)});
  TQuibItem* keyed = c.cache.GetItem(&user1, "d.qib", false, false);
  TQuibItem* masked = c.cache.GetItem(&user1, "d.qib", true, false);
  for (TQuibItem* item : {keyed, masked})
    for (int32_t alpha : {128, 255, 300}) {
      TDIBX target;
      target.SetSize(2, 1, 32);
      target.FillRect(target.GetBoundsRect(), 0x010203);
      item->GetFrame(0)->Draw(&target, 0, 0, Rect(0, 0, 2, 1), false, false, alpha);
      EXPECT_EQ(target.GetPixel(1, 0), 0x010203) << alpha;
    }
  QuibFileSpec spec;
  spec.frames = {SolidFrame(1, 1, 0x000080)};
  c.Write("o.qib", spec);
  TDIBX target;
  target.SetSize(1, 1, 32);
  // A frame without a key colour draws its pixel 0x000080 as it is.
  c.cache.GetItem(&user1, "o.qib", false, false)->GetFrame(0)->Draw(&target, 0, 0, Rect(0, 0, 1, 1), false, false, 255);
  EXPECT_EQ(target.GetPixel(0, 0), 0x000080);
}

}  // namespace
}  // namespace vesk
