/*
 * Thin POSIX wrappers for opening a file to read, closing it, telling its position, and loading
 * shared libraries and their symbols; file handles are descriptors widened to uintptr_t.
 */
#include "platform/osfile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace vesk {

uintptr_t OsOpenRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  return fd < 0 ? kInvalidOsFile : static_cast<uintptr_t>(fd);
}

void OsClose(uintptr_t handle) {
  // Closing the invalid handle does nothing.
  if (handle != kInvalidOsFile) ::close(static_cast<int>(handle));
}

// lseek's -1 on failure is returned unchanged.
int64_t OsTell(uintptr_t handle) { return ::lseek(static_cast<int>(handle), 0, SEEK_CUR); }

void* OsLoadLibrary(const std::string& path) { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* OsGetSymbol(void* library, const char* name) { return ::dlsym(library, name); }

}  // namespace vesk
