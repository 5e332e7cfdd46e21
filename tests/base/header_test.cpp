/*
 * Checks the vocabulary tables used across the program: each table's length, that identifier
 * tables hold unique printable tokens, that numbering constants index their own identifiers, a
 * sample of display strings, the file signatures and reserved names. It also checks that the
 * stream field helpers declared with the vocabulary write the same bytes as WriteStreamString and
 * WriteStreamInteger. kTables drives the first two tests, so a table added there is checked for
 * length and, if its name ends in Ids, for identifier form.
 */
#include "base/header.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/streamfields.h"
#include "platform/streams.h"

namespace vesk {
namespace {

// The name is printed on failure, and its Ids suffix decides whether the identifier checks apply;
// expected is the exact length the table must have.
struct Table {
  const char* name;
  std::span<const std::string_view> entries;
  size_t expected;
};

// Paired id and name tables mostly have equal lengths, but KeyIds has 70 entries to KeyNames' 52,
// so a change to any table's length must be mirrored here.
const Table kTables[] = {
    {"PropertyIds", PropertyIds, 171},       {"PropertyNames", PropertyNames, 171},
    {"CommandIds", CommandIds, 61},          {"CommandNames", CommandNames, 61},
    {"ObjectKindIds", ObjectKindIds, 28},    {"ObjectKindNames", ObjectKindNames, 28},
    {"FunctionIds", FunctionIds, 169},       {"SystemVarIds", SystemVarIds, 51},
    {"WipeIds", WipeIds, 39},                {"WipeNames", WipeNames, 39},
    {"KeyIds", KeyIds, 70},                  {"KeyNames", KeyNames, 52},
    {"ImeModeIds", ImeModeIds, 12},          {"ImeModeNames", ImeModeNames, 12},
    {"OperatorIds", OperatorIds, 21},        {"ObjectCategoryNames", ObjectCategoryNames, 12},
    {"ValueTypeIds", ValueTypeIds, 5},       {"ValueTypeNames", ValueTypeNames, 5},
    {"MotionTypeIds", MotionTypeIds, 3},     {"MotionTypeNames", MotionTypeNames, 3},
    {"OrientationIds", OrientationIds, 2},   {"OrientationNames", OrientationNames, 2},
    {"VarScopeNames", VarScopeNames, 4},     {"WallpaperModeNames", WallpaperModeNames, 3},
    {"MediaRequestIds", MediaRequestIds, 2}, {"MediaRequestNames", MediaRequestNames, 2},
    {"IgnoreMouseIds", IgnoreMouseIds, 5},   {"IgnoreMouseNames", IgnoreMouseNames, 5},
    {"ParticleMotionIds", ParticleMotionIds, 5}, {"ParticleMotionNames", ParticleMotionNames, 5},
    {"SoundPlayModeIds", SoundPlayModeIds, 4},   {"VAlignIds", VAlignIds, 3},
    {"VAlignNames", VAlignNames, 3},         {"HAlignIds", HAlignIds, 3},
    {"HAlignNames", HAlignNames, 3},         {"LayerPlacementIds", LayerPlacementIds, 2},
    {"LayerPlacementNames", LayerPlacementNames, 2}, {"FontStyleIds", FontStyleIds, 4},
    {"FontStyleNames", FontStyleNames, 4},
};

TEST(Vocabulary, TableSizes) {
  for (const Table& t : kTables) EXPECT_EQ(t.entries.size(), t.expected) << t.name;
}

TEST(Vocabulary, IdentifiersAreUniqueAndPrintable) {
  for (const Table& t : kTables) {
    std::string name = t.name;
    // Only identifier tables are checked, because name tables can hold empty entries, line breaks
    // and double-byte text, as the display-name test shows.
    if (name.size() < 3 || name.substr(name.size() - 3) != "Ids") continue;
    std::set<std::string_view> seen;
    for (std::string_view id : t.entries) {
      EXPECT_TRUE(seen.insert(id).second) << t.name << " repeats " << id;
      EXPECT_FALSE(id.empty()) << t.name;
      // Every byte must lie strictly between space and DEL, that is 0x21 to 0x7E, so spaces,
      // control bytes and bytes of 0x80 and up all fail whether char is signed or not.
      for (char c : id) EXPECT_TRUE(c > ' ' && c < 0x7F) << t.name << ": " << id;
    }
  }
}

TEST(Vocabulary, NumberingEntries) {
  struct Case {
    std::span<const std::string_view> table;
    int index;
    const char* id;
  } cases[] = {
      {PropertyIds, 0, "PR_NAME"},          {PropertyIds, PR_ONNOTIFY, "PR_ONNOTIFY"},
      {PropertyIds, 36, "PR_ONLBTNDOWN"},   {PropertyIds, PR_ONPLAYEND, "PR_ONPLAYEND"},
      {PropertyIds, PR_ONSELECT, "PR_ONSELECT"}, {PropertyIds, 113, "PR_ONIDLE"},
      {PropertyIds, PR_IMEMODE, "PR_IMEMODE"}, {PropertyIds, 170, "PR_CAPMASKLEVEL"},
      {ObjectKindIds, LT_NONE, "LT_NONE"},  {ObjectKindIds, LT_BOX, "LT_BOX"},
      {ObjectKindIds, 4, "LT_PADORO"},      {ObjectKindIds, LT_MAP, "LT_MAP"},
      {ObjectKindIds, 27, "LT_CABINET"},    {WipeIds, WP_FADE, "WP_FADE"},
      {WipeIds, 29, "WP_CRACK"},            {WipeIds, 38, "WP_BLOCKRANDOM"},
      {CommandIds, 0, "If"},                {CommandIds, 23, "Padoro"},
      {CommandIds, 60, "LoadCabinet"},      {FunctionIds, 0, "IntToStr"},
      {FunctionIds, 168, "Alert"},          {SystemVarIds, 0, "@Result"},
      {SystemVarIds, 50, "@StackCount"},    {KeyIds, 0, "VkmBACK"},
      {KeyIds, 69, "VkmWheelUp"},           {ImeModeIds, IM_HANGUEL, "IM_HANGUEL"},
      {OperatorIds, 20, "ocNEqual"},        {IgnoreMouseIds, IM_RCLICK, "IM_RCLICK"},
      {FontStyleIds, FS_STRIKEOUT, "FS_STRIKEOUT"}, {HAlignIds, HA_RIGHT, "HA_RIGHT"},
      {MediaRequestIds, 1, "EXIT"},         {SoundPlayModeIds, LP_STOPFADE, "LP_STOPFADE"},
  };
  for (const Case& c : cases) {
    // Each case pins a constant or a raw position to its identifier in both directions: the entry
    // at that index must be the identifier, and looking the identifier up must return the index.
    EXPECT_EQ(c.table[static_cast<size_t>(c.index)], c.id);
    EXPECT_EQ(IndexOfVocabulary(c.table, c.id), c.index) << c.id;
  }
  // The lookup is case-sensitive, so the lower-case form is not found, and an empty key gives -1
  // as well.
  EXPECT_EQ(IndexOfVocabulary(PropertyIds, "pr_name"), -1);
  EXPECT_EQ(IndexOfVocabulary(WipeIds, ""), -1);
}

TEST(Vocabulary, DisplayNamesAreShiftJis) {
  EXPECT_EQ(PropertyNames[0], "\x96\xbc\x91\x4f");                        // 名前
  // Entry 22 is one display name spanning two lines joined by CR LF.
  EXPECT_EQ(PropertyNames[22], "\x83\x7d\x83\x45\x83\x58\x83\x49\x81\x5b\x83\x6f\x81\x5b\x8e\x9e\x82\xcc"
                               "\r\n\x83\x74\x83\x48\x83\x93\x83\x67\x90\x46");  // two lines
  EXPECT_EQ(ObjectKindNames[0], "\x82\xc8\x82\xb5");                      // なし
  EXPECT_EQ(ObjectKindNames[LT_HTTP], "HTTP");
  EXPECT_EQ(WipeNames[WP_FADE], "\x83\x74\x83\x46\x81\x5b\x83\x68");     // フェード
  EXPECT_EQ(WipeNames[38], "\x83\x75\x83\x8d\x83\x62\x83\x4e(\x83\x89\x83\x93\x83\x5f\x83\x80)");
  EXPECT_EQ(ValueTypeNames[PT_NONE], "");
  EXPECT_EQ(ValueTypeNames[PT_INT], "\x90\xae\x90\x94");                 // 整数
  EXPECT_EQ(ObjectCategoryNames[0], "\x8b\xe9\x8c\x60");                 // 矩形
  EXPECT_EQ(ObjectCategoryNames[11], "HTTP");
  EXPECT_EQ(KeyNames[1], "0");
  EXPECT_EQ(KeyNames[51], "Delete");
  // Only the presence of a %d placeholder is checked in this entry.
  EXPECT_EQ(MediaRequestNames[0].find("%d") != std::string_view::npos, true);
}

TEST(Vocabulary, SignaturesAndReservedNames) {
  EXPECT_EQ(FilmSignature, "VeskPadoro112");
  EXPECT_EQ(MotionSignature, "VeskMotion111");
  // The film signature is exactly SignatureLength characters, 13 for VeskPadoro112, and
  // SignaturePrefixLength covers the ten characters of VeskMotion, leaving the trailing digits out
  // of the prefix.
  EXPECT_EQ(FilmSignature.size(), SignatureLength);
  EXPECT_EQ(MotionSignature.substr(0, SignaturePrefixLength), "VeskMotion");
  // The reserved names are one or two control bytes; the explicit lengths keep each expected view
  // to exactly those bytes.
  EXPECT_EQ(HiddenBaseName, std::string_view("\x01", 1));
  EXPECT_EQ(TopChildName, std::string_view("\x01\x01", 2));
  EXPECT_EQ(ReservedName2, std::string_view("\x02", 1));
}

// The helpers kept with the vocabulary write the same bytes as their twins.
TEST(Vocabulary, FieldHelperTwinsAgree) {
  TMemoryStream a, b;
  WriteStreamStr(a, "abc");
  WriteStreamInt(a, -7);
  WriteStreamString(b, "abc");
  WriteStreamInteger(b, -7);
  // The sizes are asserted first, so the byte comparison below runs only when both streams hold
  // the same amount; it then compares their first 11 bytes.
  ASSERT_EQ(a.GetSize(), b.GetSize());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Memory()), 11),
            std::string(reinterpret_cast<const char*>(b.Memory()), 11));
}

}  // namespace
}  // namespace vesk
