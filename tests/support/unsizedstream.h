// A stream that cannot tell its size, as a pipe: readers must not rely on
// knowing what is left.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/streams.h"

namespace vesk::test {

class UnsizedStream : public TStream {
 public:
  explicit UnsizedStream(std::string data) : data_(std::move(data)) {}
  size_t Read(void* buffer, size_t count) override {
    size_t n = std::min(count, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  size_t Write(const void*, size_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (origin != TSeekOrigin::Current || offset != 0) return -1;
    return static_cast<int64_t>(pos_);
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

}  // namespace vesk::test
