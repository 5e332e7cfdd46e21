/*
 * Tests TDIB, the device-independent bitmap, and its pixel-format helpers against exact expected
 * values. The pixel-format tests fix the masks, shifts and fills of the 5-5-5, 5-6-5 and 8-8-8
 * formats, and how PackRGB and UnpackRGB round a colour. The TDIB tests build images with SetSize
 * and then check the info block, row padding and bottom-up layout, and pixel access at every
 * depth. They also cover errors, copy-on-write sharing through Assign, palettes shared through
 * TPaletteManager, depth conversions, clipped and stretched blits, and the clipboard block.
 * OwnPixelFormat is set before SetSize for 16-bit images, since a fresh image holds 8-8-8, which
 * 16 bits refuse.
 */
#include "imaging/dib.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "support/picturefiles.h"

namespace vesk {
namespace {

// The expected shifts put each channel's top bit at bit 7 of a byte: 0x7C00 >> 7 leaves red in
// bits 3-7, and 5-bit blue moves up by 3. Each fill is 8 minus the mask width: 3 for a 5-bit
// channel and 2 for the 6-bit green.
TEST(PixelFormat, FieldsOfTheThreeFormats) {
  const TDIBPixelFormat& f555 = PixelFormat555();
  EXPECT_EQ(f555.RedMask, 0x7C00u);
  EXPECT_EQ(f555.GreenMask, 0x3E0u);
  EXPECT_EQ(f555.BlueMask, 0x1Fu);
  EXPECT_EQ(f555.RedShift, 7u);
  EXPECT_EQ(f555.GreenShift, 2u);
  EXPECT_EQ(f555.BlueShift, 3u);
  EXPECT_EQ(f555.RedFill, 3u);
  const TDIBPixelFormat& f565 = PixelFormat565();
  EXPECT_EQ(f565.RedMask, 0xF800u);
  EXPECT_EQ(f565.GreenMask, 0x7E0u);
  EXPECT_EQ(f565.GreenShift, 3u);
  EXPECT_EQ(f565.GreenFill, 2u);
  EXPECT_EQ(PixelFormat888().RedMask, 0xFF0000u);
  // A format built from the 5-6-5 masks must equal the predefined one in every field, so the
  // derived shifts and fills must match too.
  EXPECT_EQ(PixelFormatFromMasks(0xF800, 0x7E0, 0x1F), f565);
  // Set bits are counted across all 32 bits, so an all-ones top byte gives 8 and an empty mask
  // gives 0.
  EXPECT_EQ(CountMaskBits(0), 0u);
  EXPECT_EQ(CountMaskBits(0xFF000000u), 8u);
}

TEST(PixelFormat, PackAndUnpack) {
  struct Case {
    const TDIBPixelFormat* format;
    uint8_t r, g, b;
    uint32_t pixel;
    uint8_t ur, ug, ub;  // unpacked again
  };
  // Unpacking fills the low bits by OR-ing in the whole narrow value. Red 0x80 packs to 16, and 16
  // << 3 | 16 is 0x90; green 8 gives 0x48 and blue 1 gives 0x09. In 5-6-5, green 0x0C packs to 3
  // and comes back as 3 << 2 | 3 = 0x0F. Full-scale values and 8-8-8 values round-trip unchanged.
  const Case cases[] = {
      {&PixelFormat555(), 255, 255, 255, 0x7FFF, 255, 255, 255},
      {&PixelFormat555(), 0x80, 0x40, 0x08, (16u << 10) | (8u << 5) | 1u, 0x90, 0x48, 0x09},
      {&PixelFormat565(), 255, 0, 255, 0xF81F, 255, 0, 255},
      {&PixelFormat565(), 0, 0x0C, 0, 3u << 5, 0, 0x0F, 0},
      {&PixelFormat888(), 1, 2, 3, 0x010203, 1, 2, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackRGB(*c.format, c.r, c.g, c.b), c.pixel);
    uint8_t r, g, b;
    UnpackRGB(*c.format, c.pixel, r, g, b);
    EXPECT_EQ(r, c.ur);
    EXPECT_EQ(g, c.ug);
    EXPECT_EQ(b, c.ub);
  }
  // The red and blue bytes change places and the top byte is cleared.
  EXPECT_EQ(SwapRedBlue(0xFF112233u), 0x00332211u);
  // RGBQuadOf takes red, green, blue in that order and stores them in the quad's blue-first
  // fields.
  RGBQUAD q = RGBQuadOf(1, 2, 3);
  EXPECT_EQ(q.rgbBlue, 3);
  EXPECT_EQ(q.rgbRed, 1);
}

// Each row is padded to a multiple of 4 bytes. For width 13, 1 bit needs 2 bytes and pads to 4, 4
// bits need 7 and pad to 8, 16 bits need 26 and pad to 28, and 24 bits need 39 and pad to 40. The
// info block is the 40-byte header plus 4 bytes per table entry up to 8 bits, or plus 12 bytes of
// masks at 16 and 32 bits.
TEST(DIB, SetSizeBuildsTheInfoBlockForEveryDepth) {
  struct Case {
    int32_t bits;
    const TDIBPixelFormat* format;
    int32_t widthBytes;  // for width 13
    int32_t infoSize;
    uint32_t compression;
  };
  const Case cases[] = {
      {1, &PixelFormat888(), 4, 40 + 8, BI_RGB},
      {4, &PixelFormat888(), 8, 40 + 64, BI_RGB},
      {8, &PixelFormat888(), 16, 40 + 1024, BI_RGB},
      {16, &PixelFormat555(), 28, 52, BI_BITFIELDS},
      {16, &PixelFormat565(), 28, 52, BI_BITFIELDS},
      {24, &PixelFormat888(), 40, 40, BI_RGB},
      {32, &PixelFormat888(), 52, 52, BI_BITFIELDS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TDIB dib;
    dib.OwnPixelFormat() = *c.format;
    dib.SetSize(13, 3, c.bits);
    EXPECT_EQ(dib.GetWidthBytes(), c.widthBytes);
    // Rows are stored bottom-up, so stepping one row down the picture moves back one padded row in
    // memory.
    EXPECT_EQ(dib.GetNextLine(), -c.widthBytes);
    EXPECT_EQ(dib.GetSize(), c.widthBytes * 3);
    EXPECT_EQ(dib.GetBitmapInfoSize(), c.infoSize);
    // Only depths up to 8 have a colour table, holding 2 to the bit count entries.
    EXPECT_EQ(dib.GetColorCount(), c.bits < 9 ? 1 << c.bits : 0);
    const BITMAPINFOHEADER* h = dib.GetBitmapInfo();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 13);
    EXPECT_EQ(h->biHeight, 3);
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, c.bits);
    EXPECT_EQ(h->biCompression, c.compression);
    EXPECT_EQ(h->biSizeImage, static_cast<uint32_t>(dib.GetSize()));
    if (c.compression == BI_BITFIELDS) {
      uint32_t masks[3];
      // With BI_BITFIELDS, the red, green and blue masks follow the 40-byte header as three 32-bit
      // words.
      std::memcpy(masks, reinterpret_cast<const uint8_t*>(h) + 40, 12);
      EXPECT_EQ(masks[0], c.format->RedMask);
      EXPECT_EQ(masks[2], c.format->BlueMask);
    }
    // The top row is the last one in memory: with height 3 it starts two padded rows after the
    // start of the bits.
    EXPECT_EQ(dib.GetTopBitsReadOnly(),
              dib.GetPBitsReadOnly() + 2 * static_cast<ptrdiff_t>(c.widthBytes));
  }
}

// A written value is cut to the depth's width: 0x1234567B keeps only its low nibble 0xB at 4 bits,
// and 0x12345678 keeps 0x345678 at 24 bits. Width 9 and height 4 make columns 0-8 and rows 0-3
// valid; writes outside are dropped and reads outside give 0.
TEST(DIB, PixelsAtEveryDepth) {
  struct Case {
    int32_t bits;
    uint32_t written, read;
  };
  const Case cases[] = {
      {1, 0xFFFFFFFF, 1}, {4, 0x1234567B, 0xB}, {8, 0x1FF, 0xFF}, {16, 0x12345678, 0x5678},
      {24, 0x12345678, 0x345678}, {32, 0x12345678, 0x12345678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TDIB dib;
    if (c.bits == 16) dib.OwnPixelFormat() = PixelFormat565();
    dib.SetSize(9, 4, c.bits);
    std::memset(dib.GetPBits(), 0, static_cast<size_t>(dib.GetSize()));
    dib.SetPixel(8, 1, c.written);
    dib.SetPixel(9, 1, c.written);   // outside: ignored
    dib.SetPixel(-1, 0, c.written);  // outside: ignored
    EXPECT_EQ(dib.GetPixel(8, 1), c.read);
    EXPECT_EQ(dib.GetPixel(7, 1), 0u);
    EXPECT_EQ(dib.GetPixel(8, 0), 0u);
    EXPECT_EQ(dib.GetPixel(9, 1), 0u);
    EXPECT_EQ(dib.GetPixel(0, 4), 0u);
    // Row 1 from the top is row 2 in memory (bottom-up).
    const uint8_t* row = dib.GetPBitsReadOnly() + 2 * dib.GetWidthBytes();
    // With height 4, picture row 1 is memory row 4 - 1 - 1 = 2.
    EXPECT_EQ(dib.GetScanLine(1), row);
  }
  // Packing order: pixel 0 is the most significant bit / high nibble.
  TDIB one;
  // A single 1-bit row of 8 pixels still takes 4 padded bytes, all cleared before the single
  // write.
  one.SetSize(8, 1, 1);
  std::memset(one.GetPBits(), 0, 4);
  one.SetPixel(0, 0, 1);
  EXPECT_EQ(one.GetPBitsReadOnly()[0], 0x80);
  TDIB four;
  four.SetSize(2, 1, 4);
  std::memset(four.GetPBits(), 0, 4);
  four.SetPixel(0, 0, 0xA);
  four.SetPixel(1, 0, 0x5);
  // Pixel 0xA in the high nibble and 0x5 in the low one make the byte 0xA5.
  EXPECT_EQ(four.GetPBitsReadOnly()[0], 0xA5);
}

// A bit count of 3 is not a supported depth; the raised message ends with the depth in
// parentheses, and the image stays empty.
TEST(DIB, CreationErrors) {
  TDIB dib;
  try {
    dib.SetSize(4, 4, 3);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), "\x95\x73\x90\xb3\x82\xc8\x83\x72\x83\x62\x83\x67\x90\x94\x82\xc5\x82\xb7 (3)");
  }
  EXPECT_TRUE(dib.GetEmpty());

  // A format built from the 5-5-5 masks is accepted at 16 bits.
  dib.OwnPixelFormat() = PixelFormatFromMasks(0x7C00, 0x3E0, 0x1F);
  dib.SetSize(4, 4, 16);
  EXPECT_EQ(dib.GetBitCount(), 16);
  TDIB bad;
  bad.OwnPixelFormat() = PixelFormat555();
  // Replacing only the green mask with the 5-6-5 one, while the other fields stay 5-5-5, makes
  // SetSize refuse the format.
  bad.OwnPixelFormat().GreenMask = 0x7E0;
  try {
    bad.SetSize(4, 4, 16);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), SInvalidPixelFormat);
  }
  TDIB wide;  // 8-8-8 at 16 bits
  // A fresh image holds the 8-8-8 format, which a 16-bit SetSize refuses.
  EXPECT_THROW(wide.SetSize(4, 4, 16), EInvalidGraphicOperation);

  // Sizes whose block does not fit 32 bits are refused before allocation.
  EXPECT_THROW(wide.SetSize(0x7FFFFFFF, 2, 32), EOutOfMemory);
  // 70000 by 70000 at one byte a pixel is 4.9 billion bytes, beyond 32 bits, as is a row of
  // 0x7FFFFFFF pixels at 4 bytes each. Both raise EOutOfMemory and leave the image empty.
  EXPECT_THROW(wide.SetSize(70000, 70000, 8), EOutOfMemory);
  EXPECT_TRUE(wide.GetEmpty());
}

// A zero or negative width or height, or a bit count of 0, empties the image instead of raising,
// whether set through SetSize or through a single-field setter.
TEST(DIB, NonPositiveSizesClear) {
  TDIB dib;
  dib.SetSize(3, 3, 8);
  dib.SetSize(0, 3, 8);
  EXPECT_TRUE(dib.GetEmpty());
  dib.SetSize(3, 3, 8);
  dib.SetHeight(-1);
  EXPECT_TRUE(dib.GetEmpty());
  dib.SetSize(3, 3, 24);
  dib.SetWidth(0);
  EXPECT_TRUE(dib.GetEmpty());
  dib.SetSize(3, 3, 24);
  dib.SetBitCount(0);
  EXPECT_TRUE(dib.GetEmpty());
}

// Setting one dimension of an empty image supplies 1 for the other, 8 bits and a grey table, where
// entry i has i in its blue byte at offset 0 and its red byte at offset 2.
TEST(DIB, SetWidthOnEmptyGivesGreyEightBitRow) {
  TDIB dib;
  dib.SetWidth(5);
  EXPECT_EQ(dib.GetWidth(), 5);
  EXPECT_EQ(dib.GetHeight(), 1);
  EXPECT_EQ(dib.GetBitCount(), 8);
  const auto* info = reinterpret_cast<const uint8_t*>(dib.GetBitmapInfo());
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(info[40 + 4 * i], i);
    ASSERT_EQ(info[40 + 4 * i + 2], i);
  }
  TDIB h;
  // SetHeight on an empty image likewise supplies width 1 and 8 bits.
  h.SetHeight(7);
  EXPECT_EQ(h.GetWidth(), 1);
  EXPECT_EQ(h.GetHeight(), 7);
  h.SetWidth(3);  // keeps height and depth
  EXPECT_EQ(h.GetHeight(), 7);
  EXPECT_EQ(h.GetBitCount(), 8);
}

// Repeating SetSize with the same width, height and depth keeps the same block and its pixels; a
// width change allocates a new, zeroed block.
TEST(DIB, SetSizeKeepsPixelsOnlyWhenNothingChanges) {
  TDIB dib;
  dib.SetSize(4, 4, 24);
  dib.SetPixel(1, 1, 0xABCDEF);
  const uint8_t* bits = dib.GetPBitsReadOnly();
  dib.SetSize(4, 4, 24);
  EXPECT_EQ(dib.GetPBitsReadOnly(), bits);
  EXPECT_EQ(dib.GetPixel(1, 1), 0xABCDEFu);
  dib.SetSize(5, 4, 24);
  EXPECT_EQ(dib.GetWidth(), 5);
  EXPECT_EQ(dib.GetPixel(1, 1), 0u);  // our blocks start zeroed
}

// Assign shares both the image and its bits. The first write through either owner copies the block
// for that owner only, so a keeps 7 while b holds 9.
TEST(DIB, CopyOnWrite) {
  TDIB a;
  a.SetSize(3, 2, 8);
  a.SetPixel(0, 0, 7);
  TDIB b;
  b.Assign(&a);
  EXPECT_EQ(a.GetPBitsReadOnly(), b.GetPBitsReadOnly());
  EXPECT_EQ(a.GetImage(), b.GetImage());
  b.SetPixel(0, 0, 9);
  EXPECT_NE(a.GetPBitsReadOnly(), b.GetPBitsReadOnly());
  EXPECT_EQ(a.GetPixel(0, 0), 7u);
  EXPECT_EQ(b.GetPixel(0, 0), 9u);

  // Writers through pointers copy too; a sole owner is not copied.
  TDIB c;
  c.Assign(&a);
  // A non-const scan-line pointer counts as a write, so c copies its block before handing the
  // pointer out, and a keeps 0 at (2, 1).
  c.GetScanLine(1)[2] = 5;
  EXPECT_EQ(a.GetPixel(2, 1), 0u);
  const uint8_t* own = c.GetPBitsReadOnly();
  // Once c owns its block alone, asking for writable bits returns the same pointer without another
  // copy.
  EXPECT_EQ(c.GetPBits(), own);
  // Assigning null empties the image; assigning an image to itself keeps its pixels.
  b.Assign(nullptr);
  EXPECT_TRUE(b.GetEmpty());
  a.Assign(&a);
  EXPECT_EQ(a.GetPixel(0, 0), 7u);
}

// A new image is a memory image. Converting to a section and back keeps the pixels each time, and
// SetSize keeps whichever kind is current.
TEST(DIB, MemoryAndSectionKinds) {
  TDIB dib;
  dib.SetSize(2, 2, 8);
  EXPECT_TRUE(dib.IsMemoryImage());
  dib.SetPixel(1, 1, 3);
  dib.ConvertToSectionImage();
  EXPECT_FALSE(dib.IsMemoryImage());
  EXPECT_EQ(dib.GetPixel(1, 1), 3u);
  dib.SetSize(3, 3, 8);  // keeps the kind
  EXPECT_FALSE(dib.IsMemoryImage());
  dib.SetPixel(0, 0, 4);
  dib.ConvertToMemoryImage();
  EXPECT_TRUE(dib.IsMemoryImage());
  EXPECT_EQ(dib.GetPixel(0, 0), 4u);
}

// With height 6 only rows 0 to 5 are valid; row 6 and row -1 raise, and the message ends with the
// row in parentheses.
TEST(DIB, ScanLineOutsideRaisesWithTheRow) {
  TDIB dib;
  dib.SetSize(2, 6, 8);
  try {
    dib.GetScanLine(6);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(),
              "\x83\x58\x83\x4c\x83\x83\x83\x93\x83\x89\x83\x43\x83\x93\x82\xcc\x83\x43\x83\x93"
              "\x83\x66\x83\x62\x83\x4e\x83\x58\x82\xaa\x94\xcd\x88\xcd\x82\xf0\x89\x7a\x82\xa6"
              "\x82\xdc\x82\xb5\x82\xbd (6)");
  }
  EXPECT_THROW(dib.GetScanLine(-1), EInvalidGraphicOperation);
  EXPECT_NO_THROW(dib.GetScanLine(5));
}

// Editing b's table and calling UpdatePalette gives b an image of its own, so a keeps its grey
// table, where entry 3 has green 3.
TEST(DIB, UpdatePaletteCopiesASharedImageAndFillsTheInfoBlock) {
  TDIB a;
  a.SetSize(2, 2, 4);
  TDIB b;
  b.Assign(&a);
  b.ColorTable()[3] = RGBQuadOf(10, 20, 30);
  b.UpdatePalette();
  EXPECT_NE(a.GetImage(), b.GetImage());
  const auto* info = reinterpret_cast<const uint8_t*>(b.GetBitmapInfo());
  // Table entry 3 starts 12 bytes after the header, blue first: blue 30 is at offset 52 and red 10
  // at offset 54.
  EXPECT_EQ(info[40 + 12], 30);
  EXPECT_EQ(info[40 + 14], 10);
  EXPECT_EQ(b.ColorTable()[3].rgbGreen, 20);
  EXPECT_EQ(a.ColorTable()[3].rgbGreen, 3);  // grey from the empty image
  // PixelToColor gives red in the low byte: red 10, green 20 and blue 30 make 0x1E140A.
  EXPECT_EQ(b.PixelToColor(3), 0x1E140A);
  // Same table again: no new image.
  auto image = b.GetImage();
  // Calling UpdatePalette with an unchanged table leaves the image as it is.
  b.UpdatePalette();
  EXPECT_EQ(b.GetImage(), image);
}

// Images with equal tables get one palette handle and a different table gets another, so the
// manager's count grows by two.
TEST(DIB, PalettesAreSharedByColourTable) {
  auto& manager = TPaletteManager::Instance();
  size_t before = manager.Count();
  // With 1 red, 2 green and 1 blue bit the table has 16 entries of 4 bytes, the 64 bytes compared
  // below.
  TColorTable table = UniformColorTable(1, 2, 1);
  TDIB a, b, c;
  for (TDIB* d : {&a, &b}) {
    d->SetSize(2, 2, 4);
    d->ColorTable() = table;
    d->UpdatePalette();
  }
  c.SetSize(2, 2, 4);  // grey table
  TPaletteHandle pa = a.GetPalette();
  EXPECT_NE(pa, 0u);
  EXPECT_EQ(b.GetPalette(), pa);
  EXPECT_NE(c.GetPalette(), pa);
  EXPECT_EQ(manager.Count(), before + 2);
  // The palette outlives a's Clear because b still uses it; its entries are gone once b is cleared
  // too.
  a.Clear();
  TColorTable entries;
  EXPECT_TRUE(manager.GetEntries(pa, entries));
  EXPECT_EQ(std::memcmp(entries.data(), table.data(), 64), 0);
  b.Clear();
  EXPECT_FALSE(manager.GetEntries(pa, entries));
  TDIB high;
  high.SetSize(2, 2, 24);
  // A 24-bit image has no palette, shown by handle 0.
  EXPECT_EQ(high.GetPalette(), 0u);

  // SetPalette takes the palette's colours.
  TPaletteHandle p = manager.CreatePalette(table.data(), 16);
  TDIB d;
  d.SetSize(1, 1, 4);
  // SetPalette copies the palette's 16 colours into the image's table.
  d.SetPalette(p);
  EXPECT_EQ(std::memcmp(d.ColorTable().data(), table.data(), 64), 0);
}

// Each of the 16 entries is packed into one number so that the set can count the different
// colours.
TEST(DIB, UniformPalettes) {
  TColorTable t4 = FixedColorTable(4);
  std::set<uint32_t> distinct;
  for (int i = 0; i < 16; ++i)
    distinct.insert(t4[i].rgbRed | (t4[i].rgbGreen << 8) | (t4[i].rgbBlue << 16));
  EXPECT_EQ(distinct.size(), 16u);
  // 1 red, 2 green, 1 blue bits: entry 0b1101 = red 255, green 170, blue 255.
  EXPECT_EQ(t4[13].rgbRed, 255);
  // Two green bits give four even levels, 0, 85, 170 and 255, so green bits 10 give 170.
  EXPECT_EQ(t4[13].rgbGreen, 170);
  EXPECT_EQ(t4[13].rgbBlue, 255);
  TColorTable t8 = FixedColorTable(8);
  EXPECT_EQ(t8[255].rgbRed, 255);
  // At 8 bits the split is 3-3-2: 0x20 is red level 1, and 255 / 7 truncates to 36; 0x01 is blue
  // level 1 of 3, which is 85.
  EXPECT_EQ(t8[0x20].rgbRed, 36);  // red level 1 of 7
  EXPECT_EQ(t8[0x01].rgbBlue, 85);
  // The 1-bit table is black, then white.
  TColorTable t1 = FixedColorTable(1);
  EXPECT_EQ(t1[0].rgbRed, 0);
  EXPECT_EQ(t1[1].rgbGreen, 255);
}

TEST(DIB, SetBitCountConversions) {
  // 4 -> 8 keeps the indexes and the table.
  TDIB p4;
  p4.SetSize(3, 2, 4);
  p4.ColorTable()[5] = RGBQuadOf(1, 2, 3);
  p4.UpdatePalette();
  p4.SetPixel(2, 1, 5);
  // Going up from 4 to 8 bits widens each index without changing it.
  p4.SetBitCount(8);
  EXPECT_EQ(p4.GetBitCount(), 8);
  EXPECT_EQ(p4.GetPixel(2, 1), 5u);
  // Entry 5, set to red 1, green 2, blue 3, reads 0x030201 because red sits in the low byte.
  EXPECT_EQ(p4.PixelToColor(5), 0x030201);

  // 8 -> 24 by colour, 24 -> 16 and back, 16 -> 32.
  TDIB d;
  d.SetSize(2, 1, 8);
  d.ColorTable()[1] = RGBQuadOf(0xF8, 0x10, 0x08);
  d.UpdatePalette();
  d.SetPixel(0, 0, 1);
  // Above 8 bits each index becomes its colour, with red in the high byte of the pixel: 0xF81008.
  d.SetBitCount(24);
  EXPECT_EQ(d.GetPixel(0, 0), 0xF81008u);
  d.OwnPixelFormat() = PixelFormat565();
  d.SetBitCount(16);
  EXPECT_EQ(d.GetPixelFormat(), PixelFormat565());
  // Packing to 5-6-5 keeps the top bits: red 0xF8 gives 31, green 0x10 gives 4 and blue 0x08 gives
  // 1.
  EXPECT_EQ(d.GetPixel(0, 0), (31u << 11) | (4u << 5) | 1u);
  d.SetBitCount(24);  // a 16-bit picture converts back
  EXPECT_EQ(d.GetBitCount(), 24);
  // UnpackRGB's whole-value fill widens the channels back: 31 << 3 | 31 = 0xFF, 4 << 2 | 4 = 0x14
  // and 1 << 3 | 1 = 0x09.
  EXPECT_EQ(d.GetPixel(0, 0), 0xFF1409u);
  d.SetBitCount(32);
  EXPECT_EQ(d.GetPixel(0, 0), 0xFF1409u);

  // 24 -> 8 and 8 -> 4 and -> 1 go through the fixed palettes, nearest colour.
  TDIB t;
  t.SetSize(3, 1, 24);
  // Canvas colours put red in the low byte, so 0x0000F0 is red 240.
  t.SetCanvasPixel(0, 0, 0x0000F0);  // red
  t.SetCanvasPixel(1, 0, 0xFFFFFF);
  t.SetCanvasPixel(2, 0, 0x101010);
  t.SetBitCount(8);
  // Red 240 is nearest red level 7 in the 3-3-2 table, which is index 7 << 5 = 0xE0; the dark grey
  // 0x10 is nearest black, index 0.
  EXPECT_EQ(t.GetPixel(0, 0), 0xE0u);  // 3-3-2: red 7, green 0, blue 0
  EXPECT_EQ(t.GetPixel(1, 0), 0xFFu);
  EXPECT_EQ(t.GetPixel(2, 0), 0u);
  t.SetBitCount(4);
  EXPECT_EQ(std::memcmp(t.ColorTable().data(), FixedColorTable(4).data(), 64), 0);
  // Red 240 lands on the fixed 4-bit entry with full red, which reads back as 0x0000FF.
  EXPECT_EQ(t.GetCanvasPixel(0, 0), 0x0000FF);
  EXPECT_EQ(t.GetCanvasPixel(1, 0), 0xFFFFFF);
  t.SetBitCount(1);
  // Red 255, 0, 0 differs from black in one channel and from white in two.
  EXPECT_EQ(t.GetPixel(0, 0), 0u);  // pure red is nearer black than white
  EXPECT_EQ(t.GetPixel(1, 0), 1u);

  // Empty image: just a size.
  TDIB e;
  // SetBitCount on an empty image only sets a size: width 1 at the requested depth.
  e.SetBitCount(4);
  EXPECT_EQ(e.GetWidth(), 1);
  EXPECT_EQ(e.GetBitCount(), 4);
}

// Source pixel (x, y) holds 0x10 * y + x, so each value names its own position.
TEST(DIB, BlitsConvertAndClip) {
  TDIB src;
  src.SetSize(4, 4, 24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.SetPixel(x, y, static_cast<uint32_t>(0x10 * y + x));
  TDIB same;
  same.SetSize(3, 3, 24);
  // Destination x -1 is clipped to 0, which moves the source start to x 1, and destination row 0
  // stays untouched. So (0, 1) gets source (1, 0) = 0x01 and (2, 2) gets source (3, 1) = 0x13.
  same.BitBlt(-1, 1, 4, 4, src, 0, 0);  // clipped on the left and bottom
  EXPECT_EQ(same.GetPixel(0, 1), 0x01u);
  EXPECT_EQ(same.GetPixel(2, 2), 0x13u);
  EXPECT_EQ(same.GetPixel(0, 0), 0u);

  // Stretch 4x4 -> 2x2 samples pixel centres.
  TDIB half;
  half.SetSize(2, 2, 32);
  src.Draw(half, Rect(0, 0, 2, 2));
  // Destination pixel 0 covers source pixels 0-1, centred at 1, so it takes source (1, 1); pixel 1
  // is centred at 3 and takes (3, 3).
  EXPECT_EQ(half.GetPixel(0, 0), 0x11u);
  EXPECT_EQ(half.GetPixel(1, 1), 0x33u);

  // Enlarging repeats pixels; rectangles at the ends of the range draw
  // nothing or only their clipped part.
  TDIB big;
  big.SetSize(4, 4, 24);
  half.Draw(big, Rect(0, 0, 4, 4));
  // Each half pixel covers two big ones: big (1, 1) is half (0, 0) = 0x11, and big (2, 1) is half
  // (1, 0) = 0x13.
  EXPECT_EQ(big.GetPixel(1, 1), 0x11u);
  EXPECT_EQ(big.GetPixel(2, 1), 0x13u);
  // A destination rectangle spanning the whole 32-bit range is drawn with pixel (1, 1) left at
  // 0x11.
  big.StretchBlt(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), src, Rect(0, 0, 4, 4));
  EXPECT_EQ(big.GetPixel(1, 1), 0x11u);
  big.BitBlt(INT32_MAX - 2, 0, 2, 2, src, 0, 0);
  big.BitBlt(-3, -3, 4, 4, src, INT32_MAX - 8, 0);
  // A source origin of -3 maps destination columns 0-2 to missing source columns, so only column 3
  // receives source column 0.
  big.BitBlt(0, 0, 4, 4, src, -3, 0);
  // Far edges past 32 bits: nothing there to draw.
  big.BitBlt(INT32_MAX, INT32_MAX, 10, 10, src, 0, 0);
  big.BitBlt(0, 0, 10, 10, src, INT32_MAX, INT32_MAX);
  big.BitBlt(INT32_MIN, 0, INT32_MAX, 10, src, INT32_MAX, 0);
  big.CanvasDraw(INT32_MAX, INT32_MAX - 1, src);
  // Bounds makes a rectangle from an origin and a size, holding each far edge at the 32-bit limit:
  // INT32_MAX + 10 stays INT32_MAX and INT32_MIN - 10 stays INT32_MIN.
  EXPECT_EQ(Bounds(INT32_MAX, INT32_MIN, 10, -10), Rect(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN));
  EXPECT_EQ(big.GetPixel(3, 0), 0x00u);
  EXPECT_EQ(big.GetPixel(0, 0), 0x11u);  // source column -3 does not exist

  // Overlapping blit inside one image reads the original pixels.
  src.BitBlt(1, 0, 3, 4, src, 0, 0);
  // Shifting right by one inside the same image reads the original pixels: (3, 2) gets the old (2,
  // 2) = 0x22, where copying in place from the left would carry 0x20 along.
  EXPECT_EQ(src.GetPixel(1, 0), 0x00u);
  EXPECT_EQ(src.GetPixel(3, 2), 0x22u);

  // A shared source is left alone.
  TDIB shared;
  // shared points at src's block, so drawing into shared copies the block first; src keeps 0x22
  // while shared takes other's zero.
  shared.Assign(&src);
  TDIB other;
  other.SetSize(4, 4, 24);
  shared.CanvasDraw(0, 0, other);
  EXPECT_EQ(src.GetPixel(3, 2), 0x22u);
  EXPECT_EQ(shared.GetPixel(3, 2), 0u);
}

// A same-size copy dst.BitBlt(x, y, w, h, src, sx, sy).
struct BlitCase {
  int32_t x, y, w, h, sx, sy;
};

// Every pixel of dst after the copy c from src: inside the copy, clipped on
// both images, want(sx, sy); elsewhere mark, untouched.
template <class Want>
void ExpectCopied(TDIB& dst, TDIB& src, const BlitCase& c, uint32_t mark, Want want) {
  for (int y = 0; y < dst.GetHeight(); ++y)
    for (int x = 0; x < dst.GetWidth(); ++x) {
      // Each destination pixel is mapped back to the source by the blit's offset, x - c.x + c.sx.
      // It counts as copied only inside both the destination rectangle and the source bounds.
      const int sx = x - c.x + c.sx, sy = y - c.y + c.sy;
      const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h && sx >= 0 &&
                          sx < src.GetWidth() && sy >= 0 && sy < src.GetHeight();
      // ASSERT_EQ stops at the first wrong pixel and returns, which gtest allows only in a
      // function returning void.
      ASSERT_EQ(dst.GetPixel(x, y), inside ? want(sx, sy) : mark) << x << "," << y;
    }
}

// 32-bit 8-8-8 onto 24 bits at the same size: every pixel is the colour round
// trip of its source pixel (the unused top byte dropped), clipped on both
// images, pixels outside the copy untouched.
TEST(DIB, SameSizeBlitFrom32To24BitsKeepsTheColour) {
  constexpr int kSrcW = 13, kSrcH = 5, kDstW = 11, kDstH = 4;
  TDIB src;
  src.SetSize(kSrcW, kSrcH, 32);
  // A linear congruential step fills the source with varied 32-bit values, repeatable from seed
  // 99.
  uint32_t seed = 99;
  for (int y = 0; y < kSrcH; ++y)
    for (int x = 0; x < kSrcW; ++x) {
      seed = seed * 1103515245u + 12345u;
      src.SetPixel(x, y, seed);
    }
  // Row lengths 1 to 11 (the packed groups of four and every tail), clipped
  // on either image.
  const BlitCase cases[] = {
      {0, 0, 13, 5, 0, 0},  {0, 0, 20, 9, 0, 0},  {-2, 1, 13, 5, 0, 0}, {3, 2, 13, 5, 0, 0},
      {1, 1, 3, 2, 2, 1},   {0, 0, 1, 1, 12, 4},  {0, 0, 5, 5, -3, -1}, {2, 0, 9, 5, 4, 3},
      {0, 0, 4, 4, 13, 0},  {0, 0, 6, 4, 0, 0},   {1, 0, 7, 4, 1, 0},   {0, 0, 10, 4, 3, 0},
      {0, 1, 2, 3, 11, 1},
  };
  // The mark fills the destination first, so untouched pixels can be told apart from copied ones.
  constexpr uint32_t kMark = 0xA5A5A5;
  for (const BlitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from "
                                    << c.sx << "," << c.sy);
    TDIB dst;
    dst.SetSize(kDstW, kDstH, 24);
    for (int y = 0; y < kDstH; ++y)
      for (int x = 0; x < kDstW; ++x) dst.SetPixel(x, y, kMark);
    dst.BitBlt(c.x, c.y, c.w, c.h, src, c.sx, c.sy);
    // The expected pixel is the source value turned into a colour and packed for 24 bits, which
    // drops the top byte.
    ExpectCopied(dst, src, c, kMark,
                 [&](int sx, int sy) { return dst.ColorToPixel(src.PixelToColor(src.GetPixel(sx, sy))); });
  }
}

// The colour a device context reads off a pixel: 5- and 6-bit channels widen
// by repeating their high bits.
TColor DeviceColor(TDIB& dib, uint32_t v) {
  if (dib.GetBitCount() != 16) return dib.PixelToColor(v);
  // A green mask of 0x7E0 means 5-6-5 with red from bit 11; any other 16-bit format is read as
  // 5-5-5 with red from bit 10.
  const int32_t greenBits = dib.GetPixelFormat().GreenMask == 0x7E0 ? 6 : 5;
  const uint32_t r = v >> (5 + greenBits) & 31, g = v >> 5 & ((1u << greenBits) - 1), b = v & 31;
  return static_cast<TColor>(test::WidenChannel(r, 5) | test::WidenChannel(g, greenBits) << 8 |
                             test::WidenChannel(b, 5) << 16);
}

// Same-size copies between any two depths: each pixel is the colour a device
// context reads off its source pixel, in the destination's format (an index
// kept as it is between equal palettes), clipped on both images, pixels
// outside the copy untouched. 15 stands for 16 bits of 5-5-5, 16 for 5-6-5.
TEST(DIB, SameSizeBlitsConvertBetweenEveryDepth) {
  constexpr int kSrcW = 13, kSrcH = 5, kDstW = 11, kDstH = 4;
  // Depth 15 builds a 16-bit 5-5-5 image and 16 a 5-6-5 one; other depths use their number
  // directly.
  auto make = [](TDIB& dib, int32_t w, int32_t h, int32_t depth) {
    if (depth >= 15 && depth <= 16) dib.OwnPixelFormat() = depth == 15 ? PixelFormat555() : PixelFormat565();
    dib.SetSize(w, h, depth == 15 ? 16 : depth);
  };
  const BlitCase cases[] = {{0, 0, 13, 5, 0, 0}, {-2, 1, 13, 5, 0, 0}, {1, 1, 3, 2, 2, 1}, {0, 0, 5, 5, -3, -1}};
  for (int32_t from : {1, 4, 8, 15, 16, 24, 32})
    for (int32_t to : {1, 4, 8, 15, 16, 24, 32}) {
      TDIB src;
      make(src, kSrcW, kSrcH, from);
      const uint32_t bits = static_cast<uint32_t>(src.GetBitCount());
      uint32_t seed = 7u * static_cast<uint32_t>(from);
      for (int y = 0; y < kSrcH; ++y)
        for (int x = 0; x < kSrcW; ++x) {
          seed = seed * 1103515245u + 12345u;
          // Values below 32 bits are cut to the depth from seed bit 8 upward, so indexes stay
          // within their tables.
          src.SetPixel(x, y, bits == 32 ? seed : (seed >> 8) & ((1u << bits) - 1));
        }
      for (const BlitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << from << " to " << to << " bits, " << c.x << "," << c.y << " "
                                        << c.w << "x" << c.h << " from " << c.sx << "," << c.sy);
        TDIB dst;
        make(dst, kDstW, kDstH, to);
        // The mark must exist at the destination depth: 1 at one bit and 3 everywhere else.
        const uint32_t mark = to == 1 ? 1 : 3;
        for (int y = 0; y < kDstH; ++y)
          for (int x = 0; x < kDstW; ++x) dst.SetPixel(x, y, mark);
        dst.BitBlt(c.x, c.y, c.w, c.h, src, c.sx, c.sy);
        ExpectCopied(dst, src, c, mark, [&](int sx, int sy) {
          const uint32_t v = src.GetPixel(sx, sy);
          // Equal depths copy raw values; different ones go through the colour a device context
          // would read, packed for the destination.
          return from == to ? v : dst.ColorToPixel(DeviceColor(src, v));
        });
      }
    }
}

// A 16-bit picture holding every channel value, copied into 8-8-8 by every
// kind of copy, widens each 5-bit channel to v << 3 | v >> 2 and the 6-bit
// green to v << 2 | v >> 4 (monotonic, unlike repeating the whole value:
// 17 and 18 give 140 and 148, not 153 and 146); so does a canvas read.
// Converting the picture's own depth instead keeps UnpackRGB's fill.
TEST(DIB, CopiesWidenSixteenBitChannelsAsADeviceContextDoes) {
  const struct {
    const char* name;
    const TDIBPixelFormat& format;
    uint32_t greenMax;
  } formats[] = {{"5-5-5", PixelFormat555(), 31}, {"5-6-5", PixelFormat565(), 63}};
  // The 5-bit value 17 widens to 17 << 3 | 17 >> 2 = 136 | 4 = 140, and 18 to 144 | 4 = 148. The
  // 6-bit value 33 widens to 33 << 2 | 33 >> 4 = 132 | 2 = 134.
  auto widen = [](uint32_t v, uint32_t max) { return test::WidenChannel(v, max == 31 ? 5 : 6); };
  EXPECT_EQ(widen(17, 31), 140u);
  EXPECT_EQ(widen(18, 31), 148u);
  EXPECT_EQ(widen(33, 63), 134u);
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    // Pixel x: green x, red x / 2 or x, blue its mirror.
    const int32_t w = static_cast<int32_t>(f.greenMax) + 1;
    // With a 6-bit green the picture is 64 pixels wide, so red is x halved to stay within 5 bits;
    // with 5-5-5 it is 32 wide and red equals x.
    const uint32_t half = f.greenMax == 63 ? 1 : 0;
    auto channels = [&](int32_t x) {
      const uint32_t g = static_cast<uint32_t>(x), r = g >> half;
      return std::array<uint32_t, 3>{r, g, 31 - r};
    };
    TDIB src;
    src.OwnPixelFormat() = f.format;
    src.SetSize(w, 1, 16);
    for (int32_t x = 0; x < w; ++x) {
      const auto c = channels(x);
      // Red sits at bit 11 in 5-6-5 and at bit 10 in 5-5-5, with green at bit 5.
      src.SetPixel(x, 0, c[0] << (f.greenMax == 63 ? 11 : 10) | c[1] << 5 | c[2]);
    }
    auto expectWidened = [&](TDIB& dst, int32_t zoom, const char* how) {
      SCOPED_TRACE(how);
      // Each zoomed destination column x shows source pixel x / zoom. It is checked on the last
      // row, with the top byte masked off for 32 bits.
      for (int32_t x = 0; x < w * zoom; ++x) {
        const auto c = channels(x / zoom);
        const uint32_t want = widen(c[0], 31) << 16 | widen(c[1], f.greenMax) << 8 | widen(c[2], 31);
        ASSERT_EQ(dst.GetPixel(x, zoom - 1) & 0xFFFFFF, want) << x;
      }
    };
    for (int32_t bits : {24, 32}) {
      SCOPED_TRACE(bits);
      TDIB blit, canvas, stretched, drawn;
      for (TDIB* d : {&blit, &canvas}) d->SetSize(w, 1, bits);
      // The stretched and drawn copies double both dimensions.
      for (TDIB* d : {&stretched, &drawn}) d->SetSize(2 * w, 2, bits);
      blit.BitBlt(0, 0, w, 1, src, 0, 0);
      canvas.CanvasDraw(0, 0, src);
      stretched.StretchBlt(Rect(0, 0, 2 * w, 2), src, Rect(0, 0, w, 1));
      src.Draw(drawn, Rect(0, 0, 2 * w, 2));
      expectWidened(blit, 1, "BitBlt");
      expectWidened(canvas, 1, "CanvasDraw");
      expectWidened(stretched, 2, "StretchBlt");
      expectWidened(drawn, 2, "Draw");
    }
    // A canvas reads the colour the copies give.
    for (int32_t x = 0; x < w; ++x) {
      const auto c = channels(x);
      // Canvas colours hold red in the low byte, so blue's widened channel goes to bits 16-23
      // here.
      const uint32_t want = widen(c[2], 31) << 16 | widen(c[1], f.greenMax) << 8 | widen(c[0], 31);
      ASSERT_EQ(static_cast<uint32_t>(src.GetCanvasPixel(x, 0)), want) << x;
    }
    // The picture's own conversion, pixel by pixel.
    TDIB converted;
    converted.Assign(&src);
    // SetBitCount uses UnpackRGB's whole-value fill, not the device widening the copies use.
    converted.SetBitCount(24);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t r, g, b;
      UnpackRGB(f.format, src.GetPixel(x, 0), r, g, b);
      ASSERT_EQ(converted.GetPixel(x, 0), uint32_t(r) << 16 | uint32_t(g) << 8 | b) << x;
    }
    // Pixel x = 17 << half has red 17, which this conversion widens to 17 << 3 | 17 = 153 rather
    // than 140.
    EXPECT_EQ(converted.GetPixel(17 << half, 0) >> 16, 153u);  // 17 repeated whole: 17 << 3 | 17
  }
}

// Saving an 8-bit 3 by 2 image writes format 8 and sets the palette output to 0. The block holds
// the 40-byte header, 1024 bytes for 256 table entries and the padded pixels.
TEST(DIB, ClipboardBlockRoundTrip) {
  TDIB a;
  a.SetSize(3, 2, 8);
  a.SetPixel(1, 1, 77);
  uint16_t format = 0;
  std::vector<uint8_t> block;
  TPaletteHandle palette = 1;
  a.SaveToClipboardFormat(format, block, palette);
  EXPECT_EQ(format, 8);
  EXPECT_EQ(palette, 0u);
  EXPECT_EQ(block.size(), static_cast<size_t>(40 + 1024 + a.GetSize()));
  TDIB b;
  // Loading the same block back restores the size and the pixels.
  b.LoadFromClipboardFormat(format, block.data(), block.size(), 0);
  EXPECT_EQ(b.GetPixel(1, 1), 77u);
  EXPECT_EQ(b.GetWidth(), 3);
}

}  // namespace
}  // namespace vesk
