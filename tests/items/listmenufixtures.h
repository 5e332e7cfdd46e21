// A picture request with a scene whose key tables the tests can set, and
// helpers that make list boxes (menus, the only list box the factory makes)
// and the pictures of their frame, scroll bar and check marks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/streamfields.h"
#include "items/controlrecord.h"
#include "items/menu.h"
#include "items/picturefixtures.h"
#include "platform/streams.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "support/items_helpers.h"

namespace vesk::test {

struct ListRequest : PictureRequest {
  explicit ListRequest(const std::string& tag, int32_t w = 200, int32_t h = 160) : PictureRequest(tag) {
    auto s = NewObject<TKeyScene>();
    keys = s.get();
    scene = std::move(s);
    scene->SetWidth(w);
    scene->SetHeight(h);
    scene->GetBase(0)->SetColor(0);
    GlobalScene = scene.get();
  }

  // "item0", "item1", ... one per line.
  static std::string Items(int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += "item" + std::to_string(i) + "\r\n";
    return s;
  }

  TVeskMenu* NewList(int32_t items, int32_t rows) {
    auto* m = dynamic_cast<TVeskMenu*>(CreateItem(scene.get(), kind::Menu));
    m->SetParent(scene->GetBase(0));
    m->SetText(Items(items));
    m->SetVisibleRows(rows);
    m->SetAlpha(255);
    return m;
  }

  // One row (or, stacked, one column) of cells of w x h pixels, cell k
  // filled with grey level levels[k] (grey, so the channel order does not
  // matter).
  void WriteCells(const std::string& name, const std::vector<uint8_t>& levels, int32_t w, int32_t h,
                  bool stacked = false) {
    const auto n = static_cast<int32_t>(levels.size());
    const int32_t width = stacked ? w : w * n, height = stacked ? h * n : h;
    std::vector<uint8_t> rows = SolidRows(width, height, 24, 0);
    for (int32_t k = 0; k < n; ++k)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          PutPixel(rows, width, 24, stacked ? x : k * w + x, stacked ? k * h + y : y,
                   levels[static_cast<size_t>(k)] * 0x010101u);
    QuibFileSpec spec;
    QuibFrameSpec f;
    f.width = width;
    f.height = height;
    f.bitCount = 24;
    QuibLayerSpec layer;
    layer.pixels = rows;
    f.layers.push_back(layer);
    spec.frames.push_back(f);
    WriteFile(dir + "/" + name, test::WriteQuib(spec));
  }

  int32_t Grey(uint8_t level) { return Px(level * 0x010101); }

  TTimerList& Events() { return scene->GetEvents(); }
  std::vector<int32_t> Codes() {
    std::vector<int32_t> c;
    for (int32_t i = 0; i < Events().Count(); ++i) c.push_back(Events().GetEvent(i)->EventCode);
    return c;
  }
  void Point(int32_t x, int32_t y) { scene->GetBase(0)->SetPointerPos(TPoint{x, y}); }

  TKeyScene* keys;
};

// The list box's part of a record in the form of a version: the label
// lists in their default style, then the fields.
struct ListRecordFields {
  std::string text = "a\r\nb\r\nc";
  int32_t visibleRows = 2;
  int32_t topIndex = 0;
  std::string checks = std::string("\x01\x00\x01", 3);
  std::string onIdle = "idle", onMapIn = "in", onMapOut = "out";
};

inline void WriteListRecord(TStream& m, int32_t version, const ListRecordFields& f) {
  WriteControlRecord(m, version, "list");
  for (int list = 0; list < 2; ++list) {
    WriteStreamInteger(m, 3);    // grey mode
    WriteStreamInteger(m, 0);    // border
    WriteStreamInteger(m, 255);  // alpha
    WriteStreamInteger(m, 12);   // size
    WriteStreamString(m, "Face");
    WriteStreamInteger(m, 0xFFFFFF);
    WriteStreamInteger(m, 0);
    WriteStreamByte(m, 0);
    const std::string reserved(212, '\0');
    m.WriteBuffer(reserved.data(), reserved.size());
    if (version >= 122) {
      WriteStreamInteger(m, 0);
      WriteStreamInteger(m, 0);
    }
  }
  WriteStreamString(m, f.text);
  for (int32_t v : {0, 255, 0, 0, 0, -1, f.visibleRows}) WriteStreamInteger(m, v);
  for (int i = 0; i < 9; ++i) {
    WriteStreamString(m, "");
    WriteStreamByte(m, 0);
    WriteStreamByte(m, 0);
  }
  WriteStreamString(m, "");
  WriteStreamString(m, "");
  WriteStreamInteger(m, f.topIndex);
  if (version < 104) WriteStreamByte(m, 0xEE);
  WriteStreamByte(m, 1);  // centred
  m.WriteBuffer(f.checks.data(), f.checks.size());
  WriteStreamString(m, "sel");
  WriteStreamByte(m, 0);
  WriteStreamInteger(m, 1);
  WriteStreamInteger(m, 0);
  if (version >= 131) WriteStreamString(m, f.onIdle);
  if (version >= 134) {
    WriteStreamString(m, f.onMapIn);
    WriteStreamString(m, f.onMapOut);
  }
}

}  // namespace vesk::test
