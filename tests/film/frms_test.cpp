/*
 * Tests the shared film machinery: integer and real interpolation curves, the checks on film
 * reals, and key-frame lookup in looping tracks. It also tests the box track's values, its alpha
 * convention, clipping, chaining and versioned records, the doubling of header times in old films,
 * truncated records, the track factory and descriptors. TTestFrame and TTestTrack are the smallest
 * concrete frame and track. BoxFilm, like the fire fixture, loads each track's header through a
 * stream and relinks after each add.
 */
#include "film/frms.h"

#include <gtest/gtest.h>

#include <climits>

#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "platform/streams.h"

namespace vesk {
namespace {

// Linear mode divides by length - 1, so 5 steps give 25 apiece. The 6-step case shows a divisor of
// 5, as a track continued by a child uses. The eased modes follow a quarter sine over the length:
// 100 sin 18° is about 31 for mode 2, and 100 - 100 sin 54° is about 19 for mode 1. Their first
// and last steps return the end values exactly.
TEST(Interpolate, IntegerCurves) {
  struct Case {
    uint8_t mode;
    int32_t length;
    std::vector<int32_t> values;  // steps 0..
  } cases[] = {
      {0, 5, {0, 25, 50, 75, 100}},
      {0, 6, {0, 20, 40, 60, 80}},  // a span of 5 continued by a child
      {0, 1, {0}},
      {0, 2, {0, 100}},
      {2, 5, {0, 31, 59, 81, 100}},  // fast start
      {1, 5, {0, 19, 41, 69, 100}},  // slow start
      {7, 5, {0, 31, 59, 81, 100}},  // any other mode eases like 2
  };
  for (const auto& c : cases)
    for (size_t s = 0; s < c.values.size(); ++s)
      EXPECT_EQ(InterpolateInt(c.mode, 0, 100, static_cast<int32_t>(s), c.length), c.values[s])
          << "mode " << int(c.mode) << " length " << c.length << " step " << s;
}

TEST(Interpolate, IntegerLinearTruncatesTowardZeroAndWraps) {
  // (128 - 255) * 1 / 2 = -63.5, which truncates to -63, and 255 - 63 = 192.
  EXPECT_EQ(InterpolateInt(0, 255, 128, 1, 3), 192);  // -127 div 2 = -63
  EXPECT_EQ(InterpolateInt(0, 0, -100, 1, 3), -50);
  // b - a wraps to -1, the product stays 32-bit.
  EXPECT_EQ(InterpolateInt(0, INT32_MIN, INT32_MAX, 1, 3), INT32_MIN);
  // The difference INT32_MAX times 2 wraps to 0xFFFFFFFE, which is -2; -2 / 4 truncates to 0.
  EXPECT_EQ(InterpolateInt(0, 0, INT32_MAX, 2, 5), static_cast<int32_t>(0xFFFFFFFEu) / 4);
  // Outside a real span nothing divides by zero.
  EXPECT_EQ(InterpolateInt(0, 7, 9, 3, 0), 7);
  EXPECT_EQ(InterpolateInt(2, 7, 9, 3, 0), 7);
  EXPECT_EQ(InterpolateInt(0, 7, 9, 3, 1), 7);
}

TEST(Interpolate, RealCurves) {
  const long double linear[] = {0, 20, 40, 60, 100};
  // Real linear divides by the length, 100 * 3 / 5 = 60 at step 3, and the last step snaps to 100.
  for (int s = 0; s < 5; ++s) EXPECT_EQ(InterpolateReal(0, 0, 100, s, 5), linear[s]) << s;
  EXPECT_NEAR(static_cast<double>(InterpolateReal(2, 0, 100, 1, 5)), 30.9016994, 1e-6);
  EXPECT_NEAR(static_cast<double>(InterpolateReal(1, 0, 100, 1, 5)), 100 - 80.9016994, 1e-6);
  // The slow curve's ends are exact even with non-integer bounds.
  EXPECT_EQ(InterpolateReal(1, 1.5L, 2.5L, 0, 5), 1.5L);
  EXPECT_EQ(InterpolateReal(1, 1.5L, 2.5L, 4, 5), 2.5L);
}

TEST(Interpolate, FilmRealsAreChecked) {
  EXPECT_EQ(CheckFilmReal(1.25L), 1.25L);
  EXPECT_THROW(CheckFilmReal(std::numeric_limits<long double>::quiet_NaN()), EFilmError);
  EXPECT_THROW(CheckFilmReal(-std::numeric_limits<long double>::infinity()), EFilmError);
  // The integral check accepts exactly the int32 range, so -2^31 passes and 2^31 is rejected.
  EXPECT_EQ(CheckFilmIntegralReal(-2147483648.0L), -2147483648.0L);
  EXPECT_THROW(CheckFilmIntegralReal(2147483648.0L), EFilmError);
  EXPECT_THROW(CheckFilmIntegralReal(std::numeric_limits<long double>::infinity()), EFilmError);
}

// A frame whose duration is fixed when it is built, for lookup tests.
class TTestFrame : public TCustomFrame {
 public:
  TTestFrame(TCustomFrameList* owner, int32_t duration) : TCustomFrame(owner), duration_(duration) {}
  int32_t GetDuration() const override { return duration_; }

 private:
  int32_t duration_;
};

// A track whose kind is chosen when it is built; it defaults to fkImage.
class TTestTrack : public TCustomFrameList {
 public:
  explicit TTestTrack(TFilmManager* film, uint8_t kind = fkImage) : TCustomFrameList(film), kind_(kind) {}
  uint8_t GetKind() const override { return kind_; }

 private:
  uint8_t kind_;
};

// Durations 2, 3 and 5 give frame 0 the offsets 0-1, frame 1 the offsets 2-4 and frame 2 the
// offsets 5-9. A loop of 10 wraps offset 10 to frame 0. A loop of 12 leaves 10 and 11 in the last
// frame. A zero or negative loop, or a negative offset, gives frame 0.
TEST(FrameList, KeyFrameLookupLoops) {
  TTestTrack track(nullptr);
  EXPECT_EQ(track.KeyFrameIndexAt(3), -1);  // no key frames
  for (int32_t d : {2, 3, 5}) track.AddFrame(std::make_unique<TTestFrame>(&track, d));
  struct Case {
    int32_t loop, offset, index;
  } cases[] = {
      {10, 0, 0}, {10, 1, 0}, {10, 2, 1}, {10, 4, 1}, {10, 5, 2}, {10, 9, 2}, {10, 10, 0},
      {12, 10, 2}, {12, 11, 2}, {12, 12, 0}, {0, 0, 0},  {0, 57, 0}, {-5, 8, 0}, {10, -3, 0},
  };
  for (const auto& c : cases) {
    track.SetLoopLength(c.loop);
    EXPECT_EQ(track.KeyFrameIndexAt(c.offset), c.index) << "loop " << c.loop << " offset " << c.offset;
  }
}

// A film of box tracks whose parents are linked as the loader links them.
struct BoxFilm {
  // Declared here, as in the other fixtures.
  TFilmManager film;
  std::vector<TBoxFrameList*> tracks;

  TBoxFrameList* Add(int32_t start, int32_t length, int32_t parent = -1) {
    auto* t = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
    // The parent index is part of the record, so it travels through one.
    TMemoryStream s;
    WriteStreamInteger(s, parent);
    WriteStreamInteger(s, length);
    WriteStreamInteger(s, 0);
    WriteStreamInteger(s, start);
    for (int i = 0; i < 2; ++i) WriteStreamInteger(s, 0);
    for (int i = 0; i < 3; ++i) WriteStreamByte(s, 0);
    s.SetPosition(0);
    t->TCustomFrameList::LoadFromStream(s, "", kPresentationVersion);
    tracks.push_back(t);
    film.LinkTracks();
    return t;
  }
};

// The color's low byte is red, so 0x0000FF is red 255. At the middle step red is 255 - 127 = 128,
// and blue is 0 + 255 / 2 = 127.
TEST(BoxTrack, ValuesAtSteps) {
  BoxFilm f;
  TBoxFrameList* t = f.Add(0, 3);
  t->SetStartPos({10, 20});
  t->SetEndPos({30, 40});
  t->SetStartAlpha(0);
  t->SetEndAlpha(128);
  t->SetStartColor(0x0000FF);
  t->SetEndColor(0xFF0000);
  t->SetStartBorderColor(-1);
  t->SetEndBorderColor(-1);
  t->SetStartClipPos({5, 6});
  t->SetEndClipPos({7, 8});

  const auto first = t->ComputeState(0);
  EXPECT_EQ(first.Left, 10);
  EXPECT_EQ(first.Top, 20);
  EXPECT_EQ(first.Width, 100);  // inclusive edges keep the stored width
  EXPECT_EQ(first.Height, 100);
  // A stored alpha of 0 reads as 255. Midway to 128 it is 255 + (128 - 255) / 2 = 192.
  EXPECT_EQ(first.Alpha, 255);
  EXPECT_EQ(first.Color, 0x0000FF);
  EXPECT_EQ(first.BorderColor, -1);
  // No clip size: no clip, whatever the clip position.
  EXPECT_EQ(first.ClipLeft, 0);
  EXPECT_EQ(first.ClipWidth, 0);

  const auto mid = t->ComputeState(1);
  EXPECT_EQ(mid.Left, 20);
  EXPECT_EQ(mid.Alpha, 192);
  EXPECT_EQ(mid.Color, 0x7F0080);  // red 128, green 0, blue 127

  const auto last = t->ComputeState(2);
  EXPECT_EQ(last.Left, 30);
  EXPECT_EQ(last.Alpha, 128);
  EXPECT_EQ(last.Color, 0xFF0000);
}

// Values beyond the drawable range stay beyond it (the box then draws
// nothing); nothing is clamped into it.
TEST(BoxTrack, AlphaConventionAndBounds) {
  // A stored 0 gives 255, a positive value passes through, and a negative r gives 256 - r (-64
  // gives 320).
  struct Case {
    int32_t start, end, alpha;
  } cases[] = {
      {0, 0, 255},        {-64, -64, 320},    {-255, -255, 511},  {-256, -256, 512},
      {-300, -300, 556},  {-1000, -1000, 1256}, {512, 512, 512},  {600, 600, 600},
      {5000, 5000, 5000}, {100, 100, 100},    {0, 100, 255},
      // 256 - r wraps for the lowest results instead of overflowing.
      {INT32_MIN, INT32_MIN, INT32_MIN + 256}, {INT32_MIN + 256, INT32_MIN + 256, INT32_MIN},
      {INT32_MIN + 257, INT32_MIN + 257, INT32_MAX},
  };
  for (const auto& c : cases) {
    BoxFilm f;
    TBoxFrameList* t = f.Add(0, 1);
    t->SetStartAlpha(c.start);
    t->SetEndAlpha(c.end);
    EXPECT_EQ(t->ComputeState(0).Alpha, c.alpha) << c.start;
    // With length 1 the free function must agree with ComputeState.
    EXPECT_EQ(InterpolateAlpha(c.start, c.end, 0, 1), c.alpha) << c.start;
  }
  // Across 0: -100 to 100 over 5 frames is 356, 306, 0 (drawn as nothing),
  // 50, 100; stored 0 at one end counts as 255.
  const int32_t across[] = {356, 306, 0, 50, 100};
  for (int32_t s = 0; s < 5; ++s) EXPECT_EQ(InterpolateAlpha(-100, 100, s, 5), across[s]) << s;
  // A stored 0 at an end becomes 255 before interpolating: -100 to 255 steps by 355 / 4 = 88. So
  // step 1 is -12, mapped to 268, and step 2 is 77, kept as is. A 0 reached between the ends, as
  // in the run across 0 above, stays 0.
  const int32_t toOpaque[] = {356, 268, 77, 166, 255};
  for (int32_t s = 0; s < 5; ++s) EXPECT_EQ(InterpolateAlpha(-100, 0, s, 5), toOpaque[s]) << s;
}

TEST(BoxTrack, ClipAndTrailValues) {
  BoxFilm f;
  TBoxFrameList* t = f.Add(0, 3);
  t->SetStartClipPos({0, 0});
  t->SetEndClipPos({10, 20});
  t->SetStartClipSize({4, 6});
  t->SetEndClipSize({8, 10});
  t->SetStartBlurSpan(0);
  t->SetEndBlurSpan(64);
  t->SetStartBorderWidth(2);
  t->SetEndBorderWidth(2);
  // Midway: clip position 5, 10; size 6, 8; blur span 32.
  const auto mid = t->ComputeState(1);
  EXPECT_EQ(mid.ClipLeft, 5);
  EXPECT_EQ(mid.ClipTop, 10);
  EXPECT_EQ(mid.ClipWidth, 6);
  EXPECT_EQ(mid.ClipHeight, 8);
  EXPECT_EQ(mid.BlurSpan, 32);
  EXPECT_EQ(mid.BlurDelay, 0);
  EXPECT_EQ(mid.BorderWidth, 2);
  // A clip that shrinks to nothing on one axis is no clip.
  t->SetEndClipSize({-8, 10});
  EXPECT_EQ(t->ComputeState(1).ClipWidth, 0);
  EXPECT_EQ(t->ComputeState(1).ClipLeft, 0);
}

TEST(BoxTrack, ChainedTrackStartsAtParentsEnd) {
  BoxFilm f;
  TBoxFrameList* parent = f.Add(4, 10);
  parent->SetStartPos({0, 0});
  parent->SetEndPos({100, 50});
  parent->SetEndAlpha(-32);
  TBoxFrameList* child = f.Add(999, 5, 0);
  child->SetEndPos({200, 50});
  child->SetStartPos({7, 7});  // ignored while chained

  // The parent ends at 4 + 10 = 14, where the child starts; the child's start position and start
  // alpha are the parent's end values.
  EXPECT_EQ(child->GetStart(), 14);
  EXPECT_EQ(parent->GetChild(), child);
  EXPECT_EQ(child->GetStartPos(), (TPoint{100, 50}));
  EXPECT_EQ(child->GetStartAlpha(), -32);
  // One step short of the end value, which the child starts at.
  EXPECT_EQ(parent->ComputeState(9).Left, 90);
  EXPECT_EQ(child->ComputeState(0).Left, 100);
  EXPECT_EQ(f.film.GetLength(), 19);
}

TEST(BoxTrack, RecordRoundTripAndVersionGates) {
  BoxFilm f;
  TBoxFrameList* t = f.Add(3, 9);
  t->SetOrder(4);
  t->SetFlipH(true);
  t->SetOppositeBase(true);
  t->SetStartPos({1, 2});
  t->SetEndPos({3, 4});
  t->SetModeX(1);
  t->SetModeY(2);
  t->SetStartAlpha(-5);
  t->SetEndAlpha(6);
  t->SetStartWidth(7);
  t->SetStartHeight(8);
  t->SetEndWidth(9);
  t->SetEndHeight(10);
  t->SetStartColor(11);
  t->SetEndColor(12);
  t->SetStartBorderWidth(13);
  t->SetEndBorderWidth(14);
  t->SetStartBorderColor(15);
  t->SetEndBorderColor(16);
  t->SetStartClipPos({17, 18});
  t->SetStartClipSize({19, 20});
  t->SetEndClipPos({21, 22});
  t->SetEndClipSize({23, 24});
  t->SetClipModeX(25);
  t->SetClipModeY(26);
  t->SetStartBlurSpan(27);
  t->SetStartBlurDelay(28);
  t->SetEndBlurSpan(29);
  t->SetEndBlurDelay(30);
  TMemoryStream saved;
  t->SaveToStream(saved, "");
  // 27 header bytes plus 66, then the clip fields (34 bytes: eight integers and two mode bytes),
  // then the blur fields (16 bytes: four integers).
  ASSERT_EQ(saved.GetSize(), 27 + 66 + 34 + 16);

  struct Case {
    int32_t version;
    int64_t consumed;
  } cases[] = {{112, 143}, {109, 143}, {108, 127}, {101, 127}, {100, 93}};
  for (const auto& c : cases) {
    TBoxFrameList back(nullptr);
    saved.SetPosition(0);
    back.LoadFromStream(saved, "", c.version);
    EXPECT_EQ(saved.GetPosition(), c.consumed) << c.version;
    EXPECT_EQ(back.GetEndAlpha(), 6);
    EXPECT_EQ(back.GetEndBorderColor(), 16);
    EXPECT_EQ(back.GetEndClipSize(), c.version >= 101 ? (TPoint{23, 24}) : (TPoint{}));
    EXPECT_EQ(back.GetEndBlurDelay(), c.version >= 109 ? 30 : 0);
    // Only a full load can re-save the same bytes.
    if (c.version >= 109) {
      TMemoryStream again;
      back.SaveToStream(again, "");
      ASSERT_EQ(again.GetSize(), saved.GetSize());
      EXPECT_EQ(0, memcmp(again.Memory(), saved.Memory(), static_cast<size_t>(saved.GetSize())));
    }
  }
}

TEST(BoxTrack, OldFilmsCountThirtyFramesASecond) {
  TMemoryStream s;
  // Parent -1, length 5, reserved 77, start 3, loop length 4, then a 0 and three bytes.
  for (int32_t v : {-1, 5, 77, 3, 4, 0}) WriteStreamInteger(s, v);
  for (int i = 0; i < 3; ++i) WriteStreamByte(s, 0);
  for (int32_t version : {106, 107}) {
    TTestTrack t(nullptr);
    s.SetPosition(0);
    t.LoadFromStream(s, "", version);
    // Before version 107, length, start and loop length double; the reserved value does not.
    const int32_t k = version < 107 ? 2 : 1;
    EXPECT_EQ(t.GetLength(), 5 * k);
    EXPECT_EQ(t.GetOwnStart(), 3 * k);
    EXPECT_EQ(t.GetLoopLength(), 4 * k);
    EXPECT_EQ(t.GetReservedValue(), 77);
  }
}

TEST(BoxTrack, TruncatedRecordIsAnError) {
  BoxFilm f;
  TBoxFrameList* t = f.Add(0, 4);
  TMemoryStream saved;
  t->SaveToStream(saved, "");
  // The cuts fall inside the header, right at its end (27) and one byte short of the record's end;
  // each must raise EReadError.
  for (int64_t cut : {int64_t{0}, int64_t{10}, int64_t{27}, saved.GetSize() - 1}) {
    // The stream reads only the first cut bytes of the saved record.
    TBorrowedMemoryStream s(saved.Memory(), static_cast<size_t>(cut));
    TBoxFrameList back(nullptr);
    EXPECT_THROW(back.LoadFromStream(s, "", kPresentationVersion), EReadError) << cut;
  }
}

TEST(TrackFactory, KindsNotBuiltAndUnknownKindsAreLoadErrors) {
  TFilmManager film;
  EXPECT_EQ(CreateFrameList(fkBox, &film)->GetKind(), fkBox);
  EXPECT_EQ(CreateFrameList(fkParticle, &film)->GetKind(), fkParticle);
  EXPECT_EQ(CreateFrameList(fkFire, &film)->GetKind(), fkFire);
  try {
    CreateFrameList(fkSound, &film);
    FAIL();
  } catch (const EFilmError& e) {
    // Sound is a known kind that no track is built for, and its message names it.
    EXPECT_NE(e.Message().find("sound"), std::string::npos) << e.Message();
  }
  for (int kind : {8, 9, 255}) {
    try {
      CreateFrameList(static_cast<uint8_t>(kind), &film);
      FAIL();
    } catch (const EFilmError& e) {
      // Messages for unknown kinds carry the kind's number.
      EXPECT_NE(e.Message().find(std::to_string(kind)), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

TEST(Descriptor, KindsGiveTheirRecords) {
  // The three words go in low byte first, so 0x39FE703F fills bytes 0 to 3 as 0x3F ... 0x39. Byte
  // 11 is the third word's top byte, and the fourth argument is byte 12.
  const TFrameDescriptor values = MakeDescriptor(0x39FE703F, 0x1FF80000, 0xC0000072, 3);
  EXPECT_EQ(values[0], 0x3F);
  EXPECT_EQ(values[3], 0x39);
  EXPECT_EQ(values[11], 0xC0);
  EXPECT_EQ(values[12], 3);
  TFilmManager film;
  const TFrameDescriptor box = TBoxFrameList(&film).GetDescriptor();
  // Reads bit i of the 13-byte descriptor as byte i / 8, bit i % 8.
  auto bit = [&box](int i) { return (box[static_cast<size_t>(i / 8)] >> (i % 8)) & 1; };
  std::string set;
  for (int i = 0; i < 13 * 8; ++i)
    if (bit(i)) set += std::to_string(i) + " ";
  EXPECT_EQ(set,
            "2 3 12 13 15 16 18 19 20 21 22 25 26 29 30 31 32 33 34 35 51 52 53 54 55 56 57 58 59 60 94 95 96 97 ");
  EXPECT_EQ(CreateFrameList(fkWipe, &film)->GetDescriptor(), MakeDescriptor(0, 0xE0000010, 1, 4));
}

}  // namespace
}  // namespace vesk
