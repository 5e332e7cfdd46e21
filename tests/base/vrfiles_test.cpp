#include "base/vrfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/streamfields.h"
#include "platform/sysutils.h"
#include "support/streambytes.h"
#include "support/deflate.h"
#include "support/testing.h"

namespace vesk {
namespace {

const bool kWindows = std::filesystem::path::preferred_separator == '\\';
const std::string kNotFoundSuffix =
    ":\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

// dir/Film/ holds the film, dir/Img/a.bmp a picture it names as "..\img\A.BMP".
struct Folders {
  std::string dir, sep, film, cd;
  explicit Folders(const std::string& tag) : dir(test::MakeTempDir(tag)), sep(1, dir.back()) {
    film = dir + "Film";
    cd = dir + "cd" + sep;
    std::filesystem::create_directories(film);
    std::filesystem::create_directories(dir + "Img");
    std::filesystem::create_directories(dir + "cd");
    test::WriteFile(dir + "Img" + sep + "a.bmp", "BMpicture");
  }
};

TEST(VrFileManager, FindsAFilmRelativeNameInAnyLetterCase) {
  Folders f("vrfiles-case");
  TVrFileManager m(std::vector<std::string>{});
  m.SetBaseDir(f.film);
  for (const char* name : {"..\\img\\A.BMP", "..\\Img\\a.bmp", "sub\\..\\..\\IMG\\.\\a.Bmp"}) {
    EXPECT_TRUE(m.FileExists(name)) << name;
    TMemoryStream dest;
    dest.WriteBuffer("stale contents", 14);
    m.OpenMediaFile(dest, name);
    EXPECT_EQ(test::Bytes(dest), "BMpicture") << name;
    EXPECT_EQ(dest.GetPosition(), 0);
  }
  EXPECT_FALSE(m.FileExists(""));
  EXPECT_FALSE(m.FileExists("..\\img"));  // a folder is no file
}

// The drives are probed when a lookup first reaches them, not for every
// manager made: a request for a film whose media lie beside it probes none.
TEST(VrFileManager, CdRomRootsAreProbedWhenALookupFirstNeedsThem) {
  if (kWindows) GTEST_SKIP() << "the roots are the machine's own drives";
  Folders f("vrfiles-probe");
  test::WriteFile(f.cd + "b.bmp", "BMdisc");
  const std::string was = GetEnv("VESK_MEDIA_ROOTS");
  SetEnv("VESK_MEDIA_ROOTS", "");
  TVrFileManager m;
  m.SetBaseDir(f.film);
  EXPECT_TRUE(m.FileExists("..\\img\\a.bmp"));  // found beside the film
  SetEnv("VESK_MEDIA_ROOTS", f.cd);
  EXPECT_TRUE(m.FileExists("b.bmp"));
  EXPECT_EQ(m.GetCdRomRoots(), std::vector<std::string>{f.cd});
  SetEnv("VESK_MEDIA_ROOTS", "");
  TMemoryStream dest;
  m.OpenMediaFile(dest, "b.bmp");  // probed once
  EXPECT_EQ(test::Bytes(dest), "BMdisc");
  SetEnv("VESK_MEDIA_ROOTS", was);
}

TEST(VrFileManager, MissingNamesRaiseWithTheNameAndClearTheStream) {
  Folders f("vrfiles-missing");
  TVrFileManager m(std::vector<std::string>{f.cd});
  m.SetBaseDir(f.film);
  TMemoryStream dest;
  dest.WriteBuffer("x", 1);
  try {
    m.OpenMediaFile(dest, "..\\img\\none.bmp");
    ADD_FAILURE();
  } catch (const EVrFileNotFound& e) {
    EXPECT_EQ(e.Message(), "..\\img\\none.bmp" + kNotFoundSuffix);
  }
  EXPECT_EQ(dest.GetSize(), 0);
  EXPECT_FALSE(m.FileExists("..\\img\\none.bmp"));
}

// Without a base folder the open takes the name relative to the current
// folder, while the existence test looks in no folder at all.
TEST(VrFileManager, NoBaseFolderOpensRelativeToTheCurrentFolder) {
  Folders f("vrfiles-nobase");
  test::WriteFile(f.film + f.sep + "rel.bmp", "relative");
  struct InFolder {
    std::filesystem::path was = std::filesystem::current_path();
    explicit InFolder(const std::string& dir) { std::filesystem::current_path(dir); }
    ~InFolder() { std::filesystem::current_path(was); }
  } in(f.film);
  TVrFileManager m(std::vector<std::string>{});
  TMemoryStream dest;
  m.OpenMediaFile(dest, "REL.BMP");
  EXPECT_EQ(test::Bytes(dest), "relative");
  EXPECT_FALSE(m.FileExists("rel.bmp"));
  try {
    m.OpenMediaFile(dest, "none.bmp");
    ADD_FAILURE();
  } catch (const EVrFileNotFound& e) {
    EXPECT_EQ(e.Message(), "none.bmp" + kNotFoundSuffix);
  }
}

TEST(VrFileManager, BaseFolderComesBeforeTheCdRomRoots) {
  Folders f("vrfiles-cd");
  test::WriteFile(f.film + f.sep + "both.bmp", "from base");
  test::WriteFile(f.cd + "both.bmp", "from cd");
  test::WriteFile(f.cd + "cdonly.bmp", "cd only");
  TVrFileManager m(std::vector<std::string>{f.cd});
  m.SetBaseDir(f.film);
  TMemoryStream dest;
  m.OpenMediaFile(dest, "both.bmp");
  EXPECT_EQ(test::Bytes(dest), "from base");
  EXPECT_TRUE(m.FileExists("CDONLY.BMP"));
  m.OpenMediaFile(dest, "CDONLY.BMP");
  EXPECT_EQ(test::Bytes(dest), "cd only");

  // A destination that is no memory stream gets the bytes copied at its
  // position (it is not emptied first), then rewound.
  std::string out = f.dir + "copy.bin";
  {
    TFileStream file(out, fmCreate);
    file.WriteBuffer("zz", 2);
    m.OpenMediaFile(file, "both.bmp");
    EXPECT_EQ(file.GetPosition(), 0);
  }
  EXPECT_EQ(test::ReadFile(out), "zzfrom base");
}

// Wildcards match no file in a folder: the existence test says no and the
// open raises the not-found error, whether a matching file lies in the base
// folder or on a CD-ROM root.
TEST(VrFileManager, WildcardNamesMatchNoFolderFile) {
  Folders f("vrfiles-wild");
  test::WriteFile(f.film + f.sep + "wild1.bmp", "base");
  test::WriteFile(f.cd + "wild1.bmp", "cd");
  TVrFileManager m(std::vector<std::string>{f.cd});
  m.SetBaseDir(f.film);
  for (const char* name : {"wild?.bmp", "*.bmp", "wild1.*"}) {
    EXPECT_FALSE(m.FileExists(name)) << name;
    TMemoryStream dest;
    EXPECT_THROW(m.OpenMediaFile(dest, name), EVrFileNotFound) << name;
  }
  EXPECT_TRUE(m.FileExists("WILD1.bmp"));
}

TEST(VrFileManager, BaseFolderAlwaysEndsInABackslash) {
  TVrFileManager m(std::vector<std::string>{});
  int changes = 0;
  m.OnChange = [&](TVrFileManager& sender, TVrSource* source) {
    EXPECT_EQ(&sender, &m);
    EXPECT_EQ(source, nullptr);
    ++changes;
  };
  struct Case {
    std::string in, stored;
  } cases[] = {
      {"c:\\films", "c:\\films\\"},
      {"c:\\films\\", "c:\\films\\"},
      {"", ""},
      {"c:\\\x83\x5C", "c:\\\x83\x5C\\"},  // a trail byte 0x5C is no delimiter
  };
  for (const Case& c : cases) {
    m.SetBaseDir(c.in);
    EXPECT_EQ(m.GetBaseDir(), c.stored);
  }
  EXPECT_EQ(changes, 4);
  EXPECT_FALSE(m.GetTempDir().empty());
  EXPECT_TRUE(m.GetTempDir().back() == '\\' || m.GetTempDir().back() == '/');
}

// An archive reader over a string of bytes.
class TStringReader : public TVrArchiveReader {
 public:
  explicit TStringReader(std::string bytes) : bytes_(std::move(bytes)) {}
  void Position(int64_t offset) override { pos_ = static_cast<size_t>(offset); }
  void CopyTo(TStream& dest, int64_t count) override {
    dest.WriteBuffer(bytes_.data() + pos_, static_cast<size_t>(count));
    pos_ += static_cast<size_t>(count);
  }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

TEST(VrFileManager, ReadsArchiveEntriesStoredPackedOrAtHand) {
  const std::string packed = test::Compress("inflated entry");
  auto source = std::make_unique<TVrSource>();
  source->Reader = std::make_unique<TStringReader>("PLAIN" + packed);
  auto add = [&](const char* name, int64_t offset, int64_t size, uint8_t asIs) {
    auto* e = static_cast<TVrSourceEntry*>(source->Add(name));
    e->Offset = offset;
    e->StoredSize = size;
    e->StoredAsIs = asIs;
    return e;
  };
  add("plain.txt", 0, 5, 1);
  add("packed.txt", 5, static_cast<int64_t>(packed.size()), 0);
  add("empty.txt", 0, 0, 1);
  add("x*.bmp", 0, 5, 1);
  auto* held = add("held.txt", 0, 0, 1);
  auto bytes = std::make_unique<TMemoryStream>();
  bytes->WriteBuffer("held bytes", 10);
  held->Stream = std::move(bytes);

  // A second source without reader: its entry is skipped for the next one.
  auto bare = std::make_unique<TVrSource>();
  bare->Add("later.txt");
  auto last = std::make_unique<TVrSource>();
  auto* later = static_cast<TVrSourceEntry*>(last->Add("later.txt"));
  later->Stream = std::make_unique<TMemoryStream>();
  later->Stream->WriteBuffer("from the third", 14);

  Folders f("vrfiles-archive");
  TVrFileManager m(std::vector<std::string>{});
  m.SetBaseDir(f.film);
  EXPECT_EQ(m.AddSource(std::move(source)), 0);
  m.AddSource(std::move(bare));
  m.AddSource(std::move(last));

  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"PLAIN.TXT", "PLAIN"}, {"packed.txt", "inflated entry"}, {"empty.txt", ""},
      {"held.txt", "held bytes"}, {"x*.bmp", "PLAIN"}, {"later.txt", "from the third"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(m.FileExists(c.name)) << c.name;
    TMemoryStream dest;
    dest.WriteBuffer("old", 3);
    m.OpenMediaFile(dest, c.name);
    EXPECT_EQ(test::Bytes(dest), c.bytes) << c.name;
    EXPECT_EQ(dest.GetPosition(), 0);
  }
  // A packed entry into a stream that is no memory stream goes through a
  // temporary memory stream.
  std::string out = f.dir + "packed.bin";
  {
    TFileStream file(out, fmCreate);
    m.OpenMediaFile(file, "packed.txt");
  }
  EXPECT_EQ(test::ReadFile(out), "inflated entry");

  std::vector<TVrSource*> removed;
  m.OnSourceRemoved = [&](TVrFileManager&, TVrSource* s) { removed.push_back(s); };
  TVrSource* first = m.GetSource(0);
  m.Clear();
  ASSERT_EQ(removed.size(), 3u);
  EXPECT_EQ(removed[0], first);
  EXPECT_EQ(m.Count(), 0);
  EXPECT_FALSE(m.FileExists("held.txt"));
}

// Native file systems tell case apart; the lookup keeps exact names first
// and never splits a double-byte character at its trail byte 0x5C.
TEST(VrFileManager, NativeLookupPrefersExactNamesAndKeepsTrailBytes) {
  if (kWindows) GTEST_SKIP() << "case-insensitive file system";
  Folders f("vrfiles-native");
  test::WriteFile(f.film + "/A.BMP", "upper");
  test::WriteFile(f.film + "/a.bmp", "lower");
  test::WriteFile(f.film + "/\x83\x5C.bmp", "so");
  TVrFileManager m(std::vector<std::string>{});
  m.SetBaseDir(f.film);
  TMemoryStream dest;
  m.OpenMediaFile(dest, "a.bmp");
  EXPECT_EQ(test::Bytes(dest), "lower");
  m.OpenMediaFile(dest, "A.bmp");  // no exact spelling: the first in byte order
  EXPECT_EQ(test::Bytes(dest), "upper");
  m.OpenMediaFile(dest, "\x83\x5C.BMP");
  EXPECT_EQ(test::Bytes(dest), "so");
}

TEST(VrLockList, KeepsRecentEntriesWithinTheLimit) {
  TVrLockList l;
  TVrCache* a = l.FindOrAdd("A.bmp");
  a->Stream->SetSize(3 * 1048576);
  TVrCache* b = l.FindOrAdd("b.bmp");
  b->Stream->SetSize(2 * 1048576);
  EXPECT_EQ(l.FindOrAdd("a.BMP"), a);
  EXPECT_EQ(l.GetCache(0), a);
  EXPECT_EQ(a->Name, "a.bmp");
  TVrCache* c = l.FindOrAdd("c.bmp");  // 5 MiB before it: the oldest (b) goes
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.GetCache(0), c);
  EXPECT_EQ(l.GetCache(1), a);
  EXPECT_EQ(l.TotalSize(), 3 * 1048576);
  EXPECT_EQ(l.GetItem(2), nullptr);
  EXPECT_THROW(l.GetCache(-1), EListError);
  l.Remove(a);
  EXPECT_EQ(l.Count(), 1);
  a = l.FindOrAdd("big");
  a->Stream->SetSize(5 * 1048576);
  TVrCache* next = l.FindOrAdd("next");  // the big one goes, the new one stays
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.GetCache(0), next);
}

}  // namespace
}  // namespace vesk
