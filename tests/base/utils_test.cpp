/*
 * Checks the rectangle and point helpers, in-place zlib inflation of a memory stream, font face
 * filtering and enumeration, and the play log writer. The inflater either replaces the stream's
 * contents with the decompressed bytes, rewound to 0, or raises EZDecompressionError and leaves
 * the bytes as they were. The font tests query the fonts installed on the machine, so they assert
 * relations between lists rather than fixed names.
 */
#include "base/utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/streambytes.h"
#include "support/deflate.h"
#include "support/testing.h"

namespace vesk {
namespace {

TEST(Rects, EmptinessOverlapAndIntersection) {
  // A rect with equal left and right has zero width and so is empty; the right edge is excluded,
  // so (10,5) lies outside (0,0,10,10) while (0,0) lies inside.
  EXPECT_TRUE(RectIsEmpty(Rect(5, 5, 5, 10)));
  EXPECT_FALSE(RectIsEmpty(Rect(0, 0, 1, 1)));
  EXPECT_FALSE(PointInRect(MakePoint(10, 5), Rect(0, 0, 10, 10)));
  EXPECT_TRUE(PointInRect(MakePoint(0, 0), Rect(0, 0, 10, 10)));
  TPoint p;
  MakePoint(-3, 4, p);
  EXPECT_EQ(p, (TPoint{-3, 4}));

  struct Case {
    TRect a, b, common;
    bool overlap;
  } cases[] = {
      {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), Rect(0, 0, 0, 0), false},  // touching
      {Rect(0, 0, 10, 10), Rect(5, -5, 20, 5), Rect(5, 0, 10, 5), true},
      {Rect(2, 2, 4, 4), Rect(0, 0, 10, 10), Rect(2, 2, 4, 4), true},
  };
  // r starts as (9,9,9,9), so the touching case shows that a failed intersection writes all zeros
  // rather than leaving r as it was.
  for (const Case& c : cases) {
    EXPECT_EQ(RectsOverlap(c.a, c.b), c.overlap);
    TRect r = Rect(9, 9, 9, 9);
    IntersectRects(c.a, c.b, r);
    EXPECT_EQ(r, c.common);
  }
}

TMemoryStream StreamAfterWriting(const std::string& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), bytes.size());
  return m;
}

TEST(InflateStreamInPlace, RestoresLargeDataExactly) {
  for (size_t size : {size_t{0}, size_t{1000000}, size_t{2345678}}) {
    std::string raw(size, '\0');
    uint32_t x = 1;
    // A linear congruential step keeps the top 5 bits of each state, giving values 0 to 31; size 0
    // checks that an empty payload inflates to an empty stream.
    for (char& c : raw) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 27);
    TMemoryStream m = StreamAfterWriting(test::Compress(raw));
    InflateStreamInPlace(m);
    EXPECT_EQ(m.GetPosition(), 0);
    ASSERT_EQ(m.GetSize(), static_cast<int64_t>(size));
    EXPECT_TRUE(test::Bytes(m) == raw);
  }
}

TEST(InflateStreamInPlace, DamagedOrTruncatedDataRaisesAndChangesNothing) {
  std::string good = test::Compress(std::string(5000, 'q') + "tail");
  std::string damaged = good;
  damaged[good.size() / 2] ^= 0x55;
  std::string cases[] = {"", "not zlib at all", good.substr(0, good.size() / 2), damaged,
                         good.substr(0, good.size() - 1)};  // checksum cut
  for (const std::string& bytes : cases) {
    TMemoryStream m = StreamAfterWriting(bytes);
    // Reading starts at position 1 for a non-empty input and at 0 for the empty one, since 1 % 1
    // is 0.
    m.SetPosition(1 % (bytes.size() + 1));
    EXPECT_THROW(InflateStreamInPlace(m), EZDecompressionError) << bytes.size();
    // On failure the stream keeps its original bytes.
    EXPECT_EQ(test::Bytes(m), bytes);
  }
}

TEST(Fonts, QualifyingFacesFollowTheFlags) {
  auto face = [](const char* name, uint8_t pitch, uint8_t charset) {
    std::pair<LOGFONTA, TEXTMETRICA> f{};
    // f is zero-filled and the copy is bounded one byte short of the field, so the name always
    // stays terminated.
    std::strncpy(f.first.lfFaceName, name, sizeof f.first.lfFaceName - 1);
    f.second.tmPitchAndFamily = pitch;
    f.second.tmCharSet = charset;
    return f;
  };
  // In these cases Shift_JIS is required only when japanese is set, TrueType is always required,
  // '@' names pass only when vertical is set, and with fixedOnly the face carrying kTmpfFixedPitch
  // is rejected while the one without it passes.
  const uint8_t tt = kTmpfTrueType, var = kTmpfFixedPitch;
  struct Case {
    std::pair<LOGFONTA, TEXTMETRICA> f;
    bool japanese, vertical, fixedOnly, listed;
  } cases[] = {
      {face("Arial", tt | var, kAnsiCharset), false, false, false, true},
      {face("Arial", tt | var, kAnsiCharset), true, false, false, false},  // not Shift_JIS
      {face("Gothic", tt, kShiftJisCharset), true, false, true, true},
      {face("Gothic", tt | var, kShiftJisCharset), true, false, true, false},
      {face("@Gothic", tt, kShiftJisCharset), true, false, false, false},
      {face("@Gothic", tt, kShiftJisCharset), true, true, false, true},
      {face("Courier", var, kAnsiCharset), false, true, false, false},  // not TrueType
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaceQualifies(c.f.first, c.f.second, c.japanese, c.vertical, c.fixedOnly), c.listed)
        << c.f.first.lfFaceName;
}

TEST(Fonts, LookupOfInstalledAndUnknownFaces) {
  LOGFONTA lf;
  TEXTMETRICA tm;
  // The 0x5A fill shows that a failed lookup clears the face name and height instead of leaving
  // garbage.
  std::memset(&lf, 0x5A, sizeof lf);
  EXPECT_FALSE(GetFontLogFont("No Such Face 0123", lf, tm));
  EXPECT_EQ(lf.lfFaceName[0], 0);
  EXPECT_EQ(lf.lfHeight, 0);
  // A name from a film longer than any field is cut, never copied past one.
  EXPECT_FALSE(GetFontLogFont(std::string(300, 'F'), lf));

  TStringList all, sorted, fixed;
  EnumFontNames(all, false, true, false);
  EnumFontNames(sorted, true, false, false);
  EnumFontNames(fixed, true, true, true);
  EXPECT_LE(sorted.Count(), all.Count());
  EXPECT_LE(fixed.Count(), all.Count());
  // The sorted list must hold no '@' names and must be strictly ascending by CompareStrings, which
  // also rules out duplicates.
  for (int32_t i = 0; i < sorted.Count(); ++i) {
    EXPECT_NE(sorted[i].substr(0, 1), "@");
    if (i > 0) {
      EXPECT_LT(TStringList::CompareStrings(sorted[i - 1], sorted[i]), 0);
    }
  }
  // Runs only when some font is installed: the first name must be found again and report TrueType.
  if (all.Count() > 0) {
    const std::string name = all[0];
    ASSERT_TRUE(GetFontLogFont(name, lf, tm)) << name;
    EXPECT_EQ(std::string(lf.lfFaceName), name);
    EXPECT_TRUE(tm.tmPitchAndFamily & kTmpfTrueType);
  }
}

// The caller's list takes the names through its own Add: an unsorted list
// stays unsorted, a sorted one sorts them even when the sorted flag is off.
TEST(Fonts, ListKeepsItsOwnSorting) {
  TStringList reference;
  EnumFontNames(reference, true, true, false);
  TStringList plain;
  plain.Add("stale");
  // The counts match the reference afterwards, so the "stale" entry is removed before the names
  // are added.
  EnumFontNames(plain, true, true, false);
  EXPECT_FALSE(plain.GetSorted());
  ASSERT_EQ(plain.Count(), reference.Count());
  for (int32_t i = 0; i < plain.Count(); ++i) EXPECT_EQ(plain[i], reference[i]);

  TStringList kept;
  kept.SetSorted(true);
  EnumFontNames(kept, false, true, false);
  EXPECT_TRUE(kept.GetSorted());
  ASSERT_EQ(kept.Count(), reference.Count());
  for (int32_t i = 0; i < kept.Count(); ++i) EXPECT_EQ(kept[i], reference[i]);
}

TEST(PlayLog, NewLogTruncatesAndFailuresAreSilent) {
  std::string dir = test::MakeTempDir("playlog");
  std::string path = dir + "veskplay.log";
  // The last argument chooses between a new file and appending: "old" is truncated away by the
  // true call, and each line ends in CRLF.
  WriteLogLineTo(path, "old", false);
  WriteLogLineTo(path, "first", true);
  WriteLogLineTo(path, "second", false);
  EXPECT_EQ(test::ReadFile(path), "first\r\nsecond\r\n");
  // Writing to a missing folder or to an empty path must return without raising.
  WriteLogLineTo(dir + "no/such/folder/veskplay.log", "lost", true);
  WriteLogLineTo(dir + "no/such/folder/veskplay.log", "lost", false);
  WriteLogLineTo("", "lost", true);
  WriteLogLine("TFontPixelManager.Create", false);  // wherever the log is, no raise
}

}  // namespace
}  // namespace vesk
