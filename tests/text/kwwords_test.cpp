// The message text engine: its defaults and vocabulary, the typewriter
// reveal of a page (waits, fade-in, event stops, the view's height), link
// hovering, and a revealed page drawn onto 16- and 32-bit targets.
#include "text/kwwords.h"

#include <gtest/gtest.h>

#include <set>

#include "imaging/dibx.h"
#include "text/fontpixels.h"
#include "text/pagefixtures.h"
#include "text/textfixtures.h"

namespace vesk {
namespace {

// A fresh engine already owns a colour surface, since its colour key is read without a null check.
// The link colour 0xFF0000 and hover colour 0x8000 pinned here are the values the drawing and
// glyph colour tests compare against, so changing either default breaks those tests too.
TEST(KwWord, Defaults) {
  TKwWord e;
  EXPECT_EQ(e.FontSize, 12);
  EXPECT_EQ(e.FontName, test::kMsGothic);
  EXPECT_EQ(e.TextColor, 0);
  EXPECT_EQ(e.LinkColor, 0xFF0000);
  EXPECT_EQ(e.HoverColor, 0x8000);
  EXPECT_EQ(e.FadeTime, 1);
  EXPECT_EQ(e.BorderColor, 0x808080);
  EXPECT_EQ(e.Alpha, 255);
  EXPECT_EQ(e.Paused, 0);
  EXPECT_EQ(e.Speed, 0);
  EXPECT_EQ(e.EventsEnabled, 0);
  EXPECT_EQ(e.GrayMode, 3);
  EXPECT_EQ(e.ShadowColor, 0);
  EXPECT_EQ(e.Border, 0);
  EXPECT_EQ(e.Shadow, 0);
  EXPECT_TRUE(e.FontChangeabled);
  EXPECT_EQ(e.StyleBase, 0);
  EXPECT_EQ(e.Reserved, 1);
  EXPECT_EQ(e.ColorSurface->ColorKey, 0);
  EXPECT_FALSE(e.Command);
}

TEST(KwWord, Vocabulary) {
  EXPECT_EQ(kWdTags.size(), 28u);
  EXPECT_EQ(kWdTags[0], "A");
  EXPECT_EQ(kWdTags[18], "INDENT");
  EXPECT_EQ(kWdTags[27], "HISTCHAR");
  // Building a set from the table and comparing its size with 28 proves that no tag name appears
  // twice.
  EXPECT_EQ(std::set<std::string_view>(kWdTags.begin(), kWdTags.end()).size(), 28u);
  EXPECT_EQ(kWdAligns[0], "");
  EXPECT_EQ(kWdAligns[5], "BOTTOM");
  // Both tables are compared byte for byte as whole strings, so adding, dropping or reordering any
  // character fails the test.
  EXPECT_EQ(std::string(kWdNotLineStart),
            "\x81\x42\x81\x41\xa3\x81\x76\x81\x78)\x81\x6a\xa4\xa1!?\x81\x49\x81\x48\x81\x7a");
  EXPECT_EQ(std::string(kWdNotLineEnd), "\xa2\x81\x75\x81\x77\x81\x69([<\x81\x79");
}

TEST(KwWord, RegistryAndUpdateRects) {
  TKwWord e;
  e.NewGlyph<TWdChar>();
  auto* b = e.NewGlyph<TWdOpeEvent>();
  EXPECT_EQ(e.GetGlyphCount(), 2);
  EXPECT_EQ(e.IndexOfGlyph(b), 1);
  EXPECT_EQ(e.GetGlyph(2), nullptr);
  EXPECT_EQ(e.GetGlyph(-1), nullptr);
  // Indexes are positions in the registry, not fixed ids: deleting index 0 moves b from 1 down to
  // 0.
  e.DeleteGlyph(0);
  EXPECT_EQ(e.IndexOfGlyph(b), 0);
  // An index past the end must leave the registry as it is and return without raising.
  e.DeleteGlyph(5);
  // An empty rectangle adds nothing, so after it and one real rectangle the list holds exactly one
  // entry.
  e.AddUpdateRect(TRect{});
  e.AddUpdateRect(Bounds(1, 1, 2, 2));
  EXPECT_EQ(e.UpdateRects.size(), 1u);
  e.ClearUpdateRects();
  EXPECT_TRUE(e.UpdateRects.empty());
}

// One engine, one page and a builder that stacks lines on that page. The members are declared in
// this order so that e exists before page and b take references to it. Commands the engine raises
// are kept in the order they arrive.
struct Reveal {
  TKwWord e;
  TWdPage page{e};
  test::PageBuilder b{e, page};
  std::vector<std::string> commands;
  Reveal() {
    // The 200 x 100 view holds a short line of text, so the view's height only stops the reveal in
    // tests that narrow it.
    e.ViewWidth = 200;
    e.ViewHeight = 100;
    e.Command = [this](const std::string& s) { commands.push_back(s); };
  }
  // One tick of the typewriter. It returns the text revealed during that tick and, if asked,
  // whether this tick finished the page.
  std::string Step(bool* finished = nullptr) {
    std::string text;
    bool f = false;
    page.TypewriterStep(text, f);
    if (finished) *finished = f;
    return text;
  }
};

TEST(TypewriterStep, FadeTimeZeroShowsAtOnce) {
  Reveal r;
  r.e.FadeTime = 0;
  TWdChar* a = r.b.Text("ab");
  r.page.ResetReveal();
  // With no fade there is no start delay, so the first tick reveals everything at full alpha.
  EXPECT_EQ(r.page.StartDelay, 0);
  bool done = false;
  EXPECT_EQ(r.Step(&done), "ab");
  EXPECT_EQ(a->GetAlpha(), 255);
  EXPECT_TRUE(r.page.IsRevealDone());
  EXPECT_TRUE(done);
  EXPECT_FALSE(r.page.IsBusy());
  // The finished flag is raised only on the tick that ends the page, so a later tick reports
  // false.
  r.Step(&done);
  EXPECT_FALSE(done);  // once per page
}

// 16 ms x 256 / 100 = 40 per tick, the remainder carried.
TEST(TypewriterStep, FadeStepsCarryTheRemainder) {
  Reveal r;
  r.e.FadeTime = 100;
  TWdChar* a = r.b.Text("a");
  r.page.ResetReveal();
  // A fade of 100 gives a one-tick start delay, so the first tick reveals nothing.
  EXPECT_EQ(r.page.StartDelay, 1);
  EXPECT_EQ(r.Step(), "");  // the start delay
  EXPECT_EQ(r.Step(), "a");
  EXPECT_EQ(a->GetAlpha(), 0);  // the first reveal counts no time
  EXPECT_TRUE(r.page.IsBusy());
  std::vector<int32_t> alphas;
  for (int i = 0; i < 7; ++i) {
    r.Step();
    alphas.push_back(a->GetAlpha());
  }
  // Each 16 ms tick adds 40.96 exactly, and the carried fraction shows in the running sums 40.96,
  // 81.92, 122.88, 163.84, 204.8 and 245.76, which truncate to the values listed. The seventh sum,
  // 286.72, is clamped to 255.
  EXPECT_EQ(alphas, (std::vector<int32_t>{40, 81, 122, 163, 204, 245, 255}));
  // The saved alpha is already the final 255 while the glyph is still fading in.
  EXPECT_EQ(r.page.GetSavedAlpha(a), 255);
  EXPECT_TRUE(r.page.IsRevealDone());
}

TEST(TypewriterStep, WaitsScaleWithTheSpeed) {
  Reveal r;
  r.e.FadeTime = 0;
  r.e.Speed = 512;  // twice each wait
  for (uint16_t c : {'a', 'b', 'c'}) r.b.Char(c)->Param = 16;
  r.page.ResetReveal();
  std::vector<std::string> perTick;
  for (int i = 0; i < 8; ++i) perTick.push_back(r.Step());
  // Each wait of 16 doubled to 32 spans two 16 ms ticks, so every character is followed by one
  // empty tick. After c nothing is left, so the final ticks are empty.
  EXPECT_EQ(perTick, (std::vector<std::string>{"a", "", "b", "", "c", "", "", ""}));
  // A negative wait counts as it stands while the speed is not negative.
  Reveal n;
  n.e.FadeTime = 0;
  n.e.Speed = 0;
  for (uint16_t c : {'a', 'b'}) n.b.Char(c)->Param = -32;
  n.page.ResetReveal();
  EXPECT_EQ(n.Step(), "a");
  EXPECT_EQ(n.Step(), "");
  EXPECT_EQ(n.Step(), "b");
  // Waits at the ends of the range hold the reveal without overflowing.
  for (int32_t wait : {INT32_MAX, INT32_MIN}) {
    Reveal h;
    h.e.FadeTime = 0;
    h.e.Speed = INT32_MAX;
    h.b.Char('a')->Param = wait;
    h.b.Char('b');
    h.page.ResetReveal();
    EXPECT_EQ(h.Step(), "a");
    EXPECT_EQ(h.Step(), "");
    // Both extremes leave the same credit, INT32_MAX less the 16 ms of the one empty tick.
    EXPECT_EQ(h.page.Credit, INT32_MAX - 16);
  }
}

// Pausing stops new characters from appearing, but glyphs already revealed keep fading in.
TEST(TypewriterStep, PausedStopsRevealingNotFading) {
  Reveal r;
  r.e.FadeTime = 100;
  TWdChar* a = r.b.Text("a");
  TWdChar* z = r.b.Text("z");
  z->Param = 1000;
  r.page.ResetReveal();
  r.Step();
  // z carries a wait of 1000, so nothing after z would appear even without the pause.
  r.Step();  // a and z revealed (the wait follows z)
  r.e.Paused = 1;
  r.Step();
  // 40 is one fade tick at 100, the same first step as in FadeStepsCarryTheRemainder.
  EXPECT_EQ(a->GetAlpha(), 40);
  EXPECT_EQ(z->GetAlpha(), 40);
}

// Two events in one tick: one tab-joined text, two commands in order once
// the fade has ended.
TEST(TypewriterStep, EventsGiveCommandsAfterTheFade) {
  Reveal r;
  r.e.EventsEnabled = 1;
  r.e.FadeTime = 100;
  r.b.Text("a");
  r.b.Event("one");
  r.b.Event("two");
  r.b.Text("b");
  r.page.ResetReveal();
  r.Step();
  EXPECT_EQ(r.Step(), "a");
  // Events met in the same tick are gathered into one text, joined with a tab.
  EXPECT_EQ(r.page.EventText, "one\ttwo");
  EXPECT_TRUE(r.commands.empty());
  int ticks = 0;
  // The cap of 20 ticks keeps the loop from running forever if the commands never arrive.
  while (r.commands.empty() && ticks < 20) {
    EXPECT_EQ(r.Step(), "");  // nothing more while the events wait
    ++ticks;
  }
  EXPECT_EQ(r.commands, (std::vector<std::string>{"one", "two"}));
  // Seven ticks is the fade of a from 0 to 255 at 100, as traced in FadeStepsCarryTheRemainder.
  // The commands wait for that fade to end.
  EXPECT_EQ(ticks, 7);
  // b appears only on the tick after the commands have run.
  EXPECT_EQ(r.Step(), "b");
}

TEST(TypewriterStep, AStopFlagEndsTheRunOfEvents) {
  Reveal r;
  r.e.EventsEnabled = 1;
  r.e.FadeTime = 0;
  // A stop flag on the first event ends this tick's run of events, so two runs on the next tick.
  r.b.Event("one", true);
  r.b.Event("two");
  r.page.ResetReveal();
  r.Step();
  EXPECT_EQ(r.commands, (std::vector<std::string>{"one"}));
  r.Step();
  EXPECT_EQ(r.commands, (std::vector<std::string>{"one", "two"}));
  // Without events enabled they pass silently.
  Reveal q;
  q.e.FadeTime = 0;
  q.b.Event("x");
  q.b.Text("c");
  q.page.ResetReveal();
  EXPECT_EQ(q.Step(), "c");
  EXPECT_TRUE(q.commands.empty());
}

TEST(TypewriterStep, OnlyWhatFitsTheViewIsRevealed) {
  Reveal r;
  r.e.FadeTime = 0;
  r.e.ViewHeight = 20;
  r.b.Text("a");
  r.b.Return();
  r.b.Text("b");  // line 2: top 12, bottom 24
  TWdImg* img = r.b.Img("pic", 10, 10);
  img->Picture = std::make_unique<TDIBX>();
  r.page.ResetReveal();
  EXPECT_EQ(r.Step(), "a");
  // The reveal is held by the view's height: it is neither busy nor finished, and waits for a
  // scroll.
  EXPECT_FALSE(r.page.IsBusy());
  EXPECT_FALSE(r.page.IsRevealDone());
  EXPECT_EQ(r.e.CaretX, 12);
  EXPECT_EQ(r.e.CaretY, 0);
  EXPECT_EQ(r.e.CaretHeight, 12);
  r.page.ScrollOffset = 12;
  EXPECT_EQ(r.Step(), "b*");
  EXPECT_TRUE(r.page.IsRevealDone());
  // The image is listed among the picture glyphs because it holds a picture.
  EXPECT_EQ(r.page.PictureGlyphs, (std::vector<TWdGlyph*>{img}));
  EXPECT_EQ(r.e.CaretX, 22);
  EXPECT_EQ(r.e.CaretY, 0);
}

// The pixel a fully covered glyph pixel of the colour leaves on black.
int32_t FullPixel(int32_t bits, TColor colour) {
  // A 1 x 1 black target and a mask that is fully covered everywhere. The colour is converted for
  // the target's depth, so the result is directly comparable with that depth's pixels.
  TDIBX t, mask;
  t.SetSize(1, 1, bits);
  t.Clear(0);
  mask.SetSize(1, 1, 8);
  mask.Clear(255);
  t.FillThroughMask(0, 0, &mask, mask.GetBoundsRect(), false, false, t.ColorToPixel(colour), 255);
  return t.GetPixel(0, 0);
}

// The page holds two characters, an event, a character with ruby, an image, a line break and a
// linked AB. It is drawn onto a 120 x 60 target at origin (10, 5).
struct DrawnPage : Reveal {
  TDIBX target;
  TWdChar* linked = nullptr;
  explicit DrawnPage(int32_t bits) {
    e.FadeTime = 0;
    e.TextColor = 0xFFFFFF;
    e.EventsEnabled = 1;
    target.SetSize(120, 60, bits);
    target.Clear(0);
    e.Target = &target;
    e.OriginX = 10;
    e.OriginY = 5;
    b.Text("\x93\xfa\x96\x7b");  // 日本
    b.Event("ev");
    auto* ruby = e.NewGlyph<TWdChar>();
    ruby->CharCode = 0x8ABF;  // 漢
    ruby->SetRuby("\x82\xa9\x82\xf1");
    ruby->Measure();
    b.Place(ruby);
    b.Img("pic.bmp", 8, 8);
    b.Return();
    linked = b.Text("AB", "url");
    // Render fills the engine's colour and alpha surfaces before the reveal and the drawing start.
    page.Render(false);
    page.ResetReveal();
    // With no fade, each tick reveals what it can. The loop ends as soon as the page is done, and
    // at most four ticks run.
    for (int i = 0; i < 4 && !page.IsRevealDone(); ++i) Step();
    page.Draw();
  }
  // Every lit pixel lies in a glyph's cell, placed at the origin.
  bool LitOnlyInCells(int32_t& lit) {
    lit = 0;
    bool inside = true;
    for (int32_t y = 0; y < target.GetHeight(); ++y)
      for (int32_t x = 0; x < target.GetWidth(); ++x) {
        if (target.GetPixel(x, y) == 0) continue;
        ++lit;
        bool in = false;
        for (auto& g : e.Glyphs)
          if (TWdChar* c = g->AsChar()) in = in || PtInRect(e.ToTarget(c->Cell, 0), TPoint{x, y});
        inside = inside && in;
      }
    return inside;
  }
};

TEST(PageDraw, RevealedPageOnBothDepths) {
  DrawnPage p32(32), p16(16);
  ASSERT_TRUE(p32.page.IsRevealDone());
  EXPECT_EQ(p32.commands, (std::vector<std::string>{"ev"}));
  int32_t lit32 = 0, lit16 = 0;
  EXPECT_TRUE(p32.LitOnlyInCells(lit32));
  EXPECT_TRUE(p16.LitOnlyInCells(lit16));
  // More than 60 lit pixels shows the text was actually drawn, not just kept inside its cells.
  EXPECT_GT(lit32, 60);
  EXPECT_EQ(lit16, lit32);  // one coverage, two depths
  // Fully covered pixels hold the text colour; the link in the link colour.
  int32_t white32 = 0, white16 = 0;
  // Counts the pixels equal to a fully covered white pixel at each depth, using the same
  // conversion as the drawing.
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 120; ++x) {
      white32 += p32.target.GetPixel(x, y) == FullPixel(32, 0xFFFFFF);
      white16 += p16.target.GetPixel(x, y) == FullPixel(16, 0xFFFFFF);
    }
  EXPECT_GT(white32, 20);
  EXPECT_GT(white16, 20);
  // The linked cell is measured on the 32-bit target only; its fully covered pixels must be in the
  // link colour.
  const TRect link = p32.e.ToTarget(p32.linked->Cell, 0);
  int32_t blue = 0;
  for (int32_t y = link.Top; y < link.Bottom; ++y)
    for (int32_t x = link.Left; x < link.Right; ++x) blue += p32.target.GetPixel(x, y) == FullPixel(32, 0xFF0000);
  EXPECT_GT(blue, 5);
  // Nothing outside the view rectangle.
  for (int32_t x = 0; x < 120; ++x) {
    EXPECT_EQ(p32.target.GetPixel(x, 0), 0);
    EXPECT_EQ(p32.target.GetPixel(x, 4), 0);
  }
}

// Half alpha draws the text at about half its strength.
TEST(PageDraw, GlyphAlphaBlends) {
  DrawnPage full(32);
  DrawnPage half(32);
  // Every glyph is set to alpha 128, then the target is cleared and drawn again.
  for (auto& g : half.e.Glyphs) g->SetAlpha(128);
  half.target.Clear(0);
  half.page.Draw();
  int64_t sumFull = 0, sumHalf = 0;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 120; ++x) {
      sumFull += full.target.GetPixel(x, y) & 0xFF;
      sumHalf += half.target.GetPixel(x, y) & 0xFF;
    }
  // Only the low byte of each pixel is summed. The expected ratio is 128 / 255, about 0.502,
  // within 0.03.
  EXPECT_NEAR(static_cast<double>(sumHalf) / sumFull, 0.5, 0.03);
}

// With a border the rendered colours are drawn through the coverage: the
// border's colour shows around the text, blended at a glyph's alpha.
TEST(PageDraw, BorderedTextKeepsItsColours) {
  // Each pass gets its own engine, page and target, so the second alpha does not inherit state
  // from the first.
  for (int32_t alpha : {255, 128}) {
    TKwWord e;
    e.TextColor = 0xFFFFFF;
    // The border colour's low byte lands in the pixel's bits 16 to 23. Border pixels therefore
    // have those bits set and the low byte clear, while white text sets the low byte.
    e.BorderColor = 0x0000FF;
    TWdPage page(e);
    test::PageBuilder b(e, page);
    TWdChar* c = b.Char(0x8ABF);
    c->SetBorderWidth(1);
    c->Measure();
    // A border of 1 on each side widens the 12-pixel character to 14.
    ASSERT_EQ(c->GetWidth(), 14);
    TDIBX target;
    target.SetSize(32, 32, 32);
    target.Clear(0);
    e.Target = &target;
    e.ViewWidth = e.ViewHeight = 32;
    page.Render(false);
    c->SetAlpha(alpha);
    page.Draw();
    int32_t red = 0, white = 0, brightest = 0;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        const int32_t p = target.GetPixel(x, y);
        red += (p & 0xFF0000) != 0 && (p & 0xFF) == 0;
        white += (p & 0xFF) != 0;
        brightest = std::max(brightest, (p >> 16) & 0xFF);
      }
    EXPECT_GT(red, 10) << alpha;
    EXPECT_GT(white, 10) << alpha;
    if (alpha == 255) {
      // At full alpha the border's channel reaches 255. At alpha 128 it is blended to 128 / 255 of
      // that, about 128.
      EXPECT_EQ(brightest, 255);
    } else {
      EXPECT_NEAR(brightest, 128, 2);
    }
  }
}

TEST(PageHover, LinkRunsHighlightAndUnhighlight) {
  DrawnPage p(32);
  const TRect cell = p.e.ToTarget(p.linked->Cell, 0);
  // Clearing first means the check below sees only the rectangles the hover itself adds.
  p.e.ClearUpdateRects();
  // A point one pixel inside the linked cell selects the whole run sharing the link: both A and B.
  p.page.HoverAt(cell.Left + 1, cell.Top + 1);
  ASSERT_EQ(p.page.GetHoverRun().size(), 2u);
  EXPECT_EQ(p.page.GetHoverText(), "AB");
  EXPECT_TRUE(p.linked->GetHighlighted());
  EXPECT_FALSE(p.e.UpdateRects.empty());
  // A point outside the target ends the hover, clearing the run and the highlight.
  p.page.HoverAt(-1, -1);
  EXPECT_TRUE(p.page.GetHoverRun().empty());
  EXPECT_EQ(p.page.GetHoverText(), "");
  EXPECT_FALSE(p.linked->GetHighlighted());
  // A glyph without a link highlights nothing.
  p.page.HoverAt(p.e.OriginX + 1, p.e.OriginY + 8);
  EXPECT_TRUE(p.page.GetHoverRun().empty());
}

}  // namespace
}  // namespace vesk
