// Picture requests of films with picture and tile tracks: the media beside
// the film, shared, missing or damaged, layered images, BMP and PNG files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "film/globals.h"
#include "film/imagetrack.h"
#include "film/particletrack.h"
#include "film/tiletrack.h"
#include "platform/streams.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sysutils.h"
#include "support/films.h"
#include "support/picturefiles.h"
#include "support/quibwriter.h"
#include "support/testing.h"

namespace vesk {
namespace {

// A 4 x 2 picture of one colour.
std::string Solid(uint32_t bgr) {
  test::QuibFileSpec spec;
  test::QuibFrameSpec f;
  f.width = 4;
  f.height = 2;
  test::QuibLayerSpec l;
  l.pixels = test::SolidRows(4, 2, 24, bgr);
  f.layers.push_back(l);
  spec.frames.push_back(f);
  return test::WriteQuib(spec);
}

class PictureFilms : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("picturefilms");
#ifndef _WIN32
    SetEnv("VESK_CONFIG_FILE", dir_ + "settings.ini");
#endif
    WriteSettingInt("Susie", "Frame", 0);
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, uint32_t) {
      boxes_.push_back(caption + ": " + text);
    });
    test::WriteFile(dir_ + "white.qib", Solid(0xFFFFFF));
    test::WriteFile(dir_ + "damaged.qib", "Quib" + std::string(40, '\x7F'));
  }
  void TearDown() override {
    SetMessageBoxHook({});
    WriteSettingInt("Susie", "Frame", 1);
  }
  // Picture tracks of the named files at the given places on a black film.
  std::string Film(const std::vector<std::pair<std::string, TPoint>>& tracks, bool tile = false) {
    TFilmManager film;
    film.SetScreenSize({32, 16});
    film.SetColor(0);
    for (const auto& [file, at] : tracks) {
      auto* t = static_cast<TImageFrameList*>(film.AddTrack(
          tile ? std::unique_ptr<TCustomFrameList>(std::make_unique<TTileFrameList>(&film))
               : std::unique_ptr<TCustomFrameList>(std::make_unique<TImageFrameList>(&film))));
      t->SetSource(file);
      t->SetLength(4);
      t->SetStartPos(at);
      t->SetEndPos(at);
    }
    test::SaveFilm(film, dir_ + "f.vpx");
    return dir_ + "f.vpx";
  }
  std::string dir_;
  std::vector<std::string> boxes_;
};

TEST_F(PictureFilms, SharedAndMissingFilesStillAnswer) {
  test::Picture pic = test::RequestPicture(Film({{"white.qib", {1, 1}}, {"white.qib", {10, 1}}, {"none.qib", {20, 1}}}));
  ASSERT_EQ(pic.result, 0);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(pic.ColorAt(1, 1), 0xFFFFFFu);
  EXPECT_EQ(pic.ColorAt(13, 2), 0xFFFFFFu);
  EXPECT_EQ(pic.ColorAt(14, 2), 0u);
  EXPECT_EQ(pic.ColorAt(22, 3), 0u);  // the placeholder is transparent
  EXPECT_EQ(GlobalQuibCache, nullptr);
}

TEST_F(PictureFilms, TileTracksFillTheirArea) {
  test::Picture pic = test::RequestPicture(Film({{"white.qib", {0, 0}}}, true));
  ASSERT_EQ(pic.result, 0);
  EXPECT_EQ(pic.ColorAt(3, 1), 0xFFFFFFu);  // a tile of the picture's own size
  EXPECT_EQ(pic.ColorAt(4, 1), 0u);
}

TEST_F(PictureFilms, DamagedFileIsAnError) {
  test::Picture pic = test::RequestPicture(Film({{"damaged.qib", {0, 0}}}));
  EXPECT_EQ(pic.result, -1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].rfind("error: ", 0), 0u) << boxes_[0];
  EXPECT_EQ(GlobalQuibCache, nullptr);
}

// A name without a folder names a film in the current folder, and its media
// lie there.
TEST_F(PictureFilms, FilmNamedWithoutAFolderFindsItsMedia) {
  const std::string path = Film({{"white.qib", {1, 1}}});
  const test::Picture whole = test::RequestPicture(path);
  ASSERT_EQ(whole.result, 0);
  ASSERT_EQ(whole.ColorAt(1, 1), 0xFFFFFFu);
  struct InFolder {
    std::filesystem::path was = std::filesystem::current_path();
    explicit InFolder(const std::string& dir) { std::filesystem::current_path(dir); }
    ~InFolder() { std::filesystem::current_path(was); }
  } in(dir_);
  for (const char* name : {"f.vpx", ".\\f.vpx"}) {
    const test::Picture pic = test::RequestPicture(name);
    ASSERT_EQ(pic.result, 0) << name;
    EXPECT_TRUE(pic.bits == whole.bits) << name;
  }
  EXPECT_TRUE(boxes_.empty());
}

// The particle-motion sample film (tests/data/films/particles-motion.film):
// each particle plays spark.vmx. A motion played on a particle sizes
// nothing, so whatever size its header stores, the pictures stay the same.
TEST_F(PictureFilms, MotionOfAnyStoredSizePlaysTheSame) {
  const std::string media = test::DataDir() + "/films/media/";
  test::WriteFile(dir_ + "flake.qib", test::ReadFile(media + "flake.qib"));
  const std::string spark = test::ReadFile(media + "spark.vmx");
  ASSERT_GT(spark.size(), 21u);
  {
    TFilmManager film;
    film.SetScreenSize({200, 150});
    film.SetColor(0x102030);
    auto* t = static_cast<TParticleFrameList*>(film.AddTrack(std::make_unique<TParticleFrameList>(&film)));
    t->SetLength(60);
    t->SetSource("spark.vmx");
    t->SetPictureSource(false);
    t->SetPartMotion(3);
    t->SetIndex(1200);
    t->SetStartInterval(40);
    t->SetEndInterval(40);
    t->SetStartSpread(30);
    t->SetEndSpread(30);
    t->SetStartArea({10, 150});
    t->SetEndArea({10, 150});
    t->SetStartAreaSize({150, 1});
    t->SetEndAreaSize({150, 1});
    const long double params[] = {0.05L, -1.0L, 1.0L};
    for (int32_t i = 0; i < 3; ++i) {
      t->SetStartParam(i, params[i]);
      t->SetEndParam(i, params[i]);
    }
    t->SetStartPos({0, 0});
    t->SetEndPos({20, 0});
    t->SetStartClipPos({10, 10});
    t->SetStartClipSize({170, 130});
    t->SetEndClipPos({10, 10});
    t->SetEndClipSize({170, 130});
    test::SaveFilm(film, dir_ + "particles-motion.vpx");
  }
  // The header's width and height follow the 13 bytes of the signature.
  auto request = [&](TPoint size) {
    TMemoryStream sizes;
    WriteStreamInteger(sizes, size.X);
    WriteStreamInteger(sizes, size.Y);
    const std::string stored(reinterpret_cast<const char*>(sizes.Memory()), 8);
    test::WriteFile(dir_ + "spark.vmx", spark.substr(0, 13) + stored + spark.substr(21));
    RandSeed = 0;  // the particles' places come from the one generator, as at load
    return test::RequestPicture(dir_ + "particles-motion.vpx");
  };
  for (int32_t frame : {0, 1, 2}) {
    WriteSettingInt("Susie", "Frame", frame);
    const test::Picture stored = request({16, 16});
    ASSERT_EQ(stored.result, 0) << frame;
    // The particles show: not every pixel is the film's colour.
    int32_t drawn = 0;
    for (int32_t y = 0; y < 150; ++y)
      for (int32_t x = 0; x < 200; ++x) drawn += stored.ColorAt(x, y) != 0x102030u;
    EXPECT_GT(drawn, 100) << frame;
    for (TPoint size : {TPoint{0, 0}, TPoint{1, 1}, TPoint{100000, 100000}, TPoint{-1, -1}}) {
      const test::Picture pic = request(size);
      ASSERT_EQ(pic.result, 0) << frame << ": " << size.X << " x " << size.Y;
      EXPECT_TRUE(pic.bits == stored.bits) << frame << ": " << size.X << " x " << size.Y;
    }
  }
  EXPECT_TRUE(boxes_.empty());
}

// A motion opened as a picture is played by no motion player: its tracks make
// their own items on its background, as a presentation's do.
TEST_F(PictureFilms, MotionOpenedAsAPictureDrawsItsTracks) {
  TFilmManager film;
  film.SetKind(fmMotion);
  film.SetScreenSize({32, 16});
  film.SetColor(0xFF0000);
  test::AddBox(film, 4, TRect{2, 3, 12, 13}, 0x00FF00);
  test::SaveFilm(film, dir_ + "m.vmx");
  const test::Picture pic = test::RequestPicture(dir_ + "m.vmx");
  ASSERT_EQ(pic.result, 0);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(pic.ColorAt(2, 3), 0x00FF00u);
  EXPECT_EQ(pic.ColorAt(11, 12), 0x00FF00u);
  EXPECT_EQ(pic.ColorAt(1, 3), 0xFF0000u);
  EXPECT_EQ(pic.ColorAt(12, 12), 0xFF0000u);
}


// Placed, zoomed and blended, a BMP or PNG picture draws what the same
// picture as a one-frame layered image without a transparent colour draws.
TEST_F(PictureFilms, BmpAndPngPicturesDrawAsLayeredImagesDo) {
  const test::PictureSpec colour = test::PictureSpec::Pattern(5, 3, 11);
  const test::PictureSpec grey = test::PictureSpec::Pattern(5, 3, 11, true);
  const struct {
    const char* name;
    std::string bytes;
    const test::PictureSpec& spec;
  } cases[] = {
      {"p.bmp", test::BmpFile(colour), colour},
      {"rgb.png", test::PngFile(colour, test::PngKind::Rgb), colour},
      {"pal.png", test::PngFile(colour, test::PngKind::Palette), colour},
      {"grey.png", test::PngFile(grey, test::PngKind::Grey), grey},
  };
  auto draw = [this](const std::string& file) {
    TFilmManager film;
    film.SetScreenSize({32, 16});
    film.SetColor(0x203040);
    for (int32_t i = 0; i < 2; ++i) {
      auto* t = static_cast<TImageFrameList*>(film.AddTrack(std::make_unique<TImageFrameList>(&film)));
      t->SetSource(file);
      t->SetLength(4);
      t->SetStartPos({1 + 14 * i, 1});
      t->SetEndPos({1 + 14 * i, 1});
      t->SetStartZoomX(1 + i);
      t->SetEndZoomX(1 + i);
      t->SetStartZoomY(1 + 2 * i);
      t->SetEndZoomY(1 + 2 * i);
      t->SetStartAlpha(i ? 100 : 0);
      t->SetEndAlpha(i ? 100 : 0);
    }
    test::SaveFilm(film, dir_ + "f.vpx");
    return test::RequestPicture(dir_ + "f.vpx");
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    test::WriteFile(dir_ + k.name, k.bytes);
    test::WriteFile(dir_ + "same.qib", test::OneFrameQuib(k.spec));
    const test::Picture got = draw(k.name), want = draw("same.qib");
    ASSERT_EQ(got.result, 0);
    ASSERT_EQ(want.result, 0);
    EXPECT_EQ(got.RgbAt(1, 1), k.spec.rgb[0]);
    EXPECT_EQ(got.RgbAt(5, 3), k.spec.rgb[14]);
    EXPECT_TRUE(got.bits == want.bits);
  }
  EXPECT_TRUE(boxes_.empty());
}

// The 16-bit pictures of the sample film bmp16pictures.film: every 5-bit
// channel value v draws as v << 3 | v >> 2 and every 6-bit one as
// v << 2 | v >> 4, as a device context widens them.
TEST_F(PictureFilms, SixteenBitBmpChannelsWidenAsADeviceContextDoes) {
  const struct {
    const char* name;
    int32_t width, greenBits;
  } files[] = {{"bmp16-555.bmp", 32, 5}, {"bmp16-565.bmp", 64, 6}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    test::WriteFile(dir_ + f.name, test::ReadFile(test::DataDir() + "/films/media/" + f.name));
    TFilmManager film;
    film.SetScreenSize({f.width, 16});
    film.SetColor(0x808080);
    auto* t = static_cast<TImageFrameList*>(film.AddTrack(std::make_unique<TImageFrameList>(&film)));
    t->SetSource(f.name);
    t->SetLength(4);
    t->SetStartPos({0, 0});
    t->SetEndPos({0, 0});
    test::SaveFilm(film, dir_ + "f.vpx");
    const test::Picture pic = test::RequestPicture(dir_ + "f.vpx");
    ASSERT_EQ(pic.result, 0);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < f.width; ++x)
        ASSERT_EQ(pic.RgbAt(x, y), test::Bmp16MediaRgb(x, y, f.greenBits)) << x << "," << y;
  }
  EXPECT_TRUE(boxes_.empty());
}

// A 16-bit layered image's transparent colour, read off its picture as a
// canvas reads it, keys out the pixels its copy into the track's picture
// gives, for a colour whose channels widen differently by UnpackRGB.
TEST_F(PictureFilms, SixteenBitLayeredImageKeysItsTransparentColour) {
  const uint32_t key = 17u << 11 | 33u << 5 | 5u, white = 0xFFFF;
  test::QuibFileSpec spec;
  test::QuibFrameSpec f;
  f.width = 4;
  f.height = 2;
  f.bitCount = 16;
  f.transColor = static_cast<int32_t>(key);
  test::QuibLayerSpec l;
  l.pixels = test::SolidRows(4, 2, 16, key);
  test::PutPixel(l.pixels, 4, 16, 2, 1, white);
  f.layers.push_back(l);
  spec.frames.push_back(f);
  test::WriteFile(dir_ + "keyed.qib", test::WriteQuib(spec));
  const test::Picture pic = test::RequestPicture(Film({{"keyed.qib", {1, 1}}}));
  ASSERT_EQ(pic.result, 0);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(pic.ColorAt(1 + x, 1 + y), x == 2 && y == 1 ? 0xFFFFFFu : 0u) << x << "," << y;
  EXPECT_TRUE(boxes_.empty());
}

// A damaged BMP or PNG fails the request as a damaged layered image does,
// also when its header names a picture far past what a request may hold, and
// a PNG whose zlib check is wrong (as zlib and libpng refuse it).
TEST_F(PictureFilms, DamagedBmpOrPngIsAnError) {
  const test::PictureSpec spec = test::PictureSpec::Pattern(5, 3, 13);
  const std::string bmp = test::BmpFile(spec), png = test::PngFile(spec, test::PngKind::Rgb);
  // Undamaged, the PNG draws.
  test::WriteFile(dir_ + "whole.png", png);
  const test::Picture whole = test::RequestPicture(Film({{"whole.png", {0, 0}}}));
  ASSERT_EQ(whole.result, 0);
  for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(whole.RgbAt(i % 5, i / 5), spec.rgb[static_cast<size_t>(i)]) << i;
  ASSERT_TRUE(boxes_.empty());
  std::string hugeBmp = bmp, hugePng = png;
  // 30000 x 30000, with the data of 5 x 3.
  for (int i : {18, 22}) hugeBmp.replace(static_cast<size_t>(i), 4, std::string("\x30\x75\0\0", 4));
  for (int i : {16, 20}) hugePng.replace(static_cast<size_t>(i), 4, std::string("\0\0\x75\x30", 4));
  const std::pair<const char*, std::string> damaged[] = {
      {"cut.bmp", bmp.substr(0, bmp.size() - 10)},
      {"huge.bmp", hugeBmp},
      {"cut.png", png.substr(0, png.size() - 20)},
      {"huge.png", hugePng},
      {"wrongcheck.png", test::WithWrongZlibCheck(png)},
  };
  for (const auto& [name, bytes] : damaged)
    for (bool tile : {false, true}) {
      SCOPED_TRACE(testing::Message() << name << (tile ? " tiled" : ""));
      boxes_.clear();
      test::WriteFile(dir_ + name, bytes);
      test::Picture pic = test::RequestPicture(Film({{name, {0, 0}}}, tile));
      EXPECT_EQ(pic.result, -1);
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].rfind("error: ", 0), 0u) << boxes_[0];
      EXPECT_EQ(GlobalQuibCache, nullptr);
    }
}

}  // namespace
}  // namespace vesk

