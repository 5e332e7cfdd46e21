// The process-wide keeper of freed pixel blocks. Every picture's pixels come
// from here; blocks of the larger sizes are kept when freed and handed out
// again for the next picture of about that size, so that a process drawing
// picture after picture (a viewer going through a folder of films) does not
// have the system map, fault in and take back the same megabytes each time.
//
// Bounded: at most kMaxKeptBlocks blocks and kMaxKeptBytes bytes, the
// oldest let go first; everything is let go when an allocation fails and
// when the library unloads. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

class TPixelBlocks {
 public:
  // Smaller blocks go straight back to the allocator, which serves them well.
  static constexpr size_t kMinKeptSize = size_t{64} << 10;
  static constexpr int kMaxKeptBlocks = 8;
  static constexpr size_t kMaxKeptBytes = size_t{32} << 20;

  // A block of at least size bytes (never 0), its capacity in `capacity`.
  // `zero` tells whether its bytes are zero (fresh memory, which the system
  // zeroes as it is first touched) or still hold what the block's last
  // user left (a kept block). nullptr when the system has no memory for it
  // even after every kept block was let go.
  static uint8_t* Take(size_t size, size_t& capacity, bool& zero) noexcept;
  // Back from a block of that capacity (nullptr: nothing).
  static void Give(uint8_t* block, size_t capacity) noexcept;
  // Lets every kept block go.
  static void Release() noexcept;

  // What is kept now.
  static int KeptCount() noexcept;
  static size_t KeptBytes() noexcept;
};

}  // namespace vesk
