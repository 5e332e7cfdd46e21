/*
 * Wraps Win32 file and library calls, carrying file handles as uintptr_t, with kInvalidOsFile
 * standing for a failed open.
 */
#include "platform/osfile.h"

#include <windows.h>

namespace vesk {

uintptr_t OsOpenRead(const std::string& path) {
  // Opens existing files only, read-only, and other readers may share them.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? kInvalidOsFile : reinterpret_cast<uintptr_t>(h);
}

void OsClose(uintptr_t handle) {
  if (handle != kInvalidOsFile) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

int64_t OsTell(uintptr_t handle) {
  LARGE_INTEGER zero{}, pos{};
  // Moving by zero from the current position reports that position; the result is -1 on failure.
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(handle), zero, &pos, FILE_CURRENT)) return -1;
  return pos.QuadPart;
}

void* OsLoadLibrary(const std::string& path) { return reinterpret_cast<void*>(LoadLibraryA(path.c_str())); }

void* OsGetSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace vesk
