// Glyph objects: character texts, alpha and fade-out, styles shared per
// glyph, records of every kind (and the damaged ones), variables' values,
// neighbours on a line, and what a character renders.
#include "text/wdglyphs.h"

#include <gtest/gtest.h>

#include "base/classes.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "text/fontpixels.h"
#include "text/kwwords.h"
#include "text/pagefixtures.h"
#include "text/textfixtures.h"

namespace vesk {
namespace {

// Reads the whole stream from position 0 and leaves the position at the end.
std::string Bytes(TMemoryStream& m) {
  std::string s(static_cast<size_t>(m.GetSize()), '\0');
  m.SetPosition(0);
  m.ReadBuffer(s.data(), s.size());
  return s;
}

// Rewinds after writing so that a load starts at the first byte.
void Fill(TMemoryStream& m, const std::string& bytes) {
  m.WriteBuffer(bytes.data(), bytes.size());
  m.SetPosition(0);
}

// Uses the engine's own integer writer, so the expected bytes follow its format. Each integer is
// four bytes, as the position 4 in OlderVariableRecords shows.
std::string Int(int32_t v) {
  TMemoryStream m;
  WriteStreamInteger(m, v);
  return Bytes(m);
}

// A string record is its length as an integer followed by the bytes.
std::string Str(const std::string& s) { return Int(static_cast<int32_t>(s.size())) + s; }

TEST(WdGlyph, CharTextIsOneOrTwoBytes) {
  TKwWord e;
  auto* c = e.NewGlyph<TWdChar>();
  c->CharCode = 0x8140;
  // A double-byte code is written high byte first: 0x8140 gives 81 40. Codes below 0x100 give a
  // single byte.
  EXPECT_EQ(c->GetCharText(), std::string("\x81\x40", 2));
  EXPECT_EQ(c->GetText(), std::string("\x81\x40", 2));
  c->CharCode = 0x41;
  EXPECT_EQ(c->GetCharText(), "A");
  EXPECT_EQ(e.NewGlyph<TWdOpeReturn>()->GetText(), "\r\n");
}

TEST(WdGlyph, KindsAndCasts) {
  TKwWord e;
  struct Case {
    TWdGlyph* g;
    uint8_t kind;
    bool isChar;
  } cases[] = {{e.NewGlyph<TWdChar>(), 1, true},      {e.NewGlyph<TWdVarChar>(), 1, true},
               {e.NewGlyph<TWdImg>(), 9, false},      {e.NewGlyph<TWdOpeReturn>(), 3, false},
               {e.NewGlyph<TWdOpeEvent>(), 6, false}, {e.NewGlyph<TWdOpeVar>(), 7, false}};
  // A variable's character is still a character (kind 1, castable). Only IsSourceGlyph tells it
  // apart from a source character.
  for (const Case& c : cases) {
    EXPECT_EQ(c.g->GetKind(), c.kind);
    EXPECT_EQ(c.g->AsChar() != nullptr, c.isChar);
  }
  EXPECT_EQ(cases[0].g->IsSourceGlyph(), 1);
  EXPECT_EQ(cases[1].g->IsSourceGlyph(), 0);
  EXPECT_EQ(cases[3].g->GetHeight(), 0);
}

TEST(WdGlyph, AlphaIsClamped) {
  TKwWord e;
  auto* c = e.NewGlyph<TWdChar>();
  // Alpha is held in 0 to 255: 300 becomes 255, -5 becomes 0, and values in range pass through.
  for (auto [in, out] : {std::pair{300, 255}, {-5, 0}, {128, 128}, {255, 255}, {0, 0}}) {
    c->SetAlpha(in);
    EXPECT_EQ(c->GetAlpha(), out) << in;
  }
  EXPECT_EQ(e.NewGlyph<TWdOpeEvent>()->GetAlpha(), 255);  // operators have no alpha of their own
}

TEST(WdGlyph, FadeOutStepsToZero) {
  TKwWord e;
  auto* c = e.NewGlyph<TWdChar>();
  c->SetAlpha(200);
  c->StartFadeOut(100);
  // Alpha falls in proportion to the time left: 200 x 50 / 100 = 100, then 200 x 25 / 100 = 50,
  // then 0.
  EXPECT_FALSE(c->StepFadeOut(50));
  EXPECT_EQ(c->GetAlpha(), 100);
  EXPECT_FALSE(c->StepFadeOut(25));
  EXPECT_EQ(c->GetAlpha(), 50);
  EXPECT_TRUE(c->StepFadeOut(25));
  EXPECT_EQ(c->GetAlpha(), 0);
  // A glyph with nothing to fade reports done on its first step.
  EXPECT_TRUE(e.NewGlyph<TWdOpeReturn>()->StepFadeOut(1));  // nothing to fade: done
}

TEST(WdGlyph, AbsolutePositionAddsTheParents) {
  TKwWord e;
  TWdPage page(e);
  page.SetBounds(5, 7, 0, 0);
  TWdContainer* line = page.AddLine();
  line->SetBounds(0, 20, 0, 0);
  auto* c = e.NewGlyph<TWdChar>();
  line->Add(c);
  c->SetBounds(30, 2, 12, 12);
  // The glyph's position plus the line's and the page's: 30 + 0 + 5 = 35 and 2 + 20 + 7 = 29. The
  // bottom is 29 + 12 = 41.
  EXPECT_EQ(c->GetAbsLeft(), 35);
  EXPECT_EQ(c->GetAbsTop(), 29);
  EXPECT_EQ(c->GetAbsBottom(), 41);
  EXPECT_EQ(c->GetPage(), &page);
  EXPECT_EQ(page.GlyphAt(35, 29), c);
  // x 47 is 35 + 12, the cell's right edge, which is outside the cell.
  EXPECT_EQ(page.GlyphAt(47, 29), nullptr);
}

TEST(WdGlyph, NeighboursStopAtALineBreak) {
  TKwWord e;
  TWdPage page(e);
  test::PageBuilder b(e, page);
  TWdChar* a = b.Char('a');
  TWdChar* bb = b.Char('b');
  TWdOpeReturn* r = b.Return();
  TWdChar* c = b.Char('c');
  EXPECT_EQ(a->GetPrevOnLine(), nullptr);
  EXPECT_EQ(a->GetNextOnLine(), bb);
  EXPECT_EQ(bb->GetPrevOnLine(), a);
  // Neighbours are found only inside the glyph's own line: the break after b starts a new line, so
  // c has none.
  EXPECT_EQ(bb->GetNextOnLine(), nullptr);
  EXPECT_EQ(r->GetNextOnLine(), nullptr);
  EXPECT_EQ(c->GetPrevOnLine(), nullptr);
  EXPECT_EQ(c->GetNextOnLine(), nullptr);
}

// A new character shares the default style; a setter moves it off alone.
TEST(WdGlyph, StyleSettersShareAndSplit) {
  TKwWord e;
  auto* a = e.NewGlyph<TWdChar>();
  auto* b = e.NewGlyph<TWdChar>();
  ASSERT_EQ(a->Style, b->Style);
  // Both new characters hold the default style, so it counts two references.
  EXPECT_EQ(a->Style->RefCount, 2);
  EXPECT_EQ(a->GetColor(), -1);
  EXPECT_EQ(a->GetFontSize(), 0);
  EXPECT_EQ(a->GetBorderWidth(), 0);
  a->SetColor(0x0000FF);
  EXPECT_NE(a->Style, b->Style);
  EXPECT_EQ(b->GetColor(), -1);
  EXPECT_EQ(a->GetColor(), 0x0000FF);
  b->SetColor(0x0000FF);
  // Setting the same colour on b joins a's style instead of making another. The default style
  // leaves the list once no glyph uses it, so the count is 1.
  EXPECT_EQ(a->Style, b->Style);
  EXPECT_EQ(e.Styles.Count(), 1);
  // A negative width takes the engine's default.
  e.Border = 3;
  a->SetBorderWidth(-1);
  // A width of -1 takes the engine's Border, 3.
  EXPECT_EQ(a->GetBorderWidth(), 3);
  a->SetRuby("\x82\xa9");
  EXPECT_EQ(a->GetRuby(), "\x82\xa9");
  // The ruby is set on a's style alone; b keeps none.
  EXPECT_EQ(b->GetRuby(), "");
}

TEST(WdGlyph, TextColourFollowsLinkAndHighlight) {
  TKwWord e;
  e.TextColor = 0x111111;
  auto* c = e.NewGlyph<TWdChar>();
  // The colour chosen: no link gives the engine's text colour, a link gives the link colour, and
  // highlighting gives the hover colour. The glyph's own colour wins over the link when it is not
  // highlighted.
  EXPECT_EQ(c->TextColor(), 0x111111);
  c->Link = "go";
  EXPECT_EQ(c->TextColor(), 0xFF0000);
  c->Highlighted = 1;
  EXPECT_EQ(c->TextColor(), 0x8000);
  c->Highlighted = 0;
  c->SetColor(0x123456);
  EXPECT_EQ(c->TextColor(), 0x123456);
}

// A linked character renders in the link colour, underlined across its
// cell; highlighted, in the hover colour.
TEST(WdGlyph, LinkedCharacterRendersUnderlinedInTheLinkColour) {
  TKwWord e;
  TWdPage page(e);
  test::PageBuilder b(e, page);
  TWdChar* c = b.Text("\x8a\xbf", "go");  // 漢
  ASSERT_EQ(c->GetWidth(), 12);
  page.Render(false);
  // Render(false) draws into the engine's colour and alpha surfaces, and both are read back here.
  TDIBX& color = *e.ColorSurface;
  TDIBX& alpha = *e.AlphaSurface;
  const int32_t link = color.ColorToPixel(0xFF0000);
  int32_t lit = 0;
  for (int32_t y = 0; y < alpha.GetHeight(); ++y)
    for (int32_t x = 0; x < alpha.GetWidth(); ++x)
      if (alpha.GetPixel(x, y) != 0) {
        ++lit;
        // Every covered pixel that has a colour must be in the link colour.
        if (color.GetPixel(x, y) != 0) {
          EXPECT_EQ(color.GetPixel(x, y), link) << x << "," << y;
        }
      }
  EXPECT_GT(lit, 20);
  // The underline is a full row of the cell.
  bool fullRow = false;
  for (int32_t y = 0; y < 12; ++y) {
    bool full = true;
    for (int32_t x = 0; x < 12; ++x) full = full && alpha.GetPixel(x, y) == 255;
    fullRow = fullRow || full;
  }
  EXPECT_TRUE(fullRow);
  c->Highlighted = 1;
  // Erasing and rendering the one glyph again is enough to redraw it highlighted.
  c->Erase();
  c->Render(false);
  const int32_t hover = color.ColorToPixel(0x8000);
  int32_t hovered = 0;
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x) hovered += color.GetPixel(x, y) == hover;
  EXPECT_GT(hovered, 20);
}

// Ruby is drawn once above the run sharing it, at half size.
TEST(WdGlyph, RubyAboveTheRun) {
  TKwWord e;
  TWdPage page(e);
  test::PageBuilder b(e, page);
  for (uint16_t code : {0x8ABF, 0x8E9A}) {  // 漢字
    auto* c = e.NewGlyph<TWdChar>();
    c->CharCode = code;
    c->SetRuby("\x82\xa9\x82\xf1\x82\xb6");  // かんじ
    c->Measure();
    b.Place(c);
  }
  // The 12-pixel character plus a 6-pixel ruby row gives 18.
  ASSERT_EQ(b.Line()->GetItem(0)->GetHeight(), 18);
  page.Render(false);
  TDIBX& alpha = *e.AlphaSurface;
  ASSERT_EQ(alpha.GetWidth(), 24);
  // Three ruby characters centred at 4, 12 and 20 over the two bases.
  int32_t thirds[3] = {0, 0, 0};
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 24; ++x) thirds[x / 8] += alpha.GetPixel(x, y) != 0;
  for (int32_t n : thirds) EXPECT_GT(n, 2);
}

TEST(WdGlyph, EventTextWithALeadingOneStops) {
  TKwWord e;
  // A leading byte 1 in the stored text marks a stop and is stripped from EventText. Without it,
  // or with empty text, there is no stop. Form 144 is the newest form these tests load.
  for (auto [stored, text, stop] : {std::tuple{std::string("\x01go"), "go", 1}, {"go", "go", 0}, {"", "", 0}}) {
    auto* ev = e.NewGlyph<TWdOpeEvent>();
    TMemoryStream m;
    Fill(m, Str(stored));
    ev->LoadFromStream(m, 144);
    EXPECT_EQ(ev->EventText, text);
    EXPECT_EQ(ev->StopFlag, stop);
    EXPECT_EQ(ev->GetParamValue(), stop);
    EXPECT_EQ(ev->GetParam(), text);
    TMemoryStream again;
    ev->SaveToStream(again);
    EXPECT_EQ(Bytes(again), Str(stored));  // the stop survives a save
  }
}

// Each kind's record: the bytes its save writes, read back into a glyph of
// the same kind, saved again to the same bytes.
TEST(WdGlyph, RecordsRoundTrip) {
  TKwWord e;
  e.NewGlyph<TWdChar>();
  auto* styled = e.NewGlyph<TWdChar>();
  // The default style is index 0, and this green style becomes index 1, so c's record ends with
  // Int(1).
  styled->SetColor(0x00FF00);  // a second style, index 1
  ASSERT_EQ(e.Styles.Count(), 2);

  auto* c = e.NewGlyph<TWdChar>();
  c->CharCode = 0x82A0;
  c->Link = "link";
  c->Param = 7;
  c->SetColor(0x00FF00);
  auto* img = e.NewGlyph<TWdImg>();
  img->Source = "pic.bmp";
  img->ImgFlag = 3;
  img->Param = -2;
  auto* ret = e.NewGlyph<TWdOpeReturn>();
  ret->ReturnFlag = 1;
  auto* ev = e.NewGlyph<TWdOpeEvent>();
  ev->EventText = "ev";
  auto* var = e.NewGlyph<TWdOpeVar>();
  var->VarName = "  name ";
  var->Param = 9;
  var->Link = "l";

  struct Case {
    TWdGlyph* g;
    std::string bytes;
  } cases[] = {
      {c, Str("link") + Int(7) + std::string("\xa0\x82", 2) + Int(1)},
      {img, Str("") + Int(-2) + Str("pic.bmp") + "\x03"},
      {ret, "\x01"},
      {ev, Str("ev")},
      {var, Int(0) + Int(9) + Str("l") + Str("name")},
  };
  for (const Case& k : cases) {
    TMemoryStream m;
    k.g->SaveToStream(m);
    EXPECT_EQ(Bytes(m), k.bytes) << int(k.g->GetKind());
    TWdGlyph* back = NewGlyphOfKind(e, k.g->GetKind());
    m.SetPosition(0);
    back->LoadFromStream(m, 144);
    // A load must consume exactly its record, so the next record would start at the right byte.
    EXPECT_EQ(m.GetPosition(), m.GetSize()) << int(k.g->GetKind());
    TMemoryStream again;
    back->SaveToStream(again);
    EXPECT_EQ(Bytes(again), k.bytes) << int(k.g->GetKind());
  }
  // Kinds with no glyph type give null rather than a glyph.
  EXPECT_EQ(NewGlyphOfKind(e, 0), nullptr);
  EXPECT_EQ(NewGlyphOfKind(e, 2), nullptr);
}

// The variable's name, written last, is read back: the record after it
// starts at its own first byte.
TEST(WdGlyph, VariableNameIsReadBack) {
  TKwWord e;
  TMemoryStream m;
  // The bytes after the name are a whole event record, starting with its stop byte 1.
  Fill(m, Int(0) + Int(4) + Str("ln") + Str("who") + Str("\x01" "after"));
  auto* var = e.NewGlyph<TWdOpeVar>();
  var->LoadFromStream(m, 144);
  EXPECT_EQ(var->VarName, "who");
  EXPECT_EQ(var->Param, 4);
  EXPECT_EQ(var->Link, "ln");
  auto* ev = e.NewGlyph<TWdOpeEvent>();
  ev->LoadFromStream(m, 144);
  EXPECT_EQ(ev->EventText, "after");
  EXPECT_EQ(ev->StopFlag, 1);
}

// Forms before 101 hold the style index alone; a record ending right
// after its link keeps an empty name.
TEST(WdGlyph, OlderVariableRecords) {
  TKwWord e;
  auto* var = e.NewGlyph<TWdOpeVar>();
  TMemoryStream old;
  Fill(old, Int(0) + Str("next"));
  var->LoadFromStream(old, 100);
  // Form 100 reads only the 4-byte style index and leaves the rest of the stream for the next
  // record.
  EXPECT_EQ(old.GetPosition(), 4);
  EXPECT_EQ(var->Param, 0);
  TMemoryStream cut;
  Fill(cut, Int(0) + Int(3) + Str("ln"));
  // A form-101 record that ends right after its link loads without raising and leaves an empty
  // name.
  var->LoadFromStream(cut, 101);
  EXPECT_EQ(var->Param, 3);
  EXPECT_EQ(var->Link, "ln");
  EXPECT_EQ(var->VarName, "");
}

// Style indexes from a record are checked against the style list (with
// the engine's base added); a bad one raises and the glyph keeps its style.
TEST(WdGlyph, StyleIndexesAreChecked) {
  TKwWord e;
  auto* keep = e.NewGlyph<TWdChar>();
  TDecorate* before = keep->Style;
  struct Case {
    int32_t stored, base;
    bool ok;
  } cases[] = {{0, 0, true}, {1, 0, false}, {-1, 0, false}, {-1, 1, true}, {0, 1, false}, {INT32_MAX, 1, false},
               {INT32_MIN, 0, false}};
  for (const Case& k : cases) {
    e.StyleBase = k.base;
    for (uint8_t kind : {wdkind::Char, wdkind::Var}) {
      TWdGlyph* g = NewGlyphOfKind(e, kind);
      TMemoryStream m;
      if (kind == wdkind::Char)
        Fill(m, Str("") + Int(0) + std::string("A\0", 2) + Int(k.stored));
      else
        Fill(m, Int(k.stored) + Int(0) + Str("") + Str("v"));
      if (k.ok) {
        EXPECT_NO_THROW(g->LoadFromStream(m, 144)) << k.stored << "," << k.base;
      } else {
        EXPECT_THROW(g->LoadFromStream(m, 144), EReadError) << k.stored << "," << k.base;
      }
      // Each glyph is deleted again so the next case starts from a registry holding only keep.
      e.DeleteGlyph(e.IndexOfGlyph(g));
    }
  }
  EXPECT_EQ(keep->Style, before);
  // A failed load leaves no extra reference or style behind: keep's style stays the only one, with
  // one reference.
  EXPECT_EQ(before->RefCount, 1);
  EXPECT_EQ(e.Styles.Count(), 1);
}

TEST(WdGlyph, DamagedRecordsRaise) {
  TKwWord e;
  for (uint8_t kind : {wdkind::Char, wdkind::Img, wdkind::Return, wdkind::Event, wdkind::Var}) {
    TWdGlyph* g = NewGlyphOfKind(e, kind);
    TMemoryStream full;
    g->SaveToStream(full);
    std::string bytes = Bytes(full);
    // Every strict prefix of a record is tried, from empty up to one byte short.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      TMemoryStream m;
      Fill(m, bytes.substr(0, cut));
      // A variable's name may be missing at the stream's end.
      if (kind == wdkind::Var && cut == bytes.size() - 4) continue;
      EXPECT_THROW(g->LoadFromStream(m, 144), EReadError) << int(kind) << " cut " << cut;
    }
  }
}

TEST(WdGlyph, VariableStoresItsValueOnce) {
  TKwWord e;
  e.Variables.Add("who=xy");
  auto* var = e.NewGlyph<TWdOpeVar>();
  var->VarName = "who";
  for (uint16_t code : {uint16_t{'a'}, uint16_t{0x82A0}}) {
    auto* v = e.NewGlyph<TWdVarChar>();
    v->CharCode = code;
    var->ValueGlyphs.push_back(v);
  }
  var->ValueGlyphs.push_back(e.NewGlyph<TWdImg>());
  TStringList list;
  var->StoreValue(list);
  ASSERT_EQ(list.Count(), 1);
  // The value is name=, then each value glyph's text; the image adds byte 1. It replaces the
  // existing who=xy rather than adding an entry.
  EXPECT_EQ(list[0], std::string("who=a\x82\xa0\x01"));
  var->StoreValue(list);
  EXPECT_EQ(list.Count(), 1);
  var->VarName = "nobody";
  // A name not already in the list adds nothing: only existing entries are updated.
  var->StoreValue(list);
  EXPECT_EQ(list.Count(), 1);
  // Clearing frees the value glyphs from the registry.
  EXPECT_EQ(e.GetGlyphCount(), 4);
  var->ClearValueGlyphs();
  EXPECT_EQ(e.GetGlyphCount(), 1);
  EXPECT_TRUE(var->ValueGlyphs.empty());
}

TEST(WdGlyph, FreeingAVariableFreesItsValueGlyphs) {
  TKwWord e;
  auto* keep = e.NewGlyph<TWdChar>();
  auto* var = e.NewGlyph<TWdOpeVar>();
  var->ValueGlyphs.push_back(e.NewGlyph<TWdVarChar>());
  var->ValueGlyphs.push_back(e.NewGlyph<TWdVarChar>());
  // Deleting the variable also removes both of its value glyphs, leaving keep at index 0.
  e.DeleteGlyph(e.IndexOfGlyph(var));
  ASSERT_EQ(e.GetGlyphCount(), 1);
  EXPECT_EQ(e.GetGlyph(0), keep);
  // Clearing the engine with variables holding values frees each once.
  auto* var2 = e.NewGlyph<TWdOpeVar>();
  var2->ValueGlyphs.push_back(e.NewGlyph<TWdVarChar>());
  // Clearing empties both the glyph registry and the style list.
  e.Clear();
  EXPECT_EQ(e.GetGlyphCount(), 0);
  EXPECT_EQ(e.Styles.Count(), 0);
}

// The saved state of a revealed glyph is 255 while it still fades in.
TEST(WdGlyph, SavedStateWhileFading) {
  TKwWord e;
  TWdPage page(e);
  test::PageBuilder b(e, page);
  TWdChar* c = b.Char('A');
  c->SetAlpha(40);
  auto state = [&] {
    TMemoryStream m;
    c->SaveState(m);
    m.SetPosition(0);
    return ReadStreamInteger(m);
  };
  // The saved state is the glyph's alpha, written as one integer.
  EXPECT_EQ(state(), 40);
  page.FadeList.push_back(c);
  // Once the glyph is on the page's fade list, its final alpha 255 is saved instead of the current
  // 40.
  EXPECT_EQ(state(), 255);
  TMemoryStream m;
  WriteStreamInteger(m, 77);
  m.SetPosition(0);
  c->LoadState(m);
  EXPECT_EQ(c->GetAlpha(), 77);
}

TEST(WdGlyph, AssignCopiesTheGlyph) {
  TKwWord e;
  auto* a = e.NewGlyph<TWdChar>();
  a->SetBounds(1, 2, 3, 4);
  a->CharCode = 'q';
  a->Link = "l";
  a->Param = 5;
  a->SetAlpha(9);
  a->SetFontStyle(kFsBold);
  auto* b = e.NewGlyph<TWdChar>();
  b->Assign(*a);
  // The copy takes position, code, link, Param and alpha.
  EXPECT_EQ(b->GetAbsRect(), a->GetAbsRect());
  EXPECT_EQ(b->CharCode, 'q');
  EXPECT_EQ(b->Link, "l");
  EXPECT_EQ(b->Param, 5);
  EXPECT_EQ(b->GetAlpha(), 9);
  EXPECT_EQ(b->Style, a->Style);
  // b now shares a's bold style, which counts two references.
  EXPECT_EQ(a->Style->RefCount, 2);
}

}  // namespace
}  // namespace vesk
