// PNG reader, writer and picture, checked against libpng where it is
// present (native builds) and against fixed files everywhere.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "formats/pngwriter.h"
#include "formats/rudedi.h"
#include "imaging/decoders.h"
#include "imaging/dib.h"
#include "platform/streams.h"

#ifdef VESK_TEST_LIBPNG
#include <png.h>
#endif

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// ------------------------------------------------ building PNG files by hand

void PutBE32(Bytes& b, uint32_t v) {
  // Appends v big-endian, most significant byte first. For example, 0x0102 gives 00 00 01 02.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Writes the length, type, data and a CRC over type plus data. A non-negative length replaces the
// declared length only, so damaged files can claim more bytes than follow while their CRC stays
// correct.
void AddChunk(Bytes& file, const char* type, const Bytes& data, int64_t length = -1) {
  PutBE32(file, static_cast<uint32_t>(length < 0 ? data.size() : length));
  Bytes td(type, type + 4);
  td.insert(td.end(), data.begin(), data.end());
  file.insert(file.end(), td.begin(), td.end());
  PutBE32(file, static_cast<uint32_t>(crc32(0, td.data(), static_cast<uInt>(td.size()))));
}

// Lays out width, height, depth, colour type, compression, filter and interlace, in that byte
// order. Interlace is the fifth parameter but the last byte.
Bytes Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0,
           uint8_t compression = 0, uint8_t filter = 0) {
  Bytes d;
  PutBE32(d, w);
  PutBE32(d, h);
  d.insert(d.end(), {depth, type, compression, filter, interlace});
  return d;
}

// Compresses into a buffer of compressBound size, then shrinks it to the length zlib reports back
// in n.
Bytes Deflate(const Bytes& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(n);
  return out;
}

Bytes Signature() { return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}; }

// A file of the given header, extra chunks before the data, and raw rows
// (filter byte included) deflated into one IDAT.
Bytes MakePng(const Bytes& ihdr, const std::vector<std::pair<const char*, Bytes>>& before,
              const Bytes& rawRows) {
  // Order is signature, IHDR, the extra chunks, one IDAT and IEND.
  Bytes f = Signature();
  AddChunk(f, "IHDR", ihdr);
  for (auto& [t, d] : before) AddChunk(f, t, d);
  AddChunk(f, "IDAT", Deflate(rawRows));
  AddChunk(f, "IEND", {});
  return f;
}

// The reader is kept because tests query it after decoding. The reader's AlphaBitmap points at
// alpha, so the whole struct lives on the heap and alpha keeps its address when Decode returns.
struct Decoded {
  std::unique_ptr<TRUDEDIReadStream> reader;
  TDIB image;
  TDIB alpha;
};

std::unique_ptr<Decoded> Decode(const Bytes& file, bool withAlpha = true) {
  auto d = std::make_unique<Decoded>();
  d->reader = std::make_unique<TRUDEDIReadStream>();
  if (withAlpha) d->reader->AlphaBitmap = &d->alpha;
  TBorrowedMemoryStream s(file.data(), file.size());
  d->reader->LoadFromStream(&d->image, s, 0);
  return d;
}

// Returns the ERUDEDI message, or "(no error)" when decoding succeeds, so that a mismatch shows
// readably in EXPECT_EQ. Other exception types pass through.
std::string DecodeError(const Bytes& file) {
  try {
    Decode(file);
  } catch (const ERUDEDI& e) {
    return e.Message();
  }
  return "(no error)";
}

TEST(PngReader, MalformedHeadersRaiseTheirMessages) {
  // One filter byte and one sample, enough for 1 x 1 8-bit grey. Every case here fails at its
  // header, before the data matters.
  Bytes row = {0, 0};
  struct Case {
    Bytes ihdr;
    const char* message;
  } cases[] = {
      {Ihdr(1, 1, 8, 1), "Read Header(PNG): Error ColorType"},
      {Ihdr(1, 1, 8, 5), "Read Header(PNG): Error ColorType"},
      {Ihdr(1, 1, 8, 7), "Read Header(PNG): Error ColorType"},
      {Ihdr(1, 1, 8, 0, 0, 2), "Read Header(PNG): not support Compression"},
      {Ihdr(1, 1, 8, 0, 0, 0, 2), "Read Header(PNG): not supprt Filter"},
      {Ihdr(1, 1, 8, 0, 2), "Read Header(PNG): not interlace type"},
      {Ihdr(1, 1, 3, 0), "Read Header(PNG): Error Bitdepth"},
      {Ihdr(1, 1, 4, 4), "Read Header(PNG): not Use AlphaChannel"},
      {Ihdr(1, 1, 4, 2), "Read Header(PNG): Error BitDepth"},
      {Ihdr(1, 1, 16, 3), "Read Header(PNG): Error BitDepth"},
  };
  // Each message is compared verbatim as the reader raises it.
  for (auto& c : cases) EXPECT_EQ(DecodeError(MakePng(c.ihdr, {}, row)), c.message);

  // A second IHDR straight after the first. No image data is needed because the error comes at the
  // second header.
  Bytes two = Signature();
  AddChunk(two, "IHDR", Ihdr(1, 1, 8, 0));
  AddChunk(two, "IHDR", Ihdr(1, 1, 8, 0));
  EXPECT_EQ(DecodeError(two), "Read Header(PNG): appear two IHDR");
  Bytes notPng = MakePng(Ihdr(1, 1, 8, 0), {}, row);
  // Changing the second signature byte must fail the signature check before any chunk is read.
  notPng[1] = 'Q';
  EXPECT_EQ(DecodeError(notPng), "PNG LoadStream: Not PNG Format");
  // A filter type above 4 fails the row.
  EXPECT_EQ(DecodeError(MakePng(Ihdr(1, 1, 8, 0), {}, {5, 0})), "Read Image (PNG): Read Error");
}

TEST(PngReader, DamagedInputIsAnErrorNeverAHang) {
  const char* kRead = "Read Image (PNG): Read Error";
  // Two rows, each a filter byte 0 followed by two grey samples.
  Bytes rows = {0, 1, 2, 0, 3, 4};  // 2 x 2 grey
  // IDAT before IHDR.
  Bytes f = Signature();
  // Image data that arrives before any header must fail rather than be decoded with no size.
  AddChunk(f, "IDAT", Deflate(rows));
  AddChunk(f, "IHDR", Ihdr(2, 2, 8, 0));
  EXPECT_EQ(DecodeError(f), kRead);
  // A chunk length of 2^31 or more.
  f = Signature();
  AddChunk(f, "IHDR", Ihdr(2, 2, 8, 0));
  // The chunk declares 0x80000000 bytes, but only 3 follow.
  AddChunk(f, "abCd", {1, 2, 3}, 0x80000000LL);
  EXPECT_EQ(DecodeError(f), kRead);
  // ... also where the image data goes on in a further chunk.
  f = Signature();
  AddChunk(f, "IHDR", Ihdr(2, 2, 8, 0));
  Bytes whole = Deflate(rows);
  AddChunk(f, "IDAT", Bytes(whole.begin(), whole.begin() + 2));
  // The data has already started in the first IDAT, and the second IDAT claims 0xFFFFFFF0 bytes.
  AddChunk(f, "IDAT", Bytes(whole.begin() + 2, whole.end()), 0xFFFFFFF0LL);
  EXPECT_EQ(DecodeError(f), kRead);
  // Width or height 0, and rows too large for the picture's size field.
  EXPECT_EQ(DecodeError(MakePng(Ihdr(0, 2, 8, 0), {}, rows)), kRead);
  EXPECT_EQ(DecodeError(MakePng(Ihdr(2, 0, 8, 0), {}, rows)), kRead);
  // At 16-bit RGBA a pixel takes 8 bytes, so one row of 0x7FFFFFFF pixels needs about 16 GiB.
  EXPECT_EQ(DecodeError(MakePng(Ihdr(0x7FFFFFFF, 0x7FFFFFFF, 16, 6), {}, rows)), kRead);
  // This width does not fit a signed 32-bit value.
  EXPECT_EQ(DecodeError(MakePng(Ihdr(0xFFFFFFFF, 2, 8, 0), {}, rows)), kRead);
  // The zlib stream ends before the rows are full: with IEND behind it, and
  // with bytes behind the stream's end inside the same chunk.
  Bytes shortRows(rows.begin(), rows.begin() + 3);
  EXPECT_EQ(DecodeError(MakePng(Ihdr(2, 2, 8, 0), {}, shortRows)), kRead);
  f = Signature();
  AddChunk(f, "IHDR", Ihdr(2, 2, 8, 0));
  Bytes z = Deflate(shortRows);
  // Forty bytes follow the end of the zlib stream in the same chunk. They must not be taken as
  // more rows.
  z.insert(z.end(), 40, 0x55);
  AddChunk(f, "IDAT", z);
  AddChunk(f, "IEND", {});
  EXPECT_EQ(DecodeError(f), kRead);
  // Damaged zlib data.
  z = Deflate(rows);
  // Changes the zlib header's first byte so that its compression method is no longer deflate.
  z[0] = 0x10;
  f = Signature();
  AddChunk(f, "IHDR", Ihdr(2, 2, 8, 0));
  AddChunk(f, "IDAT", z);
  EXPECT_EQ(DecodeError(f), kRead);
  // A file cut inside the image data.
  f = MakePng(Ihdr(64, 64, 8, 2), {}, Bytes(64 * (64 * 3 + 1), 0));
  f.resize(f.size() - 20);
  EXPECT_EQ(DecodeError(f), kRead);
}

// zlib's Adler-32 check is compared when the trailer is already in the input
// that fills the last row: a wrong one fails that row. A trailer in a later
// chunk than the rows' data is never read, so a wrong one there decodes.
TEST(PngReader, WrongZlibCheckFailsTheRowThatReachesIt) {
  // Smooth rows compress to little and noise hardly compresses, so the last row's input and the
  // trailer fall differently in the stream.
  Bytes smooth, noise;
  std::mt19937 rng(3);
  for (int y = 0; y < 64; ++y) {
    smooth.push_back(0);
    noise.push_back(0);
    for (int i = 0; i < 64 * 3; ++i) {
      smooth.push_back(uint8_t(i + y));
      noise.push_back(uint8_t(rng()));
    }
  }
  const struct {
    const char* name;
    Bytes ihdr, rows;
  } pictures[] = {
      {"2 x 2 grey", Ihdr(2, 2, 8, 0), {0, 1, 2, 1, 3, 4}},
      {"1 x 1 RGB interlaced", Ihdr(1, 1, 8, 2, 1), {0, 10, 20, 30}},
      {"64 x 64 RGB, smooth", Ihdr(64, 64, 8, 2), smooth},
      {"64 x 64 RGB, noise", Ihdr(64, 64, 8, 2), noise},
  };
  // One IDAT, or two with the last `apart` bytes of the trailer in the second.
  auto file = [](const Bytes& ihdr, Bytes z, bool wrongCheck, size_t apart) {
    // The stream's last byte belongs to its Adler-32 trailer, so flipping its low bit makes the
    // check wrong.
    if (wrongCheck) z.back() ^= 1;
    // Moves the last `apart` bytes into a second IDAT. With apart 4 the whole trailer moves, with
    // 2 half of it moves, and with 0 the if below writes no second chunk.
    const size_t split = z.size() - apart;
    Bytes f = Signature();
    AddChunk(f, "IHDR", ihdr);
    AddChunk(f, "IDAT", Bytes(z.begin(), z.begin() + static_cast<ptrdiff_t>(split)));
    if (split < z.size()) AddChunk(f, "IDAT", Bytes(z.begin() + static_cast<ptrdiff_t>(split), z.end()));
    AddChunk(f, "IEND", {});
    return f;
  };
  auto pixels = [](TDIB& image) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
      for (int32_t x = 0; x < image.GetWidth(); ++x) out.push_back(image.GetPixel(x, y));
    return out;
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    const Bytes z = Deflate(p.rows);
    // The intact file's pixels are the reference for the later decodes.
    auto right = Decode(file(p.ihdr, z, false, 0));
    ASSERT_FALSE(right->image.GetEmpty());
    const std::vector<uint32_t> want = pixels(right->image);
    // The wrong check sits in the same chunk as the rows, so decoding fails.
    EXPECT_EQ(DecodeError(file(p.ihdr, z, true, 0)), "Read Image (PNG): Read Error");
    // The trailer, or its second half, behind the rows' chunk.
    for (size_t at : {size_t{4}, size_t{2}}) {
      SCOPED_TRACE(at);
      // The wrong check sits only in a later chunk, and the decode still matches the reference
      // pixels.
      auto d = Decode(file(p.ihdr, z, true, at));
      EXPECT_EQ(pixels(d->image), want);
    }
  }
}

// A file stream stand-in that counts the bytes read from it.
class CountingStream : public TStream {
 public:
  // Keeps a reference, so b_ must outlive the stream. In the test, f is declared before s.
  explicit CountingStream(const Bytes& b) : b_(b) {}
  size_t Read(void* buffer, size_t count) override {
    // Clamps the count to the bytes left. A position past the end, which Seek allows, reads 0
    // bytes.
    size_t n = std::min(count, b_.size() - std::min(pos_, b_.size()));
    std::memcpy(buffer, b_.data() + pos_, n);
    pos_ += n;
    read_ += n;
    return n;
  }
  size_t Write(const void*, size_t) override { return 0; }
  // The base is 0, the current position or the size, according to origin. The result is not
  // bounded.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? int64_t(pos_) : int64_t(b_.size());
    pos_ = size_t(base + offset);
    return int64_t(pos_);
  }
  // Counts only bytes delivered through Read. Bytes passed over by Seek are not counted, which is
  // how the test tells skipping from inflating.
  size_t BytesRead() const { return read_; }

 private:
  const Bytes& b_;
  size_t pos_ = 0, read_ = 0;
};

TEST(PngReader, InflatesNoMoreThanThePictureHolds) {
  // A 2 x 2 grey picture whose zlib stream goes on for megabytes behind its
  // rows: the rows decode and the rest is skipped, not inflated.
  Bytes raw = {0, 10, 20, 0, 30, 40};
  std::mt19937 rng(5);
  // 2 << 20 bytes, that is 2 MiB, of random data that hardly compresses, so the zlib stream runs
  // on for about that long after the rows.
  for (int i = 0; i < (2 << 20); ++i) raw.push_back(uint8_t(rng()));
  Bytes z = Deflate(raw);
  Bytes f = Signature();
  AddChunk(f, "IHDR", Ihdr(2, 2, 8, 0));
  AddChunk(f, "IDAT", z);
  AddChunk(f, "IEND", {});
  CountingStream s(f);
  TRUDEDIReadStream r;
  TDIB img;
  r.LoadFromStream(&img, s, 0);
  // Pixel (1, 1) is the second sample of the second row: 40.
  EXPECT_EQ(img.GetPixel(1, 1), 40u);
  // Reading under 256 KiB while the position ends at the file's end shows that the rest was passed
  // over with Seek.
  EXPECT_LT(s.BytesRead(), size_t(256 << 10));
  EXPECT_EQ(s.GetPosition(), int64_t(f.size()));
}

// A header naming a picture past the budget is damage, refused before the
// picture is made; one at the budget is made, then read as far as its data.
TEST(PngReader, PicturesPastTheBudgetAreRefusedBeforeTheyAreMade) {
  // 8192 x 4096 = 33,554,432 RGBA pixels is made. One row more, at 8192 x 4097, is refused, as are
  // both larger sizes.
  struct Case {
    uint32_t w, h;
    bool made;
  } cases[] = {{16384, 16384, false}, {55040, 63232, false}, {8192, 4097, false}, {8192, 4096, true}};
  for (const Case& c : cases) {
    // A filter byte and four samples, far short of any case, so even a picture that is made fails
    // with its data.
    const Bytes f = MakePng(Ihdr(c.w, c.h, 8, 6), {}, {0, 1, 2, 3, 4});
    TBorrowedMemoryStream s(f.data(), f.size());
    TRUDEDIReadStream r;
    TDIB img;
    EXPECT_THROW(r.LoadFromStream(&img, s, 0), ERUDEDI) << c.w << " x " << c.h;
    // Only the refused cases leave the picture empty.
    EXPECT_EQ(img.GetEmpty(), !c.made) << c.w << " x " << c.h;
  }
}

TEST(PngReader, FileEndingBeforeTheImageLoadsNothingWithoutError) {
  Bytes f = Signature();
  AddChunk(f, "IHDR", Ihdr(2, 2, 8, 0));
  // Cutting two bytes off the IHDR's CRC ends the file before any image data. The result is an
  // empty picture and EndOfData, not an exception.
  f.resize(f.size() - 2);
  auto d = Decode(f);
  EXPECT_TRUE(d->image.GetEmpty());
  EXPECT_TRUE(d->reader->EndOfData());
}

TEST(PngReader, GreyTwoBitWidensToFourBitsWithGreyPalette) {
  // 5 pixels: 0 1 2 3 2.
  Bytes rows = {0, 0b00011011, 0b10000000};
  auto d = Decode(MakePng(Ihdr(5, 1, 2, 0), {}, rows));
  ASSERT_EQ(d->image.GetBitCount(), 4);
  const uint8_t want[5] = {0, 1, 2, 3, 2};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(d->image.GetPixel(x, 0), want[x]);
  // The greys are value * 255 / 3, so 1 gives 85, 2 gives 170 and 3 gives 255.
  EXPECT_EQ(d->image.ColorTable()[1].rgbRed, 85);
  EXPECT_EQ(d->image.ColorTable()[2].rgbGreen, 170);
  EXPECT_EQ(d->image.ColorTable()[3].rgbBlue, 255);
  // BitDepth reports the file's 2 bits, not the widened 4.
  EXPECT_EQ(d->reader->BitDepth(), 2);
}

TEST(PngReader, LowDepthGreyTransparencyMatchesThePaletteGreys) {
  // 1-bit grey with tRNS 1 (white) and bKGD 0: the transparent colour is the
  // white of the palette, not 0x010101.
  auto d = Decode(MakePng(Ihdr(8, 1, 1, 0), {{"tRNS", {0, 1}}, {"bKGD", {0, 0}}}, {0, 0x0F}));
  EXPECT_EQ(d->reader->TransparentColor(), 0xFFFFFF);
  EXPECT_EQ(d->reader->BackgroundColor(), 0);
  EXPECT_TRUE(d->reader->TargetTransparent());
  auto d4 = Decode(MakePng(Ihdr(2, 1, 4, 0), {{"tRNS", {0, 3}}}, {0, 0x3A}));
  // Grey 3 at 4 bits scales to 3 * 255 / 15 = 51 = 0x33.
  EXPECT_EQ(d4->reader->TransparentColor(), 0x333333);  // 3 x 17
  // A value beyond the depth matches nothing.
  auto dx = Decode(MakePng(Ihdr(2, 1, 2, 0), {{"tRNS", {0, 9}}}, {0, 0}));
  EXPECT_EQ(dx->reader->TransparentColor(), -1);
  // A grey key in a header of an unknown depth is no key (the depth itself
  // is refused with the image data).
  Bytes f = Signature();
  // Without image data the depth-0 header raises nothing, yet the key is still dropped.
  AddChunk(f, "IHDR", Ihdr(1, 1, 0, 0));
  AddChunk(f, "tRNS", {0, 0});
  AddChunk(f, "bKGD", {0, 0});
  EXPECT_EQ(Decode(f)->reader->TransparentColor(), -1);
  EXPECT_EQ(DecodeError(MakePng(Ihdr(1, 1, 0, 0), {{"tRNS", {0, 0}}}, {0, 0})),
            "Read Header(PNG): Error Bitdepth");
}

TEST(PngReader, SixteenBitRgbaKeepsHighBytesAndInvertedAlpha) {
  // R 0x1234, G 0x5678, B 0x9ABC and A 0x4001. The pixel takes the high bytes, and alpha is 255
  // minus the high byte 0x40.
  Bytes rows = {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x40, 0x01};
  auto d = Decode(MakePng(Ihdr(1, 1, 16, 6), {}, rows));
  ASSERT_EQ(d->image.GetBitCount(), 24);
  EXPECT_EQ(d->image.GetPixel(0, 0), 0x12569Au);  // R high, G high, B high
  EXPECT_TRUE(d->reader->HasAlpha());
  ASSERT_EQ(d->alpha.GetBitCount(), 8);
  EXPECT_EQ(d->alpha.GetPixel(0, 0), 255u - 0x40);
  // 48 is three 16-bit colour channels. Alpha is not counted.
  EXPECT_EQ(d->reader->BitDepth(), 48);
}

TEST(PngReader, PaletteTransparencyGivesAColourOrAMask) {
  // Four entries: black, red, green and blue.
  Bytes plte = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  Bytes rows = {0, 0x01, 0x23};  // 4-bit: 0 1 2 3
  // Only entry 2 is 0 and the others are 255, so a palette-index key results with no mask.
  auto single = Decode(MakePng(Ihdr(4, 1, 4, 3), {{"PLTE", plte}, {"tRNS", {255, 255, 0}}}, rows));
  EXPECT_EQ(single->reader->TransparentColor(), kPaletteIndexFlag | 2);
  EXPECT_TRUE(single->reader->TargetTransparent());
  EXPECT_FALSE(single->reader->HasAlpha());
  // A partial value gives a mask, stored inverted: 255 - 255 = 0 and 255 - 128 = 127. Entries past
  // the table count as 255 and give 0.
  auto partial = Decode(MakePng(Ihdr(4, 1, 4, 3), {{"PLTE", plte}, {"tRNS", {255, 128}}}, rows));
  EXPECT_EQ(partial->reader->TransparentColor(), -1);
  ASSERT_TRUE(partial->reader->HasAlpha());
  // The short table leaves entries 2 and 3 opaque.
  const uint32_t want[4] = {0, 127, 0, 0};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(partial->alpha.GetPixel(x, 0), want[x]);
  // Two zero entries are not a single key, so a mask results. Pixel 1 gets 255 - 0 = 255.
  auto twoZeros = Decode(MakePng(Ihdr(4, 1, 4, 3), {{"PLTE", plte}, {"tRNS", {0, 0}}}, rows));
  EXPECT_EQ(twoZeros->reader->TransparentColor(), -1);
  EXPECT_EQ(twoZeros->alpha.GetPixel(1, 0), 255u);
}

TEST(PngReader, CommentsChunksAndSplitData) {
  Bytes rows;
  // Three rows whose samples are x + y.
  for (int y = 0; y < 3; ++y) rows.insert(rows.end(), {0, uint8_t(y), uint8_t(y + 1), uint8_t(y + 2)});
  auto text = [](const std::string& k, const std::string& v) {
    // A tEXt body is the keyword, a NUL byte and the text.
    std::string s = k + '\0' + v;
    return Bytes(s.begin(), s.end());
  };
  Bytes z = Deflate(rows);
  Bytes f = Signature();
  AddChunk(f, "IHDR", Ihdr(3, 3, 8, 0));
  AddChunk(f, "tEXt", text("Comment", "a"));
  AddChunk(f, "tEXt", text("Title", "x"));
  AddChunk(f, "tEXt", text("Comment", "b"));
  AddChunk(f, "gAMA", {0, 0, 0xB1, 0x8F});
  AddChunk(f, "pHYs", {0, 0, 0x0B, 0x12, 0, 0, 0x0B, 0x12, 1});
  // One byte per IDAT, empty IDATs and an unknown chunk after the data.
  for (size_t i = 0; i < z.size(); ++i) {
    AddChunk(f, "IDAT", {z[i]});
    if (i == 2) AddChunk(f, "IDAT", {});
  }
  AddChunk(f, "zzZz", {1, 2, 3});
  AddChunk(f, "IEND", {});
  auto d = Decode(f);
  // Only the "Comment" texts are gathered, joined as shown. The "Title" text is left out.
  EXPECT_EQ(d->reader->Text(), "a\r\n\r\nb\r\n");
  // 0xB18F = 45455, divided by 100000.
  EXPECT_DOUBLE_EQ(d->reader->Gamma(), 0.45455);
  // 0x0B12 = 2834, with unit byte 1.
  EXPECT_EQ(d->reader->PixelsPerUnitX(), 2834);
  EXPECT_EQ(d->reader->PhysUnit(), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(d->image.GetPixel(x, y), uint32_t(x + y));
  // Without the signature check the chunk loop starts at the first byte.
  Bytes bare(f.begin() + 8, f.end());
  TRUDEDIReadStream r;
  r.CheckSignature = false;
  TDIB img;
  TBorrowedMemoryStream s(bare.data(), bare.size());
  r.LoadFromStream(&img, s, 0);
  EXPECT_EQ(img.GetPixel(2, 2), 4u);
}

TEST(PngReader, InterlacedOnePixelDecodesFromTheFirstPass) {
  // A 1 x 1 picture's only pixel lies in the first interlace pass. RGB 10, 20, 30 gives 0x0A141E.
  auto d = Decode(MakePng(Ihdr(1, 1, 8, 2, 1), {}, {0, 10, 20, 30}));
  EXPECT_EQ(d->image.GetPixel(0, 0), 0x0A141Eu);
}

TEST(PngReader, PrivateChunkEnablesGreyIndexAndKeyRequest) {
  Bytes kw = {'H', 'O', 'X', '3', 1, 1, 0, 0};
  Bytes plte = {1, 2, 3, 4, 5, 6};
  // Grey plus alpha, 2 x 1. Pixel 0 is grey 1 with alpha 0, and pixel 1 is grey 0 with alpha 255.
  // The PLTE has two entries, (1, 2, 3) and (4, 5, 6).
  Bytes f = MakePng(Ihdr(2, 1, 8, 4), {{"kwNG", kw}, {"PLTE", plte}}, {0, 1, 0, 0, 255});
  TRUDEDIReadStream r;
  r.AcceptGreyIndex = true;
  r.KeyText = "k";
  std::string asked;
  // The callback receives KeyText and replaces it. The row callback must then see the replacement.
  r.OnKeyRequest = [&](void*, std::string& key) { asked = key; key = "key2"; };
  int rowsSeen = 0;
  r.OnDecodeRow = [&](void*, uint8_t*, const std::string& key, int32_t, int32_t len) {
    EXPECT_EQ(key, "key2");
    // A row of 2 pixels with 2 bytes each is 4 bytes.
    EXPECT_EQ(len, 4);
    ++rowsSeen;
  };
  TDIB img, alpha;
  r.AlphaBitmap = &alpha;
  TBorrowedMemoryStream s(f.data(), f.size());
  r.LoadFromStream(&img, s, 0);
  EXPECT_EQ(asked, "k");
  EXPECT_EQ(rowsSeen, 1);
  EXPECT_TRUE(r.GreyIndexMode());
  EXPECT_EQ(img.ColorTable()[1].rgbRed, 4);  // the file's palette, not greys
  EXPECT_EQ(img.GetPixel(0, 0), 1u);
  // Alpha is stored inverted: 255 - 0 = 255 and 255 - 255 = 0.
  EXPECT_EQ(alpha.GetPixel(0, 0), 255u);
  EXPECT_EQ(alpha.GetPixel(1, 0), 0u);
}

// ------------------------------------------------------------------ writer

Bytes Encode(TDIB& image, TDIB* alpha = nullptr,
             const std::function<void(TRUDEDIWriteStream&)>& setup = nullptr) {
  // With UseCurrentTime off, no tIME comes from the clock, so the output depends only on the
  // input. Setup runs after these defaults and can override them.
  TRUDEDIWriteStream w;
  w.UseCurrentTime = 0;
  w.AlphaBitmap = alpha;
  if (setup) setup(w);
  TMemoryStream m;
  w.SaveToStream(image, m);
  return Bytes(m.Memory(), m.Memory() + m.GetSize());
}

struct Chunk {
  std::string type;
  Bytes data;
};

// Starts after the 8-byte signature. Each chunk is 12 bytes plus its data, and the walk stops when
// fewer than 12 bytes remain. Every CRC is checked along the way.
std::vector<Chunk> Chunks(const Bytes& f) {
  std::vector<Chunk> out;
  size_t p = 8;
  while (p + 12 <= f.size()) {
    uint32_t n = uint32_t(f[p]) << 24 | f[p + 1] << 16 | f[p + 2] << 8 | f[p + 3];
    Chunk c{std::string(f.begin() + p + 4, f.begin() + p + 8),
            Bytes(f.begin() + p + 8, f.begin() + p + 8 + n)};
    Bytes td(f.begin() + p + 4, f.begin() + p + 8 + n);
    uint32_t crc = uint32_t(f[p + 8 + n]) << 24 | f[p + 9 + n] << 16 | f[p + 10 + n] << 8 | f[p + 11 + n];
    EXPECT_EQ(crc, crc32(0, td.data(), static_cast<uInt>(td.size())));
    out.push_back(c);
    p += 12 + n;
  }
  return out;
}

const Chunk* Find(const std::vector<Chunk>& cs, const std::string& type) {
  for (auto& c : cs)
    if (c.type == type) return &c;
  return nullptr;
}

// Fills every byte of each line, padding included, from a seeded generator.
void FillRandom(TDIB& dib, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < dib.GetHeight(); ++y) {
    uint8_t* line = dib.GetScanLine(y);
    for (int i = 0; i < dib.GetWidthBytes(); ++i) line[i] = static_cast<uint8_t>(rng());
  }
}

std::unique_ptr<TDIB> MakeImage(int w, int h, int bits, uint32_t seed, bool r555 = false) {
  auto dp = std::make_unique<TDIB>();
  TDIB& d = *dp;
  // The pixel format is set before SetSize: 5-5-5 or 5-6-5 for 16 bits, and 8-8-8 otherwise.
  d.OwnPixelFormat() = bits == 16 ? (r555 ? PixelFormat555() : PixelFormat565()) : PixelFormat888();
  TColorTable t{};
  // Seed + 99 keeps the palette's sequence apart from the pixel bytes' sequence.
  std::mt19937 rng(seed + 99);
  for (auto& q : t) q = RGBQuadOf(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
  d.ColorTable() = t;
  d.SetSize(w, h, bits);
  FillRandom(d, seed);
  return dp;
}

TEST(PngWriter, RoundTripsEveryBitCountExactly) {
  for (int bits : {1, 4, 8, 16, 24}) {
    for (int interlace : {0, 1}) {
      for (int filter : {0, 1, 5}) {
        // The width is 13 + bits, for example 14 at 1 bit and 37 at 24 bits, so rows end partway
        // through a byte or word.
        auto src_p = MakeImage(13 + bits, 7, bits, uint32_t(bits * 10 + interlace));
  TDIB& src = *src_p;
        Bytes f = Encode(src, nullptr, [&](TRUDEDIWriteStream& w) {
          w.Interlace = interlace;
          w.FilterMode = filter;
        });
        TRUDEDIReadStream r;
        r.Use16BitFor5BitSBit = true;
        TDIB back;
        TBorrowedMemoryStream s(f.data(), f.size());
        r.LoadFromStream(&back, s, 0);
        ASSERT_EQ(back.GetBitCount(), bits);
        for (int y = 0; y < src.GetHeight(); ++y)
          for (int x = 0; x < src.GetWidth(); ++x)
            ASSERT_EQ(back.GetPixel(x, y), src.GetPixel(x, y))
                << bits << " bits, interlace " << interlace << " at " << x << "," << y;
        if (bits <= 8) {
          for (int i = 0; i < (1 << bits); ++i)
            EXPECT_EQ(std::memcmp(&back.ColorTable()[i], &src.ColorTable()[i], 3), 0);
        }
      }
    }
  }
}


TEST(PngWriter, WritesTheAncillaryChunksAsSpecified) {
  // 16-bit 5-6-5: 8-bit RGB with sBIT 5, 6, 5; white stays white.
  auto w565_p = MakeImage(2, 1, 16, 1);
  TDIB& w565 = *w565_p;
  // 0xFFFF is white in 5-6-5, 0x7FFF is white in 5-5-5, and 0x03E0 sets only the five green bits
  // of 5-5-5.
  w565.SetPixel(0, 0, 0xFFFF);
  auto w555_p = MakeImage(2, 1, 16, 1, true);
  TDIB& w555 = *w555_p;
  w555.SetPixel(0, 0, 0x7FFF);
  w555.SetPixel(1, 0, 0x03E0);  // pure green
  for (TDIB* img : {&w565, &w555}) {
    auto cs = Chunks(Encode(*img, nullptr, [](TRUDEDIWriteStream& w) { w.CompressionLevel = 0; }));
    const Chunk* sbit = Find(cs, "sBIT");
    ASSERT_TRUE(sbit);
    EXPECT_EQ(sbit->data, (img == &w565 ? Bytes{5, 6, 5} : Bytes{5, 5, 5}));
    // Byte 9 of the header is the colour type. 2 means RGB.
    EXPECT_EQ(Find(cs, "IHDR")->data[9], 2);
    Bytes f = Encode(*img);
    auto d = Decode(f);
    // The top values must widen to 255 so that white stays 0xFFFFFF.
    EXPECT_EQ(d->image.GetPixel(0, 0), 0xFFFFFFu);
    if (img == &w555) {
      EXPECT_EQ(d->image.GetPixel(1, 0), 0x00FF00u);
    }
  }
  // Palette bitmap with a transparent colour naming index 3.
  auto pal_p = MakeImage(5, 3, 8, 2);
  TDIB& pal = *pal_p;
  auto cs = Chunks(Encode(pal, nullptr, [](TRUDEDIWriteStream& w) {
    w.TransparentColor = kPaletteIndexFlag | 3;
    w.Gamma = 0.45455;
    w.PhysUnit = 2;
    w.PixelsPerUnitX = 72;
    w.PixelsPerUnitY = 72;
  }));
  // Entries 0 to 3, with 0 only at the key index 3.
  EXPECT_EQ(Find(cs, "tRNS")->data, (Bytes{255, 255, 255, 0}));
  // 0.45455 * 100000 = 45455 = 0xB18F.
  EXPECT_EQ(Find(cs, "gAMA")->data, (Bytes{0, 0, 0xB1, 0x8F}));  // 45455
  // 72 per inch given per metre: 72 / 0.0254 ≈ 2834.6, written as 2834 with unit byte 1.
  EXPECT_EQ(Find(cs, "pHYs")->data, (Bytes{0, 0, 0x0B, 0x12, 0, 0, 0x0B, 0x12, 1}));
  // The full table of 256 entries at 3 bytes each.
  EXPECT_EQ(Find(cs, "PLTE")->data.size(), 768u);
  EXPECT_FALSE(Find(cs, "tIME"));
  // No comment: no "Comment" chunk, "Software" always; kwNG plain.
  int texts = 0;
  for (auto& c : cs)
    if (c.type == "tEXt") {
      ++texts;
      EXPECT_EQ(std::string(c.data.begin(), c.data.end()), std::string("Software\0RUDEDI ver 3.4", 23));
    }
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(Find(cs, "kwNG")->data, (Bytes{'H', 'O', 'X', '3', 0, 0, 0, 0}));
  std::vector<std::string> order;
  for (auto& c : cs) order.push_back(c.type);
  EXPECT_EQ(order, (std::vector<std::string>{"IHDR", "tEXt", "kwNG", "gAMA", "PLTE", "tRNS",
                                              "pHYs", "IDAT", "IEND"}));
  // A stored time with month 13 writes no tIME; a valid one is written.
  TPngTime t{2024, 13, 1, 0, 0, 0};
  auto noTime = Chunks(Encode(pal, nullptr, [&](TRUDEDIWriteStream& w) { w.TimeRecord = &t; }));
  EXPECT_FALSE(Find(noTime, "tIME"));
  t.Month = 12;
  auto withTime = Chunks(Encode(pal, nullptr, [&](TRUDEDIWriteStream& w) { w.TimeRecord = &t; }));
  ASSERT_TRUE(Find(withTime, "tIME"));
  EXPECT_EQ(Find(withTime, "tIME")->data, (Bytes{0x07, 0xE8, 12, 1, 0, 0, 0}));
}

TEST(PngWriter, SplitsDataIntoIdatChunksOfTheGivenSize) {
  auto big_p = MakeImage(300, 40, 24, 7);
  TDIB& big = *big_p;
  // 300 x 40 at 24 bits makes far more than 256 bytes of compressed data, so several full chunks
  // come before a shorter last one.
  auto cs = Chunks(Encode(big, nullptr, [](TRUDEDIWriteStream& w) { w.SetIDATSize(256); }));
  std::vector<size_t> sizes;
  for (auto& c : cs)
    if (c.type == "IDAT") sizes.push_back(c.data.size());
  ASSERT_GT(sizes.size(), 2u);
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 256u);
  EXPECT_LE(sizes.back(), 256u);
  TRUDEDIWriteStream w;
  try {
    // 100 is below the minimum of 256, so the setter throws with the message checked below.
    w.SetIDATSize(100);
    ADD_FAILURE();
  } catch (const ERUDEDI& e) {
    EXPECT_EQ(e.Message(), "Write PNG Param: Err IDAT Size(min:256  max:100000)");
  }
}

TEST(PngWriter, FilterRules) {
  // A blank row takes None at once; a 4-bit image is None in every mode;
  // modes 2 to 5 otherwise take Sub, Up, Average, Paeth alone.
  TDIB blank;
  blank.SetSize(64, 4, 24);
  std::memset(blank.GetPBits(), 0, size_t(blank.GetSize()));
  auto nib_p = MakeImage(64, 4, 4, 3);
  TDIB& nib = *nib_p;
  auto idx_p = MakeImage(64, 4, 8, 4);
  TDIB& idx = *idx_p;
  struct Case {
    TDIB* img;
    int mode;
    size_t rowLen;
    uint8_t filter;
  } cases[] = {
      {&blank, 0, 64 * 3 + 1, 0}, {&nib, 0, 33, 0}, {&nib, 2, 33, 0}, {&nib, 3, 33, 0},
      {&nib, 4, 33, 0},           {&nib, 5, 33, 0}, {&idx, 2, 65, 1}, {&idx, 5, 65, 4},
  };
  for (auto& c : cases) {
    Bytes f = Encode(*c.img, nullptr, [&](TRUDEDIWriteStream& w) { w.FilterMode = c.mode; });
    Bytes z;
    for (auto& ch : Chunks(f))
      if (ch.type == "IDAT") z.insert(z.end(), ch.data.begin(), ch.data.end());
    // 64 KiB is enough for four rows of at most 193 bytes.
    Bytes raw(1 << 16);
    uLongf n = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &n, z.data(), uLong(z.size())), Z_OK);
    ASSERT_EQ(n, c.rowLen * 4);
    for (int y = 0; y < 4; ++y)
      EXPECT_EQ(raw[y * c.rowLen], c.filter) << "mode " << c.mode << " row " << y;
  }
}

TEST(PngPicture, AlphaSurvivesSaveAndLoad) {
  // Two RGBA pixels: (1, 2, 3, 200) and (4, 5, 6, 0).
  Bytes rows = {0, 1, 2, 3, 200, 4, 5, 6, 0};
  TRUDEDI png;
  Bytes f = MakePng(Ihdr(2, 1, 8, 6), {}, rows);
  TBorrowedMemoryStream s(f.data(), f.size());
  png.LoadFromStream(s);
  ASSERT_TRUE(png.HasAlpha);
  png.UseCurrentTime = 0;
  png.FilterMode = 0;
  TMemoryStream out;
  png.SaveToStream(out);
  Bytes saved(out.Memory(), out.Memory() + out.GetSize());
  // The saved file keeps colour type 6, RGBA.
  EXPECT_EQ(Find(Chunks(saved), "IHDR")->data[9], 6);
  TRUDEDI again;
  out.SetPosition(0);
  again.LoadFromStream(out);
  EXPECT_EQ(again.Image().GetPixel(0, 0), 0x010203u);
  // Inverted alpha: 255 - 200 = 55 and 255 - 0 = 255.
  EXPECT_EQ(again.AlphaBitmap().GetPixel(0, 0), 55u);
  EXPECT_EQ(again.AlphaBitmap().GetPixel(1, 0), 255u);
  // The drawing surfaces' entry gives the same picture.
  TBorrowedMemoryStream s2(saved.data(), saved.size());
  auto dib = DecodePngPicture(s2);
  EXPECT_EQ(dib->GetPixel(1, 0), 0x040506u);

  TRUDEDI empty;
  // On an empty picture, SetWidth still marks it modified and leaves it empty.
  empty.SetModified(false);
  empty.SetWidth(5);
  EXPECT_TRUE(empty.GetEmpty());
  EXPECT_TRUE(empty.GetModified());
  // A transparent colour makes the picture transparent.
  TRUDEDI keyed;
  Bytes k = MakePng(Ihdr(1, 1, 8, 2), {{"tRNS", {0, 1, 0, 2, 0, 3}}}, {0, 1, 2, 3});
  TBorrowedMemoryStream s3(k.data(), k.size());
  keyed.LoadFromStream(s3);
  EXPECT_TRUE(keyed.GetTransparent());
  // The key is held as red | green << 8 | blue << 16, so 1, 2, 3 becomes 0x030201.
  EXPECT_EQ(keyed.TransparentColor, 0x030201);
}

#ifdef VESK_TEST_LIBPNG

// ------------------------------------------------------ beside libpng

struct LibImage {
  int w = 0, h = 0, depth = 0, type = 0, interlace = 0;
  Bytes rows;  // packed samples, file layout, rowBytes each
  size_t rowBytes = 0;
  Bytes plte;
  Bytes trns;
  bool hasTrns = false;
  png_color_16 trnsColor{};
  int filters = 0;  // libpng's filter choice; 0 leaves its default
};

// Colour types 0 and 3 have one channel, 2 has three, 4 has two, and any other type has four.
int Channels(int type) { return type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : 4; }

uint32_t Sample(const LibImage& im, int x, int y, int ch) {
  // Below 8 bits, samples are packed from the top bit. At depth 2, sample 3 starts at bit 6 and
  // reads row[0] >> 0 & 3. 16-bit samples are big-endian pairs.
  const uint8_t* row = im.rows.data() + size_t(y) * im.rowBytes;
  int c = Channels(im.type);
  size_t idx = size_t(x) * c + ch;
  if (im.depth < 8) {
    size_t bit = idx * im.depth;
    return row[bit / 8] >> (8 - im.depth - bit % 8) & ((1u << im.depth) - 1);
  }
  if (im.depth == 8) return row[idx];
  return uint32_t(row[2 * idx]) << 8 | row[2 * idx + 1];
}

void PngWriteData(png_structp p, png_bytep d, png_size_t n) {
  auto* b = static_cast<Bytes*>(png_get_io_ptr(p));
  b->insert(b->end(), d, d + n);
}
void PngFlush(png_structp) {}

Bytes LibpngWrite(const LibImage& im) {
  Bytes out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  // libpng jumps back here on error. The struct is freed and an empty result is returned, which
  // the caller's ASSERT_FALSE(f.empty()) catches.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    ADD_FAILURE() << "libpng write failed";
    return {};
  }
  png_set_write_fn(p, &out, PngWriteData, PngFlush);
  png_set_IHDR(p, info, im.w, im.h, im.depth, im.type, im.interlace, 0, 0);
  if (im.filters) png_set_filter(p, PNG_FILTER_TYPE_BASE, im.filters);
  if (!im.plte.empty())
    png_set_PLTE(p, info, reinterpret_cast<png_colorp>(const_cast<uint8_t*>(im.plte.data())),
                 int(im.plte.size() / 3));
  if (im.hasTrns) {
    if (im.type == 3)
      png_set_tRNS(p, info, im.trns.data(), int(im.trns.size()), nullptr);
    else
      png_set_tRNS(p, info, nullptr, 0, const_cast<png_color_16*>(&im.trnsColor));
  }
  png_write_info(p, info);
  std::vector<png_bytep> ptrs(im.h);
  for (int y = 0; y < im.h; ++y) ptrs[y] = const_cast<uint8_t*>(im.rows.data()) + size_t(y) * im.rowBytes;
  png_write_image(p, ptrs.data());
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

struct ReadCursor {
  const Bytes* b;
  size_t pos;
};
// Running short calls png_error, which jumps to the setjmp in LibpngRead, so false is returned.
void PngReadData(png_structp p, png_bytep d, png_size_t n) {
  auto* c = static_cast<ReadCursor*>(png_get_io_ptr(p));
  if (c->pos + n > c->b->size()) png_error(p, "short");
  std::memcpy(d, c->b->data() + c->pos, n);
  c->pos += n;
}

// Decodes without transforms: samples as the file holds them.
bool LibpngRead(const Bytes& f, LibImage& im) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  ReadCursor cur{&f, 0};
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  png_set_read_fn(p, &cur, PngReadData);
  png_read_info(p, info);
  im.w = int(png_get_image_width(p, info));
  im.h = int(png_get_image_height(p, info));
  im.depth = png_get_bit_depth(p, info);
  im.type = png_get_color_type(p, info);
  // With interlace handling, png_read_image gives whole rows in picture order.
  png_set_interlace_handling(p);
  // Needed so that png_get_rowbytes reflects the interlace handling.
  png_read_update_info(p, info);
  im.rowBytes = png_get_rowbytes(p, info);
  im.rows.assign(im.rowBytes * im.h, 0);
  std::vector<png_bytep> ptrs(im.h);
  for (int y = 0; y < im.h; ++y) ptrs[y] = im.rows.data() + size_t(y) * im.rowBytes;
  png_read_image(p, ptrs.data());
  png_colorp pal;
  int n = 0;
  if (png_get_PLTE(p, info, &pal, &n)) im.plte.assign(reinterpret_cast<uint8_t*>(pal), reinterpret_cast<uint8_t*>(pal) + 3 * n);
  png_destroy_read_struct(&p, &info, nullptr);
  return true;
}

// w and h 0: a random size.
LibImage RandomImage(std::mt19937& rng, int type, int depth, int interlace, bool trns, int w = 0,
                     int h = 0) {
  LibImage im;
  im.type = type;
  im.depth = depth;
  im.interlace = interlace;
  // Three size classes: sides up to 3, up to 40, or up to 300 wide and 120 high.
  int sizeClass = int(rng() % 3);
  int maxSide = sizeClass == 0 ? 3 : sizeClass == 1 ? 40 : 300;
  im.w = 1 + int(rng() % maxSide);
  im.h = 1 + int(rng() % (sizeClass == 2 ? 120 : maxSide));
  if (rng() % 2) im.w |= 1;
  // The random draws happen even when a size is given, so the images after this one get the same
  // values either way.
  if (w > 0) im.w = w, im.h = h;
  im.rowBytes = (size_t(im.w) * Channels(type) * depth + 7) / 8;
  im.rows.resize(im.rowBytes * im.h);
  // Smooth runs beside noise, so that every filter gets chosen somewhere.
  for (size_t i = 0; i < im.rows.size(); ++i) im.rows[i] = rng() % 4 ? uint8_t(i / 7) : uint8_t(rng());
  size_t usedBits = size_t(im.w) * Channels(type) * depth;
  if (usedBits % 8)  // padding bits are not pixels; libpng does not keep them
    for (int y = 0; y < im.h; ++y) im.rows[y * im.rowBytes + im.rowBytes - 1] &= uint8_t(0xFF00 >> (usedBits % 8));
  if (type == 3) {
    int n = 1 << depth;
    for (int i = 0; i < 3 * n; ++i) im.plte.push_back(uint8_t(rng()));
    if (trns) {
      im.hasTrns = true;
      // The table holds 1 to n entries. Missing entries count as opaque.
      int len = 1 + int(rng() % n);
      im.trns.assign(len, 255);
      if (rng() % 2) {
        im.trns[rng() % len] = 0;  // a single transparent entry
      } else {
        for (auto& v : im.trns) v = uint8_t(rng());
      }
    }
  } else if (trns && (type == 0 || type == 2)) {
    im.hasTrns = true;
    // The key is taken from a real pixel, so at least one pixel matches it.
    int x = int(rng() % im.w), y = int(rng() % im.h);
    if (type == 0) {
      im.trnsColor.gray = uint16_t(Sample(im, x, y, 0));
    } else {
      im.trnsColor.red = uint16_t(Sample(im, x, y, 0));
      im.trnsColor.green = uint16_t(Sample(im, x, y, 1));
      im.trnsColor.blue = uint16_t(Sample(im, x, y, 2));
    }
  }
  return im;
}

// 16-bit samples keep their high byte. Other depths are returned unchanged.
uint32_t High(uint32_t v, int depth) { return depth == 16 ? v >> 8 : v; }

void CompareWithLibpng(const LibImage& im, const Bytes& file) {
  auto d = Decode(file);
  TDIB& img = d->image;
  ASSERT_EQ(img.GetWidth(), im.w);
  ASSERT_EQ(img.GetHeight(), im.h);
  bool alphaType = im.type == 4 || im.type == 6;
  int maxv = (1 << im.depth) - 1;
  TColor key = d->reader->TransparentColor();
  bool singleZero = false;
  if (im.type == 3 && im.hasTrns) {
    int zeros = 0, others = 0;
    for (uint8_t v : im.trns) zeros += v == 0, others += v != 0 && v != 255;
    singleZero = zeros == 1 && others == 0;
    // Only a table with exactly one 0 entry and every other entry 255 gives a palette-index key
    // naming that entry. Otherwise the key is -1.
    EXPECT_EQ(key, singleZero ? TColor(kPaletteIndexFlag | int(std::find(im.trns.begin(), im.trns.end(), 0) - im.trns.begin())) : -1);
    EXPECT_EQ(d->reader->HasAlpha(), !singleZero);
    EXPECT_EQ(d->reader->TargetTransparent(), singleZero);
  } else {
    // A grey or RGB key always names a colour the picture can hold.
    EXPECT_EQ(d->reader->HasAlpha(), alphaType);
    EXPECT_EQ(d->reader->TargetTransparent(), im.hasTrns);
  }
  for (int y = 0; y < im.h; ++y) {
    for (int x = 0; x < im.w; ++x) {
      uint32_t pix = img.GetPixel(x, y);
      SCOPED_TRACE(testing::Message() << "type " << im.type << " depth " << im.depth << " interlace "
                                      << im.interlace << " " << im.w << "x" << im.h << " at " << x << "," << y);
      if (im.type == 0 || im.type == 4) {
        uint32_t s = Sample(im, x, y, 0);
        // Below 8 bits the grey scales to 0 to 255. At 2 bits, for example, sample 2 gives 2 * 255
        // / 3 = 170.
        uint32_t grey = im.depth < 8 ? s * 255 / maxv : High(s, im.depth);
        ASSERT_EQ(img.ColorTable()[pix].rgbRed, grey);
        ASSERT_EQ(pix, High(s, im.depth));
        if (im.hasTrns) {
          bool libTransparent = s == im.trnsColor.gray;
          bool ours = TColor(grey * 0x010101) == key;
          // At 16 bits the key is compared by high bytes only, so more pixels can match it than
          // libpng's exact test. Only libpng's matches are required to match here.
          if (im.depth <= 8) {
            ASSERT_EQ(ours, libTransparent);
          } else if (libTransparent) {
            ASSERT_TRUE(ours);
          }
        }
      } else if (im.type == 2 || im.type == 6) {
        uint32_t r = High(Sample(im, x, y, 0), im.depth), g = High(Sample(im, x, y, 1), im.depth),
                 b = High(Sample(im, x, y, 2), im.depth);
        ASSERT_EQ(pix, r << 16 | g << 8 | b);
        if (im.hasTrns) {
          bool libTransparent = Sample(im, x, y, 0) == im.trnsColor.red &&
                                Sample(im, x, y, 1) == im.trnsColor.green &&
                                Sample(im, x, y, 2) == im.trnsColor.blue;
          bool ours = TColor(r | g << 8 | b << 16) == key;
          if (im.depth == 8) {
            ASSERT_EQ(ours, libTransparent);
          } else if (libTransparent) {
            ASSERT_TRUE(ours);
          }
        }
      } else {
        uint32_t s = Sample(im, x, y, 0);
        ASSERT_EQ(pix, s);
        ASSERT_EQ(img.ColorTable()[pix].rgbRed, im.plte[3 * s]);
        ASSERT_EQ(img.ColorTable()[pix].rgbBlue, im.plte[3 * s + 2]);
        if (im.hasTrns && !singleZero) {
          // Entries past the table's end count as 255. The reader stores 255 minus the value.
          uint8_t a = s < im.trns.size() ? im.trns[s] : 255;
          ASSERT_EQ(d->alpha.GetPixel(x, y), 255u - a);
        }
      }
      if (alphaType) {
        // Alpha is the last channel, stored inverted.
        uint32_t a = High(Sample(im, x, y, Channels(im.type) - 1), im.depth);
        ASSERT_EQ(d->alpha.GetPixel(x, y), 255 - a);
      }
    }
  }
}

TEST(PngBesideLibpng, DecodesWhatLibpngWritesPixelForPixel) {
  struct Kind {
    int type;
    std::vector<int> depths;
  } kinds[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  std::mt19937 rng(2024);
  for (auto& k : kinds)
    for (int depth : k.depths)
      for (int interlace : {0, 1})
        for (int trns : {0, 1}) {
          // Colour types with alpha take no tRNS key, so those combinations are skipped.
          if (trns && (k.type == 4 || k.type == 6)) continue;
          // Each row filter forced once, libpng's own choice, and the small
          // sizes whose interlace passes are empty.
          const int kFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                  PNG_FILTER_PAETH, 0, 0, 0, 0, 0, 0};
          const int kSizes[][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                                   {1, 1}, {1, 9}, {9, 1}, {2, 3}, {5, 5}};
          // Eleven images: five with each filter forced and six with libpng's default filters. The
          // last five of those six have fixed small sizes.
          for (int n = 0; n < 11; ++n) {
            LibImage im = RandomImage(rng, k.type, depth, interlace, trns != 0, kSizes[n][0], kSizes[n][1]);
            im.filters = kFilters[n];
            Bytes f = LibpngWrite(im);
            ASSERT_FALSE(f.empty());
            // libpng's own reading gives back the rows it was given.
            LibImage check;
            ASSERT_TRUE(LibpngRead(f, check));
            // Shows that the generator's rows, padding masked, survive libpng unchanged before our
            // reader is judged.
            ASSERT_EQ(check.rows, im.rows);
            CompareWithLibpng(im, f);
            // Stops the whole test at the first fatal failure, not only this loop.
            if (HasFatalFailure()) return;
          }
        }
}

// What our writer makes of each bitmap kind, as libpng reads it back.
TEST(PngBesideLibpng, LibpngReadsWhatWeWrite) {
  std::mt19937 rng(77);
  int filterMode = 0;  // every mode in turn
  for (int bits : {1, 4, 8, 15, 16, 24, 32}) {
    for (int alpha : {0, 1}) {
      for (int grey : {0, 1}) {
        for (int interlace : {0, 1}) {
          int w = 1 + int(rng() % 90), h = 1 + int(rng() % 40);
          // 15 stands for a 16-bit 5-5-5 image.
          auto src_p = MakeImage(w, h, bits == 15 ? 16 : bits, rng(), bits == 15);
  TDIB& src = *src_p;
          auto a_p = MakeImage(w, h, 8, rng());
  TDIB& a = *a_p;
          Bytes f = Encode(src, alpha ? &a : nullptr, [&](TRUDEDIWriteStream& wr) {
            wr.Greyscale = uint8_t(grey);
            wr.Interlace = interlace;
            wr.FilterMode = filterMode;
          });
          LibImage im;
          ASSERT_TRUE(LibpngRead(f, im));
          SCOPED_TRACE(testing::Message() << bits << " bits, alpha " << alpha << " grey " << grey
                                          << " interlace " << interlace << " filter mode " << filterMode);
          // The filter mode cycles from 0 to 5 over successive images.
          filterMode = (filterMode + 1) % 6;
          // An alpha channel is written only above 8 bits, or for 8-bit greyscale. Palette images
          // and 1-bit or 4-bit greyscale drop it.
          bool alphaOut = alpha && (bits > 8 || (grey && bits == 8));
          ASSERT_EQ(im.type == 4 || im.type == 6, alphaOut);
          const TColorTable& t = src.ColorTable();
          for (int y = 0; y < h; ++y) {
            const uint8_t* line = src.GetScanLineReadOnly(y);
            for (int x = 0; x < w; ++x) {
              uint32_t r, g, b;
              uint32_t pix = src.GetPixel(x, y);
              if (bits <= 8) {
                r = t[pix].rgbRed, g = t[pix].rgbGreen, b = t[pix].rgbBlue;
              } else if (bits == 15 || bits == 16) {
                // Top bits replicated into the low ones.
                uint32_t r5 = bits == 15 ? pix >> 10 & 31 : pix >> 11 & 31;
                uint32_t gb = bits == 15 ? 5 : 6;
                uint32_t gv = pix >> 5 & ((1u << gb) - 1), b5 = pix & 31;
                r = r5 << 3 | r5 >> 2;
                // Top bits are copied into the low bits. A 5-bit 16 gives 128 | 4 = 132, and 6-bit
                // green uses gv << 2 | gv >> 4.
                g = gv << (8 - gb) | gv >> (2 * gb - 8);
                b = b5 << 3 | b5 >> 2;
              } else {
                const uint8_t* p = line + x * (bits / 8);
                r = p[2], g = p[1], b = p[0];
              }
              // The weights add up to 256, so after the shift y8 stays within 0 to 255.
              uint32_t y8 = (77 * r + 150 * g + 29 * b) >> 8;
              if (grey) {
                if (bits == 1) {
                  uint32_t y0 = (77 * t[0].rgbRed + 150 * t[0].rgbGreen + 29 * t[0].rgbBlue) >> 8;
                  uint32_t y1 = (77 * t[1].rgbRed + 150 * t[1].rgbGreen + 29 * t[1].rgbBlue) >> 8;
                  // When entry 0 is brighter, the 1-bit sample is the inverted index, so sample 1
                  // is always the brighter colour.
                  ASSERT_EQ(Sample(im, x, y, 0), y0 > y1 ? 1 - pix : pix);
                } else if (bits == 4) {
                  // Shifting by 12 keeps the top 4 bits of the 8-bit luminance.
                  ASSERT_EQ(Sample(im, x, y, 0), (77 * r + 150 * g + 29 * b) >> 12);
                } else {
                  ASSERT_EQ(Sample(im, x, y, 0), y8);
                }
              } else if (bits <= 8) {
                ASSERT_EQ(Sample(im, x, y, 0), pix);
                ASSERT_EQ(im.plte[3 * pix], r);
              } else {
                ASSERT_EQ(Sample(im, x, y, 0), r);
                ASSERT_EQ(Sample(im, x, y, 1), g);
                ASSERT_EQ(Sample(im, x, y, 2), b);
              }
              if (alphaOut) {
                ASSERT_EQ(Sample(im, x, y, Channels(im.type) - 1), 255 - a.GetPixel(x, y));
              }
            }
          }
        }
      }
    }
  }
}

#endif  // VESK_TEST_LIBPNG

}  // namespace
}  // namespace vesk
