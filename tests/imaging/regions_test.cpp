// Regions: the shapes' pixels, the hit test and box, damaged coordinates,
// and the one-pass cuts against the raster operations they stand for.
#include "imaging/regions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "imaging/dibx.h"

namespace vesk {
namespace {

// Row y of the region inside [0, w) as '#' and '.'.
std::vector<std::string> Picture(const TRegion& g, int32_t w, int32_t h) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < h; ++y) {
    std::string row;
    for (int32_t x = 0; x < w; ++x) row += g.Contains(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(Regions, RectangleEdges) {
  // A region file's (10, 10, 19, 19) is the rectangle (10, 10, 20, 20).
  TRegion g = TRegion::Rectangle(10, 10, 20, 20);
  EXPECT_TRUE(g.Contains(19, 19));
  EXPECT_TRUE(g.Contains(10, 10));
  EXPECT_FALSE(g.Contains(20, 20));
  EXPECT_FALSE(g.Contains(9, 15));
  EXPECT_EQ(g.GetBox(), (TRect{10, 10, 20, 20}));
  EXPECT_EQ(TRegion::Rectangle(20, 20, 10, 10).GetBox(), (TRect{10, 10, 20, 20}));  // put in order
  EXPECT_TRUE(TRegion::Rectangle(5, 5, 5, 9).IsEmpty());
  EXPECT_EQ(TRegion::Rectangle(5, 5, 5, 9).GetBox(), (TRect{}));
}

TEST(Regions, EllipseLeavesOutTheFarRowAndColumn) {
  EXPECT_EQ(Picture(TRegion::Ellipse(0, 0, 5, 5), 5, 5),
            (std::vector<std::string>{".##..", "####.", "####.", ".##..", "....."}));
  EXPECT_EQ(Picture(TRegion::Ellipse(0, 0, 8, 5), 8, 5),
            (std::vector<std::string>{".#####..", "#######.", "#######.", ".#####..", "........"}));
  const TRegion big = TRegion::Ellipse(0, 0, 101, 51);
  EXPECT_EQ(big.GetBox(), (TRect{0, 0, 100, 50}));
  EXPECT_TRUE(big.Contains(50, 25));
  EXPECT_FALSE(big.Contains(0, 0));
  EXPECT_FALSE(big.Contains(99, 49));
  // Symmetric about the centre.
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 100; ++x) ASSERT_EQ(big.Contains(x, y), big.Contains(99 - x, 49 - y)) << x << "," << y;
  // One pixel wide or high is a plain rectangle; none at all is empty.
  EXPECT_EQ(Picture(TRegion::Ellipse(1, 0, 3, 5), 4, 4), (std::vector<std::string>{".#..", ".#..", ".#..", ".#.."}));
  EXPECT_TRUE(TRegion::Ellipse(0, 0, 1, 9).IsEmpty());
}

TEST(Regions, PolygonWindingRule) {
  EXPECT_EQ(TRegion::Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}).GetBox(), (TRect{0, 0, 10, 10}));
  EXPECT_EQ(Picture(TRegion::Polygon({{0, 0}, {4, 0}, {0, 4}}), 5, 5),
            (std::vector<std::string>{"####.", "###..", "##...", "#....", "....."}));
  // A pentagram: the centre is wound twice and stays inside.
  const std::vector<TPoint> star{{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  const TRegion g = TRegion::Polygon(star);
  EXPECT_TRUE(g.Contains(50, 50));
  EXPECT_TRUE(g.Contains(50, 10));
  EXPECT_FALSE(g.Contains(50, 85));
  EXPECT_FALSE(g.Contains(5, 80));
  // Fewer than three points, or no height, make nothing.
  EXPECT_TRUE(TRegion::Polygon({{0, 0}, {10, 10}}).IsEmpty());
  EXPECT_TRUE(TRegion::Polygon({{0, 5}, {10, 5}, {20, 5}}).IsEmpty());
}

TEST(Regions, DamagedCoordinatesStayInTheLimitBox) {
  const TRegion r = TRegion::Rectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  EXPECT_EQ(r.GetBox(), kRegionBox);
  EXPECT_TRUE(r.Contains(0, 0));
  const TRegion e = TRegion::Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  EXPECT_TRUE(e.Contains(0, 0));
  EXPECT_FALSE(e.Contains(-kRegionLimit, -kRegionLimit));
  const TRegion p = TRegion::Polygon({{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX},
                                      {INT32_MIN + 1, INT32_MAX}});
  EXPECT_TRUE(p.Contains(0, 0));
  EXPECT_LE(p.Bands().size(), 2u * kRegionLimit);
  const TRegion thin = TRegion::Polygon({{INT32_MIN, 0}, {INT32_MAX, 1}, {INT32_MAX, 2}});
  EXPECT_LE(thin.GetBox().Bottom, 2);
}

// The raster operations one at a time, as the region's pixels were first
// cut: FillRect 0, PaintRgn white, DSTINVERT, SRCAND with the picture.
void CutByRasterOps(TDIBX& out, TDIBX& picture, const TRegion& g, bool invert) {
  out.SetSize(picture.GetWidth(), picture.GetHeight(), picture.GetBitCount());
  out.FillRect(out.GetBoundsRect(), 0);
  PaintRegion(out, g, static_cast<uint32_t>(out.ColorToPixel(0xFFFFFF)));
  if (invert) InvertPixels(out);
  AndPixels(out, picture);
}

TEST(Regions, CutsMatchTheRasterOperations) {
  const TRegion g = TRegion::Polygon({{3, -2}, {30, 8}, {12, 25}, {-4, 14}});
  for (int32_t bits : {8, 15, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    TDIBX picture;
    picture.SetSize(27, 19, bits);
    for (int32_t y = 0; y < 19; ++y)
      for (int32_t x = 0; x < 27; ++x) picture.SetPixel(x, y, static_cast<int32_t>((x * 2654435761u) ^ (y * 40503u)));
    for (bool hover : {false, true}) {
      TDIBX expected, cut;
      CutByRasterOps(expected, picture, g, !hover);
      const uint32_t white = static_cast<uint32_t>(picture.ColorToPixel(0xFFFFFF));
      if (hover)
        CutRegionIn(cut, picture, g, white);
      else
        CutRegionOut(cut, picture, g, ~white);
      for (int32_t y = 0; y < 19; ++y)
        for (int32_t x = 0; x < 27; ++x)
          ASSERT_EQ(cut.GetPixel(x, y), expected.GetPixel(x, y)) << hover << " " << x << "," << y;
    }
  }
}

// Drawing through the region on the way equals drawing the cut copy: opaque
// for the normal picture, with the colour key 0 for the hover picture.
TEST(Regions, BlitThroughTheRegionEqualsTheCutCopyDrawn) {
  const TRegion g = TRegion::Ellipse(-3, 2, 30, 22);
  TDIBX picture;
  picture.SetSize(27, 19, 32);
  for (int32_t y = 0; y < 19; ++y)
    for (int32_t x = 0; x < 27; ++x) picture.SetPixel(x, y, (x + y) % 5 == 0 ? 0 : static_cast<int32_t>(x * 0x10203u + y * 0x30001u));
  const uint32_t white = static_cast<uint32_t>(picture.ColorToPixel(0xFFFFFF));
  for (bool hover : {false, true}) {
    SCOPED_TRACE(hover);
    picture.ColorKey = hover ? 0 : -1;
    TDIBX cut, a, b;
    if (hover)
      CutRegionIn(cut, picture, g, white);
    else
      CutRegionOut(cut, picture, g, ~white);
    for (TDIBX* c : {&a, &b}) {
      c->SetSize(40, 30, 32);
      c->Clear(0x445566);
      c->SetClipRect(TRect{6, 3, 36, 17});
    }
    a.Draw(5, -2, &cut, cut.GetBoundsRect(), hover, false, false);
    if (!hover) b.Draw(5, -2, &picture, picture.GetBoundsRect(), false, false, false);
    BlitRegionPixels(b, 5, -2, picture, g, hover ? white : ~white, hover);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
  }
}

// The spans are plain integer work: every build (native, i686, x86-64
// Windows) gives these very shapes.
TEST(Regions, SameSpansInEveryBuild) {
  std::vector<TPoint> star;
  for (int i = 0; i < 200; ++i) {
    // Integer vertices on two radii, rounded by table-free integer steps.
    const int32_t r = i % 2 ? 360 : 250 + (i * 37) % 41;
    const int32_t q = i % 50, quadrant = i / 50;
    const int32_t a = q * 360 / 50, b = (50 - q) * 360 / 50;  // a crude cosine / sine pair
    const int32_t cx = quadrant == 0 ? b : quadrant == 1 ? -a : quadrant == 2 ? -b : a;
    const int32_t cy = quadrant == 0 ? a : quadrant == 1 ? b : quadrant == 2 ? -a : -b;
    star.push_back({512 + cx * r / 360, 384 + cy * r / 360});
  }
  uint64_t hash = 1469598103934665603u;
  auto mix = [&](int64_t v) { hash = (hash ^ static_cast<uint64_t>(v)) * 1099511628211u; };
  for (const TRegion& g : {TRegion::Polygon(star), TRegion::Ellipse(40, 20, 1001, 751), TRegion::Ellipse(-7, 3, 400, 34)})
    for (const TRegion::TBand& b : g.Bands()) {
      mix(b.Top);
      mix(b.Bottom);
      for (uint32_t i = b.First; i < b.First + b.Count; ++i) {
        mix(g.Spans()[i].Left);
        mix(g.Spans()[i].Right);
      }
    }
  EXPECT_EQ(hash, 13513609127414892280u);
}

}  // namespace
}  // namespace vesk
