// The message window: its frame, its empty record (also inside a scene's
// record), the engine-backed properties, the command, reveal, page-end and
// link events, and a page drawn in the window of a loaded scene.
#include "items/mes.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/lists.h"
#include "imaging/dibx.h"
#include "items/box.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"
#include "text/kwwords.h"
#include "text/pagefixtures.h"
#include "text/textfixtures.h"

namespace vesk {
namespace {

// The colour of base 0; FrameColour and the drawing checks compare every pixel against it.
constexpr TColor kBack = 0x203040;

struct MesScene {
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  MesScene() {
    scene->SetWidth(320);
    scene->SetHeight(200);
    scene->GetBase(0)->SetColor(kBack);
  }
  TVeskMes* NewMes(int32_t l, int32_t t, int32_t w, int32_t h) {
    auto* m = dynamic_cast<TVeskMes*>(CreateItem(scene.get(), kind::Mes));
    m->SetParent(scene->GetBase(0));
    m->SetBounds(l, t, w, h);
    return m;
  }
  TCustomDIBX& Surface() { return *scene->GetSceneSurface(); }
  // Marking the whole scene dirty makes Draw repaint every pixel, so each of the 320x200 can be
  // checked.
  void Draw() {
    scene->GetBase(0)->AddDirtyRect(Bounds(0, 0, 320, 200));
    scene->Draw();
  }
  TTimerList& Events() { return scene->GetEvents(); }
};

// What a window with no text leaves: two rings and the background.
TColor FrameColour(const TRect& r, int32_t x, int32_t y) {
  // The ring is the distance to the nearest edge: outer ring 0xC0C0C0, next ring 0x808080, the
  // rest background. For Bounds(40, 30, 200, 100), the point (41, 50) has ring min(1, 20, 197, 79)
  // = 1.
  if (!PtInRect(r, TPoint{x, y})) return kBack;
  int32_t ring = std::min({x - r.Left, y - r.Top, r.Right - 1 - x, r.Bottom - 1 - y});
  return ring == 0 ? 0xC0C0C0 : ring == 1 ? 0x808080 : kBack;
}

TEST(Mes, NewWindowDrawsOnlyItsFrame) {
  MesScene s;
  TVeskMes* m = s.NewMes(40, 30, 200, 100);
  EXPECT_EQ(m->GetCompoType(), kind::Mes);
  s.Draw();
  const TRect r = Bounds(40, 30, 200, 100);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x)
      ASSERT_EQ(s.Surface().GetPixel(x, y), s.Surface().ColorToPixel(FrameColour(r, x, y))) << x << "," << y;
}

TEST(Mes, Properties) {
  MesScene s;
  TVeskMes* m = s.NewMes(0, 0, 200, 100);
  TKwWord& e = m->GetEngine();
  // GrayMode 3 and AntiAlias true go together; switching anti-aliasing off sets GrayMode 0.
  EXPECT_EQ(e.GrayMode, 3);
  EXPECT_TRUE(m->GetAntiAlias());
  m->SetText("anything");
  // SetText and AppendText leave the text empty; GetText reflects only revealed page content, as
  // the later tick test shows.
  EXPECT_EQ(m->GetText(), "");
  m->AppendText("more");
  EXPECT_EQ(m->GetText(), "");
  // A font name is passed to the engine only while font changes are allowed.
  m->SetFontChangeabled(false);
  m->SetFontName("Other");
  EXPECT_EQ(e.FontName, test::kMsGothic);
  m->SetFontChangeabled(true);
  m->SetFontName("Other");
  EXPECT_EQ(m->GetFontName(), "Other");
  // The delay becomes the engine's fade time with negatives clamped to 0: -5 gives 0.
  for (auto [in, out] : {std::pair{-5, 0}, {0, 0}, {1, 1}, {250, 250}}) {
    m->SetDelay(in);
    EXPECT_EQ(e.FadeTime, out);
  }
  // Engine events are enabled only while an OnNotify script is set.
  m->SetOnNotify("go");
  EXPECT_EQ(e.EventsEnabled, 1);
  m->SetOnNotify("");
  EXPECT_EQ(e.EventsEnabled, 0);
  m->SetAntiAlias(false);
  EXPECT_EQ(e.GrayMode, 0);
  m->SetTextDelay(300);
  EXPECT_EQ(e.Speed, 300);
  EXPECT_EQ(m->GetTextDelay(), 300);
  m->SetFontHeight(20);
  m->SetFontColor(0x123456);
  m->SetFontBorder(2);
  m->SetFontShadow(1);
  m->SetLineSpace(3);
  EXPECT_EQ(e.FontSize, 20);
  EXPECT_EQ(e.TextColor, 0x123456);
  EXPECT_EQ(e.Border, 2);
  EXPECT_EQ(e.Shadow, 1);
  EXPECT_EQ(e.LineSpace, 3);
  m->SetWidth(150);
  EXPECT_EQ(e.ViewWidth, 150);
  m->SetPaused(true);
  EXPECT_EQ(e.Paused, 1);
  m->SetPaused(false);
  // Either the item's pause or the text pause sets the engine's Paused.
  m->SetTextPaused(true);
  EXPECT_EQ(e.Paused, 1);
  // With no page: no position, no length, not playing and reveal state 2.
  EXPECT_EQ(m->GetIndex(), 0);
  EXPECT_EQ(m->GetCount(), 0);
  EXPECT_FALSE(m->GetPlaying());
  EXPECT_EQ(m->GetRevealState(), 2);
  m->SetMesText2("x");
  m->SetMesValue(4);
  EXPECT_EQ(m->GetMesText2(), "x");
  EXPECT_EQ(m->GetMesValue(), 4);
}

TEST(Mes, RecordIsEmpty) {
  MesScene s;
  TVeskMes* m = s.NewMes(1, 2, 3, 4);
  TMemoryStream out;
  m->SaveToStream(out);
  // Both save and load are empty: nothing is written, and four readable bytes stay unread, left
  // for whatever record follows.
  EXPECT_EQ(out.GetSize(), 0);
  TMemoryStream in;
  in.WriteBuffer("abcd", 4);
  in.SetPosition(0);
  m->LoadFromStream(in, 144);
  EXPECT_EQ(in.GetPosition(), 0);
}

TEST(Mes, CommandQueuesNotifyWithTheLines) {
  MesScene s;
  TVeskMes* m = s.NewMes(0, 0, 10, 10);
  // Without an OnNotify script, a command queues nothing.
  m->WordCommand("a\r\nb");
  EXPECT_EQ(s.Events().Count(), 0);
  m->SetOnNotify("go");
  m->GetEngine().DoCommand("a\r\nb");
  ASSERT_EQ(s.Events().Count(), 1);
  TTimerData* ev = s.Events().GetEvent(0);
  EXPECT_EQ(ev->EventCode, 33);
  EXPECT_EQ(ev->Label, "go");
  EXPECT_EQ(ev->Target, m);
  // The command is split at CRLF into one argument per line.
  ASSERT_EQ(ev->Args.Count(), 2);
  EXPECT_EQ(ev->Args[0], "a");
  EXPECT_EQ(ev->Args[1], "b");
}

struct PagedMes : MesScene {
  // The page holds a text, an event command "ev", a line break, then "go" linked to data
  // "there\r\nnow"; linked points at that character.
  TVeskMes* m = NewMes(40, 30, 200, 100);
  TWdPage* page = m->AddPage();
  test::PageBuilder b{m->GetEngine(), *page};
  TWdChar* linked = nullptr;
  PagedMes() {
    m->SetDelay(0);
    m->SetFontColor(0xFFFFFF);
    b.Text("\x83\x65\x83\x58\x83\x67");  // テスト
    b.Event("ev");
    b.Return();
    linked = b.Text("go", "there\r\nnow");
  }
  void Reveal() {
    // At delay 0 these six ticks finish the page's reveal, which the tests below depend on.
    for (int i = 0; i < 6; ++i) m->Tick();
  }
};

// The engine's commands of a tick reach the queue before the tick's own
// reveal event.
TEST(Mes, TickPostsRevealAndPageEndEvents) {
  PagedMes p;
  p.m->SetOnPlaying("playing");
  p.m->SetOnPlayEnd("end");
  p.m->SetOnNotify("note");
  p.page->ResetReveal();
  EXPECT_TRUE(p.m->GetPlaying());
  EXPECT_EQ(p.m->GetRevealState(), 0);
  p.Reveal();
  std::vector<std::pair<int, std::string>> got;
  for (int32_t i = 0; i < p.Events().Count(); ++i) {
    TTimerData* ev = p.Events().GetEvent(i);
    got.emplace_back(ev->EventCode, ev->Args.Count() ? ev->Args[0] : "");
  }
  // The engine's event command (33) comes first, then one 32 per revealed text with that text as
  // its argument, then a 43 with no arguments at the page end.
  EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{
                     {33, "ev"}, {32, "\x83\x65\x83\x58\x83\x67"}, {32, "go"}, {43, ""}}));
  EXPECT_FALSE(p.m->GetPlaying());
  EXPECT_EQ(p.m->GetRevealState(), 2);
  EXPECT_EQ(p.m->GetText(), "\x83\x65\x83\x58\x83\x67\r\ngo");
  // A queued event 101 holds the item.
  p.page->ResetReveal();
  // While an event 101 for the window is queued, a whole second reveal posts nothing.
  p.Events().PostEvent(p.m, "", 101);
  int32_t before = p.Events().Count();
  p.Reveal();
  EXPECT_EQ(p.Events().Count(), before);
}

TEST(Mes, ScrollAndResumeRestartTheReveal) {
  PagedMes p;
  p.page->ResetReveal();
  p.Reveal();
  ASSERT_TRUE(p.page->IsRevealDone());
  // Scrolling moves the page's offset and restarts its reveal.
  p.m->SetScrollY(5);
  EXPECT_EQ(p.page->ScrollOffset, 5);
  EXPECT_FALSE(p.page->IsRevealDone());
  p.Reveal();
  p.m->SetTextPaused(true);
  EXPECT_TRUE(p.page->IsRevealDone());  // pausing keeps the reveal
  p.m->SetTextPaused(false);
  EXPECT_FALSE(p.page->IsRevealDone());
  p.m->SetPaused(true);
  p.m->SetTextPaused(true);
  // Unpausing the item does not clear the text pause, so the engine stays paused.
  p.m->SetPaused(false);  // the text stays paused
  EXPECT_EQ(p.m->GetEngine().Paused, 1);
}

TEST(Mes, HoverAndLinkClick) {
  PagedMes p;
  p.m->SetOnLink("clicked");
  p.page->ResetReveal();
  p.Reveal();
  p.Draw();
  const TRect cell = p.m->GetEngine().ToTarget(p.linked->Cell, 0);
  TVeskBase* base = p.scene->GetBase(0);
  // ToTarget gives the link's cell in scene coordinates; the pointer goes just inside it.
  base->SetPointerPos(TPoint{cell.Left + 1, cell.Top + 2});
  p.m->MouseMove();
  EXPECT_TRUE(p.linked->GetHighlighted());
  EXPECT_EQ(p.page->GetHoverText(), "go");
  EXPECT_EQ(p.m->ObjectAtPoint(TPoint{cell.Left + 1, cell.Top + 2}, 0xFF), p.m);
  p.m->SetCaptureLink(true);
  EXPECT_EQ(p.m->ObjectAtPoint(TPoint{cell.Left + 1, cell.Top + 2}, 0xFF), p.m);
  // With CaptureLink on, the window still takes the point over the link but not (45, 35), which is
  // over unlinked text near the page's start.
  EXPECT_EQ(p.m->ObjectAtPoint(TPoint{45, 35}, 0xFF), nullptr);  // over unlinked text
  p.m->MouseLeftDown();
  ASSERT_EQ(p.Events().Count(), 1);
  TTimerData* ev = p.Events().GetEvent(0);
  EXPECT_EQ(ev->EventCode, 46);
  ASSERT_EQ(ev->Args.Count(), 3);
  // The link click (46) carries the link's text, then its data split at CRLF.
  EXPECT_EQ(ev->Args[0], "go");
  EXPECT_EQ(ev->Args[1], "there");
  EXPECT_EQ(ev->Args[2], "now");
  p.m->MouseLeftDown();
  EXPECT_EQ(p.Events().Count(), 1);  // not twice while queued
  p.m->MouseOut();
  EXPECT_FALSE(p.linked->GetHighlighted());
  // Paused, the pointer hovers nothing.
  p.m->SetPaused(true);
  p.m->MouseMove();
  EXPECT_FALSE(p.linked->GetHighlighted());
}

// A scene holding a message window, saved and loaded: the window comes
// back from its empty record; given a page, it draws the frame and the
// background exactly and text only inside its glyphs' cells.
TEST(Mes, LoadedSceneDrawsThePageInTheWindow) {
  MesScene saved;
  // The window is saved with zero size; its bounds are not part of the record, so they must be set
  // again after loading.
  saved.NewMes(0, 0, 0, 0);
  auto* box = dynamic_cast<TVeskBox*>(CreateItem(saved.scene.get(), kind::Box));
  box->SetParent(saved.scene->GetBase(0));
  box->SetBounds(250, 10, 20, 20);
  box->SetColor(0x00FF00);
  TMemoryStream record;
  saved.scene->SaveToStream(record);
  record.SetPosition(0);

  MesScene s;
  s.scene->LoadFromStream(record, kNewestRecordVersion);
  TVeskMes* m = nullptr;
  TVeskBase* base = s.scene->GetBase(0);
  // The loaded window is found by its type among base 0's children.
  for (int32_t i = 0; i < base->GetChildCount(); ++i)
    if (auto* c = dynamic_cast<TVeskMes*>(base->GetChild(i))) m = c;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetWidth(), 0);  // the record holds no bounds
  m->SetBounds(40, 30, 200, 100);
  m->SetDelay(0);
  m->SetFontColor(0xFFFFFF);
  TWdPage* page = m->AddPage();
  page->SetBounds(4, 4, 0, 0);  // inside the frame
  test::PageBuilder b(m->GetEngine(), *page);
  b.Text("\x93\xfa\x96\x7b\x8c\xea");  // 日本語
  b.Return();
  b.Text("Text", "link");
  page->ResetReveal();
  // Four scene ticks are asserted to be enough to reveal this page.
  for (int i = 0; i < 4; ++i) s.scene->Tick();
  ASSERT_TRUE(page->IsRevealDone());
  s.Draw();
  const TRect r = Bounds(40, 30, 200, 100);
  std::vector<TRect> cells;
  for (auto& g : m->GetEngine().Glyphs)
    if (TWdChar* c = g->AsChar()) cells.push_back(m->GetEngine().ToTarget(c->Cell, 0));
  int32_t lit = 0;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x) {
      const int32_t px = s.Surface().GetPixel(x, y);
      bool inCell = false;
      for (const TRect& c : cells) inCell = inCell || PtInRect(c, TPoint{x, y});
      TColor want = PtInRect(Bounds(250, 10, 20, 20), TPoint{x, y}) ? 0x00FF00 : FrameColour(r, x, y);
      // Only background pixels inside a glyph's cell may differ; each one that does counts as lit,
      // and more than 60 must, so some text was drawn.
      if (inCell && want == kBack) {
        lit += px != s.Surface().ColorToPixel(kBack);
        continue;
      }
      ASSERT_EQ(px, s.Surface().ColorToPixel(want)) << x << "," << y;
    }
  EXPECT_GT(lit, 60);
  // For measuring the two builds' glyph pixels against each other
  // (tools/bmpcompare): the picture with and without its text, at 24 bits.
  if (const char* dir = std::getenv("VESK_TEST_PICTURES")) {
    auto save = [&](const std::string& name) {
      TDIBX pic;
      pic.SetSize(320, 200, 24);
      for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) pic.SetPixel(x, y, s.Surface().GetPixel(x, y));
      pic.SaveToFile(std::string(dir) + "/" + name);
    };
    save("mes_scene.bmp");
    // Alpha 0 on every glyph hides the text, so the redraw gives the same scene without it.
    for (auto& g : m->GetEngine().Glyphs) g->SetAlpha(0);
    s.Draw();
    save("mes_scene.notext.bmp");
  }
}

}  // namespace
}  // namespace vesk
