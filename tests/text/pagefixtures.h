// Builds pages of glyphs the way a markup reader would: glyphs measured and
// placed left to right on lines, lines stacked with the engine's line space.
#pragma once

#include <algorithm>
#include <string>

#include "base/jconvert.h"
#include "text/kwwords.h"
#include "text/wdglyphs.h"

namespace vesk::test {

class PageBuilder {
 public:
  PageBuilder(TKwWord& engine, TWdPage& page) : e_(engine), page_(page) { NewLine(); }

  TWdChar* Char(uint16_t code) {
    auto* c = e_.NewGlyph<TWdChar>();
    c->CharCode = code;
    c->Measure();
    return Place(c);
  }
  // Each character of a Shift_JIS text, optionally linked.
  TWdChar* Text(const std::string& sjis, const std::string& link = {}) {
    TWdChar* last = nullptr;
    for (uint16_t code : MbCharCodes(sjis)) {
      auto* c = e_.NewGlyph<TWdChar>();
      c->CharCode = code;
      c->Link = link;
      c->Measure();
      last = Place(c);
    }
    return last;
  }
  TWdOpeEvent* Event(const std::string& text, bool stop = false) {
    auto* ev = e_.NewGlyph<TWdOpeEvent>();
    ev->EventText = text;
    ev->StopFlag = stop ? 1 : 0;
    return Place(ev);
  }
  TWdImg* Img(const std::string& source, int32_t w, int32_t h) {
    auto* i = e_.NewGlyph<TWdImg>();
    i->Source = source;
    i->Width = w;
    i->Height = h;
    return Place(i);
  }
  TWdOpeReturn* Return() {
    auto* r = Place(e_.NewGlyph<TWdOpeReturn>());
    NewLine();
    return r;
  }
  template <class T>
  T* Place(T* g) {
    line_->Add(g);
    g->SetBounds(x_, 0, g->Width, g->Height);
    x_ += g->GetWidth();
    line_->Width = x_;
    line_->Height = std::max(line_->Height, g->GetHeight());
    return g;
  }
  TWdContainer* Line() const { return line_; }

 private:
  void NewLine() {
    int32_t y = line_ ? line_->Top + line_->Height + e_.LineSpace : 0;
    line_ = page_.AddLine();
    line_->SetBounds(0, y, 0, 0);
    x_ = 0;
  }

  TKwWord& e_;
  TWdPage& page_;
  TWdContainer* line_ = nullptr;
  int32_t x_ = 0;
};

}  // namespace vesk::test
