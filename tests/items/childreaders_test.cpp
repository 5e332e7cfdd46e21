// The items that walk their own children read them settled: with a sort of
// the children put off (as a base's are), each sees them in the order the
// sort gives, not in the order they joined.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "items/box.h"
#include "imaging/dibxwave.h"
#include "items/customimage.h"
#include "items/mes.h"
#include "items/padoro.h"
#include "items/picturefixtures.h"
#include "items/prevmenu.h"
#include "items/wave.h"
#include "scene/veskbase.h"

namespace vesk {
namespace {

// An item whose children's sorts wait until they are read.
template <class Item>
class TDeferring : public Item {
 public:
  TDeferring() { this->DefersSort = true; }
};

template <class Item>
Item* NewDeferring(TVeskBaseList* scene) {
  return NewSceneItem<TDeferring<Item>>(scene);
}

// Two overlapping boxes, "b" joining before "a": sorted, "b" is drawn last,
// on top.
struct TwoBoxes {
  TVeskBox* a = nullptr;
  TVeskBox* b = nullptr;
};

TwoBoxes AddBoxes(TVeskBaseList* scene, TVeskControl* parent) {
  TwoBoxes boxes;
  boxes.b = NewSceneItem<TVeskBox>(scene, "b");
  boxes.b->SetParent(parent);
  boxes.b->SetBounds(10, 10, 20, 20);
  boxes.b->SetColor(0x00FF00);
  boxes.a = NewSceneItem<TVeskBox>(scene, "a");
  boxes.a->SetParent(parent);
  boxes.a->SetBounds(0, 0, 40, 30);
  boxes.a->SetColor(0x0000FF);
  return boxes;
}

TEST(ChildReaders, PointerFindsTheTopChildOfTheSettledOrder) {
  const std::vector<std::pair<const char*, std::function<TVeskControl*(TVeskBaseList*)>>> items{
      {"message window", NewDeferring<TVeskMes>},
      {"embedded film", NewDeferring<TVeskPadoro>},
      {"preview menu", NewDeferring<TVeskPrevMenu>},
      {"picture", NewDeferring<TVeskCustomImage>},
  };
  for (const auto& [what, make] : items) {
    test::PictureRequest r("childreaders");
    TVeskControl* item = make(r.scene.get());
    item->SetParent(r.scene->GetBase(0));
    item->SetBounds(0, 0, 60, 40);
    item->SetWidth(60);  // an embedded film keeps its size in its own scene
    item->SetHeight(40);
    const TwoBoxes boxes = AddBoxes(r.scene.get(), item);
    EXPECT_EQ(item->ObjectAtPoint(TPoint{15, 15}, 0xFF), boxes.b) << what;
    EXPECT_EQ(item->ObjectAtPoint(TPoint{35, 25}, 0xFF), boxes.a) << what;
  }
}

TEST(ChildReaders, WaveDrawsTheSettledOrder) {
  test::PictureRequest r("childreaders-wave");
  TVeskWave* wave = NewDeferring<TVeskWave>(r.scene.get());
  wave->SetParent(r.scene->GetBase(0));
  wave->SetBounds(0, 0, 64, 48);
  AddBoxes(r.scene.get(), wave);
  r.scene->Tick();
  r.scene->Draw();
  const auto& offsets = wave->WaveSurface()->Offsets;
  for (int32_t y = 12; y < 28; ++y)
    ASSERT_EQ(r.Pixel(20 + offsets[static_cast<size_t>(y)], y), r.Px(0x00FF00)) << y;
}

}  // namespace
}  // namespace vesk
