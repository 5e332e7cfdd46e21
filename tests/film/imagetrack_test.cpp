/*
 * Tests picture and tile tracks. The cells of an animation become key frames, and alpha, zoom,
 * angle and clip are checked at each step. Older picture records are loaded, an integer-degree
 * angle is applied in radians, and tile records round-trip. Also tested: tile edges under
 * interpolation, actual drawing into the scene, the placeholder for a missing file, and motion
 * films played by an images item and by TVeskMotion. ImageRequest adds a film that draws into the
 * request's 64 x 48 scene and writes picture files with chosen cell delays.
 */
#include "film/imagetrack.h"

#include "film/motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/header.h"
#include "base/streamfields.h"
#include "base/vrfiles.h"
#include "film/filmmanager.h"
#include "film/globals.h"
#include "film/tiletrack.h"
#include "imaging/dibx.h"
#include "items/image.h"
#include "items/images.h"
#include "items/quibcollection.h"
#include "items/tile.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"
#include "support/films.h"
#include "items/picturefixtures.h"
#include "support/testing.h"

namespace vesk {
namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// A request's objects (media folder, file manager, cache, 64 x 48 scene)
// and a film drawn into the scene.
struct ImageRequest : test::PictureRequest {
  // The film draws into the request's scene from the start.
  explicit ImageRequest(const std::string& tag) : test::PictureRequest(tag) { film.SetScene(scene.get()); }
  // Clearing in the body runs while the base's scene and cache still exist; the film member itself
  // is destroyed only after this body.
  ~ImageRequest() { film.Clear(); }
  void WriteQuib(const std::string& name, const std::vector<int32_t>& delays, int32_t w = 4, int32_t h = 2,
                 int32_t bits = 24, uint32_t value = 0x0000FF) {
    test::PictureRequest::WriteQuib(name, delays, w, h, bits, value);
  }
  template <class T>
  T* Add() {
    return static_cast<T*>(film.AddTrack(std::make_unique<T>(&film)));
  }

  TFilmManager film;
};

// Delays of 50, 50 and 100 become durations of 3, 3 and 6. Their sum, 12, replaces the loop of 99
// and the stored length 0. Offset 5 falls in frame 1 (offsets 3-5), and 12 wraps to frame 0.
TEST(ImageTrack, CellsBecomeKeyFramesCyclingOverTheAnimation) {
  ImageRequest r("imagetrack_cells");
  r.WriteQuib("a.qib", {50, 50, 100});
  auto* t = r.Add<TImageFrameList>();
  t->SetLength(0);  // stored 0: the animation's duration once prepared
  t->SetLoopLength(99);
  r.film.LinkTracks();
  t->SetSource("a.qib");
  t->Prepare();
  ASSERT_EQ(t->FrameCount(), 3);
  EXPECT_EQ(t->GetFrame(0)->GetDuration(), 3);
  EXPECT_EQ(t->GetFrame(1)->GetDuration(), 3);
  EXPECT_EQ(t->GetFrame(2)->GetDuration(), 6);
  EXPECT_EQ(t->GetLoopLength(), 12);
  EXPECT_EQ(t->GetLength(), 12);
  EXPECT_EQ(t->GetStoredFirstWidth(), 4);
  EXPECT_EQ(t->GetFirstWidth(), 4);
  EXPECT_EQ(t->KeyFrameIndexAt(5), 1);
  EXPECT_EQ(t->KeyFrameIndexAt(12), 0);
  // A stored length is kept through preparation.
  t->SetLength(30);
  t->Prepare();
  EXPECT_EQ(t->GetLength(), 30);
  // The cache decoded the file once and the track is its one user.
  EXPECT_EQ(r.cache->GetItem(&r, "a.qib", false, false), t->GetCacheItem());
  EXPECT_EQ(t->GetCacheItem()->GetUserCount(), 2);
  t->GetCacheItem()->RemoveUser(&r);
  EXPECT_EQ(t->GetDescriptor(), MakeDescriptor(0x39FE703F, 0x1FF80000, 0xC0000072, 3));
}

TEST(ImageTrack, AlphaAngleClipAndZoomByStep) {
  ImageRequest r("imagetrack_values");
  r.WriteQuib("a.qib", {100});
  auto* t = r.Add<TImageFrameList>();
  t->SetLength(3);
  t->SetSource("a.qib");
  t->SetStartAlpha(0);
  t->SetEndAlpha(128);
  t->SetStartZoomX(2.0L);
  t->SetEndZoomX(0.5L);
  t->SetStartAngle(0);
  t->SetEndAngle(180);
  t->SetAnchor(TPoint{3, 1});
  const int32_t alphas[] = {255, 192, 128};
  // 2 + (0.5 - 2) * 1 / 3 = 1.5 at step 1; the last step snaps to 0.5.
  const long double zooms[] = {2.0L, 1.5L, 0.5L};  // the real divisor is the length
  for (int32_t s = 0; s < 3; ++s) {
    const auto st = t->ComputeState(s);
    EXPECT_EQ(st.KeyIndex, 0);
    EXPECT_EQ(st.Alpha, alphas[s]) << s;
    EXPECT_EQ(st.ZoomX, zooms[s]) << s;
    EXPECT_EQ(st.Clip, TRect{}) << s;  // no clip size
    EXPECT_EQ(st.OffsetX, 3);
  }
  // Degrees are turned into radians: 180° at the last step is π.
  EXPECT_NEAR(static_cast<double>(t->ComputeState(2).Angle), static_cast<double>(kPi), 1e-15);
  t->SetStartAlpha(-1);
  t->SetEndAlpha(-1);
  // A stored -1 gives 256 - (-1) = 257.
  for (int32_t s = 0; s < 3; ++s) EXPECT_EQ(t->ComputeState(s).Alpha, 257);
  t->SetStartClipSize(TPoint{10, 6});
  t->SetEndClipSize(TPoint{10, 6});
  t->SetStartClipPos(TPoint{2, 3});
  t->SetEndClipPos(TPoint{2, 3});
  // The rectangle runs from the clip position to position plus size: 2 + 10 = 12, 3 + 6 = 9.
  EXPECT_EQ(t->ComputeState(1).Clip, (TRect{2, 3, 12, 9}));
}

// The track record of a picture track as an older film stores it.
std::string OldRecord(int32_t version, int32_t angle, double zoomX0, double zoomX1) {
  TMemoryStream m;
  for (int32_t v : {-1, 3, 0, 0, 0, 0}) WriteStreamInteger(m, v);
  for (int i = 0; i < 3; ++i) WriteStreamByte(m, 0);
  for (int i = 0; i < 6; ++i) WriteStreamInteger(m, 0);  // anchor, start, end
  WriteStreamByte(m, 0);
  WriteStreamByte(m, 0);
  WriteStreamInteger(m, angle);
  WriteStreamInteger(m, angle);
  WriteStreamDouble(m, zoomX0);
  WriteStreamDouble(m, zoomX1);
  WriteStreamByte(m, 0);
  WriteStreamInteger(m, 0);
  WriteStreamInteger(m, 0);
  WriteStreamByte(m, 0);
  if (version >= 101) {
    for (int i = 0; i < 8; ++i) WriteStreamInteger(m, 0);
    WriteStreamByte(m, 0);
    WriteStreamByte(m, 0);
  }
  if (version >= 105) {
    WriteStreamDouble(m, 1.0);
    WriteStreamDouble(m, 1.0);
    WriteStreamByte(m, 0);
  }
  if (version >= 109)
    for (int i = 0; i < 4; ++i) WriteStreamInteger(m, 0);
  WriteStreamString(m, "a.qib");
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

TEST(ImageTrack, OldRecords) {
  TFilmManager film;
  {
    TImageFrameList t(&film);
    const std::string bytes = OldRecord(109, 90, 1.0, 1.0);
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), bytes.size());
    m.SetPosition(0);
    t.LoadFromStream(m, "", 109);
    EXPECT_EQ(m.GetPosition(), m.GetSize());
    EXPECT_EQ(t.GetStartAngle(), 90.0L);
    EXPECT_EQ(t.GetLength(), 3);
  }
  {
    TImageFrameList t(&film);
    // Before version 105 there are no Y zooms, so the X zooms stand in for them. The folder
    // argument is joined to the stored name.
    const std::string bytes = OldRecord(104, 0, 2.0, 0.5);
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), bytes.size());
    m.SetPosition(0);
    t.LoadFromStream(m, "C:\\FILMS\\", 104);
    EXPECT_EQ(m.GetPosition(), m.GetSize());
    EXPECT_EQ(t.GetStartZoomY(), 2.0L);
    EXPECT_EQ(t.GetEndZoomY(), 0.5L);
    EXPECT_EQ(t.GetSource(), "C:\\FILMS\\a.qib");
    EXPECT_EQ(t.GetLength(), 6);  // doubled before 107
  }
}

TEST(ImageTrack, AngleOfAnIntegerFilmIsAppliedInRadians) {
  ImageRequest r("imagetrack_angle");
  r.WriteQuib("a.qib", {100});
  const std::string bytes = OldRecord(109, 90, 1.0, 1.0);
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), bytes.size());
  m.SetPosition(0);
  auto* t = r.Add<TImageFrameList>();
  t->LoadFromStream(m, "", 109);
  r.film.LinkTracks();
  t->Prepare();
  // Length 3 covers steps 0 to 2, so step 1 applies and step 3 gives the item back.
  ASSERT_TRUE(t->ApplyFrame(1));
  auto* image = dynamic_cast<TVeskImage*>(t->GetTarget());
  ASSERT_NE(image, nullptr);
  // 90 / 360 of a full turn, compared exactly.
  EXPECT_EQ(image->GetFloatAngle(), 90.0L / 360.0L * (2.0L * kPi));
  EXPECT_TRUE(image->GetCaptureMask());
  EXPECT_EQ(image->GetParent(), r.scene->GetBase(0));
  EXPECT_FALSE(t->ApplyFrame(3));  // outside the span: given up
  EXPECT_EQ(t->GetTarget(), nullptr);
}

TEST(ImageTrack, RecordsRoundTrip) {
  TFilmManager film;
  TTileFrameList a(&film);
  a.SetLength(7);
  a.SetSource("C:\\F\\pic.qib");
  a.SetAnchor(TPoint{1, 2});
  a.SetStartPos(TPoint{3, 4});
  a.SetEndZoomY(0.25L);
  a.SetEndAngle(45.5L);
  a.SetEndBlurDelay(9);
  a.SetStartTileWidth(11);
  a.SetEndScroll(TPoint{-5, 6});
  a.SetDistanceY(13);
  a.SetEndClipSize(TPoint{8, 9});
  TMemoryStream m;
  // The same folder on save and load gives back the full path.
  a.SaveToStream(m, "C:\\F\\");
  m.SetPosition(0);
  TTileFrameList b(&film);
  b.LoadFromStream(m, "C:\\F\\", kPresentationVersion);
  EXPECT_EQ(m.GetPosition(), m.GetSize());
  EXPECT_EQ(b.GetSource(), "C:\\F\\pic.qib");
  EXPECT_EQ(b.GetAnchor(), (TPoint{1, 2}));
  EXPECT_EQ(b.GetStartPos(), (TPoint{3, 4}));
  EXPECT_EQ(b.GetEndZoomY(), 0.25L);
  EXPECT_EQ(b.GetEndAngle(), 45.5L);
  EXPECT_EQ(b.GetEndBlurDelay(), 9);
  EXPECT_EQ(b.GetStartTileWidth(), 11);
  EXPECT_EQ(b.GetEndScroll(), (TPoint{-5, 6}));
  EXPECT_EQ(b.GetDistanceY(), 13);
  EXPECT_EQ(b.GetEndClipSize(), (TPoint{8, 9}));
  EXPECT_EQ(b.GetDescriptor(), MakeDescriptor(0x27FDF03C, 0x1FFFF800, 0xC0000072, 3));
}

TEST(TileTrack, EdgesFollowTheCurve) {
  ImageRequest r("tiletrack_edges");
  r.WriteQuib("t.qib", {100}, 8, 6);
  auto* t = r.Add<TTileFrameList>();
  t->SetLength(3);
  t->SetStartPos(TPoint{0, 0});
  t->SetEndPos(TPoint{10, 0});
  t->SetStartTileWidth(10);
  t->SetEndTileWidth(30);
  t->SetSource("t.qib");
  // Tile sizes left at 0 take the picture's.
  EXPECT_EQ(t->GetStartTileHeight(), 6);
  EXPECT_EQ(t->GetEndTileHeight(), 6);
  EXPECT_EQ(t->GetStartTileWidth(), 10);
  const int32_t xs[] = {0, 5, 10}, widths[] = {10, 20, 30};
  for (int32_t s = 0; s < 3; ++s) {
    EXPECT_EQ(t->ComputeState(s).X, xs[s]);
    // X goes 0, 5, 10 and width 10, 20, 30, so the right edge x + width - 1 moves by 15 each step.
    EXPECT_EQ(t->ComputeTile(s).Width, widths[s]);  // right edges 9, 24, 39
    EXPECT_EQ(xs[s] + t->ComputeTile(s).Width - 1, 9 + 15 * s);
  }
  r.film.LinkTracks();
  ASSERT_TRUE(t->ApplyFrame(2));
  auto* tile = dynamic_cast<TVeskTile*>(t->GetTarget());
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->GetWidth(), 30);
  EXPECT_EQ(tile->GetLeft(), 10);
  // The tile draws the cache's first decoded frame.
  EXPECT_EQ(tile->GetSurface(), t->GetCacheItem()->GetFrame(0)->GetImage());
}

TEST(ImageTrack, PictureIsDrawnWhereTheTrackPutsIt) {
  ImageRequest r("imagetrack_draw");
  r.WriteQuib("a.qib", {100}, 4, 2, 24, 0xFFFFFF);
  auto* t = r.Add<TImageFrameList>();
  t->SetLength(3);
  t->SetSource("a.qib");
  t->SetStartPos(TPoint{10, 10});
  t->SetEndPos(TPoint{20, 10});
  r.film.LinkTracks();
  // At step 1 the left edge is 10 + (20 - 10) / 2 = 15. The 4 x 2 white picture fills columns
  // 15-18 and rows 10-11, so columns 14 and 19 stay black.
  r.film.DrawFrame(1);
  r.scene->Tick();
  r.scene->Draw();
  TCustomDIBX* out = r.scene->GetSceneSurface();
  EXPECT_EQ(out->GetPixel(15, 10), out->ColorToPixel(0xFFFFFF));
  EXPECT_EQ(out->GetPixel(18, 11), out->ColorToPixel(0xFFFFFF));
  EXPECT_EQ(out->GetPixel(14, 10), out->ColorToPixel(0));
  EXPECT_EQ(out->GetPixel(19, 10), out->ColorToPixel(0));
}

TEST(ImageTrack, MissingFileShowsThePlaceholder) {
  ImageRequest r("imagetrack_missing");
  auto* t = r.Add<TImageFrameList>();
  t->SetLength(2);
  t->SetSource("none.qib");
  r.film.LinkTracks();
  ASSERT_EQ(t->FrameCount(), 1);
  // The missing file yields a single 8-wide frame, which still applies and draws.
  EXPECT_EQ(t->GetFirstWidth(), 8);
  EXPECT_TRUE(t->ApplyFrame(0));
  r.scene->Tick();
  r.scene->Draw();
}

TEST(ImageTrack, MotionFilmsMoveAndRepaintTheirHost) {
  ImageRequest r("imagetrack_motion");
  r.WriteQuib("m.qib", {100, 100}, 6, 3);
  {
    TFilmManager motion;
    motion.SetKind(fmMotion);
    motion.SetScreenSize(TPoint{64, 48});
    auto* t = static_cast<TImageFrameList*>(motion.AddTrack(std::make_unique<TImageFrameList>(&motion)));
    t->SetLength(30);
    t->SetSource("m.qib");
    t->SetStartPos(TPoint{4, 5});
    t->SetEndPos(TPoint{4, 5});
    t->SetStartZoomX(2.0L);
    t->SetEndZoomX(2.0L);
    auto* tile = static_cast<TTileFrameList*>(motion.AddTrack(std::make_unique<TTileFrameList>(&motion)));
    tile->SetLength(30);
    tile->SetSource("m.qib");
    tile->SetStartPos(TPoint{4, 5});
    tile->SetEndPos(TPoint{4, 5});
    // Both tracks store the name m.qib, which is loaded relative to the motion's folder.
    test::SaveFilm(motion, r.dir + "/m.vmx");
  }
  // Track file names are stored relative to the motion's folder.
  auto* images = NewSceneItem<TVeskImages>(r.scene.get());
  images->SetParent(r.scene->GetBase(0));
  images->SetRepeat(true);
  images->SetSource("m.vmx");
  ASSERT_NE(images->GetMotion(), nullptr);
  auto* played = dynamic_cast<TVeskMotion*>(images->GetMotion());
  ASSERT_NE(played, nullptr);
  ASSERT_EQ(played->GetFilm().TrackCount(), 2);
  EXPECT_EQ(played->GetFilm().GetTrack(0)->GetSource(), "m.qib");
  // The item's count is the motion's 30 frames.
  EXPECT_EQ(images->GetCount(), 30);
  images->Tick();
  ASSERT_NE(images->GetSurface(), nullptr);
  EXPECT_EQ(images->GetSurface()->GetWidth(), 6);
  // The image track's start x of 4 comes back as the item's offset.
  EXPECT_EQ(images->GetPlusX(), 4);
  EXPECT_EQ(images->GetTrailSource(), nullptr);
  // Ticking past 30 frames with repeat on plays the motion beyond its end.
  for (int i = 0; i < 40; ++i) images->Tick();
  r.scene->Draw();
}

TEST(ImageTrack, TrackStoredWithoutLengthPlaysItsAnimationInAMotion) {
  ImageRequest r("imagetrack_zero");
  r.WriteQuib("z.qib", {50, 50, 100});
  {
    TFilmManager motion;
    motion.SetKind(fmMotion);
    motion.SetScreenSize(TPoint{64, 48});
    auto* t = static_cast<TImageFrameList*>(motion.AddTrack(std::make_unique<TImageFrameList>(&motion)));
    t->SetSource("z.qib");
    t->SetLength(0);
    test::SaveFilm(motion, r.dir + "/z.vmx");
  }
  TVeskMotion player;
  player.LoadFromFile("z.vmx");
  // The stored 0 becomes the animation's 3 + 3 + 6 = 12 frames once the motion loads.
  EXPECT_EQ(player.GetFrameCount(), 12);
  ASSERT_EQ(player.GetFilm().TrackCount(), 1);
  EXPECT_EQ(player.GetFilm().GetTrack(0)->GetLength(), 12);
}

}  // namespace
}  // namespace vesk
