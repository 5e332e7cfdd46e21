// Transformed draws with random parameters on small surfaces of every
// depth: rotated, stretched, tiled, pattern, reduced and palette draws must
// stay inside every picture and leave the clip rectangle as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/dibx.h"

namespace {

using vesk::TDIBX;
using vesk::TRect;

// All seven depths, including 1 and 4 bits, which the source, mask and destination can each get.
int32_t Depth(FuzzedDataProvider& p) {
  static const int32_t depths[] = {1, 4, 8, 15, 16, 24, 32};
  return depths[p.ConsumeIntegralInRange<size_t>(0, 6)];
}

// Size 0..24 per side, then every pixel from input. The loops read GetWidth and GetHeight, so they
// follow whatever size SetSize kept.
void Picture(FuzzedDataProvider& p, TDIBX& s, int32_t bits) {
  const int32_t w = p.ConsumeIntegralInRange<int32_t>(0, 24);
  const int32_t h = p.ConsumeIntegralInRange<int32_t>(0, 24);
  s.SetSize(w, h, bits);
  for (int32_t y = 0; y < s.GetHeight(); ++y)
    for (int32_t x = 0; x < s.GetWidth(); ++x) s.SetPixel(x, y, p.ConsumeIntegral<int32_t>());
  // A colour key taken from the top-left pixel makes key-transparent draws actually drop pixels.
  if (p.ConsumeBool()) s.ColorKey = s.GetPixel(0, 0);
}

// Half the time -40..40, near the 48 x 40 destination; otherwise any int32.
int32_t SmallInt(FuzzedDataProvider& p) {
  return p.ConsumeBool() ? p.ConsumeIntegralInRange<int32_t>(-40, 40) : p.ConsumeIntegral<int32_t>();
}

TRect AnyRect(FuzzedDataProvider& p) {
  return TRect{SmallInt(p), SmallInt(p), SmallInt(p), SmallInt(p)};
}

// Four kinds of factor or angle: halves from -4 to 4, any value in -10..10, an arbitrary double,
// or exactly 1.
long double Real(FuzzedDataProvider& p) {
  switch (p.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return p.ConsumeIntegralInRange<int32_t>(-8, 8) / 2.0L;
    case 1: return p.ConsumeFloatingPointInRange<double>(-10.0, 10.0);
    case 2: return p.ConsumeFloatingPoint<double>();
    default: return 1.0L;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider p(data, size);
  // One MMX choice holds for every draw in this run.
  vesk::TUseMMXScope mmx(p.ConsumeBool());
  TDIBX dst, src, mask;
  const int32_t dbits = Depth(p);
  dst.SetSize(p.ConsumeIntegralInRange<int32_t>(0, 48), p.ConsumeIntegralInRange<int32_t>(0, 40),
              dbits);
  // The source matches the destination's depth half the time, so mixed-depth draws are covered
  // too.
  Picture(p, src, p.ConsumeBool() ? dbits : Depth(p));
  Picture(p, mask, p.ConsumeBool() ? 8 : Depth(p));
  if (p.ConsumeBool()) dst.UnionClipRect(AnyRect(p));
  // Taken after the optional UnionClipRect. Every round compares against it, so no draw may leave
  // the clip changed.
  const TRect clipBefore = dst.ClipRectField();

  std::array<int32_t, 256> colors{};
  // c256, c16 and c3 are views over this one array, so the smaller palettes share its first
  // entries.
  for (auto& c : colors) c = p.ConsumeIntegral<int32_t>();
  const std::span<const int32_t, 256> c256(colors);
  const std::span<const int32_t, 16> c16(colors.data(), 16);
  const std::span<const int32_t, 3> c3(colors.data(), 3);

  // At most four draws, stopping early once input runs out.
  for (int round = 0; round < 4 && p.remaining_bytes() > 0; ++round) {
    // Either the whole source or an arbitrary rectangle that may lie partly or wholly outside it.
    const TRect sr = p.ConsumeBool() ? src.GetBoundsRect() : AnyRect(p);
    const TRect dr = AnyRect(p);
    // -2..520 goes past both ends of the usual 0..255 alpha range.
    const int32_t x = SmallInt(p), y = SmallInt(p), a = p.ConsumeIntegralInRange<int32_t>(-2, 520);
    const bool k = p.ConsumeBool(), fx = p.ConsumeBool(), fy = p.ConsumeBool();
    const long double zx = Real(p), zy = Real(p), ang = Real(p);
    const int32_t ox = SmallInt(p), oy = SmallInt(p), g1 = SmallInt(p), g2 = SmallInt(p);
    // A null mask is passed only to the smooth rotated draw. Every other mask case gets &mask.
    TDIBX* m = p.ConsumeBool() ? &mask : nullptr;
    // Factors of the reduced draws: small, or anything at all.
    const int32_t factor = p.ConsumeBool() ? g1 % 9 : g1;
    // 0..24, where 24 falls to the default case.
    switch (p.ConsumeIntegralInRange<int>(0, 24)) {
      case 0: dst.DrawRotated(x, y, zx, zy, &src, sr, ox, oy, ang, k, fx, fy, a); break;
      case 1: dst.DrawRotatedMask(x, y, zx, zy, &src, sr, ox, oy, ang, fx, fy, &mask, a); break;
      case 2: dst.DrawRotatedSmooth(x, y, zx, zy, &src, sr, ox, oy, ang, fx, fy, m, a); break;
      case 3: dst.StretchDrawAlpha(dr, &src, sr, k, fx, fy, a); break;
      case 4: dst.StretchDrawAlphaMask(dr, &src, sr, fx, fy, &mask, a); break;
      case 5: dst.StretchDrawAdd(dr, &src, sr, k, fx, fy, a); break;
      case 6: dst.StretchDrawAddMask(dr, &src, sr, fx, fy, &mask, a); break;
      case 7: dst.TileDraw(dr, g1, g2, &src, sr, k, ox, oy); break;
      case 8: dst.TileDrawAlpha(dr, g1, g2, &src, sr, k, a, ox, oy); break;
      case 9: dst.TileDrawAddMask(dr, g1, g2, &src, sr, &mask, a, ox, oy); break;
      case 10: dst.TileStretchDraw(dr, g1, g2, zx, zy, &src, sr, k, fx, fy, a, ox, oy); break;
      case 11: dst.TileStretchDrawMask(dr, g1, g2, zx, zy, &src, sr, &mask, fx, fy, a, ox, oy); break;
      // g1 % 64 keeps the frame width in -63..63, sign included.
      case 12: dst.PatternFrameRect(dr, g1 % 64, &src, sr, k, ox, oy); break;
      case 13: dst.DrawPalette16(x, y, &src, sr, k, fx, fy, a, c16); break;
      case 14: dst.DrawPaletteAdd(x, y, &src, sr, g1, fx, fy, a, c256); break;
      case 15: dst.StretchDrawPaletteAdd(dr, &src, sr, g1, fx, fy, a, c256); break;
      case 16: dst.PatternFillRect(dr, &src, ox, oy, fx, fy); break;
      case 17: dst.PatternFillRectZoom(dr, &src, zx, zy, ox, oy, k, fx, fy, a); break;
      case 18: dst.PatternFillRectZoomMask(dr, &src, zx, zy, ox, oy, fx, fy, &mask, a); break;
      case 19: dst.DrawMonoReduced(x, y, &src, sr, colors[0], fx, fy, a, factor); break;
      // colors[3] is the first entry outside the three-entry view c3.
      case 20: dst.DrawGrayReduced(x, y, &src, sr, c3, colors[3], fx, fy, a, factor); break;
      case 21: dst.TileDrawMask(dr, g1, g2, &src, sr, &mask, ox, oy); break;
      case 22: dst.TileDrawAdd(dr, g1, g2, &src, sr, k, a, ox, oy); break;
      case 23: dst.TileDrawAlphaMask(dr, g1, g2, &src, sr, &mask, a, ox, oy); break;
      default: {
        TRect box;
        // Only computes the mapped box. The result is dropped, so this case tests the arithmetic
        // alone.
        vesk::TCustomDIBX::MapTransformedBox(x, y, ox, oy, ang, sr, zx, zy, g1, g2, fx, fy, box);
        break;
      }
    }
    // Any draw that leaves the destination's clip rectangle changed stops the run at once.
    if (!(dst.ClipRectField() == clipBefore)) __builtin_trap();
  }
  return 0;
}
