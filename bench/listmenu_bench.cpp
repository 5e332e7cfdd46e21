// A menu of 1,000 entries (Japanese and ASCII, as film menus carry) showing
// 30 rows on a 32-bit scene: a full layout and draw (every label measured,
// the 30 shown rendered), and scrolling one row per tick (tick and draw;
// the rows already shown come from the label cache, one new row is
// rendered). Beside them the floor: a memcpy of the menu's pixels.
// Rates are in the "ticks/s" counter.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/dibx.h"
#include "items/menu.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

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

std::string Entries() {
  static const char* const kinds[] = {"セーブデータを開く", "Chapter 設定", "音量の調整", "Back to title",
                                      "ギャラリー 一覧", "既読スキップ"};
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += std::to_string(i + 1) + ". " + kinds[i % 6] + (i % 7 == 0 ? " (new)" : "") + "\n";
  return ToSjis(text);
}

struct MenuScene {
  MenuScene() {
    scene->SetWidth(320);
    scene->SetHeight(480);
    scene->GetBase(0)->SetColor(0x202020);
    menu = dynamic_cast<TVeskMenu*>(CreateItem(scene.get(), kind::Menu));
    menu->SetParent(scene->GetBase(0));
    menu->SetText(Entries());
    menu->SetVisibleRows(30);
    menu->SetLineSpace(2);
    menu->SetColCount(4);
    menu->SetRowCount(2);
    menu->SetColor(0x402010);
    menu->SetBorderWidth(1);
    menu->SetBorderColor(0xFFFFFF);
    menu->SetHoverFillColor(0x808000);
    menu->SetAntiAlias(true);
    menu->SetAlpha(255);
    menu->SetHoverIndex(5);
    menu->SetOpenState(0);
  }
  std::unique_ptr<TVeskBaseList> scene = NewObject<TVeskBaseList>();
  TVeskMenu* menu;
};

void Rate(benchmark::State& state) {
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MenuLayoutAndDraw(benchmark::State& state) {
  MenuScene s;
  for (auto _ : state) {
    s.menu->Layout();
    s.scene->Draw();
    benchmark::ClobberMemory();
  }
  Rate(state);
}
BENCHMARK(BM_MenuLayoutAndDraw)->Unit(benchmark::kMillisecond);

void BM_MenuScrollOneRowPerTick(benchmark::State& state) {
  MenuScene s;
  s.scene->Draw();
  int32_t top = 0;
  for (auto _ : state) {
    top = top >= 970 ? 0 : top + 1;
    s.menu->SetTopIndex(top);
    s.menu->Tick();
    s.scene->Draw();
    benchmark::ClobberMemory();
  }
  Rate(state);
}
BENCHMARK(BM_MenuScrollOneRowPerTick)->Unit(benchmark::kMicrosecond);

// The floor: the menu's pixels copied once.
void BM_MemcpyMenuPixels(benchmark::State& state) {
  MenuScene s;
  const size_t bytes = static_cast<size_t>(s.menu->GetWidth()) * static_cast<size_t>(s.menu->GetHeight()) * 4;
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  Rate(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyMenuPixels)->Unit(benchmark::kMicrosecond);

}  // namespace
