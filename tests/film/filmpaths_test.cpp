#include "film/filmpaths.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

struct PathCase {
  const char* name;
  const char* folder;
  const char* expected;
};

TEST(FilmPaths, ExpandFilmPath) {
  const PathCase cases[] = {
      {"..\\..\\a.bmp", "c:\\x\\y\\z\\", "C:\\X\\a.bmp"},
      {"..\\..\\a.bmp", "c:\\", "..\\a.bmp"},
      {"a.bmp", "", "a.bmp"},
      {"\\a.bmp", "c:\\f\\", "\\a.bmp"},
      {"d:\\a.bmp", "c:\\f\\", "d:\\a.bmp"},
      {"a", "c:\\f\\", "a"},
      {"img\\a.bmp", "c:\\f\\", "c:\\f\\img\\a.bmp"},
      {"..\\b\\a.bmp", "\\\\srv\\share\\f\\", "\\\\SRV\\SHARE\\b\\a.bmp"},
      // The trail byte 0x5C of the double-byte character is no folder end.
      {"..\\a.bmp", "c:\\\x95\x5c\\f\\", "C:\\\x95\x5c\\a.bmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandFilmPath(c.name, c.folder), c.expected) << c.name << " in " << c.folder;
}

TEST(FilmPaths, MakeRelativePath) {
  const PathCase cases[] = {
      {"c:\\Data\\Img\\a.bmp", "C:\\DATA\\", "IMG\\a.bmp"},
      {"c:\\Data\\Img\\a.bmp", "d:\\data\\", "c:\\Data\\Img\\a.bmp"},
      {"c:\\Data\\a.bmp", "c:\\data\\sub\\deep\\", "..\\..\\a.bmp"},
      {"c:\\Data\\a.bmp", "", "c:\\Data\\a.bmp"},
      {"a.bmp", "c:\\data\\", "a.bmp"},
      // A double-byte folder name ending in byte 0x5C stays one part.
      {"c:\\\x95\x5c\\a.bmp", "c:\\\x95\x5c\\", "a.bmp"},
      {"c:\\\x95\x5c\\b\\a.bmp", "c:\\\x95\x5c\\", "B\\a.bmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeRelativePath(c.name, c.folder), c.expected) << c.name << " in " << c.folder;
}

TEST(FilmPaths, ParserSplitsRootsAndKeepsDoubleByteCharacters) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  } cases[] = {
      {"", {}},
      {"c:\\a\\b", {"C:\\", "A\\", "B\\"}},
      {"\\\\srv\\share\\x\\", {"\\\\SRV\\", "SHARE\\", "X\\"}},
      {"rel\\p", {"REL\\", "P\\"}},
      // Lower-case ASCII after a lead byte is a trail byte and keeps its case.
      {"\x95\x5c\x83\x61", {"\x95\x5c\x83\x61\\"}},
  };
  for (const auto& c : cases) {
    TPathParser p;
    p.SetPath(c.path);
    std::vector<std::string> got;
    for (int32_t i = 0; i < p.Count(); ++i) got.push_back(p.Part(i));
    EXPECT_EQ(got, c.parts) << c.path;
  }
}

}  // namespace
}  // namespace vesk
