// The picture request end to end at the library's boundary: a film file on
// disk becomes the host's two memory blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "film/filmmanager.h"
#include "film/frms.h"
#include "film/globals.h"
#include "host/susies.h"
#include "platform/localmem.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "platform/types.h"
#include "support/films.h"
#include "support/testing.h"

namespace vesk {
namespace {

using test::Picture;
using test::RequestPicture;

// One box track of a film: the frame it starts at, how many frames it lasts, its rectangle and its
// colour.
struct Box {
  int32_t start, length;
  TRect rect;
  TColor colour;
};

// Writes a film of the given boxes through the film's own save operation.
std::string WriteFilm(const std::string& dir, const std::string& name, int32_t w, int32_t h, TColor colour,
                      const std::vector<Box>& boxes = {}) {
  TFilmManager film;
  film.SetScreenSize({w, h});
  film.SetColor(colour);
  // Each box is made with its length first and only then given its start through SetOwnStart, so a
  // start may be negative, as the negative-film cases need.
  for (const Box& b : boxes) test::AddBox(film, b.length, b.rect, b.colour)->SetOwnStart(b.start);
  test::SaveFilm(film, dir + name);
  return dir + name;
}

// Each test gets its own temporary folder and a Frame setting of 1. It also gets a hook that
// stores every message box as "caption: text" in boxes_, so tests count reports instead of showing
// them.
class PictureRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("picture");
#ifndef _WIN32
    // Off Windows the settings are pointed at a file in the test's own folder, so the
    // WriteSettingInt calls of one test land there.
    SetEnv("VESK_CONFIG_FILE", dir_ + "settings.ini");
#endif
    // 1 is the middle-frame choice; tests that need the first (0) or the last (2) write their own
    // value.
    WriteSettingInt("Susie", "Frame", 1);
    // The hook captures this fixture, which is why TearDown clears it before the fixture is
    // destroyed.
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, uint32_t) {
      boxes_.push_back(caption + ": " + text);
    });
  }
  void TearDown() override {
    // The hook is cleared, FailLocalAllocAfter is passed 0 and Frame is put back to 1, so a test
    // that changed any of them does not reach into the next.
    SetMessageBoxHook({});
    FailLocalAllocAfter(0);
    WriteSettingInt("Susie", "Frame", 1);
  }
  std::string dir_;
  std::vector<std::string> boxes_;
};

// A film with no tracks paints every pixel with its colour. 0x0000FF is checked as the byte triple
// 0, 0, 0xFF in each pixel of the rows.
TEST_F(PictureRequest, FilmWithoutTracksIsItsColour) {
  std::string film = WriteFilm(dir_, "red.vpx", 64, 48, 0x0000FF);
  Picture pic = RequestPicture(film);
  ASSERT_EQ(pic.result, 0);
  EXPECT_EQ(pic.header.biWidth, 64);
  EXPECT_EQ(pic.header.biHeight, 48);
  EXPECT_EQ(pic.header.biBitCount, 24);
  // Rows of 64 pixels at 3 bytes are 192 bytes, a multiple of 4, so there is no row padding: 64 *
  // 3 * 48 = 9216 bytes.
  ASSERT_EQ(pic.bits.size(), 64u * 3 * 48);
  for (size_t i = 0; i < pic.bits.size(); i += 3)
    ASSERT_TRUE(pic.bits[i] == 0 && pic.bits[i + 1] == 0 && pic.bits[i + 2] == 0xFF) << i;

  PictureInfo info;
  // Filling info with 0x55 first makes any field the call leaves unset show up as a wrong value
  // rather than a lucky zero.
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(SusieGetPictureInfo(film.c_str(), 0, 0, &info), 0);
  EXPECT_EQ(info.left, 0);
  EXPECT_EQ(info.top, 0);
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 48);
  EXPECT_EQ(info.x_density, 1);
  EXPECT_EQ(info.y_density, 1);
  EXPECT_EQ(info.colorDepth, 24);
  EXPECT_EQ(info.hInfo, nullptr);
  EXPECT_TRUE(boxes_.empty());
  // The request clears the scene and file-manager globals once it is done, whether it draws or
  // not.
  EXPECT_EQ(GlobalScene, nullptr);
  EXPECT_EQ(GlobalFileManager, nullptr);
}

// With 8 frames the middle is 8 / 2 = 4, and with 7 it is 7 / 2 = 3 by integer division. The last
// is frames - 1. Setting 5 does not draw frame 0, and a one-frame film's last frame is 0.
TEST_F(PictureRequest, FrameChoicePicksFirstMiddleOrLast) {
  // A box covering only frame N of a film shows only when N is drawn.
  struct Case {
    int32_t frames, setting, boxFrame;
    bool shown;
  } cases[] = {{8, 0, 0, true}, {8, 1, 4, true}, {8, 1, 3, false}, {7, 1, 3, true}, {7, 1, 4, false},
               {8, 2, 7, true}, {8, 2, 6, false}, {8, 5, 0, false}, {1, 2, 0, true}};
  for (const Case& c : cases) {
    // The first, small box lasts the whole film, so the film's length is c.frames. The second box
    // covers the probe point (15, 15) only at boxFrame.
    std::vector<Box> boxes = {{0, c.frames, Rect(0, 0, 2, 2), 0x000000},
                              {c.boxFrame, 1, Rect(10, 10, 20, 20), 0x00FF00}};
    std::string film = WriteFilm(dir_, "frames.vpx", 32, 32, 0xFF0000, boxes);
    WriteSettingInt("Susie", "Frame", c.setting);
    Picture pic = RequestPicture(film);
    ASSERT_EQ(pic.result, 0);
    EXPECT_EQ(pic.ColorAt(15, 15), c.shown ? 0x00FF00u : 0xFF0000u) << c.frames << "/" << c.setting << "/" << c.boxFrame;
  }
}

// Films whose tracks all end before frame 0 have a negative length (here
// -5); the last-frame choice draws length - 1.
TEST_F(PictureRequest, FrameChoiceInANegativeFilm) {
  // With length -5 the last frame is -6, so only setting 2 draws the box placed at -6. Neither the
  // middle nor the first choice draws it.
  struct Case {
    int32_t setting, boxFrame;
    bool shown;
  } cases[] = {{2, -6, true}, {2, -7, false}, {1, -6, false}, {0, -6, false}};
  for (const Case& c : cases) {
    std::vector<Box> boxes = {{-10, 5, Rect(0, 0, 2, 2), 0x000000}, {c.boxFrame, 1, Rect(10, 10, 20, 20), 0x00FF00}};
    std::string film = WriteFilm(dir_, "negative.vpx", 32, 32, 0xFF0000, boxes);
    WriteSettingInt("Susie", "Frame", c.setting);
    Picture pic = RequestPicture(film);
    ASSERT_EQ(pic.result, 0);
    EXPECT_EQ(pic.ColorAt(15, 15), c.shown ? 0x00FF00u : 0xFF0000u) << c.setting << "/" << c.boxFrame;
  }
}

// Track 0 continues track 1, which moves from (0, 0) to (100, 60), grows
// from 20 x 20 to 40 x 30 and turns from red to blue over 5 frames: the
// film lasts 10 frames and its middle frame is track 0's first, a blue
// 40 x 30 box at (100, 60).
TEST_F(PictureRequest, FilmWhoseFirstTrackContinuesALaterOne) {
  TFilmManager film;
  film.SetScreenSize({160, 120});
  film.SetColor(0x000000);
  // Tracks are numbered in the order AddBox adds them: first is track 0 and later is track 1.
  TBoxFrameList* first = test::AddBox(film, 5, Rect(100, 60, 140, 90), 0xFF0000);
  TBoxFrameList* later = test::AddBox(film, 5, Rect(0, 0, 20, 20), 0x0000FF);
  later->SetEndPos({100, 60});
  later->SetEndWidth(40);
  later->SetEndHeight(30);
  later->SetEndColor(0xFF0000);
  first->SetParentIndex(1);
  test::SaveFilm(film, dir_ + "forward.vpx");
  // 10 is 5 + 5: track 1's five frames come first, then track 0's five, so the middle frame 10 / 2
  // = 5 is track 0's first.
  EXPECT_EQ(film.GetLength(), 10);
  Picture pic = RequestPicture(dir_ + "forward.vpx");
  ASSERT_EQ(pic.result, 0);
  // The probe window reaches 5 pixels past each edge of the 100..139 x 60..89 box, so both the box
  // and its surroundings are checked.
  for (int32_t y = 55; y < 95; ++y)
    for (int32_t x = 95; x < 145; ++x) {
      const bool inside = x >= 100 && x < 140 && y >= 60 && y < 90;
      ASSERT_EQ(pic.ColorAt(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
    }
}

TEST_F(PictureRequest, FilmLargerThanTheSceneKeepsItsSize) {
  std::string film = WriteFilm(dir_, "wide.vpx", 1100, 20, 0x00FF00);
  Picture pic = RequestPicture(film);
  ASSERT_EQ(pic.result, 0);
  EXPECT_EQ(pic.header.biWidth, 1100);
  // x = 1000 lies inside the 1024-wide scene, so the film colour is drawn there even though the
  // picture is 1100 wide.
  EXPECT_EQ(pic.ColorAt(1000, 10), 0x00FF00u);
}

// The scene is 1024 x 768 whatever the film's size: a box over the whole of
// a larger film reaches only that far, and the rest of the picture is black.
TEST_F(PictureRequest, FilmLargerThanTheSceneIsDrawnInItsTopLeftOnly) {
  std::string film = WriteFilm(dir_, "large.vpx", 1100, 800, 0x00FF00, {{0, 10, Rect(0, 0, 1100, 800), 0xFF0000}});
  Picture pic = RequestPicture(film);
  ASSERT_EQ(pic.result, 0);
  EXPECT_EQ(pic.header.biWidth, 1100);
  EXPECT_EQ(pic.header.biHeight, 800);
  struct Probe {
    int32_t x, y;
    uint32_t colour;
  };
  // (1023, 767) is the scene's last pixel. (1024, 0) and (0, 768) lie just past its right and
  // bottom edges, and (1099, 799) is the film's own last pixel.
  for (const Probe& p : {Probe{0, 0, 0xFF0000u}, Probe{1023, 767, 0xFF0000u}, Probe{1024, 0, 0u}, Probe{0, 768, 0u},
                         Probe{1099, 799, 0u}})
    EXPECT_EQ(pic.ColorAt(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(PictureRequest, FailuresAreReportedOnceAndTheNextRequestWorks) {
  Picture missing = RequestPicture(dir_ + "missing.vpx");
  EXPECT_EQ(missing.result, -1);
  ASSERT_EQ(boxes_.size(), 1u);
  // The report's caption is "error", and each failed request adds exactly one report.
  EXPECT_EQ(boxes_[0].rfind("error: ", 0), 0u);

  test::WriteFile(dir_ + "broken.vpx", "VeskPadoro1x2");
  EXPECT_EQ(RequestPicture(dir_ + "broken.vpx").result, -1);
  EXPECT_EQ(boxes_.size(), 2u);

  PictureInfo info{};
  EXPECT_EQ(SusieGetPictureInfo((dir_ + "missing.vpx").c_str(), 0, 0, &info), -1);
  // The information request fails without a message box; only the picture request reports.
  EXPECT_EQ(boxes_.size(), 2u);  // silently

  EXPECT_EQ(GlobalScene, nullptr);
  // After three failures the globals are clear and an ordinary film draws again in the same
  // process.
  EXPECT_EQ(RequestPicture(WriteFilm(dir_, "ok.vpx", 8, 8, 0)).result, 0);
}

// A 1-wide row of 3 bytes pads to 4, so 134217728 / 4 = 33554432 rows fit and one more does not.
// For 8192-wide rows, 134217728 / 24576 = 5461.33, which rounds down to 5461.
TEST_F(PictureRequest, FilmSizesStayWithinThePictureBudget) {
  // 128 MiB of 24-bit rows: 8192 x 5461 is the tallest 8192-wide picture;
  // a picture of no pixels is none a viewer can show.
  struct Case {
    int32_t w, h;
    bool taken;
  } cases[] = {{46000, 15000, false}, {16384, 16384, false}, {8192, 5461, true},  {8192, 5462, false},
               {2147483647, 1, false}, {1, 33554432, true},    {1, 33554433, false}, {0, 0, false},
               {0, 20, false},         {20, -3, false}};
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.w) + " x " + std::to_string(c.h);
    std::string film = WriteFilm(dir_, "size.vpx", c.w, c.h, 0x0000FF);
    // The size is answered from the film alone, without drawing.
    PictureInfo info{};
    ASSERT_EQ(SusieGetPictureInfo(film.c_str(), 0, 0, &info), c.taken ? 0 : -1) << label;
    if (c.taken) {
      EXPECT_EQ(info.width, c.w) << label;
      EXPECT_EQ(info.height, c.h) << label;
      continue;
    }
    // Refused as damage, with the film's own error.
    boxes_.clear();
    EXPECT_EQ(RequestPicture(film).result, -1) << label;
    ASSERT_EQ(boxes_.size(), 1u) << label;
    // The report names the refused size as "Film size W x H", with the numbers as written into the
    // film.
    EXPECT_NE(boxes_[0].find("Film size " + std::to_string(c.w) + " x " + std::to_string(c.h)), std::string::npos)
        << boxes_[0];
  }
}

TEST_F(PictureRequest, HugeFilesAreJudgedByTheirHeadAndNeverReadWhole) {
  // int64_t{2} << 30 is 2147483648 bytes. It is held in 64 bits because the value is one past the
  // largest int32_t.
  constexpr int64_t k2GiB = int64_t{2} << 30;
  test::WriteSparseFile(dir_ + "huge.vpx", "VeskPadoro112", k2GiB);
  test::WriteSparseFile(dir_ + "noise.vpx", "not a film at all", k2GiB);

  // A file that begins like a film but is this large is refused with a report, and its information
  // request fails too.
  EXPECT_EQ(RequestPicture(dir_ + "huge.vpx").result, -1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("larger than any film"), std::string::npos) << boxes_[0];
  PictureInfo info{};
  EXPECT_EQ(SusieGetPictureInfo((dir_ + "huge.vpx").c_str(), 0, 0, &info), -1);

  // A large file that does not begin like a film is handled like any non-film: the picture request
  // fails, the information request succeeds with width 0, and nothing is reported.
  EXPECT_EQ(RequestPicture(dir_ + "noise.vpx").result, -1);
  ASSERT_EQ(SusieGetPictureInfo((dir_ + "noise.vpx").c_str(), 0, 0, &info), 0);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(boxes_.size(), 1u);  // no film: nothing to report
  // The two 2 GiB sparse files are removed here rather than being left in the temporary folder.
  std::remove((dir_ + "huge.vpx").c_str());
  std::remove((dir_ + "noise.vpx").c_str());
}

TEST_F(PictureRequest, NotAFilmIsAnEmptyPictureThatIsNeverHandedOver) {
  test::WriteFile(dir_ + "text.vpx", "just some text");
  EXPECT_EQ(RequestPicture(dir_ + "text.vpx").result, -1);
  PictureInfo info{};
  ASSERT_EQ(SusieGetPictureInfo((dir_ + "text.vpx").c_str(), 0, 0, &info), 0);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.height, 0);
  EXPECT_TRUE(boxes_.empty());
}

// FailLocalAllocAfter is armed with 1 and then 2 before the picture request.
TEST_F(PictureRequest, FailedAllocationLeavesNoBlockBehind) {
  std::string film = WriteFilm(dir_, "alloc.vpx", 16, 16, 0);
  for (int n : {1, 2}) {
    FailLocalAllocAfter(n);
    // Both outputs start as non-null, so the test proves a failed request writes nullptr to each.
    void *info = reinterpret_cast<void*>(1), *bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(SusieGetPicture(film.c_str(), 0, 0, &info, &bits, nullptr, 0), -1) << n;
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(bits, nullptr);
  }
  // A failed host block is not reported by a message box.
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace vesk
