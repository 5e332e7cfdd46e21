// A message page of 400 glyphs of Japanese prose (20 lines of 20 at size
// 12, one line linked) rendered once and revealed by typewriter steps to
// the end, one glyph a tick, the page drawn onto a 32-bit target after
// every step; beside the same 400 glyphs drawn once through the font pixel
// manager alone (GetGlyph, TFontPixel.Draw into a colour and an alpha
// surface, then the text colour painted through the alpha surface). The
// "glyphs/s" counters count drawn glyphs; "steps/s" the reveal's steps.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

#include "base/jconvert.h"
#include "imaging/dibx.h"
#include "text/fontpixels.h"
#include "text/kwwords.h"
#include "text/packfonts.h"
#include "text/pagefixtures.h"

namespace {

using namespace vesk;

std::string ToSjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* dst = out.data();
  iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// 400 characters of prose.
std::vector<uint16_t> Prose400() {
  std::vector<uint16_t> codes = MbCharCodes(ToSjis(
      "春の午後、駅前の小さな喫茶店で彼女は窓の外を眺めていた。通りを行き交う人々はそれぞれの用事を抱え、足早に"
      "過ぎていく。テーブルの上には読みかけの文庫本と、すっかり冷めてしまった紅茶が置かれている。約束の時間はとう"
      "に過ぎていたが、不思議と苛立ちは感じなかった。店の奥から聞こえる古いレコードの音色が、静かに心を落ち着かせ"
      "てくれる。やがて扉の鈴が鳴り、見覚えのある笑顔が現れた。「遅くなってごめん」と彼は言い、向かいの椅子に腰を"
      "下ろした。二人はしばらく黙ったまま、同じ景色を見つめていた。"));
  std::vector<uint16_t> out;
  while (out.size() < 400) out.insert(out.end(), codes.begin(), codes.end());
  out.resize(400);
  return out;
}

constexpr int32_t kPerLine = 20;

struct Rig {
  TPixelFontManager packed;
  std::unique_ptr<TFontPixelManager> fonts = std::make_unique<TFontPixelManager>(&packed);
  TDIBX target;
  Rig() {
    target.SetSize(320, 320, 32);
    target.Clear(0x303030);
  }
};

void BM_PageRevealDrawnEachStep(benchmark::State& state) {
  Rig rig;
  TKwWord e(rig.fonts.get());
  e.TextColor = 0xFFFFFF;
  e.FadeTime = 0;
  e.Speed = 256;
  e.ViewWidth = 300;
  e.ViewHeight = 300;
  e.Target = &rig.target;
  e.OriginX = 10;
  e.OriginY = 10;
  TWdPage page(e);
  test::PageBuilder b(e, page);
  std::vector<uint16_t> codes = Prose400();
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0 && i % kPerLine == 0) b.Return();
    TWdChar* c = b.Char(codes[i]);
    c->Param = 16;  // one glyph a tick
    if (i / kPerLine == 5) c->Link = "link";
  }
  int64_t steps = 0, draws = 0;
  for (auto _ : state) {
    page.Render(true);
    page.ResetReveal();
    std::string text;
    bool done = false;
    while (!page.IsRevealDone()) {
      page.TypewriterStep(text, done);
      page.Draw();
      ++steps;
      for (const auto& g : e.Glyphs) draws += g->GetKind() == wdkind::Char && g->GetAlpha() > 0;
    }
    benchmark::DoNotOptimize(rig.target.GetPixel(20, 20));
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageRevealDrawnEachStep)->Unit(benchmark::kMillisecond);

// The floor: the same glyphs drawn once through the font pixel manager.
void BM_FontPixelManagerAlone(benchmark::State& state) {
  Rig rig;
  TFontPixelManager& fonts = *rig.fonts;
  TDIBX color, alpha;
  color.SetSize(240, 240, 32);
  alpha.SetSize(240, 240, 8);
  std::vector<uint16_t> codes = Prose400();
  const char* face = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
  fonts.GrayMode = 3;
  int64_t draws = 0;
  for (auto _ : state) {
    color.Clear(0);
    alpha.Clear(0);
    const int32_t text = color.ColorToPixel(0xFFFFFF);
    for (size_t i = 0; i < codes.size(); ++i) {
      const int32_t x = static_cast<int32_t>(i % kPerLine) * 12, y = static_cast<int32_t>(i / kPerLine) * 12;
      TFontPixel* g = fonts.GetGlyph(codes[i], face, 0, 12);
      TRect bounds;
      g->Draw(color, alpha, Bounds(x, y, 12, 12), 0, 0, true, true, text, 0, 0, bounds);
      rig.target.FillThroughMask(10 + x, 10 + y, &alpha, Bounds(x, y, 12, 12), false, false,
                                 rig.target.ColorToPixel(0xFFFFFF), 255);
      ++draws;
    }
    benchmark::DoNotOptimize(rig.target.GetPixel(20, 20));
  }
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FontPixelManagerAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
