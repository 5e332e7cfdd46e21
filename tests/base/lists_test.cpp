/*
 * Tests the container helpers: TObjList ownership and index checks, TTabStrings splitting, the
 * TArrayString stream form and its damaged records, TClipList merging of nearby rectangles,
 * ScaleColor, and TStringList text, search and sorted mode. Tracked objects append their id to a
 * shared log when destroyed, which is how the ownership tests see when, and in what order, a list
 * frees them.
 */
#include "base/lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/classes.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace vesk {
namespace {

// Records the order in which objects are freed.
struct Tracked {
  Tracked(std::vector<int>& log, int id) : log(log), id(id) {}
  ~Tracked() { log.push_back(id); }
  // This is a reference, so the log must outlive every Tracked; freed is declared before the
  // list's scope for that reason.
  std::vector<int>& log;
  int id;
};

TEST(ObjList, OwnsAndFreesItsObjects) {
  std::vector<int> freed;
  {
    TObjList<Tracked> list;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.Add(std::make_unique<Tracked>(freed, i)), i);
    list.Delete(1);
    EXPECT_EQ(freed, std::vector<int>{1});
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list[1]->id, 2);

    // Extract hands ownership back without freeing, so the log still holds only 1, and the object
    // is no longer found in the list.
    std::unique_ptr<Tracked> kept = list.Extract(0);
    EXPECT_EQ(freed.size(), 1u);
    EXPECT_EQ(list.IndexOf(kept.get()), -1);
    // After the extract the list holds 2, 3 and 4, so index 2 is object 4, and Remove returns the
    // index where it was.
    EXPECT_EQ(list.Remove(list[2]), 2);  // object 4
    EXPECT_EQ(list.Remove(kept.get()), -1);

    list.Insert(0, std::make_unique<Tracked>(freed, 9));
    freed.clear();
    list.Clear();  // first to last
    EXPECT_EQ(freed, (std::vector<int>{9, 2, 3}));
    EXPECT_EQ(list.Count(), 0);

    list.Add(std::make_unique<Tracked>(freed, 7));
    freed.clear();
  }  // the kept object and what the list still holds are freed here
  // kept is destroyed first, then the list frees 7, giving two entries; their order is not
  // checked.
  EXPECT_EQ(freed.size(), 2u);
}

TEST(ObjList, BadIndexRaises) {
  TObjList<int> list;
  list.Add(std::make_unique<int>(1));
  EXPECT_THROW(list.Get(1), EListError);
  EXPECT_THROW(list.Get(-1), EListError);
  EXPECT_THROW(list.Delete(3), EListError);
  EXPECT_THROW(list.Insert(2, std::make_unique<int>(2)), EListError);
  // Insert accepts indexes from 0 to Count, so inserting at Count appends, while Count plus one
  // raised above.
  list.Insert(1, std::make_unique<int>(2));  // at the end is fine
  EXPECT_EQ(*list[1], 2);
}

TEST(TabStrings, SplitText) {
  struct Case {
    std::string text;
    char separator;
    std::vector<std::string> fields;
  } cases[] = {
      {"a\t\tb\t", '\t', {"a", "", "b"}},
      {"\ta", '\t', {"", "a"}},
      {"\t", '\t', {""}},
      {"", '\t', {}},
      {"abc", '\t', {"abc"}},
      {"x,y", ',', {"x", "y"}},
      // 0x5C is a trail byte of the double-byte character 0x83 0x5C.
      {"\x83\x5c\\x", '\\', {"\x83\x5c", "x"}},
      {"a\\\x83", '\\', {"a", "\x83"}},  // a lead byte at the end stays a byte
  };
  // A trailing separator adds no empty field while a leading one does, a lone separator gives one
  // empty field and empty text gives none, a 0x5C trail byte does not split, and the stale entry
  // shows that SplitText replaces the earlier contents.
  for (const Case& c : cases) {
    TTabStrings t;
    t.Separator = c.separator;
    t.Add("stale");
    t.SplitText(c.text);
    std::vector<std::string> got;
    for (int32_t i = 0; i < t.Count(); ++i) got.push_back(t.GetField(i));
    EXPECT_EQ(got, c.fields) << c.text;
    EXPECT_EQ(t.GetField(t.Count()), "");
    EXPECT_EQ(t.GetField(-1), "");
  }
  EXPECT_EQ(TTabStrings().Separator, '\t');
}

TEST(ArrayString, StreamForm) {
  TArrayString a;
  a.Add("a");
  a.Add("");
  TMemoryStream s;
  a.SaveToStream(s);
  // The count and each length are four-byte little-endian integers, with each string's bytes
  // following its length: 4 + (4 + 1) + (4 + 0) gives the 13 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize())),
            std::string("\x02\0\0\0\x01\0\0\0a\0\0\0\0", 13));
  s.SetPosition(0);
  TArrayString b;
  b.Add("stale");
  b.LoadFromStream(s);
  EXPECT_EQ(b, a);

  TArrayString c;
  c.Assign(a);
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c[0], "a");
  EXPECT_THROW(c.Get(2), EListError);
}

TEST(ArrayString, DamagedRecordsRaiseAndLeaveItEmpty) {
  const std::string cases[] = {
      std::string("\x03\0\0\0\x01\0\0\0a\0\0\0\0", 13),       // one string missing
      std::string("\xFF\xFF\xFF\x7F\0\0\0\0", 8),             // count far beyond the data
      std::string("\xFF\xFF\xFF\xFF", 4),                     // negative count
      std::string("\x01\0\0\0\x09\0\0\0abc", 11),             // string cut short
      std::string("\x01\0", 2),                               // count cut short
  };
  for (const std::string& bytes : cases) {
    TMemoryStream s;
    s.Write(bytes.data(), bytes.size());
    s.SetPosition(0);
    TArrayString a;
    a.Add("stale");
    // Each damaged record raises EReadError and leaves the list empty, the stale entry included,
    // rather than half filled.
    EXPECT_THROW(a.LoadFromStream(s), EReadError);
    EXPECT_EQ(a.Count(), 0);
  }
}

std::vector<TRect> RectsOf(const TClipList& l) {
  std::vector<TRect> v;
  for (int32_t i = 0; i < l.Count(); ++i) v.push_back(l.GetRect(i));
  return v;
}

TEST(ClipList, MergesNearRectangles) {
  TClipList l;
  l.AddRect(Rect(0, 0, 10, 10));
  // The gap is 25 − 10 = 15 pixels, and the merge keeps the bounding box.
  l.AddRect(Rect(25, 0, 35, 10));  // 15 pixels away: merged
  EXPECT_EQ(RectsOf(l), std::vector<TRect>{Rect(0, 0, 35, 10)});
  l.AddRect(Rect(60, 0, 70, 10));  // 25 pixels away: kept apart
  EXPECT_EQ(RectsOf(l), (std::vector<TRect>{Rect(0, 0, 35, 10), Rect(60, 0, 70, 10)}));
  l.SetChanged(false);
  l.AddRect(Rect(5, 2, 8, 8));  // inside the first: nothing changes
  l.AddRect(Rect(5, 5, 5, 9));  // empty
  EXPECT_FALSE(l.GetChanged());
  EXPECT_EQ(l.Count(), 2);
  // 20 pixels apart counts as near.
  l.AddRect(Rect(90, 0, 100, 10));
  // The gap from 70 to 90 is exactly 20, so the nearness limit is inclusive.
  EXPECT_EQ(RectsOf(l), (std::vector<TRect>{Rect(0, 0, 35, 10), Rect(60, 0, 100, 10)}));
  EXPECT_TRUE(l.GetChanged());
  // A rectangle near both merges with one, and the union then takes the other.
  l.AddRect(Rect(40, 0, 50, 5));
  // The new rectangle lies 5 from the first and 10 from the second; after it joins one, the grown
  // union is within 20 of the other, so everything collapses into one rectangle.
  EXPECT_EQ(RectsOf(l), std::vector<TRect>{Rect(0, 0, 100, 10)});
}

TEST(ClipList, DeleteAndClearMarkChanged) {
  TClipList l;
  l.AddRect(Rect(0, 0, 10, 10));
  l.AddRect(Rect(100, 100, 110, 110));
  l.SetChanged(false);
  l.DeleteRect(0);
  EXPECT_TRUE(l.GetChanged());
  EXPECT_EQ(RectsOf(l), std::vector<TRect>{Rect(100, 100, 110, 110)});
  EXPECT_THROW(l.DeleteRect(1), EListError);
  l.SetChanged(false);
  l.Clear();
  EXPECT_TRUE(l.GetChanged());
  EXPECT_EQ(l.Count(), 0);
}

TEST(ClipList, ExtremeCoordinatesDoNotWrap) {
  TClipList l;
  const int32_t big = 0x7FFFFFF0;
  l.AddRect(Rect(big, big, big + 10, big + 10));
  l.AddRect(Rect(-big - 10, -big - 10, -big, -big));
  // The two rectangles are about four billion apart, a distance a 32-bit difference cannot hold,
  // and they must stay separate.
  EXPECT_EQ(l.Count(), 2);
}

TEST(ScaleColor, ChannelsScaleAndWrap) {
  struct Case {
    TColor colour;
    int32_t factor;
    TColor expected;
  } cases[] = {
      {0x00FF8040, 128, 0x007F4020},  // red 64, green 128, blue 255 halved
      {0x000000C8, 512, 0x00000090},  // red 200 doubles to 400, keeps 144
      {0x7F123456, 256, 0x00123456},  // top byte dropped
      {static_cast<TColor>(0xFFFFFFFF), 0, 0},
      {0x00010203, 255, 0x00000102},
  };
  // Each channel is multiplied by factor/256, truncated and kept to its low eight bits:
  // 255*128/256 = 127.5 gives 0x7F, 200*512/256 = 400 gives 144, and 3*255/256 ≈ 2.99 gives 2.
  for (const Case& c : cases) EXPECT_EQ(ScaleColor(c.colour, c.factor), c.expected) << std::hex << c.colour;
}

TEST(StringList, TextSplitsAtLineBreaks) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb", {"a", "b"}}, {"a\r\n", {"a"}},          {"\r\n", {""}},
      {"", {}},               {"a\rb\nc", {"a", "b", "c"}}, {"a\n\rb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
  };
  // CR, LF and CR LF each end a line, LF CR counts as two breaks, and a break at the very end adds
  // no empty line.
  for (const Case& c : cases) {
    TStringList l;
    l.SetText(c.text);
    std::vector<std::string> got;
    for (int32_t i = 0; i < l.Count(); ++i) got.push_back(l[i]);
    EXPECT_EQ(got, c.lines) << c.text;
  }
  TStringList l;
  l.Add("x");
  l.Add("");
  EXPECT_EQ(l.GetText(), "x\r\n\r\n");
}

TEST(StringList, IndexOfIgnoresSingleByteCase) {
  TStringList l;
  l.Add("Frame.BMP");
  l.Add("\x83\x41");  // double-byte: trail 0x41 is not a letter to fold
  EXPECT_EQ(l.IndexOf("frame.bmp"), 0);
  EXPECT_EQ(l.IndexOf("\x83\x41"), 1);
  // The trail byte 0x41 is not case-folded, so a different trail byte does not match.
  EXPECT_EQ(l.IndexOf("\x83\x61"), -1);
  EXPECT_EQ(l.IndexOf("frame"), -1);
  l.Delete(0);
  EXPECT_EQ(l.IndexOf("\x83\x41"), 0);
  EXPECT_THROW(l.Get(1), EListError);
}

TEST(StringList, SortedListKeepsOrderAndNoDuplicates) {
  TStringList l;
  l.Add("b");
  l.Add("C");
  l.Add("a");
  l.SetSorted(true);
  EXPECT_EQ(l.GetText(), "a\r\nb\r\nC\r\n");
  // A name equal to an existing one apart from case returns the existing index and adds nothing; a
  // new name returns the index it was inserted at.
  EXPECT_EQ(l.Add("B"), 1);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Add("ab"), 1);
  EXPECT_EQ(l.GetText(), "a\r\nab\r\nb\r\nC\r\n");
  EXPECT_EQ(l.IndexOf("c"), 3);
}

}  // namespace
}  // namespace vesk
