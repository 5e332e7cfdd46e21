/*
 * Keeps items and their marks in two parallel vectors whose marks grow strictly, so RawPlace finds
 * a mark by binary search. Remove leaves a hole instead of shifting the items that follow, and
 * Close, run from PlaceOf, At and All, squeezes every hole out in one pass. Holes that reach the
 * end are dropped at once.
 */
#include "scene/itemlist.h"

#include <algorithm>

namespace vesk {

void TItemList::Append(TVeskObject* o) {
  items_.push_back(o);
  // The mark is pushed second so that, when its push throws, the item can be popped and both
  // vectors keep one entry per place; nextMark_ grows only after both pushes succeed.
  try {
    marks_.push_back(nextMark_);
  } catch (...) {
    items_.pop_back();
    throw;
  }
  ++nextMark_;
}

// With marks 3, 5 and 9, mark 5 gives 1 and mark 6 gives 2; callers then compare marks_[at] and
// reject 6, since that place holds 9.
size_t TItemList::RawPlace(uint64_t mark) const {
  return static_cast<size_t>(std::lower_bound(marks_.begin(), marks_.end(), mark) - marks_.begin());
}

bool TItemList::Remove(uint64_t mark) {
  const size_t at = RawPlace(mark);
  // A mark whose place is already a hole counts as absent, so a second Remove of the same mark
  // counts no second hole.
  if (at == marks_.size() || marks_[at] != mark || !items_[at]) return false;
  items_[at] = nullptr;
  ++holes_;
  DropTrailingHoles();
  return true;
}

// The last item leaves without a hole; so do the holes before it.
void TItemList::DropTrailingHoles() {
  while (!items_.empty() && !items_.back()) {
    items_.pop_back();
    marks_.pop_back();
    --holes_;
  }
}

TVeskObject* TItemList::TakeLast() {
  // The last place is no hole, so it is popped without touching holes_; holes it leaves exposed at
  // the end are then dropped, each lowering holes_.
  if (items_.empty()) return nullptr;
  TVeskObject* o = items_.back();
  items_.pop_back();
  marks_.pop_back();
  DropTrailingHoles();
  return o;
}

void TItemList::Clear() {
  items_.clear();
  marks_.clear();
  holes_ = 0;
}

bool TItemList::Holds(const TVeskObject* o, uint64_t mark) const {
  const size_t at = RawPlace(mark);
  return o && at < marks_.size() && marks_[at] == mark && items_[at] == o;
}

int64_t TItemList::PlaceOf(uint64_t mark) const {
  // Holes are closed first, so the place returned counts only items, as At does.
  Close();
  const size_t at = RawPlace(mark);
  return at < marks_.size() && marks_[at] == mark ? static_cast<int64_t>(at) : -1;
}

void TItemList::CloseHoles() const {
  size_t write = 0;
  for (size_t read = 0; read < items_.size(); ++read) {
    if (!items_[read]) continue;
    items_[write] = items_[read];
    marks_[write] = marks_[read];
    ++write;
  }
  items_.resize(write);
  marks_.resize(write);
  holes_ = 0;
}

void TItemList::CheckRules(const std::function<bool(const TVeskObject*, uint64_t)>& holds) const {
  CheckRule(items_.size() == marks_.size(), "item list: one mark per place");
  size_t holes = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    CheckRule(marks_[i] < nextMark_, "item list: marks are given once");
    CheckRule(i == 0 || marks_[i - 1] < marks_[i], "item list: marks grow along the list");
    if (!items_[i])
      ++holes;
    else
      CheckRule(holds(items_[i], marks_[i]), "item list: each item knows its mark");
  }
  CheckRule(holes == holes_, "item list: the holes are counted");
  CheckRule(items_.empty() || items_.back(), "item list: no hole at the end");
}

}  // namespace vesk
