// OS-handle streams over Win32 file handles.
#include <windows.h>

#include "platform/streams.h"

namespace vesk {

size_t THandleStream::Read(void* buffer, size_t count) {
  DWORD got = 0;
  // A failed ReadFile answers 0 rather than throwing, so ReadBuffer reports it as a short read.
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(count), &got, nullptr)) return 0;
  return got;
}

size_t THandleStream::Write(const void* buffer, size_t count) {
  DWORD put = 0;
  // A failed WriteFile answers 0, which WriteBuffer turns into EWriteError.
  if (!WriteFile(reinterpret_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(count), &put, nullptr)) return 0;
  return put;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  DWORD how = origin == TSeekOrigin::Begin ? FILE_BEGIN : origin == TSeekOrigin::Current ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER dist, out;
  dist.QuadPart = offset;
  // A failed SetFilePointerEx answers position 0; otherwise the answer is the new absolute
  // position.
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), dist, &out, how)) return 0;
  return out.QuadPart;
}

}  // namespace vesk
