// The film writer tool end to end: descriptions become films the reader
// loads as described.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "film/filmmanager.h"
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
#endif

}  // namespace
}  // namespace vesk
