// Raw OS file handles and shared libraries, as a viewer holds them: a HANDLE
// and LoadLibrary under Windows, a descriptor and dlopen natively.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

constexpr uintptr_t kInvalidOsFile = ~uintptr_t{0};

uintptr_t OsOpenRead(const std::string& path);  // kInvalidOsFile on failure
void OsClose(uintptr_t handle);
int64_t OsTell(uintptr_t handle);

void* OsLoadLibrary(const std::string& path);  // nullptr on failure
void* OsGetSymbol(void* library, const char* name);

}  // namespace vesk
