// Draws through a wave surface with random offsets, placement and
// operations: every forwarded draw must stay inside the target.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/dibx.h"
#include "imaging/dibxwave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk;
  FuzzedDataProvider p(data, size);
  static const int32_t depths[] = {8, 15, 16, 24, 32};
  // The target and the wave always share one depth. The source matches it only when the next bool
  // is true.
  const int32_t bits = depths[p.ConsumeIntegralInRange<int>(0, 4)];
  TDIBX target, src, mask;
  // Each side is 0..40, so the target may be empty.
  target.SetSize(p.ConsumeIntegralInRange<int32_t>(0, 40), p.ConsumeIntegralInRange<int32_t>(0, 40), bits);
  src.SetSize(p.ConsumeIntegralInRange<int32_t>(0, 24), p.ConsumeIntegralInRange<int32_t>(0, 24),
              p.ConsumeBool() ? bits : depths[p.ConsumeIntegralInRange<int>(0, 4)]);
  // The mask follows the source's size at 8 bits.
  mask.SetSize(src.GetWidth(), src.GetHeight(), 8);
  TDIBXWave wave;
  // The wave keeps a pointer to target. target is declared first, so it is destroyed after the
  // wave.
  wave.Target = &target;
  wave.SetSize(p.ConsumeIntegralInRange<int32_t>(0, 48), p.ConsumeIntegralInRange<int32_t>(0, 48), bits);
  // Half the time a position near the surfaces (-50..50), otherwise any int32 to reach overflow in
  // placement sums.
  auto coord = [&p] { return p.ConsumeBool() ? p.ConsumeIntegralInRange<int32_t>(-50, 50) : p.ConsumeIntegral<int32_t>(); };
  wave.Left = coord();
  wave.Top = coord();
  // Each offset is mostly -8..8, sometimes a full coord().
  for (int32_t& o : wave.Offsets) o = p.ConsumeBool() ? p.ConsumeIntegralInRange<int32_t>(-8, 8) : coord();
  std::array<int32_t, 256> colors{};
  // Three zero colours for the gray reduced draw.
  const std::array<int32_t, 3> three{};
  // Runs until the provider is drained; each pass consumes at least the rectangle, position and
  // value bytes.
  while (p.remaining_bytes() > 0) {
    const TRect r{coord(), coord(), coord(), coord()};
    const int32_t x = coord(), y = coord(), v = p.ConsumeIntegral<int32_t>();
    const bool fx = p.ConsumeBool(), fy = p.ConsumeBool();
    // -2..300 reaches alpha values below 0 and above 255.
    const int32_t a = p.ConsumeIntegralInRange<int32_t>(-2, 300);
    switch (p.ConsumeIntegralInRange<int>(0, 15)) {
      case 0: wave.FillRect(r, v); break;
      case 1: wave.FillRectAlpha(r, v, a); break;
      case 2: wave.Draw(x, y, &src, r, p.ConsumeBool(), fx, fy); break;
      case 3: wave.DrawAlpha(x, y, &src, r, false, fx, fy, a); break;
      case 4: wave.DrawMask(x, y, &src, r, fx, fy, &mask); break;
      case 5: wave.DrawAddMask(x, y, &src, r, fx, fy, &mask, a); break;
      case 6: wave.StretchDrawAlpha(TRect{x, y, coord(), coord()}, &src, r, false, fx, fy, a); break;
      // The zoom runs 0.5..2.5 in quarters, for example 0 gives 0.5 and 8 gives 2.5. The angle
      // runs -3.5..3.5 in halves.
      case 7: wave.DrawRotated(x, y, 0.5L + p.ConsumeIntegralInRange<int>(0, 8) / 4.0L, 1.0L, &src, r, 2, 2,
                               p.ConsumeIntegralInRange<int>(-7, 7) / 2.0L, false, fx, fy, a);
        break;
      case 8: wave.DrawMonoReduced(x, y, &mask, r, v, fx, fy, a, p.ConsumeIntegralInRange<int32_t>(-1, 5)); break;
      case 9: wave.DrawPaletteAdd(x, y, &mask, r, 0, fx, fy, a, colors); break;
      case 10: wave.PatternFillRect(r, &src, x, y, fx, fy); break;
      case 11: wave.UnionClipRect(r); break;
      case 12: wave.ClearClipRect(); break;
      case 13: wave.CopyFrom(&src); break;
      case 14: wave.DrawGrayReduced(x, y, &mask, r, three, v, fx, fy, a, p.ConsumeIntegralInRange<int32_t>(-1, 5)); break;
      // Picks 15: narrows the target's own clip rectangle beneath the wave.
      default: target.SetClipRect(r); break;
    }
  }
  return 0;
}
