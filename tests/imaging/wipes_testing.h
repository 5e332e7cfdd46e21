// Surfaces and a transition rig shared by the transition tests.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "support/imaging_surfaces.h"

namespace vesk {
namespace {

// Makes a w x h surface of the given bit count and fills it with colour converted to that format,
// black by default.
std::unique_ptr<TDIBX> Surface(int32_t w, int32_t h, int32_t bits, TColor colour = 0) {
  auto s = std::make_unique<TDIBX>();
  s->SetSize(w, h, bits);
  s->FillRect(s->GetBoundsRect(), s->ColorToPixel(colour));
  return s;
}

// Pixels of the surface's format, seeded; few values so equal pairs occur.
void Scribble(TCustomDIBX& s, uint32_t seed) {
  std::mt19937 rng(seed);
  const int32_t bits = s.GetBitCount();
  // Keeps values within the pixel width: 32, 24 or 8 bits, and otherwise 16, which covers both the
  // 15- and 16-bit layouts.
  const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : bits == 24 ? 0xFFFFFFu : bits == 8 ? 0xFFu : 0xFFFFu;
  for (int32_t y = 0; y < s.GetHeight(); ++y)
    for (int32_t x = 0; x < s.GetWidth(); ++x)
      s.SetPixel(x, y, static_cast<int32_t>((rng() % 5 == 0 ? 0x00808080u : rng()) & mask));
}

using test::Pixels;

// Three surfaces and a transition over them.
struct Rig {
  std::unique_ptr<TDIBX> target, from, to;
  std::unique_ptr<TCustomWipe> wipe;

  // The target starts black, from is filled with a and to with b. The factory gives nullptr for an
  // unknown kind, so Total is set only when a transition was created.
  Rig(uint8_t kind, int32_t w, int32_t h, int32_t bits, int32_t total, TColor a = 0x102030, TColor b = 0xF0E0D0)
      : target(Surface(w, h, bits)), from(Surface(w, h, bits, a)), to(Surface(w, h, bits, b)) {
    wipe = CreateWipe(kind, target.get(), from.get(), to.get());
    if (wipe) wipe->Total = total;
  }
  // Parameters and direction have to be set before Prepare, which is called last. SetParam may
  // clamp the values given.
  void Prepare(int32_t p0, int32_t p1, bool reverse = false) {
    wipe->SetParam(0, p0);
    wipe->SetParam(1, p1);
    wipe->SetReverse(reverse);
    wipe->Prepare();
  }
  bool StepAt(int32_t current) {
    wipe->Current = current;
    return wipe->Step();
  }
  // Because this is a dynamic_cast to a reference, calling it on a non-mask kind throws
  // std::bad_cast.
  TWipeMask& Mask() { return dynamic_cast<TWipeMask&>(*wipe); }
  int32_t MaskAt(int32_t x, int32_t y) { return Mask().Mask->GetPixel(x, y); }
};

}  // namespace
}  // namespace vesk
