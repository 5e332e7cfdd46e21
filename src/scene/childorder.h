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
// list is next read. Every reader of the list calls Settle first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace vesk {

class TVeskObject;

class TChildOrder {
 public:
  // The list of the control that owns this order, sorted as far as it
  // goes; deferrable: see above.
  TChildOrder(std::vector<TVeskObject*>& children, bool deferrable)
      : children_(children), deferrable_(deferrable) {}
  ~TChildOrder();
  TChildOrder(const TChildOrder&) = delete;
  TChildOrder& operator=(const TChildOrder&) = delete;

  // child was appended to the list; indexed: its name is among the scene's
  // names (see Sort).
  void Joined(TVeskObject* child, bool indexed);
  // child's name or order values are about to change.
  void Changing(TVeskObject* child);
  // child's name changed, from an empty one or not.
  void Renamed(const TVeskObject* child, bool wasEmpty);
  // The index of child in the list, -1 when it is none of the children.
  int64_t IndexOf(const TVeskObject* child) const;
  // The child at index i leaves the list.
  void Left(TVeskObject* child, size_t i);
  // child is being freed (it may have left the list by other means).
  void Dropped(TVeskObject* child) { Unkeep(child); }
  // The list was reordered or emptied by other means (after Settle): the
  // next sort looks at every child.
  void Forget();
  // Sorts the list as a stable sort of every child by its key now would.
  // namesUnique: no two items of the scene hold one non-empty name.
  void Sort(bool namesUnique);
  // Puts a deferred sort in place.
  void Settle() const;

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
  // The key a child is placed by, kept while it differs from its plain one
  // (a trail copy's always).
  void Keep(TVeskObject* child, const TKeyRef& key);
  void Unkeep(TVeskObject* child);
  void UnkeepAll();
  // After a sort put child in place by key.
  void Placed(TVeskObject* child, const TKeyRef& key, bool trail);
  void SetTrail(TVeskObject* child, bool trail);

  std::vector<TVeskObject*>& children_;
  bool deferrable_;
  bool known_ = true;            // the list is sorted but for joined_ and kept_
  mutable bool settled_ = true;  // else a sort waits (the sorted part in any order)
  size_t joined_ = 0;            // children appended since the last sort, at the end
  // The children placed by another key than their own plain one: those whose
  // key changed since the last sort, and trail copies; each knows its slot.
  std::vector<TKept> kept_;
  size_t trails_ = 0;  // children keyed again at every sort
  // Children that could share a key with another: those of an empty name,
  // and those whose name the scene does not index. Never below the truth
  // (a child taken from the list by other means is still counted).
  size_t unnamed_ = 0, unindexed_ = 0;
};

}  // namespace vesk
