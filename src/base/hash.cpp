/*
 * Keeps named items in an owning vector, and also threads each one into one of 256 doubly linked
 * bucket chains and into a map from lower-cased name to its items. Add creates an item through the
 * item-class factory, records its slot, links it, then names it. A rename relinks the item at the
 * head of its chain and at the end of its map entry. Delete and Move keep each item's
 * cached_index_ equal to its vector slot, which IndexOf returns without searching. Two
 * bounds-checked integer containers follow.
 */
#include "base/hash.h"

#include <algorithm>

#include "base/jconvert.h"

namespace vesk {

namespace {

// Length times 16, plus the first byte, plus the second-to-last byte, truncated to 8 bits. For
// "ab": 32 + 97 + 97 = 226. Names shorter than two bytes hash from their length alone, so "x"
// gives 16.
uint8_t HashLowered(const std::string& s) {
  uint32_t h = static_cast<uint32_t>(s.size()) * 16u;
  if (s.size() >= 2) h += static_cast<uint8_t>(s[0]) + static_cast<uint8_t>(s[s.size() - 2]);
  return static_cast<uint8_t>(h);
}

}  // namespace

uint8_t HashName(const std::string& name) { return HashLowered(AnsiLowerCase(name)); }

// The byte after a lead byte is skipped, so it keeps its case, and only ASCII capitals are
// lowered.
uint8_t HashNameFolded(const std::string& name) {
  std::string s = name;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (IsSjisLeadByte(c)) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      s[i] = static_cast<char>(c + 32);
    }
  }
  return HashLowered(s);
}

void THashCollectionItem::SetName(const std::string& name) {
  // The comparison is case-sensitive, so renaming "A" to "a" still relinks. The item then becomes
  // the one IndexOf answers for that key.
  if (name == name_) return;
  name_ = name;
  UnlinkFromBucket();
  LinkIntoBucket();
}

// Move checks both indexes through GetItem, so a target outside the collection raises EListError
// before anything moves.
void THashCollectionItem::SetIndex(int32_t i) {
  if (i == cached_index_) return;
  collection_->Move(cached_index_, i);
}

// New links go to the chain head and to the end of the key's vector. This keeps by_key_'s last
// entry equal to the item a chain walk would meet first.
void THashCollectionItem::LinkIntoBucket() {
  // Always the plain hash, whatever the collection's folding mode.
  key_ = AnsiLowerCase(name_);
  bucket_ = HashLowered(key_);
  THashCollectionItem*& head = collection_->buckets_[bucket_];
  if (head) head->prev_ = this;
  next_ = head;
  prev_ = nullptr;
  head = this;
  collection_->by_key_[key_].push_back(this);
}

// For an item not linked (bucket_ -1, no previous) the chains are left untouched and only the
// pointers are reset.
void THashCollectionItem::UnlinkFromBucket() {
  // Either neighbour may be missing: the head has no previous, the tail no next.
  if (prev_) {
    prev_->next_ = next_;
    if (next_) next_->prev_ = prev_;
  } else if (bucket_ != -1) {
    collection_->buckets_[bucket_] = next_;
    if (next_) next_->prev_ = nullptr;
  }
  prev_ = next_ = nullptr;
  if (bucket_ != -1) {
    auto it = collection_->by_key_.find(key_);
    if (it != collection_->by_key_.end()) {
      auto& v = it->second;
      auto self = std::find(v.begin(), v.end(), this);
      if (self != v.end()) v.erase(self);
      // An emptied key is erased, so every vector left in by_key_ has at least one item.
      if (v.empty()) collection_->by_key_.erase(it);
    }
  }
  bucket_ = -1;
}

THashCollection::THashCollection(TItemClass itemClass) : item_class_(std::move(itemClass)) {}

THashCollection::~THashCollection() { Clear(); }

// The slot and ownership come first so linking can use collection_. The item is linked before
// SetName, which returns early for an unchanged name and would otherwise leave the item unlinked.
THashCollectionItem* THashCollection::Add(const std::string& name) {
  std::unique_ptr<THashCollectionItem> owned = item_class_(*this);
  THashCollectionItem* item = owned.get();
  item->cached_index_ = Count();
  items_.push_back(std::move(owned));
  item->LinkIntoBucket();
  item->SetName(name);
  return item;
}

int32_t THashCollection::IndexOf(const std::string& name) const {
  std::string key = AnsiLowerCase(name);
  auto it = by_key_.find(key);
  if (it == by_key_.end()) return -1;
  // Every item of this name sits in bucket HashName(name); the folded hash
  // looks in that bucket only when it agrees.
  if (fold_japanese_ && HashNameFolded(name) != HashLowered(key)) return -1;
  // back() is the most recently linked item of this key, the one nearest its chain's head.
  return it->second.back()->cached_index_;
}

THashCollectionItem* THashCollection::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)].get();
}

void THashCollection::Delete(int32_t index) {
  THashCollectionItem* item = GetItem(index);
  // Later items are renumbered and this one is unlinked before the unique_ptr frees it at scope
  // end, so no bucket or map entry points at freed memory.
  for (size_t j = static_cast<size_t>(index) + 1; j < items_.size(); ++j) --items_[j]->cached_index_;
  item->UnlinkFromBucket();
  std::unique_ptr<THashCollectionItem> gone = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
}

void THashCollection::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

// Both indexes are checked before any change. Move(1,3) on [A,B,C,D] gives [A,C,D,B] and rewrites
// indexes 1..3.
void THashCollection::Move(int32_t from, int32_t to) {
  GetItem(from);
  GetItem(to);
  std::unique_ptr<THashCollectionItem> item = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
  // Every moved item keeps its real index, so IndexOf stays right after a move.
  int32_t lo = std::min(from, to), hi = std::max(from, to);
  for (int32_t j = lo; j <= hi; ++j) items_[static_cast<size_t>(j)]->cached_index_ = j;
}

int32_t TIntList::GetInt(int32_t index) const {
  // Unlike the other accessors, this raises a plain Exception rather than EListError.
  if (index < 0 || index >= Count()) throw Exception("Error:TIntList.GetInt");
  return items_[static_cast<size_t>(index)];
}

void TIntList::SetInt(int32_t index, int32_t value) {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_[static_cast<size_t>(index)] = value;
}

int32_t TIntList::Add(int32_t value) {
  items_.push_back(value);
  return Count() - 1;
}

void TIntList::Insert(int32_t index, int32_t value) {
  if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, value);
}

void TIntList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.erase(items_.begin() + index);
}

int32_t TIntList::IndexOf(int32_t value) const {
  auto it = std::find(items_.begin(), items_.end(), value);
  return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

void TIntList::SetCapacity(int32_t capacity) {
  // A zero or negative capacity is ignored, and reserve never shrinks.
  if (capacity > 0) items_.reserve(static_cast<size_t>(capacity));
}

int32_t TIntArray::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)];
}

}  // namespace vesk
