#include "base/jconvert.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace vesk {
namespace {

// Two double-byte characters (ア, イ) then three single bytes.
const std::string kMixed = "\x83\x41\x83\x43" "abc";
// Double-byte characters whose trail byte is 0x5C ("\") and 0x41 ("A").
const std::string kSo = "\x83\x5C";
const std::string kA = "\x83\x41";

TEST(Multibyte, CountsAndIndexesByCharacters) {
  EXPECT_EQ(MbLength(kMixed), 5);
  EXPECT_EQ(MbLength(""), 0);
  EXPECT_EQ(MbLength("a\x83"), 2);  // a lead byte at the end is one character
  struct Case {
    int32_t n, byte;
  } cases[] = {{-3, 1}, {1, 1}, {2, 3}, {3, 5}, {5, 7}, {6, 8}, {100, 8}};
  for (const Case& c : cases) EXPECT_EQ(MbByteIndex(kMixed, c.n), c.byte) << c.n;
  EXPECT_EQ(MbByteIndex("ab\x83", 4), 5);  // the lead byte at the end steps two
}

TEST(Multibyte, CharacterCodesNeverReadPastTheEnd) {
  EXPECT_EQ(MbCharCodeAt(kMixed, 2), 0x8343);
  EXPECT_EQ(MbCharCodeAt(kMixed, 4), 'b');
  EXPECT_EQ(MbCharCodeAt(kMixed, 6), 0);
  EXPECT_EQ(MbCharCodeAt("", 1), 0);
  EXPECT_EQ(MbCharCodeAt("a\x83", 2), 0x8300);
  EXPECT_EQ(MbCodeToString(0x8341), kA);
  EXPECT_EQ(MbCodeToString(0x41), "A");
}

TEST(Multibyte, TrailBytesByTheRunOfLeadBytesBefore) {
  const std::string s = "\x83\x83\x83\x5C" "a";  // 83 83 | 83 5C | a
  bool expected[] = {false, true, false, true, false};
  for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(MbIsTrailByte(s, i), expected[i - 1]) << i;
  for (int32_t bad : {0, 6, -1}) {
    try {
      MbIsTrailByte(s, bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Illegal Index");
    }
  }
  EXPECT_THROW(MbIsTrailByte("", 1), Exception);
}

TEST(Multibyte, PosMatchesOnlyAtCharacterBoundaries) {
  EXPECT_EQ(MbPos("\\", kSo + "\\"), 2);
  EXPECT_EQ(MbPos("\\", kSo), 0);
  EXPECT_EQ(MbPos("A", kA + "xA"), 3);
  EXPECT_EQ(MbPos("bc", kMixed), 4);
  EXPECT_EQ(MbPos("", kMixed), 0);
  EXPECT_EQ(MbPos("abcd", "abc"), 0);
}

TEST(Multibyte, FetchTokenSkipsTrailBytes) {
  struct Case {
    std::string text, delims, token, rest;
  } cases[] = {
      {"a,b;c", ",;", "a", "b;c"},
      {"abc", ",;", "abc", ""},
      {"", ",", "", ""},
      {"a,b", "", "a,b", ""},
      {kSo + "x\\y", "\\", kSo + "x", "y"},
      {",x", ",", "", "x"},
      {"x\x83", "\x83", "x", ""},  // a lead byte at the end is a character
  };
  for (const Case& c : cases) {
    std::string text = c.text, token = "junk";
    MbFetchToken(text, c.delims, token);
    EXPECT_EQ(token, c.token) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(Jis, EucAndJisToShiftJis) {
  EXPECT_EQ(JisToSjis(0x24, 0x22), "\x82\xA0");
  EXPECT_EQ(JisToSjis(0x30, 0x21), "\x88\x9F");  // 亜
  EXPECT_EQ(JisToSjis(0x5F, 0x21), "\xE0\x40");  // first row above 0x5E
  struct Case {
    std::string euc, sjis;
  } cases[] = {
      {"\xA4\xA2", "\x82\xA0"},
      {"\x8E\xB1", "\xB1"},
      {std::string("a\0b", 3), "a b"},
      {"\xB0\xA1z", "\x88\x9Fz"},
      {"\xFF", "\xFF"},
      {"\xA4", "\x82\x7E"},  // a pair cut short takes 0 as its second byte
      {"\x8E", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EucToSjis(c.euc), c.sjis);
}

TEST(Casing, MapsWholeCharactersNeverTrailBytes) {
  EXPECT_EQ(AnsiLowerCase("AbC" + kA + "\x82\x60"), "abc" + kA + "\x82\x81");
  EXPECT_EQ(AnsiUpperCase("abc" + kA + "\x82\x81"), "ABC" + kA + "\x82\x60");
  EXPECT_EQ(AnsiLowerCase("\x83\x9F\x84\x40\x84\x4F\x84\x60"), "\x83\xBF\x84\x70\x84\x80\x84\x91");
  EXPECT_EQ(AnsiUpperCase("\x83\xBF\x84\x70\x84\x80\x84\x91"), "\x83\x9F\x84\x40\x84\x4F\x84\x60");
  EXPECT_TRUE(AnsiSameText("IMG.png", "img.PNG"));
  // The code page has three forms of small Roman one; all fold together.
  EXPECT_TRUE(AnsiSameText("\xEE\xEF", "\x87\x54"));
  EXPECT_TRUE(AnsiSameText("\xFA\x40", "\xFA\x4A"));
  EXPECT_FALSE(AnsiSameText(kA, "\x83\x61"));  // trail A is not a
  EXPECT_EQ(AnsiCompareText("abc", "ABD"), -1);
  EXPECT_EQ(AnsiCompareText("b", "A"), 1);
}

TEST(Paths, OnlyARealBackslashEndsAPath) {
  EXPECT_TRUE(EndsWithPathDelimiter("c:\\films\\"));
  EXPECT_FALSE(EndsWithPathDelimiter("c:\\" + kSo));
  EXPECT_TRUE(EndsWithPathDelimiter("c:\\" + kSo + "\\"));
  EXPECT_FALSE(EndsWithPathDelimiter(""));
}

}  // namespace
}  // namespace vesk
