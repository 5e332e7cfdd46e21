/*
 * Tests for the scene list TVeskBaseList, built through the MakeScene and AddControl fixtures,
 * covering automatic and given item names and their index, the per-tick pass that frees items,
 * focus and key events in the scene's event queue, composing the two bases, dirty-rectangle
 * drawing, surface sizing, saving and loading records, and teardown. Most tests compare the
 * scene's answers against values worked out directly from its item list or its pixels. The
 * randomized test re-checks every name query after each step, so a fault appears at the step that
 * caused it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/lists.h"
#include "base/streamfields.h"
#include "platform/exceptions.h"
#include "scene/timerlist.h"
#include "scenefixtures.h"
#include "support/unsizedstream.h"

namespace vesk {
namespace {

using test::AddControl;
using test::MakeScene;
using test::TTestControl;
using test::TTickItem;

TEST(SceneNames, UniqueNamesAndLookups) {
  auto scene = MakeScene();
  auto* a = NewSceneItem<TTickItem>(scene.get());
  auto* b = NewSceneItem<TTickItem>(scene.get());
  auto* c = NewSceneItem<TTickItem>(scene.get());
  // Automatic names count up from object0 in creation order, so the third item gets object2.
  ASSERT_EQ(c->GetName(), "object2");
  b->SetName("x");
  EXPECT_EQ(a->GetName(), "object0");
  // Renaming b to x frees object1, which is now the smallest free number even though object2 is
  // still held.
  EXPECT_EQ(scene->MakeUniqueName("object"), "object1");

  TVeskBase* b0 = scene->GetBase(0);
  TVeskBase* b1 = scene->GetBase(1);
  EXPECT_EQ(scene->GetItemCount(), 3);  // the bases are not items
  EXPECT_EQ(b0->GetName(), kBase0Name);
  EXPECT_EQ(scene->FindObject(""), b0);
  EXPECT_EQ(scene->FindObject(kBase0Name), b0);
  EXPECT_EQ(scene->FindObject("\x01"), b1);
  EXPECT_EQ(scene->FindObject("x"), b);
  // Only the first argument is nonzero here, so base 1 becomes current with no transition; the
  // lookups below show that the empty name and kBase0Name then follow the current base in
  // FindObject.
  scene->ComposeBases(1, 0, 0, 0, false, false);
  EXPECT_EQ(scene->FindObject(""), b1);
  EXPECT_EQ(scene->FindObject(kBase0Name), b1);
  EXPECT_EQ(scene->FindObject(kBase1Name), b0);
  EXPECT_EQ(scene->FindControl(""), b1);
  EXPECT_EQ(scene->FindControl("\x01"), b0);
  EXPECT_EQ(scene->FindControl(kBase0Name), b0);  // absolute
  EXPECT_EQ(scene->FindControl("x"), nullptr);    // not a control

  // Clearing a's name to empty does not let the empty-name lookup match a; it still answers the
  // current base.
  a->ClearName(true);
  EXPECT_EQ(scene->FindObject(""), b1);
  c->SetName("gone");
  c->ClearName(true);
  EXPECT_EQ(scene->FindObject("gone"), nullptr);
}

// Only a name of the prefix and the number's own text takes that number;
// the smallest free number is answered.
TEST(SceneNames, UniqueNameTakesTheSmallestFreeNumber) {
  struct Case {
    std::vector<std::string> names;
    const char* prefix;
    const char* want;
  };
  // Worked case: with p0, p00 and p1 held, p00 does not claim 0, so 0 and 1 are taken and p2 is
  // answered; the 23-digit name takes no number, so p1 is answered in its case.
  const Case cases[] = {
      {{}, "p", "p0"},
      {{"p0", "p1", "p3"}, "p", "p2"},
      {{"p1", "p2"}, "p", "p0"},
      {{"p00", "p01", "p", "px", "p0x", "p-1", "q0"}, "p", "p0"},
      {{"p0", "p00", "p1"}, "p", "p2"},
      {{"p0", "p99999999999999999999999", "p3"}, "p", "p1"},
      {{"p0", "p1", "p2"}, "p", "p3"},  // every number up to the count taken
      {{"\x01" "0", "\x01" "1", "\x01x\x01" "0"}, "\x01", "\x01" "2"},
      {{"ab0", "a0", "ab1"}, "ab", "ab2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    auto scene = MakeScene();
    for (const std::string& n : c.names) NewSceneItem<TTickItem>(scene.get())->SetName(n);
    // Guards the setup: each SetName must leave its item in the scene, or the expected answer
    // would be computed against fewer items.
    ASSERT_EQ(scene->GetItemCount(), static_cast<int32_t>(c.names.size()));
    EXPECT_EQ(scene->MakeUniqueName(c.prefix), c.want);
  }
}

// The scene's index of names answers as a pass over the items would, after
// long random runs of what items do to names: automatic and given names
// (held twice now and then), renames of both kinds (a non-visual item
// displacing the holder, a control renaming it), releases, names read from
// records, items freed at once or at the tick's end, and the scene cleared.
TEST(SceneNames, IndexAnswersAsAPassOverTheItems) {
  // A mix of automatic-looking names, prefixed variants, near misses and the empty name, so
  // renames often collide with names the index must track.
  const std::vector<std::string> names{"object0", "object2", "p", "p0", "p1", "p01", "p3", "x1", "x12", "x1_2",
                                       "box", "box_2", "\x01" "0", "\x01" "1", "\x01" "10", ""};
  const std::vector<std::string> prefixes{"object", "p", "x1", "x", "box_", "\x01", ""};
  // Fixed seeds keep each run reproducible; SCOPED_TRACE reports which seed failed.
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rnd(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rnd() % n); };
    auto scene = MakeScene();
    auto any = [&]() -> TVeskObject* {
      const auto& items = scene->GetItems();
      return items.empty() ? nullptr : items[pick(items.size())];
    };
    for (int step = 0; step < 1500; ++step) {
      TVeskObject* o = any();
      // On an empty scene only case 0 can run, so the first step always creates an item; pick(9)
      // sends 8 to the default branch, which clears the scene one time in 50.
      switch (o ? pick(9) : 0) {
        case 0:
          NewSceneItem<TTickItem>(scene.get());  // named object0, object1, ...
          break;
        case 1:
          if (rnd() % 2)
            NewSceneItem<TTickItem>(scene.get(), names[pick(names.size())]);
          else
            AddControl(*scene, scene->GetBase(0), names[pick(names.size())], Bounds(0, 0, 1, 1));
          break;
        case 2:
          o->SetName(names[pick(names.size())]);
          break;
        case 3:
          o->SetName(scene->MakeUniqueName(prefixes[pick(prefixes.size())]));
          break;
        case 4:
          o->ClearName(true);
          break;
        case 5: {  // a record of its kind names it
          std::unique_ptr<TVeskObject> other;
          // The record comes from an object of the same kind as o, a control for a control, so
          // LoadFromStream reads a record that matches o.
          if (dynamic_cast<TVeskControl*>(o))
            other = NewObject<TTestControl>();
          else
            other = NewObject<TTickItem>();
          other->SetName(names[pick(names.size())]);
          TMemoryStream m;
          other->SaveToStream(m);
          m.SetPosition(0);
          o->LoadFromStream(m, kNewestRecordVersion);
          break;
        }
        case 6:
          // Frees o immediately, while case 7's Tick exercises items freed at the end of the pass.
          o->DetachAndFree();
          break;
        case 7:
          scene->Tick();
          break;
        default:
          if (rnd() % 50 == 0) scene->Clear();
          break;
      }
      const auto& items = scene->GetItems();
      auto held = [&](const std::string& n) {
        return std::any_of(items.begin(), items.end(), [&](TVeskObject* i) { return i->GetName() == n; });
      };
      for (const std::string& prefix : prefixes) {
        // Reference answer: the smallest n whose prefix plus decimal text no item holds, found by
        // scanning the items.
        int n = 0;
        while (held(prefix + std::to_string(n))) ++n;
        ASSERT_EQ(scene->MakeUniqueName(prefix), prefix + std::to_string(n)) << "step " << step;
      }
      size_t dupes = 0;
      for (const std::string& name : names) {
        auto first = std::find_if(items.begin(), items.end(), [&](TVeskObject* i) { return i->GetName() == name; });
        const int32_t want = first == items.end() ? -1 : static_cast<int32_t>(first - items.begin());
        // IndexOfName must give the position of the first item with that name, or -1 when none
        // holds it.
        ASSERT_EQ(scene->IndexOfName(name), want) << "step " << step << " name " << name;
        // Only nonempty names held by two or more items count as duplicates, so several released
        // items with empty names still leave NamesUnique true.
        if (!name.empty() && std::count_if(items.begin(), items.end(), [&](TVeskObject* i) { return i->GetName() == name; }) > 1)
          ++dupes;
      }
      ASSERT_EQ(scene->NamesUnique(), dupes == 0) << "step " << step;
      for (size_t i = 0; i < items.size(); ++i) {
        // Both position queries must agree with the item's actual place after every kind of step.
        ASSERT_EQ(scene->IndexOfItem(items[i]), static_cast<int32_t>(i));
        ASSERT_EQ(scene->PlaceOfItem(items[i]), static_cast<int32_t>(i));
      }
    }
  }
}

TEST(SceneTick, FreesFinishedAndScheduledItemsInOnePass) {
  auto scene = MakeScene();
  std::vector<std::string> log;
  auto make = [&](const std::string& name) {
    auto* t = NewSceneItem<TTickItem>(scene.get());
    t->SetName(name);
    t->Log = &log;
    return t;
  };
  auto* a = make("a");
  auto* b = make("b");
  auto* c = make("c");
  auto* d = make("d");
  // b frees itself during the pass, and c schedules d while the pass is still running.
  b->Finish = true;      // freed during the pass
  c->ToSchedule = d;     // d is scheduled while the pass runs
  a->SetOnIdle("idle");
  scene->Tick();
  // Reset so later ticks do not schedule the already freed d again.
  c->ToSchedule = nullptr;
  // d is ticked no more once scheduled; it is freed at the end of the pass.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  // Only a and c survive, still in creation order, and nothing is left pending.
  ASSERT_EQ(scene->GetItemCount(), 2);
  EXPECT_EQ(scene->GetItem(0), a);
  EXPECT_EQ(scene->GetItem(1), c);
  EXPECT_TRUE(scene->GetPendingDelete().empty());
  // a's idle handler queues exactly one event during the first tick.
  ASSERT_EQ(scene->GetEvents().Count(), 1);
  EXPECT_EQ(scene->GetEvents().GetEvent(0)->EventCode, 113);
  scene->Tick();  // the idle event is pending: not posted again
  EXPECT_EQ(scene->GetEvents().Count(), 1);
  a->Paused = true;
  scene->Tick();
  // a was ticked in the first two passes and skipped once paused; c was ticked in all three.
  EXPECT_EQ(a->Ticks, 2);
  EXPECT_EQ(c->Ticks, 3);
}

TEST(SceneFocus, FocusEventsAndLosingFocusWhenHidden) {
  auto scene = MakeScene();
  TVeskBase* b0 = scene->GetBase(0);
  auto* a = AddControl(*scene, b0, "a", Bounds(0, 0, 5, 5));
  auto* inner = AddControl(*scene, a, "inner", Bounds(0, 0, 2, 2));
  auto* b = AddControl(*scene, b0, "b", Bounds(0, 0, 5, 5));
  inner->SetOnFocusIn("in");
  inner->SetOnFocusOut("out");
  scene->SetFocusedItem(inner);
  scene->SetFocusedItem(b);
  TTimerList& q = scene->GetEvents();
  // Focusing inner and then moving focus to b queues two events, the second of them aimed at
  // inner.
  ASSERT_EQ(q.Count(), 2);
  EXPECT_EQ(q.GetEvent(0)->EventCode, 148);
  EXPECT_EQ(q.GetEvent(1)->EventCode, 149);
  EXPECT_EQ(q.GetEvent(1)->Target, inner);
  EXPECT_FALSE(scene->GetRefocusNeeded());

  scene->SetFocusedItem(inner);
  a->SetVisible(false);  // hiding a parent of the focused control
  EXPECT_EQ(scene->GetFocusedItem(), nullptr);
  EXPECT_TRUE(scene->GetRefocusNeeded());

  // Key events carry the scene's codes (none here) and are not posted twice.
  b->SetOnKeyDown("key");
  b->KeyDown();
  b->KeyDown();
  // Two KeyDown calls leave a single queued event for b, and it is the last in the queue.
  EXPECT_EQ(q.FindEvent(b, 144), q.Count() - 1);
  EXPECT_EQ(q.GetEvent(q.Count() - 1)->Args.Count(), 0);
  scene->SetFocusedItem(b);
  b->DetachAndFree();  // a freed control leaves the focus and the queue
  EXPECT_EQ(scene->GetFocusedItem(), nullptr);
  EXPECT_EQ(q.FindEvent(b, 144), -1);
}

TEST(SceneCompose, UnknownTransitionComposesWithoutOne) {
  auto scene = MakeScene(32, 32);
  TVeskBase* b0 = scene->GetBase(0);
  TVeskBase* b1 = scene->GetBase(1);
  EXPECT_EQ(b0->GetSurface(), scene->GetSceneSurface());
  EXPECT_EQ(b1->GetSurface(), b1->GetOwnSurface());
  // Kind 200 is not a known transition: ComposeBases returns nullptr, creates no wipe and leaves
  // base 0 on the scene surface.
  EXPECT_EQ(scene->ComposeBases(0, 200, 10, 3, true, false), nullptr);
  EXPECT_EQ(scene->GetWipe(), nullptr);
  EXPECT_FALSE(scene->GetTransitionActive());
  EXPECT_EQ(b0->GetSurface(), scene->GetSceneSurface());
  scene->Draw();  // nothing to step
  // Only bases 0 and 1 exist, so index 2 throws EListError.
  EXPECT_THROW(scene->ComposeBases(2, 0, 0, 0, false, false), EListError);
}

TEST(SceneDraw, BaseFillsExactlyItsDirtyRectangle) {
  auto scene = MakeScene(100, 100);
  TVeskBase* b0 = scene->GetBase(0);
  TCustomDIBX* s = scene->GetSceneSurface();
  s->Clear(0);
  b0->SetColor(0x00FF00);
  b0->GetDirtyRects().Clear();
  // Rect is left, top, exclusive right, exclusive bottom: 10..29 by 20..24 is 20 by 5, which is
  // the 100 pixels counted below.
  b0->AddDirtyRect(Rect(10, 20, 30, 25));
  scene->Draw();
  const int32_t green = s->ColorToPixel(0x00FF00);
  int filled = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      bool inside = x >= 10 && x < 30 && y >= 20 && y < 25;
      EXPECT_EQ(s->GetPixel(x, y) == green, inside) << x << "," << y;
      filled += inside;
    }
  EXPECT_EQ(filled, 100);

  // Clamping of dirty rectangles, and a colour of -1 fills nothing.
  b0->GetDirtyRects().Clear();
  // Clipped to the 100x100 scene, giving (0,0,5,5).
  b0->AddDirtyRect(Rect(-10, -10, 5, 5));
  // Lies wholly to the right of the scene, so it is dropped and one rectangle remains.
  b0->AddDirtyRect(Rect(100, 0, 120, 10));
  ASSERT_EQ(b0->GetDirtyRects().Count(), 1);
  EXPECT_EQ(b0->GetDirtyRects().GetRect(0), Rect(0, 0, 5, 5));
  b0->SetColor(-1);
  s->Clear(0);
  scene->Draw();
  EXPECT_EQ(s->GetPixel(0, 0), 0);
  // The base not shown paints into its own surface.
  TVeskBase* b1 = scene->GetBase(1);
  b1->SetColor(0x0000FF);
  b1->AddDirtyRect(Rect(0, 0, 2, 2));
  scene->Draw();
  // Drawing base 1 while it is not shown leaves the scene surface untouched.
  EXPECT_EQ(s->GetPixel(0, 0), 0);
  EXPECT_EQ(b1->GetOwnSurface()->GetPixel(1, 1), s->ColorToPixel(0x0000FF));
}

// A scene with bases, nested controls, a non-visual item and queued events.
std::unique_ptr<TVeskBaseList> BuildRichScene() {
  auto scene = MakeScene(80, 60);
  scene->SetColor(0x102030);
  TVeskBase* b0 = scene->GetBase(0);
  auto* panel = AddControl(*scene, b0, "panel", Bounds(5, 5, 40, 30));
  panel->SetOnLBtnDown("click");
  auto* inner = AddControl(*scene, panel, "inner", Bounds(1, 1, 10, 10));
  AddControl(*scene, inner, "deep", Bounds(0, 0, 2, 2))->SetTag("t");
  AddControl(*scene, scene->GetBase(1), "other", Bounds(0, 0, 3, 3));
  auto* timer = NewSceneItem<TTickItem>(scene.get());
  timer->SetName("timer");
  TArrayString args;
  args.Add("1");
  args.Add("");
  // Queued events cover one with arguments, including an empty string, one aimed at a non-visual
  // item and one with no target, so a saved record must restore each kind of target.
  scene->GetEvents().PostEvent(panel, "click", 36, &args);
  scene->GetEvents().PostEvent(timer, "note", 33);
  scene->GetEvents().PostEvent(nullptr, "orphan", 43);
  panel->SetHandleKey(true);
  scene->SetFocusedItem(panel);
  return scene;
}

// A base's own surfaces take the size of the last sizing when first asked
// for; sizing to the same size again keeps their pixels.
TEST(SceneSurfaces, BaseSurfacesTakeTheLastSizing) {
  auto scene = MakeScene(40, 30);
  TVeskBase* b1 = scene->GetBase(1);
  scene->SetWidth(50);
  scene->SetHeight(20);
  // Both surfaces are first requested after the scene was resized to 50x20, so they are created at
  // that size.
  TCustomDIBX* s = b1->GetOwnSurface();
  TDIBX* s2 = b1->GetSurface2Own();
  EXPECT_EQ(s->GetWidth(), 50);
  EXPECT_EQ(s->GetHeight(), 20);
  EXPECT_EQ(s->GetBitCount(), 32);
  EXPECT_EQ(s2->GetWidth(), 50);
  EXPECT_EQ(s2->GetHeight(), 20);
  EXPECT_EQ(s2->ColorKey, s2->ColorToPixel(0x800080));
  EXPECT_EQ(s->GetPixel(3, 3), 0);
  s->SetPixel(3, 3, 0x123456);
  // Asking again at an unchanged size keeps the same surface object and its pixels.
  b1->CreateSurfaces();
  EXPECT_EQ(b1->GetOwnSurface(), s);
  EXPECT_EQ(s->GetPixel(3, 3), 0x123456);
  b1->SetBounds(0, 0, 7, 7);  // a bounds change alone sizes nothing
  EXPECT_EQ(b1->GetOwnSurface()->GetWidth(), 50);
  // Now resized to 60 wide and 7 high, taking the height from the earlier SetBounds, and its
  // pixels are cleared.
  b1->SetWidth(60);
  EXPECT_EQ(b1->GetSurface(), s);  // not shown: its own, now resized
  EXPECT_EQ(s->GetWidth(), 60);
  EXPECT_EQ(s->GetHeight(), 7);
  EXPECT_EQ(s->GetPixel(3, 3), 0);
}

// The scene's surface follows every size change; a side of 0 leaves it
// empty, and the shown base then draws nothing.
TEST(SceneSurfaces, SceneSurfaceFollowsEverySizeChange) {
  auto scene = MakeScene(40, 30);
  TDIBX* s = scene->GetSceneSurface();
  ASSERT_EQ(s->GetWidth(), 40);
  scene->SetHeight(0);
  EXPECT_TRUE(s->IsEmpty());
  scene->SetWidth(50);
  // With height still 0 the surface stays empty whatever the width.
  EXPECT_TRUE(s->IsEmpty());
  scene->GetBase(0)->SetColor(0x00FF00);
  scene->GetBase(0)->AddDirtyRect(Rect(0, 0, 10, 10));
  scene->Draw();
  // Drawing into an empty scene surface leaves it empty rather than creating pixels.
  EXPECT_TRUE(s->IsEmpty());
  scene->SetHeight(20);
  EXPECT_EQ(s->GetWidth(), 50);
  EXPECT_EQ(s->GetHeight(), 20);
}

// Clear and a loaded record size the scene and both bases whatever size
// they had before, 8 (the size the setters start from) included.
TEST(SceneSurfaces, ClearAndLoadSizeEverything) {
  for (int32_t side : {8, 9}) {
    SCOPED_TRACE(side);
    auto scene = MakeScene(side, side);
    scene->Clear();
    for (int i : {0, 1}) {
      EXPECT_EQ(scene->GetBase(i)->GetWidth(), side);
      EXPECT_EQ(scene->GetBase(i)->GetOwnSurface()->GetHeight(), side);
    }
    // A record of the cleared side-by-side scene, loaded into a 40x30 scene, must shrink the scene
    // surface and base 1's surface to that side.
    const std::string record = test::Saved(*scene);
    auto big = MakeScene(40, 30);
    TBorrowedMemoryStream in(record.data(), record.size());
    big->LoadFromStream(in, kNewestRecordVersion);
    EXPECT_EQ(big->GetSceneSurface()->GetWidth(), side);
    EXPECT_EQ(big->GetSceneSurface()->GetHeight(), side);
    EXPECT_EQ(big->GetBase(1)->GetOwnSurface()->GetWidth(), side);
  }
}

// The shown picture of DrawShown is Draw's; the base not shown is drawn
// only while a transition reads it.
TEST(SceneDraw, DrawShownGivesWhatDrawShows) {
  // Copies a surface's pixels row by row so that two renders can be compared as vectors.
  auto pixels = [](TCustomDIBX* s) {
    std::vector<int32_t> out;
    for (int y = 0; y < s->GetHeight(); ++y)
      for (int x = 0; x < s->GetWidth(); ++x) out.push_back(s->GetPixel(x, y));
    return out;
  };
  // Each combination of current base and transition kind is rendered twice in fresh scenes, once
  // with Draw and once with DrawShown.
  for (int current : {0, 1})
    for (uint8_t kind : {uint8_t{0}, uint8_t{1}}) {
      SCOPED_TRACE(testing::Message() << "base " << current << " kind " << int{kind});
      std::vector<int32_t> shown[2], hidden[2];
      for (int shownOnly : {0, 1}) {
        auto scene = MakeScene(24, 16);
        scene->GetBase(0)->SetColor(0x00FF00);
        scene->GetBase(1)->SetColor(0x0000FF);
        AddControl(*scene, scene->GetBase(0), "a", Rect(2, 2, 10, 8));
        AddControl(*scene, scene->GetBase(1), "b", Rect(6, 4, 20, 12));
        // The fifth argument is true only when kind is nonzero.
        scene->ComposeBases(current, kind, 10, 4, kind != 0, false);
        scene->Tick();
        if (shownOnly)
          scene->DrawShown();
        else
          scene->Draw();
        shown[shownOnly] = pixels(scene->GetSceneSurface());
        // current ^ 1 selects the base that is not current.
        hidden[shownOnly] = pixels(scene->GetBase(current ^ 1)->GetOwnSurface());
      }
      EXPECT_EQ(shown[1], shown[0]);
      if (kind != 0)
        EXPECT_EQ(hidden[1], hidden[0]);
      else
        EXPECT_EQ(hidden[1], std::vector<int32_t>(24 * 16, 0));  // never drawn
    }
}

TEST(SceneRecord, SavesAndLoadsBackToAnEqualScene) {
  auto scene = BuildRichScene();
  const std::string first = test::Saved(*scene);

  // A 1x1 target means loading must resize it to the record's 80 width.
  auto copy = MakeScene(1, 1);
  TBorrowedMemoryStream in(first.data(), first.size());
  copy->LoadFromStream(in, kNewestRecordVersion);
  // Loading consumes the whole record, and saving the copy gives identical bytes.
  EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(first.size()));
  EXPECT_EQ(test::Saved(*copy), first);
  EXPECT_EQ(copy->GetWidth(), 80);
  ASSERT_NE(copy->FindControl("deep"), nullptr);
  EXPECT_EQ(copy->FindControl("deep")->GetTag(), "t");
  EXPECT_EQ(copy->FindControl("inner")->GetParent(), copy->FindControl("panel"));
  EXPECT_EQ(copy->GetFocusedItem(), copy->FindControl("panel"));
  ASSERT_EQ(copy->GetEvents().Count(), 3);
  EXPECT_EQ(copy->GetEvents().GetEvent(0)->Target, copy->FindControl("panel"));
  EXPECT_EQ(copy->GetEvents().GetEvent(1)->Target, copy->FindObject("timer"));
  EXPECT_EQ(copy->GetEvents().GetEvent(2)->Target, nullptr);
  EXPECT_EQ(copy->GetSceneSurface()->GetWidth(), 80);

  // A stream that cannot tell its size reads the same scene.
  auto piped = MakeScene(1, 1);
  // The same bytes read from a stream that cannot report its size must produce the same scene.
  test::UnsizedStream pipe(first);
  piped->LoadFromStream(pipe, kNewestRecordVersion);
  EXPECT_EQ(test::Saved(*piped), first);
}

TEST(SceneRecord, RefusesDamagedRecords) {
  auto scene = BuildRichScene();
  const std::string good = test::Saved(*scene);
  // Overwrites bytes.size() bytes at offset at in a copy of the good record; the case labels tie
  // offset 0 to the width and offset 8 to the current base index.
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"current base 2", patched(8, std::string("\x02\0\0\0", 4))},
      {"current base -1", patched(8, std::string("\xff\xff\xff\xff", 4))},
      {"negative width", patched(0, std::string("\xff\xff\xff\xff", 4))},
      {"huge size", patched(0, std::string("\xff\xff\0\0", 4))},
      {"truncated", good.substr(0, good.size() - 3)},
      {"truncated in a base", good.substr(0, 40)},
  };
  for (const Case& k : cases) {
    auto copy = MakeScene();
    TBorrowedMemoryStream in(k.bytes.data(), k.bytes.size());
    EXPECT_THROW(copy->LoadFromStream(in, kNewestRecordVersion), EReadError) << k.what;
    // Even after a refused load, the scene's current base still resolves to an existing base.
    EXPECT_NE(copy->GetBase(copy->GetCurrentBase()), nullptr);
  }
}

TEST(SceneLifetime, DestroyingNeverReadsAFreedBase) {
  auto scene = MakeScene();
  auto* c0 = AddControl(*scene, scene->GetBase(0), "c0", Bounds(0, 0, 2, 2));
  auto* c1 = AddControl(*scene, scene->GetBase(1), "c1", Bounds(0, 0, 2, 2));
  // Each base holds a pointer item that lives under the other base, so teardown order matters when
  // the scene is destroyed.
  scene->GetBase(1)->SetPointerItem(c0);
  scene->GetBase(0)->SetPointerItem(c1);
  AddControl(*scene, nullptr, "loose", Bounds(0, 0, 2, 2));
  auto* p = AddControl(*scene, nullptr, "parent", Bounds(0, 0, 2, 2));
  AddControl(*scene, p, "child", Bounds(0, 0, 1, 1));
  scene->SetFocusedItem(c1);
  scene->Clear();
  EXPECT_EQ(scene->GetItemCount(), 0);
  EXPECT_EQ(scene->GetFocusedItem(), nullptr);
  // Clear drops every item and the focus, and resets the scene surface to width 64.
  EXPECT_EQ(scene->GetSceneSurface()->GetWidth(), 64);
  auto* again = AddControl(*scene, scene->GetBase(0), "again", Bounds(0, 0, 2, 2));
  scene->GetBase(1)->SetPointerItem(again);
  scene.reset();  // sanitizers watch this
}

}  // namespace
}  // namespace vesk
