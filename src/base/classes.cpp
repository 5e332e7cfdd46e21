/*
 * Implements the string list as a vector of strings with bounds-checked access, an optional sorted
 * mode kept by binary search, and conversion to and from line-broken text. Sorting, sorted Add,
 * FindSorted and IndexOf all compare through CompareStrings, so they agree on which strings count
 * as equal.
 */
#include "base/classes.h"

#include <algorithm>

#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace vesk {

namespace {

// Only 'a'..'z' are raised. Bytes above 0x7F pass unchanged, so folding never depends on a code
// page.
uint8_t FoldAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

[[noreturn]] void IndexError(int32_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

// Result is -1, 0 or 1. For example "abc" against "ABD" folds to ABC against ABD and returns -1 at
// the third byte.
int TStringList::CompareStrings(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  bool trail = false;  // both strings agree up to here, so one flag serves both
  for (size_t i = 0; i < n; ++i) {
    uint8_t ca = static_cast<uint8_t>(a[i]);
    uint8_t cb = static_cast<uint8_t>(b[i]);
    if (!trail) {
      ca = FoldAscii(ca);
      cb = FoldAscii(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    // A lead byte turns folding off for exactly the one byte after it; the byte after that is
    // folded again.
    trail = !trail && IsSjisLeadByte(static_cast<uint8_t>(a[i]));
  }
  // With a common prefix the shorter string comes first, so "ab" sorts before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

const std::string& TStringList::Get(int32_t index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[static_cast<size_t>(index)];
}

void TStringList::Put(int32_t index, const std::string& s) {
  if (index < 0 || index >= Count()) IndexError(index);
  items_[static_cast<size_t>(index)] = s;
}

// Assumes items_ is ordered by CompareStrings. lower_bound gives the first slot not below s, so
// among case variants the earliest one is reported.
int32_t TStringList::FindSorted(const std::string& s, bool& found) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), s, [](const std::string& a, const std::string& b) {
    return CompareStrings(a, b) < 0;
  });
  found = it != items_.end() && CompareStrings(*it, s) == 0;
  return static_cast<int32_t>(it - items_.begin());
}

int32_t TStringList::Add(const std::string& s) {
  if (sorted_) {
    bool found = false;
    int32_t at = FindSorted(s, found);
    // A case-insensitive duplicate inserts nothing, and the index of the string already present is
    // returned.
    if (!found) items_.insert(items_.begin() + at, s);
    return at;
  }
  items_.push_back(s);
  return Count() - 1;
}

void TStringList::Insert(int32_t index, const std::string& s) {
  // index == Count is allowed and appends.
  if (index < 0 || index > Count()) IndexError(index);
  items_.insert(items_.begin() + index, s);
}

void TStringList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) IndexError(index);
  items_.erase(items_.begin() + index);
}

void TStringList::Clear() { items_.clear(); }

int32_t TStringList::IndexOf(const std::string& s) const {
  if (sorted_) {
    bool found = false;
    int32_t at = FindSorted(s, found);
    return found ? at : -1;
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (CompareStrings(items_[i], s) == 0) return static_cast<int32_t>(i);
  return -1;
}

void TStringList::SetSorted(bool sorted) {
  // stable_sort keeps strings that compare equal in their current order. Turning sorting on
  // removes no duplicates already present, and turning it off leaves the order as it is.
  if (sorted && !sorted_)
    std::stable_sort(items_.begin(), items_.end(),
                     [](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; });
  sorted_ = sorted;
}

std::string TStringList::GetText() const {
  std::string text;
  for (const std::string& s : items_) {
    text += s;
    text += "\r\n";
  }
  return text;
}

// "x\n\ny\r\n" gives x, an empty line and y. A sorted list goes through Add, so case-insensitive
// duplicate lines are dropped.
void TStringList::SetText(const std::string& text) {
  Clear();
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t start = i;
    while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
    std::string line = text.substr(start, i - start);
    if (sorted_)
      Add(line);
    else
      items_.push_back(std::move(line));
    // CR is consumed before LF, so CR LF ends one line. LF then CR ends one line and starts an
    // empty one.
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
  }
}

}  // namespace vesk
