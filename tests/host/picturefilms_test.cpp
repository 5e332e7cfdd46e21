// Picture requests of films with picture and tile tracks: the media beside
// the film, shared, missing or damaged.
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

}  // namespace
}  // namespace vesk
