// Layered animation images: the binary layouts of every version, pixel
// blocks, composition of layers, post-processing, trimming and copying out,
// and damaged files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "formats/quibs.h"
#include "imaging/dibx.h"
#include "platform/streams.h"
#include "support/deflate.h"
#include "support/formats_quibhelpers.h"
#include "support/quibwriter.h"

namespace vesk {
namespace {

using test::Frame;
using test::Layer;
using test::Load;
using test::Message;
using test::QuibFileSpec;
using test::QuibFrameSpec;
using test::QuibLayerSpec;

// A picture whose every pixel differs from its neighbours, so a misplaced
// row or block shows.
std::vector<uint8_t> Pattern(int32_t w, int32_t h, int32_t bits, uint32_t seed) {
  // One buffer of h rows, each test::RowBytes(w, bits) long, so row y starts at y times that
  // width, the same stride RowPixel uses to read it back.
  std::vector<uint8_t> rows(static_cast<size_t>(test::RowBytes(w, bits)) * h);
  // Keeps each value inside the pixel's width, for example 15 at 4 bits. The 32-bit case is chosen
  // directly because shifting 1u by 32 is undefined in C++.
  uint32_t limit = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
  // The coordinates and seed are mixed by a large multiplier, and the low 8 bits are dropped, so
  // neighbouring pixels and pictures with different seeds get unrelated values.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      test::PutPixel(rows, w, bits, x, y, ((x * 7 + y * 13 + seed) * 2654435761u >> 8) & limit);
  return rows;
}

// Reads a pixel straight from packed rows, without TDIB, so the expected values do not depend on
// the reader under test. Pixels at 1 and 4 bits are taken from the high bits first: x = 10 at 1
// bit is bit 7 - 2 = 5 of byte 1. Wider depths are little-endian.
uint32_t RowPixel(const std::vector<uint8_t>& rows, int32_t w, int32_t bits, int32_t x, int32_t y) {
  const uint8_t* row = rows.data() + static_cast<size_t>(y) * test::RowBytes(w, bits);
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? row[x >> 1] & 15u : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: return row[2 * x] | row[2 * x + 1] << 8;
    case 24: return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
    // The top byte is widened to uint32_t first because a uint8_t promotes to int, and 255 << 24
    // would overflow a signed int.
    default: return row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 | uint32_t(row[4 * x + 3]) << 24;
  }
}

// Sizes are asserted before the loop so it never reads outside the picture. The ASSERT inside the
// loop stops at the first wrong pixel and reports its x,y. It returns only from this helper, not
// from the calling test.
void ExpectPixels(TDIB& picture, const std::vector<uint8_t>& rows, int32_t w, int32_t h, int32_t bits) {
  ASSERT_EQ(picture.GetWidth(), w);
  ASSERT_EQ(picture.GetHeight(), h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      ASSERT_EQ(picture.GetPixel(x, y), RowPixel(rows, w, bits, x, y)) << x << "," << y;
}

// ---- layouts ----

TEST(QuibReader, EveryVersionReadsItsOwnFields) {
  // The expectations below gate each field by version: AlphaOn from 101, BGColor from 102,
  // rectangle lists from 104 and NotFillBG from 105. A mask is read from 100, so version 0 gets
  // none of these fields.
  for (int32_t version : {0, 100, 101, 102, 103, 104, 105, 107}) {
    SCOPED_TRACE(version);
    QuibFileSpec spec;
    spec.version = version;
    spec.bgColor = 0x123456;
    spec.notFillBG = true;
    auto pixels = Pattern(37, 21, 24, 1);
    QuibLayerSpec layer = Layer(pixels);
    layer.alphaOn = true;
    layer.mask = Pattern(37, 21, 8, 9);
    // The odd width and height are deliberate. Each layer carries both a 24-bit picture and an
    // 8-bit mask with different patterns.
    QuibFrameSpec f = Frame(37, 21, 24, {layer});
    f.delay = 70;
    f.name = "f";
    f.rectsA = {Rect(1, 2, 3, 4)};
    f.rectsB = {Rect(5, 6, 7, 8), Rect(0, 0, 1, 1)};
    // Two identical frames are written and frame 1 is checked, so its fields are read only after
    // every field of frame 0 has been consumed.
    spec.frames = {f, f};
    TQuibFrameList list;
    // As this file uses Load, the flags after the data are first-frame-only, keep layers and
    // post-process. Here the layers are kept so they can be inspected.
    Load(list, test::WriteQuib(spec), false, true);
    EXPECT_EQ(list.Version, version);
    ASSERT_EQ(list.Count(), 2);
    TQuibFrame& frame = *list.GetFrame(1);
    EXPECT_EQ(frame.Delay, 70);
    EXPECT_EQ(frame.Name, "f");
    EXPECT_EQ(list.BGColor, version >= 102 ? 0x123456 : 0);
    EXPECT_EQ(list.NotFillBG, version >= 105 ? 1 : 0);
    EXPECT_EQ(frame.RectsA.size(), version >= 104 ? 1u : 0u);
    EXPECT_EQ(frame.RectsB.size(), version >= 104 ? 2u : 0u);
    ASSERT_EQ(frame.LayerCount(), 1);
    EXPECT_EQ(frame.GetLayer(0)->AlphaOn, version >= 101 ? 1 : 0);
    EXPECT_EQ(frame.GetLayer(0)->GetPicture().GetMask() != nullptr, version >= 100);
    ExpectPixels(frame.GetLayer(0)->GetPicture(), pixels, 37, 21, 24);
    if (version >= 100)
      ExpectPixels(*frame.GetLayer(0)->GetPicture().GetMask(), layer.mask, 37, 21, 8);
  }
}

// Zero block sizes mean whole rows, and comp selects the compression type. stored is tried only at
// version 102. The block sizes do not divide 45x19. With 16x8 blocks there are three columns, the
// last 13 wide, and three rows, the last 3 high, so partial edge blocks are read too.
TEST(QuibReader, RowsStoredOrPackedAndBlocksOfEveryDepth) {
  struct Case {
    int32_t version, bits, bw, bh;
    uint8_t comp;
    bool stored;
  };
  const Case cases[] = {
      {102, 24, 0, 0, 0, true},  {102, 24, 0, 0, 0, false}, {0, 8, 0, 0, 0, false},
      {105, 24, 16, 8, 0, false}, {105, 32, 7, 5, 1, false}, {105, 16, 32, 32, 0, false},
      {105, 8, 8, 3, 1, false},  {105, 4, 8, 4, 0, false},   {105, 1, 16, 16, 0, false},
      {105, 24, 0, 0, 0, false}, {105, 24, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " bits " << c.bits << " block " << c.bw << "x" << c.bh);
    QuibFileSpec spec;
    spec.version = c.version;
    spec.storedRows = c.stored;
    spec.blockWidth = c.bw;
    spec.blockHeight = c.bh;
    spec.compType = c.comp;
    // Frames 0 and 2 equal, frame 1 repeats blocks inside itself: the
    // writer refers back wherever it can.
    auto a = Pattern(45, 19, c.bits, 3);
    // A value of 1 fits every depth down to 1 bit, so the same solid picture serves all cases.
    auto b = test::SolidRows(45, 19, c.bits, 1);
    // Frame 1 swaps the two layers, so a reference to the wrong frame or layer would put a into
    // the place of b.
    spec.frames = {Frame(45, 19, c.bits, {Layer(a), Layer(b)}), Frame(45, 19, c.bits, {Layer(b), Layer(a)}),
                   Frame(45, 19, c.bits, {Layer(a), Layer(b)})};
    TQuibFrameList list;
    Load(list, test::WriteQuib(spec), false, true);
    ASSERT_EQ(list.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      ExpectPixels(list.GetFrame(i)->GetLayer(0)->GetPicture(), i == 1 ? b : a, 45, 19, c.bits);
      ExpectPixels(list.GetFrame(i)->GetLayer(1)->GetPicture(), i == 1 ? a : b, 45, 19, c.bits);
    }
  }
}

// With first-only loading, only frame 0 is read and its layers are dropped. Frame 0 was filled
// with 0, so its composite picture shows 0.
TEST(QuibReader, FirstOnlyKeepsOneFrameAndLayersGoUnlessKept) {
  QuibFileSpec spec;
  for (int i = 0; i < 5; ++i) spec.frames.push_back(Frame(4, 4, 24, {Layer(test::SolidRows(4, 4, 24, i))}));
  std::string file = test::WriteQuib(spec);
  TQuibFrameList list;
  Load(list, file, true);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetFrame(0)->LayerCount(), 0);
  EXPECT_EQ(list.GetFrame(0)->GetPicture().GetPixel(3, 3), 0u);
  // A file that holds only one frame also gives one frame under first-only loading.
  spec.frames.resize(1);
  Load(list, test::WriteQuib(spec), true);
  EXPECT_EQ(list.Count(), 1);
  // Reloading the same list gives 5 frames, not 6, so a load replaces what the list held. Frame 4
  // was filled with 4.
  Load(list, file);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.GetFrame(4)->GetPicture().GetPixel(0, 0), 4u);
}

// A header longer than the 40 bytes written elsewhere in this file must be skipped up to its
// stated length before the frames.
TEST(QuibReader, LongerHeaderIsSkippedAndStoredVersionGatesTheLayers) {
  QuibFileSpec spec;
  spec.headerLength = 52;
  spec.frames = {Frame(3, 2, 24, {Layer(test::SolidRows(3, 2, 24, 0x0000FF))})};
  spec.frames[0].rectsA = {Rect(0, 0, 1, 1)};
  TQuibFrameList list;
  Load(list, test::WriteQuib(spec));
  EXPECT_EQ(list.GetFrame(0)->GetPicture().GetPixel(2, 1), 0x0000FFu);
  EXPECT_EQ(list.GetFrame(0)->RectsA.size(), 1u);

  // "Quib105" whose header says 103: no rectangle lists in the frames, but
  // NotFillBG follows the magic.
  spec.headerLength = 40;
  // The magic still names 105, but the header's own version decides whether frames carry rectangle
  // lists.
  spec.headerVersion = 103;
  spec.notFillBG = true;
  Load(list, test::WriteQuib(spec));
  EXPECT_TRUE(list.GetFrame(0)->RectsA.empty());
  EXPECT_EQ(list.NotFillBG, 1);
}

// ---- composition ----

TEST(QuibCompose, LayersFollowTheirRules) {
  // Layers are drawn in list order over the green background. At (0,0) the masked layer gives full
  // red (0xFF), then the half layer at alpha 128 leaves 255 - 128 = 127 of it: 0xFF * 127 / 255 =
  // 0x7F. At (1,0) green gives 0x7F00. The hidden white layer would otherwise show everywhere.
  const int32_t w = 4, h = 2;
  QuibFileSpec spec;
  spec.bgColor = 0x00FF00;  // green background
  QuibLayerSpec bottom = Layer(test::SolidRows(w, h, 24, 0x000080));
  bottom.transColor = 0x000080;  // keyed everywhere: the background shows
  QuibLayerSpec hidden = Layer(test::SolidRows(w, h, 24, 0xFFFFFF));
  hidden.visible = false;
  QuibLayerSpec masked = Layer(test::SolidRows(w, h, 24, 0x0000FF));
  masked.alphaOn = true;
  masked.mask = test::SolidRows(w, h, 8, 0);
  masked.mask[0] = 255;  // only (0, 0) comes through
  QuibLayerSpec half = Layer(test::SolidRows(w, h, 24, 0x000000));
  half.alpha = 128;
  half.transColor = 0x123456;
  // The pixel at (3,0) starts at byte 3 * 3 = 9 of row 0. Its little-endian bytes 56 34 12 form
  // 0x123456, the half layer's key.
  half.pixels[3 * 3] = 0x56, half.pixels[3 * 3 + 1] = 0x34, half.pixels[3 * 3 + 2] = 0x12;  // (3, 0) keyed
  spec.frames = {Frame(w, h, 24, {bottom, hidden, masked, half})};
  TQuibFrameList list;
  Load(list, test::WriteQuib(spec));
  TDIBSurface& p = list.GetFrame(0)->GetPicture();
  EXPECT_EQ(p.GetPixel(0, 0), (0xFFu * 127 / 255) & 0xFF) << "masked red, then half black";
  EXPECT_EQ(p.GetPixel(1, 0), (0xFFu * 127 / 255) << 8) << "green background, half black";
  EXPECT_EQ(p.GetPixel(3, 0), 0x00FF00u) << "keyed pixel of the half layer";
  EXPECT_FALSE(list.GetFrame(0)->HasMask()) << "the masked layer is not the first visible one";
}

// When the first visible layer has alpha on, the frame takes that layer's mask. Its pixels are
// copied unchanged, so (1,1) keeps full red even though its mask value is 77.
TEST(QuibCompose, AlphaLayerFirstGivesTheFrameItsMask) {
  QuibLayerSpec first = Layer(test::SolidRows(2, 2, 24, 0x0000FF));
  first.alphaOn = true;
  first.mask = test::SolidRows(2, 2, 8, 77);
  QuibFileSpec spec;
  spec.frames = {Frame(2, 2, 24, {first})};
  TQuibFrameList list;
  Load(list, test::WriteQuib(spec));
  TQuibFrame& f = *list.GetFrame(0);
  ASSERT_TRUE(f.HasMask());
  EXPECT_EQ(f.GetPicture().GetMask()->GetPixel(1, 1), 77u);
  EXPECT_EQ(f.GetPicture().GetPixel(1, 1), 0x0000FFu) << "index 0 is copied, not drawn through the mask";

  // NotFillBG: a keyed first layer is copied over the background as it is.
  QuibLayerSpec keyed = Layer(test::SolidRows(2, 2, 24, 0x000080));
  keyed.transColor = 0x000080;
  spec.bgColor = 0xFFFFFF;
  spec.frames = {Frame(2, 2, 24, {keyed})};
  // Without NotFillBG, the keyed first layer lets the white background through. With NotFillBG,
  // the layer's own colour 0x000080 stays in the picture.
  for (bool notFill : {false, true}) {
    spec.notFillBG = notFill;
    Load(list, test::WriteQuib(spec));
    EXPECT_EQ(list.GetFrame(0)->GetPicture().GetPixel(0, 0), notFill ? 0x000080u : 0xFFFFFFu);
  }
}

// ---- post-processing and masks ----

TEST(QuibPostProcess, PaletteFramesBecome24BitsKeepingTheirKey) {
  // The frame's key, index 7, is either used at (3,0) or absent from the picture. The expectations
  // show both cases after post-processing.
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    auto rows = test::SolidRows(5, 2, 8, 1);
    if (present) rows[3] = 7;  // (3, 0)
    QuibFrameSpec f = Frame(5, 2, 8, {Layer(rows)});
    f.transColor = 7;
    f.palette.assign(256, RGBQUAD{0, 0, 0, 0});
    f.palette[1] = RGBQUAD{10, 20, 30, 0};
    f.palette[7] = RGBQUAD{0x11, 0x22, 0x33, 0};
    QuibFileSpec spec;
    spec.frames = {f};
    TQuibFrameList list;
    // Post-processing is on and layers are dropped, so only the frame picture is checked.
    Load(list, test::WriteQuib(spec), false, false, true);
    TQuibFrame& frame = *list.GetFrame(0);
    EXPECT_EQ(frame.GetPicture().GetBitCount(), 24);
    // When the key index occurs, TransColor becomes its 24-bit pixel 0x332211, from palette entry
    // 7 (blue 0x11, green 0x22, red 0x33). Otherwise it stays 7. TransRGB holds the same colour
    // with red in the low byte either way.
    EXPECT_EQ(frame.TransColor, present ? 0x332211 : 7);
    EXPECT_EQ(frame.TransRGB, 0x112233);
    ASSERT_TRUE(frame.HasMask());
    EXPECT_EQ(frame.GetPicture().GetMask()->GetPixel(3, 0), present ? 0u : 255u);
    EXPECT_EQ(frame.GetPicture().GetMask()->GetPixel(0, 0), 255u);
    // Palette entry 1 is {blue 10, green 20, red 30}, which becomes pixel 0x1E140A.
    EXPECT_EQ(frame.GetPicture().GetPixel(0, 0), 0x1E140Au);
  }
}

// Layer 0 is masked by its own key 5. Layer 1 has no key of its own, so the frame's key 9 masks
// it. Keyed pixels get mask 0.
TEST(QuibMasks, LayersBuildFromTheirKeyOrTheFrames) {
  QuibLayerSpec own = Layer(test::SolidRows(2, 1, 24, 5));
  own.transColor = 5;
  QuibLayerSpec fallback = Layer(test::SolidRows(2, 1, 24, 9));
  QuibFrameSpec f = Frame(2, 1, 24, {own, fallback});
  f.transColor = 9;
  QuibFileSpec spec;
  spec.frames = {f};
  TQuibFrameList list;
  Load(list, test::WriteQuib(spec), false, true);
  list.BuildMasks(true);
  TQuibFrame& frame = *list.GetFrame(0);
  EXPECT_EQ(frame.GetLayer(0)->GetPicture().GetMask()->GetPixel(0, 0), 0u);
  EXPECT_EQ(frame.GetLayer(1)->GetPicture().GetMask()->GetPixel(1, 0), 0u);
  // A key of -1 means none. Rebuilding without one gives a fully opaque mask of 255.
  frame.TransColor = -1;
  frame.GetLayer(1)->GetPicture().FreeMask();
  frame.GetLayer(1)->BuildMask(-1);
  EXPECT_EQ(frame.GetLayer(1)->GetPicture().GetMask()->GetPixel(1, 0), 255u);
}

// ---- trimming and copying out ----

TEST(QuibTrim, CropsToContentAndMovesTheRectangles) {
  // Everything but (2,1) and (3,3) carries the key. The content box is therefore Rect(2, 1, 4, 4),
  // with exclusive right and bottom, giving a 2x3 picture. Old (2,1) becomes (0,0), and old (3,3)
  // becomes (1,2).
  auto rows = test::SolidRows(6, 5, 24, 0xABCDEF);
  test::PutPixel(rows, 6, 24, 2, 1, 1);
  test::PutPixel(rows, 6, 24, 3, 3, 2);
  QuibFrameSpec f = Frame(6, 5, 24, {Layer(rows)});
  f.transColor = 0xABCDEF;
  f.rectsA = {Rect(0, 0, 3, 2), Rect(5, 4, 6, 5)};
  f.rectsB = {Rect(3, 3, 10, 10)};
  QuibFileSpec spec;
  spec.frames = {f};
  TQuibFrameList list;
  Load(list, test::WriteQuib(spec));
  TQuibFrame& frame = *list.GetFrame(0);
  TRect r;
  frame.TrimToContent(r);
  EXPECT_EQ(r, Rect(2, 1, 4, 4));
  EXPECT_EQ(frame.GetPicture().GetWidth(), 2);
  EXPECT_EQ(frame.GetPicture().GetPixel(0, 0), 1u);
  EXPECT_EQ(frame.GetPicture().GetPixel(1, 2), 2u);
  ASSERT_EQ(frame.RectsA.size(), 1u);
  // Rectangles move by (-2, -1) and are clipped to the new 2x3 picture. Rect(0,0,3,2) becomes
  // (-2,-1,1,1), clipped to (0,0,1,1). Rect(5,4,6,5) becomes (3,3,4,4), which lies outside and is
  // dropped. In RectsB, (3,3,10,10) becomes (1,2,8,9), clipped to (1,2,2,3).
  EXPECT_EQ(frame.RectsA[0], Rect(0, 0, 1, 1));
  ASSERT_EQ(frame.RectsB.size(), 1u);
  EXPECT_EQ(frame.RectsB[0], Rect(1, 2, 2, 3));

  // All transparent: one pixel is left.
  spec.frames[0].layers[0].pixels = test::SolidRows(6, 5, 24, 0xABCDEF);
  Load(list, test::WriteQuib(spec));
  list.GetFrame(0)->TrimToContent(r);
  EXPECT_EQ(r, Rect(0, 0, 1, 1));
  EXPECT_EQ(list.GetFrame(0)->GetPicture().GetWidth(), 1);

  // Content on every edge, or no key at all: nothing changes.
  spec.frames[0].layers[0].pixels = Pattern(6, 5, 24, 4);
  // The pattern reaches every edge with the key, and -1 gives no key at all. Either way the
  // rectangle is the whole 6x5 picture and both rectangles stay.
  for (int32_t key : {0xABCDEF, -1}) {
    spec.frames[0].transColor = key;
    Load(list, test::WriteQuib(spec));
    list.GetFrame(0)->TrimToContent(r);
    EXPECT_EQ(r, Rect(0, 0, 6, 5));
    EXPECT_EQ(list.GetFrame(0)->RectsA.size(), 2u);
  }
}

TEST(QuibCopy, PicturesAndMasksReachSurfacesOfAnyDepth) {
  struct Case {
    int32_t bits;
    uint32_t value;
    uint32_t expect32;
  };
  // 32-bit pictures lose their top byte: 0xFF123456 copies as 0x123456. An 8-bit index 2 is looked
  // up in the palette, whose entry 2 gives 0x332211.
  const Case cases[] = {{24, 0x123456, 0x123456}, {32, 0xFF123456, 0x123456}, {8, 2, 0x332211}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    QuibLayerSpec l = Layer(test::SolidRows(3, 2, c.bits, c.value));
    l.alphaOn = true;
    l.mask = test::SolidRows(3, 2, 8, 200);
    QuibFrameSpec f = Frame(3, 2, c.bits, {l});
    f.palette.assign(256, RGBQUAD{0, 0, 0, 0});
    f.palette[2] = RGBQUAD{0x11, 0x22, 0x33, 0};
    f.rectsA = {Rect(0, 0, 1, 1)};
    QuibFileSpec spec;
    spec.frames = {f};
    TQuibFrameList list;
    Load(list, test::WriteQuib(spec));
    // Each surface starts at 1x1 of the given depth. The copy resizes it to the frame's 3x2 but
    // keeps its depth, and carries the rectangle list along.
    for (int32_t depth : {32, 24}) {
      TDIBX surface;
      surface.SetSize(1, 1, depth);
      list.GetFrame(0)->CopyPictureTo(surface);
      EXPECT_EQ(surface.GetWidth(), 3);
      EXPECT_EQ(surface.GetBitCount(), depth);
      EXPECT_EQ(static_cast<uint32_t>(surface.GetPixel(2, 1)), c.expect32);
      EXPECT_EQ(surface.RectList.size(), 1u);
    }
    // The mask always comes out as 8 bits with the layer's value 200, whatever the picture depth.
    TDIBX mask;
    list.GetFrame(0)->CopyMaskTo(mask);
    EXPECT_EQ(mask.GetBitCount(), 8);
    EXPECT_EQ(mask.GetPixel(2, 1), 200);
  }
}

TEST(QuibLoad, SurfacesLoadTheFirstFrameAndNewerXmlFilesAreRefused) {
  QuibFileSpec spec;
  spec.frames = {Frame(3, 2, 24, {Layer(test::SolidRows(3, 2, 24, 0x102030))}),
                 Frame(3, 2, 24, {Layer(test::SolidRows(3, 2, 24, 0x405060))})};
  std::string file = test::WriteQuib(spec);
  TMemoryStream s;
  s.Write(file.data(), file.size());
  TDIBX surface;
  surface.SetSize(1, 1, 32);
  // A surface loaded from a multi-frame stream takes frame 0 (0x102030), not frame 1.
  surface.LoadFromStream(&s);
  EXPECT_EQ(surface.GetWidth(), 3);
  EXPECT_EQ(surface.GetPixel(1, 1), 0x102030);

  // With 32 zero bytes after the "QuibX300" magic, the file gives SQuibUnknownFormat. The stream
  // that holds only the 8-byte magic must throw EQuibError when a surface loads it.
  EXPECT_EQ(Message("QuibX300" + std::string(32, '\0')), SQuibUnknownFormat);
  TMemoryStream x;
  x.Write("QuibX300", 8);
  EXPECT_THROW(surface.LoadFromStream(&x), EQuibError);
}

TEST(QuibLoad, FrameIndexOutsideTheListRaisesItsMessage) {
  TQuibFrameList list;
  // On an empty list, both a negative index and index 0 lie outside and raise the same message.
  for (int32_t i : {-1, 0}) {
    try {
      list.GetFrame(i);
      FAIL();
    } catch (const EQuibError& e) {
      EXPECT_STREQ(e.what(), "Error:TQuibFrameList.GetFrame");
    }
  }
}

// ---- damage ----

TEST(QuibDamage, EveryTruncationRaises) {
  // Every prefix shorter than the whole file, down to zero bytes, must give a message, while the
  // whole file gives none. The 4x4 blocks on 9x5 pictures are partial at the edges. The repeated
  // layers and frames make the writer emit back-references, which are cut as well.
  for (int32_t version : {0, 102, 105}) {
    QuibFileSpec spec;
    spec.version = version;
    spec.blockWidth = 4;
    spec.blockHeight = 4;
    QuibLayerSpec l = Layer(Pattern(9, 5, 24, 2));
    l.mask = Pattern(9, 5, 8, 3);
    QuibFrameSpec f = Frame(9, 5, 24, {l, l});
    f.rectsA = {Rect(0, 0, 2, 2)};
    spec.frames = {f, f};
    std::string file = test::WriteQuib(spec);
    EXPECT_EQ(Message(file), "");
    for (size_t n = 0; n < file.size(); ++n)
      EXPECT_NE(Message(file.substr(0, n)), "") << "version " << version << " cut at " << n;
  }
}

// Patches the int32 at offset of a file written from spec.
std::string Patched(std::string file, size_t offset, int32_t value) {
  // Writes value little-endian over four bytes. offset + 4 must not exceed the file size.
  for (int k = 0; k < 4; ++k) file[offset + k] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * k));
  return file;
}

// A version 102 file is used, so no block tables or rectangle lists come between the fields
// located below.
TEST(QuibDamage, FieldsAreCheckedBeforeUse) {
  QuibFileSpec spec;
  spec.version = 102;
  spec.frames = {Frame(4, 3, 24, {Layer(Pattern(4, 3, 24, 1))})};
  const std::string file = test::WriteQuib(spec);
  // Offsets in a v102 file: magic 7, count 4, byte 1, colour 4; then the
  // frame: name 4+5, key 4, delay 4, disposal 1, skipped 4, layers 4,
  // width 4, height 4, bits 4; then the layer: 8, 1, 4, 4, 1, name 4+5, size.
  const size_t count = 7, frame = 16, layers = frame + 22, width = layers + 4, height = width + 4,
               bits = height + 4, layer = bits + 4, size = layer + 27;
  struct Case {
    size_t offset;
    int32_t value;
  };
  // Negative counts, sizes and dimensions, counts too large for the file, and bit counts outside
  // the depths used elsewhere in this file must all fail.
  const Case cases[] = {
      {count, -1},          {count, 1 << 30},     {layers, -1},        {layers, 1 << 28},
      {width, -4},          {height, -1},         {width, 1 << 30},    {height, 1 << 30},
      {bits, 0},            {bits, 2},            {bits, 7},           {bits, 15},
      {bits, 33},           {bits, -8},           {size, 0},           {size, -5},
      {size, 1 << 30},      {frame, 1 << 30},
  };
  for (const Case& c : cases) {
    std::string message = Message(Patched(file, c.offset, c.value));
    EXPECT_FALSE(message.empty()) << c.offset << " = " << c.value;
  }
  // These two damaged fields must give SQuibBroken itself, not just some message.
  EXPECT_EQ(Message(Patched(file, bits, 3)), SQuibBroken);
  EXPECT_EQ(Message(Patched(file, width, 1 << 30)), SQuibBroken);

  // Damaged zlib data raises the inflater's error.
  std::string bad = file;
  // size + 4 is the first byte of the layer's pixel data, right after its size field.
  bad[size + 4] ^= 0x55;
  EXPECT_NE(Message(bad), "");
}

TEST(QuibDamage, ZeroSizeFramesLoadWithoutPixels) {
  // Zero width, zero height or both, each at two versions. The picture stays empty and the key
  // never becomes a colour. Trimming and copying out must complete on such a frame.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    QuibFileSpec spec;
    for (int32_t version : {102, 105}) {
      spec.version = version;
      QuibFrameSpec f = Frame(w, h, 8, {Layer({})});
      f.transColor = 3;
      spec.frames = {f};
      TQuibFrameList list;
      Load(list, test::WriteQuib(spec), false, true, true);
      ASSERT_EQ(list.Count(), 1);
      EXPECT_TRUE(list.GetFrame(0)->GetPicture().GetEmpty());
      EXPECT_EQ(list.GetFrame(0)->TransRGB, -1);
      TRect r;
      list.GetFrame(0)->TrimToContent(r);
      TDIBX surface;
      list.GetFrame(0)->CopyPictureTo(surface);
    }
  }
}

// Block tables written by hand: 8x4 24-bit pictures in blocks of 4x4.
std::string BlockFile(const std::vector<std::pair<int32_t, int32_t>>& secondTable, bool secondMask,
                      int32_t secondBits = 24, int32_t secondWidth = 8, bool firstMask = true) {
  // Appends a little-endian int32.
  auto put = [](std::string& o, int32_t v) {
    for (int k = 0; k < 4; ++k) o.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  // Writes one frame with an empty name, key -1, delay 100, a zero byte, a skipped int and one
  // layer four rows high. A palette of 4 << bits bytes comes only for bits < 9: 1024 bytes at 8
  // bits. The layer then uses the 8, 1, 4, 4, 1 pattern, an empty name, sized pixel data and a
  // sized mask. Two zero int32s end the frame.
  auto frame = [&](std::string& o, int32_t bits, int32_t w, const std::string& data, const std::string* mask) {
    put(o, 0);
    put(o, -1);
    put(o, 100);
    o.push_back(0);
    put(o, 0);
    put(o, 1);
    put(o, w);
    put(o, 4);
    put(o, bits);
    if (bits < 9) o.append(4u << bits, '\0');
    o.append(8, '\0');
    o.push_back(1);
    put(o, -1);
    put(o, 255);
    o.push_back(0);
    put(o, 0);
    put(o, static_cast<int32_t>(data.size()));
    o += data;
    put(o, mask ? static_cast<int32_t>(mask->size()) : 0);
    if (mask) o += *mask;
    put(o, 0);
    put(o, 0);
  };
  // An entry of (-1, 0) marks a block whose bytes follow the table. A 4x4 block takes 4 rows of 4
  // * bits / 8 bytes: 48 bytes at 24 bits and 16 at 8 bits. An 8x4 picture has 2 blocks.
  auto stored = [&](int32_t blocks, int32_t bits) {
    std::string d;
    for (int i = 0; i < blocks; ++i) {
      put(d, -1);
      put(d, 0);
    }
    d.append(static_cast<size_t>(blocks) * 4 * (4 * bits / 8), '\x5A');
    return d;
  };
  // The 7-byte magic is followed by a header length of 40 and the header's own bytes: two frames,
  // compression type 1, 4x4 blocks.
  std::string o = "Quib105";
  put(o, 40);
  TQuibHeader h;
  h.Version = 105;
  h.Count = 2;
  h.CompType = 1;
  h.BlockWidth = 4;
  h.BlockHeight = 4;
  auto raw = h.ToBytes();
  o.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  std::string firstMaskData = stored(2, 8);
  frame(o, 24, 8, stored(2, 24), firstMask ? &firstMaskData : nullptr);
  std::string table;
  for (auto [a, b] : secondTable) {
    put(table, a);
    put(table, b);
  }
  // The second frame's mask uses the same table as its picture, so its mask blocks are looked up
  // in frame 0's mask.
  std::string secondMaskData = table;
  frame(o, secondBits, secondWidth, table, secondMask ? &secondMaskData : nullptr);
  return o;
}

TEST(QuibDamage, BlockReferencesStayInsideLoadedPictures) {
  // A valid table copies block 0 from frame 0, layer 0, then repeats its own block 0. The cases
  // below damage one part of this.
  EXPECT_EQ(Message(BlockFile({{0, 0}, {-2, 0}}, true)), "");
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> table;
    int32_t bits = 24, width = 8;
    // Each case expects SQuibBroken unless it names another message.
    std::string message = SQuibBroken;
  };
  const Case cases[] = {
      {{{-2, 2}, {-2, 0}}},                                   // block index past the table
      {{{-2, -1}, {-2, 0}}},                                  // negative block index
      {{{-3, 0}, {-2, 0}}},                                   // unknown entry kind
      {{{5, 0}, {-2, 0}}, 24, 8, SQuibFrameIndex},            // a frame not loaded
      {{{0, 1}, {-2, 0}}},                                    // a layer the frame lacks
      {{{0, 0}, {0, 0}}, 8},                                  // another bit count
      {{{0, 0}}, 24, 4},                                      // another size
  };
  for (const Case& c : cases) EXPECT_EQ(Message(BlockFile(c.table, false, c.bits, c.width)), c.message);

  // A mask block from a layer that has no mask reads through nothing.
  EXPECT_EQ(Message(BlockFile({{0, 0}, {-2, 0}}, true, 24, 8, false)), SQuibBroken);
}

// Without post-processing the reference resolves and the pixels match frame 0's 8-bit rows.
TEST(QuibDamage, BlockCopiesFromPostProcessedFramesNeedTheSameDepth) {
  // Frame 0 is 8 bits and is converted to 24 by post-processing; frame 1
  // refers to frame 0's layer in its 8-bit picture.
  QuibFileSpec spec;
  spec.compType = 1;
  spec.blockWidth = 4;
  spec.blockHeight = 4;
  auto rows = Pattern(8, 4, 8, 1);
  spec.frames = {Frame(8, 4, 8, {Layer(rows)}), Frame(8, 4, 8, {Layer(rows)})};
  std::string file = test::WriteQuib(spec);
  TQuibFrameList list;
  Load(list, file, false, true, false);
  ExpectPixels(list.GetFrame(1)->GetLayer(0)->GetPicture(), rows, 8, 4, 8);
  EXPECT_EQ(Message(file), SQuibBroken);  // with post-processing and layers kept
}

// A row of 32 pixels at 1 bit is 4 bytes. Blocks 4 to 31 would start past it, so the file must be
// refused.
TEST(QuibDamage, NarrowBlocksOfSmallDepthsStayInTheirRows) {
  // 1-bit picture 32 wide in blocks 1 wide: block k is placed at byte k,
  // past the 4-byte row.
  QuibFileSpec spec;
  spec.compType = 1;
  spec.blockWidth = 1;
  spec.blockHeight = 2;
  // Every block is stored rather than shared.
  spec.shareBlocks = false;
  spec.frames = {Frame(32, 2, 1, {Layer(test::SolidRows(32, 2, 1, 1))})};
  EXPECT_EQ(Message(test::WriteQuib(spec)), SQuibBroken);
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// 4000 * 4000 * 4 = 64,000,000 bytes of picture from under 100 bytes of file must be refused.
TEST(QuibDamage, PictureBytesFollowTheFileSize) {
  // A frame of 4000 x 4000 at 32 bits without layers: 64 MB for a file of
  // under 100 bytes.
  QuibFileSpec spec;
  spec.frames = {Frame(4000, 4000, 32, {})};
  EXPECT_EQ(Message(test::WriteQuib(spec)), SQuibBroken);
  // Twenty equal frames share every block: a small file of many pictures
  // is what the editor writes, and loads.
  spec.frames.clear();
  for (int i = 0; i < 20; ++i) spec.frames.push_back(Frame(320, 240, 24, {Layer(Pattern(320, 240, 24, 5))}));
  std::string file = test::WriteQuib(spec);
  // Twenty frames of 320x240 at 24 bits hold 4,608,000 picture bytes, yet the file is under
  // 9,216,000 / 64 = 144,000 bytes and must still load.
  EXPECT_LT(file.size() * 64, size_t{20} * 2 * 320 * 240 * 3);
  EXPECT_EQ(Message(file), "");
  // A caller's own limit holds whatever the file allows.
  TQuibFrameList list;
  // 4 << 20 is 4,194,304 bytes. At 230,400 bytes a picture, the twenty pictures already exceed it,
  // so the load throws.
  list.MaxPixelBytes = 4 << 20;
  EXPECT_THROW(Load(list, file), EQuibError);
}

}  // namespace
}  // namespace vesk
