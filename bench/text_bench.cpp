// A 200-character Japanese label at size 24 with border 2 and shadow 2,
// rendered by the label cache onto 16- and 32-bit surfaces with the glyph
// cache cold and warm and drawn from the rendered label, beside FreeType
// rendering the same glyphs alone (FT_Load_Char with FT_LOAD_RENDER, the
// floor); and a label of 400 distinct kanji, which thrashes the 256-glyph
// cache on every render. Glyph rates are in the "glyphs/s" counter.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

#include "base/jconvert.h"
#include "imaging/dibx.h"
#include "text/fontpixels.h"
#include "text/kwlabels.h"
#include "text/packfonts.h"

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

// Prose of the kind films show, 200 characters.
const std::string& Prose() {
  static const std::string text = [] {
    std::string s = ToSjis(
        "春の午後、駅前の小さな喫茶店で彼女は窓の外を眺めていた。通りを行き交う人々はそれぞれの用事を抱え、足早に"
        "過ぎていく。テーブルの上には読みかけの文庫本と、すっかり冷めてしまった紅茶が置かれている。約束の時間はとう"
        "に過ぎていたが、不思議と苛立ちは感じなかった。店の奥から聞こえる古いレコードの音色が、静かに心を落ち着かせ"
        "てくれる。やがて扉の鈴が鳴り、見覚えのある笑顔が現れた。「遅くなってごめん」と彼は言い、向かいの椅子に腰を"
        "下ろした。二人はしばらく黙ったまま、同じ景色を見つめていた。");
    return s;
  }();
  return text;
}

// 400 distinct kanji of the first JIS level, in code order.
const std::string& Kanji400() {
  static const std::string text = [] {
    std::string s;
    int n = 0;
    for (int lead = 0x88; lead <= 0x8A && n < 400; ++lead)
      for (int trail = lead == 0x88 ? 0x9F : 0x40; trail <= 0xFC && n < 400; ++trail) {
        if (trail == 0x7F) continue;
        s += static_cast<char>(lead);
        s += static_cast<char>(trail);
        ++n;
      }
    return s;
  }();
  return text;
}

const char kFace[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック

struct LabelRig {
  TPixelFontManager packed;
  std::unique_ptr<TFontPixelManager> fonts = std::make_unique<TFontPixelManager>(&packed);
  std::unique_ptr<TKwLabelList> list;
  TDIBX target;
  explicit LabelRig(int32_t bits, const std::string& text, int32_t border = 2, int32_t shadow = 2) {
    target.SetSize(1024, 64, bits);
    list = std::make_unique<TKwLabelList>(fonts.get());
    list->Target = &target;
    list->FontName = kFace;
    list->SetFontSize(24);
    list->Border = border;
    list->Shadow = shadow;
    list->BorderColor = 0x202020;
    list->ShadowColor = 0x404040;
    list->AddLabel()->SetText(text);
  }
  TKwLabelDIB& Label() { return *list->GetLabel(0); }
};

void SetGlyphRate(benchmark::State& state, size_t glyphs) {
  state.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(glyphs) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A fresh glyph cache for every render: every glyph is rasterised.
void BM_LabelCold(benchmark::State& state) {
  const int32_t bits = static_cast<int32_t>(state.range(0));
  LabelRig rig(bits, Prose());
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<TFontPixelManager>(&rig.packed);
    auto list = std::make_unique<TKwLabelList>(fresh.get());
    list->Target = &rig.target;
    list->FontName = kFace;
    list->SetFontSize(24);
    list->Border = 2;
    list->Shadow = 2;
    list->BorderColor = 0x202020;
    list->ShadowColor = 0x404040;
    list->AddLabel()->SetText(Prose());
    state.ResumeTiming();
    list->Layout();
    list->GetLabel(0)->Render();
    benchmark::DoNotOptimize(list->GetLabel(0)->AlphaSurface.get());
    state.PauseTiming();
    list.reset();
    fresh.reset();
    state.ResumeTiming();
  }
  SetGlyphRate(state, MbCharCodes(Prose()).size());
}
BENCHMARK(BM_LabelCold)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// The glyphs cached: layout and render again.
void BM_LabelWarm(benchmark::State& state) {
  LabelRig rig(static_cast<int32_t>(state.range(0)), Prose());
  rig.list->Layout();
  rig.Label().Render();
  for (auto _ : state) {
    rig.list->Layout();
    rig.list->InvalidateAll();
    rig.Label().Render();
    benchmark::DoNotOptimize(rig.Label().AlphaSurface.get());
  }
  SetGlyphRate(state, MbCharCodes(Prose()).size());
}
BENCHMARK(BM_LabelWarm)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// The rendered label drawn onto its target, as items draw it every frame.
void BM_LabelCachedDraw(benchmark::State& state) {
  LabelRig rig(static_cast<int32_t>(state.range(0)), Prose());
  rig.list->Layout();
  rig.Label().Draw(0, 0);
  for (auto _ : state) rig.Label().Draw(0, 0);
  SetGlyphRate(state, MbCharCodes(Prose()).size());
}
BENCHMARK(BM_LabelCachedDraw)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// 400 distinct kanji: the 256-glyph cache misses on every glyph.
void BM_Label400Kanji(benchmark::State& state) {
  LabelRig rig(static_cast<int32_t>(state.range(0)), Kanji400(), 0, 0);
  rig.target.SetSize(8192, 32, static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    rig.list->Layout();
    rig.list->InvalidateAll();
    rig.Label().Render();
  }
  SetGlyphRate(state, 2 * 400);  // layout and render each ask for every glyph
}
BENCHMARK(BM_Label400Kanji)->Arg(32)->Unit(benchmark::kMillisecond);

// The floor: FreeType rendering the same glyphs of the same face and size.
void BM_FreeTypeFloor(benchmark::State& state) {
  FcInit();
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  FcChar8* file = nullptr;
  FcPatternGetString(m, FC_FILE, 0, &file);
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  if (!file || FT_New_Face(lib, reinterpret_cast<const char*>(file), 0, &face)) {
    state.SkipWithError("no IPAGothic");
    return;
  }
  FcPatternDestroy(m);
  FcPatternDestroy(p);
  FT_Set_Pixel_Sizes(face, 0, 22);  // the em of a 24-pixel cell
  std::vector<FT_ULong> chars;
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  for (uint16_t code : MbCharCodes(Prose())) {
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    char* src = code > 0xFF ? in : in + 1;
    size_t inLeft = code > 0xFF ? 2 : 1;
    uint32_t u = 0;
    char* dst = reinterpret_cast<char*>(&u);
    size_t outLeft = 4;
    iconv(cd, &src, &inLeft, &dst, &outLeft);
    chars.push_back(u);
  }
  iconv_close(cd);
  for (auto _ : state)
    for (FT_ULong c : chars) {
      FT_Load_Char(face, c, FT_LOAD_RENDER);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  SetGlyphRate(state, chars.size());
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
