// A scene holding a preview menu, an edit, a memo and a glyph-image label,
// saved and read back from its record, drawn onto its 32-bit surface: the
// same pixels in every build.
#include <gtest/gtest.h>

#include <string>

#include "imaging/dibx.h"
#include "items/cglabel.h"
#include "items/edit.h"
#include "items/imagelist.h"
#include "items/memo.h"
#include "items/picturefixtures.h"
#include "items/prevmenu.h"
#include "platform/nativeedit.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"
#include "support/quibwriter.h"

namespace vesk {
namespace {

using test::PictureRequest;

template <class T>
T* Add(TVeskBaseList& scene, uint8_t kind, TRect r) {
  auto* item = dynamic_cast<T*>(CreateItem(&scene, kind));
  item->SetParent(scene.GetBase(0));
  item->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  item->SetVisible(true);
  return item;
}

TEST(RecordScene, ItemsLoadedFromTheirRecordsDraw) {
  PictureRequest r("recordscene");
  // Two 2 x 2 cells: white, then red.
  test::QuibFileSpec spec;
  test::QuibFrameSpec frame;
  frame.width = 4;
  frame.height = 2;
  test::QuibLayerSpec layer;
  layer.pixels = test::SolidRows(4, 2, 24, 0xFFFFFF);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 2; x < 4; ++x) test::PutPixel(layer.pixels, 4, 24, x, y, 0xFF0000);
  frame.layers.push_back(layer);
  spec.frames.push_back(frame);
  test::WriteFile(r.dir + "/cells.qib", test::WriteQuib(spec));
  test::WriteFile(r.dir + "/menu.pvm", "no entries are ever read");

  {
    TVeskBaseList& s = *r.scene;
    auto* menu = Add<TVeskPrevMenu>(s, kind::PrevMenu, Bounds(40, 30, 20, 10));
    menu->SetSource("menu.pvm");  // a file the media folder holds: the size stays
    auto* edit = Add<TVeskEdit>(s, kind::Edit, Bounds(2, 2, 20, 10));
    edit->SetColor(0x0000FF);
    edit->SetText("typed");
    auto* memo = Add<TVeskMemo>(s, kind::Memo, Bounds(2, 20, 20, 20));
    memo->SetColor(0x00FF00);
    memo->SetText("one\r\ntwo");
    memo->SetHAlign(2);
    auto* label = Add<TVeskCGLabel>(s, kind::CGLabel, Bounds(30, 2, 1, 1));
    label->SetSource("cells.qib");
    label->SetGlyphWidth(2);
    label->SetGlyphHeight(2);
    label->SetMapText("WR");
    label->SetText("RxW");
    label->SetAlpha(255);
  }
  TMemoryStream record;
  r.scene->SaveToStream(record);
  record.SetPosition(0);
  r.scene->Clear();
  r.scene->LoadFromStream(record, kNewestRecordVersion);
  ASSERT_EQ(record.GetPosition(), record.GetSize());
  ASSERT_EQ(r.scene->GetItemCount(), 4);

  r.scene->Tick();
  r.scene->Draw();
  TCustomDIBX* surface = r.scene->GetSceneSurface();
  ASSERT_EQ(surface->GetBitCount(), 32);
  const int32_t grey = r.Px(0x808080), red = r.Px(0x0000FF), green = r.Px(0x00FF00);
  // The edit and the memo: their colour inside a grey frame.
  EXPECT_EQ(r.Pixel(2, 2), grey);
  EXPECT_EQ(r.Pixel(21, 11), grey);
  EXPECT_EQ(r.Pixel(10, 6), red);
  EXPECT_EQ(r.Pixel(2, 39), grey);
  EXPECT_EQ(r.Pixel(10, 30), green);
  EXPECT_EQ(r.Pixel(22, 6), 0);
  // The label: "R", a gap, "W".
  EXPECT_EQ(r.Pixel(30, 2), r.Px(0x0000FF));
  EXPECT_EQ(r.Pixel(32, 2), 0);
  EXPECT_EQ(r.Pixel(35, 3), r.Px(0xFFFFFF));
  EXPECT_EQ(r.Pixel(36, 2), 0);
  // The menu has no entries and draws nothing of its own.
  for (int32_t y = 30; y < 40; ++y)
    for (int32_t x = 40; x < 60; ++x) ASSERT_EQ(r.Pixel(x, y), 0) << x << "," << y;

  // What the records held came back.
  int found = 0;
  for (TVeskObject* o : r.scene->GetItems()) {
    if (auto* e = dynamic_cast<TVeskEdit*>(o)) {
      EXPECT_EQ(e->GetText(), "typed");
      EXPECT_FALSE(e->GetNativeEdit().HasWindow());
      ++found;
    } else if (auto* m = dynamic_cast<TVeskMemo*>(o)) {
      EXPECT_EQ(m->GetText(), "one\r\ntwo");
      EXPECT_EQ(m->GetHAlign(), 2);
      ++found;
    } else if (auto* l = dynamic_cast<TVeskCGLabel*>(o)) {
      EXPECT_EQ(l->GetWidth(), 6);
      EXPECT_EQ(l->GetImages().Count(), 1);
      ++found;
    } else if (auto* p = dynamic_cast<TVeskPrevMenu*>(o)) {
      EXPECT_EQ(p->GetWidth(), 20);
      ++found;
    }
  }
  EXPECT_EQ(found, 4);
}

}  // namespace
}  // namespace vesk
