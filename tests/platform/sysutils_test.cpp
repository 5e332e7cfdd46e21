/*
 * Checks integer parsing with a fallback, path splitting that respects double-byte characters, and
 * the settings store for integers, which outside Windows is pointed at a temporary file.
 */
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "platform/sysutils.h"
#include "support/testing.h"

namespace vesk {
namespace {

TEST(StrToIntDef, AcceptsWhatTheSettingsDialogWroteAndFallsBackOtherwise) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {{"2", 2},      {" 0 ", 0},    {"-7", -7},  {"$1F", 31},       {"0x10", 16},
               {"", 9},       {"abc", 9},    {"1a", 9},   {"99999999999", 9}, {"-", 9},
               {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}};
  // Blanks are trimmed, and $ or 0x marks hex; empty text, stray characters, a lone sign and
  // values beyond 32 bits all give the default 9.
  for (const Case& c : cases) EXPECT_EQ(StrToIntDef(c.text, 9), c.want) << c.text;
}

TEST(PathParts, ScanPerCharacterSoATrailByte5CIsNoDelimiter) {
  // "表" is 95 5C in Shift_JIS.
  const std::string path = "c:\\dir\\\x95\x5c.vpx";
  // A byte-by-byte scan would take the trail byte 5C for a backslash and split the name; here the
  // lead byte 95 carries it into the character.
  EXPECT_EQ(ExtractFilePath(path), "c:\\dir\\");
  EXPECT_EQ(ExtractFileName(path), "\x95\x5c.vpx");
  EXPECT_EQ(ExtractFileExt(path), ".vpx");
  EXPECT_EQ(ExtractFileExt("a.b\\noext"), "");
  // A drive colon also ends the path, so the name starts right after it.
  EXPECT_EQ(ExtractFileExt("d:name.VMX"), ".VMX");
  EXPECT_EQ(ExtractFileName("d:name.VMX"), "name.VMX");
  EXPECT_EQ(AnsiLowerCaseAscii("AB\x83\x41Z"), "ab\x83\x41z");  // trail byte 'A' untouched
}

TEST(Settings, WrittenValueReadsBackAndMissingOnesDefault) {
#ifndef _WIN32
  SetEnv("VESK_CONFIG_FILE", test::MakeTempDir("settings") + "s.ini");
#endif
  // A key that was never written returns the default given.
  EXPECT_EQ(ReadSettingInt("TestSection", "Missing", 1), 1);
  WriteSettingInt("TestSection", "Frame", 2);
  WriteSettingInt("TestSection", "Other", 5);
  EXPECT_EQ(ReadSettingInt("TestSection", "Frame", 1), 2);
  WriteSettingInt("TestSection", "Frame", 0);
  EXPECT_EQ(ReadSettingInt("TestSection", "Frame", 1), 0);
  // Rewriting Frame leaves the other key in the section intact.
  EXPECT_EQ(ReadSettingInt("TestSection", "Other", 1), 5);
}

#ifndef _WIN32
// A file edited elsewhere, with lines ending in more than one CR: a value
// reads the same before and after another one is written.
TEST(Settings, ExtraCarriageReturnsDoNotChangeOtherValues) {
  const std::string path = test::MakeTempDir("settings-cr") + "s.ini";
  SetEnv("VESK_CONFIG_FILE", path);
  // The lines end in CR CR LF and CR CR CR LF.
  test::WriteFile(path, "[Susie]\r\nOther=1\r\r\nFrame=2\r\r\r\n");
  EXPECT_EQ(ReadSettingInt("Susie", "Other", -7), 1);
  EXPECT_EQ(ReadSettingInt("Susie", "Frame", -7), 2);
  WriteSettingInt("Susie", "Frame", 0);
  // Other must still read 1 after Frame is rewritten, so the extra CRs cannot end up inside
  // another key's value.
  EXPECT_EQ(ReadSettingInt("Susie", "Other", -7), 1);
  EXPECT_EQ(ReadSettingInt("Susie", "Frame", -7), 0);
}
#endif

}  // namespace
}  // namespace vesk
