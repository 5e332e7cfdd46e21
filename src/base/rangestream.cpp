/*
 * Maps window-relative positions onto the base stream under the window's own lock. SetRange fixes
 * the offset and length and seeks the base to the window start, Seek clamps a target into the
 * window, and Read caps the count at what is left before the window end. Sums saturate instead of
 * overflowing int64.
 */
#include "base/rangestream.h"

#include <algorithm>
#include <limits>

namespace vesk {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t SaturatingAdd(int64_t a, int64_t b) {
  // Example: a = kMax - 1, b = 5 gives kMax.
  if (b > 0 && a > kMax - b) return kMax;
  if (b < 0 && a < kMin - b) return kMin;
  return a + b;
}

}  // namespace

void TRangeStream::SetRange(TStream& base, int64_t offset, int64_t length) {
  std::lock_guard<std::mutex> hold(lock_);
  base_ = &base;
  offset_ = std::max<int64_t>(offset, 0);
  base.Seek(offset_, TSeekOrigin::Begin);
  length_ = length == 0 ? base.GetSize() : std::max<int64_t>(length, 0);
  // The end must stay representable.
  length_ = std::min(length_, kMax - offset_);
}

int64_t TRangeStream::Seek(int64_t offset, TSeekOrigin origin) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!base_) return 0;
  int64_t end = offset_ + length_;
  int64_t target = origin == TSeekOrigin::Begin     ? SaturatingAdd(offset_, offset)
                   : origin == TSeekOrigin::Current ? SaturatingAdd(base_->GetPosition(), offset)
                                                    : SaturatingAdd(end, offset);
  // Example: with offset 100 and length 50, Seek(-10, Begin) lands on base byte 100 and answers 0;
  // Seek(70, Begin) lands on 150 and answers 50.
  target = std::min(std::max(target, offset_), end);
  return base_->Seek(target, TSeekOrigin::Begin) - offset_;
}

size_t TRangeStream::Read(void* buffer, size_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!base_ || count == 0) return 0;
  int64_t pos = base_->GetPosition();
  // A base that another window left before this one reads nothing.
  int64_t left = pos < offset_ ? 0 : offset_ + length_ - pos;
  if (left <= 0) return 0;
  size_t n = static_cast<uint64_t>(left) < count ? static_cast<size_t>(left) : count;
  return base_->Read(buffer, n);
}

}  // namespace vesk
