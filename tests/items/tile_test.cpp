#include "items/tile.h"

#include <gtest/gtest.h>

#include <climits>

#include "items/blurtile.h"
#include "items/picturefixtures.h"
#include "scene/itemfactory.h"

namespace vesk {
namespace {

// A tile item over (8, 8, 48, 8) on a green base, showing an 8 x 4 picture
// whose first column is white and the rest red.
struct TileScene {
  test::PictureRequest r{"tile_draw"};
  TVeskTile* tile = nullptr;
  TDIBX picture;

  TileScene() {
    r.scene->GetBase(0)->SetColor(0x00FF00);
    picture.SetSize(8, 4, 32);
    picture.Clear(picture.ColorToPixel(0x0000FF));
    picture.FillRect(TRect{0, 0, 1, 4}, picture.ColorToPixel(0xFFFFFF));
    tile = dynamic_cast<TVeskTile*>(CreateItem(r.scene.get(), kind::Tile));
    tile->SetParent(r.scene->GetBase(0));
    tile->SetSurface(&picture);
    tile->SetBounds(8, 8, 48, 8);
  }
  ~TileScene() { tile->SetSurface(nullptr); }
  // What the first row of the tile shows: W white, R red, G green.
  std::string Row() {
    r.scene->GetBase(0)->Invalidate();
    r.scene->Draw();
    std::string s;
    for (int32_t x = 8; x < 56; ++x) {
      const int32_t p = r.Pixel(x, 8);
      s += p == r.Px(0xFFFFFF) ? 'W' : p == r.Px(0x0000FF) ? 'R' : p == r.Px(0x00FF00) ? 'G' : '?';
    }
    return s;
  }
};

TEST(Tile, FactoryAndFixedBehaviour) {
  TileScene s;
  EXPECT_EQ(s.tile->GetCompoType(), kind::Tile);
  EXPECT_TRUE(s.tile->GetRepeat());
  EXPECT_FALSE(s.tile->HasNoMotion());
  s.tile->SetWidth(100);
  EXPECT_EQ(s.tile->GetFloatZoomX(), 1.0L);  // frame changes never resize a tile
}

TEST(Tile, DistancesSpaceTheCopies) {
  struct Case {
    int32_t distance;
    const char* row;
  } cases[] = {
      {2, "WRRRRRRRWRRRRRRRWRRRRRRRWRRRRRRRWRRRRRRRWRRRRRRR"},  // below half the width: edge to edge
      {6, "WRRRRRWRRRRRWRRRRRWRRRRRWRRRRRWRRRRRWRRRRRWRRRRR"},  // copies overlap
      {12, "WRRRRRRRGGGGWRRRRRRRGGGGWRRRRRRRGGGGWRRRRRRRGGGG"},  // gaps
  };
  for (const Case& c : cases) {
    TileScene s;
    s.tile->SetDistanceX(c.distance);
    s.picture.RectList = {TRect{0, 0, 8, 4}};
    EXPECT_EQ(s.Row(), c.row) << c.distance << " by parts";
    s.picture.RectList.clear();
    EXPECT_EQ(s.Row(), c.row) << c.distance << " whole";
  }
}

TEST(Tile, NegativeScrollStartsInsideTheStep) {
  TileScene s;
  s.picture.RectList = {TRect{0, 0, 8, 4}};
  s.tile->SetDistanceX(12);
  s.tile->SetScrollX(-3);  // phase 9: the copies shift right by 3
  EXPECT_EQ(s.Row().substr(0, 16), "GGGWRRRRRRRGGGGW");
  for (int32_t scroll : {INT32_MIN, INT32_MIN + 1, -1, INT32_MAX}) {
    s.tile->SetScrollX(scroll);
    s.tile->SetScrollY(scroll);
    s.Row();
    s.picture.RectList = {TRect{-4, -4, 20, 20}};  // parts beyond the picture are cut to it
    s.Row();
    s.picture.RectList.clear();
    s.Row();
    s.picture.RectList = {TRect{0, 0, 8, 4}};
  }
}

TEST(Tile, ZeroZoomDrawsNothing) {
  TileScene s;
  s.tile->SetFloatZoomX(0.0L);
  EXPECT_EQ(s.Row(), std::string(48, 'G'));
}

TEST(Tile, MovingTileLeavesTileCopies) {
  TileScene s;
  s.tile->SetBlurDelay(64);
  s.tile->SetBlurSpan(16);
  s.tile->SetLeft(9);
  s.tile->Tick();
  int copies = 0;
  for (TVeskObject* o : s.r.scene->GetItems()) copies += dynamic_cast<TVeskBlurTile*>(o) != nullptr;
  EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace vesk
