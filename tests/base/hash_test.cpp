#include "base/hash.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/jconvert.h"

namespace vesk {
namespace {

TEST(HashName, LengthAndTwoCharactersAfterLowerCasing) {
  struct Case {
    std::string name;
    int plain, folded;
  } cases[] = {
      {"ab", 226, 226},
      {"AB", 226, 226},
      {"a", 16, 16},
      {"", 0, 0},
      {"Frame", (80 + 'f' + 'm') % 256, (80 + 'f' + 'm') % 256},
      // Full-width A lower-cases to full-width a (82 81) in the plain hash
      // only; the folded hash keeps double-byte characters.
      {"\x82\x60x", (48 + 0x82 + 0x81) % 256, (48 + 0x82 + 0x60) % 256},
      // A trail byte in the ASCII letter range is no letter.
      {"\x83\x41z", (48 + 0x83 + 0x41) % 256, (48 + 0x83 + 0x41) % 256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HashName(c.name), c.plain) << c.name;
    EXPECT_EQ(HashNameFolded(c.name), c.folded) << c.name;
  }
}

TEST(HashCollection, FindsTheNewestOfEqualNamesAndFollowsDeletions) {
  THashCollection c;
  c.Add("Frame");
  c.Add("frame");
  c.Add("other");
  EXPECT_EQ(c.IndexOf("FRAME"), 1);  // pushed at the head last
  EXPECT_EQ(c.IndexOf("missing"), -1);
  c.Delete(0);
  EXPECT_EQ(c.IndexOf("other"), 1);
  EXPECT_EQ(c.IndexOf("FRAME"), 0);
  EXPECT_EQ(c.GetItem(1)->GetIndex(), 1);
  c.GetItem(0)->SetName("renamed");
  EXPECT_EQ(c.IndexOf("frame"), -1);
  EXPECT_EQ(c.IndexOf("RENAMED"), 0);
  EXPECT_THROW(c.GetItem(2), EListError);
}

TEST(HashCollection, FoldJapaneseFindsSingleByteNamesInAnyCase) {
  THashCollection c;
  c.SetFoldJapanese(true);
  c.Add("Img01.PNG");
  c.Add("\x82\x60x");  // full-width A, x: linked under the plain hash
  c.Add("\x83\x5C.bmp");           // trail byte 0x5C
  EXPECT_EQ(c.IndexOf("img01.png"), 0);
  EXPECT_EQ(c.IndexOf("IMG01.png"), 0);
  EXPECT_EQ(c.IndexOf("\x83\x5C.BMP"), 2);
  // The two hashes disagree on full-width letters, so such names are lost.
  EXPECT_EQ(c.IndexOf("\x82\x60x"), -1);
  c.SetFoldJapanese(false);
  EXPECT_EQ(c.IndexOf("\x82\x81X"), 1);
}

// Chains stay well formed when their head, middle and tail items go.
TEST(HashCollection, UnlinksHeadMiddleAndTailOfAChain) {
  for (int victim = 0; victim < 3; ++victim) {
    THashCollection c;
    c.Add("a1x");
    c.Add("a1y");
    c.Add("a1z");  // same length, first and next-to-last characters: one bucket
    uint8_t b = HashName("a1x");
    c.Delete(victim);
    std::vector<std::string> chain;
    THashCollectionItem* prev = nullptr;
    for (THashCollectionItem* i = c.GetBucketHead(b); i; i = i->GetNextInBucket()) {
      EXPECT_EQ(i->GetPrevInBucket(), prev);
      chain.push_back(i->GetName());
      prev = i;
    }
    EXPECT_EQ(chain.size(), 2u) << victim;
    for (const std::string& n : chain) EXPECT_EQ(c.GetItem(c.IndexOf(n))->GetName(), n);
  }
}

TEST(HashCollection, IndexesStayRightAfterMoves) {
  THashCollection c;
  for (const char* n : {"a", "b", "c", "d"}) c.Add(n);
  c.GetItem(3)->SetIndex(0);  // d a b c
  c.GetItem(1)->SetIndex(2);  // d b a c
  const char* order[] = {"d", "b", "a", "c"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.GetItem(i)->GetName(), order[i]);
    EXPECT_EQ(c.IndexOf(order[i]), i);
  }
  EXPECT_THROW(c.GetItem(0)->SetIndex(4), EListError);
}

class TTaggedItem : public THashCollectionItem {
 public:
  using THashCollectionItem::THashCollectionItem;
  int tag = 7;
};

TEST(HashCollection, CreatesItemsOfItsItemClassAndAssignsNames) {
  THashCollection c(THashCollection::ItemClass<TTaggedItem>());
  auto* a = dynamic_cast<TTaggedItem*>(c.Add("x"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->tag, 7);
  THashCollectionItem* b = c.Add("");
  EXPECT_EQ(b->GetDisplayName(), "THashCollectionItem");
  b->Assign(*a);
  EXPECT_EQ(b->GetName(), "x");
  EXPECT_EQ(c.IndexOf("X"), 1);
}

// The index answers what a walk of the name's chain answers, through any
// mix of additions, renames, deletions and moves.
int32_t WalkChain(const THashCollection& c, const std::string& name) {
  uint8_t b = c.GetFoldJapanese() ? HashNameFolded(name) : HashName(name);
  for (THashCollectionItem* i = c.GetBucketHead(b); i; i = i->GetNextInBucket())
    if (AnsiSameText(i->GetName(), name)) return i->GetIndex();
  return -1;
}

TEST(HashCollection, IndexAgreesWithTheChainWalk) {
  std::mt19937 rng(5);
  const std::vector<std::string> parts = {"a", "B", "\x82\x60", "\x82\x81", "\x83\x5C", "1", "."};
  auto name = [&] {
    std::string s;
    for (int n = rng() % 4; n >= 0; --n) s += parts[rng() % parts.size()];
    return s;
  };
  for (bool fold : {false, true}) {
    THashCollection c;
    c.SetFoldJapanese(fold);
    for (int step = 0; step < 3000; ++step) {
      int op = rng() % 10;
      if (op < 5 || c.Count() == 0) {
        c.Add(name());
      } else if (op < 7) {
        c.GetItem(rng() % c.Count())->SetName(name());
      } else if (op < 9) {
        c.Delete(rng() % c.Count());
      } else {
        c.GetItem(rng() % c.Count())->SetIndex(rng() % c.Count());
      }
      std::string probe = name();
      ASSERT_EQ(c.IndexOf(probe), WalkChain(c, probe)) << probe;
    }
    for (int32_t i = 0; i < c.Count(); ++i) ASSERT_EQ(c.GetItem(i)->GetIndex(), i);
  }
}

TEST(IntList, ChecksIndexesAndFindsValues) {
  TIntList l;
  EXPECT_EQ(l.Add(5), 0);
  EXPECT_EQ(l.Add(-3), 1);
  l.Insert(0, 9);
  EXPECT_EQ(l.GetInt(0), 9);
  EXPECT_EQ(l.IndexOf(-3), 2);
  EXPECT_EQ(l.IndexOf(4), -1);
  l.Delete(1);
  EXPECT_EQ(l.Count(), 2);
  for (int32_t bad : {-1, 2}) {
    try {
      l.GetInt(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Error:TIntList.GetInt");
    }
  }
  EXPECT_THROW(l.Delete(2), EListError);

  TIntArray a;
  a.Add(4);
  a.Add(8);
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(a.GetItem(1), 8);
  EXPECT_THROW(a.GetItem(2), EListError);
}

}  // namespace
}  // namespace vesk
