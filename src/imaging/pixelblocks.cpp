#include "imaging/pixelblocks.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define VESK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_ASAN 1
#endif
#endif
#ifdef VESK_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace vesk {

namespace {

// A kept block stays out of bounds to the sanitizer: a picture that still
// reads its freed pixels is caught as it would be without the keeper.
void Poison(uint8_t* p, size_t n) {
#ifdef VESK_ASAN
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p, (void)n;
#endif
}
void Unpoison(uint8_t* p, size_t n) {
#ifdef VESK_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p, (void)n;
#endif
}

struct TKept {
  uint8_t* block;
  size_t capacity;
  uint64_t age;  // when it was given back
};

// Plain data with nothing to destroy: blocks freed while the process ends,
// after the library let go of what it kept, still find it in place.
struct TKeeperState {
  std::atomic_flag busy;
  bool closed;
  int count;
  size_t bytes;
  uint64_t clock;
  TKept kept[TPixelBlocks::kMaxKeptBlocks];
};
TKeeperState state;

class TKeeperLock {
 public:
  TKeeperLock() {
    while (state.busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~TKeeperLock() { state.busy.clear(std::memory_order_release); }
  TKeeperLock(const TKeeperLock&) = delete;
  TKeeperLock& operator=(const TKeeperLock&) = delete;
};

// Takes entry i out of the list (under the lock).
TKept Remove(int i) {
  TKept k = state.kept[i];
  state.kept[i] = state.kept[--state.count];
  state.bytes -= k.capacity;
  return k;
}

void FreeBlock(uint8_t* p, size_t capacity) {
  Unpoison(p, capacity);
  std::free(p);
}

// A kept block serves sizes from its capacity down to four fifths of it, so
// pictures of nearly one size share blocks without much going unused.
bool Serves(size_t capacity, size_t size) { return capacity >= size && capacity - size <= capacity / 5; }

// Lets the kept blocks go when the library unloads (its static objects are
// destroyed then, in every build).
struct TUnloadRelease {
  ~TUnloadRelease() {
    {
      TKeeperLock lock;
      state.closed = true;
    }
    TPixelBlocks::Release();
  }
} unloadRelease;

}  // namespace

uint8_t* TPixelBlocks::Take(size_t size, size_t& capacity, bool& zero) noexcept {
  if (size == 0) size = 1;
  if (size >= kMinKeptSize) {
    TKept found{};
    {
      TKeeperLock lock;
      int best = -1;
      for (int i = 0; i < state.count; ++i)
        if (Serves(state.kept[i].capacity, size) && (best < 0 || state.kept[i].capacity < state.kept[best].capacity))
          best = i;
      if (best >= 0) found = Remove(best);
    }
    if (found.block) {
      Unpoison(found.block, size);
      capacity = found.capacity;
      zero = false;
      return found.block;
    }
  }
  uint8_t* p = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!p) {
    Release();
    p = static_cast<uint8_t*>(std::calloc(size, 1));
  }
  capacity = p ? size : 0;
  zero = p != nullptr;
  return p;
}

void TPixelBlocks::Give(uint8_t* block, size_t capacity) noexcept {
  if (!block) return;
  if (capacity < kMinKeptSize || capacity > kMaxKeptBytes) {
    FreeBlock(block, capacity);
    return;
  }
  Poison(block, capacity);
  TKept evicted[kMaxKeptBlocks + 1];
  int n = 0;
  {
    TKeeperLock lock;
    if (state.closed) {
      evicted[n++] = TKept{block, capacity, 0};
    } else {
      // The oldest go until the new one fits the bounds.
      while (state.count > 0 && (state.count == kMaxKeptBlocks || state.bytes + capacity > kMaxKeptBytes)) {
        int oldest = 0;
        for (int i = 1; i < state.count; ++i)
          if (state.kept[i].age < state.kept[oldest].age) oldest = i;
        evicted[n++] = Remove(oldest);
      }
      state.kept[state.count++] = TKept{block, capacity, ++state.clock};
      state.bytes += capacity;
    }
  }
  for (int i = 0; i < n; ++i) FreeBlock(evicted[i].block, evicted[i].capacity);
}

void TPixelBlocks::Release() noexcept {
  TKept all[kMaxKeptBlocks];
  int n = 0;
  {
    TKeeperLock lock;
    while (state.count > 0) all[n++] = Remove(state.count - 1);
  }
  for (int i = 0; i < n; ++i) FreeBlock(all[i].block, all[i].capacity);
}

int TPixelBlocks::KeptCount() noexcept {
  TKeeperLock lock;
  return state.count;
}

size_t TPixelBlocks::KeptBytes() noexcept {
  TKeeperLock lock;
  return state.bytes;
}

}  // namespace vesk

#undef VESK_ASAN  // not for the files after this one in a unity unit
