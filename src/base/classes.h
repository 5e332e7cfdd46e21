// The class library's string list, as far as this system uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

class TStringList {
 public:
  TStringList() = default;
  virtual ~TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Index checks raise EListError.
  const std::string& Get(int32_t index) const;
  const std::string& operator[](int32_t index) const { return Get(index); }
  void Put(int32_t index, const std::string& s);

  // A sorted list inserts at the sorted place and answers the index of an
  // equal string already present instead of adding a duplicate.
  int32_t Add(const std::string& s);
  void Insert(int32_t index, const std::string& s);
  void Delete(int32_t index);
  virtual void Clear();

  // Comparison ignores the case of single-byte letters (double-byte
  // characters compare as bytes); -1 when absent.
  int32_t IndexOf(const std::string& s) const;

  bool GetSorted() const { return sorted_; }
  void SetSorted(bool sorted);

  // Every string followed by CR LF.
  std::string GetText() const;
  // Lines end at CR LF, LF or CR; a final line break adds no empty line.
  void SetText(const std::string& text);

  // Case-insensitive order used by IndexOf and sorting.
  static int CompareStrings(const std::string& a, const std::string& b);

 private:
  int32_t FindSorted(const std::string& s, bool& found) const;

  std::vector<std::string> items_;
  bool sorted_ = false;
};

}  // namespace vesk
