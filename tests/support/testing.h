// Shared helpers of the unit tests.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

namespace vesk::test {

// tests/data in the source tree.
std::string DataDir();
// The plug-in built beside the tests (.so natively, .sph/.spi under Windows).
std::string PluginPath();
// A fresh empty folder for one test; removed by the next call with the same tag.
std::string MakeTempDir(const std::string& tag);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// A file of `size` bytes that starts with head and holds no blocks beyond it.
void WriteSparseFile(const std::string& path, const std::string& head, int64_t size);
// Resident memory of this process in bytes (0 when it cannot be told).
size_t ResidentBytes();

}  // namespace vesk::test
