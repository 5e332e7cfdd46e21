// Media names inside a film are stored relative to the film's folder so a
// film and its media can move together; these turn them back and forth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// A folder path as its parts, each ending with its backslash, in upper case.
class TPathParser {
 public:
  void SetPath(const std::string& path);
  std::string GetPath() const;

  int32_t Count() const { return static_cast<int32_t>(parts_.size()); }
  const std::string& Part(int32_t i) const { return parts_[static_cast<size_t>(i)]; }
  void Delete(int32_t i) { parts_.erase(parts_.begin() + i); }

 private:
  std::vector<std::string> parts_;
};

// The name to open for a stored name.
std::string ExpandFilmPath(const std::string& name, const std::string& folder);
// The name to store for a full name.
std::string MakeRelativePath(const std::string& fullName, const std::string& folder);

}  // namespace vesk
