#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/lists.h"
#include "base/streamfields.h"
#include "platform/exceptions.h"
#include "scenefixtures.h"

namespace vesk {
namespace {

using test::AddControl;
using test::MakeScene;
using test::TTestControl;

// A control with every field away from its default.
void FillControl(TTestControl& c) {
  c.SetBounds(1, 2, 3, 4);
  c.SetOffsetX(5);
  c.SetOffsetY(6);
  c.SetPosZoomed(true);
  c.SetPlusX(7);
  c.SetPlusY(8);
  c.SetMoveX(9);
  c.SetMoveY(10);
  c.SetClipLeft(11);
  c.SetClipTop(12);
  c.SetClipWidth(13);
  c.SetClipHeight(14);
  c.SetSuspended(true);
  c.SetVisible(false);
  c.SetColor(0x123456);
  c.SetExtraRect(Rect(15, 16, 17, 18));
  c.SetIgnoreMouse(3);
  c.SetCursor("hand");
  c.SetOnMouseMove("mm");
  c.SetOnMouseIn("mi");
  c.SetOnMouseOut("mo");
  c.SetOnLBtnDown("ld");
  c.SetOnLBtnUp("lu");
  c.SetOnRBtnDown("rd");
  c.SetOnRBtnUp("ru");
  c.SetOnWheelDown("wd");
  c.SetOnWheelUp("wu");
  c.SetHandleKey(true);
  c.SetOnKeyDown("kd");
  c.SetOnKeyUp("ku");
  c.SetOnKeyRepeat("kr");
  c.SetOnFocusIn("fi");
  c.SetOnFocusOut("fo");
}

TEST(ControlRecord, RoundTripsAtNewestAndSkipsGatedFieldsWhenOld) {
  auto scene = MakeScene();
  auto* c = AddControl(*scene, nullptr, "c", Rect(0, 0, 1, 1));
  FillControl(*c);
  const std::string bytes = test::Saved(*c);

  auto* d = NewSceneItem<TTestControl>(scene.get());
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  d->LoadFromStream(in, kNewestRecordVersion);
  EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(test::Saved(*d), bytes);

  // The record of version 101 lacks OnMouseIn, the clip values, Suspended,
  // the four motion offsets, HandleKey and the key labels.
  TMemoryStream old;
  WriteStreamString(old, "old");
  WriteStreamInteger(old, 1);
  for (int32_t v : {1, 2, 3, 4, 5, 6}) WriteStreamInteger(old, v);
  WriteStreamByte(old, 0);       // PosZoomed
  WriteStreamByte(old, 1);       // Visible
  WriteStreamInteger(old, 255);  // Color
  for (int32_t v : {0, 0, 1, 1}) WriteStreamInteger(old, v);
  WriteStreamByte(old, 2);
  for (const char* s : {"cur", "move", "out", "ld", "lu", "rd", "ru", "wd", "wu"})
    WriteStreamString(old, s);
  WriteStreamInteger(old, 0);  // no children
  old.SetPosition(0);
  auto* e = NewSceneItem<TTestControl>(scene.get());
  e->LoadFromStream(old, 101);
  EXPECT_EQ(old.GetPosition(), old.GetSize());
  EXPECT_EQ(e->GetName(), "old");
  EXPECT_EQ(e->GetOnMouseMove(), "move");
  EXPECT_EQ(e->GetOnMouseOut(), "out");
  EXPECT_EQ(e->GetOnMouseIn(), "");
  EXPECT_EQ(e->GetColor(), 255);
  EXPECT_EQ(e->GetOffsetY(), 6);
}

TEST(ControlRecord, WritesOnlyStoredChildrenAndReadsThemBack) {
  auto scene = MakeScene();
  auto* box = AddControl(*scene, nullptr, "box", Rect(0, 0, 10, 10));
  AddControl(*scene, box, "kid", Rect(1, 1, 2, 2));
  AddControl(*scene, box, std::string("\x01sys"), Rect(1, 1, 2, 2));
  auto* plain = NewSceneItem<TVeskControl>(scene.get());  // kind 0
  plain->SetParent(box);
  auto* inner = AddControl(*scene, box, "inner", Rect(0, 0, 5, 5));
  AddControl(*scene, inner, "leaf", Rect(0, 0, 1, 1));
  ASSERT_EQ(box->GetChildCount(), 4);

  const std::string bytes = test::Saved(*box);
  auto scene2 = MakeScene();
  auto* copy = NewSceneItem<TTestControl>(scene2.get());
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  copy->LoadFromStream(in, kNewestRecordVersion);
  ASSERT_EQ(copy->GetChildCount(), 2);  // the 0x01-named and kind-0 children stay home
  EXPECT_EQ(copy->GetChild(0)->GetName(), "inner");
  EXPECT_EQ(copy->GetChild(1)->GetName(), "kid");
  EXPECT_EQ(copy->GetChild(0)->GetChildCount(), 1);
  EXPECT_EQ(scene2->FindControl("leaf")->GetParent(), copy->GetChild(0));
  EXPECT_EQ(test::Saved(*copy), bytes);
}

// Children that tie on name and order keep their stored order: each joins
// its parent before its record is read, so the sorts on joining must not
// decide where it ends up.
TEST(ControlRecord, TiedChildrenKeepTheirStoredOrder) {
  auto scene = MakeScene();
  auto* box = AddControl(*scene, nullptr, "box", Rect(0, 0, 10, 10));
  AddControl(*scene, box, "q", Rect(1, 1, 2, 2));
  AddControl(*scene, box, "r", Rect(3, 3, 4, 4));
  AddControl(*scene, box, "s", Rect(5, 5, 6, 6));
  std::string bytes = test::Saved(*box);
  // A stored scene can hold equal names, which renaming never makes.
  for (const char* from : {"\x01\x00\x00\x00r", "\x01\x00\x00\x00s"}) {
    const size_t at = bytes.find(std::string(from, 5));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 4] = 'q';
  }
  for (int pass = 0; pass < 2; ++pass) {
    auto scene2 = MakeScene();
    auto* copy = NewSceneItem<TTestControl>(scene2.get());
    TBorrowedMemoryStream in(bytes.data(), bytes.size());
    copy->LoadFromStream(in, kNewestRecordVersion);
    ASSERT_EQ(copy->GetChildCount(), 3);
    EXPECT_EQ(static_cast<TVeskControl*>(copy->GetChild(0))->GetLeft(), 1);
    EXPECT_EQ(static_cast<TVeskControl*>(copy->GetChild(2))->GetLeft(), 5);
    EXPECT_EQ(test::Saved(*copy), bytes) << "pass " << pass;
  }
}

TEST(ControlRecord, RefusesDamagedChildren) {
  auto scene = MakeScene();
  auto* c = AddControl(*scene, nullptr, "c", Rect(0, 0, 1, 1));
  std::string bytes = test::Saved(*c);
  // Replace the child count (the last 4 bytes) by several cases.
  struct Case {
    const char* what;
    std::string tail;
  } cases[] = {
      {"count beyond the bytes left", std::string("\x10\0\0\0", 4)},
      {"kind without a class", std::string("\x01\0\0\0\x01", 5)},
      {"kind above the table", std::string("\x01\0\0\0\xff", 5)},
      {"record cut short", std::string("\x01\0\0\0\x17\x05\0\0", 8)},
  };
  for (const Case& k : cases) {
    std::string damaged = bytes.substr(0, bytes.size() - 4) + k.tail;
    TBorrowedMemoryStream in(damaged.data(), damaged.size());
    auto* d = NewSceneItem<TTestControl>(scene.get());
    EXPECT_THROW(d->LoadFromStream(in, kNewestRecordVersion), EReadError) << k.what;
  }

  // Nesting deeper than the limit is refused.
  auto* top = AddControl(*scene, nullptr, "n0", Rect(0, 0, 1, 1));
  TVeskControl* p = top;
  for (int i = 1; i <= kMaxControlDepth + 2; ++i)
    p = AddControl(*scene, p, "n" + std::to_string(i), Rect(0, 0, 1, 1));
  std::string deep = test::Saved(*top);
  auto scene2 = MakeScene();
  TBorrowedMemoryStream in(deep.data(), deep.size());
  EXPECT_THROW(NewSceneItem<TTestControl>(scene2.get())->LoadFromStream(in, kNewestRecordVersion),
               EReadError);
}

TEST(ControlNames, EarlierHolderIsRenamed) {
  auto scene = MakeScene();
  auto* a = AddControl(*scene, nullptr, "box", Rect(0, 0, 1, 1));
  auto* b = AddControl(*scene, nullptr, "other", Rect(0, 0, 1, 1));
  b->SetName("box");
  EXPECT_EQ(a->GetName(), "box_2");
  EXPECT_EQ(b->GetName(), "box");
  auto* c = AddControl(*scene, nullptr, "x", Rect(0, 0, 1, 1));
  c->SetName("box");
  EXPECT_EQ(b->GetName(), "box_3");
  EXPECT_EQ(c->GetName(), "box");
  EXPECT_FALSE(a->IsDeleting());

  auto* d = AddControl(*scene, nullptr, "box_7", Rect(0, 0, 1, 1));
  auto* e = AddControl(*scene, nullptr, "y", Rect(0, 0, 1, 1));
  e->SetName("box_7");
  EXPECT_EQ(d->GetName(), "box_8");
  EXPECT_EQ(e->GetName(), "box_7");
}

TEST(ControlTree, SetParentRefusesCyclesAndSortOrdersReservedNames) {
  auto scene = MakeScene();
  auto* a = AddControl(*scene, scene->GetBase(0), "a", Rect(0, 0, 10, 10));
  auto* b = AddControl(*scene, a, "b", Rect(0, 0, 5, 5));
  auto* c = AddControl(*scene, b, "c", Rect(0, 0, 2, 2));
  a->SetParent(c);
  EXPECT_EQ(a->GetParent(), scene->GetBase(0));
  a->SetParent(a);
  EXPECT_EQ(a->GetParent(), scene->GetBase(0));
  EXPECT_TRUE(a->IsParentOf(c));
  EXPECT_FALSE(c->IsParentOf(a));

  auto* p = AddControl(*scene, nullptr, "p", Rect(0, 0, 10, 10));
  auto* last = AddControl(*scene, p, std::string("\x01\x01"), Rect(0, 0, 1, 1));
  auto* low = AddControl(*scene, p, "low", Rect(0, 0, 1, 1));
  auto* first = AddControl(*scene, p, std::string("\x01z"), Rect(0, 0, 1, 1));
  auto* big = AddControl(*scene, p, "big", Rect(0, 0, 1, 1));
  last->SetOrder(-100);
  first->SetOrder(100);
  big->SetOrder(std::numeric_limits<int32_t>::max());
  big->SetSubOrder(std::numeric_limits<int32_t>::max());  // no wrap to a negative sum
  low->SetOrder(std::numeric_limits<int32_t>::min());
  std::vector<TVeskObject*> want{first, low, big, last};
  EXPECT_EQ(p->GetChildren(), want);
  // Equal keys keep their order; re-sorting a sorted list changes nothing.
  auto* twin1 = AddControl(*scene, p, "twin", Rect(0, 0, 1, 1));
  auto* twin2 = AddControl(*scene, p, "twin", Rect(0, 0, 1, 1));
  ASSERT_EQ(twin2->GetName(), "twin");
  ASSERT_EQ(twin1->GetName(), "twin_2");
  p->SortChildren();
  EXPECT_EQ(p->GetChildren().back(), last);
}

// Children of equal order values follow their names as std::string orders
// them (bytes unsigned, a prefix first), after insertions in any order, one
// child moved by a rename and two at once.
TEST(ControlTree, ChildrenOfEqualOrderSortByName) {
  const std::vector<std::string> names{"b",        "a",    "ab", "\x83\x74", "z",  "10",
                                       "2",        "a\x01", "B",  "1",        "\xff", "aa"};
  auto scene = MakeScene();
  auto* p = AddControl(*scene, nullptr, "p", Rect(0, 0, 10, 10));
  std::vector<TVeskControl*> made;
  for (const std::string& n : names) made.push_back(AddControl(*scene, p, n, Rect(0, 0, 1, 1)));
  auto namesOf = [&] {
    std::vector<std::string> out;
    for (TVeskObject* c : p->GetChildren()) out.push_back(c->GetName());
    return out;
  };
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(namesOf(), sorted(names));
  made[0]->SetName("0");  // "b" moves to the front
  p->SortChildren();
  std::vector<std::string> now = names;
  now[0] = "0";
  EXPECT_EQ(namesOf(), sorted(now));
  made[1]->SetName("zz");
  made[4]->SetName("\x01");  // a reserved name sorts ahead of all
  p->SortChildren();
  now[1] = "zz";
  now[4] = "\x01";
  EXPECT_EQ(namesOf(), sorted(now));
}

// A trail copy of a picture: sorts ahead of its source, by alpha mod 256.
class TTrail : public TTestControl {
 public:
  TVeskObject* GetTrailSource() override { return Source; }
  int32_t GetAlpha() override { return Alpha; }
  TVeskObject* Source = nullptr;
  int32_t Alpha = 255;
};

TEST(ControlTree, TrailCopiesSortBeforeTheirSource) {
  auto scene = MakeScene();
  auto* p = AddControl(*scene, nullptr, "p", Rect(0, 0, 10, 10));
  auto* pic = AddControl(*scene, p, "pic", Rect(0, 0, 1, 1));
  auto* early = AddControl(*scene, p, "zz", Rect(0, 0, 1, 1));
  early->SetOrder(-1);
  auto make = [&](int32_t alpha) {
    auto* t = NewSceneItem<TTrail>(scene.get());
    t->Source = pic;
    t->Alpha = alpha;
    t->SetOrder(50);  // sorts with its source whatever its own order
    t->SetParent(p);
    return t;
  };
  auto* t300 = make(300);  // 44
  auto* t10 = make(10);
  auto* later = AddControl(*scene, p, "q", Rect(0, 0, 1, 1));
  later->SetOrder(1);
  std::vector<TVeskObject*> want{early, t10, t300, pic, later};
  EXPECT_EQ(p->GetChildren(), want);
}

// Copies made one order below their source sort by that order: behind
// siblings of the source's order whatever their names, ahead of a sibling of
// their own order named after them.
TEST(ControlTree, TrailCopiesKeepTheirOwnOrder) {
  auto scene = MakeScene();
  auto* p = AddControl(*scene, nullptr, "p", Rect(0, 0, 10, 10));
  auto* pic = AddControl(*scene, p, "pic", Rect(0, 0, 1, 1));
  auto* bg = AddControl(*scene, p, "bg", Rect(0, 0, 1, 1));
  auto* zz = AddControl(*scene, p, "zz", Rect(0, 0, 1, 1));
  auto* top = AddControl(*scene, p, "top", Rect(0, 0, 1, 1));
  pic->SetOrder(5);
  bg->SetOrder(5);
  zz->SetOrder(4);
  top->SetOrder(6);
  auto copy = [&](const std::string& name, int32_t alpha) {
    auto* t = NewSceneItem<TTrail>(scene.get());
    t->SetName(name);
    t->Source = pic;
    t->Alpha = alpha;
    t->SetParent(p);
    t->SetOrder(4);
    return t;
  };
  auto* t200 = copy("pic0", 200);
  auto* t100 = copy("pic1", 100);
  std::vector<TVeskObject*> want{t100, t200, zz, bg, pic, top};
  EXPECT_EQ(p->GetChildren(), want);
}

TEST(ControlGeometry, ScreenPositionsAndInvalidation) {
  auto scene = MakeScene(100, 100);
  TVeskBase* base = scene->GetBase(0);
  auto* parent = AddControl(*scene, base, "p", Bounds(10, 20, 50, 50));
  auto* c = AddControl(*scene, parent, "c", Bounds(5, 6, 10, 10));
  c->SetOffsetX(2);
  EXPECT_EQ(c->GetScreenLeft(), 13);
  EXPECT_EQ(c->GetScreenTop(), 26);
  c->FlipH = true;  // offset part is (width - 1) - offset
  EXPECT_EQ(c->GetScreenLeft(), 10 + 5 - 7);
  EXPECT_EQ(c->GetZoomedLeft(), 5 - 8);
  c->FlipH = false;
  c->ZoomX = 512;
  c->SetPosZoomed(true);
  EXPECT_EQ(c->GetScreenLeft(), 10 + 10 - 4);
  TPoint pos;
  c->GetScreenPos(pos);
  EXPECT_EQ(pos, (TPoint{20, 26}));

  // Huge positions and zooms saturate instead of overflowing.
  c->ZoomX = std::numeric_limits<int32_t>::max();
  c->SetLeft(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(c->GetScreenLeft(), std::numeric_limits<int32_t>::max());
  c->SetLeft(std::numeric_limits<int32_t>::min());
  c->SetMoveX(std::numeric_limits<int32_t>::min());
  EXPECT_EQ(c->GetScreenLeft(), std::numeric_limits<int32_t>::min());

  // A parent without width has no size ratio: the plain rule applies.
  auto* holder = AddControl(*scene, base, "h", Bounds(3, 0, 0, 0));
  holder->Own = std::make_unique<TDIBX>();
  holder->Own->SetSize(8, 8, 32);
  auto* z = AddControl(*scene, holder, "z", Bounds(4, 0, 2, 2));
  z->Own = std::make_unique<TDIBX>();
  z->Own->SetSize(2, 2, 32);
  z->SetPosZoomed(true);
  EXPECT_EQ(z->GetScreenLeft(), 7);
  // With a width, the position is scaled by surface width / width (8 / 16).
  holder->SetWidth(16);
  EXPECT_EQ(z->GetScreenLeft(), 3 + 8);
  // A negative width gives a ratio below 1, taken as the smallest step.
  holder->SetWidth(-16);
  EXPECT_EQ(z->GetScreenLeft(), 3 + 4 * 65536);

  // Setters report the old and the new area.
  base->GetDirtyRects().Clear();
  auto* m = AddControl(*scene, base, "m", Bounds(0, 0, 4, 4));
  base->GetDirtyRects().Clear();
  m->SetLeft(60);
  ASSERT_EQ(base->GetDirtyRects().Count(), 2);
  EXPECT_EQ(base->GetDirtyRects().GetRect(0), Bounds(0, 0, 4, 4));
  EXPECT_EQ(base->GetDirtyRects().GetRect(1), Bounds(60, 0, 4, 4));
  // A clip rectangle of width 0 does not clip.
  EXPECT_EQ(m->GetClipRect(), TRect{});
  m->SetClipWidth(2);
  m->SetClipHeight(2);
  EXPECT_EQ(m->GetClipRect(), Bounds(60, 0, 2, 2));
}

TEST(ControlDraw, ChildrenDrawClippedToTheirParent) {
  auto scene = MakeScene(40, 40);
  TVeskBase* base = scene->GetBase(0);
  base->SetColor(0x000000);
  auto* outer = AddControl(*scene, base, "outer", Bounds(0, 0, 10, 10));
  // A base child that fills with its colour inside the clip it is given.
  class TFill : public TTestControl {
   public:
    void Draw() override {
      TCustomDIBX* s = GetCanvas();
      s->FillRect(GetAbsoluteRect(), s->ColorToPixel(GetColor()));
      TTestControl::Draw();
    }
  };
  auto* fill = NewSceneItem<TFill>(scene.get());
  fill->SetName("fill");
  fill->SetBounds(5, 5, 20, 20);
  fill->SetColor(0x0000FF);
  fill->SetParent(outer);
  base->GetDirtyRects().Clear();
  base->AddDirtyRect(base->GetBoundsRect());
  base->Draw();
  TCustomDIBX* s = scene->GetSceneSurface();
  const int32_t red = s->ColorToPixel(0x0000FF);
  EXPECT_EQ(s->GetPixel(5, 5), red);
  EXPECT_EQ(s->GetPixel(9, 9), red);
  EXPECT_EQ(s->GetPixel(10, 10), 0);  // outside the parent
  EXPECT_EQ(s->GetPixel(4, 4), 0);
}

TEST(Cabinet, HoldsButNeverShows) {
  auto scene = MakeScene();
  TVeskObject* cab = CreateItem(scene.get(), 27);
  ASSERT_NE(cab, nullptr);
  EXPECT_EQ(cab->GetCompoType(), 27);
  EXPECT_FALSE(cab->GetVisible());
  auto* c = AddControl(*scene, cab, "in", Bounds(0, 0, 1, 1));
  EXPECT_TRUE(c->IsInCabinet());
  EXPECT_FALSE(c->IsShowing());
}

// A child that runs what the test gives it as it is freed.
class TDying : public TTestControl {
 public:
  ~TDying() override {
    if (OnFree) OnFree(*this);
  }
  std::function<void(TDying&)> OnFree;
};

std::string NamesOf(const std::vector<TVeskObject*>& objects) {
  std::string s;
  for (TVeskObject* o : objects) s += (s.empty() ? "" : " ") + o->GetName();
  return s;
}

// A control's children are freed one at a time in their order: each leaves
// the scene's item list, is freed, then leaves the children. A dying child
// finds its later siblings by name and through its parent, its earlier ones
// neither way, and itself only among the children.
TEST(ControlFreeing, EachChildLeavesTheItemsThenIsFreedThenLeavesTheChildren) {
  auto scene = MakeScene();
  AddControl(*scene, nullptr, "x", Bounds(0, 0, 1, 1));
  auto* parent = AddControl(*scene, scene->GetBase(0), "p", Bounds(0, 0, 8, 8));
  std::vector<std::string> log;
  for (const char* name : {"d", "b", "a", "c"}) {
    auto* c = NewSceneItem<TDying>(scene.get(), name);
    c->SetParent(parent);
    c->OnFree = [&](TDying& me) {
      std::string found;
      for (const char* n : {"a", "b", "c", "d"})
        if (scene->FindControl(n)) found += n;
      log.push_back(me.GetName() + " | items " + NamesOf(scene->GetItems()) + " | children " +
                    NamesOf(static_cast<TVeskControl*>(me.GetParent())->GetChildren()) + " | found " + found);
    };
  }
  AddControl(*scene, nullptr, "y", Bounds(0, 0, 1, 1));
  parent->DetachAndFree();
  const std::vector<std::string> want{
      "a | items x p d b c y | children a b c d | found bcd",
      "b | items x p d c y | children b c d | found cd",
      "c | items x p d y | children c d | found d",
      "d | items x p y | children d | found ",
  };
  EXPECT_EQ(log, want);
  EXPECT_EQ(NamesOf(scene->GetItems()), "x y");
}

// A dying child may free a later sibling, found by name or through the
// parent: it is freed once, and the rest follow in their order.
TEST(ControlFreeing, ASiblingFreedByADyingChildIsFreedOnce) {
  const std::vector<std::pair<const char*, std::function<void(TVeskBaseList&, TDying&)>>> ways{
      {"by name", [](TVeskBaseList& scene, TDying&) { scene.FindControl("c")->DetachAndFree(); }},
      {"through the parent",
       [](TVeskBaseList&, TDying& me) {
         for (TVeskObject* c : static_cast<TVeskControl*>(me.GetParent())->GetChildren())
           if (c->GetName() == "c") {
             delete c;
             break;
           }
       }},
  };
  for (const auto& [how, freeSibling] : ways) {
    auto scene = MakeScene();
    auto* parent = AddControl(*scene, scene->GetBase(0), "p", Bounds(0, 0, 8, 8));
    std::vector<std::string> freed;
    for (const char* name : {"a", "b", "c", "d"}) {
      auto* c = NewSceneItem<TDying>(scene.get(), name);
      c->SetParent(parent);
      AddControl(*scene, c, std::string(name) + "1", Bounds(0, 0, 1, 1));
      c->OnFree = [&, &freeSibling = freeSibling](TDying& me) {
        freed.push_back(me.GetName());
        if (me.GetName() == "b") freeSibling(*scene, me);
      };
    }
    parent->DetachAndFree();
    EXPECT_EQ(freed, (std::vector<std::string>{"a", "b", "c", "d"})) << how;
    EXPECT_EQ(scene->GetItemCount(), 0) << how;
  }
}

// After a control of many children goes, the scene's item list is the other
// items in their order, each found at its place, by name and by its mark.
TEST(ControlFreeing, TheItemListAfterTheParentIsGone) {
  auto scene = MakeScene();
  auto* parent = AddControl(*scene, scene->GetBase(0), "p", Bounds(0, 0, 8, 8));
  std::vector<TVeskObject*> others;
  std::vector<std::pair<TVeskObject*, uint64_t>> children;
  for (int i = 0; i < 300; ++i) {
    auto* c = AddControl(*scene, parent, "c" + std::to_string(i), Bounds(0, 0, 1, 1));
    children.emplace_back(c, c->GetItemMark());
    if (i % 7 == 0) others.push_back(AddControl(*scene, scene->GetBase(1), "o" + std::to_string(i), Bounds(0, 0, 1, 1)));
  }
  parent->DetachAndFree();
  EXPECT_EQ(scene->GetItems(), others);
  ASSERT_EQ(scene->GetItemCount(), static_cast<int32_t>(others.size()));
  for (size_t i = 0; i < others.size(); ++i) {
    EXPECT_EQ(scene->GetItem(static_cast<int32_t>(i)), others[i]);
    EXPECT_EQ(scene->PlaceOfItem(others[i]), static_cast<int32_t>(i));
    EXPECT_EQ(scene->IndexOfName(others[i]->GetName()), static_cast<int32_t>(i));
    EXPECT_TRUE(scene->HoldsItem(others[i], others[i]->GetItemMark()));
  }
  for (const auto& [c, mark] : children) EXPECT_FALSE(scene->HoldsItem(c, mark));
  auto* after = AddControl(*scene, scene->GetBase(0), "after", Bounds(0, 0, 1, 1));
  EXPECT_EQ(scene->PlaceOfItem(after), static_cast<int32_t>(others.size()));
  scene->Tick();
  EXPECT_EQ(scene->GetItemCount(), static_cast<int32_t>(others.size()) + 1);
}

}  // namespace
}  // namespace vesk
