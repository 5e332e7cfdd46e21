// Glyph records one after another, each a kind byte and the record, read
// into an engine holding three styles; the first byte picks the film
// version and the engine's style base. A damaged record must end in a read
// error; every glyph that loads must save to a record that reads back to
// the same bytes, and the page of them must measure, reveal and draw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "text/kwwords.h"

using namespace vesk;

namespace {

constexpr int32_t kNewestForm = 144;

std::string Saved(TWdGlyph& g) {
  TMemoryStream m;
  g.SaveToStream(m);
  std::string s(static_cast<size_t>(m.GetSize()), '\0');
  m.SetPosition(0);
  if (!s.empty()) m.ReadBuffer(s.data(), s.size());
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t version = 100 + data[0] % 48;
  TMemoryStream s;
  s.WriteBuffer(data + 1, size - 1);
  s.SetPosition(0);
  TKwWord e;
  e.EventsEnabled = 1;
  e.FadeTime = 0;
  e.ViewWidth = 96;
  e.ViewHeight = 48;
  for (TColor c : {0x0000FF, 0x00FF00}) e.NewGlyph<TWdChar>()->SetColor(c);
  e.NewGlyph<TWdChar>();  // three styles: two coloured, one default
  e.StyleBase = (data[0] >> 6) & 1;
  TWdPage page(e);
  TWdContainer* line = page.AddLine();
  int32_t x = 0;
  while (s.GetPosition() < s.GetSize() && e.GetGlyphCount() < 64) {
    uint8_t kind = 0;
    s.ReadBuffer(&kind, 1);
    TWdGlyph* g = NewGlyphOfKind(e, kind);
    if (!g) break;
    try {
      g->LoadFromStream(s, version);
    } catch (const EReadError&) {
      break;
    }
    const std::string once = Saved(*g);
    TWdGlyph* back = NewGlyphOfKind(e, kind);
    TMemoryStream m;
    m.WriteBuffer(once.data(), once.size());
    m.SetPosition(0);
    // Saves write the style's own index; the base is for reading a page
    // into an engine that already holds styles.
    const int32_t base = e.StyleBase;
    e.StyleBase = 0;
    back->LoadFromStream(m, kNewestForm);
    e.StyleBase = base;
    if (Saved(*back) != once || m.GetPosition() != m.GetSize()) abort();
    e.DeleteGlyph(e.IndexOfGlyph(back));
    g->Measure();
    line->Add(g);
    g->SetBounds(x, 0, g->GetWidth() % 64, g->GetHeight() % 64);
    x += g->GetWidth();
  }
  TDIBX target;
  target.SetSize(96, 48, data[0] & 1 ? 16 : 32);
  e.Target = &target;
  e.OriginX = -4;
  e.OriginY = 3;
  e.Command = [](const std::string&) {};
  try {
    page.Render(false);
    page.ResetReveal();
    std::string text;
    bool done = false;
    for (int i = 0; i < 4; ++i) page.TypewriterStep(text, done);
    page.HoverAt(10, 10);
    page.Draw();
  } catch (const Exception&) {
    // The face fallback can be missing on a machine without the default face.
  }
  return 0;
}
