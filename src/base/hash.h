// Named items found through 256 hash buckets, and two integer containers.
// The bucket hash (length and two characters) is part of the behaviour: it
// decides which item a lookup finds first. Names that share a bucket are
// common (img0001.png ... all land together), so beside the chains the
// collection keeps an index by lower-cased name that answers exactly what a
// walk of the chain would, without walking it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/exceptions.h"

namespace vesk {

class THashCollection;

// Bucket of a name, lower-cased as the code page defines it.
uint8_t HashName(const std::string& name);
// As HashName, but double-byte characters stay as they are.
uint8_t HashNameFolded(const std::string& name);

class THashCollectionItem {
 public:
  explicit THashCollectionItem(THashCollection& collection) : collection_(&collection) {}
  virtual ~THashCollectionItem() = default;
  THashCollectionItem(const THashCollectionItem&) = delete;
  THashCollectionItem& operator=(const THashCollectionItem&) = delete;

  const std::string& GetName() const { return name_; }
  // Relinks the item under the new name when it differs (case-sensitive).
  virtual void SetName(const std::string& name);
  virtual void Assign(const THashCollectionItem& source) { SetName(source.GetName()); }
  virtual std::string GetDisplayName() const { return name_.empty() ? "THashCollectionItem" : name_; }

  int32_t GetIndex() const { return cached_index_; }
  // Moves the item to index i (EListError outside the collection).
  void SetIndex(int32_t i);

  int32_t GetBucket() const { return bucket_; }
  THashCollectionItem* GetPrevInBucket() const { return prev_; }
  THashCollectionItem* GetNextInBucket() const { return next_; }
  THashCollection& GetCollection() const { return *collection_; }

 private:
  friend class THashCollection;
  void LinkIntoBucket();
  void UnlinkFromBucket();

  THashCollection* collection_;
  int32_t bucket_ = -1;
  int32_t cached_index_ = -1;
  std::string name_;
  std::string key_;  // lower-cased name under which the item is indexed
  THashCollectionItem* prev_ = nullptr;
  THashCollectionItem* next_ = nullptr;
};

class THashCollection {
 public:
  using TItemClass = std::function<std::unique_ptr<THashCollectionItem>(THashCollection&)>;
  template <class T>
  static TItemClass ItemClass() {
    return [](THashCollection& c) { return std::make_unique<T>(c); };
  }

  explicit THashCollection(TItemClass itemClass = ItemClass<THashCollectionItem>());
  virtual ~THashCollection();
  THashCollection(const THashCollection&) = delete;
  THashCollection& operator=(const THashCollection&) = delete;

  // A new item of the item class at the end, then named.
  THashCollectionItem* Add(const std::string& name);
  // Index of the first item of the name's bucket chain whose name matches
  // without regard to case; -1 when none.
  virtual int32_t IndexOf(const std::string& name) const;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  THashCollectionItem* GetItem(int32_t index) const;  // EListError outside
  // Frees item i; the later items move down by one.
  void Delete(int32_t index);
  // Frees every item, last first.
  void Clear();

  bool GetFoldJapanese() const { return fold_japanese_; }
  void SetFoldJapanese(bool fold) { fold_japanese_ = fold; }
  THashCollectionItem* GetBucketHead(uint8_t bucket) const { return buckets_[bucket]; }

 private:
  friend class THashCollectionItem;
  void Move(int32_t from, int32_t to);

  TItemClass item_class_;
  std::vector<std::unique_ptr<THashCollectionItem>> items_;
  THashCollectionItem* buckets_[256] = {};
  bool fold_japanese_ = false;
  // Items by lower-cased name in the order they were linked; the last one
  // is the nearest to its chain's head. All of them share one bucket.
  std::unordered_map<std::string, std::vector<THashCollectionItem*>> by_key_;
};

// int32 values in a list.
class TIntList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises Exception("Error:TIntList.GetInt") outside 0..Count-1.
  int32_t GetInt(int32_t index) const;
  void SetInt(int32_t index, int32_t value);
  int32_t Add(int32_t value);
  void Insert(int32_t index, int32_t value);
  void Delete(int32_t index);  // EListError outside
  void Clear() { items_.clear(); }
  int32_t IndexOf(int32_t value) const;
  void SetCapacity(int32_t capacity);

 private:
  std::vector<int32_t> items_;
};

class TIntArray {
 public:
  void Add(int32_t value) { items_.push_back(value); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // EListError outside 0..Count-1.
  int32_t GetItem(int32_t index) const;

 private:
  std::vector<int32_t> items_;
};

}  // namespace vesk
