#include "film/filmmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/classes.h"
#include "base/lists.h"
#include "base/streamfields.h"
#include "film/frms.h"
#include "imaging/dibx.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"
#include "support/testing.h"

namespace vesk {
namespace {

// Header bytes of a film of the given version (fields gated as stored).
std::string Header(const char* magic, int32_t version, int32_t w, int32_t h, TColor colour, int32_t loopStart,
                   int32_t trackCount) {
  TMemoryStream s;
  const std::string sig = std::string(magic) + std::to_string(version);
  s.WriteBuffer(sig.data(), sig.size());
  WriteStreamInteger(s, w);
  WriteStreamInteger(s, h);
  WriteStreamInteger(s, colour);
  if (version >= 102) WriteStreamByte(s, 1);
  if (version >= 104) {
    WriteStreamInteger(s, 3);
    WriteStreamInteger(s, 4);
  }
  if (version >= 106) WriteStreamInteger(s, loopStart);
  WriteStreamInteger(s, trackCount);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// One track record of the common part followed by a box record at version 112.
std::string BoxRecord(int32_t parent, int32_t start, int32_t length) {
  TFilmManager film;
  TBoxFrameList box(&film);
  TMemoryStream s;
  box.SaveToStream(s, "");
  std::string bytes(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
  const int32_t fields[] = {parent, length, 0, start};
  std::memcpy(bytes.data(), fields, sizeof(fields));
  return std::string(1, static_cast<char>(fkBox)) + bytes;
}

void Load(TFilmManager& film, const std::string& bytes, const std::string& name = "c:\\films\\a.vpx") {
  TBorrowedMemoryStream s(bytes.data(), bytes.size());
  film.LoadFromStream(s, name);
}

TEST(FilmManager, HeaderFieldsByVersion) {
  struct Case {
    int32_t version;
    bool follow;
    TPoint origin;
    int32_t loopStart;
  } cases[] = {
      {100, false, {0, 0}, 0}, {102, true, {0, 0}, 0}, {105, true, {3, 4}, 0},
      {106, true, {3, 4}, 60}, {107, true, {3, 4}, 30}, {112, true, {3, 4}, 30},
  };
  for (const auto& c : cases) {
    TFilmManager film;
    Load(film, Header("VeskPadoro", c.version, 64, 48, 0xFF0000, 30, 0));
    EXPECT_EQ(film.GetKind(), fmPresentation);
    EXPECT_EQ(film.GetWidth(), 64);
    EXPECT_EQ(film.GetHeight(), 48);
    EXPECT_EQ(film.GetColor(), 0xFF0000);
    EXPECT_EQ(film.GetFollowHost(), c.follow) << c.version;
    EXPECT_EQ(film.GetOrigin(), c.origin) << c.version;
    EXPECT_EQ(film.GetLoopStart(), c.loopStart) << c.version;
    EXPECT_EQ(film.GetLength(), 0);
  }
  TFilmManager motion;
  Load(motion, Header("VeskMotion", 111, 8, 8, -1, 0, 0));
  EXPECT_EQ(motion.GetKind(), fmMotion);
}

TEST(FilmManager, NotAFilmLoadsEmpty) {
  for (const std::string bytes : {std::string(), std::string("VeskPad"), std::string("veskpadoro112xxxxxxxxxxxx"),
                                  std::string("BM\x10\x00", 4)}) {
    TFilmManager film;
    EXPECT_NO_THROW(Load(film, bytes));
    EXPECT_EQ(film.GetKind(), fmNotAFilm);
    EXPECT_EQ(film.TrackCount(), 0);
    EXPECT_EQ(film.GetWidth(), 0);
    EXPECT_EQ(film.GetColor(), -1);
  }
}

TEST(FilmManager, BadHeadersAreLoadErrors) {
  TFilmManager film;
  EXPECT_THROW(Load(film, "VeskPadoro1x2" + Header("VeskPadoro", 112, 1, 1, 0, 0, 0).substr(13)), EConvertError);
  EXPECT_THROW(Load(film, "VeskPadoro11"), EConvertError);
  // More tracks than the bytes could hold.
  EXPECT_THROW(Load(film, Header("VeskPadoro", 112, 8, 8, 0, 0, 1000000)), EFilmError);
  EXPECT_THROW(Load(film, Header("VeskPadoro", 112, 8, 8, 0, 0, 2) + BoxRecord(-1, 0, 1) + std::string(28, '\0')),
               EReadError);  // a picture track cut short
  // Truncated inside the header and inside a track.
  const std::string good = Header("VeskPadoro", 112, 8, 8, 0, 0, 1) + BoxRecord(-1, 0, 1);
  for (size_t cut : {size_t{15}, size_t{30}, good.size() - 1}) EXPECT_THROW(Load(film, good.substr(0, cut)), Exception);
  EXPECT_NO_THROW(Load(film, good));
  EXPECT_EQ(film.TrackCount(), 1);
}

// Any stored size loads: a motion played on a host sizes nothing. Only a
// caller whose picture or surface the size sizes holds it to the budget of
// 128 MiB of 24-bit rows.
TEST(FilmManager, AnySizeLoadsAndPicturesHoldItToTheBudget) {
  struct Case {
    int32_t w, h;
    bool fits;
  } cases[] = {{64, 48, true},         {1, 1, true},          {8192, 5461, true},     {8192, 5462, false},
               {0, 0, false},          {0, 48, false},        {64, -1, false},        {-5, -7, false},
               {0x7FFFFFFF, 1, false}, {30000, 30000, false}, {100000, 100000, false}, {0x7FFFFFFF, 0x7FFFFFFF, false}};
  for (const char* magic : {"VeskPadoro", "VeskMotion"})
    for (const Case& c : cases) {
      const std::string label = std::string(magic) + " " + std::to_string(c.w) + " x " + std::to_string(c.h);
      TFilmManager film;
      ASSERT_NO_THROW(Load(film, Header(magic, 112, c.w, c.h, 0, 0, 1) + BoxRecord(-1, 0, 3))) << label;
      EXPECT_EQ(film.GetWidth(), c.w) << label;
      EXPECT_EQ(film.GetHeight(), c.h) << label;
      EXPECT_EQ(film.TrackCount(), 1) << label;
      if (c.fits) {
        EXPECT_NO_THROW(film.CheckPictureSize()) << label;
      } else {
        EXPECT_THROW(film.CheckPictureSize(), EFilmError) << label;
      }
    }
  TFilmManager none;
  Load(none, "not a film at all");
  EXPECT_NO_THROW(none.CheckPictureSize());
}

TEST(FilmManager, UnknownTrackKindNamesTheKind) {
  TFilmManager film;
  const std::string bytes = Header("VeskPadoro", 112, 8, 8, 0, 0, 2) + BoxRecord(-1, 0, 1) + std::string(1, '\x09') +
                            BoxRecord(-1, 0, 1).substr(1);
  try {
    Load(film, bytes);
    FAIL();
  } catch (const EFilmError& e) {
    EXPECT_NE(e.Message().find('9'), std::string::npos) << e.Message();
  }
}

TEST(FilmManager, LengthAndParents) {
  TFilmManager film;
  Load(film, Header("VeskPadoro", 112, 8, 8, 0, 0, 2) + BoxRecord(-1, 0, 10) + BoxRecord(-1, 5, 20));
  EXPECT_EQ(film.GetLength(), 25);

  // Parent 5 of five tracks gives none; a track naming itself loses its
  // link; a later track is an ordinary parent; of a pair naming each other
  // the later track's link, which closes the loop, is dropped.
  Load(film, Header("VeskPadoro", 112, 8, 8, 0, 0, 5) + BoxRecord(5, 0, 2) + BoxRecord(1, 0, 2) +
                 BoxRecord(3, 0, 2) + BoxRecord(2, 0, 2) + BoxRecord(0, 0, 2));
  EXPECT_EQ(film.GetTrack(0)->GetParent(), nullptr);
  EXPECT_EQ(film.GetTrack(1)->GetParent(), nullptr);
  EXPECT_EQ(film.GetTrack(2)->GetParent(), film.GetTrack(3));
  EXPECT_EQ(film.GetTrack(3)->GetParent(), nullptr);
  EXPECT_EQ(film.GetTrack(4)->GetParent(), film.GetTrack(0));
  EXPECT_EQ(film.GetTrack(3)->GetChild(), film.GetTrack(2));
  EXPECT_EQ(film.GetTrack(0)->GetChild(), film.GetTrack(4));
  EXPECT_EQ(film.GetTrack(2)->GetStart(), 2);
  EXPECT_EQ(film.GetLength(), 4);
  EXPECT_EQ(film.GetTrack(5), nullptr);
  EXPECT_EQ(film.GetTrack(-1), nullptr);

  // A second load replaces the first film.
  Load(film, Header("VeskPadoro", 112, 8, 8, 0, 0, 1) + BoxRecord(-1, 0, 3));
  EXPECT_EQ(film.GetLength(), 3);
  EXPECT_EQ(film.TrackCount(), 1);
}

// Parents resolve after every track is read, so a track may continue any
// later one; only the link that closes a loop of parents goes, which is the
// link of the loop's last track in list order.
TEST(FilmManager, ParentsOfAnyIndexAndLoops) {
  struct Case {
    const char* what;
    std::vector<int32_t> parents;  // stored, one a track
    std::vector<int32_t> linked;   // after loading
    std::vector<int32_t> starts;   // every track has length 3 and own start 0
    int32_t length;
  } cases[] = {
      {"chain running backwards", {-1, 2, 0}, {-1, 2, 0}, {0, 6, 3}, 9},
      {"loop of three", {2, 0, 1}, {2, 0, -1}, {3, 6, 0}, 9},
      {"loop of three in a rho", {1, 2, 0, 1, 3}, {1, 2, -1, 1, 3}, {6, 3, 0, 6, 9}, 12},
      {"two loops", {1, 0, 3, 2}, {1, -1, 3, -1}, {3, 0, 3, 0}, 6},
      {"all their own parents", {0, 1, 2}, {-1, -1, -1}, {0, 0, 0}, 3},
      {"loop beside an earlier link", {-1, 0, 3, 2}, {-1, 0, 3, -1}, {0, 3, 3, 0}, 6},
  };
  for (const Case& c : cases) {
    std::string bytes = Header("VeskPadoro", 112, 8, 8, 0, 0, static_cast<int32_t>(c.parents.size()));
    for (int32_t p : c.parents) bytes += BoxRecord(p, 0, 3);
    TFilmManager film;
    Load(film, bytes);
    for (size_t i = 0; i < c.parents.size(); ++i) {
      const TCustomFrameList* t = film.GetTrack(static_cast<int32_t>(i));
      EXPECT_EQ(t->GetParent(), film.GetTrack(c.linked[i])) << c.what << " track " << i;
      EXPECT_EQ(t->GetStart(), c.starts[i]) << c.what << " track " << i;
    }
    EXPECT_EQ(film.GetLength(), c.length) << c.what;
    film.DrawFrame(c.length - 1);  // no scene: values only, and no endless walk
    // The film writes what it linked: read back, it is the same film.
    TMemoryStream saved;
    film.SaveToStream(saved, "a.vpx");
    saved.SetPosition(0);
    TFilmManager back;
    back.LoadFromStream(saved, "a.vpx");
    for (size_t i = 0; i < c.parents.size(); ++i)
      EXPECT_EQ(back.GetTrack(static_cast<int32_t>(i))->GetParentIndex(), c.linked[i]) << c.what << " track " << i;
  }
}

// The length is the largest track end, even when every track ends before
// frame 0; without tracks it is 0.
TEST(FilmManager, LengthMayBeNegative) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> spans;  // start, length
    int32_t length;
  } cases[] = {
      {{}, 0},
      {{{-10, 5}}, -5},
      {{{-10, 5}, {-20, 3}}, -5},
      {{{-20, 3}, {-10, 5}}, -5},
      {{{-3, 3}}, 0},
      {{{-10, 5}, {2, -4}}, -2},
      {{{-10, 5}, {0, 1}}, 1},
  };
  for (const Case& c : cases) {
    std::string bytes = Header("VeskPadoro", 112, 8, 8, 0, 0, static_cast<int32_t>(c.spans.size()));
    for (auto [start, length] : c.spans) bytes += BoxRecord(-1, start, length);
    TFilmManager film;
    Load(film, bytes);
    EXPECT_EQ(film.GetLength(), c.length) << c.spans.size();
  }
}

TEST(FilmManager, DeepChainsResolveWithoutRecursion) {
  constexpr int32_t kTracks = 30000;
  std::string bytes = Header("VeskPadoro", 112, 8, 8, 0, 0, kTracks);
  for (int32_t i = 0; i < kTracks; ++i) bytes += BoxRecord(i - 1, 0, 2);
  TFilmManager film;
  Load(film, bytes);
  EXPECT_EQ(film.GetLength(), 2 * kTracks);
  EXPECT_EQ(film.GetTrack(kTracks - 1)->GetStart(), 2 * kTracks - 2);
  film.DrawFrame(2 * kTracks - 1);  // no scene: values only
  // A changed length moves every later start.
  film.GetTrack(0)->SetLength(5);
  EXPECT_EQ(film.GetTrack(kTracks - 1)->GetStart(), 2 * kTracks + 1);
}

TEST(FilmManager, OldFilmsDoubleTimes) {
  TFilmManager film;
  std::string record = BoxRecord(-1, 5, 10);
  // A version 106 box record has no trail fields.
  record.resize(record.size() - 16);
  Load(film, Header("VeskPadoro", 106, 8, 8, 0, 0, 1) + record);
  EXPECT_EQ(film.GetTrack(0)->GetStart(), 10);
  EXPECT_EQ(film.GetLength(), 30);
}

class TWipeStub : public TCustomFrameList {
 public:
  TWipeStub(TFilmManager* film, int32_t start, int32_t length) : TCustomFrameList(film) {
    SetOwnStart(start);
    SetLength(length);
  }
  uint8_t GetKind() const override { return fkWipe; }
};

TEST(FilmManager, WipeParity) {
  TFilmManager film;
  film.AddTrack(std::make_unique<TWipeStub>(&film, 10, 10));
  film.AddTrack(std::make_unique<TWipeStub>(&film, 30, 10));
  film.LinkTracks();
  struct Case {
    int32_t frame;
    int32_t active;  // track index or -1
    int32_t parity;
  } cases[] = {{15, 0, 0}, {25, -1, 1}, {35, 1, 1}, {45, -1, 0}, {0, -1, 0}};
  for (const auto& c : cases) {
    int32_t parity = -1;
    TCustomFrameList* w = film.FindActiveWipe(c.frame, parity);
    EXPECT_EQ(w, c.active < 0 ? nullptr : film.GetTrack(c.active)) << c.frame;
    EXPECT_EQ(parity, c.parity) << c.frame;
  }
  EXPECT_EQ(film.GetWipeParity(18), 0);
  EXPECT_EQ(film.GetWipeParity(19), 1);
  EXPECT_EQ(film.GetWipeParity(39), 0);
  EXPECT_TRUE(film.HasWipeTrack());
}

TEST(FilmManager, SavedFilmReadsBack) {
  TFilmManager film;
  Load(film, Header("VeskPadoro", 107, 320, 240, 0x123456, 9, 2) + BoxRecord(-1, 2, 4).substr(0, 1 + 27 + 66 + 34) +
                 BoxRecord(0, 0, 6).substr(0, 1 + 27 + 66 + 34));
  TMemoryStream saved;
  film.SaveToStream(saved, "c:\\films\\a.vpx");
  EXPECT_EQ(0, memcmp(saved.Memory(), "VeskPadoro112", 13));
  TFilmManager back;
  saved.SetPosition(0);
  back.LoadFromStream(saved, "c:\\films\\a.vpx");
  EXPECT_EQ(saved.GetPosition(), saved.GetSize());
  EXPECT_EQ(back.GetWidth(), 320);
  EXPECT_EQ(back.GetColor(), 0x123456);
  EXPECT_EQ(back.GetLoopStart(), 9);
  EXPECT_EQ(back.GetOrigin(), (TPoint{3, 4}));
  EXPECT_EQ(back.TrackCount(), 2);
  EXPECT_EQ(back.GetTrack(1)->GetParent(), back.GetTrack(0));
  EXPECT_EQ(back.GetLength(), 12);
}

TEST(FilmManager, LoadFromFileWithoutRequestReadsTheDisk) {
  const std::string dir = test::MakeTempDir("filmmanager");
  const std::string path = dir + "/film.vpx";
  test::WriteFile(path, Header("VeskPadoro", 112, 16, 16, 0, 0, 1) + BoxRecord(-1, 0, 7));
  TFilmManager film;
  film.LoadFromFile(path);
  EXPECT_EQ(film.GetLength(), 7);
  EXPECT_THROW(film.LoadFromFile(dir + "/missing.vpx"), EFOpenError);
}

// A film drawing into a small scene, as a picture request does.
struct SceneFilm {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  TFilmManager film;  // freed first: its tracks give their items back

  explicit SceneFilm(TColor background = 0x000000) {
    scene->SetWidth(64);
    scene->SetHeight(48);
    scene->GetBase(0)->SetColor(background);
    scene->GetBase(1)->SetColor(background);
    film.SetScene(scene.get());
  }
  TBoxFrameList* Box(int32_t start, int32_t length, TRect r, TColor colour, int32_t alpha = 0) {
    auto* t = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
    t->SetOwnStart(start);
    t->SetLength(length);
    t->SetStartPos({r.Left, r.Top});
    t->SetEndPos({r.Left, r.Top});
    for (auto set : {&TBoxFrameList::SetStartWidth, &TBoxFrameList::SetEndWidth}) (t->*set)(r.Width());
    for (auto set : {&TBoxFrameList::SetStartHeight, &TBoxFrameList::SetEndHeight}) (t->*set)(r.Height());
    t->SetStartColor(colour);
    t->SetEndColor(colour);
    t->SetStartAlpha(alpha);
    t->SetEndAlpha(alpha);
    film.LinkTracks();
    return t;
  }
  void Render(int32_t n) {
    film.PrepareFrame(n);
    film.DrawFrame(n);
    scene->Tick();
    scene->Draw();
  }
  int32_t Pixel(int32_t x, int32_t y) { return scene->GetSceneSurface()->GetPixel(x, y); }
  int32_t Px(TColor c) { return scene->GetSceneSurface()->ColorToPixel(c); }
};

TEST(FilmDrawing, BoxShowsOnlyInsideItsSpan) {
  SceneFilm f;
  TBoxFrameList* track = f.Box(2, 3, Rect(10, 10, 30, 20), 0x0000FF);
  f.Render(0);
  EXPECT_EQ(f.scene->GetItemCount(), 0);
  EXPECT_EQ(f.Pixel(10, 10), f.Px(0));

  f.Render(2);
  ASSERT_EQ(f.scene->GetItemCount(), 1);
  TVeskObject* box = f.scene->GetItem(0);
  EXPECT_EQ(track->GetTarget(), box);
  EXPECT_TRUE(IsReservedName(box->GetName()));
  EXPECT_EQ(box->GetParent(), f.scene->GetBase(0));
  EXPECT_EQ(f.Pixel(10, 10), f.Px(0x0000FF));
  EXPECT_EQ(f.Pixel(29, 19), f.Px(0x0000FF));
  EXPECT_EQ(f.Pixel(30, 10), f.Px(0));
  EXPECT_EQ(f.Pixel(10, 20), f.Px(0));
  EXPECT_EQ(f.film.GetLastFrame(), 2);

  f.Render(5);
  EXPECT_EQ(track->GetTarget(), nullptr);
  EXPECT_EQ(f.scene->GetItemCount(), 0);
  EXPECT_EQ(f.Pixel(10, 10), f.Px(0));
}

TEST(FilmDrawing, AlphaConventionAndClipping) {
  SceneFilm f(0x404040);
  f.Box(0, 1, Rect(0, 0, 8, 8), 0x808080, -128);  // adds the colour at half strength
  f.Box(0, 1, Rect(8, 0, 16, 8), 0xFFFFFF, 0);    // stored 0 is opaque
  f.Box(0, 1, Rect(50, 40, 90, 90), 0x00FF00);    // partly outside the film
  f.Render(0);
  EXPECT_EQ(f.Pixel(3, 3), f.Px(0x808080));
  EXPECT_EQ(f.Pixel(8, 0), f.Px(0xFFFFFF));
  EXPECT_EQ(f.Pixel(63, 47), f.Px(0x00FF00));
  EXPECT_EQ(f.Pixel(49, 47), f.Px(0x404040));
}

// Stored alphas beyond the additive range are no strength above full: the
// box draws nothing for them.
TEST(FilmDrawing, AlphaBeyondTheRangeDrawsNothing) {
  struct Case {
    int32_t alpha;
    bool drawn;
  } cases[] = {{-256, false}, {-300, false}, {-1000, false}, {512, false}, {600, false},
               {-255, true},  {-128, true},  {100, true}};
  for (const Case& c : cases) {
    SceneFilm f(0x404040);
    f.Box(0, 1, Rect(0, 0, 8, 8), 0x808080, c.alpha);
    f.Render(0);
    if (c.drawn)
      EXPECT_NE(f.Pixel(3, 3), f.Px(0x404040)) << c.alpha;
    else
      EXPECT_EQ(f.Pixel(3, 3), f.Px(0x404040)) << c.alpha;
  }
  // -255 adds the colour at full strength, as a full-strength add does.
  SceneFilm f(0x404040);
  f.Box(0, 1, Rect(0, 0, 8, 8), 0x808080, -255);
  f.Render(0);
  TDIBX ref;
  ref.SetSize(1, 1, f.scene->GetSceneSurface()->GetBitCount());
  ref.Clear(ref.ColorToPixel(0x404040));
  ref.FillRectAdd(Rect(0, 0, 1, 1), ref.ColorToPixel(ScaleColor(0x808080, 255)));
  EXPECT_EQ(f.Pixel(3, 3), ref.GetPixel(0, 0));
}

// Track 0 continues track 1, which moves and grows from red to blue: track
// 0 starts where track 1 ends, in time and in value.
TEST(FilmDrawing, ParentThatIsALaterTrack) {
  SceneFilm f;
  TBoxFrameList* later = nullptr;
  TBoxFrameList* first = f.Box(99, 5, Rect(0, 0, 1, 1), 0x00FF00);
  later = f.Box(0, 5, Rect(0, 0, 20, 20), 0x0000FF);
  later->SetEndPos({30, 10});
  later->SetEndWidth(20);
  later->SetEndHeight(15);
  later->SetEndColor(0xFF0000);
  first->SetParentIndex(1);
  first->SetEndPos({30, 10});
  f.film.LinkTracks();
  EXPECT_EQ(first->GetParent(), later);
  EXPECT_EQ(later->GetChild(), first);
  EXPECT_EQ(first->GetStart(), 5);
  EXPECT_EQ(f.film.GetLength(), 10);
  f.Render(5);
  EXPECT_EQ(f.Pixel(30, 10), f.Px(0xFF0000));
  EXPECT_EQ(f.Pixel(49, 24), f.Px(0xFF0000));
  EXPECT_EQ(f.Pixel(50, 10), f.Px(0));
  EXPECT_EQ(f.Pixel(30, 25), f.Px(0));
  EXPECT_EQ(f.Pixel(29, 10), f.Px(0));
  // One step short of its end value while the child follows.
  f.Render(4);
  EXPECT_EQ(f.Pixel(24, 8), f.Px(0xCC0033));
}

// Tracks naming each other load and draw: the later track keeps its own
// start and values, the earlier continues it.
TEST(FilmDrawing, LoopOfParentsDraws) {
  SceneFilm f;
  TBoxFrameList* a = f.Box(40, 2, Rect(0, 0, 4, 4), 0x00FF00);
  TBoxFrameList* b = f.Box(0, 2, Rect(10, 10, 14, 14), 0x0000FF);
  a->SetParentIndex(1);
  b->SetParentIndex(0);
  f.film.LinkTracks();
  EXPECT_EQ(a->GetParent(), b);
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_EQ(f.film.GetLength(), 4);
  f.Render(0);
  EXPECT_EQ(f.Pixel(10, 10), f.Px(0x0000FF));
  f.Render(2);
  EXPECT_EQ(f.Pixel(10, 10), f.Px(0x0000FF));  // a starts with b's end values
  EXPECT_EQ(f.Pixel(0, 0), f.Px(0));
  f.Render(3);
  EXPECT_EQ(f.Pixel(10, 10), f.Px(0));  // and ends with its own
  EXPECT_EQ(f.Pixel(0, 0), f.Px(0x00FF00));
}

TEST(FilmDrawing, BaseFollowsWipeParity) {
  SceneFilm f;
  f.film.AddTrack(std::make_unique<TWipeStub>(&f.film, 0, 2));
  TBoxFrameList* same = f.Box(4, 2, Rect(0, 0, 4, 4), 0x0000FF);
  TBoxFrameList* opposite = f.Box(4, 2, Rect(4, 0, 8, 4), 0x00FF00);
  opposite->SetOppositeBase(true);
  f.film.LinkTracks();
  f.Render(4);
  // One wipe has ended: base 1 is shown and holds the box.
  EXPECT_EQ(f.scene->GetCurrentBase(), 1);
  EXPECT_EQ(same->GetTarget()->GetParent(), f.scene->GetBase(1));
  EXPECT_EQ(opposite->GetTarget()->GetParent(), f.scene->GetBase(0));
  EXPECT_EQ(f.Pixel(0, 0), f.Px(0x0000FF));
  EXPECT_EQ(f.Pixel(4, 0), f.Px(0));
}

TEST(FilmDrawing, MotionDrivesItsHostItem) {
  for (bool follow : {true, false}) {
    SceneFilm f;
    TVeskObject* host = CreateItem(f.scene.get(), kind::Box);
    TBoxFrameList* t = f.Box(0, 1, Rect(10, 10, 30, 20), 0x00FF00, -64);
    t->SetOrder(2);
    f.film.SetMotion(true);
    f.film.SetHostItem(host);
    f.film.SetHostOrder(5);
    f.film.SetFollowHost(follow);
    f.film.SetOrigin({3, 4});
    f.film.SetAnchor({100, 200});
    f.film.DrawFrame(0);
    EXPECT_EQ(t->GetTarget(), nullptr);
    EXPECT_EQ(f.scene->GetItemCount(), 1);
    EXPECT_EQ(host->GetPlusX(), follow ? 107 : 10);
    EXPECT_EQ(host->GetPlusY(), follow ? 206 : 10);
    EXPECT_EQ(host->GetWidth(), 20);
    EXPECT_EQ(host->GetHeight(), 10);
    EXPECT_EQ(host->GetOrder(), 7);
    EXPECT_EQ(host->GetAlpha(), 320);
    EXPECT_EQ(host->GetColor(), 0x00FF00);
  }
}

TEST(FilmDrawing, EmbeddedFilmPlacesItemsOnItsOwner) {
  SceneFilm f;
  TVeskObject* owner = CreateItem(f.scene.get(), kind::Box);
  owner->SetName("outer");
  owner->SetParent(f.scene->GetBase(0));
  f.film.SetOwnerItem(owner);
  TBoxFrameList* t = f.Box(0, 1, Rect(1, 1, 5, 5), 0x0000FF);
  f.film.DrawFrame(0);
  ASSERT_NE(t->GetTarget(), nullptr);
  EXPECT_EQ(t->GetTarget()->GetParent(), owner);
  EXPECT_EQ(t->GetTarget()->GetName().rfind(std::string("\x01outer\x01"), 0), 0u);
}

// 2,000 box tracks over 40 frames in five drawing orders, drawn frame after
// frame in one scene (forwards, then back and forth): each track covering the
// frame shows an item named by the smallest number no item holds as the
// tracks are applied in their order (a track leaving its span gives its
// number back), and the base draws them by order value, then by name.
TEST(FilmDrawing, ManyTracksTakeTheSmallestFreeNamesAndDrawInOrder) {
  SceneFilm f;
  constexpr int32_t kTracks = 2000;
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * n) >> 32);
  };
  std::vector<TBoxFrameList*> tracks;
  for (int32_t i = 0; i < kTracks; ++i) {
    auto* t = static_cast<TBoxFrameList*>(f.film.AddTrack(std::make_unique<TBoxFrameList>(&f.film)));
    t->SetOwnStart(next(36));
    t->SetLength(1 + next(8));
    t->SetOrder(next(5));
    t->SetStartPos({next(60), next(44)});
    t->SetEndPos(t->GetStartPos());
    t->SetStartColor(static_cast<TColor>(next(0x1000000)));
    t->SetEndColor(t->GetStartColor());
    tracks.push_back(t);
  }
  f.film.LinkTracks();
  std::vector<int32_t> frames;
  for (int32_t n = 0; n < 40; ++n) frames.push_back(n);
  for (int32_t n : {20, 3, 35, 0, 17, 17, 39, 8}) frames.push_back(n);
  std::vector<int> number(kTracks, -1);
  std::set<int> held;
  for (int32_t n : frames) {
    SCOPED_TRACE(n);
    for (int32_t i = 0; i < kTracks; ++i) {
      const bool in = tracks[i]->InSpan(n);
      if (!in && number[i] >= 0) {
        held.erase(number[i]);
        number[i] = -1;
      } else if (in && number[i] < 0) {
        int k = 0;
        while (held.count(k)) ++k;
        held.insert(number[i] = k);
      }
    }
    f.Render(n);
    std::vector<std::pair<int32_t, std::string>> shown;
    for (int32_t i = 0; i < kTracks; ++i) {
      TVeskObject* item = tracks[i]->GetTarget();
      if (number[i] < 0) {
        ASSERT_EQ(item, nullptr) << i;
        continue;
      }
      ASSERT_NE(item, nullptr) << i;
      ASSERT_EQ(item->GetName(), "\x01" + std::to_string(number[i])) << i;
      shown.emplace_back(item->GetOrder(), item->GetName());
    }
    std::sort(shown.begin(), shown.end());
    const std::vector<TVeskObject*>& children = f.scene->GetBase(0)->GetChildren();
    ASSERT_EQ(children.size(), shown.size());
    for (size_t k = 0; k < shown.size(); ++k) ASSERT_EQ(children[k]->GetName(), shown[k].second) << k;
  }
}

TEST(FilmManager, SetupSceneAppliesTheHeader) {
  for (bool motion : {false, true}) {
    SceneFilm f;
    Load(f.film, Header("VeskPadoro", 112, 320, 200, 0x123456, 0, 0));
    f.film.SetMotion(motion);
    f.film.SetupScene();
    EXPECT_EQ(f.scene->GetWidth(), motion ? 64 : 320);
    EXPECT_EQ(f.scene->GetBase(0)->GetColor(), motion ? 0x000000 : 0x123456);
  }
}

}  // namespace
}  // namespace vesk
