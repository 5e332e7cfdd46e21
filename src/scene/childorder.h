// The drawing order of a control's children, kept so that a child joining,
// leaving or changing its order values costs no sort of every child: a base
// of a film of many tracks holds one child per track.
//
// The order: 0x01-named first, the child named 0x01 0x01 last, then the sum
// of the two order values, then the name. Trail copies of a picture keep
// their own order values; among equal ones they come first, by alpha mod
// 256, and a copy whose source is a sibling never sorts after that source
// (it takes the source's place when its own values would). Each sort keeps
// the relative order of children of equal keys.
//
// Between sorts the list is the children as last sorted, with those joined
// since at its end. A child whose name or order values are about to change
// is remembered with the key it was placed by, so that it is still found in
// the sorted part; trail copies are keyed again at every sort, their key
// following their source and their fading alpha.
//
// A list that may defer (a base's) does not sort at once while no two of
// its children can have equal keys: the result is then the one order of the
// keys at that moment, whatever came before, and it is put in place when the
// list is next read.
//
// The order owns the list: every change of it goes through the calls below,
// which keep the bookkeeping, and every read settles it first. The rules the
// bookkeeping relies on are checked after each change in the debug and
// sanitizer builds (CheckRules).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/rulecheck.h"

namespace vesk {

class TVeskObject;

class TChildOrder {
 public:
  // Whether the scene indexes a child's name (see Sort).
  using TIndexed = std::function<bool(const TVeskObject*)>;

  // deferrable: see above.
  TChildOrder(bool deferrable, TIndexed indexed) : indexed_(std::move(indexed)), deferrable_(deferrable) {}
  ~TChildOrder();
  TChildOrder(const TChildOrder&) = delete;
  TChildOrder& operator=(const TChildOrder&) = delete;

  // ---- reading: each settles the list first -------------------------------
  const std::vector<TVeskObject*>& List() const {
    Settle();
    return children_;
  }
  size_t Count() const { return children_.size() - head_; }
  // Child i, i < Count().
  TVeskObject* At(size_t i) const {
    Settle();
    return children_[i];
  }
  // The index of child in the list, -1 when it is none of the children.
  int64_t IndexOf(const TVeskObject* child) const;

  // ---- changes ------------------------------------------------------------
  // Room for one more child, so that Add raises nothing; grown by doubling.
  void MakeRoom();
  // child joins at the end.
  void Add(TVeskObject* child);
  // child leaves when it is one of the children; whether it was.
  bool Remove(TVeskObject* child);
  // Every child for which leaves answers true leaves, in one pass; the others
  // keep their order. Answers how many left.
  size_t RemoveIf(const std::function<bool(const TVeskObject*)>& leaves);
  // The children of loaded that are in the list take the places those of
  // them hold, in the order of loaded; the next sort looks at every child.
  void PutInOrderOf(const std::vector<TVeskObject*>& loaded);
  // child's name or order values are about to change.
  void Changing(TVeskObject* child);
  // child's name changed, from an empty one or not.
  void Renamed(const TVeskObject* child, bool wasEmpty);
  // child is being freed (it may have left the list by other means).
  void Dropped(TVeskObject* child) { Unkeep(child); }
  // Sorts the list as a stable sort of every child by its key now would.
  // namesUnique: no two items of the scene hold one non-empty name.
  void Sort(bool namesUnique);
  // Frees every child, the first remaining first: it leaves the scene's item
  // list (takeOut), is freed, then leaves the list. Meanwhile the children
  // not yet reached stay in both, and a child freed by another (which leaves
  // the list as it goes) is not freed again.
  void FreeAll(const std::function<void(TVeskObject*)>& takeOut);

  // Aborts when a rule of the bookkeeping is broken. Does nothing in builds
  // without checks.
  void CheckRules() const;

 private:
  struct TKey {
    int cls;         // 0: 0x01-named, 1: ordinary, 2: named 0x01 0x01
    int64_t sum;     // Priority + SubPriority
    int copy;        // 0: trail copy, 1: any other child
    int32_t alpha;   // alpha mod 256 of a trail copy
    std::string name;
  };
  // A key without its own copy of the name.
  struct TKeyRef {
    int cls;
    int64_t sum;
    int copy;
    int32_t alpha;
    const std::string* name;
  };
  struct TKept {
    TVeskObject* child;
    TKey key;
  };
  static TKeyRef Ref(const TKey& k) { return TKeyRef{k.cls, k.sum, k.copy, k.alpha, &k.name}; }
  static int Compare(const TKeyRef& a, const TKeyRef& b);
  // The key of a child that is no trail copy, from its fields.
  static TKeyRef PlainKey(const TVeskObject* child);
  // The key the child was placed by in the sorted part.
  TKeyRef PlacedKey(const TVeskObject* child) const;
  // The key now; asks a trail copy for its source and alpha. Whether the
  // source is a sibling is read from members when given.
  TKeyRef KeyNow(TVeskObject* child, bool& trail,
                 const std::unordered_set<const TVeskObject*>* members = nullptr) const;
  // The sorted part: the list without the children joined since the last
  // sort.
  size_t SortedEnd() const { return children_.size() - std::min(joined_, children_.size()); }
  // First index of the sorted part whose placed key is not below (or, with
  // upper, above) key.
  size_t Bound(const TKeyRef& key, bool upper) const;
  // Whether no two children can have equal keys: distinct names.
  bool KeysDistinct(bool namesUnique) const;
  void SortAll();
  void SortSome();
  // Puts a deferred sort in place, and closes the gap the freed children
  // left at the head.
  void Settle() const;
  void CloseHead() const;
  void SettleSort() const;
  // The list was reordered: the next sort looks at every child.
  void Forget();
  // The key a child is placed by, kept while it differs from its plain one
  // (a trail copy's always).
  void Keep(TVeskObject* child, const TKeyRef& key);
  void Unkeep(TVeskObject* child);
  void UnkeepAll();
  // After a sort put child in place by key.
  void Placed(TVeskObject* child, const TKeyRef& key, bool trail);
  void SetTrail(TVeskObject* child, bool trail);
  // The child at index i leaves: the counts follow.
  void Left(TVeskObject* child, size_t i);
  // What a leaving child takes with it, but for the joined count, which
  // depends on its place.
  void Unbook(TVeskObject* child);
  // The child at index i, freed, leaves; no field of it is read.
  void LeftFreed(size_t i);

  // Checked builds: the key each child was placed by, remembered as a hash
  // in the child, so that a key that changed without Changing is found.
  static uint64_t KeyHash(const TKeyRef& key);
  void NotePlaced(TVeskObject* child, const TKeyRef& key) const;
  void NoteUnplaced(TVeskObject* child) const;
  // CheckRules now and then (see TCheckPace).
  void Verify() const;
  // While freeing: the children not yet reached are as many in the scene's
  // item list as when the freeing began, less those that left since.
  void CheckFreeing() const;

  TIndexed indexed_;
  // The children; while freeing, those before head_ are gone.
  mutable std::vector<TVeskObject*> children_;
  mutable size_t head_ = 0;
  bool freeing_ = false;
  TVeskObject* dying_ = nullptr;  // being freed, still in the list
  size_t listed_ = 0;             // checked builds, while freeing: CheckFreeing
  bool deferrable_;
  bool known_ = true;            // the list is sorted but for joined_ and kept_
  mutable bool settled_ = true;  // else a sort waits (the sorted part in any order)
  size_t joined_ = 0;            // children appended since the last sort, at the end
  // The children placed by another key than their own plain one: those whose
  // key changed since the last sort, and trail copies; each knows its slot.
  std::vector<TKept> kept_;
  size_t trails_ = 0;  // children keyed again at every sort
  // Children that could share a key with another: those of an empty name,
  // and those whose name the scene does not index. Never below the truth.
  size_t unnamed_ = 0, unindexed_ = 0;
  mutable TCheckPace pace_;
};

}  // namespace vesk
