// The scene's item list: every registered item in the order it joined, each
// under a mark that grows along the list, so that an item is found by its
// mark without a pass. An item that leaves leaves a hole, closed before the
// list is next read by place: the children of a freed control leave one at
// a time, and the list is closed once after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/rulecheck.h"

namespace vesk {

class TVeskObject;

class TItemList {
 public:
  // The number of items (holes not counted).
  size_t Count() const { return items_.size() - holes_; }
  // The mark the next item appended gets.
  uint64_t NextMark() const { return nextMark_; }
  // Appends o under NextMark; out of memory the list stays as it was.
  void Append(TVeskObject* o);
  // Takes the item held under mark out; false when mark holds no item.
  bool Remove(uint64_t mark);
  // Takes the last item out and answers it; none when the list is empty.
  TVeskObject* TakeLast();
  // Forgets every item.
  void Clear();

  // Whether o is the item held under mark (o is not read).
  bool Holds(const TVeskObject* o, uint64_t mark) const;
  // The place of the item held under mark, -1 when none.
  int64_t PlaceOf(uint64_t mark) const;
  // Item i, i < Count().
  TVeskObject* At(size_t i) const {
    Close();
    return items_[i];
  }
  // Every item, in order.
  const std::vector<TVeskObject*>& All() const {
    Close();
    return items_;
  }

  // The list's own rules, and holds(item, mark) for every item; aborts when
  // one is broken.
  void CheckRules(const std::function<bool(const TVeskObject*, uint64_t)>& holds) const;

 private:
  // The raw place of the first mark not below mark.
  size_t RawPlace(uint64_t mark) const;
  void DropTrailingHoles();
  void Close() const {
    if (holes_ != 0) CloseHoles();
  }
  void CloseHoles() const;

  // Closing the holes changes no item's place as Count and At see it.
  mutable std::vector<TVeskObject*> items_;  // none at a hole
  mutable std::vector<uint64_t> marks_;      // growing; a hole keeps its mark
  mutable size_t holes_ = 0;
  uint64_t nextMark_ = 1;
};

}  // namespace vesk
