/*
 * Tests the fire track: the defaults of a new track, its values at each step, and how it adds,
 * places and removes a fire item in a scene. Also covers how chained tracks share one fire, how
 * parent links resolve across order, kinds and loops, and the save/load of its record. FireFilm
 * puts a film over a 64 x 48 scene. Add loads a bare base record carrying the parent index, then
 * relinks, so parents resolve as they do when a film is loaded. Render draws one film frame and
 * then ticks the scene, so Fires counts the scene as it stands after that frame.
 */
#include "film/firetrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/header.h"
#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "items/fire.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"

namespace vesk {
namespace {

// A film of fire tracks (and others) drawing into a small scene; parents
// travel through the record, as the loader links them.
struct FireFilm {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  TFilmManager film;  // freed first: its tracks give their items back

  FireFilm() {
    scene->SetWidth(64);
    scene->SetHeight(48);
    film.SetScreenSize(TPoint{640, 480});
    film.SetScene(scene.get());
  }
  template <class T = TFireFrameList>
  T* Add(int32_t start, int32_t length, int32_t parent = -1) {
    // AddTrack takes the track and returns it as its base type, so the cast back to T is needed.
    auto* t = static_cast<T*>(film.AddTrack(std::make_unique<T>(&film)));
    // The record has the layout the base loader reads: parent index, length, a reserved integer,
    // start, loop length, one more integer, then three bytes, 27 bytes in all.
    TMemoryStream s;
    WriteStreamInteger(s, parent);
    WriteStreamInteger(s, length);
    WriteStreamInteger(s, 0);
    WriteStreamInteger(s, start);
    for (int i = 0; i < 2; ++i) WriteStreamInteger(s, 0);
    for (int i = 0; i < 3; ++i) WriteStreamByte(s, 0);
    s.SetPosition(0);
    // The qualified call reads only the common header; the stream holds no fire fields.
    // kPresentationVersion keeps lengths as written, with no doubling of old films.
    t->TCustomFrameList::LoadFromStream(s, "", kPresentationVersion);
    // Relinking after every add lets a later track name an earlier one as parent.
    film.LinkTracks();
    return t;
  }
  void Render(int32_t n) {
    film.DrawFrame(n);
    scene->Tick();
  }
  int32_t Fires() {
    int32_t count = 0;
    // Only items whose dynamic type is TVeskFire count; each adds 0 or 1.
    for (int32_t i = 0; i < scene->GetItemCount(); ++i) count += dynamic_cast<TVeskFire*>(scene->GetItem(i)) != nullptr;
    return count;
  }
};

// A 640-wide screen at zoom 4 gives the default width of 160. In the descriptor, bit 93 lies in
// byte 93 / 8 = 11 at position 5, hence 0x20.
TEST(FireTrack, NewTrackCoversTheFilmsWidthAtZoomFour) {
  FireFilm f;
  auto track = CreateFrameList(fkFire, &f.film);
  auto* t = dynamic_cast<TFireFrameList*>(track.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetKind(), 7);
  EXPECT_EQ(t->FrameCount(), 1);
  EXPECT_EQ(t->GetStartWidth(), 160);
  EXPECT_EQ(t->GetEndWidth(), 160);
  EXPECT_EQ(t->GetStartHeight(), 30);
  EXPECT_EQ(t->GetEndHeight(), 30);
  EXPECT_EQ(t->GetStartZoomX(), 4.0L);
  EXPECT_EQ(t->GetEndZoomY(), 4.0L);
  EXPECT_EQ(t->GetPower(), 100);
  const TFrameDescriptor d = t->GetDescriptor();
  EXPECT_EQ(d[0], 0x0C);  // bits 2 and 3
  EXPECT_EQ(d[11], 0x20);  // bit 93
}

// For linear integers over 3 steps the divisor is length - 1 = 2, so the width is 100 + 100 * 1 /
// 2 = 150 at step 1. Real zooms divide by the length instead: 4 + (2 - 4) * 1 / 4 = 3.5. The last
// step takes the end value 2.0 rather than 2.5.
TEST(FireTrack, ValuesAtSteps) {
  FireFilm f;
  TFireFrameList* t = f.Add(0, 3);
  t->SetStartWidth(100);
  t->SetEndWidth(200);
  t->SetStartPos({10, 20});
  t->SetEndPos({30, 60});
  std::vector<int32_t> widths, xs;
  for (int32_t step = 0; step < 3; ++step) {
    widths.push_back(t->ComputeState(step).Width);
    xs.push_back(t->ComputeState(step).X);
  }
  EXPECT_EQ(widths, (std::vector<int32_t>{100, 150, 200}));
  EXPECT_EQ(xs, (std::vector<int32_t>{10, 20, 30}));

  TFireFrameList* z = f.Add(0, 4);
  z->SetStartZoomX(4.0L);
  z->SetEndZoomX(2.0L);
  std::vector<long double> zooms;
  for (int32_t step = 0; step < 4; ++step) zooms.push_back(z->ComputeState(step).ZoomX);
  EXPECT_EQ(zooms, (std::vector<long double>{4.0L, 3.5L, 3.0L, 2.0L}));
}

// Start 2 and length 4 cover frames 2 to 5, so frame 0 has no fire and frame 6 has given it back.
// The height keeps the default 30 at the default Y zoom of 4, giving 120. A power of 300 reaches
// the item as 255.
TEST(FireTrack, AppliesItsValuesToAFireItem) {
  FireFilm f;
  TFireFrameList* t = f.Add(2, 4);
  t->SetStartPos({5, 7});
  t->SetEndPos({5, 7});
  t->SetStartWidth(40);
  t->SetEndWidth(40);
  t->SetStartZoomX(1.5L);
  t->SetEndZoomX(1.5L);
  t->SetPower(300);
  t->SetStartClipSize({10, 12});
  t->SetEndClipSize({10, 12});
  f.Render(0);
  EXPECT_EQ(f.Fires(), 0);
  f.Render(3);
  ASSERT_EQ(f.Fires(), 1);
  TVeskObject* fire = t->GetTarget();
  ASSERT_NE(fire, nullptr);
  EXPECT_TRUE(IsReservedName(fire->GetName()));
  EXPECT_EQ(fire->GetParent(), f.scene->GetBase(0));
  EXPECT_EQ(fire->GetLeft(), 5);
  EXPECT_EQ(fire->GetTop(), 7);
  EXPECT_EQ(fire->GetOrigWidth(), 40);
  EXPECT_EQ(fire->GetOrigHeight(), 30);
  EXPECT_EQ(fire->GetWidth(), 60);
  EXPECT_EQ(fire->GetHeight(), 120);
  EXPECT_EQ(fire->GetPower(), 255);
  EXPECT_EQ(fire->GetClipWidth(), 10);
  EXPECT_EQ(fire->GetClipHeight(), 12);
  f.Render(6);
  EXPECT_EQ(t->GetTarget(), nullptr);
  EXPECT_EQ(f.Fires(), 0);
}

// The child's stored start of 99 is ignored, since it begins where its head ends (3). Frames 3 to
// 6 are the child's, yet they drive the head's fire with the child's values, so only the head
// holds a target.
TEST(FireTrack, ChainsShareTheHeadsFire) {
  FireFilm f;
  TFireFrameList* head = f.Add(0, 3);
  TFireFrameList* next = f.Add(99, 4, 0);
  next->SetEndWidth(77);
  next->SetPower(9);
  EXPECT_EQ(next->GetStart(), 3);
  f.Render(1);
  TVeskObject* fire = head->GetTarget();
  ASSERT_NE(fire, nullptr);
  f.Render(6);  // the last frame of the second track
  EXPECT_EQ(head->GetTarget(), fire);
  EXPECT_EQ(next->GetTarget(), nullptr);
  EXPECT_EQ(f.Fires(), 1);
  EXPECT_EQ(fire->GetOrigWidth(), 77);
  EXPECT_EQ(fire->GetPower(), 9);
  f.Render(2);  // back into the first: still the same fire
  EXPECT_EQ(head->GetTarget(), fire);
  f.Render(7);  // out of both
  EXPECT_EQ(head->GetTarget(), nullptr);
  EXPECT_EQ(f.Fires(), 0);
}

// Each block uses a fresh film, so parent indexes refer only to that block's tracks.
TEST(FireTrack, ParentsLaterInTheListOfOtherKindsOrInLoops) {
  {
    // The head stands after its child in the list.
    FireFilm f;
    // The child names index 1 before that track exists; the link forms at the second LinkTracks.
    // The child starts at its head's end, 2, so its frames are 2 and 3.
    TFireFrameList* child = f.Add(0, 2, 1);
    TFireFrameList* head = f.Add(0, 2);
    f.Render(3);
    EXPECT_NE(head->GetTarget(), nullptr);
    EXPECT_EQ(child->GetTarget(), nullptr);
    f.Render(4);
    EXPECT_EQ(f.Fires(), 0);
  }
  {
    // A fire continuing a box: its chain begins with itself.
    FireFilm f;
    f.Add<TBoxFrameList>(0, 2);
    TFireFrameList* fire = f.Add(0, 2, 0);
    f.Render(2);
    EXPECT_NE(fire->GetTarget(), nullptr);
    EXPECT_EQ(f.Fires(), 1);
  }
  {
    // A loop of parents: the link closing it is dropped when linking.
    FireFilm f;
    TFireFrameList* a = f.Add(0, 2, 1);
    TFireFrameList* b = f.Add(0, 2, 0);
    // Which link of the loop is dropped is left open; the test only requires that one of them is.
    EXPECT_TRUE(a->GetParent() == nullptr || b->GetParent() == nullptr);
    for (int32_t n = 0; n < 6; ++n) f.Render(n);
    EXPECT_EQ(f.Fires(), 0);
  }
}

// Every field is set to a distinct value so the round trip can be compared byte for byte.
TEST(FireTrack, RecordRoundTripAndDamage) {
  FireFilm f;
  TFireFrameList* t = f.Add(3, 9);
  t->SetStartPos({1, 2});
  t->SetEndPos({3, 4});
  t->SetModeX(1);
  t->SetModeY(2);
  t->SetStartWidth(11);
  t->SetStartHeight(12);
  t->SetEndWidth(13);
  t->SetEndHeight(14);
  t->SetStartClipPos({5, 6});
  t->SetStartClipSize({7, 8});
  t->SetEndClipPos({9, 10});
  t->SetEndClipSize({11, 12});
  t->SetClipModeX(1);
  t->SetStartZoomX(1.25L);
  t->SetStartZoomY(2.5L);
  t->SetEndZoomX(3.75L);
  t->SetEndZoomY(5.0L);
  t->SetZoomModeX(2);
  t->SetZoomModeY(1);
  t->SetPower(42);
  TMemoryStream out;
  t->SaveToStream(out, "");
  // The 27-byte header comes first, then the fire fields. The 32 bytes are the four zooms as
  // 8-byte doubles, and power is the last 4 bytes; 133 bytes in all.
  EXPECT_EQ(out.GetSize(), 27 + 8 + 8 + 2 + 16 + 16 + 16 + 2 + 32 + 2 + 4);

  // This track is never added to the film; it only loads and saves.
  TFireFrameList back(&f.film);
  out.SetPosition(0);
  back.LoadFromStream(out, "", kPresentationVersion);
  // The load must consume exactly the record, no more and no less.
  EXPECT_EQ(out.GetPosition(), out.GetSize());
  TMemoryStream again;
  back.SaveToStream(again, "");
  ASSERT_EQ(again.GetSize(), out.GetSize());
  EXPECT_EQ(std::memcmp(again.Memory(), out.Memory(), static_cast<size_t>(out.GetSize())), 0);
  EXPECT_EQ(back.GetStartZoomY(), 2.5L);
  EXPECT_EQ(back.GetZoomModeX(), 2);
  EXPECT_EQ(back.GetPower(), 42);

  // A record cut short, and zooms that are no numbers.
  const std::string bytes(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
  TMemoryStream cut;
  cut.WriteBuffer(bytes.data(), bytes.size() - 3);
  cut.SetPosition(0);
  // Dropping the last 3 bytes cuts into the final field, so reading fails.
  EXPECT_THROW(TFireFrameList(nullptr).LoadFromStream(cut, "", kPresentationVersion), Exception);
  std::string nan = bytes;
  const double q = std::numeric_limits<double>::quiet_NaN();
  // The offset skips back over power (4), the two zoom mode bytes (2) and the 32 bytes of zooms,
  // which puts the NaN in the first zoom double.
  std::memcpy(nan.data() + bytes.size() - 4 - 2 - 32, &q, 8);
  TMemoryStream bad;
  bad.WriteBuffer(nan.data(), nan.size());
  bad.SetPosition(0);
  EXPECT_THROW(TFireFrameList(nullptr).LoadFromStream(bad, "", kPresentationVersion), EFilmError);
}

}  // namespace
}  // namespace vesk
