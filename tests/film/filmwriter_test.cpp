// The film writer tool end to end: descriptions become films the reader
// loads as described.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "film/filmmanager.h"
#include "film/soundtrack.h"
#include "support/testing.h"

namespace vesk {
namespace {

#ifdef VESK_FILMWRITER
int RunWriter(const std::string& description, const std::string& out) {
  const std::string dir = test::MakeTempDir("filmwriter");
  test::WriteFile(dir + "film.txt", description);
  const std::string cmd =
      std::string("\"") + VESK_FILMWRITER + "\" \"" + dir + "film.txt\" \"" + out + "\" 2>/dev/null";
  return std::system(cmd.c_str());
}

// Any track may be a parent, earlier or later; a parent outside the film
// or one closing a loop is refused rather than written as no parent.
TEST(FilmWriter, ParentsOfAnyIndex) {
  const std::string out = test::MakeTempDir("filmwriter-out") + "film.vpx";
  ASSERT_EQ(RunWriter("film 64 48 0\n"
                      "box parent=2 length=4\n"
                      "box parent=0 length=3\n"
                      "box start=2 length=5\n",
                      out),
            0);
  TFilmManager film;
  film.LoadFromFile(out);
  ASSERT_EQ(film.TrackCount(), 3);
  EXPECT_EQ(film.GetTrack(0)->GetParent(), film.GetTrack(2));
  EXPECT_EQ(film.GetTrack(1)->GetParent(), film.GetTrack(0));
  EXPECT_EQ(film.GetTrack(1)->GetStart(), 11);
  EXPECT_EQ(film.GetLength(), 14);

  for (const char* bad : {"box parent=1\nbox parent=0\n", "box parent=0\n", "box parent=3\nbox\n"})
    EXPECT_NE(RunWriter(std::string("film 64 48 0\n") + bad, out), 0) << bad;
}

TEST(FilmWriter, SoundTracks) {
  const std::string out = test::MakeTempDir("filmwriter-out") + "film.vpx";
  ASSERT_EQ(RunWriter("film 64 48 0\n"
                      "sound start=3 length=40 file=beep.wav volume=800:600 balance=-200:300 flags=1,2\n"
                      "sound parent=0 length=10 volume=0:100\n",
                      out),
            0);
  TFilmManager film;
  film.LoadFromFile(out);
  ASSERT_EQ(film.TrackCount(), 2);
  auto* first = dynamic_cast<TSoundFrameList*>(film.GetTrack(0));
  auto* second = dynamic_cast<TSoundFrameList*>(film.GetTrack(1));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetSource(), "beep.wav");
  EXPECT_EQ(first->GetStart(), 3);
  EXPECT_EQ(first->GetStartVolume(), 800);
  EXPECT_EQ(first->GetEndVolume(), 600);
  EXPECT_EQ(first->GetStartBalance(), -200);
  EXPECT_EQ(first->GetEndBalance(), 300);
  EXPECT_EQ(first->GetFlagA(), 1);
  EXPECT_EQ(first->GetFlagB(), 2);
  // A continuing track starts where its parent ends.
  EXPECT_EQ(second->GetSource(), "beep.wav");
  EXPECT_EQ(second->GetStartVolume(), 600);
  EXPECT_EQ(second->GetEndVolume(), 100);
  EXPECT_EQ(film.GetLength(), 53);
  EXPECT_NE(RunWriter("film 64 48 0\nsound flags=1\n", out), 0);
}
#endif

}  // namespace
}  // namespace vesk
