// The order of a control's children against the rule itself: after every
// sort, the children as a stable sort by their keys at that moment leaves
// them. Long random runs of what films and items do to children: joining,
// leaving, moving to another parent, order and name changes (names taken
// twice, released to empty), trail copies fading and losing their source,
// and reads of the order at any time. A base may put its sorts off until it
// is read; a plain control sorts at once: both are run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/rulecheck.h"
#include "scenefixtures.h"

namespace vesk {

// Changes an order value behind the parent's back.
class TKeyTamper {
 public:
  static void SetOrderUnseen(TVeskObject& o, int32_t v) { o.Priority = v; }
};

namespace {

using test::MakeScene;
using test::TTestControl;

// A child that may be a trail copy: its source while that is still an item
// of the scene, its own alpha.
class TChild : public TTestControl {
 public:
  TVeskObject* GetTrailSource() override {
    return Source && GetScene()->HoldsItem(Source, SourceMark) ? Source : nullptr;
  }
  int32_t GetAlpha() override { return Alpha; }
  TVeskObject* Source = nullptr;
  uint64_t SourceMark = 0;
  int32_t Alpha = 255;
};

struct TKey {
  int cls;
  int64_t sum;
  int copy;
  int32_t alpha;
  std::string name;
  bool operator<(const TKey& o) const {
    return std::tie(cls, sum, copy, alpha, name) < std::tie(o.cls, o.sum, o.copy, o.alpha, o.name);
  }
};

int NameClass(const std::string& n) {
  if (n == std::string("\x01\x01")) return 2;
  return !n.empty() && n[0] == '\x01' ? 0 : 1;
}

TKey KeyOf(TVeskObject* c, const std::vector<TVeskObject*>& siblings) {
  TKey k{NameClass(c->GetName()), int64_t{c->GetOrder()} + c->GetSubOrder(), 1, 0, c->GetName()};
  TVeskObject* src = c->GetTrailSource();
  if (!src || src == c) return k;
  k.copy = 0;
  k.alpha = c->GetAlpha() % 256;
  if (std::find(siblings.begin(), siblings.end(), src) != siblings.end()) {
    const int cls = NameClass(src->GetName());
    const int64_t sum = int64_t{src->GetOrder()} + src->GetSubOrder();
    if (k.cls > cls || (k.cls == cls && k.sum > sum)) {
      k.cls = cls;
      k.sum = sum;
    }
  }
  return k;
}

// The children each parent should have, kept by the rule.
class TModel {
 public:
  void Sort(TVeskObject* parent) {
    std::vector<TVeskObject*>& list = lists_[parent];
    std::vector<std::pair<TKey, TVeskObject*>> keyed;
    for (TVeskObject* c : list) keyed.emplace_back(KeyOf(c, list), c);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].second;
  }
  void Leave(TVeskObject* c) {
    for (auto& [parent, list] : lists_) list.erase(std::remove(list.begin(), list.end(), c), list.end());
  }
  void Join(TVeskObject* c, TVeskObject* parent) {
    Leave(c);
    lists_[parent].push_back(c);
    Sort(parent);
  }
  const std::vector<TVeskObject*>& Of(TVeskObject* parent) { return lists_[parent]; }
  TVeskObject* ParentOf(TVeskObject* c) {
    for (auto& [parent, list] : lists_)
      if (std::find(list.begin(), list.end(), c) != list.end()) return parent;
    return nullptr;
  }

 private:
  std::map<TVeskObject*, std::vector<TVeskObject*>> lists_;
};

TEST(ChildOrder, FollowsTheRuleThroughRandomChanges) {
  const char* const names[] = {"a", "b", "ab", "B", "10", "2", "\x01x", "\x01\x01", "\x83\x65", "z"};
  // With names of their own only, sorts are put off and children moved one
  // by one; trail copies and names held twice make every sort happen at once.
  struct Case {
    bool copies, sharedNames;
  };
  for (const Case& run : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}})
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " copies " << run.copies << " shared " << run.sharedNames);
    std::mt19937 rnd(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rnd() % n); };
    auto scene = MakeScene();
    auto* plain = test::AddControl(*scene, scene->GetBase(1), "plain", Rect(0, 0, 10, 10));
    TVeskControl* parents[] = {scene->GetBase(0), plain};
    TModel model;
    model.Join(plain, scene->GetBase(1));
    std::vector<TChild*> live;
    auto make = [&](TChild* source) {
      // Names from a small set (taken twice now and then), or free ones.
      auto* c = run.sharedNames && rnd() % 3 == 0 ? NewSceneItem<TChild>(scene.get(), names[pick(std::size(names))])
                               : NewSceneItem<TChild>(scene.get(), scene->MakeUniqueName("\x01"));
      if (source) {
        c->Source = source;
        c->SourceMark = source->GetItemMark();
        c->Alpha = static_cast<int32_t>(pick(600));
      }
      c->SetOrder(static_cast<int32_t>(pick(4)));
      TVeskObject* parent = source && model.ParentOf(source) ? model.ParentOf(source) : parents[pick(2)];
      c->SetParent(parent);
      model.Join(c, parent);
      live.push_back(c);
    };
    for (int step = 0; step < 1500; ++step) {
      const size_t op = live.empty() ? 0 : pick(10);
      TChild* c = live.empty() ? nullptr : live[pick(live.size())];
      TVeskObject* parent = c ? model.ParentOf(c) : nullptr;
      switch (op) {
        case 0:
        case 1:
          make(nullptr);
          break;
        case 2:  // a trail copy of a sibling
          make(run.copies ? c : nullptr);
          break;
        case 3:  // to the other parent
          if (parent) {
            TVeskObject* to = parent == parents[0] ? parents[1] : parents[0];
            c->SetParent(to);
            model.Join(c, to);
          }
          break;
        case 4: {
          const int32_t v = static_cast<int32_t>(pick(4));
          if (rnd() % 2 == 0) {
            const bool changed = v != c->GetOrder();
            c->SetOrder(v);
            if (changed && parent) model.Sort(parent);
          } else {
            const bool changed = v != c->GetSubOrder();
            c->SetSubOrder(v);
            if (changed && parent) model.Sort(parent);
          }
          break;
        }
        case 5:  // renamed; an earlier holder of the name is renamed too
          if (run.sharedNames && rnd() % 2 == 0)
            c->SetName(names[pick(std::size(names))]);
          else
            c->SetName(scene->MakeUniqueName("\x01"));
          break;
        case 6:  // released: its name empties
          if (!c->GetName().empty()) c->ClearName(true);
          break;
        case 7:  // freed: copies of it lose their source
          model.Leave(c);
          live.erase(std::find(live.begin(), live.end(), c));
          c->DetachAndFree();
          break;
        case 8:  // a copy fades
          c->Alpha = static_cast<int32_t>(pick(600));
          break;
        default:
          if (parent) {
            static_cast<TVeskControl*>(parent)->SortChildren();
            model.Sort(parent);
          }
          break;
      }
      // The order is read now and then: sorts put off pile up between.
      if (rnd() % 7 == 0 || step == 1499)
        for (TVeskControl* p : parents) ASSERT_EQ(p->GetChildren(), model.Of(p)) << "step " << step;
    }
  }
}

// A sort put off keeps the keys of its moment: a child whose order value
// changes afterwards with no sort asked (as a record read leaves it) is read
// where that sort put it, until the next sort.
TEST(ChildOrder, ADeferredSortKeepsTheKeysOfItsMoment) {
  auto scene = MakeScene();
  TVeskBase* base = scene->GetBase(0);
  std::vector<TTestControl*> made;
  for (const char* n : {"\x01" "c", "\x01" "a", "\x01" "b"}) made.push_back(test::AddControl(*scene, base, n, Rect(0, 0, 1, 1)));
  auto early = NewObject<TTestControl>();
  early->SetName(made[0]->GetName());
  early->SetOrder(-5);
  TMemoryStream record;
  early->SaveToStream(record);
  record.SetPosition(0);
  made[0]->LoadFromStream(record, kNewestRecordVersion);
  ASSERT_EQ(made[0]->GetOrder(), -5);
  const std::vector<TVeskObject*> sorted{made[1], made[2], made[0]};
  EXPECT_EQ(base->GetChild(0), made[1]);
  EXPECT_EQ(base->GetChildren(), sorted);
  base->SortChildren();
  const std::vector<TVeskObject*> resorted{made[0], made[1], made[2]};
  EXPECT_EQ(base->GetChildren(), resorted);
}

// In the builds that check the rules, breaking one behind the order's back
// stops the program at the next change, naming the rule.
TEST(ChildOrderDeathTest, ABrokenRuleStopsTheProgram) {
  if (!kCheckRules) GTEST_SKIP() << "the rules are checked in the debug and sanitizer builds only";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::function<void(TVeskBaseList&, TTestControl&)> breakRule;
    const char* rule;
  };
  const Case cases[] = {
      {"an order value changed without telling the parent",
       [](TVeskBaseList&, TTestControl& c) { TKeyTamper::SetOrderUnseen(c, 7); }, "a child's key changes only after Changing"},
      {"a child taken out of the scene's items",
       [](TVeskBaseList& scene, TTestControl& c) { scene.RemoveItem(&c); }, "the unindexed children are counted"},
  };
  for (const Case& c : cases) {
    auto scene = MakeScene();
    auto* panel = test::AddControl(*scene, scene->GetBase(0), "panel", Rect(0, 0, 8, 8));
    std::vector<TTestControl*> children;
    for (const char* n : {"a", "b", "c"}) {
      children.push_back(NewSceneItem<TTestControl>(scene.get(), n));
      children.back()->SetParent(panel);
    }
    EXPECT_DEATH(
        {
          c.breakRule(*scene, *children[1]);
          panel->SortChildren();
        },
        c.rule)
        << c.what;
  }
}

}  // namespace
}  // namespace vesk
