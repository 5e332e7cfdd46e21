// The film writer tool end to end: descriptions become films the reader
// loads as described.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "film/filmmanager.h"
#include "film/firetrack.h"
#include "film/particletrack.h"
#include "platform/streams.h"
#include "support/testing.h"

namespace vesk {
namespace {

#ifdef VESK_FILMWRITER
// Writes the description into a fresh temporary folder and runs the writer tool on it; the result
// is the raw status from std::system, so only 0 counts as success and any refusal shows as
// non-zero.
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
  // Track 2 runs over frames 2 to 7, track 0 continues it over 7 to 11, and track 1 continues
  // track 0 over 11 to 14, which gives the start of 11 and the length of 14 checked below.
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

  // Refused in turn: a pair naming each other, a track naming itself, and parent 3 in a film of
  // two tracks.
  for (const char* bad : {"box parent=1\nbox parent=0\n", "box parent=0\n", "box parent=3\nbox\n"})
    EXPECT_NE(RunWriter(std::string("film 64 48 0\n") + bad, out), 0) << bad;
}

// A fire track takes the rectangle keys and its own; a fire has no alpha.
TEST(FilmWriter, FireTracks) {
  const std::string out = test::MakeTempDir("filmwriter-fire") + "film.vpx";
  // The first fire sets only a length, so the width, height, zoom and power checked for it are the
  // values the writer stores when those keys are absent.
  ASSERT_EQ(RunWriter("film 640 480 0\n"
                      "fire length=4\n"
                      "fire parent=0 length=6 pos=1,2:3,4 size=50,20:60,25 zoom=150:200 zoomy=300 zoommode=1,2 "
                      "power=40 clip=0,0,10,10\n",
                      out),
            0);
  TFilmManager film;
  film.LoadFromFile(out);
  ASSERT_EQ(film.TrackCount(), 2);
  auto* head = dynamic_cast<TFireFrameList*>(film.GetTrack(0));
  auto* next = dynamic_cast<TFireFrameList*>(film.GetTrack(1));
  ASSERT_TRUE(head && next);
  EXPECT_EQ(head->GetStartWidth(), 160);
  EXPECT_EQ(head->GetEndHeight(), 30);
  EXPECT_EQ(head->GetEndZoomX(), 4.0L);
  EXPECT_EQ(head->GetPower(), 100);
  EXPECT_EQ(next->GetParent(), head);
  EXPECT_EQ(next->GetEndPos().Y, 4);
  EXPECT_EQ(next->GetEndWidth(), 60);
  // Zooms are written as percentages and read back as factors: 200 gives 2.0 and 300 gives 3.0.
  EXPECT_EQ(next->GetEndZoomX(), 2.0L);
  EXPECT_EQ(next->GetEndZoomY(), 3.0L);
  EXPECT_EQ(next->GetZoomModeY(), 2);
  EXPECT_EQ(next->GetPower(), 40);
  EXPECT_EQ(next->GetEndClipSize().X, 10);
  // An alpha key on a fire track must make the tool fail.
  EXPECT_NE(RunWriter("film 64 48 0\nfire alpha=3\n", out), 0);
}

TEST(FilmWriter, ParticleTracks) {
  const std::string out = test::MakeTempDir("filmwriter-out") + "film.vpx";
  // Values written as a:b give a start and an end value; param1 to param3 map to parameter indices
  // 0 to 2.
  ASSERT_EQ(RunWriter("film 64 48 0\n"
                      "particle length=9 file=a.qib kind=2 lead=700 interval=50:60 spread=8 area=1,2,3,4:5,6,7,8 "
                      "areamode=1,2 param1=0.5:1.5 param3=-2 alpha=-9 size=10,20\n"
                      "particle parent=0 length=3 file=b.vmx kind=1\n",
                      out),
            0);
  TFilmManager film;
  film.LoadFromFile(out);
  ASSERT_EQ(film.TrackCount(), 2);
  auto* t = dynamic_cast<TParticleFrameList*>(film.GetTrack(0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetPartMotion(), 2);
  EXPECT_EQ(t->GetIndex(), 700);
  EXPECT_EQ(t->GetEndInterval(), 60);
  EXPECT_EQ(t->GetStartSpread(), 8);
  EXPECT_EQ(t->GetEndAreaSize().Y, 8);
  EXPECT_EQ(t->GetAreaModeY(), 2);
  EXPECT_EQ(t->GetEndParam(0), 1.5L);
  EXPECT_EQ(t->GetStartParam(2), -2.0L);
  EXPECT_EQ(t->GetStartAlpha(), -9);
  EXPECT_EQ(t->GetStartHeight(), 20);
  EXPECT_TRUE(t->GetPictureSource());
  auto* next = dynamic_cast<TParticleFrameList*>(film.GetTrack(1));
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(next->GetPictureSource());
  // The second track's start interval equals the first track's end interval of 60.
  EXPECT_EQ(next->GetStartInterval(), 60);
  EXPECT_EQ(next->GetEndWidth(), 64);  // the film's size by default
  // Only three parameters exist, and a parameter must be a number, so both descriptions are
  // refused.
  EXPECT_NE(RunWriter("film 64 48 0\nparticle param4=1\n", out), 0);
  EXPECT_NE(RunWriter("film 64 48 0\nparticle param1=x\n", out), 0);
}

// The motion file the particle sample film plays is committed beside its
// description: both must agree.
TEST(FilmWriter, SampleMotionMatchesItsDescription) {
  // Rebuilds the motion from its description and compares it byte for byte with the stored file.
  const std::string media = test::DataDir() + "/films/media/";
  const std::string out = test::MakeTempDir("filmwriter-out") + "spark.vmx";
  const std::string cmd = std::string("\"") + VESK_FILMWRITER + "\" \"" + media + "spark.motion\" \"" + out + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TMemoryStream written, committed;
  written.LoadFromFile(out);
  committed.LoadFromFile(media + "spark.vmx");
  // Comparing sizes first gives a short message when the lengths differ, before the full byte
  // comparison.
  ASSERT_EQ(written.GetSize(), committed.GetSize());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.Memory()), static_cast<size_t>(written.GetSize())),
            std::string(reinterpret_cast<const char*>(committed.Memory()), static_cast<size_t>(committed.GetSize())));
}
#endif

}  // namespace
}  // namespace vesk
