// A folder of the fuzz run's own in memory (/dev/shm where there is one):
// the files a request reaches through the real file lookup, without disk.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzing {

class TMemFolder {
 public:
  explicit TMemFolder(const char* tag) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / (std::string("vesk-fuzz-") + tag + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern + "/";
  }
  ~TMemFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TMemFolder(const TMemFolder&) = delete;
  TMemFolder& operator=(const TMemFolder&) = delete;

  // Ends in "/".
  const std::string& Path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(path_ + name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Removes everything inside, keeping the folder.
  void Empty() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path_, ec)) std::filesystem::remove_all(e.path(), ec);
  }

 private:
  std::string path_;
};

}  // namespace fuzzing
