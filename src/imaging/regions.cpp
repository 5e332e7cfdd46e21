/*
 * Builds regions as bands of consecutive rows that share one sorted span list, and applies pixel
 * operations through them. Ellipse and Polygon compute one row's spans at a time in ascending y
 * and pass each row to AddRow, which extends the last band when the row repeats it; Rectangle
 * writes its single band directly, and every constructor ends with Finish, which derives the
 * bounding box. Contains binary-searches the bands and then the spans. The pixel operations walk a
 * region's spans clipped to a surface with ForEachSpan, either on raw rows locked through TRows
 * (each caller unlocks afterwards) or through GetPixel and SetPixel.
 */
#include "imaging/regions.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/extmath.h"
#include "imaging/dibx.h"

namespace vesk {

namespace {

// Keeps every coordinate within plus or minus kRegionLimit, so a region never covers more than
// 32768 rows or columns and the 64-bit products in Ellipse stay in range.
int32_t ClampToLimit(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kRegionLimit, kRegionLimit)); }

// ceil(n / d) for d > 0.
int64_t CeilQuotient(int64_t n, int64_t d) {
  int64_t q = n / d;
  // Division truncates toward zero, which is already the ceiling for a negative quotient; only a
  // positive n with a remainder needs one more. Example: 7 / 2 gives 3, raised to 4; -7 / 2 gives
  // -3, kept.
  if (q * d != n && n > 0) ++q;
  return q;
}

// One non-horizontal polygon edge, with its slope split into a whole step A and a fractional step
// B per row, so each row's crossing is found exactly in integers.
struct TEdge {
  int64_t X0, Y0;  // upper end (smaller y)
  int64_t A, B;    // dx = A * dy + B, 0 <= B < dy
  int64_t Dy;
  int32_t YMin, YMax;  // rows [YMin, YMax), inside the limit box
  // +1 when the edge runs toward larger y in point order, -1 otherwise; summed over a row's
  // crossings it gives the winding count.
  int32_t Dir;
};

}  // namespace

void TRegion::AddRow(int32_t y, const std::vector<TSpan>& row) {
  // An empty row adds nothing, so rows without spans become gaps between bands; Contains and
  // ForEachSpan rely on each band's own Top and Bottom, not on bands being adjacent.
  if (row.empty()) return;
  if (!bands_.empty()) {
    TBand& last = bands_.back();
    // Merging needs the last band to end exactly at y, and rows must arrive in ascending y so that
    // bands stay sorted by Top, which Contains depends on.
    if (last.Bottom == y && last.Count == row.size() &&
        std::equal(row.begin(), row.end(), spans_.begin() + last.First,
                   [](const TSpan& a, const TSpan& b) { return a.Left == b.Left && a.Right == b.Right; })) {
      last.Bottom = y + 1;
      return;
    }
  }
  // The new band's spans start at the current end of the shared span array; no two bands share
  // spans.
  bands_.push_back(TBand{y, y + 1, static_cast<uint32_t>(spans_.size()), static_cast<uint32_t>(row.size())});
  spans_.insert(spans_.end(), row.begin(), row.end());
}

void TRegion::Finish() {
  if (bands_.empty()) {
    box_ = TRect{};
    return;
  }
  // Each band holds at least one span, so a non-empty region always sets l and r.
  int32_t l = INT32_MAX, r = INT32_MIN;
  for (const TSpan& s : spans_) {
    l = std::min(l, s.Left);
    r = std::max(r, s.Right);
  }
  // Bands are in ascending y, so the first band's Top and the last band's Bottom bound all rows.
  box_ = TRect{l, bands_.front().Top, r, bands_.back().Bottom};
}

TRegion TRegion::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TRegion g;
  // The edges are put in order before clamping, so a rectangle reaching past the limit is cut to
  // the limit box rather than dropped.
  const int32_t l = ClampToLimit(std::min(left, right)), r = ClampToLimit(std::max(left, right));
  const int32_t t = ClampToLimit(std::min(top, bottom)), b = ClampToLimit(std::max(top, bottom));
  // Zero width or height, including one collapsed by the clamp, leaves the region empty with a
  // (0,0,0,0) box.
  if (l < r && t < b) {
    g.bands_.push_back(TBand{t, b, 0, 1});
    g.spans_.push_back(TSpan{l, r});
  }
  g.Finish();
  return g;
}

TRegion TRegion::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TRegion g;
  // The far edges are exclusive twice over: the box ends one pixel short.
  const int64_t l = ClampToLimit(std::min(left, right)), r = ClampToLimit(int64_t{std::max(left, right)} - 1);
  const int64_t t = ClampToLimit(std::min(top, bottom)), b = ClampToLimit(int64_t{std::max(top, bottom)} - 1);
  const int64_t w = r - l, h = b - t;
  // A width or height of 1 or less leaves w or h at 0 or below, and the region empty.
  if (w > 0 && h > 0) {
    // In doubled coordinates about the centre, pixel x's centre lies at
    // X = 2x + 1 - (l + r); inside when X^2 h^2 + Y^2 w^2 <= w^2 h^2.
    const int64_t parity = (1 - (l + r)) & 1;
    std::vector<TSpan> row(1);
    for (int64_t y = t; y < b; ++y) {
      // Doubled offset of row y's centre from the middle; it stays within plus or minus (h - 1),
      // so h^2 - yy^2 is always positive.
      const int64_t yy = 2 * y + 1 - (t + b);
      const uint64_t rest = static_cast<uint64_t>(w * w) * static_cast<uint64_t>(h * h - yy * yy);
      // The integer square root divided by h gives the largest X with X^2 h^2 at most rest, the
      // widest doubled offset still inside this row.
      int64_t xmax = static_cast<int64_t>(IntSqrt(rest)) / h;
      // Stepping down to the required parity keeps the span inside the ellipse.
      if ((xmax & 1) != parity) --xmax;
      if (xmax < 0) continue;
      // Maps the doubled offsets -xmax and xmax back to columns; the sums are even after the
      // parity step, so halving is exact. Example: (0, 0, 4, 4) gives l 0, r 3, w and h 3; row 0
      // has yy -2, rest 45, root 6, xmax 2, span [0, 3); rows 1 and 2 give the same span, so one
      // band [0, 3) x [0, 3).
      row[0] = TSpan{static_cast<int32_t>((-xmax + l + r - 1) / 2), static_cast<int32_t>((xmax + l + r - 1) / 2 + 1)};
      g.AddRow(static_cast<int32_t>(y), row);
    }
  }
  g.Finish();
  return g;
}

TRegion TRegion::Polygon(const std::vector<TPoint>& points) {
  TRegion g;
  std::vector<TEdge> edges;
  const size_t n = points.size();
  // Fewer than three points give no edges and an empty region; horizontal edges cross no row and
  // are skipped.
  for (size_t i = 0; i < n && n >= 3; ++i) {
    const TPoint p = points[i], q = points[(i + 1) % n];
    if (p.Y == q.Y) continue;
    const bool down = p.Y < q.Y;
    // a is the end with the smaller y, so every edge is walked downward whatever the point order.
    const TPoint a = down ? p : q, z = down ? q : p;
    TEdge e;
    e.X0 = a.X;
    e.Y0 = a.Y;
    e.Dy = int64_t{z.Y} - a.Y;
    const int64_t dx = int64_t{z.X} - a.X;
    // Floor division for both signs keeps B in [0, Dy): dx -7 and dy 2 give A -4 and B 1.
    e.A = dx >= 0 ? dx / e.Dy : -CeilQuotient(-dx, e.Dy);
    e.B = dx - e.A * e.Dy;
    // Only the row range is clamped; X0 and Y0 keep the exact end point, so crossings inside the
    // limit box stay exact.
    e.YMin = ClampToLimit(a.Y);
    e.YMax = ClampToLimit(z.Y);
    e.Dir = down ? 1 : -1;
    // An edge lying wholly above or below the limit box clamps to an empty row range and is
    // dropped.
    if (e.YMin < e.YMax) edges.push_back(e);
  }
  // Sorted by first row so that edges join the active list through a single forward index.
  std::sort(edges.begin(), edges.end(), [](const TEdge& x, const TEdge& y) { return x.YMin < y.YMin; });
  std::vector<const TEdge*> active;
  std::vector<std::pair<int64_t, int32_t>> cross;
  std::vector<TSpan> row;
  size_t next = 0;
  int32_t y = edges.empty() ? 0 : edges.front().YMin;
  while (next < edges.size() || !active.empty()) {
    // With nothing active, y jumps to the next edge's first row instead of stepping through empty
    // rows.
    if (active.empty() && next < edges.size()) y = std::max(y, edges[next].YMin);
    while (next < edges.size() && edges[next].YMin <= y) active.push_back(&edges[next++]);
    // Edges count rows [YMin, YMax), so at a vertex joining two edges that run the same way the
    // row is crossed once, not twice.
    active.erase(std::remove_if(active.begin(), active.end(), [y](const TEdge* e) { return e->YMax <= y; }),
                 active.end());
    // This row ended the last active edges; the next pass jumps ahead or leaves the loop.
    if (active.empty()) continue;
    cross.clear();
    for (const TEdge* e : active) {
      // ceil(x0 + t dx / dy) without overflow: t a + ceil(t b / dy).
      const int64_t t = y - e->Y0;
      const uint64_t u = static_cast<uint64_t>(t) * static_cast<uint64_t>(e->B);
      uint64_t q = u / static_cast<uint64_t>(e->Dy);
      if (q * static_cast<uint64_t>(e->Dy) != u) ++q;
      const int64_t x = e->X0 + t * e->A + static_cast<int64_t>(q);
      cross.emplace_back(std::clamp<int64_t>(x, -kRegionLimit, kRegionLimit), e->Dir);
    }
    // Pairs sort by x and then by Dir, so spans come out left to right.
    std::sort(cross.begin(), cross.end());
    row.clear();
    int32_t winding = 0;
    int64_t start = 0;
    for (const auto& [x, dir] : cross) {
      const int32_t before = winding;
      winding += dir;
      // A span opens where the winding count leaves 0 and closes where it returns to 0; zero-width
      // spans are dropped.
      if (before == 0 && winding != 0) {
        start = x;
      } else if (before != 0 && winding == 0 && x > start) {
        // A span starting on or before the previous one's end is joined to it, keeping the row
        // sorted and non-touching as AddRow expects.
        if (!row.empty() && row.back().Right >= start)
          row.back().Right = static_cast<int32_t>(x);
        else
          row.push_back(TSpan{static_cast<int32_t>(start), static_cast<int32_t>(x)});
      }
    }
    g.AddRow(y, row);
    ++y;
  }
  g.Finish();
  return g;
}

bool TRegion::Contains(int32_t x, int32_t y) const {
  // Finds the last band whose Top is at most y; only that band can hold y, and the Bottom check
  // rejects the gaps between bands.
  auto band = std::upper_bound(bands_.begin(), bands_.end(), y, [](int32_t v, const TBand& b) { return v < b.Top; });
  if (band == bands_.begin()) return false;
  --band;
  if (y >= band->Bottom) return false;
  const auto first = spans_.begin() + band->First, last = first + band->Count;
  // The same search among that band's spans by Left; the span found holds x only when x lies
  // before its exclusive Right.
  auto span = std::upper_bound(first, last, x, [](int32_t v, const TSpan& s) { return v < s.Left; });
  if (span == first) return false;
  --span;
  return x < span->Right;
}

// ---- pixel operations ------------------------------------------------------------

namespace {

// Rows of a surface as raw stored pixels, or none for formats below a byte
// (those go through GetPixel / SetPixel).
struct TRows {
  uint8_t* Origin = nullptr;
  intptr_t Pitch = 0;
  int32_t Bytes = 0;
  explicit TRows(TCustomDIBX& s) {
    const int32_t stored = s.GetStoredBitCount();
    // Stored depths below 8 bits or an empty surface leave Origin null, which tells callers to use
    // GetPixel and SetPixel; otherwise the surface stays locked until the caller unlocks it.
    if (stored < 8 || s.IsEmpty()) return;
    Origin = s.Lock(0, 0);
    Pitch = s.GetPitch();
    Bytes = BytesPerPixel(stored);
  }
  // Callers pass only coordinates already clipped to the surface's bounds.
  uint8_t* At(int32_t x, int32_t y) const { return Origin + y * Pitch + static_cast<intptr_t>(x) * Bytes; }
};

// d := s and mask over count pixels of the given size.
void CopyAndBytes(uint8_t* d, const uint8_t* s, int32_t count, int32_t bytes, uint32_t mask) {
  if (mask == 0xFFFFFFFFu) {
    // An all-ones mask is a plain copy; memmove also copes with source and destination ranges that
    // overlap.
    std::memmove(d, s, static_cast<size_t>(count) * static_cast<size_t>(bytes));
    return;
  }
  if (mask == 0) {
    std::memset(d, 0, static_cast<size_t>(count) * static_cast<size_t>(bytes));
    return;
  }
  // Four-byte pixels are masked as whole 32-bit words, four at a time with SSE2 and then the
  // remainder one by one; memcpy avoids unaligned word access.
  if (bytes == 4) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i m = _mm_set1_epi32(static_cast<int32_t>(mask));
    for (; i + 4 <= count; i += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i),
                       _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i)), m));
#endif
    for (; i < count; ++i) {
      uint32_t v;
      std::memcpy(&v, s + 4 * i, 4);
      v &= mask;
      std::memcpy(d + 4 * i, &v, 4);
    }
    return;
  }
  // Other sizes mask byte k of each pixel with byte k of the mask, low byte first, so a 3-byte
  // pixel uses the low 24 bits.
  const uint8_t m[4] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask >> 16),
                        static_cast<uint8_t>(mask >> 24)};
  for (int32_t i = 0; i < count; ++i)
    for (int32_t k = 0; k < bytes; ++k, ++d, ++s) *d = *s & m[k];
}

// d := s and mask where that is not 0, over count 32-bit pixels.
void AndBytesSkipZero(uint8_t* d, const uint8_t* s, int32_t count, uint32_t mask) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi32(static_cast<int32_t>(mask)), zero = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i)), m);
    // keep is all ones in lanes whose masked value is 0; those lanes take the old destination
    // word, the others the masked value.
    const __m128i keep = _mm_cmpeq_epi32(v, zero);
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i),
                     _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, v)));
  }
#endif
  for (; i < count; ++i) {
    uint32_t v;
    std::memcpy(&v, s + 4 * i, 4);
    v &= mask;
    if (v != 0) std::memcpy(d + 4 * i, &v, 4);
  }
}

// dest takes source's size, depth and colour key.
bool MatchSize(TCustomDIBX& dest, TCustomDIBX& source) {
  // dest is resized only when width, height or depth differ, so a matching dest keeps its buffer.
  if (dest.GetWidth() != source.GetWidth() || dest.GetHeight() != source.GetHeight() ||
      dest.GetBitCount() != source.GetBitCount())
    dest.SetSize(source.GetWidth(), source.GetHeight(), source.GetBitCount());
  dest.ColorKey = source.ColorKey;
  // False when either picture is empty, and callers then stop; dest has already been resized and
  // given the key.
  return !dest.IsEmpty() && !source.IsEmpty();
}

}  // namespace

void PaintRegion(TCustomDIBX& dest, const TRegion& region, uint32_t value) {
  // Each clipped span becomes a one-pixel-high FillRect.
  region.ForEachSpan(dest.GetBoundsRect(), [&](int32_t y, int32_t l, int32_t r) {
    dest.FillRect(TRect{l, y, r, y + 1}, static_cast<int32_t>(value));
  });
}

void InvertPixels(TCustomDIBX& dest) {
  const int32_t w = dest.GetWidth(), h = dest.GetHeight();
  TRows rows(dest);
  for (int32_t y = 0; y < h; ++y) {
    if (rows.Origin) {
      uint8_t* p = rows.At(0, y);
      // Every stored byte of the row is inverted, covering all channels of each pixel; row padding
      // past w pixels is left alone.
      for (int32_t i = 0; i < w * rows.Bytes; ++i) p[i] = static_cast<uint8_t>(~p[i]);
    } else {
      for (int32_t x = 0; x < w; ++x) dest.SetPixel(x, y, ~dest.GetPixel(x, y));
    }
  }
  if (rows.Origin) dest.Unlock();
}

void AndPixels(TCustomDIBX& dest, TCustomDIBX& source) {
  // Only the area both pictures cover is combined, always pixel by pixel.
  const int32_t w = std::min(dest.GetWidth(), source.GetWidth()), h = std::min(dest.GetHeight(), source.GetHeight());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) dest.SetPixel(x, y, dest.GetPixel(x, y) & source.GetPixel(x, y));
}

void CopyRegionPixels(TCustomDIBX& dest, TCustomDIBX& source, const TRegion& region, uint32_t mask) {
  if (dest.GetWidth() != source.GetWidth() || dest.GetHeight() != source.GetHeight() ||
      dest.GetBitCount() != source.GetBitCount() || dest.IsEmpty())
    return;
  TRows to(dest), from(source);
  // The raw path needs both surfaces locked with equal pixel sizes; otherwise each pixel goes
  // through GetPixel and SetPixel.
  const bool raw = to.Origin && from.Origin && to.Bytes == from.Bytes;
  region.ForEachSpan(dest.GetBoundsRect(), [&](int32_t y, int32_t l, int32_t r) {
    if (raw) {
      CopyAndBytes(to.At(l, y), from.At(l, y), r - l, to.Bytes, mask);
    } else {
      for (int32_t x = l; x < r; ++x) dest.SetPixel(x, y, source.GetPixel(x, y) & static_cast<int32_t>(mask));
    }
  });
  if (to.Origin) dest.Unlock();
  if (from.Origin) source.Unlock();
}

void CutRegionOut(TCustomDIBX& dest, TCustomDIBX& source, const TRegion& region, uint32_t mask) {
  if (!MatchSize(dest, source)) return;
  // The whole copy comes first, then the region's pixels are overwritten with source and mask.
  dest.CopyFrom(&source);
  CopyRegionPixels(dest, source, region, mask);
}

void CutRegionIn(TCustomDIBX& dest, TCustomDIBX& source, const TRegion& region, uint32_t mask) {
  if (!MatchSize(dest, source)) return;
  // Clearing first leaves every pixel outside the region at 0.
  dest.Clear(0);
  CopyRegionPixels(dest, source, region, mask);
}

void BlitRegionPixels(TCustomDIBX& canvas, int32_t x, int32_t y, TCustomDIBX& source, const TRegion& region,
                      uint32_t mask, bool skipZero) {
  if (canvas.GetBitCount() != source.GetBitCount() || canvas.IsEmpty() || source.IsEmpty()) return;
  TRect clip = canvas.GetClipRect(), bounds = canvas.GetBoundsRect();
  if (!IntersectRect(clip, clip, bounds)) return;
  // The clip in picture coordinates.
  const int64_t l = std::max<int64_t>(int64_t{clip.Left} - x, 0), t = std::max<int64_t>(int64_t{clip.Top} - y, 0);
  const int64_t r = std::min<int64_t>(int64_t{clip.Right} - x, source.GetWidth());
  const int64_t b = std::min<int64_t>(int64_t{clip.Bottom} - y, source.GetHeight());
  if (l >= r || t >= b) return;
  TRows to(canvas), from(source);
  const bool raw = to.Origin && from.Origin && to.Bytes == from.Bytes;
  // The region is walked in picture coordinates, and each span is shifted by (x, y) onto the
  // canvas.
  region.ForEachSpan(TRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                           static_cast<int32_t>(b)},
                     [&](int32_t row, int32_t sl, int32_t sr) {
                       if (raw && !skipZero) {
                         CopyAndBytes(to.At(x + sl, y + row), from.At(sl, row), sr - sl, to.Bytes, mask);
                         return;
                       }
                       // The vector skip-zero path handles only 4-byte pixels; other raw sizes
                       // with skipZero go pixel by pixel below.
                       if (raw && to.Bytes == 4) {
                         AndBytesSkipZero(to.At(x + sl, y + row), from.At(sl, row), sr - sl, mask);
                         return;
                       }
                       for (int32_t i = sl; i < sr; ++i) {
                         const int32_t v = source.GetPixel(i, row) & static_cast<int32_t>(mask);
                         if (!skipZero || v != 0) canvas.SetPixel(x + i, y + row, v);
                       }
                     });
  if (to.Origin) canvas.Unlock();
  if (from.Origin) source.Unlock();
}

}  // namespace vesk
