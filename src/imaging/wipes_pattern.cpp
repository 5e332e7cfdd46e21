// Per-pixel order transitions: the spot of light and the three kinds driven
// by a grey pattern picture.
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/vrfiles.h"
#include "imaging/decoders.h"
#include "imaging/dib.h"
#include "imaging/dibsfc.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "imaging/wipes_detail.h"
#include "platform/streams.h"

namespace vesk {

using wipe_detail::GreyPixel;
using wipe_detail::HypotNearest;
using wipe_detail::TMaskRows;
using wipe_detail::TPlanes;

namespace {

// The pattern of W x H entries from -255 (changes last) to 0 (first): the
// grey levels of the first frame of the layered image `name`, tiled from the
// top-left corner, less 255. Without the file every entry is 0.
std::vector<int32_t> BuildPattern(TVrFileManager* files, const std::string& name, bool reverse, int32_t W,
                                  int32_t H) {
  std::vector<int32_t> pattern;
  if (W < 1 || H < 1) return pattern;
  pattern.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
  TDIBX grey;
  grey.SetSize(W, H, 8);
  TDIBSurface& image = grey.GetSurface();
  // 256 grey levels: a pixel value is its level.
  image.Greyscale(8);
  grey.FillRect(grey.GetBoundsRect(), 255);
  if (files && files->FileExists(name)) {
    std::unique_ptr<TDIB> picture;
    {
      TMemoryStream bytes;
      files->OpenMediaFile(bytes, name);
      // A damaged file raises here, the stream freed on the way out.
      picture = DecodeLayeredImage(bytes);
    }
    if (picture && !picture->GetEmpty()) {
      if (reverse) picture->Invert();
      const int32_t pw = picture->GetWidth(), ph = picture->GetHeight();
      // A frame without area has nothing to tile.
      if (pw > 0 && ph > 0)
        for (int64_t y = 0; y < H; y += ph)
          for (int64_t x = 0; x < W; x += pw)
            image.BitBlt(static_cast<int32_t>(x), static_cast<int32_t>(y),
                         static_cast<int32_t>(std::min<int64_t>(pw, W - x)),
                         static_cast<int32_t>(std::min<int64_t>(ph, H - y)), *picture, 0, 0);
    }
  }
  TMaskRows rows(grey);
  if (rows.Width() < W || rows.Height() < H) return pattern;
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = rows.Row(y);
    int32_t* out = &pattern[static_cast<size_t>(y) * W];
    for (int32_t x = 0; x < W; ++x) out[x] = int32_t{row[x]} - 255;
  }
  return pattern;
}

// ---- per-pixel kernels -------------------------------------------------------------

// Channel by channel with the target's masks; bits outside the channels
// (the fourth byte of 32 bits) are kept, as the whole-pixel form keeps them.
template <class T>
inline T AddGrey(T p, uint32_t g, const TChannelMasks& m) {
  return static_cast<T>((p & ~(m.R | m.G | m.B)) | pixel::AddRaw(p, g, m));
}
template <class T>
inline T SubGrey(T p, uint32_t g, const TChannelMasks& m) {
  return static_cast<T>((p & ~(m.R | m.G | m.B)) | pixel::Sub(p, g, m));
}

template <class T>
void SpotRows(const TPlanes& pl, const std::vector<int32_t>& map, int64_t level, const uint32_t* greys) {
  const int32_t W = pl.Width(), H = pl.Height();
  const TChannelMasks& m = pl.Masks();
  for (int32_t y = 0; y < H; ++y) {
    T* dst = pl.Row<T>(0, y);
    const T* old = pl.Row<T>(1, y);
    const T* nw = pl.Row<T>(2, y);
    const int32_t* d = &map[static_cast<size_t>(y) * W];
    for (int32_t x = 0; x < W; ++x) {
      const int64_t dd = d[x];
      const T src = dd + 256 > level ? old[x] : nw[x];
      if (dd <= level && level < dd + 512) {
        const int64_t k = level < dd + 256 ? level - dd : 511 - (level - dd);
        dst[x] = AddGrey<T>(src, greys[k], m);
      } else {
        dst[x] = src;
      }
    }
  }
}

// Per step, a pattern entry e (-255 .. 0) gives v = level table[lv + e]:
// the old pixel brightened by grey v below 256, else the new one by grey
// 511 - v. Made once per step as a table of 256 (source, grey) pairs.
struct TThroughEntry {
  uint32_t Grey;
  bool New;
};

void ThroughTable(const std::array<uint16_t, 1024>& levels, int64_t lv, const uint32_t* greys,
                  TThroughEntry* table) {
  for (int32_t e = -255; e <= 0; ++e) {
    const uint32_t v = levels[static_cast<size_t>(std::clamp<int64_t>(lv + e, 0, 1023))];
    table[e + 255] = TThroughEntry{greys[v < 256 ? v : 511 - v], v >= 256};
  }
}

// Four saturating byte additions (subtractions) at once.
inline uint32_t AddSatBytes(uint32_t a, uint32_t b) {
  const uint32_t t = ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
  const uint32_t carry = ((a & b) | ((a | b) & ~t)) & 0x80808080u;
  return t | ((carry >> 7) * 0xFFu);
}
inline uint32_t SubSatBytes(uint32_t a, uint32_t b) {
  const uint32_t t = ((a | 0x80808080u) - (b & 0x7F7F7F7Fu)) ^ ((a ^ ~b) & 0x80808080u);
  const uint32_t borrow = ((~a & b) | (~(a ^ b) & t)) & 0x80808080u;
  return t & ~((borrow >> 7) * 0xFFu);
}

// Whole: the 32-bit form that adds or subtracts all four bytes at once.
template <class T, bool Whole>
void ThroughRows(const TPlanes& pl, const std::vector<int32_t>& pattern, const TThroughEntry* table,
                 bool brighten) {
  const int32_t W = pl.Width(), H = pl.Height();
  const TChannelMasks& m = pl.Masks();
  for (int32_t y = 0; y < H; ++y) {
    T* dst = pl.Row<T>(0, y);
    const T* old = pl.Row<T>(1, y);
    const T* nw = pl.Row<T>(2, y);
    const int32_t* pt = &pattern[static_cast<size_t>(y) * W];
    for (int32_t x = 0; x < W; ++x) {
      const TThroughEntry& e = table[std::clamp(pt[x], -255, 0) + 255];
      const T src = e.New ? nw[x] : old[x];
      if constexpr (Whole)
        dst[x] = static_cast<T>(brighten ? AddSatBytes(src, e.Grey) : SubSatBytes(src, e.Grey));
      else
        dst[x] = brighten ? AddGrey<T>(src, e.Grey, m) : SubGrey<T>(src, e.Grey, m);
    }
  }
}

void GreyTable(TCustomDIBX& target, uint32_t* greys) {
  for (int32_t k = 0; k < 256; ++k) greys[k] = static_cast<uint32_t>(GreyPixel(target, k));
}

}  // namespace

// ---- spot ------------------------------------------------------------------------------

void TWipeSpot::SetReverse(bool flag) {
  TCustomWipe::SetReverse(flag);
  Distances.clear();
  TopLevel = 512;
  if (!Target) return;
  const int32_t W = Target->GetWidth(), H = Target->GetHeight();
  const int32_t cx = W / 2, cy = H / 2;
  const int64_t R = HypotNearest(cy, cx);
  TopLevel = static_cast<int32_t>(std::min<int64_t>(R + 512, INT32_MAX));
  if (W < 1 || H < 1) return;
  Distances.resize(static_cast<size_t>(W) * static_cast<size_t>(H));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int64_t d = HypotNearest(int64_t{y} - cy, int64_t{x} - cx);
      Distances[static_cast<size_t>(y) * W + x] = static_cast<int32_t>(flag ? R - d : d);
    }
}

bool TWipeSpot::Step() {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  Target->UnionClipRect(Target->GetBoundsRect());
  // The map is made by SetReverse; without that call, or after the target
  // changed size, it is made here.
  if (Distances.size() != static_cast<size_t>(std::max(Target->GetWidth(), 0)) * std::max(Target->GetHeight(), 0))
    SetReverse(Reverse);
  const int64_t level = Level(TopLevel);
  TPlanes planes(Target, FromSurface, ToSurface);
  if (!planes.Ok() || Distances.size() != static_cast<size_t>(planes.Width()) * planes.Height()) return false;
  uint32_t greys[256];
  GreyTable(*Target, greys);
  if (planes.Bytes() == 2)
    SpotRows<uint16_t>(planes, Distances, level, greys);
  else
    SpotRows<uint32_t>(planes, Distances, level, greys);
  return false;
}

// ---- mask fade ---------------------------------------------------------------------------

void TWipeShadow::Prepare() {
  TWipeMask::Prepare();
  for (size_t j = 0; j < Levels.size(); ++j)
    Levels[j] = static_cast<uint8_t>(j < 256 ? 0 : j <= 511 ? j - 256 : 255);
  Pattern = BuildPattern(Files, Name, Reverse, Mask->GetWidth(), Mask->GetHeight());
}

bool TWipeShadow::UpdateMask() {
  const int64_t lv = Level(512) + 255;
  if (lv == LastLevel) return false;
  HardMask = false;
  LastLevel = lv;
  TMaskRows rows(*Mask);
  const int32_t W = rows.Width(), H = rows.Height();
  if (Pattern.size() != static_cast<size_t>(W) * static_cast<size_t>(H)) return true;
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* out = rows.Row(y);
    const int32_t* pt = &Pattern[static_cast<size_t>(y) * W];
    for (int32_t x = 0; x < W; ++x) out[x] = Levels[static_cast<size_t>(std::clamp<int64_t>(lv + pt[x], 0, 767))];
  }
  return true;
}

// ---- mask white and black -----------------------------------------------------------------

void TWipeShadowWhite::Prepare() {
  for (size_t j = 0; j < Levels.size(); ++j)
    Levels[j] = static_cast<uint16_t>(j < 256 ? 0 : j <= 767 ? j - 256 : 511);
  Pattern.clear();
  if (Target) Pattern = BuildPattern(Files, Name, Reverse, Target->GetWidth(), Target->GetHeight());
}

bool TWipeShadowWhite::StepThrough(bool brighten) {
  if (BeginStep()) return true;
  if (!FromSurface || !ToSurface) return false;
  Target->UnionClipRect(Target->GetBoundsRect());
  const int64_t lv = Level(768) + 255;
  const size_t n = static_cast<size_t>(std::max(Target->GetWidth(), 0)) * std::max(Target->GetHeight(), 0);
  // Without Prepare, or after the target changed size, the pattern is uniform.
  if (Pattern.size() != n) {
    Pattern.assign(n, 0);
    for (size_t j = 0; j < Levels.size(); ++j)
      Levels[j] = static_cast<uint16_t>(j < 256 ? 0 : j <= 767 ? j - 256 : 511);
  }
  uint32_t greys[256];
  GreyTable(*Target, greys);
  TThroughEntry table[256];
  ThroughTable(Levels, lv, greys, table);
  const bool whole = UseMMX && Target->GetStoredBitCount() == 32;
  if (whole && !Pattern.empty() && std::all_of(Pattern.begin(), Pattern.end(), [&](int32_t e) { return e == Pattern[0]; })) {
    bool direct;
    {
      TPlanes probe(Target, FromSurface, ToSurface, true);
      direct = probe.Ok();
    }
    if (direct) {
      // One level everywhere (no pattern file): the picture, then one grey
      // added or taken off all of it by the surface's own fill.
      const TThroughEntry e = table[std::clamp(Pattern[0], -255, 0) + 255];
      Target->CopyFrom(e.New ? ToSurface : FromSurface);
      if (brighten)
        Target->FillRectAdd(Target->GetBoundsRect(), static_cast<int32_t>(e.Grey));
      else
        Target->FillRectSub(Target->GetBoundsRect(), static_cast<int32_t>(e.Grey));
      return false;
    }
  }
  TPlanes planes(Target, FromSurface, ToSurface);
  if (!planes.Ok()) return false;
  if (planes.Bytes() == 2)
    ThroughRows<uint16_t, false>(planes, Pattern, table, brighten);
  else if (whole)
    ThroughRows<uint32_t, true>(planes, Pattern, table, brighten);
  else
    ThroughRows<uint32_t, false>(planes, Pattern, table, brighten);
  return false;
}

bool TWipeShadowWhite::Step() { return StepThrough(true); }
bool TWipeShadowBlack::Step() { return StepThrough(false); }

}  // namespace vesk
