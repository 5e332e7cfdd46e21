// The film of the picture-request benchmarks and of the pinned pictures: a
// 1024 x 768 film of 200 still boxes (half blended, a quarter added, a
// quarter opaque) over 10 frames, optionally with a cross-fade over the
// whole length, so that its middle frame is halfway through the fade (the
// odd boxes then stand on the base being entered).
// Header-only: the benchmarks use it without the test support library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "film/filmmanager.h"
#include "film/frms.h"
#include "film/wipetrack.h"
#include "platform/streams.h"

namespace vesk::test {

constexpr int32_t kBoxFilmWidth = 1024, kBoxFilmHeight = 768, kBoxFilmBoxes = 200;
constexpr int32_t kBoxFilmLength = 10;

struct BoxFilmBox {
  TRect rect;
  TColor colour;
  int32_t storedAlpha;  // as the film stores it
};

inline std::vector<BoxFilmBox> BoxFilmBoxes() {
  std::vector<BoxFilmBox> out;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * n) >> 32);
  };
  for (int32_t i = 0; i < kBoxFilmBoxes; ++i) {
    const int32_t w = 40 + next(160), h = 40 + next(160);
    const int32_t x = next(kBoxFilmWidth - w), y = next(kBoxFilmHeight - h);
    const int32_t alpha = i % 2 == 0 ? 1 + next(254) : i % 4 == 1 ? -(1 + next(255)) : 0;
    out.push_back({Bounds(x, y, w, h), static_cast<TColor>(next(0x1000000)), alpha});
  }
  return out;
}

// The film as its file holds it.
inline std::string BoxFilmBytes(bool fade) {
  TFilmManager film;
  film.SetScreenSize(TPoint{kBoxFilmWidth, kBoxFilmHeight});
  film.SetColor(0x202020);
  int32_t i = 0;
  for (const BoxFilmBox& b : BoxFilmBoxes()) {
    auto* t = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
    t->SetLength(kBoxFilmLength);
    t->SetStartPos({b.rect.Left, b.rect.Top});
    t->SetEndPos({b.rect.Left, b.rect.Top});
    t->SetStartWidth(b.rect.Width());
    t->SetEndWidth(b.rect.Width());
    t->SetStartHeight(b.rect.Height());
    t->SetEndHeight(b.rect.Height());
    t->SetStartColor(b.colour);
    t->SetEndColor(b.colour);
    t->SetStartAlpha(b.storedAlpha);
    t->SetEndAlpha(b.storedAlpha);
    if (fade && i++ % 2 == 1) t->SetOppositeBase(true);
  }
  if (fade) {
    auto* w = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
    w->SetLength(kBoxFilmLength);
    w->SetWipeKind(1);
  }
  film.LinkTracks();
  TMemoryStream out;
  film.SaveToStream(out, "boxes.vpx");
  return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
}

}  // namespace vesk::test
