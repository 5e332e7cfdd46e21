// The list box (through the menu, the only list box the factory makes):
// items from text, top row, hover and selection events, keys, pointer
// input on the rows and the scroll bar, frame geometry, layout, drawing and
// the record's version gates.
#include "items/listbox.h"

#include <gtest/gtest.h>

#include "base/lists.h"
#include "items/imagelist.h"
#include "items/quibcollection.h"
#include "items/listmenufixtures.h"
#include "platform/exceptions.h"
#include "scene/sceneclock.h"
#include "text/kwlabels.h"

namespace vesk {
namespace {

using test::ListRecordFields;
using test::ListRequest;

constexpr int32_t kVkPrior = 33, kVkNext = 34, kVkUp = 38, kVkDown = 40;
const char kFace[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック

std::vector<std::string> Args(const TTimerData* e) {
  std::vector<std::string> a;
  for (int32_t i = 0; i < e->Args.Count(); ++i) a.push_back(e->Args[i]);
  return a;
}

TEST(ListBox, CreatedWithItsDefaults) {
  ListRequest r("list-defaults");
  auto* m = dynamic_cast<TVeskMenu*>(CreateItem(r.scene.get(), kind::Menu));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetCompoType(), kind::Menu);
  EXPECT_EQ(m->GetColor(), -1);
  EXPECT_EQ(m->GetAlpha(), 0);
  EXPECT_EQ(m->GetHoverIndex(), -1);
  EXPECT_EQ(m->GetPressMode(), -1);
  EXPECT_EQ(m->GetIndex(), 0);
  EXPECT_EQ(m->GetFontName(), kFace);
  EXPECT_EQ(m->GetFontHeight(), 12);
  EXPECT_EQ(m->GetFontColor(), 0xFFFFFF);
  EXPECT_EQ(m->GetHoverLabels().FontName, kFace);
  EXPECT_EQ(m->GetHoverLabels().Alpha, 255);
  EXPECT_EQ(m->GetCount(), 0);
  EXPECT_EQ(m->GetItemText(0), "");
  EXPECT_FALSE(m->GetItemChecked(0));
}

TEST(ListBox, ItemsFromTextLoseOuterControlBytes) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  } cases[] = {
      {"\r\nfirst\r\nsecond\r\n", {"first", "second"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\x01\t x\x02", {" x"}},
      {"\x82\xa0\n\x82\xa2\r", {"\x82\xa0", "\x82\xa2"}},
      {"\r\n\r\n", {}},
  };
  ListRequest r("list-text");
  TVeskMenu* m = r.NewList(0, 4);
  for (const Case& c : cases) {
    m->SetText(c.text);
    ASSERT_EQ(m->GetCount(), static_cast<int32_t>(c.items.size())) << c.text;
    EXPECT_EQ(m->GetHoverLabels().Count(), m->GetCount());
    for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(m->GetItemText(static_cast<int32_t>(i)), c.items[i]);
  }
}

TEST(ListBox, NewTextClearsChecksAndTopButKeepsHoverAndSelection) {
  ListRequest r("list-retext");
  TVeskMenu* m = r.NewList(10, 4);
  m->SetItemChecked(1, true);
  m->SetItemChecked(12, true);  // outside: ignored
  EXPECT_TRUE(m->GetItemChecked(1));
  m->SetTopIndex(5);
  m->SetHoverIndex(3);
  EXPECT_EQ(m->GetIndex(), -1);  // a hover move drops the selection
  m->SetIndex(2);
  m->SetText(ListRequest::Items(10));
  EXPECT_FALSE(m->GetItemChecked(1));
  EXPECT_EQ(m->GetTopIndex(), 0);
  EXPECT_EQ(m->GetHoverIndex(), 3);
  EXPECT_EQ(m->GetIndex(), 2);
}

TEST(ListBox, TopIndexStaysWithinTheItems) {
  struct Case {
    int32_t items, rows, asked, top;
  } cases[] = {{10, 4, 9, 6}, {10, 4, 5, 5}, {10, 4, -3, 0}, {3, 4, 2, 0}, {4, 4, 1, 0}};
  ListRequest r("list-top");
  for (const Case& c : cases) {
    TVeskMenu* m = r.NewList(c.items, c.rows);
    m->SetTopIndex(c.asked);
    EXPECT_EQ(m->GetTopIndex(), c.top) << c.items << " " << c.rows << " " << c.asked;
  }
}

TEST(ListBox, KeysMoveTheHoverAndKeepItInView) {
  struct Case {
    int32_t hover, top, key, newHover, newTop;
  } cases[] = {
      {8, 0, kVkNext, 9, 6},  {-1, 0, kVkUp, 9, 6},  {0, 0, kVkUp, 0, 0},    {-1, 0, kVkDown, 0, 0},
      {9, 6, kVkDown, 9, 6},  {9, 6, kVkPrior, 5, 5}, {2, 2, kVkPrior, 0, 0}, {-1, 0, kVkPrior, 9, 6},
      {5, 3, kVkUp, 4, 3},    {6, 3, kVkDown, 7, 4},
  };
  ListRequest r("list-keys");
  for (const Case& c : cases) {
    TVeskMenu* m = r.NewList(10, 4);
    m->SetHoverIndex(c.hover);
    m->SetTopIndex(c.top);
    r.keys->SetKeyRepeated(c.key, true);
    m->TVeskCustomListBox::KeyRepeat();  // a closed menu takes no keys
    r.keys->SetKeyRepeated(c.key, false);
    EXPECT_EQ(m->GetHoverIndex(), c.newHover) << c.hover << " key " << c.key;
    EXPECT_EQ(m->GetTopIndex(), c.newTop) << c.hover << " key " << c.key;
  }
}

TEST(ListBox, DownOnAnEmptyListDoesNothing) {
  ListRequest r("list-emptykeys");
  TVeskMenu* m = r.NewList(0, 4);
  m->SetOnMapIn("in");
  for (int32_t key : {kVkDown, kVkNext, kVkUp, kVkPrior}) {
    r.keys->SetKeyRepeated(key, true);
    m->TVeskCustomListBox::KeyRepeat();
    r.keys->SetKeyRepeated(key, false);
    EXPECT_EQ(m->GetHoverIndex(), -1) << key;
  }
  EXPECT_EQ(r.Events().Count(), 0);
}

TEST(ListBox, HoverMovesPostMapEventsWithTheItem) {
  ListRequest r("list-hover");
  TVeskMenu* m = r.NewList(10, 10);
  m->SetOnMapIn("in");
  m->SetOnMapOut("out");
  m->Layout();
  ASSERT_EQ(m->RowHeight(), 12);
  std::vector<std::pair<int32_t, std::vector<std::string>>> seen;
  auto moveTo = [&](int32_t x, int32_t y) {
    r.Point(x, y);
    m->MouseMove();
    for (int32_t i = 0; i < r.Events().Count(); ++i)
      seen.emplace_back(r.Events().GetEvent(i)->EventCode, Args(r.Events().GetEvent(i)));
    r.Events().Clear();
  };
  moveTo(5, 2 * 12 + 3);
  moveTo(5, 3 * 12 + 3);
  moveTo(m->GetWidth() + 5, 3 * 12 + 3);
  using Seen = std::vector<std::pair<int32_t, std::vector<std::string>>>;
  EXPECT_EQ(seen, (Seen{{evt::OnMapIn, {"item2", "2"}}, {evt::OnMapIn, {"item3", "3"}}, {evt::OnMapOut, {"item3", "3"}}}));
  // A map-in still queued holds the next one back.
  m->SetHoverIndex(1);
  m->SetHoverIndex(2);
  EXPECT_EQ(r.Codes(), std::vector<int32_t>{evt::OnMapIn});
}

TEST(ListBox, AClickEndingOverAnItemSelectsIt) {
  ListRequest r("list-click");
  TVeskMenu* m = r.NewList(10, 10);
  m->SetOnSelect("sel");
  m->Layout();
  r.Point(5, 4 * 12 + 1);
  m->MouseMove();
  m->MouseLeftDown();
  EXPECT_EQ(m->GetPressMode(), 5);
  EXPECT_EQ(r.scene->GetBase(0)->GetButtonFlags() & 4, 4);
  m->MouseLeftUp();
  EXPECT_EQ(m->GetPressMode(), -1);
  EXPECT_EQ(m->GetIndex(), 4);
  ASSERT_EQ(r.Codes(), std::vector<int32_t>{evt::OnSelect});
  EXPECT_EQ(Args(r.Events().GetEvent(0)), (std::vector<std::string>{"item4", "4"}));
}

// Paused, the press only reports itself (event 36) and moving only reports
// the pointer: no press mode, no hover.
TEST(ListBox, PausedTakesNoPointerInputOfItsOwn) {
  ListRequest r("list-paused");
  TVeskMenu* m = r.NewList(10, 10);
  m->Layout();
  m->SetOnLBtnDown("down");
  m->SetOnMouseMove("move");
  m->SetOnMapIn("in");
  m->SetPaused(true);
  r.Point(5, 2 * 12 + 1);
  m->MouseLeftDown();
  EXPECT_EQ(m->GetPressMode(), -1);
  m->MouseMove();
  EXPECT_EQ(m->GetHoverIndex(), -1);
  EXPECT_EQ(r.Codes(), (std::vector<int32_t>{evt::OnLBtnDown, evt::OnMouseMove}));
}

// Frame pieces: the widest of a column sets its width and the narrower ones
// sit against its inner edge.
TEST(ListBox, LeftColumnTakesItsWidestPiece) {
  ListRequest r("list-pieces");
  r.WriteCells("l4.qib", {50}, 4, 3);
  r.WriteCells("l6.qib", {50}, 6, 3);
  r.WriteCells("l8.qib", {50}, 8, 3);
  TVeskMenu* m = r.NewList(2, 2);
  m->SetBorderSource(0, "l4.qib");
  m->SetBorderSource(3, "l6.qib");
  m->SetBorderSource(6, "l8.qib");
  EXPECT_EQ(m->GetBorderSize(0), (TPoint{4, 3}));
  EXPECT_EQ(m->LeftWidth(), 8);
  EXPECT_EQ(m->TopHeight(), 3);
  m->Layout();
  m->SetLeft(20);
  m->SetTop(20);
  const TRect inner = m->InnerRect();
  EXPECT_EQ(m->PieceRect(inner, 0), (TRect{24, 20, 28, 23}));
  EXPECT_EQ(m->PieceRect(inner, 3), (TRect{22, 23, 28, inner.Bottom - 3}));
  EXPECT_EQ(m->PieceRect(inner, 6), (TRect{20, inner.Bottom - 3, 28, inner.Bottom}));
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(24, 20), r.Grey(50));
  EXPECT_EQ(r.Pixel(23, 20), 0);
  EXPECT_EQ(r.Pixel(20, inner.Bottom - 1), r.Grey(50));
  // A name the media files do not hold clears the piece.
  m->SetBorderSource(6, "missing.qib");
  EXPECT_EQ(m->GetBorderSize(6), (TPoint{0, 0}));
  EXPECT_EQ(m->GetBorderPicture(6).Count(), 0);
  EXPECT_EQ(m->LeftWidth(), 6);
}

// Two pieces showing one file: the file stays in use while either shows it.
TEST(ListBox, PiecesSharingAFileHoldItEach) {
  ListRequest r("list-shared");
  r.WriteCells("corner.qib", {50}, 4, 4);
  TVeskMenu* m = r.NewList(2, 2);
  m->SetBorderSource(0, "corner.qib");
  m->SetBorderSource(2, "corner.qib");
  TQuibItem* item = m->GetBorderPicture(2).GetCacheItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetUserCount(), 2);
  m->SetBorderSource(0, "");
  EXPECT_EQ(item->GetUserCount(), 1);
  EXPECT_EQ(r.cache->GetUnusedCount(), 0);
}

TEST(ListBox, CentrePiecesAlignByTheirAlignmentByte) {
  struct Case {
    uint8_t align;
    int32_t picture;
    int64_t rect;
    int32_t offset;
  } cases[] = {{1, 10, 25, -2}, {2, 10, 25, -5}, {1, 30, 20, -5}, {2, 30, 20, -10},
               {0, 10, 25, 0},  {3, 10, 25, 0},  {1, 0, 25, 0},
               // Pieces past 32 bits: the remainder of their true size.
               {1, 4, int64_t{INT32_MAX} + 8, -1}, {2, 4, int64_t{INT32_MAX} + 8, -3}};
  for (const Case& c : cases)
    EXPECT_EQ(TVeskCustomListBox::AlignOffset(c.align, c.picture, c.rect), c.offset)
        << int{c.align} << " " << c.picture << " " << c.rect;
}

// A negative border width grows the inner rectangle: the centre piece of an
// item 2^31 - 1 high then reaches 2^31 + 7 rows, its far edge saturated. Its
// alignment takes that true height: the remainder 3 under a picture of 4
// rows, halved when centred, whole at the far end.
TEST(ListBox, CentrePiecesPast32BitsAlignByTheirTrueHeight) {
  ListRequest r("list-wide");
  r.WriteCells("rows.qib", {10, 20, 30, 40}, 4, 1, true);
  TVeskMenu* m = r.NewList(0, 1);
  m->SetColor(-1);
  m->SetBorderWidth(-8);
  m->SetBorderSource(4, "rows.qib");
  m->Layout();
  m->SetBounds(0, 0, 40, INT32_MAX);
  // The piece runs from row -8: row 8 of it, phase 0, is the scene's row 0.
  const struct {
    uint8_t align;
    uint8_t grey;
  } cases[] = {{0, 10}, {1, 20}, {2, 40}};
  for (const auto& c : cases) {
    m->SetBorderVAlign(4, c.align);
    r.scene->GetBase(0)->AddDirtyRect(Rect(0, 0, 200, 160));
    r.scene->Draw();
    EXPECT_EQ(r.Pixel(10, 0), r.Grey(c.grey)) << int{c.align};
    EXPECT_EQ(r.Pixel(10, 1), r.Grey(static_cast<uint8_t>(c.grey % 40 + 10))) << int{c.align};
  }
}

// Scroll picture cells 8 x 8: up, up pressed, down, down pressed, track,
// track pressed, thumb.
struct ScrollList {
  explicit ScrollList(ListRequest& r, int32_t items = 20, int32_t rows = 5) {
    r.WriteCells("scroll.qib", {40, 60, 80, 100, 120, 140, 160}, 8, 8);
    m = r.NewList(items, rows);
    m->SetScrollSource("scroll.qib");
    m->Layout();
    m->SetLeft(10);
    m->SetTop(10);
    m->SetHeight(124);  // a 100-pixel track
    column = 10 + m->GetWidth() - 8;
  }
  TVeskMenu* m;
  int32_t column;
};

TEST(ListBox, ThumbFollowsTheTopIndexAlongTheTrack) {
  ListRequest r("list-thumb");
  ScrollList s(r);
  EXPECT_EQ(s.m->GetScrollCell(), (TPoint{8, 8}));
  EXPECT_EQ(s.m->ThumbTop(), 18);
  s.m->SetTopIndex(15);
  EXPECT_EQ(s.m->ThumbTop(), 118);
  EXPECT_EQ(s.m->PositionToTopIndex(118 + 4), 15);
  EXPECT_EQ(s.m->PositionToTopIndex(18 + 4), 0);
  EXPECT_EQ(s.m->PositionToTopIndex(-1000), 0);
  EXPECT_EQ(s.m->PositionToTopIndex(68 + 4), 8);  // 7.5 rounds to even
  struct Hit {
    int32_t x, y, thumb, arrow, track;
  } hits[] = {
      {0, 10, 0, -1, 0}, {7, 17, 0, -1, 0},  {0, 126, 0, 1, 0}, {0, 118, 1, 0, 0},
      {0, 60, 0, 0, -1}, {0, 125, 1, 0, 0},  {-1, 10, 0, 0, 0}, {8, 10, 0, 0, 0},
  };
  for (const Hit& h : hits) {
    r.Point(s.column + h.x, h.y);
    EXPECT_EQ(s.m->HitThumb(), h.thumb != 0) << h.x << "," << h.y;
    EXPECT_EQ(s.m->HitArrow(), h.arrow) << h.x << "," << h.y;
    EXPECT_EQ(s.m->HitTrack(), h.track) << h.x << "," << h.y;
  }
}

TEST(ListBox, PressesOnTheScrollBarStepAtOnce) {
  ListRequest r("list-press");
  ScrollList s(r);
  TVeskMenu* m = s.m;
  r.Point(s.column, 10 + 124 - 2);  // down arrow
  m->MouseLeftDown();
  EXPECT_EQ(m->GetPressMode(), 2);
  EXPECT_EQ(m->GetTopIndex(), 1);
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(s.column, 10 + 124 - 2), r.Grey(100));  // the pressed down arrow
  EXPECT_EQ(r.Pixel(s.column, 11), r.Grey(40));
  m->MouseHold();  // the clock stands still: no second step
  EXPECT_EQ(m->GetTopIndex(), 1);
  m->MouseLeftUp();
  EXPECT_EQ(m->GetPressMode(), -1);
  r.Point(s.column, 100);  // track below the thumb: a page
  m->MouseLeftDown();
  EXPECT_EQ(m->GetPressMode(), 4);
  EXPECT_EQ(m->GetTopIndex(), 6);
  m->MouseLeftUp();
  r.Point(s.column, 12);  // up arrow
  m->MouseLeftDown();
  EXPECT_EQ(m->GetTopIndex(), 5);
  m->MouseLeftUp();
  // Dragging the thumb: the pointer's distance to its centre is kept.
  const int32_t thumb = m->ThumbTop();
  r.Point(s.column, thumb + 1);
  m->MouseLeftDown();
  EXPECT_EQ(m->GetPressMode(), 0);
  r.Point(s.column, 118 + 1);
  m->MouseMove();
  EXPECT_EQ(m->GetTopIndex(), 15);
  m->MouseLeftUp();
}

// Held on an arrow: the next step after 300 ms, then one every 50 ms, and
// none while the pointer is off the arrow.
TEST(ListBox, HeldArrowRepeatsOnTheSceneClock) {
  struct Reset {
    ~Reset() { CurrentTime = 0; }
  } reset;
  ListRequest r("list-repeat");
  ScrollList s(r);
  TVeskMenu* m = s.m;
  CurrentTime = 1000;
  r.Point(s.column, 10 + 124 - 2);
  m->MouseLeftDown();
  EXPECT_EQ(m->GetTopIndex(), 1);
  struct Step {
    int32_t time;
    bool onArrow;
    int32_t top;
  } steps[] = {{1299, true, 1}, {1300, true, 2}, {1349, true, 2}, {1350, true, 3},
               {1400, false, 3}, {1450, false, 3}, {1500, true, 4}};
  for (const Step& st : steps) {
    CurrentTime = st.time;
    r.Point(st.onArrow ? s.column : s.column - 20, 10 + 124 - 2);
    m->MouseHold();
    EXPECT_EQ(m->GetTopIndex(), st.top) << st.time;
  }
  m->MouseLeftUp();
}

TEST(ListBox, AsManyItemsAsRowsShowNoScrollBar) {
  ListRequest r("list-nobar");
  ScrollList full(r, 5, 5);
  ScrollList more(r, 6, 5);
  EXPECT_FALSE(full.m->ScrollBarShows());
  EXPECT_TRUE(more.m->ScrollBarShows());
  EXPECT_EQ(more.m->GetWidth() - full.m->GetWidth(), 8);
  r.Point(full.column, 12);
  EXPECT_EQ(full.m->HitArrow(), 0);
  EXPECT_FALSE(full.m->HitThumb());
  full.m->MouseLeftDown();
  EXPECT_EQ(full.m->GetPressMode(), 5);
}

TEST(ListBox, LayoutSizesTheItemToItsRows) {
  ListRequest r("list-layout");
  TVeskMenu* m = r.NewList(0, 4);
  m->SetBorderWidth(2);
  m->SetRowCount(3);  // vertical margin
  m->SetLineSpace(4);
  m->Layout();
  EXPECT_EQ(m->GetHeight(), 2 * 2 + 2 * 3 - 4);
  EXPECT_FALSE(m->GetRelayoutNeeded());
  m->SetText(ListRequest::Items(6));
  m->SetFontBorder(1);
  EXPECT_TRUE(m->GetRelayoutNeeded());
  m->Tick();
  EXPECT_FALSE(m->GetRelayoutNeeded());
  EXPECT_EQ(m->GetHeight(), 14 * 4 + 3 * 4 + 2 * 2 + 2 * 3);
  EXPECT_EQ(m->GetWidth(), m->GetNormalLabels().GetMaxWidth() + 2 * 2);
  // Colours only redraw.
  m->SetFontColor(0x123456);
  m->SetBorderColor(0x654321);
  EXPECT_FALSE(m->GetRelayoutNeeded());
}

TEST(ListBox, PointsBetweenRowsAndPastTheItems) {
  ListRequest r("list-points");
  TVeskMenu* m = r.NewList(3, 4);
  m->SetLineSpace(4);
  m->SetRowCount(2);
  m->Layout();
  // Rows start at y 2 and are 12 + 4 apart.
  EXPECT_EQ(m->ItemAtPoint(TPoint{1, 0}), 0);  // half a spacing above the first row
  EXPECT_EQ(m->ItemAtPoint(TPoint{1, 15}), 0);
  EXPECT_EQ(m->ItemAtPoint(TPoint{1, 16}), 1);  // half a spacing above the second row
  EXPECT_EQ(m->ItemAtPoint(TPoint{1, -1}), -1);
  EXPECT_EQ(m->ItemAtPoint(TPoint{m->GetWidth(), 5}), -1);
  // Taller than laid out: the rows below the items name none.
  m->SetHeight(200);
  EXPECT_EQ(m->ItemAtPoint(TPoint{1, 3 * 16 + 4}), -1);
  m->SetOnMapIn("in");
  r.Point(1, 3 * 16 + 4);
  m->MouseMove();
  EXPECT_EQ(m->GetHoverIndex(), -1);
  EXPECT_EQ(r.Events().Count(), 0);
}

// Labels render when first shown and stay cached: scrolling one row
// renders one label.
TEST(ListBox, OnlyShownRowsAreRendered) {
  ListRequest r("list-cached", 200, 400);
  TVeskMenu* m = r.NewList(200, 30);
  m->Layout();
  auto rendered = [&] {
    int32_t n = 0;
    for (int32_t i = 0; i < m->GetCount(); ++i) n += m->GetNormalLabels().GetLabel(i)->Dirty == 0;
    return n;
  };
  r.scene->Draw();
  EXPECT_EQ(rendered(), 30);
  m->SetTopIndex(1);
  m->Tick();
  r.scene->Draw();
  EXPECT_EQ(rendered(), 31);
  m->SetFontColor(0x00FF00);  // a colour alone keeps the layout
  EXPECT_FALSE(m->GetRelayoutNeeded());
}

// Outline, fill, hover fill and check marks, at their places.
TEST(ListBox, DrawsOutlineFillHoverRowAndChecks) {
  ListRequest r("list-draw");
  r.WriteCells("check.qib", {200, 220}, 6, 6);
  TVeskMenu* m = r.NewList(4, 4);
  m->SetCheckSource("check.qib");
  m->SetBorderWidth(1);
  m->SetBorderColor(0x0000FF);
  m->SetColor(0x404040);
  m->SetHoverFillColor(0x00FF00);
  m->SetColCount(2);
  m->SetFontColor(0x000000);  // text in the fill's place would still differ from it
  m->SetItemChecked(0, true);
  m->SetItemChecked(2, true);
  m->SetHoverIndex(2);
  m->Layout();
  m->SetLeft(10);
  m->SetTop(10);
  r.scene->Draw();
  const TRect a = m->GetAbsoluteRect();
  EXPECT_EQ(r.Pixel(a.Left, a.Top), r.Px(0x0000FF));
  EXPECT_EQ(r.Pixel(a.Right - 1, a.Bottom - 1), r.Px(0x0000FF));
  EXPECT_EQ(r.Pixel(a.Left + 1, a.Top + 1), r.Px(0x404040));
  EXPECT_EQ(r.Pixel(a.Left - 1, a.Top), 0);
  // Row 0 checked, not hovered: cell 0 at x0 - 6 = inner left + margin.
  const int32_t x0 = a.Left + 1 + 6 + 2;
  EXPECT_EQ(r.Pixel(x0 - 6, a.Top + 1 + 3), r.Grey(200));
  // Row 2 hovered: its fill spans the row, its check mark is cell 1.
  const int32_t y2 = a.Top + 1 + 2 * 12;
  EXPECT_EQ(r.Pixel(a.Left + 2, y2), r.Px(0x00FF00));
  EXPECT_EQ(r.Pixel(a.Right - 3, y2 + 11), r.Px(0x00FF00));
  EXPECT_EQ(r.Pixel(a.Left + 1, y2), r.Px(0x404040));
  EXPECT_EQ(r.Pixel(x0 - 6, y2 + 3), r.Grey(220));
  // Alpha 0 draws nothing.
  m->SetAlpha(0);
  r.scene->GetBase(0)->SetColor(0x010101);
  r.scene->Draw();
  EXPECT_EQ(r.Pixel(a.Left, a.Top), r.Px(0x010101));
}

// ---- record ----

TEST(ListBox, RecordRoundTripsAtTheNewestForm) {
  ListRequest r("list-record");
  r.WriteCells("piece.qib", {90}, 3, 3);
  r.WriteCells("scroll.qib", {40, 60, 80, 100, 120, 140, 160}, 8, 8);
  TVeskMenu* a = r.NewList(6, 3);
  a->SetBorderSource(4, "piece.qib");
  a->SetBorderHAlign(4, 1);
  a->SetBorderVAlign(4, 2);
  a->SetScrollSource("scroll.qib");
  a->SetItemChecked(5, true);
  a->SetTopIndex(2);
  a->SetHAlign(2);
  a->SetOnSelect("sel");
  a->SetOnIdle("idle");
  a->SetOnMapIn("in");
  a->SetOnMapOut("out");
  a->SetFontHoverBorder(2);
  a->SetLineSpace(3);
  a->Layout();
  const std::string bytes = test::Saved(*a);
  auto* b = dynamic_cast<TVeskMenu*>(CreateItem(r.scene.get(), kind::Menu));
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  b->LoadFromStream(in, kNewestRecordVersion);
  EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(b->GetCount(), 6);
  EXPECT_TRUE(b->GetItemChecked(5));
  EXPECT_EQ(b->GetTopIndex(), 2);
  EXPECT_EQ(b->GetBorderSize(4), (TPoint{3, 3}));
  EXPECT_EQ(b->GetScrollCell(), (TPoint{8, 8}));
  EXPECT_EQ(b->GetFontHoverBorder(), 2);
  EXPECT_EQ(b->GetOnMapOut(), "out");
  EXPECT_EQ(test::Saved(*b), bytes);
}

TEST(ListBox, OlderRecordsByVersion) {
  ListRequest r("list-old");
  struct Case {
    int32_t version;
    const char* idle;
    const char* mapIn;
  } cases[] = {{103, "", ""}, {104, "", ""}, {130, "", ""}, {131, "idle", ""}, {134, "idle", "in"}};
  for (const Case& c : cases) {
    TMemoryStream m;
    test::WriteListRecord(m, c.version, ListRecordFields{});
    m.SetPosition(0);
    auto* l = dynamic_cast<TVeskMenu*>(CreateItem(r.scene.get(), kind::Menu));
    l->TVeskCustomListBox::LoadFromStream(m, c.version);
    EXPECT_EQ(m.GetPosition(), m.GetSize()) << c.version;
    EXPECT_EQ(l->GetHAlign(), 1) << c.version;
    EXPECT_EQ(l->GetCount(), 3);
    EXPECT_TRUE(l->GetItemChecked(0));
    EXPECT_FALSE(l->GetItemChecked(1));
    EXPECT_TRUE(l->GetItemChecked(2));
    EXPECT_EQ(l->GetOnIdle(), c.idle) << c.version;
    EXPECT_EQ(l->GetOnMapIn(), c.mapIn) << c.version;
  }
}

TEST(ListBox, StoredNegativeTopIndexStartsAtTheFirstItem) {
  ListRequest r("list-negtop");
  ListRecordFields f;
  f.topIndex = -5;
  TMemoryStream m;
  test::WriteListRecord(m, kNewestRecordVersion, f);
  m.SetPosition(0);
  auto* l = dynamic_cast<TVeskMenu*>(CreateItem(r.scene.get(), kind::Menu));
  l->TVeskCustomListBox::LoadFromStream(m, kNewestRecordVersion);
  EXPECT_EQ(l->GetTopIndex(), 0);
  l->SetParent(r.scene->GetBase(0));
  l->Layout();
  r.scene->Draw();
  EXPECT_EQ(l->ItemAtPoint(TPoint{1, 1}), 0);
}

TEST(ListBox, DamagedRecordsRaise) {
  ListRequest r("list-damaged");
  TMemoryStream whole;
  test::WriteListRecord(whole, kNewestRecordVersion, ListRecordFields{});
  const std::string bytes(reinterpret_cast<const char*>(whole.Memory()), static_cast<size_t>(whole.GetSize()));
  // Every cut, among them one inside the check bytes the text counts.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    TBorrowedMemoryStream in(bytes.data(), cut);
    auto* l = dynamic_cast<TVeskMenu*>(CreateItem(r.scene.get(), kind::Menu));
    EXPECT_THROW(l->TVeskCustomListBox::LoadFromStream(in, kNewestRecordVersion), EReadError) << cut;
  }
}

// ---- a scene of list boxes, loaded from its record ----

// The text column of every shown row: the pixels glyphs may touch.
bool InTextCell(TVeskCustomListBox& l, TPoint p) {
  const TRect inner = l.InnerRect();
  const int32_t x0 = inner.Left + l.LeftWidth() + l.GetCheckCell().X + l.GetColCount();
  int32_t right = inner.Right - l.RightWidth() - l.GetColCount();
  if (l.ScrollBarShows() && l.GetMenuState() == 0) right -= l.GetScrollCell().X;
  int32_t y = inner.Top + l.TopHeight() + l.GetRowCount();
  for (int32_t i = 0; i < l.GetVisibleRows() && l.GetTopIndex() + i < l.GetCount(); ++i) {
    if (PtInRect(TRect{x0, y, right, y + l.RowHeight()}, p)) return true;
    y += l.RowHeight() + l.GetLineSpace();
  }
  return false;
}

// Builds two framed list boxes over every drawing path: nine frame pieces
// (the centre aligned), outline, fill, blended alpha, scroll bar, check
// marks and a hovered row.
void BuildListScene(ListRequest& r) {
  r.WriteCells("corner.qib", {90}, 4, 4);
  r.WriteCells("centre.qib", {30, 70}, 3, 6);
  r.WriteCells("scroll.qib", {40, 60, 80, 100, 120, 140, 160}, 8, 8);
  r.WriteCells("check.qib", {200, 220}, 6, 6);
  TVeskMenu* a = r.NewList(12, 5);
  a->SetName("listA");
  for (int32_t i = 0; i < 9; ++i) a->SetBorderSource(i, i == 4 ? "centre.qib" : "corner.qib");
  a->SetBorderHAlign(4, 1);
  a->SetBorderVAlign(4, 2);
  a->SetScrollSource("scroll.qib");
  a->SetCheckSource("check.qib");
  a->SetBorderWidth(1);
  a->SetBorderColor(0xFF0000);
  a->SetColCount(2);
  a->SetRowCount(1);
  a->SetLineSpace(2);
  a->SetItemChecked(1, true);
  a->SetItemChecked(3, true);
  a->SetHoverFillColor(0x0080FF);
  a->SetHoverIndex(3);
  a->SetOpenState(0);
  a->SetTopIndex(1);
  a->SetLeft(8);
  a->SetTop(8);
  TVeskMenu* b = r.NewList(3, 4);
  b->SetName("listB");
  b->SetAlpha(128);
  b->SetColor(0x203040);
  b->SetHoverFillColor(-1);
  b->SetHAlign(1);
  b->SetFontColor(0x00FFFF);
  b->SetOpenState(0);
  b->SetLeft(100);
  b->SetTop(30);
}

// The text's widths come from the fonts, which the builds reach through
// different systems; the frames are given fixed widths so that every pixel
// outside the text columns is the same in all builds.
uint32_t PictureOutsideText(ListRequest& r, TVeskBaseList& scene) {
  auto* a = dynamic_cast<TVeskCustomListBox*>(scene.FindControl("listA"));
  auto* b = dynamic_cast<TVeskCustomListBox*>(scene.FindControl("listB"));
  EXPECT_TRUE(a && b);
  if (!a || !b) return 0;
  a->SetWidth(90);
  b->SetWidth(50);
  a->SetHoverIndex(3);
  scene.Draw();
  TCustomDIBX* s = scene.GetSceneSurface();
  EXPECT_EQ(s->GetBitCount(), 32);
  uint32_t h = 2166136261u;
  for (int32_t y = 0; y < s->GetHeight(); ++y)
    for (int32_t x = 0; x < s->GetWidth(); ++x) {
      const TPoint p{x, y};
      const uint32_t v = InTextCell(*a, p) || InTextCell(*b, p) ? 0xFFFFFFFFu : static_cast<uint32_t>(s->GetPixel(x, y));
      for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 16777619u;
    }
  return h;
}

TEST(ListMenuScene, LoadedFromItsRecordDrawsAlikeInEveryBuild) {
  ListRequest r("list-scene", 160, 120);
  BuildListScene(r);
  const std::string bytes = test::Saved(*r.scene);
  auto loaded = NewObject<test::TKeyScene>();
  loaded->SetWidth(160);
  loaded->SetHeight(120);
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  loaded->LoadFromStream(in, kNewestRecordVersion);
  auto* a = dynamic_cast<TVeskCustomListBox*>(loaded->FindControl("listA"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetTopIndex(), 1);
  EXPECT_EQ(a->GetHoverIndex(), -1);  // the hover is not part of the record
  const uint32_t original = PictureOutsideText(r, *r.scene);
  EXPECT_EQ(PictureOutsideText(r, *loaded), original);
  // Pinned: the native and the wine64 runs of this test draw the same.
  EXPECT_EQ(original, 0xac49d2e5u) << std::hex << original;
  // White text was drawn inside the columns.
  int32_t lit = 0;
  TCustomDIBX* s = loaded->GetSceneSurface();
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x) lit += InTextCell(*a, TPoint{x, y}) && (s->GetPixel(x, y) & 0xFF) > 0xC0;
  EXPECT_GT(lit, 50);
}

}  // namespace
}  // namespace vesk
