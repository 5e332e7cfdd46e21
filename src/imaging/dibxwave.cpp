/*
 * Shifts drawing sideways row by row: each call is forwarded to Target with its x moved by
 * Offsets[row - Top], the entry for the destination row, and rows outside that table are not
 * drawn. Four helpers split the work. Bands groups consecutive destination rows that share one
 * offset for fills. SourceBands does the same for source-rectangle draws, walking destination and
 * source rows in step. SourceRows sends one source row per call for the palette draws.
 * ClippedRows, used for rotated, stretched and pattern draws whose rows cannot be cut from the
 * source, narrows Target's clip to one destination row, draws the whole image shifted, then
 * restores the clip kept in SavedClipRect.
 */
#include "imaging/dibxwave.h"

#include <algorithm>

namespace vesk {

namespace {

// Clamps a 64-bit sum into int32 range, so a large offset pins a coordinate instead of wrapping;
// for example INT32_MAX - 5 plus 10 gives INT32_MAX.
int32_t Shifted(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Moves both horizontal edges by dx and keeps the rows, so a destination rectangle keeps its width
// when shifted.
TRect ShiftX(const TRect& r, int32_t dx) {
  return TRect{Shifted(int64_t{r.Left} + dx), r.Top, Shifted(int64_t{r.Right} + dx), r.Bottom};
}

}  // namespace

// Format queries answer for Target, since every pixel lands there; without a Target they give 0.
int32_t TDIBXWave::GetBitCount() { return Target ? Target->GetBitCount() : 0; }
TCustomDIBX* TDIBXWave::GetTarget() { return Target; }
int32_t TDIBXWave::GetStoredBitCount() { return Target ? Target->GetStoredBitCount() : 0; }

// The base resize comes first so GetHeight reports the new height; the table then gets one entry
// per row, and none for a negative height.
void TDIBXWave::SetSize(int32_t AWidth, int32_t AHeight, int32_t BitCount) {
  TCustomDIBX::SetSize(AWidth, AHeight, BitCount);
  Offsets.resize(static_cast<size_t>(std::max(GetHeight(), 0)));
}

// Both clips are cleared so that this image and Target agree on having no clip.
void TDIBXWave::ClearClipRect() {
  TCustomDIBX::ClearClipRect();
  if (Target) Target->ClearClipRect();
}

// Rect is first cut to this image's area placed at Left, Top; a Rect that misses the area leaves
// the clip unchanged.
void TDIBXWave::UnionClipRect(const TRect& Rect) {
  const TRect area{Left, Top, Shifted(int64_t{Left} + GetWidth()), Shifted(int64_t{Top} + GetHeight())};
  TRect r;
  if (!IntersectRect(r, Rect, area)) return;
  // A Right of 0 counts as no clip yet, so the first rectangle replaces it; later ones grow the
  // bounding box, e.g. {0,0,10,10} united with {5,5,20,20} gives {0,0,20,20}.
  if (ClipRect.Right == 0) {
    ClipRect = r;
  } else {
    ClipRect.Left = std::min(ClipRect.Left, r.Left);
    ClipRect.Top = std::min(ClipRect.Top, r.Top);
    ClipRect.Right = std::max(ClipRect.Right, r.Right);
    ClipRect.Bottom = std::max(ClipRect.Bottom, r.Bottom);
  }
  // Target receives the whole accumulated box, not just the new part.
  if (Target) Target->UnionClipRect(ClipRect);
}

int32_t TDIBXWave::ColorToPixel(TColor Color) { return Target ? Target->ColorToPixel(Color) : 0; }

// Counts the rows from i onward that share row i's offset, stopping before limit or the end of the
// table; the result is at least 1, and 1 for an i outside the table. Example: Offsets {3,3,3,5}, i
// 0, limit 4: j stops at 3, giving 3.
int32_t TDIBXWave::WaveBandLength(int32_t i, int32_t limit) const {
  if (!InTable(i)) return 1;
  const int64_t end = std::min<int64_t>(limit, static_cast<int64_t>(Offsets.size()));
  const int32_t off = Offsets[static_cast<size_t>(i)];
  int64_t j = int64_t{i} + 1;
  while (j < end && Offsets[static_cast<size_t>(j)] == off) ++j;
  return static_cast<int32_t>(std::max<int64_t>(j - i, 1));
}

// ---- forwarding patterns -------------------------------------------------------

// op(rect) on the target for each band of rows sharing one offset.
template <class Op>
void TDIBXWave::Bands(const TRect& r, Op op) {
  // No Target or an empty horizontal range draws nothing.
  if (!Target || r.Right <= r.Left) return;
  for (int64_t y = r.Top; y < r.Bottom;) {
    // i indexes the table relative to Top, so a row above Top gives a negative i.
    const int64_t i = y - Top;
    int64_t n = 1;
    if (InTable(i)) {
      // The band is cut at r.Bottom, so op never gets rows beyond the request. Example: Top 0,
      // Offsets {2,2,7}, r x 10..20, rows 0..3: op({12,0,22,2}) and then op({17,2,27,3}).
      const int64_t limit = std::min<int64_t>(int64_t{r.Bottom} - Top, INT32_MAX);
      n = WaveBandLength(static_cast<int32_t>(i), static_cast<int32_t>(limit));
      const int32_t dx = Offsets[static_cast<size_t>(i)];
      op(TRect{Shifted(int64_t{r.Left} + dx), static_cast<int32_t>(y), Shifted(int64_t{r.Right} + dx),
               static_cast<int32_t>(y + n)});
    } else if (i < 0) {
      // Rows above the table: skip them all at once.
      n = std::max<int64_t>(1, std::min<int64_t>(-i, int64_t{r.Bottom} - y));
    } else {
      // A row index at zero or above that is not in the table ends the walk.
      break;
    }
    y += n;
  }
}

// op(x, y, srcRect) for each band of source rows sharing one offset.
template <class Op>
void TDIBXWave::SourceBands(int32_t x, int32_t y, const TRect& src, Op op) {
  // dy and sy advance together, so each source row lands on the destination row it would have
  // without shifting.
  if (!Target || src.Bottom <= src.Top) return;
  int64_t dy = y, sy = src.Top;
  while (sy < src.Bottom) {
    const int64_t i = dy - Top;
    int64_t n = 1;
    if (InTable(i)) {
      const int64_t left = int64_t{src.Bottom} - sy;
      // The limit i + left keeps a band within the source rows still to draw.
      n = WaveBandLength(static_cast<int32_t>(i), static_cast<int32_t>(std::min<int64_t>(i + left, INT32_MAX)));
      n = std::min(n, left);
      op(Shifted(int64_t{x} + Offsets[static_cast<size_t>(i)]), static_cast<int32_t>(dy),
         TRect{src.Left, static_cast<int32_t>(sy), src.Right, static_cast<int32_t>(sy + n)});
    } else if (i < 0) {
      // Rows above the table are skipped on both sides at once. Example: y -3, Top 0, src rows
      // 10..20: n is 3, so drawing resumes with sy 13 at dy 0.
      n = std::min<int64_t>(-i, int64_t{src.Bottom} - sy);
    } else {
      break;
    }
    dy += n;
    sy += n;
  }
}

// op(x, y, srcRect) for each single source row.
template <class Op>
void TDIBXWave::SourceRows(int32_t x, int32_t y, const TRect& src, Op op) {
  if (!Target) return;
  // Rows above the table are passed over at once.
  for (int64_t sy = int64_t{src.Top} + std::max<int64_t>(0, int64_t{Top} - y); sy < src.Bottom; ++sy) {
    const int64_t dy = int64_t{y} + (sy - src.Top), i = dy - Top;
    // Once a destination row passes the table's size, no later row can be in it.
    if (i >= static_cast<int64_t>(Offsets.size())) break;
    if (!InTable(i)) continue;
    op(Shifted(int64_t{x} + Offsets[static_cast<size_t>(i)]), static_cast<int32_t>(dy),
       TRect{src.Left, static_cast<int32_t>(sy), src.Right, static_cast<int32_t>(sy + 1)});
  }
}

// op(dx) once for each destination row of d, with the target clipped to
// that row and d shifted right by dx.
template <class Op>
void TDIBXWave::ClippedRows(const TRect& d, Op op) {
  // op is called once per destination row, and each call draws the whole image; only the row left
  // open by the one-row clip survives.
  if (!Target) return;
  TRect box;
  // The walk covers only d cut to Target's current clip, so rows that were already clipped cost
  // nothing; a d that misses the clip draws nothing.
  if (!IntersectRect(box, d, Target->GetClipRect())) return;
  // The clip field is saved before any narrowing and restored after the loop, so the caller's clip
  // comes back unchanged.
  SavedClipRect = Target->ClipRectField();
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    const int64_t i = int64_t{y} - Top;
    if (!InTable(i)) continue;
    // The clip spans the box's columns on row y, one pixel high.
    Target->SetClipRect(Bounds(box.Left, y, box.Right - box.Left, 1));
    op(Offsets[static_cast<size_t>(i)]);
  }
  Target->RestoreClipRect(SavedClipRect);
}

// ---- fills ---------------------------------------------------------------------

void TDIBXWave::Clear(int32_t Value) { FillRect(TRect{0, 0, GetWidth(), GetHeight()}, Value); }

// Each band of equal offsets becomes one Target fill with the rectangle shifted by that band's
// offset.
void TDIBXWave::FillRect(const TRect& Rect, int32_t Value) {
  Bands(Rect, [&](const TRect& r) { Target->FillRect(r, Value); });
}
void TDIBXWave::FillRectAlpha(const TRect& Rect, int32_t Value, int32_t Alpha) {
  Bands(Rect, [&](const TRect& r) { Target->FillRectAlpha(r, Value, Alpha); });
}
void TDIBXWave::FillRectAdd(const TRect& Rect, int32_t Value) {
  Bands(Rect, [&](const TRect& r) { Target->FillRectAdd(r, Value); });
}
void TDIBXWave::FillRectSub(const TRect& Rect, int32_t Value) {
  Bands(Rect, [&](const TRect& r) { Target->FillRectSub(r, Value); });
}
void TDIBXWave::PatternFillRect(const TRect& Rect, TCustomDIBX* Pattern, int32_t OffsetX, int32_t OffsetY,
                                bool FlipX, bool FlipY) {
  Bands(Rect, [&](const TRect& r) { Target->PatternFillRect(r, Pattern, OffsetX, OffsetY, FlipX, FlipY); });
}

// ---- draws by source rows --------------------------------------------------------

void TDIBXWave::CopyFrom(TCustomDIBX* Source) {
  // The whole source is copied to the origin, without key and without flips; a null Source does
  // nothing.
  if (Source) Draw(0, 0, Source, Source->GetBoundsRect(), false, false, false);
}

// The source rows of a band go to Target in one call, each band at its own shifted x.
void TDIBXWave::Draw(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey, bool FlipX,
                     bool FlipY) {
  SourceBands(X, Y, SrcRect,
              [&](int32_t x, int32_t y, const TRect& s) { Target->Draw(x, y, Source, s, UseKey, FlipX, FlipY); });
}
void TDIBXWave::DrawMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool FlipX, bool FlipY,
                         TCustomDIBX* Mask) {
  SourceBands(X, Y, SrcRect,
              [&](int32_t x, int32_t y, const TRect& s) { Target->DrawMask(x, y, Source, s, FlipX, FlipY, Mask); });
}
void TDIBXWave::DrawAlpha(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey,
                          bool FlipX, bool FlipY, int32_t Alpha) {
  SourceBands(X, Y, SrcRect, [&](int32_t x, int32_t y, const TRect& s) {
    Target->DrawAlpha(x, y, Source, s, UseKey, FlipX, FlipY, Alpha);
  });
}
void TDIBXWave::DrawAlphaMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool FlipX,
                              bool FlipY, TCustomDIBX* Mask, int32_t Alpha) {
  SourceBands(X, Y, SrcRect, [&](int32_t x, int32_t y, const TRect& s) {
    Target->DrawAlphaMask(x, y, Source, s, FlipX, FlipY, Mask, Alpha);
  });
}
void TDIBXWave::DrawAdd(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey, bool FlipX,
                        bool FlipY, int32_t Level) {
  SourceBands(X, Y, SrcRect, [&](int32_t x, int32_t y, const TRect& s) {
    Target->DrawAdd(x, y, Source, s, UseKey, FlipX, FlipY, Level);
  });
}
void TDIBXWave::DrawAddMask(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool FlipX,
                            bool FlipY, TCustomDIBX* Mask, int32_t Level) {
  SourceBands(X, Y, SrcRect, [&](int32_t x, int32_t y, const TRect& s) {
    Target->DrawAddMask(x, y, Source, s, FlipX, FlipY, Mask, Level);
  });
}
void TDIBXWave::FillThroughMask(int32_t X, int32_t Y, TCustomDIBX* Mask, const TRect& SrcRect, bool FlipX,
                                bool FlipY, int32_t Value, int32_t Alpha) {
  SourceBands(X, Y, SrcRect, [&](int32_t x, int32_t y, const TRect& s) {
    Target->FillThroughMask(x, y, Mask, s, FlipX, FlipY, Value, Alpha);
  });
}

// ---- reduced draws: one destination row at a time -------------------------------

void TDIBXWave::DrawMonoReduced(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, int32_t Color,
                                bool FlipX, bool FlipY, int32_t Alpha, int32_t Factor) {
  // A Factor below 1 draws nothing, which also keeps the division by zero away.
  if (!Target || Factor < 1) return;
  // One destination row is drawn per Factor source rows and leftover rows are dropped; a source of
  // rows 0..10 with Factor 3 gives 3 destination rows from source rows 0..3, 3..6 and 6..9.
  const int64_t rows = (int64_t{SrcRect.Bottom} - SrcRect.Top) / Factor;
  // Destination rows above the table are passed over at once.
  const int64_t k0 = std::max<int64_t>(0, int64_t{Top} - Y);
  // The source start moves Factor rows for each destination row skipped above the table.
  int64_t sy = SrcRect.Top + k0 * Factor;
  for (int64_t k = k0; k < rows; ++k, sy += Factor) {
    const int64_t dy = int64_t{Y} + k, i = dy - Top;
    if (i >= static_cast<int64_t>(Offsets.size())) break;
    if (!InTable(i)) continue;
    // The bottom edge is clamped, since sy + Factor can pass INT32_MAX.
    Target->DrawMonoReduced(Shifted(int64_t{X} + Offsets[static_cast<size_t>(i)]), static_cast<int32_t>(dy),
                            Source, TRect{SrcRect.Left, static_cast<int32_t>(sy), SrcRect.Right, Shifted(sy + Factor)},
                            Color, FlipX, FlipY, Alpha, Factor);
  }
}

// Walks rows in the same way as DrawMonoReduced, passing Colors on unchanged.
void TDIBXWave::DrawGrayReduced(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect,
                                std::span<const int32_t, 3> Colors, int32_t Color, bool FlipX, bool FlipY,
                                int32_t Alpha, int32_t Factor) {
  if (!Target || Factor < 1) return;
  const int64_t rows = (int64_t{SrcRect.Bottom} - SrcRect.Top) / Factor;
  // Destination rows above the table are passed over at once.
  const int64_t k0 = std::max<int64_t>(0, int64_t{Top} - Y);
  int64_t sy = SrcRect.Top + k0 * Factor;
  for (int64_t k = k0; k < rows; ++k, sy += Factor) {
    const int64_t dy = int64_t{Y} + k, i = dy - Top;
    if (i >= static_cast<int64_t>(Offsets.size())) break;
    if (!InTable(i)) continue;
    Target->DrawGrayReduced(Shifted(int64_t{X} + Offsets[static_cast<size_t>(i)]), static_cast<int32_t>(dy),
                            Source, TRect{SrcRect.Left, static_cast<int32_t>(sy), SrcRect.Right, Shifted(sy + Factor)},
                            Colors, Color, FlipX, FlipY, Alpha, Factor);
  }
}

// ---- palette draws: one source row at a time -------------------------------------

void TDIBXWave::DrawPalette16(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey,
                              bool FlipX, bool FlipY, int32_t Alpha, std::span<const int32_t, 16> Colors) {
  // Palette draws go one source row per call, without grouping rows of equal offset.
  SourceRows(X, Y, SrcRect, [&](int32_t x, int32_t y, const TRect& s) {
    Target->DrawPalette16(x, y, Source, s, UseKey, FlipX, FlipY, Alpha, Colors);
  });
}
void TDIBXWave::DrawPaletteAdd(int32_t X, int32_t Y, TCustomDIBX* Source, const TRect& SrcRect, int32_t MinIndex,
                               bool FlipX, bool FlipY, int32_t Level, std::span<const int32_t, 256> Colors) {
  // Each source row is passed on with MinIndex, Level and the 256 colors unchanged.
  SourceRows(X, Y, SrcRect, [&](int32_t x, int32_t y, const TRect& s) {
    Target->DrawPaletteAdd(x, y, Source, s, MinIndex, FlipX, FlipY, Level, Colors);
  });
}

// ---- transformed draws: rows with a narrowed clip ---------------------------------

void TDIBXWave::DrawRotated(int32_t X, int32_t Y, long double ZoomX, long double ZoomY, TCustomDIBX* Source,
                            const TRect& SrcRect, int32_t CenterX, int32_t CenterY, long double Angle, bool UseKey,
                            bool FlipX, bool FlipY, int32_t Alpha) {
  // Source's size feeds the box computation, so a null Source draws nothing.
  if (!Source) return;
  TRect box;
  // box, filled by MapTransformedBox from the transform, is the area whose rows ClippedRows walks.
  MapTransformedBox(X, Y, CenterX, CenterY, Angle, SrcRect, ZoomX, ZoomY, Source->GetWidth(), Source->GetHeight(),
                    FlipX, FlipY, box);
  ClippedRows(box, [&](int32_t dx) {
    // Each row redraws the whole rotated image at X plus that row's offset; Y stays the same, and
    // the one-row clip keeps only that row.
    Target->DrawRotated(Shifted(int64_t{X} + dx), Y, ZoomX, ZoomY, Source, SrcRect, CenterX, CenterY, Angle,
                        UseKey, FlipX, FlipY, Alpha);
  });
}
void TDIBXWave::DrawRotatedMask(int32_t X, int32_t Y, long double ZoomX, long double ZoomY, TCustomDIBX* Source,
                                const TRect& SrcRect, int32_t CenterX, int32_t CenterY, long double Angle,
                                bool FlipX, bool FlipY, TCustomDIBX* Mask, int32_t Alpha) {
  if (!Source) return;
  TRect box;
  MapTransformedBox(X, Y, CenterX, CenterY, Angle, SrcRect, ZoomX, ZoomY, Source->GetWidth(), Source->GetHeight(),
                    FlipX, FlipY, box);
  // Works like DrawRotated, with Mask passed on.
  ClippedRows(box, [&](int32_t dx) {
    Target->DrawRotatedMask(Shifted(int64_t{X} + dx), Y, ZoomX, ZoomY, Source, SrcRect, CenterX, CenterY, Angle,
                            FlipX, FlipY, Mask, Alpha);
  });
}
void TDIBXWave::StretchDrawAlpha(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey,
                                 bool FlipX, bool FlipY, int32_t Alpha) {
  // The full destination rectangle is shifted per row, so the stretch scale stays the same on
  // every row.
  ClippedRows(DestRect, [&](int32_t dx) {
    Target->StretchDrawAlpha(ShiftX(DestRect, dx), Source, SrcRect, UseKey, FlipX, FlipY, Alpha);
  });
}
void TDIBXWave::StretchDrawAlphaMask(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect, bool FlipX,
                                     bool FlipY, TCustomDIBX* Mask, int32_t Alpha) {
  // Works like StretchDrawAlpha, with Mask passed on.
  ClippedRows(DestRect, [&](int32_t dx) {
    Target->StretchDrawAlphaMask(ShiftX(DestRect, dx), Source, SrcRect, FlipX, FlipY, Mask, Alpha);
  });
}
void TDIBXWave::StretchDrawAdd(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect, bool UseKey,
                               bool FlipX, bool FlipY, int32_t Level) {
  // Works like StretchDrawAlpha, with Level in place of Alpha.
  ClippedRows(DestRect, [&](int32_t dx) {
    Target->StretchDrawAdd(ShiftX(DestRect, dx), Source, SrcRect, UseKey, FlipX, FlipY, Level);
  });
}
void TDIBXWave::StretchDrawAddMask(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect, bool FlipX,
                                   bool FlipY, TCustomDIBX* Mask, int32_t Level) {
  // Works like StretchDrawAlphaMask, with Level in place of Alpha.
  ClippedRows(DestRect, [&](int32_t dx) {
    Target->StretchDrawAddMask(ShiftX(DestRect, dx), Source, SrcRect, FlipX, FlipY, Mask, Level);
  });
}
void TDIBXWave::PatternFrameRect(const TRect& Rect, int32_t Width, TCustomDIBX* Pattern, const TRect& PatternRect,
                                 bool Flag, int32_t OffsetX, int32_t OffsetY) {
  // The whole frame is drawn once per destination row it covers, shifted by that row's offset.
  ClippedRows(Rect, [&](int32_t dx) {
    Target->PatternFrameRect(ShiftX(Rect, dx), Width, Pattern, PatternRect, Flag, OffsetX, OffsetY);
  });
}
void TDIBXWave::StretchDrawPaletteAdd(const TRect& DestRect, TCustomDIBX* Source, const TRect& SrcRect,
                                      int32_t MinIndex, bool FlipX, bool FlipY, int32_t Level,
                                      std::span<const int32_t, 256> Colors) {
  // Shifted per row as in the other stretched draws, with MinIndex, Level and Colors passed on.
  ClippedRows(DestRect, [&](int32_t dx) {
    Target->StretchDrawPaletteAdd(ShiftX(DestRect, dx), Source, SrcRect, MinIndex, FlipX, FlipY, Level, Colors);
  });
}
void TDIBXWave::PatternFillRectZoom(const TRect& Rect, TCustomDIBX* Pattern, long double ZoomX, long double ZoomY,
                                    int32_t OffsetX, int32_t OffsetY, bool UseKey, bool FlipX, bool FlipY,
                                    int32_t Alpha) {
  // Only Rect is shifted; OffsetX and OffsetY go to Target unchanged.
  ClippedRows(Rect, [&](int32_t dx) {
    Target->PatternFillRectZoom(ShiftX(Rect, dx), Pattern, ZoomX, ZoomY, OffsetX, OffsetY, UseKey, FlipX, FlipY,
                                Alpha);
  });
}
void TDIBXWave::PatternFillRectZoomMask(const TRect& Rect, TCustomDIBX* Pattern, long double ZoomX,
                                        long double ZoomY, int32_t OffsetX, int32_t OffsetY, bool FlipX, bool FlipY,
                                        TCustomDIBX* Mask, int32_t Alpha) {
  // Works like PatternFillRectZoom, with Mask passed on.
  ClippedRows(Rect, [&](int32_t dx) {
    Target->PatternFillRectZoomMask(ShiftX(Rect, dx), Pattern, ZoomX, ZoomY, OffsetX, OffsetY, FlipX, FlipY, Mask,
                                    Alpha);
  });
}

}  // namespace vesk
