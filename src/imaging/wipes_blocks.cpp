// Block coil and block random: square blocks of the new picture turned one
// after another; the mask only ever gains blocks.
#include <algorithm>

#include "base/random.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "imaging/wipes_detail.h"

namespace vesk {

void TWipeBlocks::SetParam(int32_t index, int32_t value) { TCustomWipe::SetParam(index, value); }

void TWipeBlocks::Prepare() {
  TWipeMask::Prepare();
  const int32_t W = Mask->GetWidth(), H = Mask->GetHeight();
  // The block side is at least 10 and at most the mask's width and height. On a 640x480 mask,
  // Params[0]=4 gives 10 and Params[0]=1000 gives 480. An empty mask gives 0. The result is
  // written back to Params[0].
  const int32_t b = std::min(H, std::min(W, std::max(10, Params[0])));
  Params[0] = b;
  // The mask starts all 0, showing only the old picture. Turn only ever writes 255.
  Mask->FillRect(Mask->GetBoundsRect(), 0);
  Blocks.clear();
  // A zero side would divide by zero in Order. With no blocks, UpdateMask returns false from then
  // on.
  if (b < 1) {
    LastIndex = -1;
    return;
  }
  Order(b);
}

void TWipeBlocks::Turn(int32_t index) {
  // Indices outside the block list are ignored.
  if (index < 0 || static_cast<size_t>(index) >= Blocks.size()) return;
  TRect r;
  // Blocks can hang past the right or bottom edge, so each is clipped to the mask first.
  if (IntersectRect(r, Blocks[static_cast<size_t>(index)], Mask->GetBoundsRect())) Mask->FillRect(r, 255);
}

// ---- block coil ------------------------------------------------------------------------

void TWipeBlockCoil::Order(int32_t b) {
  // The order spirals clockwise from the top-left corner. Each finished side pulls in the matching
  // edge of area by one row or column of blocks.
  TRect area{0, 0, Mask->GetWidth(), Mask->GetHeight()};
  TRect block = Bounds(0, 0, b, b);
  enum { kRight, kDown, kLeft, kUp } dir = kRight;
  auto move = [&](int32_t dx, int32_t dy) {
    block.Left += dx, block.Right += dx, block.Top += dy, block.Bottom += dy;
  };
  // Each block is visited once; the bound only guards the loop.
  const size_t most = (static_cast<size_t>(area.Right) / b + 2) * (static_cast<size_t>(area.Bottom) / b + 2);
  while (area.Right > area.Left && area.Bottom > area.Top && Blocks.size() < most) {
    Blocks.push_back(block);
    switch (dir) {
      case kRight:
        // Trace for a 60x60 mask with b=30: (0,0), then (30,0) reaches the right edge, so
        // area.Top=30 and the block moves down. (30,30) reaches the bottom, so area.Right=30.
        // (0,30) reaches the left, so area.Bottom=30. Now area.Bottom equals area.Top and the loop
        // ends with 4 blocks.
        if (block.Right >= area.Right) {
          area.Top = block.Bottom, dir = kDown, move(0, b);
        } else {
          move(b, 0);
        }
        break;
      case kDown:
        if (block.Bottom >= area.Bottom) {
          area.Right = block.Left, dir = kLeft, move(-b, 0);
        } else {
          move(0, b);
        }
        break;
      case kLeft:
        if (block.Left <= area.Left) {
          area.Bottom = block.Top, dir = kUp, move(0, -b);
        } else {
          move(-b, 0);
        }
        break;
      case kUp:
        if (block.Top <= area.Top) {
          area.Left = block.Right, dir = kRight, move(b, 0);
        } else {
          move(0, -b);
        }
        break;
    }
  }
  // Forward starts with nothing turned at -1 and counts up. Reverse starts at n and counts down.
  LastIndex = Reverse ? static_cast<int32_t>(Blocks.size()) : -1;
}

bool TWipeBlockCoil::UpdateMask() {
  const int64_t n = static_cast<int64_t>(Blocks.size());
  if (n == 0) return false;
  // In reverse, k falls from n-1 to 0 as Current goes to Total. With n=4 and Total=10: Current=5
  // gives k=1, which turns blocks 3, 2 and 1. Current=10 gives k=0, which then turns block 0.
  const int64_t k = Reverse ? (n - 1) * (int64_t{Total} - Current) / Total : Level(n - 1);
  // Returns false without touching the mask when no new block is due.
  if (k == LastIndex) return false;
  if (!Reverse) {
    // Only blocks after LastIndex up to k are turned, so no block is filled twice and the mask
    // only gains.
    for (int64_t i = std::max<int64_t>(LastIndex + 1, 0); i <= std::min(k, n - 1); ++i) Turn(static_cast<int32_t>(i));
  } else {
    for (int64_t i = std::min<int64_t>(LastIndex - 1, n - 1); i >= std::max<int64_t>(k, 0); --i)
      Turn(static_cast<int32_t>(i));
  }
  LastIndex = static_cast<int32_t>(std::clamp<int64_t>(k, -1, n));
  return true;
}

// ---- block random -----------------------------------------------------------------------

void TWipeBlockRandom::Order(int32_t b) {
  // The blocks are laid row by row over the mask. The last column and row may stick out and are
  // clipped by Turn.
  const int32_t W = Mask->GetWidth(), H = Mask->GetHeight();
  std::vector<TRect> list;
  for (int64_t y = 0; y < H; y += b)
    for (int64_t x = 0; x < W; x += b)
      list.push_back(Bounds(static_cast<int32_t>(x), static_cast<int32_t>(y), b, b));
  // The order comes from the shared generator.
  while (!list.empty()) {
    // Each pick removes one block from the list, so every block appears exactly once. The order
    // depends on the shared generator's state.
    const int32_t i = Random(static_cast<int32_t>(list.size()));
    Blocks.push_back(list[static_cast<size_t>(i)]);
    list.erase(list.begin() + i);
  }
  // This kind has no reverse and always counts up from -1.
  LastIndex = -1;
}

bool TWipeBlockRandom::UpdateMask() {
  const int64_t n = static_cast<int64_t>(Blocks.size());
  if (n == 0) return false;
  // Blocks 0..k are turned; k follows Level over n-1.
  const int64_t k = Level(n - 1);
  if (k == LastIndex) return false;
  for (int64_t i = std::max<int64_t>(LastIndex + 1, 0); i <= std::min(k, n - 1); ++i) Turn(static_cast<int32_t>(i));
  LastIndex = static_cast<int32_t>(std::clamp<int64_t>(k, -1, n));
  return true;
}

}  // namespace vesk
