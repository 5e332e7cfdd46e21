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
      picture = DecodeQuibFirstFrame(bytes);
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

// Whole: the 32-bit form that adds or subtracts all four bytes at once.
template <class T, bool Whole>
void ThroughRows(const TPlanes& pl, const std::vector<int32_t>& pattern, const std::array<uint16_t, 1024>& levels,
                 int64_t lv, const uint32_t* greys, bool brighten) {
  const int32_t W = pl.Width(), H = pl.Height();
  const TChannelMasks& m = pl.Masks();
  for (int32_t y = 0; y < H; ++y) {
    T* dst = pl.Row<T>(0, y);
    const T* old = pl.Row<T>(1, y);
    const T* nw = pl.Row<T>(2, y);
    const int32_t* pt = &pattern[static_cast<size_t>(y) * W];
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t v = levels[static_cast<size_t>(std::clamp<int64_t>(lv + pt[x], 0, 1023))];
      const T src = v < 256 ? old[x] : nw[x];
      const uint32_t g = greys[v < 256 ? v : 511 - v];
      if constexpr (Whole)
        dst[x] = static_cast<T>(brighten ? pixel::AddSat4(src, g) : pixel::SubSat4(src, g));
      else
        dst[x] = brighten ? AddGrey<T>(src, g, m) : SubGrey<T>(src, g, m);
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
  const int64_t level = Level(TopLevel);
  TPlanes planes(Target, FromSurface, ToSurface);
  // The map belongs to the target's size at SetReverse.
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
  TPlanes planes(Target, FromSurface, ToSurface);
  if (!planes.Ok()) return false;
  // Without Prepare the pattern is uniform.
  if (Pattern.size() != static_cast<size_t>(planes.Width()) * planes.Height()) {
    Pattern.assign(static_cast<size_t>(planes.Width()) * planes.Height(), 0);
    if (Levels[1023] == 0) {
      for (size_t j = 0; j < Levels.size(); ++j)
        Levels[j] = static_cast<uint16_t>(j < 256 ? 0 : j <= 767 ? j - 256 : 511);
    }
  }
  uint32_t greys[256];
  GreyTable(*Target, greys);
  if (planes.Bytes() == 2)
    ThroughRows<uint16_t, false>(planes, Pattern, Levels, lv, greys, brighten);
  else if (UseMMX && Target->GetStoredBitCount() == 32)
    ThroughRows<uint32_t, true>(planes, Pattern, Levels, lv, greys, brighten);
  else
    ThroughRows<uint32_t, false>(planes, Pattern, Levels, lv, greys, brighten);
  return false;
}

bool TWipeShadowWhite::Step() { return StepThrough(true); }
bool TWipeShadowBlack::Step() { return StepThrough(false); }

}  // namespace vesk
