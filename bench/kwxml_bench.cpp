// Parsing a 1 MB XML header of a layered animation image (frames of 8-bit
// layers, each with its colour table text and named layers) into a tree,
// with our reader and with expat building the same tree.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/kwxmls.h"

namespace {

// Frames are appended until the text reaches 1 << 20 = 1,048,576 bytes. Each frame is added whole,
// so the final size is over that mark by less than one frame plus the closing tag.
std::string Header() {
  std::string s = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n";
  s += "<Quib Version=\"200\" Width=\"640\" Height=\"480\" Bpp=\"8\" Count=\"300\" SyncPal=\"1\" CompType=\"0\" "
       "CompLevel=\"9\" BGColor=\"16777215\" BlockWidth=\"32\" BlockHeight=\"32\" NotFillBG=\"1\">\r\n";
  char buf[256];
  // A linear congruential generator with a fixed seed, so the colour text is the same on every
  // run.
  uint32_t seed = 7;
  for (int f = 0; s.size() < (1u << 20); ++f) {
    std::snprintf(buf, sizeof buf, "  <Frame Name=\"\x83\x74\x83\x8C\x81\x5B\x83\x80%d\" TransColor=\"%d\" Delay=\"%d\" Disposal=\"0\">\r\n",
                  f, f % 3 == 0 ? -1 : 255, 33 + f % 4 * 17);
    s += buf;
    s += "    <Layers Count=\"4\" Width=\"640\" Height=\"480\" Bpp=\"8\">\r\n      <RGB>";
    // 256 entries of 6 hex digits give 1,536 characters of text per table.
    for (int i = 0; i < 256; ++i) {
      seed = seed * 1103515245u + 12345u;
      std::snprintf(buf, sizeof buf, "%06X", (seed >> 8) & 0xFFFFFF);
      s += buf;
    }
    s += "</RGB>\r\n";
    for (int l = 0; l < 4; ++l) {
      // Visible is set on layers 0 to 2, TransColor is -1 only on layer 0, Alpha runs 255, 215,
      // 175, 135, and AlphaOn is set only on layer 2. The &amp; makes both parsers decode an
      // entity in every layer.
      std::snprintf(buf, sizeof buf,
                    "      <Layer Visible=\"%d\" TransColor=\"%d\" Alpha=\"%d\" AlphaOn=\"%d\" Name=\"\x94\x77\x8C\x69 &amp; "
                    "\x83\x4C\x83\x83\x83\x89 %d\"/>\r\n",
                    l != 3, l ? 255 : -1, 255 - l * 40, l == 2, l);
      s += buf;
    }
    s += "    </Layers>\r\n  </Frame>\r\n";
  }
  s += "</Quib>\r\n";
  return s;
}

// Built once and shared, so both benchmarks parse identical bytes. The first call comes before the
// timing loop.
const std::string& Text() {
  static const std::string text = Header();
  return text;
}

void BM_KwXml(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    // A fresh document each iteration, so allocation of the tree is timed along with parsing.
    vesk::TKwXml doc;
    doc.LoadFromText(text);
    benchmark::DoNotOptimize(doc.ChildCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_KwXml)->Unit(benchmark::kMillisecond);

// Holds an element's name, its character data joined together, its attributes in document order,
// and the children it owns.
struct Node {
  std::string name, text;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<std::unique_ptr<Node>> children;
};

// root receives the first element. The back of stack is the element currently open, which is the
// parent for the next start tag.
struct Builder {
  Node root;
  std::vector<Node*> stack;
};

// expat passes attributes as alternating name and value pointers ending in null, which is why the
// loop steps by 2.
void Start(void* user, const XML_Char* name, const XML_Char** atts) {
  auto* b = static_cast<Builder*>(user);
  Node* n;
  if (b->stack.empty()) {
    n = &b->root;
  } else {
    b->stack.back()->children.push_back(std::make_unique<Node>());
    n = b->stack.back()->children.back().get();
  }
  n->name = name;
  for (; *atts; atts += 2) n->attrs.emplace_back(atts[0], atts[1]);
  b->stack.push_back(n);
}
void End(void* user, const XML_Char*) { static_cast<Builder*>(user)->stack.pop_back(); }
// expat may split one text run over several calls, so the pieces are appended. Text that arrives
// while no element is open is ignored.
void Chars(void* user, const XML_Char* s, int len) {
  auto* b = static_cast<Builder*>(user);
  if (!b->stack.empty()) b->stack.back()->text.append(s, static_cast<size_t>(len));
}

void BM_Expat(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    // Single-byte text passes through as Latin-1, as our reader keeps it.
    XML_Parser p = XML_ParserCreate("ISO-8859-1");
    Builder b;
    XML_SetUserData(p, &b);
    XML_SetElementHandler(p, Start, End);
    XML_SetCharacterDataHandler(p, Chars);
    // The whole text is given in one final call. On failure, expat's error message is reported
    // through the benchmark state.
    if (XML_Parse(p, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
      state.SkipWithError(XML_ErrorString(XML_GetErrorCode(p)));
    }
    benchmark::DoNotOptimize(b.root.children.size());
    // The parser is freed every iteration, so its creation and teardown are timed along with the
    // parse.
    XML_ParserFree(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);

}  // namespace
