// Owning object list, separator-split string list, string array with a
// stream form, the dirty-rectangle list, and the colour scaler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/classes.h"
#include "platform/exceptions.h"
#include "platform/types.h"

namespace vesk {

class TStream;

// A list that owns its objects. Clear frees them in index order, Delete(i)
// frees object i; the destructor frees whatever is left. Index checks raise
// EListError.
template <class T>
class TObjList {
 public:
  TObjList() = default;
  virtual ~TObjList() { Clear(); }
  TObjList(const TObjList&) = delete;
  TObjList& operator=(const TObjList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  T* Get(int32_t index) const { return items_[Check(index)].get(); }
  T* operator[](int32_t index) const { return Get(index); }

  int32_t Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  void Insert(int32_t index, std::unique_ptr<T> item) {
    if (index != Count()) Check(index);
    items_.insert(items_.begin() + index, std::move(item));
  }
  // Frees every object, first to last, then empties the list. An object
  // whose destructor looks at the list finds the slots of the objects
  // already freed empty (nullptr).
  virtual void Clear() {
    for (size_t i = 0; i < items_.size(); ++i) items_[i].reset();
    items_.clear();
  }
  // The slot leaves the list before the object is freed, so the object's
  // destructor sees a consistent list.
  void Delete(int32_t index) {
    std::unique_ptr<T> gone = std::move(items_[Check(index)]);
    items_.erase(items_.begin() + index);
  }
  // Removes object i without freeing it and hands it to the caller.
  std::unique_ptr<T> Extract(int32_t index) {
    std::unique_ptr<T> item = std::move(items_[Check(index)]);
    items_.erase(items_.begin() + index);
    return item;
  }
  int32_t IndexOf(const T* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == item) return static_cast<int32_t>(i);
    return -1;
  }
  // Frees and removes the object when it is in the list; answers its former
  // index or -1.
  int32_t Remove(const T* item) {
    int32_t i = IndexOf(item);
    if (i >= 0) Delete(i);
    return i;
  }

 private:
  size_t Check(int32_t index) const {
    if (index < 0 || index >= Count())
      throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return static_cast<size_t>(index);
  }

  std::vector<std::unique_ptr<T>> items_;
};

// A string list filled by splitting a text on one separator character.
class TTabStrings : public TStringList {
 public:
  char Separator = '\t';

  // String i, or "" outside the list.
  std::string GetField(int32_t index) const;
  // Every separator ends a field (adjacent separators give an empty field);
  // the rest after the last separator is added when not empty. A code page
  // 932 lead byte takes its trail byte with it, so a trail byte equal to
  // the separator does not split.
  void SplitText(const std::string& text);
};

class TArrayString {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const std::string& Get(int32_t index) const;
  const std::string& operator[](int32_t index) const { return Get(index); }
  void Add(const std::string& s) { items_.push_back(s); }
  void Assign(const TArrayString& other) { items_ = other.items_; }
  void Clear() { items_.clear(); }

  // int32 count, then per string int32 length and its bytes.
  void SaveToStream(TStream& stream) const;
  // Raises EReadError on a truncated record or a count the stream cannot
  // hold; the array is left empty then.
  void LoadFromStream(TStream& stream);

  friend bool operator==(const TArrayString&, const TArrayString&) = default;

 private:
  std::vector<std::string> items_;
};

// Rectangles to redraw; neighbours closer than MergeDistance merge.
class TClipList {
 public:
  static constexpr int32_t MergeDistance = 20;

  int32_t Count() const { return static_cast<int32_t>(rects_.size()); }
  // Index checks raise EListError.
  const TRect& GetRect(int32_t index) const;
  void Clear();
  void DeleteRect(int32_t index);
  // Ignores an empty rectangle and one inside a near rectangle; otherwise
  // merges it with the first near one (and so on) or appends it.
  void AddRect(const TRect& r);

  bool GetChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }

 private:
  std::vector<TRect> rects_;
  bool changed_ = false;
};

// Each channel of a 0x00BBGGRR colour times factor, shifted right by 8; the
// low 8 bits of each product stay (no saturation), the top byte is 0.
TColor ScaleColor(TColor colour, int32_t factor);

}  // namespace vesk
