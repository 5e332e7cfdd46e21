// The list box's geometry (frame pieces, layout, rows, scroll-bar parts and
// their hit tests) and its drawing.
#include <algorithm>
#include <cmath>

#include "base/lists.h"
#include "base/utils.h"
#include "imaging/dibx.h"
#include "items/imagelist.h"
#include "items/listbox.h"
#include "items/quibcollection.h"
#include "scene/scenemath.h"
#include "text/kwlabels.h"

namespace vesk {

using scenemath::Sat;

namespace {

// Returns the largest width (heights false) or height of the named pieces, or 0 for an empty list.
// Pieces form a 3x3 grid numbered row by row, so column = i % 3 and row = i / 3, as PieceRect
// reads them.
int32_t MaxOf(const std::array<TPoint, TVeskCustomListBox::kPieces>& sizes, std::initializer_list<int> pieces,
              bool heights) {
  int32_t m = 0;
  for (int i : pieces) m = std::max(m, heights ? sizes[static_cast<size_t>(i)].Y : sizes[static_cast<size_t>(i)].X);
  return m;
}

int32_t FirstLabelHeight(const TKwLabelList& list) {
  const TKwLabelDIB* l = list.GetLabel(0);
  return l ? l->Height : 0;
}

// Row height worked from the list's settings rather than from a laid-out label: the border on both
// sides plus the font size plus the shadow, in 64 bits. Border 2, FontSize 14 and Shadow 1 give
// 19.
int64_t RowOf(const TKwLabelList& list) {
  return 2 * int64_t{list.Border} + list.FontSize + list.Shadow;
}

}  // namespace

// Each frame side is as thick as its thickest piece, so the three pieces along a side share one
// inner edge; LeftWidth reads the left column 0, 3, 6.
int32_t TVeskCustomListBox::LeftWidth() const { return MaxOf(BorderSizes, {0, 3, 6}, false); }
int32_t TVeskCustomListBox::RightWidth() const { return MaxOf(BorderSizes, {2, 5, 8}, false); }
int32_t TVeskCustomListBox::TopHeight() const { return MaxOf(BorderSizes, {0, 1, 2}, true); }
int32_t TVeskCustomListBox::BottomHeight() const { return MaxOf(BorderSizes, {6, 7, 8}, true); }

// Measured from the laid-out labels, and the taller of the two lists' label 0 wins (0 when a list
// has none); ItemAtPoint and Draw step rows by this, while Layout sizes with RowOf.
int32_t TVeskCustomListBox::RowHeight() const {
  return std::max(FirstLabelHeight(*NormalLabels), FirstLabelHeight(*HoverLabels));
}

// The bar shows only when the items outnumber VisibleRows; equal counts need no bar.
bool TVeskCustomListBox::ScrollBarShows() { return GetCount() > VisibleRows; }

// The absolute rectangle shrunk by BorderWidth on every side, worked in 64 bits and saturated; a
// negative BorderWidth grows it.
TRect TVeskCustomListBox::InnerRect() {
  const TRect r = GetAbsoluteRect();
  const int64_t bw = BorderWidth;
  return TRect{Sat(r.Left + bw), Sat(r.Top + bw), Sat(r.Right - bw), Sat(r.Bottom - bw)};
}

// Side pieces hug the inner edges of the frame bands. A left-column piece ends at inner.Left +
// LeftWidth, so with inner.Left 10, LeftWidth 8 and a 5-wide piece it spans 13 to 18. Middle
// pieces stretch between the bands. Pieces are then clamped to the inner rectangle vertically
// only.
TRect TVeskCustomListBox::PieceRect(const TRect& inner, int32_t i) const {
  const TPoint size = BorderSizes[static_cast<size_t>(i)];
  const int64_t lw = LeftWidth(), rw = RightWidth(), th = TopHeight(), bh = BottomHeight();
  int64_t left, right, top, bottom;
  switch (i % 3) {
    case 0: left = inner.Left + lw - size.X; right = left + size.X; break;
    case 1: left = inner.Left + lw; right = inner.Right - rw; break;
    default: left = inner.Right - rw; right = left + size.X; break;
  }
  switch (i / 3) {
    case 0: top = inner.Top + th - size.Y; bottom = top + size.Y; break;
    case 1: top = inner.Top + th; bottom = inner.Bottom - bh; break;
    default:
      // The bottom row is placed only when the top band fits the inner height; otherwise it gets
      // zero height at 0 before the clamping.
      if (th <= int64_t{inner.Bottom} - inner.Top) {
        top = inner.Bottom - bh;
        bottom = top + size.Y;
      } else {
        top = bottom = 0;
      }
      break;
  }
  top = std::max<int64_t>(top, inner.Top);
  bottom = std::min<int64_t>(bottom, inner.Bottom);
  return TRect{Sat(left), Sat(top), Sat(right), Sat(bottom)};
}

// Lays out and invalidates both label lists, then sizes the control from them. The width is the
// widest label plus the frame, the margins, the check cell and, when the bar shows, the scroll
// cell. The height adds the rows, the gaps between them, the frame and the margins. With 3 rows of
// 20, LineSpace 4, BorderWidth 1, bands of 5 and MarginY 2, the height is 60 + 8 + 2 + 10 + 4 =
// 84.
void TVeskCustomListBox::Layout() {
  NormalLabels->Layout();
  HoverLabels->Layout();
  NormalLabels->InvalidateAll();
  HoverLabels->InvalidateAll();
  const int64_t bw = BorderWidth;
  int64_t width = std::max(NormalLabels->GetMaxWidth(), HoverLabels->GetMaxWidth()) + 2 * bw + LeftWidth() +
                  RightWidth() + 2 * int64_t{MarginX} + CheckCell.X;
  if (ScrollBarShows()) width += ScrollCell.X;
  SetWidth(Sat(width));
  const int64_t rows = std::min(VisibleRows, GetCount());
  const int64_t row = std::max(RowOf(*NormalLabels), RowOf(*HoverLabels));
  // Stored sizes can make the rows' product pass 64 bits.
  const long double height = static_cast<long double>(row) * rows + (rows - 1) * LineSpace + 2 * bw +
                             TopHeight() + BottomHeight() + 2 * int64_t{MarginY};
  SetHeight(scenemath::TruncSat(height));
  RelayoutNeeded = 0;
}

// Returns the item under p, or -1. The hit area lies between the frame and the scroll bar. It
// spans the rows widened by half a line space (at most MarginY) above and below, so each gap
// between rows is split at its middle.
int32_t TVeskCustomListBox::ItemAtPoint(TPoint p) {
  const TRect a = GetAbsoluteRect();
  const int64_t bw = BorderWidth;
  const int64_t half = std::min(LineSpace / 2, MarginY);
  const int64_t rowsTop = a.Top + int64_t{MarginY} + TopHeight() + bw;
  int64_t right = a.Right - int64_t{RightWidth()} - bw;
  if (ScrollBarShows()) right -= ScrollCell.X;
  const int64_t left = a.Left + int64_t{LeftWidth()} + bw;
  const int64_t top = rowsTop - half;
  const int64_t bottom = a.Bottom - int64_t{MarginY} - BottomHeight() - bw + half;
  if (p.X < left || p.X >= right || p.Y < top || p.Y >= bottom) return -1;
  // Up to VisibleRows + 1 row edges, each step lower, are passed; counted
  // at once rather than walked (a stored row count can be huge).
  const int64_t edge = rowsTop - LineSpace / 2;
  const int64_t step = int64_t{RowHeight()} + LineSpace;
  const int64_t edges = std::max<int64_t>(0, int64_t{VisibleRows} + 1);
  int64_t passed = 0;
  // With rowsTop 100, LineSpace 4 and RowHeight 20, the first edge is 98 and the step is 24; p.Y
  // 130 passes 2 edges, giving TopIndex + 1. A step of 0 or less counts every edge as passed.
  if (p.Y >= edge) passed = step > 0 ? std::min(edges, (p.Y - edge) / step + 1) : edges;
  const int64_t index = int64_t{TopIndex} - 1 + passed;
  // Rows past the items (an item taller than its laid-out height) name none.
  return index >= 0 && index < GetCount() ? static_cast<int32_t>(index) : -1;
}

// Screen y of the thumb's top. The track is the inner height less three cells (two arrows and the
// thumb), and the thumb moves along it in proportion to TopIndex over the scroll range. With 200
// available, cells of 16, 30 items and 10 visible rows, track is 152 and range 20, so TopIndex 5
// puts the thumb 38 below the up arrow.
int32_t TVeskCustomListBox::ThumbTop() {
  const int64_t ch = ScrollCell.Y;
  const int64_t avail = int64_t{GetHeight()} - 2 * int64_t{BorderWidth} - TopHeight() - BottomHeight();
  const int64_t track = avail - 3 * ch;
  const int64_t range = int64_t{GetCount()} - VisibleRows;
  if (range <= 0) return 0;
  // Stored sizes can make the product pass 64 bits.
  int64_t along;
  // On overflow the product and the division are done in long double and saturated.
  if (__builtin_mul_overflow(track, int64_t{TopIndex}, &along))
    along = scenemath::TruncSat(static_cast<long double>(track) * TopIndex / range);
  else
    along /= range;
  return Sat(int64_t{GetScreenTop()} + BorderWidth + TopHeight() + ch + along);
}

// Inverts ThumbTop for a drag. y is taken from the track's top less half a cell, so the pointer
// holds the thumb's middle; it is then scaled by range over track, rounded and clamped to
// 0..range. With track 152 and range 20, rel 76 gives 10.
int32_t TVeskCustomListBox::PositionToTopIndex(int32_t y) {
  const int64_t ch = ScrollCell.Y;
  const int64_t avail = int64_t{GetHeight()} - 2 * int64_t{BorderWidth} - TopHeight() - BottomHeight();
  const int64_t track = avail - 3 * ch;
  const int64_t range = int64_t{GetCount()} - VisibleRows;
  if (range <= 0) return 0;
  // A list box shorter than two arrows and a thumb has no track to drag on.
  if (track <= 0) return TopIndex;
  const int64_t rel = y - int64_t{GetScreenTop()} - BorderWidth - TopHeight() - ch - ch / 2;
  const long double v = std::nearbyint(static_cast<long double>(range) * rel / track);
  return static_cast<int32_t>(std::clamp<long double>(v, 0, static_cast<long double>(range)));
}

namespace {
bool InColumn(int64_t x, int64_t left, int64_t width) { return x >= left && x < left + width; }
bool InSpan(int64_t y, int64_t top, int64_t height) { return y >= top && y < top + height; }
}  // namespace

// True when the pointer lies in the scroll column, one cell wide at the right of the frame, and
// within one cell below ThumbTop.
bool TVeskCustomListBox::HitThumb() {
  if (!ScrollBarShows()) return false;
  const TPoint p = Pointer();
  const int64_t x = int64_t{GetScreenLeft()} + GetWidth() - BorderWidth - RightWidth() - ScrollCell.X;
  return InColumn(p.X, x, ScrollCell.X) && InSpan(p.Y, ThumbTop(), ScrollCell.Y);
}

// Returns -1 on the up arrow, 1 on the down arrow, else 0. The up arrow is tested first, so it
// wins where a short box makes the two overlap.
int32_t TVeskCustomListBox::HitArrow() {
  if (!ScrollBarShows()) return 0;
  const TPoint p = Pointer();
  const int64_t x = int64_t{GetScreenLeft()} + GetWidth() - BorderWidth - RightWidth() - ScrollCell.X;
  if (!InColumn(p.X, x, ScrollCell.X)) return 0;
  const int64_t upTop = int64_t{GetScreenTop()} + BorderWidth + TopHeight();
  const int64_t downTop = int64_t{GetScreenTop()} + GetHeight() - BorderWidth - BottomHeight() - ScrollCell.Y;
  if (InSpan(p.Y, upTop, ScrollCell.Y)) return -1;
  if (InSpan(p.Y, downTop, ScrollCell.Y)) return 1;
  return 0;
}

// Returns -1 on the track between the up arrow and the thumb and 1 between the thumb and the down
// arrow, each only when that stretch is at least one pixel tall; 0 elsewhere.
int32_t TVeskCustomListBox::HitTrack() {
  if (!ScrollBarShows()) return 0;
  const TPoint p = Pointer();
  const int64_t x = int64_t{GetScreenLeft()} + GetWidth() - BorderWidth - RightWidth() - ScrollCell.X;
  if (!InColumn(p.X, x, ScrollCell.X)) return 0;
  const int64_t ch = ScrollCell.Y;
  const int64_t upTop = int64_t{GetScreenTop()} + BorderWidth + TopHeight();
  const int64_t downTop = int64_t{GetScreenTop()} + GetHeight() - BorderWidth - BottomHeight() - ch;
  const int64_t thumb = ThumbTop();
  if (thumb - (upTop + ch) >= 1 && p.Y >= upTop + ch && p.Y < thumb) return -1;
  if (downTop - (thumb + ch) >= 1 && p.Y >= thumb + ch && p.Y < downTop) return 1;
  return 0;
}

// Offset for aligning a tiled picture of size p in a span r: align 1 centres and 2 puts it to the
// far side, while any other value or p <= 0 gives 0. A smaller picture leaves r % p after whole
// tiles; a larger one overhangs by p - r. p 10, r 25 centred gives -2; p 30, r 25 at the far side
// gives -5.
int32_t TVeskCustomListBox::AlignOffset(uint8_t align, int32_t p, int64_t r) {
  if (p <= 0 || (align != 1 && align != 2)) return 0;
  const int64_t gap = p < r ? r % p : p - r;
  return Sat(align == 1 ? -(gap / 2) : -gap);
}

// Draws, in order, the border frame, the inner fill, the frame pieces, the scroll bar and the
// rows, then the base control. At zero alpha or zero size only the base is drawn, and nothing is
// drawn without a canvas or outside its clip.
void TVeskCustomListBox::Draw() {
  TCustomDIBX* canvas = GetCanvas();
  if (!canvas) return;
  const TRect R = GetAbsoluteRect();
  if (!RectsOverlap(R, canvas->GetClipRect())) return;
  if (Alpha > 0 && GetWidth() > 0 && GetHeight() > 0) {
    NormalLabels->Target = canvas;
    HoverLabels->Target = canvas;
    if (IsRectEmpty(R)) return;
    const TRect inner = InnerRect();
    const int32_t alpha = Alpha;
    // Below 255 blends, 255 copies, above adds the colour scaled by alpha - 256.
    auto fill = [&](const TRect& r, TColor c) {
      if (alpha < 255)
        canvas->FillRectAlpha(r, canvas->ColorToPixel(c), alpha);
      else if (alpha == 255)
        canvas->FillRect(r, canvas->ColorToPixel(c));
      else
        canvas->FillRectAdd(r, canvas->ColorToPixel(ScaleColor(c, alpha - 256)));
    };
    // Measured wide: the inner rectangle and the pieces, grown by a negative
    // border width, may reach past 32 bits, their far edges saturated.
    if (BorderWidth > 0 && BorderColor != -1 && BorderWidth <= int64_t{R.Bottom} - R.Top) {
      // In additive mode the border colour is scaled first, as fill does; a BorderColor of -1
      // skips the border.
      const int32_t c = alpha > 255 ? ScaleColor(BorderColor, alpha - 256) : BorderColor;
      if (alpha < 255)
        canvas->FrameRectAlpha(R, BorderWidth, canvas->ColorToPixel(c), alpha);
      else if (alpha == 255)
        canvas->FrameRect(R, BorderWidth, canvas->ColorToPixel(c));
      else
        canvas->FrameRectAdd(R, BorderWidth, canvas->ColorToPixel(c));
    }
    if (IsRectEmpty(inner)) return;
    if (Color != -1) fill(inner, Color);
    const bool bar = ScrollBarShows();
    const int64_t cw = ScrollCell.X, ch = ScrollCell.Y;
    const TRect clip = canvas->GetClipRect();

    // Frame pieces.
    for (int32_t i = 0; i < kPieces; ++i) {
      TVeskImageList& list = *BorderPictures[static_cast<size_t>(i)];
      if (list.Count() < 1) continue;
      TRect r = PieceRect(inner, i);
      // The centre piece stops short of the scroll bar's column when the bar is drawn.
      if (i == 4 && bar && MenuState == 0) r.Right = Sat(r.Right - cw);
      TVeskImageData* frame = list.GetItem(list.GetIndex());
      TCustomDIBX* picture = frame ? frame->GetPicture() : nullptr;
      if (IsRectEmpty(r) || !picture) continue;
      const int64_t w = int64_t{r.Right} - r.Left, h = int64_t{r.Bottom} - r.Top;
      // Only the middle column aligns across and only the middle row aligns down; corners keep
      // offset 0.
      const int32_t dx = i % 3 == 1 ? AlignOffset(BorderHAlign[static_cast<size_t>(i)], picture->GetWidth(), w) : 0;
      const int32_t dy = i / 3 == 1 ? AlignOffset(BorderVAlign[static_cast<size_t>(i)], picture->GetHeight(), h) : 0;
      frame->Draw(canvas, r, -dx, -dy, alpha);
    }

    // Scroll bar. Every part tiles its cell from its own top-left corner.
    TQuibItemFrame* scroll = ScrollPicture ? ScrollPicture->GetFrame(0) : nullptr;
    // Parts are cells of frame 0 laid side by side, cw wide: 0 and 1 are the up arrow idle and
    // pressed, 2 and 3 the down arrow, 4 and 5 the track, and 6 the thumb. The thumb is drawn last
    // so it covers the track.
    if (MenuState == 0 && bar && scroll && cw > 0 && ch > 0) {
      const int64_t x = int64_t{inner.Right} - RightWidth() - cw;
      const int64_t upTop = int64_t{inner.Top} + TopHeight();
      const int64_t downTop = int64_t{inner.Bottom} - BottomHeight() - ch;
      const int64_t t = ThumbTop();
      auto part = [&](int64_t top, int64_t height, int32_t cell) {
        const TRect dest{Sat(x), Sat(top), Sat(x + cw), Sat(top + height)};
        TRect shown;
        if (IsRectEmpty(dest) || !IntersectRect(shown, dest, clip)) return;
        // Only the shown part is walked; the phase stays that of dest.
        const auto phaseX = static_cast<int32_t>((int64_t{shown.Left} - dest.Left) % cw);
        const auto phaseY = static_cast<int32_t>((int64_t{shown.Top} - dest.Top) % ch);
        scroll->TileDraw(canvas, shown, alpha, false, false, phaseY, phaseX,
                         Bounds(Sat(cell * cw), 0, Sat(cw), Sat(ch)));
      };
      part(upTop, ch, PressMode == 1 && ArrowPressed ? 1 : 0);
      part(downTop, ch, PressMode == 2 && ArrowPressed ? 3 : 2);
      // Track stretches above and below the thumb; one that is empty or negative is skipped by the
      // IsRectEmpty test in part.
      part(upTop + ch, t - (upTop + ch), PressMode == 3 && TrackPressed ? 5 : 4);
      part(t + ch, downTop - (t + ch), PressMode == 4 && TrackPressed ? 5 : 4);
      part(t, ch, 6);
    }

    // Rows, over the frame and the scroll bar.
    const int64_t checkW = CheckCell.X;
    // Text starts past the left band, the check column and the margin; tw is the room left up to
    // the right band, less the bar.
    const int64_t x0 = int64_t{inner.Left} + LeftWidth() + checkW + MarginX;
    int64_t tw = int64_t{inner.Right} - RightWidth() - MarginX - x0;
    if (bar && MenuState == 0) tw -= cw;
    const int64_t rowHeight = RowHeight();
    const int64_t step = rowHeight + LineSpace;
    const int32_t hoverFill = GetHoverFillColor();
    TQuibItemFrame* check = CheckPicture ? CheckPicture->GetFrame(0) : nullptr;
    const int64_t count = GetCount();
    int64_t y = int64_t{inner.Top} + TopHeight() + MarginY;
    // How far a row's fill, text and check mark reach above and below y.
    const int64_t reach = std::max<int64_t>(0, std::min(LineSpace / 2, MarginY));
    const int64_t above = reach + std::max<int64_t>(0, (int64_t{CheckCell.Y} - rowHeight) / 2 + 1);
    const int64_t below = std::max<int64_t>(rowHeight, CheckCell.Y) + reach + 1;
    for (int64_t i = 0; i < VisibleRows; ++i, y += step) {
      const int64_t k = int64_t{TopIndex} + i;
      if (k < 0 || k >= count) break;
      // Rows below the clip end the list; rows above it draw nothing.
      if (step > 0 && y - above >= clip.Bottom) break;
      if (y + below <= clip.Top) continue;
      const auto item = static_cast<int32_t>(k);
      const bool hovered = item == HoverIndex;
      // The hover band starts one pixel past the left band and covers the check column, the
      // margins and the text less two pixels, reaching hm above and below the row.
      if (hovered && hoverFill != -1) {
        const int64_t hm = std::min(LineSpace / 2, MarginY);
        fill(Bounds(Sat(int64_t{inner.Left} + LeftWidth() + 1), Sat(y - hm),
                    Sat(tw + checkW + 2 * int64_t{MarginX} - 2), Sat(rowHeight + 2 * hm)),
             hoverFill);
      }
      TKwLabelDIB* label = (hovered ? HoverLabels : NormalLabels)->GetLabel(item);
      if (label) {
        int64_t x = x0;
        // HAlign 1 centres and any other non-zero value right-aligns: with tw 100, a 60-wide label
        // starts at x0 + 20 centred and at x0 + 40 right-aligned.
        if (HAlign == 1)
          x = x0 + (tw - label->Width) / 2;
        else if (HAlign != 0)
          x = x0 + tw - label->Width;
        label->Draw(Sat(x), Sat(y));
      }
      // The check mark sits in the check column left of x0, centred on the row; hovered items take
      // the next cell to the right in the check picture.
      if (check && GetItemChecked(item)) {
        const int32_t ccw = CheckCell.X, cch = CheckCell.Y;
        check->Draw(canvas, Sat(x0 - ccw), Sat(y + (rowHeight - cch) / 2),
                    Bounds(hovered ? ccw : 0, 0, ccw, cch), false, false, alpha);
      }
    }
  }
  TVeskControl::Draw();
}

}  // namespace vesk
