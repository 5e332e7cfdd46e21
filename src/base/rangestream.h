// A read-only window (64-bit offset and length) onto a stream that several
// windows may share, and the memory stream under the system's own name.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/streams.h"

namespace vesk {

class TRangeStream : public TStream {
 public:
  TRangeStream() = default;

  // The window starts at offset; length 0 takes the base's whole size (not
  // the rest after offset), so reads then end at the base's own end. A
  // negative offset is taken as 0 and a negative length as an empty window.
  // The base is not owned and must outlive the window.
  void SetRange(TStream& base, int64_t offset, int64_t length);

  // Positions are relative to the window and clamped to it. Reads do not
  // reposition a base another window has moved (seek first); a base left
  // outside the window reads nothing.
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  int64_t GetOffset() const { return offset_; }
  int64_t GetLength() const { return length_; }

 private:
  TStream* base_ = nullptr;
  int64_t offset_ = 0;
  int64_t length_ = 0;
  std::mutex lock_;  // one per window; windows over one base do not share it
};

class TKwMemoryStream : public TMemoryStream {};

}  // namespace vesk
