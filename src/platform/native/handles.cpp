// OS-handle streams over POSIX file descriptors.
#include <unistd.h>

#include "platform/streams.h"

namespace vesk {

// A read error is reported as zero bytes, the same as end of file; the handle is used as a
// descriptor cast to int.
size_t THandleStream::Read(void* buffer, size_t count) {
  ssize_t n = ::read(static_cast<int>(handle_), buffer, count);
  return n < 0 ? 0 : static_cast<size_t>(n);
}

// A write error is reported as zero bytes written.
size_t THandleStream::Write(const void* buffer, size_t count) {
  ssize_t n = ::write(static_cast<int>(handle_), buffer, count);
  return n < 0 ? 0 : static_cast<size_t>(n);
}

// Any origin other than Begin or Current seeks from the end; a failed seek reports position 0.
int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::Begin ? SEEK_SET : origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(static_cast<int>(handle_), offset, whence);
  return r < 0 ? 0 : static_cast<int64_t>(r);
}

}  // namespace vesk
