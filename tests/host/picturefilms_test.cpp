// Picture requests of films with picture and tile tracks: the media beside
// the film, shared, missing or damaged, layered images, BMP and PNG files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "film/filmmanager.h"
#include "film/globals.h"
#include "film/imagetrack.h"
#include "film/tiletrack.h"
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

// A damaged BMP or PNG fails the request as a damaged layered image does,
// also when its header names a picture far past what a request may hold.
TEST_F(PictureFilms, DamagedBmpOrPngIsAnError) {
  const test::PictureSpec spec = test::PictureSpec::Pattern(5, 3, 13);
  const std::string bmp = test::BmpFile(spec), png = test::PngFile(spec, test::PngKind::Rgb);
  std::string hugeBmp = bmp, hugePng = png;
  // 30000 x 30000, with the data of 5 x 3.
  for (int i : {18, 22}) hugeBmp.replace(static_cast<size_t>(i), 4, std::string("\x30\x75\0\0", 4));
  for (int i : {16, 20}) hugePng.replace(static_cast<size_t>(i), 4, std::string("\0\0\x75\x30", 4));
  const std::pair<const char*, std::string> damaged[] = {
      {"cut.bmp", bmp.substr(0, bmp.size() - 10)},
      {"huge.bmp", hugeBmp},
      {"cut.png", png.substr(0, png.size() - 20)},
      {"huge.png", hugePng},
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
