#include "scene/childorder.h"

#include <string_view>

#include "scene/veskobject.h"

namespace vesk {

namespace {

bool IsDoubleReserved(const std::string& n) { return n.size() == 2 && n[0] == '\x01' && n[1] == '\x01'; }

int NameClass(const std::string& n) { return IsDoubleReserved(n) ? 2 : (IsReservedName(n) ? 0 : 1); }

// Past this share of the children moving, one sort of them all is cheaper
// than placing each.
constexpr size_t kMovingShare = 8;

}  // namespace

int TChildOrder::Compare(const TKeyRef& a, const TKeyRef& b) {
  if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
  if (a.sum != b.sum) return a.sum < b.sum ? -1 : 1;
  if (a.copy != b.copy) return a.copy < b.copy ? -1 : 1;
  if (a.alpha != b.alpha) return a.alpha < b.alpha ? -1 : 1;
  if (a.name == b.name) return 0;
  // std::string's order: bytes unsigned, then a prefix first.
  const int c = a.name->compare(*b.name);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TChildOrder::TKeyRef TChildOrder::PlainKey(const TVeskObject* child) {
  const std::string& name = child->GetName();
  return TKeyRef{NameClass(name), int64_t{child->GetOrder()} + child->GetSubOrder(), 1, 0, &name};
}

TChildOrder::~TChildOrder() {
  for (TKept& k : kept_) k.child->KeyKeeper = nullptr;
}

// ---- reading ------------------------------------------------------------------

TChildOrder::TKeyRef TChildOrder::PlacedKey(const TVeskObject* child) const {
  return child->KeyKeeper == this ? Ref(kept_[child->KeySlot].key) : PlainKey(child);
}

void TChildOrder::Keep(TVeskObject* child, const TKeyRef& key) {
  TKey copy{key.cls, key.sum, key.copy, key.alpha, *key.name};
  if (child->KeyKeeper == this) {
    kept_[child->KeySlot].key = std::move(copy);
    return;
  }
  if (child->KeyKeeper) child->KeyKeeper->Unkeep(child);
  kept_.push_back(TKept{child, std::move(copy)});
  child->KeyKeeper = this;
  child->KeySlot = kept_.size() - 1;
}

void TChildOrder::Unkeep(TVeskObject* child) {
  if (child->KeyKeeper != this) return;
  const size_t slot = child->KeySlot;
  if (slot + 1 != kept_.size()) {
    kept_[slot] = std::move(kept_.back());
    kept_[slot].child->KeySlot = slot;
  }
  kept_.pop_back();
  child->KeyKeeper = nullptr;
}

void TChildOrder::UnkeepAll() {
  for (TKept& k : kept_) k.child->KeyKeeper = nullptr;
  kept_.clear();
}

void TChildOrder::SetTrail(TVeskObject* child, bool trail) {
  if (child->TrailChild == trail) return;
  child->TrailChild = trail;
  if (trail)
    ++trails_;
  else if (trails_ > 0)
    --trails_;
}

TChildOrder::TKeyRef TChildOrder::KeyNow(TVeskObject* child, bool& trail,
                                         const std::unordered_set<const TVeskObject*>* members) const {
  TKeyRef key = PlainKey(child);
  TVeskObject* src = child->GetTrailSource();
  trail = src != nullptr;
  if (!src || src == child) return key;
  key.copy = 0;
  key.alpha = child->GetAlpha() % 256;
  if (members ? members->count(src) != 0 : IndexOf(src) >= 0) {
    const TKeyRef s = PlainKey(src);
    if (key.cls > s.cls || (key.cls == s.cls && key.sum > s.sum)) {
      key.cls = s.cls;
      key.sum = s.sum;
    }
  }
  return key;
}

size_t TChildOrder::Bound(const TKeyRef& key, bool upper) const {
  size_t lo = 0, hi = SortedEnd();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int c = Compare(PlacedKey(children_[mid]), key);
    if (c < 0 || (upper && c == 0))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool TChildOrder::KeysDistinct(bool namesUnique) const {
  return namesUnique && unindexed_ == 0 && unnamed_ <= 1;
}

int64_t TChildOrder::IndexOf(const TVeskObject* child) const {
  Settle();
  const size_t n = children_.size(), end = SortedEnd();
  for (size_t i = end; i < n; ++i)
    if (children_[i] == child) return static_cast<int64_t>(i);
  if (!known_) {
    for (size_t i = 0; i < end; ++i)
      if (children_[i] == child) return static_cast<int64_t>(i);
    return -1;
  }
  // Equal keys are rare (equal names): the run of them is walked.
  const TKeyRef key = PlacedKey(child);
  for (size_t i = Bound(key, false); i < end && Compare(PlacedKey(children_[i]), key) == 0; ++i)
    if (children_[i] == child) return static_cast<int64_t>(i);
  return -1;
}

// ---- changes ------------------------------------------------------------------

void TChildOrder::MakeRoom() {
  if (children_.size() == children_.capacity()) children_.reserve(children_.size() * 2 + 1);
}

void TChildOrder::Add(TVeskObject* child) {
  children_.push_back(child);
  ++joined_;
  if (child->KeyKeeper) child->KeyKeeper->Unkeep(child);
  NoteUnplaced(child);
  child->TrailChild = false;  // a former list's count stays up
  SetTrail(child, child->GetTrailSource() != nullptr);
  if (child->GetName().empty()) ++unnamed_;
  const bool indexed = indexed_ && indexed_(child);
  if (!indexed) ++unindexed_;
  if (kCheckRules && freeing_ && indexed) ++listed_;
  Verify();
}

bool TChildOrder::Remove(TVeskObject* child) {
  size_t i = head_;
  if (!freeing_ || i == children_.size() || children_[i] != child) {
    const int64_t at = IndexOf(child);
    if (at < 0) return false;
    i = static_cast<size_t>(at);
  }
  Left(child, i);
  if (i == head_ && freeing_)
    ++head_;  // the gap closes when the list is next read
  else
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
  Verify();
  return true;
}

size_t TChildOrder::RemoveIf(const std::function<bool(const TVeskObject*)>& leaves) {
  CloseHead();
  size_t write = 0, left = 0;
  const size_t n = children_.size(), end = SortedEnd();
  size_t joinedLeft = 0;
  for (size_t read = 0; read < n; ++read) {
    TVeskObject* c = children_[read];
    if (!leaves(c)) {
      children_[write++] = c;
      continue;
    }
    if (read >= end) ++joinedLeft;
    Unbook(c);
    ++left;
  }
  children_.resize(write);
  joined_ -= std::min(joined_, joinedLeft);
  Verify();
  return left;
}

void TChildOrder::PutInOrderOf(const std::vector<TVeskObject*>& loaded) {
  Settle();
  const std::unordered_set<TVeskObject*> fromStream(loaded.begin(), loaded.end());
  std::vector<size_t> slots;
  std::unordered_set<TVeskObject*> present;
  for (size_t i = 0; i < children_.size(); ++i)
    if (fromStream.count(children_[i])) {
      slots.push_back(i);
      present.insert(children_[i]);
    }
  size_t next = 0;
  for (TVeskObject* c : loaded)
    if (present.count(c)) children_[slots[next++]] = c;
  Forget();
  Verify();
}

// Without room to keep the key the order becomes unknown: the next sort then
// keys every child, as it would have anyway.
void TChildOrder::Changing(TVeskObject* child) {
  if (!known_ || child->KeyKeeper == this) return;
  const size_t n = children_.size();
  for (size_t i = SortedEnd(); i < n; ++i)
    if (children_[i] == child) return;  // keyed when it is sorted in
  try {
    Keep(child, PlainKey(child));
  } catch (...) {
    Settle();
    Forget();
  }
  Verify();
}

void TChildOrder::Renamed(const TVeskObject* child, bool wasEmpty) {
  const bool empty = child->GetName().empty();
  if (empty && !wasEmpty) ++unnamed_;
  if (!empty && wasEmpty && unnamed_ > 0) --unnamed_;
  Verify();
}

// An unindexed child is not told from others here: the count stays up, and
// the list is never deferred again.
void TChildOrder::Left(TVeskObject* child, size_t i) {
  if (joined_ > 0 && i >= SortedEnd()) --joined_;
  Unbook(child);
}

void TChildOrder::Unbook(TVeskObject* child) {
  if (kCheckRules && freeing_ && child != dying_ && indexed_ && indexed_(child)) --listed_;
  if (child == dying_) dying_ = nullptr;
  Unkeep(child);
  NoteUnplaced(child);
  SetTrail(child, false);
  if (child->GetName().empty() && unnamed_ > 0) --unnamed_;
}

// A freed child took its kept key with it (Dropped); its counts stay up.
void TChildOrder::LeftFreed(size_t i) {
  if (joined_ > 0 && i >= SortedEnd()) --joined_;
}

void TChildOrder::Forget() {
  known_ = false;
  settled_ = true;
  joined_ = 0;
  UnkeepAll();
}

void TChildOrder::Placed(TVeskObject* child, const TKeyRef& key, bool trail) {
  if (trail || child->TrailChild) {
    SetTrail(child, true);
    Keep(child, key);
  } else {
    Unkeep(child);
  }
  NotePlaced(child, key);
}

void TChildOrder::Sort(bool namesUnique) {
  Verify();
  CloseHead();
  const size_t n = children_.size();
  if (joined_ > n) joined_ = n;
  try {
    if (!known_) {
      SortAll();
    } else if (joined_ == 0 && kept_.empty()) {
      return;
    } else if (deferrable_ && trails_ == 0 && KeysDistinct(namesUnique)) {
      // Every key differs from every other now: the sorted list is the one
      // order of these keys, found when the list is read.
      if constexpr (kCheckRules) {
        for (size_t i = SortedEnd(); i < n; ++i) NotePlaced(children_[i], PlainKey(children_[i]));
        for (const TKept& k : kept_) NotePlaced(k.child, PlainKey(k.child));
      }
      UnkeepAll();
      joined_ = 0;
      settled_ = false;
    } else {
      SettleSort();
      if (joined_ + kept_.size() > n / kMovingShare)
        SortAll();
      else
        SortSome();
    }
  } catch (...) {
    Forget();
    throw;
  }
  Verify();
}

void TChildOrder::Settle() const {
  CloseHead();
  SettleSort();
}

void TChildOrder::CloseHead() const {
  if (head_ == 0) return;
  children_.erase(children_.begin(), children_.begin() + static_cast<std::ptrdiff_t>(head_));
  head_ = 0;
}

void TChildOrder::SettleSort() const {
  if (settled_) return;
  const auto end = children_.begin() + static_cast<std::ptrdiff_t>(SortedEnd());
  // The key with the name's first 16 bytes in two words, so that most
  // comparisons read no child.
  struct TEntry {
    TKeyRef key;
    uint64_t head[2];
    TVeskObject* child;
  };
  auto less = [](const TEntry& a, const TEntry& b) {
    const TKeyRef &x = a.key, &y = b.key;
    if (x.cls != y.cls) return x.cls < y.cls;
    if (x.sum != y.sum) return x.sum < y.sum;
    if (x.copy != y.copy) return x.copy < y.copy;
    if (x.alpha != y.alpha) return x.alpha < y.alpha;
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    if (x.name->size() <= 16 && y.name->size() <= 16) return x.name->size() < y.name->size();
    return x.name->compare(*y.name) < 0;
  };
  // The keys differ from each other (see Sort): any sort gives the order.
  try {
    std::vector<TEntry> entries;
    entries.reserve(static_cast<size_t>(end - children_.begin()));
    for (auto it = children_.begin(); it != end; ++it) {
      TEntry e{PlacedKey(*it), {0, 0}, *it};
      const std::string& name = *e.key.name;
      for (size_t i = 0; i < 16 && i < name.size(); ++i)
        e.head[i / 8] |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * (7 - i % 8));
      entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), less);
    for (size_t i = 0; i < entries.size(); ++i) children_[i] = entries[i].child;
  } catch (...) {
    std::sort(children_.begin(), end,
              [this](const TVeskObject* a, const TVeskObject* b) { return Compare(PlacedKey(a), PlacedKey(b)) < 0; });
  }
  settled_ = true;
  Verify();
}

// Every child keyed and sorted; ties keep the list's order.
void TChildOrder::SortAll() {
  const size_t n = children_.size();
  struct TEntry {
    TKeyRef key;
    size_t index;
    TVeskObject* child;
    bool trail;
  };
  std::vector<TEntry> entries(n);
  std::unordered_set<const TVeskObject*> members;
  bool haveMembers = false;
  for (size_t i = 0; i < n; ++i) {
    TVeskObject* c = children_[i];
    TVeskObject* src = c->GetTrailSource();
    if (src && src != c && !haveMembers) {
      members.insert(children_.begin(), children_.end());
      haveMembers = true;
    }
    bool trail = false;
    entries[i] = TEntry{KeyNow(c, trail, &members), i, c, trail};
  }
  auto less = [](const TEntry& a, const TEntry& b) {
    const int c = Compare(a.key, b.key);
    return c != 0 ? c < 0 : a.index < b.index;
  };
  if (!std::is_sorted(entries.begin(), entries.end(), less)) {
    std::sort(entries.begin(), entries.end(), less);
    for (size_t i = 0; i < n; ++i) children_[i] = entries[i].child;
  }
  joined_ = 0;
  UnkeepAll();
  trails_ = 0;
  for (const TEntry& e : entries) {
    const bool trail = e.trail || e.child->TrailChild;  // once a copy, keyed at every sort
    e.child->TrailChild = false;
    if (trail)
      Placed(e.child, e.key, true);
    else
      NotePlaced(e.child, e.key);
  }
  known_ = true;
}

// The few children that moved are placed where sorting every child would
// put them: after the others of a lower key, and among equal keys by their
// place in the list.
void TChildOrder::SortSome() {
  const size_t n = children_.size(), end = SortedEnd();
  struct TMove {
    TVeskObject* child;
    size_t index;  // in the list before the sort
    TKeyRef key;
    bool trail;
    size_t at;  // in the list after it
  };
  std::vector<TMove> moves;
  moves.reserve(joined_ + kept_.size());
  for (size_t i = end; i < n; ++i) moves.push_back(TMove{children_[i], i, {}, false, 0});
  // Kept children are found in the sorted part by their kept key; one not
  // there has left the list by other means (joined ones are never kept).
  std::vector<TVeskObject*> gone;
  for (const TKept& k : kept_) {
    const TKeyRef key = Ref(k.key);
    size_t i = Bound(key, false);
    while (i < end && children_[i] != k.child && Compare(PlacedKey(children_[i]), key) == 0) ++i;
    if (i < end && children_[i] == k.child)
      moves.push_back(TMove{k.child, i, {}, false, 0});
    else
      gone.push_back(k.child);
  }
  for (TVeskObject* c : gone) {
    Unkeep(c);
    SetTrail(c, false);
  }
  if (moves.empty()) return;
  for (TMove& m : moves) m.key = KeyNow(m.child, m.trail);

  // Sorted-part indices of the moving children, to count those below a place.
  std::vector<size_t> from;
  for (const TMove& m : moves)
    if (m.index < end) from.push_back(m.index);
  std::sort(from.begin(), from.end());
  auto movingBelow = [&from](size_t i) {
    return static_cast<size_t>(std::lower_bound(from.begin(), from.end(), i) - from.begin());
  };
  auto less = [](const TMove& a, const TMove& b) {
    const int c = Compare(a.key, b.key);
    return c != 0 ? c < 0 : a.index < b.index;
  };
  std::sort(moves.begin(), moves.end(), less);
  for (size_t r = 0; r < moves.size(); ++r) {
    TMove& m = moves[r];
    const size_t lo = Bound(m.key, false);
    const size_t hi = lo < end && Compare(PlacedKey(children_[lo]), m.key) == 0 ? Bound(m.key, true) : lo;
    // Staying children below the key, then those of the same key that came
    // before this one, then the moving ones sorted before it.
    const size_t tie = std::clamp(m.index, lo, hi);
    m.at = (lo - movingBelow(lo)) + (tie - lo) - (movingBelow(tie) - movingBelow(lo)) + r;
  }

  if (moves.size() == 1) {  // the common case: only the span between moves
    const TMove& m = moves.front();
    auto from1 = children_.begin() + static_cast<std::ptrdiff_t>(m.index);
    auto to = children_.begin() + static_cast<std::ptrdiff_t>(m.at);
    if (m.at < m.index)
      std::move_backward(to, from1, from1 + 1);
    else if (m.at > m.index)
      std::move(from1 + 1, to + 1, from1);
    *to = m.child;
    joined_ = 0;
    Placed(m.child, m.key, m.trail);
    return;
  }
  // Out of the list from the first moving one on, then in at their places
  // (the list keeps its room: nothing here allocates).
  std::vector<size_t> leaving(moves.size());
  for (size_t k = 0; k < moves.size(); ++k) leaving[k] = moves[k].index;
  std::sort(leaving.begin(), leaving.end());
  size_t write = leaving.front(), next = 0;
  for (size_t read = leaving.front(); read < n; ++read) {
    if (next < leaving.size() && leaving[next] == read) {
      ++next;
      continue;
    }
    children_[write++] = children_[read];
  }
  children_.resize(write);
  for (const TMove& m : moves)  // in order of m.at
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(m.at), m.child);
  joined_ = 0;
  for (const TMove& m : moves) Placed(m.child, m.key, m.trail);
}

// ---- freeing --------------------------------------------------------------------

void TChildOrder::FreeAll(const std::function<void(TVeskObject*)>& takeOut) {
  Settle();
  Forget();
  freeing_ = true;
  if constexpr (kCheckRules) {
    listed_ = 0;
    for (TVeskObject* c : children_) listed_ += indexed_ && indexed_(c) ? 1 : 0;
  }
  while (head_ < children_.size()) {
    TVeskObject* c = children_[head_];
    if constexpr (kCheckRules)
      if (indexed_ && indexed_(c)) --listed_;
    dying_ = c;
    takeOut(c);
    if constexpr (kCheckRules)
      CheckRule(!indexed_ || !indexed_(c), "child order: a child leaves the scene's item list before it is freed");
    delete c;
    // A child that did not leave as it was freed is found by its place
    // alone: it is gone.
    if (dying_ == c) {
      dying_ = nullptr;
      size_t i = head_;
      while (i < children_.size() && children_[i] != c) ++i;
      if (i < children_.size()) {
        LeftFreed(i);
        if (i == head_)
          ++head_;
        else
          children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if constexpr (kCheckRules)
      CheckRule(head_ == children_.size() || children_[head_] != c, "child order: a freed child has left the list");
    Verify();
  }
  // Every child is gone: the counts are exact again.
  children_.clear();
  head_ = 0;
  freeing_ = false;
  UnkeepAll();
  known_ = true;
  settled_ = true;
  joined_ = trails_ = unnamed_ = unindexed_ = 0;
  Verify();
}

// ---- rules ------------------------------------------------------------------------

uint64_t TChildOrder::KeyHash(const TKeyRef& key) {
  uint64_t h = std::hash<std::string_view>{}(*key.name);
  for (uint64_t v : {uint64_t(key.cls), uint64_t(key.sum), uint64_t(key.copy), uint64_t(key.alpha)})
    h = (h ^ v) * 0x9e3779b97f4a7c15u;
  return h;
}

void TChildOrder::NotePlaced(TVeskObject* child, const TKeyRef& key) const {
  if constexpr (kCheckRules) {
    child->PlacedBy = this;
    child->PlacedHash = KeyHash(key);
  }
}

void TChildOrder::NoteUnplaced(TVeskObject* child) const {
  if constexpr (kCheckRules) child->PlacedBy = nullptr;
}

void TChildOrder::Verify() const {
  if constexpr (kCheckRules)
    if (pace_.Due(Count())) CheckRules();
}

void TChildOrder::CheckRules() const {
  if constexpr (kCheckRules) {
    const size_t n = children_.size(), end = SortedEnd();
    CheckRule(head_ <= n && (head_ == 0 || freeing_), "child order: a gap at the head only while freeing");
    CheckRule(joined_ <= n - head_, "child order: the joined children are children");
    CheckRule(!freeing_ || (!known_ && kept_.empty()), "child order: no sort bookkeeping while freeing");
    size_t unnamed = 0, unindexed = 0, trails = 0, kept = 0;
    for (size_t i = head_; i < n; ++i) {
      TVeskObject* c = children_[i];
      if (c == dying_) continue;  // partly freed already
      if (c->GetName().empty()) ++unnamed;
      if (!indexed_ || !indexed_(c)) ++unindexed;
      if (c->TrailChild) ++trails;
      CheckRule(c->TrailChild || !c->GetTrailSource(), "child order: every trail copy is counted as one");
      if (c->KeyKeeper == this) {
        CheckRule(c->KeySlot < kept_.size() && kept_[c->KeySlot].child == c, "child order: a kept key knows its child");
        CheckRule(known_ && i < end, "child order: only children of the sorted part keep a key");
        ++kept;
      }
      if (!known_ || i >= end) continue;
      // The sorted part: every child in it was put there by a sort and still
      // has the key it was put there by (its own, or the one kept for it).
      CheckRule(c->PlacedBy == this, "child order: the children joined since the last sort are counted");
      const TKeyRef key = PlacedKey(c);
      CheckRule(c->PlacedHash == KeyHash(key), "child order: a child's key changes only after Changing");
      if (settled_ && i > head_)
        CheckRule(Compare(PlacedKey(children_[i - 1]), key) <= 0,
                  "child order: the sorted part is sorted by placed key");
    }
    CheckRule(kept == kept_.size(), "child order: every kept key belongs to a child");
    CheckRule(unnamed <= unnamed_, "child order: the unnamed children are counted");
    CheckRule(unindexed <= unindexed_, "child order: the unindexed children are counted");
    CheckRule(trails <= trails_, "child order: the trail copies are counted");
    CheckFreeing();
  }
}

void TChildOrder::CheckFreeing() const {
  if constexpr (kCheckRules) {
    if (!freeing_ || !indexed_) return;
    size_t listed = 0;
    for (size_t i = head_; i < children_.size(); ++i)
      if (children_[i] != dying_ && indexed_(children_[i])) ++listed;
    CheckRule(listed == listed_,
              "child order: while freeing, the children not yet reached stay in the scene's item list");
  }
}

}  // namespace vesk
