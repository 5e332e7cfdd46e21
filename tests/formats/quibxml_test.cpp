// Layered animation images in the XML variant: the packed header, frames
// and layers from their elements, pixel blocks and JPEG pictures, the same
// pictures as the binary variant, and damaged files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "formats/kwxmls.h"
#include "formats/quibjpeg.h"
#include "formats/quibs.h"
#include "formats/quibxml.h"
#include "imaging/dib.h"
#include "platform/streams.h"
#include "support/deflate.h"
#include "support/formats_quibhelpers.h"
#include "support/jpegwriter.h"
#include "support/quibwriter.h"
#include "support/testing.h"

namespace vesk {
namespace {

using test::Frame;
using test::Layer;
using test::Message;
using test::QuibFileSpec;
using test::QuibFrameSpec;
using test::QuibLayerSpec;

// Photograph-like: smooth gradients with some texture, so JPEG has work.
std::vector<uint8_t> Photo(int32_t w, int32_t h, int32_t bits, uint32_t seed) {
  // The buffer is RowBytes for the depth times the height, and every pixel is set through
  // test::PutPixel, so rows and their padding follow the helper's layout.
  std::vector<uint8_t> rows(static_cast<size_t>(test::RowBytes(w, bits)) * h);
  // limit holds each value to the depth's range, for example 255 at 8 bits and 15 at 4 bits; at 32
  // bits the full word is kept, which also avoids shifting 1u by 32.
  uint32_t limit = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Red ramps across the width and green down the height, each over 0..255; std::max keeps a
      // picture one pixel wide or tall from dividing by zero. With w = 37, x = 36 and seed 3, red
      // is 255 + 3 = 258, and & 255 wraps it to 2.
      uint32_t r = (x * 255 / std::max(w - 1, 1) + seed) & 255, g = (y * 255 / std::max(h - 1, 1)) & 255;
      // The top eight bits of the product give a position- and seed-dependent texture, and & 63
      // keeps it in 0..63.
      uint32_t b = ((x * 7 + y * 13 + seed) * 2654435761u >> 24) & 63;
      // At 16 bits and over, the value is a red, green, blue triple with blue lifted into 96..159;
      // below 16 bits it is an index ramp. Both are then cut to the depth by limit.
      uint32_t v = bits >= 16 ? (r << 16 | g << 8 | (b + 96)) : (x * 3 + y * 5 + seed);
      test::PutPixel(rows, w, bits, x, y, v & limit);
    }
  return rows;
}

// Wraps bytes in a TBorrowedMemoryStream and hands keepLayers and postProcess to LoadFromStream,
// with false as its second argument.
void LoadAllFrames(TQuibFrameList& list, const std::string& bytes, bool keepLayers = false, bool postProcess = false) {
  TBorrowedMemoryStream s(bytes.data(), bytes.size());
  list.LoadFromStream(s, false, keepLayers, postProcess);
}

// Every byte of a picture's rows (and its mask's).
std::string PixelBytes(TDIB& p) {
  // Appends GetWidthBytes bytes of each row from the top, so two pictures compare equal only if
  // every stored row byte matches.
  std::string out;
  for (int32_t y = 0; y < p.GetHeight(); ++y)
    out.append(reinterpret_cast<const char*>(p.GetScanLineReadOnly(y)), static_cast<size_t>(p.GetWidthBytes()));
  return out;
}

// A count or depth mismatch stops the comparison at once, because pixel bytes at different depths
// cannot line up. Masks must be present in both lists or absent in both before their bytes are
// compared.
void ExpectSameFrames(TQuibFrameList& a, TQuibFrameList& b) {
  ASSERT_EQ(a.Count(), b.Count());
  for (int32_t i = 0; i < a.Count(); ++i) {
    TDIBSurface& pa = a.GetFrame(i)->GetPicture();
    TDIBSurface& pb = b.GetFrame(i)->GetPicture();
    ASSERT_EQ(pa.GetBitCount(), pb.GetBitCount()) << i;
    EXPECT_EQ(PixelBytes(pa), PixelBytes(pb)) << "frame " << i;
    ASSERT_EQ(pa.GetMask() != nullptr, pb.GetMask() != nullptr) << i;
    if (pa.GetMask()) {
      EXPECT_EQ(PixelBytes(*pa.GetMask()), PixelBytes(*pb.GetMask())) << "mask " << i;
    }
    // Delay and TransColor are compared as well, so header values must survive both readers, not
    // just the pixels.
    EXPECT_EQ(a.GetFrame(i)->Delay, b.GetFrame(i)->Delay);
    EXPECT_EQ(a.GetFrame(i)->TransColor, b.GetFrame(i)->TransColor);
  }
}

// An animation whose later frames share blocks with earlier ones.
QuibFileSpec Animation(int32_t w, int32_t h, int32_t bits, int32_t frames) {
  // This background is checked again as BGColor after the XML variant loads.
  QuibFileSpec spec;
  spec.bgColor = 0x204060;
  for (int32_t i = 0; i < frames; ++i) {
    // Every frame's top layer starts from the same photo with seed 3, so frames differ only where
    // it is changed below.
    auto sprite = Photo(w, h, bits, 3);
    for (int32_t y = 0; y < h / 3; ++y)
      for (int32_t x = 0; x < w / 4; ++x) test::PutPixel(sprite, w, bits, (x + i * 5) % w, y + h / 3, 0);
    // The top layer also takes a second, 8-bit photo whose seed is 40 plus the frame index, so
    // that part changes in every frame.
    QuibLayerSpec top = Layer(sprite, Photo(w, h, 8, 40u + static_cast<uint32_t>(i)));
    // Alpha alternates between frames, and transColor 0 equals the value written into the cleared
    // rectangle.
    top.alphaOn = i % 2 == 0;
    top.transColor = 0;
    // The bottom layer is the same seed-1 photo in every frame, so it can be shared with earlier
    // frames.
    QuibFrameSpec f = Frame(w, h, bits, {Layer(Photo(w, h, bits, 1)), top});
    f.delay = 50 + i;
    // The name holds & and <, so the XML writer must escape it. The first test reads it back
    // unescaped as "f&<0>".
    f.name = "f&<" + std::to_string(i) + ">";
    // Palette depths get a full table of 1 << bits entries. At 4 bits that is 16 entries, and
    // entry 5 is {15, 250, 5, 0}.
    if (bits <= 8)
      for (int32_t k = 0; k < (1 << bits); ++k)
        f.palette.push_back(RGBQUAD{static_cast<uint8_t>(k * 3), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k), 0});
    spec.frames.push_back(f);
  }
  return spec;
}

// ---- the same pictures as the binary variant ----

TEST(QuibXml, LosslessFilesGiveTheBinaryVariantsPictures) {
  // Each case sets the header version, the pixel depth, the picture size, the block size and the
  // compression type.
  struct Case {
    int32_t version, bits, w, h, bw, bh;
    uint8_t comp;
  };
  const Case cases[] = {
      {200, 24, 37, 21, 8, 8, 0}, {200, 24, 37, 21, 16, 5, 1}, {200, 32, 20, 9, 7, 4, 0},
      {200, 8, 30, 17, 8, 8, 1},  {200, 4, 24, 10, 8, 4, 0},   {200, 16, 11, 7, 0, 0, 0},
      {102, 24, 13, 6, 32, 32, 0}, {99, 8, 13, 6, 32, 32, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " bits " << c.bits << " block " << c.bw << "x" << c.bh
                                    << " comp " << int(c.comp));
    QuibFileSpec spec = Animation(c.w, c.h, c.bits, 4);
    spec.version = c.version;
    spec.blockWidth = c.bw;
    spec.blockHeight = c.bh;
    spec.compType = c.comp;
    // Stored rows are asked for only with compression type 1.
    spec.storedRows = c.comp == 1;
    QuibFileSpec binary = spec;
    // The binary twin uses version 105 for any case at 103 or above and otherwise at least 100. So
    // 200 becomes 105, 102 stays 102 and 99 becomes 100.
    binary.version = c.version >= 103 ? 105 : std::max(c.version, 100);
    binary.notFillBG = true;  // the XML header's default
    spec.notFillBG = true;
    // Each case loads once with layers dropped and once with layers kept.
    for (bool keep : {false, true}) {
      TQuibFrameList x, b;
      SCOPED_TRACE(keep);
      // Palette frames post-processed to 24 bits no longer lend their blocks.
      const bool post = keep && c.bits > 8;
      // The binary variant loads first and is the reference the XML variant must match.
      ASSERT_NO_THROW(LoadAllFrames(b, test::WriteQuib(binary), keep, post));
      ASSERT_NO_THROW(LoadAllFrames(x, test::WriteQuibX(spec), keep, post));
      // BGColor and the escaped frame name come only from the XML header, so they are checked
      // there directly.
      EXPECT_EQ(x.BGColor, 0x204060);
      EXPECT_EQ(x.GetFrame(0)->Name, "f&<0>");
      ExpectSameFrames(x, b);
    }
  }
}

// The sample film's sprite, kept in both variants, is one animation.
TEST(QuibXml, SampleFilmSpriteIsTheSameInBothVariants) {
  const std::string media = test::DataDir() + "/films/media/";
  for (bool keep : {false, true}) {
    TQuibFrameList x, b;
    LoadAllFrames(x, test::ReadFile(media + "xsprite-xml.qib"), keep, keep);
    LoadAllFrames(b, test::ReadFile(media + "xsprite-bin.qib"), keep, keep);
    // The sample holds three frames, and the count is asserted before comparing, so a short load
    // fails clearly.
    ASSERT_EQ(x.Count(), 3);
    ExpectSameFrames(x, b);
  }
}

TEST(QuibXml, HeaderAttributesAndDefaults) {
  // One 1 x 1 24-bit layer, stored rows (no blocks), no mask.
  std::string xml =
      "<Q CompType=\"1\" BlockWidth=\"0\" Count=\"1\" BGColor=\"255\"><Frame Delay=\"7\" Disposal=\"258\">"
      "<Layers Count=\"1\" Width=\"1\" Height=\"1\" Bpp=\"24\"><Layer/></Layers></Frame></Q>";
  // The data is a little-endian length of 4, then the row's blue, green and red bytes 11 22 33
  // padded with one zero, then a zero length for the absent mask.
  std::string data = std::string("\4\0\0\0", 4) + std::string("\x11\x22\x33\0", 4) + std::string(4, '\0');
  TQuibFrameList list;
  // The variant digits give version 200 here even though two of them are letters, as the Version
  // check below shows.
  LoadAllFrames(list, test::PackQuibX("QuibX2ab", xml, data), true);
  EXPECT_EQ(list.Version, 200);
  // With no attribute for it in the header, NotFillBG comes out as 1.
  EXPECT_EQ(list.NotFillBG, 1);
  EXPECT_EQ(list.BGColor, 255);
  ASSERT_EQ(list.Count(), 1);
  TQuibFrame& f = *list.GetFrame(0);
  EXPECT_EQ(f.Delay, 7);
  // Disposal 258 is 0x102 and reads back as 2, its low byte.
  EXPECT_EQ(f.Disposal, 2);
  // These are the values a bare Layer element and a Frame without TransColor take: TransColor -1,
  // Visible 1, Alpha 255 and AlphaOn off.
  EXPECT_EQ(f.TransColor, -1);
  TQuibLayer& l = *f.GetLayer(0);
  EXPECT_EQ(l.Visible, 1);
  EXPECT_EQ(l.Alpha, 255);
  EXPECT_EQ(l.AlphaOn, 0);
  // The stored bytes 11 22 33 are blue, green, red, so the pixel reads 0x332211.
  EXPECT_EQ(f.GetPicture().GetPixel(0, 0), 0x332211u);

  // "QuibX" with a non-digit variant reads as 0.
  EXPECT_EQ(Message(test::PackQuibX("QuibX.00", xml, data)), "");
  // Count 0 is an empty list.
  LoadAllFrames(list, test::PackQuibX("QuibX200", "<Q Count=\"0\"/>", ""));
  EXPECT_EQ(list.Count(), 0);
}

TEST(QuibXml, ColourTableTextIsBlueGreenRed) {
  // Four table entries of six hex digits each.
  std::string rgb = "0000FF" "00FF00" "FF0000" "123456";
  std::string xml = "<Q CompType=\"1\" BlockWidth=\"0\" Count=\"1\"><Frame><Layers Count=\"1\" Width=\"4\" Height=\"1\" "
                    "Bpp=\"2\"><RGB>" + rgb + "</RGB><Layer/></Layers></Frame></Q>";
  // Bpp 2 is no picture depth of ours.
  EXPECT_EQ(Message(test::PackQuibX("QuibX200", xml, "")), SQuibBroken);
  QuibFileSpec spec;
  spec.version = 200;
  // A 4 x 1 picture at 4 bits. 0x01 and 0x23 hold the indices 0, 1, 2, 3, high nibble first, and
  // the two zero bytes pad the row.
  QuibFrameSpec f = Frame(4, 1, 4, {Layer(std::vector<uint8_t>{0x01, 0x23, 0, 0})});
  // RGBQUAD fields run blue, green, red, reserved, so the first entry is blue 1, green 2, red 3.
  f.palette = {RGBQUAD{1, 2, 3, 0}, RGBQUAD{0x10, 0x20, 0x30, 0}, RGBQUAD{0xAA, 0xBB, 0xCC, 0}, RGBQUAD{4, 5, 6, 0}};
  spec.frames = {f};
  std::string header;
  // The last argument receives the XML text the writer produced, so its colour table can be
  // searched.
  std::string file = test::WriteQuibX(spec, "QuibX200", nullptr, &header);
  // Each entry is written in field order, blue first. The first entry gives 010203, and the
  // reserved byte is left out.
  EXPECT_NE(header.find("<RGB>010203102030AABBCC040506"), std::string::npos);
  TQuibFrameList list;
  // Post-processing turns the palette picture into 24 bits, so GetPixel returns colours rather
  // than indices.
  LoadAllFrames(list, file, true, true);  // post-processed: 24 bits
  TDIBSurface& p = list.GetFrame(0)->GetPicture();
  // Index 0 has red 3 in the high byte and blue 1 in the low byte, giving 0x030201.
  EXPECT_EQ(p.GetPixel(0, 0), 0x030201u);
  EXPECT_EQ(p.GetPixel(1, 0), 0x302010u);
  EXPECT_EQ(p.GetPixel(2, 0), 0xCCBBAAu);
  EXPECT_EQ(p.GetPixel(3, 0), 0x060504u);
}

// ---- block references ----

// n frames of two 4 x 4 24-bit layers in one block each; table[frame][layer]
// is that block's entry, stored blocks take colour 0x10 x frame + layer + 1.
std::string OneBlockFile(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& table, bool masks,
                         int32_t lastWidth = 4) {
  std::string xml = "<Quib CompType=\"1\" BlockWidth=\"4\" BlockHeight=\"4\" Count=\"" +
                    std::to_string(table.size()) + "\">";
  std::string data;
  // put appends v as four little-endian bytes.
  auto put = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) data.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  for (size_t f = 0; f < table.size(); ++f) {
    // Only the last frame may take another width, which the damaged-reference cases use for a size
    // mismatch.
    int32_t w = f + 1 == table.size() ? lastWidth : 4;
    xml += "<Frame><Layers Count=\"2\" Width=\"" + std::to_string(w) + "\" Height=\"4\" Bpp=\"24\">";
    for (size_t l = 0; l < 2; ++l) {
      xml += "<Layer TransColor=\"0\"/>";
      auto [a, b] = table[f][l];
      // With masks, each layer gets a colour block and then a mask block at 1 byte per pixel.
      // Without masks, a zero length follows the colour block instead.
      for (int pass = 0; pass < (masks ? 2 : 1); ++pass) {
        int32_t bpp = pass ? 1 : 3;
        std::string block;
        // The entry is a as four little-endian bytes (valid for a from -256 to 255), followed by
        // b. So -1 becomes FF FF FF FF and 0 becomes four zeros. In the tests a is a frame index
        // and b a layer index, with -1 meaning the block is stored.
        block.push_back(static_cast<char>(a & 255));
        block.append(std::string(3, static_cast<char>(a < 0 ? 255 : 0)));
        for (int k = 0; k < 4; ++k) block.push_back(static_cast<char>(static_cast<uint32_t>(b) >> (8 * k)));
        // Only a stored block carries pixels: w * bpp * 4 bytes of one value. For frame 3, layer 1
        // that is 0x30 + 1 + 1 = 0x32, and the mask pass adds 0x80.
        if (a == -1) block += std::string(static_cast<size_t>(w * bpp * 4), static_cast<char>(0x10 * f + l + 1 + pass * 0x80));
        // Every block is preceded by its byte length.
        put(static_cast<int32_t>(block.size()));
        data += block;
      }
      if (!masks) put(0);
    }
    xml += "</Layers></Frame>\r\n";
  }
  return test::PackQuibX("QuibX200", xml + "</Quib>", data);
}

TEST(QuibXml, BlocksCopyFromEarlierFramesLayersAndMasks) {
  // Entry (0, 1) in frame 3 copies layer 1 of frame 0, its mask in mask mode.
  std::vector<std::vector<std::pair<int32_t, int32_t>>> table = {
      {{-1, 0}, {-1, 0}}, {{-1, 0}, {0, 0}}, {{-1, 0}, {1, 1}}, {{0, 1}, {-1, 0}}};
  TQuibFrameList list;
  LoadAllFrames(list, OneBlockFile(table, true), true);
  ASSERT_EQ(list.Count(), 4);
  // (2, 3) lies inside the single 4 x 4 block, so it shows which block the layer ended up with.
  auto pixel = [&](int32_t f, int32_t l) { return list.GetFrame(f)->GetLayer(l)->GetPicture().GetPixel(2, 3); };
  auto mask = [&](int32_t f, int32_t l) { return list.GetFrame(f)->GetLayer(l)->GetPicture().GetMask()->GetPixel(2, 3); };
  // Frame 0, layer 1 was stored with colour 0x02 and mask 0x82, and frame 3, layer 0 copies both.
  EXPECT_EQ(pixel(3, 0), 0x020202u);
  EXPECT_EQ(mask(3, 0), 0x82u);
  // Entry (0, 0) in frame 1, layer 1 copies frame 0, layer 0, whose colour is 0x01.
  EXPECT_EQ(pixel(1, 1), 0x010101u);
  EXPECT_EQ(pixel(2, 1), 0x010101u);  // layer 1 of frame 1, itself a copy of layer 0 of frame 0
  // This block is stored in frame 3, layer 1 itself: 0x10 * 3 + 1 + 1 = 0x32.
  EXPECT_EQ(pixel(3, 1), 0x323232u);
}

TEST(QuibXml, DamagedBlockReferencesAreTheReadersError) {
  struct Case {
    std::vector<std::vector<std::pair<int32_t, int32_t>>> table;
    int32_t lastWidth;
    const char* message;
  };
  const Case cases[] = {
      {{{{-1, 0}, {1, 0}}}, 4, SQuibFrameIndex},                        // a later frame
      {{{{-1, 0}, {-1, 0}}, {{0, 2}, {-1, 0}}}, 4, SQuibBroken},        // a missing layer
      {{{{0, 1}, {-1, 0}}}, 4, SQuibBroken},                            // a layer not read yet
      {{{{-1, 0}, {-1, 0}}, {{0, 0}, {-1, 0}}}, 5, SQuibBroken},        // another size
      {{{{-1, 0}, {-1, 0}}, {{0, 0}, {-1, 0}}}, 4, ""},
      {{{{-1, 0}, {0, 0}}}, 4, ""},                                     // an earlier layer of this frame
      {{{{-1, 0}, {0, 1}}}, 4, ""},                                     // itself
      {{{{-1, 0}, {-3, 0}}}, 4, SQuibBroken},
      {{{{-1, 0}, {-2, 1}}}, 4, SQuibBroken},                           // past the table
  };
  // All these cases are written without masks; lastWidth changes only the final frame's width.
  for (const Case& c : cases) EXPECT_EQ(Message(OneBlockFile(c.table, false, c.lastWidth)), c.message);
}

// ---- JPEG pictures ----

// What libjpeg alone makes of a JPEG stream with its defaults.
std::string Reference(const std::string& jpeg, int32_t& bits) {
  TDIB dib;
  // The progress callback ignores its argument. The decoded depth is handed back through bits so
  // callers can check it too.
  DecodeJpegPicture(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), dib, [](int64_t) {});
  bits = dib.GetBitCount();
  return PixelBytes(dib);
}

TEST(QuibXml, JpegPicturesAndZlibMasks) {
  // Both depths run with palettes cleared, so the 8-bit frames carry no colour table.
  for (int32_t bits : {24, 8}) {
    SCOPED_TRACE(bits);
    QuibFileSpec spec = Animation(45, 29, bits, 3);
    spec.version = 200;
    // The test reads compression type 2 as JPEG pictures, matched below against a standalone
    // decode.
    spec.compType = 2;
    for (auto& f : spec.frames) {
      f.palette.clear();
      for (auto& l : f.layers) {
        // Transparency and alpha are switched off, and each frame is cut to one layer.
        l.transColor = -1;
        l.alphaOn = false;
      }
      f.layers.resize(1);
    }
    // Only frame 1 gets a mask, so frames with and without one are both exercised.
    spec.frames[1].layers[0].mask = Photo(45, 29, 8, 5);
    std::vector<std::string> data;
    TQuibFrameList list;
    // data receives each frame's JPEG stream, so data[1] is frame 1's.
    LoadAllFrames(list, test::WriteQuibX(spec, "QuibX200", &data), true);
    ASSERT_EQ(list.Count(), 3);
    TDIBSurface& layer = list.GetFrame(1)->GetLayer(0)->GetPicture();
    int32_t refBits;
    // The loaded layer must match libjpeg's own decode byte for byte and in depth.
    EXPECT_EQ(PixelBytes(layer), Reference(data[1], refBits));
    EXPECT_EQ(layer.GetBitCount(), refBits);
    ASSERT_NE(layer.GetMask(), nullptr);
    // The mask is compared 45 bytes per row, ignoring row padding. It must come back exactly even
    // though the picture itself is lossy.
    for (int32_t y = 0; y < 29; ++y)
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(layer.GetMask()->GetScanLineReadOnly(y)), 45),
                std::string(reinterpret_cast<const char*>(spec.frames[1].layers[0].mask.data()) + y * test::RowBytes(45, 8), 45));
  }
}

// A JPEG stream kept in the tree decodes to the same bytes natively and in
// the Windows builds (one libjpeg-turbo version everywhere).
TEST(QuibXml, JpegFixtureDecodesToTheSameBytesEverywhere) {
  std::string file = test::ReadFile(test::DataDir() + "/quib/photo-jpeg.qib");
  TQuibFrameList list;
  LoadAllFrames(list, file, true);
  ASSERT_EQ(list.Count(), 2);
  // crc32 is chained over both frames' pixel bytes, so one fixed number pins the decoded output.
  uLong crc = crc32(0, nullptr, 0);
  for (int32_t i = 0; i < 2; ++i) {
    std::string b = PixelBytes(list.GetFrame(i)->GetLayer(0)->GetPicture());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()));
  }
  EXPECT_EQ(crc, 478009376u);
}

TEST(QuibXml, JpegDataLibjpegRejectsIsTheReadersError) {
  QuibFileSpec spec = Animation(16, 16, 24, 1);
  spec.version = 200;
  spec.compType = 2;
  spec.frames[0].layers.resize(1);
  std::vector<std::string> data;
  std::string file = test::WriteQuibX(spec, "QuibX200", &data);
  // The JPEG stream is located inside the file so its bytes can be overwritten in place.
  size_t at = file.find(data[0]);
  ASSERT_NE(at, std::string::npos);
  // At offsets 0, 2 and a third of the way in, up to 12 bytes are overwritten with 0xFF - i. The
  // reader may load the result or report SQuibBroken, but must give no other message.
  for (size_t k : {size_t{0}, size_t{2}, data[0].size() / 3}) {
    std::string bad = file;
    for (size_t i = k; i < k + 12 && i < data[0].size(); ++i) bad[at + i] = static_cast<char>(0xFF - i);
    std::string m = Message(bad);
    EXPECT_TRUE(m == "" || m == SQuibBroken) << k << ": " << m;
  }
  std::string notJpeg = file;
  // Replacing the first byte makes the stream not start like JPEG at all.
  notJpeg[at] = 'x';
  EXPECT_EQ(Message(notJpeg), SQuibBroken);
  // A picture larger than the file could describe is refused before decoding.
  TQuibFrameList list;
  // 100 bytes is below the 16 x 16 x 3 = 768 bytes the picture needs, so loading throws
  // EQuibError.
  list.MaxPixelBytes = 100;
  TBorrowedMemoryStream s(file.data(), file.size());
  EXPECT_THROW(list.LoadFromStream(s, false, false, false), EQuibError);
}

// ---- the document ----

TEST(QuibXml, StructureErrors) {
  const std::string layers1 = "<Layers Count=\"1\" Width=\"1\" Height=\"1\" Bpp=\"24\">";
  // A 4-byte length, four bytes of row and a zero mask length: exactly enough data for one 1 x 1,
  // 24-bit layer.
  const std::string one = std::string("\4\0\0\0", 4) + std::string(4, 'a') + std::string(4, '\0');
  struct Case {
    std::string magic, xml, data;
    std::string message;
  };
  // Among these, Count 2 with only one Frame still loads, and so does an empty RGB element at 24
  // bits. A 30000 x 30000 picture at 32 bits would need 3.6e9 bytes and is refused as broken.
  const Case cases[] = {
      {"QuibX300", "<Q/>", "", SQuibUnknownFormat},
      {"QuibX9zz", "<Q/>", "", SQuibUnknownFormat},
      {"QuibX200", "<Q Count=\"1\"><Other/></Q>", "", SQuibBroken},
      {"QuibX200", "<Q Count=\"1\"/>", "", SQuibBroken},
      {"QuibX200", "<Q Count=\"2\" CompType=\"1\" BlockWidth=\"0\"><Frame>" + layers1 + "<Layer/></Layers></Frame></Q>",
       one, ""},
      {"QuibX200", "<Q Count=\"1\"><Frame><Layer/></Frame></Q>", "", SQuibNoLayers},
      {"QuibX200", "<Q Count=\"1\"><Frame><Layers Bpp=\"8\"><RGB>0000</RGB></Layers></Frame></Q>", "",
       SQuibNoColorTable},
      {"QuibX200", "<Q Count=\"1\"><Frame><Layers Bpp=\"1\"></Layers></Frame></Q>", "", SQuibNoColorTable},
      {"QuibX200", "<Q Count=\"1\"><Frame><Layers Bpp=\"1\"><RGB>zzzzzz000000</RGB></Layers></Frame></Q>", "",
       SQuibBroken},
      {"QuibX200", "<Q Count=\"1\"><Frame>" + layers1 + "</Layers></Frame></Q>", "", SQuibBroken},
      {"QuibX200", "<Q Count=\"1\" CompType=\"1\" BlockWidth=\"0\"><Frame>" + layers1 + "<RGB/><Layer/></Layers></Frame></Q>", one, ""},
      {"QuibX200", "<Q Count=\"1\" CompType=\"1\" BlockWidth=\"0\"><Frame><Layers Count=\"2\" Width=\"1\" Height=\"1\" Bpp=\"24\"><Layer/><X/><Layer/>"
       "</Layers></Frame></Q>", one + one, SQuibBroken},
      {"QuibX200", "<Q Count=\"1\"><Frame><Layers Width=\"-1\" Bpp=\"24\"/></Frame></Q>", "", SQuibBroken},
      {"QuibX200", "<Q Count=\"1\"><Frame><Layers Count=\"3\" Width=\"1\" Height=\"1\" Bpp=\"24\"><Layer/><Layer/>"
       "<Layer/></Layers></Frame></Q>", one, SQuibBroken},  // fewer bytes than the layers need
      {"QuibX200", "<Q Count=\"1\"><Frame><Layers Count=\"1\" Width=\"30000\" Height=\"30000\" Bpp=\"32\"><Layer/>"
       "</Layers></Frame></Q>", one, SQuibBroken},
  };
  // Each failure prints the case's XML.
  for (const Case& c : cases) EXPECT_EQ(Message(test::PackQuibX(c.magic, c.xml, c.data)), c.message) << c.xml;

  // 5000 nested, unclosed elements go past the XML parser's depth limit. That is reported as
  // SKwXmlTooDeep, not as a broken picture.
  std::string deep = "<Q Count=\"1\">";
  for (int i = 0; i < 5000; ++i) deep += "<F>";
  EXPECT_EQ(Message(test::PackQuibX("QuibX200", deep, "")), SKwXmlTooDeep);
}

TEST(QuibXml, PackedHeaderDamage) {
  // A file with zero frames is the baseline, and it must load with no message.
  std::string file = test::PackQuibX("QuibX200", "<Q Count=\"0\"/>", "");
  EXPECT_EQ(Message(file), "");
  // Length past the end, a negative length, a truncated or corrupt stream.
  std::string longer = file, negative = file;
  // Bytes 8 to 11 after the magic hold the packed length. Setting byte 8 to 100 claims more than
  // the file holds, and 0x80 in byte 11 sets its sign bit.
  longer[8] = 100;
  negative[11] = '\x80';
  EXPECT_EQ(Message(longer), SQuibBroken);
  EXPECT_EQ(Message(negative), SQuibBroken);
  // Every prefix from the full magic onward must report some error.
  for (size_t n = 8; n < file.size(); ++n) EXPECT_NE(Message(file.substr(0, n)), "") << n;
  std::string corrupt = file;
  // XOR with 0x55 flips bits at byte 13, past the length field.
  corrupt[13] ^= 0x55;
  EXPECT_NE(Message(corrupt), "");
}

TEST(QuibXml, EveryTruncationRaises) {
  QuibFileSpec spec = Animation(9, 7, 24, 2);
  spec.version = 200;
  std::string file = test::WriteQuibX(spec);
  ASSERT_EQ(Message(file), "");
  // Every third prefix length is tried, starting with the empty file.
  for (size_t n = 0; n < file.size(); n += 3) EXPECT_NE(Message(file.substr(0, n)), "") << n;
}

}  // namespace
}  // namespace vesk
