// The names the scene's items hold, kept beside the item list so that a
// name is looked up, and a free numbered name found, without a pass over
// every item: a film of many tracks names one display object per track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesk {

class TVeskObject;

class TSceneNames {
 public:
  // An item of the list, at its place (seq grows along the list), holding
  // name; the empty name is not kept (released items all hold it).
  void Add(TVeskObject* item, uint64_t seq, const std::string& name);
  // Raises nothing: items call it as they are freed.
  void Remove(TVeskObject* item, uint64_t seq, const std::string& name) noexcept;
  void Clear();

  // The holder of a non-empty name that comes first in the list, or none.
  TVeskObject* First(const std::string& name) const;
  bool Held(std::string_view name) const { return !name.empty() && holders_.find(name) != holders_.end(); }
  // How many names more than one item holds.
  size_t Duplicates() const { return duplicates_; }

  // prefix followed by the smallest number (as std::to_string writes it)
  // that makes a name no item holds.
  std::string Unique(const std::string& prefix);

 private:
  struct THolder {
    uint64_t seq;
    TVeskObject* item;
  };
  // Nearly every name has one holder, kept in place; the others follow in
  // list order.
  struct THolders {
    THolder first;
    std::vector<THolder> more;
  };
  // Per prefix asked for: which numbers below top are held. Numbers from
  // top up are found by asking the names.
  class TNumbers {
   public:
    uint64_t Top() const { return top_; }
    // The smallest number below top that is free, or top.
    uint64_t FirstFree() const;
    void Set(uint64_t n, bool held);
    // Every number below n is held.
    void RaiseTop(uint64_t n);

   private:
    uint64_t top_ = 0;
    std::vector<uint64_t> bits_;  // bit n: number n held
    std::vector<uint64_t> full_;  // bit w: bits_[w] all set
  };
  // A name that came to be held (true) or no longer is: the numbers of the
  // prefixes it completes follow.
  void NumberChanged(std::string_view name, bool held) noexcept;

  // Names and prefixes are looked up by a view: no copy is made.
  struct TViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, THolders, TViewHash, std::equal_to<>> holders_;
  size_t duplicates_ = 0;
  std::unordered_map<std::string, TNumbers, TViewHash, std::equal_to<>> numbers_;
  // How many prefixes of each length numbers_ holds: most splits of a name
  // need no look-up.
  std::vector<uint32_t> prefixLengths_;
};

}  // namespace vesk
