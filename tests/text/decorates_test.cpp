// Shared text styles: interning, restyling and measuring.
#include "text/decorates.h"

#include <gtest/gtest.h>

#include "text/fontpixels.h"
#include "text/packfonts.h"
#include "text/textfixtures.h"

namespace vesk {
namespace {

// Members are built in declaration order, so packed exists before fonts takes its address, and
// engine and fonts exist before list is built from them; reordering these members would hand list
// unbuilt objects.
class Decorates : public ::testing::Test {
 protected:
  TPixelFontManager packed;
  TFontPixelManager fonts{&packed};
  // Later tests change Border, Shadow, FontChangeabled and FontName on this object after list is
  // built and expect list's results to follow, so list must keep seeing this same engine.
  TDecorateDefaults engine{12, "", 0, 0, true};
  TDecorateList list{engine, &fonts};
};

// Two FindOrAdd calls with equal values give one style with RefCount 2. Restyling one user of a
// shared style splits it off. Restyling the last user onto values already present merges the two.
// Once a style has a single user, Restyle edits it in place. Count therefore goes 1, 2, 1, 1 and
// then 0.
TEST_F(Decorates, EqualValuesShareAndRestylingSplitsOrMerges) {
  TDecorateValues red;
  red.Color = 0xFF;
  TDecorate* a = list.FindOrAdd(red);
  TDecorate* b = list.FindOrAdd(red);
  ASSERT_EQ(a, b);
  EXPECT_EQ(a->RefCount, 2);

  TDecorateValues blue = red;
  blue.Color = 0xFF0000;
  list.Restyle(b, blue);  // b leaves the shared style for a new one
  EXPECT_NE(a, b);
  EXPECT_EQ(a->RefCount, 1);
  EXPECT_EQ(a->Values.Color, 0xFF);
  EXPECT_EQ(b->Values.Color, 0xFF0000);
  EXPECT_EQ(list.Count(), 2);

  list.Restyle(a, blue);  // the only user moves to the existing style
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->RefCount, 2);
  EXPECT_EQ(list.Count(), 1);

  TDecorateValues green = blue;
  green.Color = 0xFF00;
  // Release brings the shared count back to 1, so the next Restyle sees a single user.
  list.Release(b);
  list.Restyle(a, green);  // one user left: edited in place
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetStyle(0), a);
  EXPECT_EQ(a->Values.Color, 0xFF00);
  list.Release(a);
  EXPECT_EQ(list.Count(), 0);
}

// Each lambda changes one field of a copy of base, and FindIdentical must then miss s, while the
// unchanged copy must find it; setting Border or Shadow to 0 must also be told apart from base.
TEST_F(Decorates, EveryFieldTakesPartInIdentity) {
  TDecorateValues base;
  TDecorate* s = list.FindOrAdd(base);
  auto differs = [&](auto change) {
    TDecorateValues v = base;
    change(v);
    return list.FindIdentical(v) != s;
  };
  EXPECT_TRUE(differs([](TDecorateValues& v) { v.BorderColor = 1; }));
  EXPECT_TRUE(differs([](TDecorateValues& v) { v.ShadowColor = 1; }));
  EXPECT_TRUE(differs([](TDecorateValues& v) { v.FontSize = 1; }));
  EXPECT_TRUE(differs([](TDecorateValues& v) { v.FontStyle = 1; }));
  EXPECT_TRUE(differs([](TDecorateValues& v) { v.FontName = "a"; }));
  EXPECT_TRUE(differs([](TDecorateValues& v) { v.Option = 1; }));
  EXPECT_TRUE(differs([](TDecorateValues& v) { v.Ruby = "a"; }));
  EXPECT_TRUE(differs([](TDecorateValues& v) { v.Border = 0; }));
  EXPECT_TRUE(differs([](TDecorateValues& v) { v.Shadow = 0; }));
  EXPECT_FALSE(differs([](TDecorateValues&) {}));
}

TEST_F(Decorates, MeasureInSquareCells) {
  // Border counts on both sides of each axis and shadow on one side. Engine border 2 and shadow 1
  // give 12 + 2 x 2 + 1 = 17, and explicit 1 and 3 give 12 + 2 + 3 = 17. An explicit 0 turns
  // either off even when the engine has a default. Italic widens 12 to 14, and a non-empty ruby
  // adds 6 to the height.
  struct Case {
    uint8_t style;
    std::string ruby;
    int32_t border, shadow;
    int32_t engineBorder, engineShadow;
    int32_t w, h;
  } cases[] = {
      {0, "", -1, -1, 0, 0, 12, 12},
      {kFsItalic, "", -1, -1, 0, 0, 14, 12},
      {kFsItalic, "\x82\xa9", -1, -1, 0, 0, 14, 18},
      {0, "", -1, -1, 2, 1, 12 + 4 + 1, 12 + 4 + 1},  // the engine's defaults
      {0, "", 0, 0, 2, 1, 12, 12},                    // 0 is none
      {0, "", 1, 3, 2, 1, 12 + 2 + 3, 12 + 2 + 3},
  };
  for (const Case& c : cases) {
    engine.Border = c.engineBorder;
    engine.Shadow = c.engineShadow;
    TDecorateValues v;
    v.FontStyle = c.style;
    v.Ruby = c.ruby;
    v.Border = c.border;
    v.Shadow = c.shadow;
    TDecorate* s = list.FindOrAdd(v);
    int32_t w = 0, h = 0;
    list.Measure(s, 'A', w, h, false);
    EXPECT_EQ(w, c.w) << int(c.style) << c.ruby << c.border;
    EXPECT_EQ(h, c.h) << int(c.style) << c.ruby << c.border;
    // Each case releases its style so no style is carried into the next case.
    list.Release(s);
  }
}

// A proportional face must give 'i' a smaller width than 'm' at the style's height, and GetLogFont
// reports the font of the style measured last.
TEST_F(Decorates, ProportionalMeasureAndTheFontOfAStyle) {
  engine.FontChangeabled = false;
  TDecorateValues v;
  v.FontName = test::kMsPGothic;
  v.FontSize = 20;
  TDecorate* s = list.FindOrAdd(v);
  int32_t wi, wm, h;
  list.Measure(s, 'i', wi, h, false);
  list.Measure(s, 'm', wm, h, false);
  EXPECT_LT(wi, wm);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(std::string(list.GetLogFont().lfFaceName), test::kMsPGothic);
  EXPECT_EQ(list.GetLogFont().lfHeight, 20);

  // An unknown face falls back to kMsGothic in the font BuildLogFont makes. With no FontSize set,
  // the height comes out 12, bold becomes weight 700, and underline is expected set.
  TDecorateValues missing;
  missing.FontName = "No Such Face 0123";
  missing.FontStyle = kFsBold;
  TGlyphContext dc;
  list.BuildLogFont(list.FindOrAdd(missing), dc, true);
  EXPECT_EQ(std::string(list.GetLogFont().lfFaceName), test::kMsGothic);
  EXPECT_EQ(list.GetLogFont().lfWeight, 700);
  EXPECT_EQ(list.GetLogFont().lfUnderline, 1);
  EXPECT_EQ(list.GetLogFont().lfHeight, 12);
  // With no style, GetFontName follows engine.FontName, as the switch to "E" shows.
  EXPECT_EQ(list.GetFontName(nullptr), test::kMsGothic);
  engine.FontName = "E";
  EXPECT_EQ(list.GetFontName(nullptr), "E");
}

}  // namespace
}  // namespace vesk
