/*
 * Indexes scene names in two ways. Each name maps to its holders ordered by sequence number, with
 * the lowest kept apart as first, and duplicates_ counts the names held more than once. For each
 * prefix asked of Unique, a bitset records which numbers below top are taken, and a second bitset
 * marks the full words so that the first free number is found without a long scan. NumberChanged
 * keeps those bits in step as names come and go.
 */
#include "scene/scenenames.h"

#include <algorithm>
#include <bit>

namespace vesk {

namespace {
// More digits than this name no number a scene can reach.
constexpr size_t kMaxDigits = 19;
constexpr uint64_t kAll = ~uint64_t{0};

// The first bit not set in words, or words.size() * 64.
uint64_t FirstClear(const std::vector<uint64_t>& words, size_t from = 0) {
  for (size_t w = from; w < words.size(); ++w)
    if (words[w] != kAll) return w * 64 + static_cast<uint64_t>(std::countr_one(words[w]));
  return words.size() * 64;
}
}  // namespace

// ---- numbers of one prefix ------------------------------------------------------

uint64_t TSceneNames::TNumbers::FirstFree() const {
  // Bits above top_ in the last word are clear, so the first clear bit can lie past top_; the min
  // caps it there. Example: top_ 70 with numbers 0 to 69 held gives 70.
  const uint64_t w = FirstClear(full_);
  if (w >= bits_.size()) return top_;
  const uint64_t n = w * 64 + static_cast<uint64_t>(std::countr_one(bits_[w]));
  return std::min(n, top_);
}

// n must lie below bits_.size() * 64; callers keep n below Top() or grow the vectors first.
void TSceneNames::TNumbers::Set(uint64_t n, bool held) {
  const size_t w = n / 64;
  const uint64_t bit = uint64_t{1} << (n % 64);
  if (held)
    bits_[w] |= bit;
  else
    bits_[w] &= ~bit;
  // Word w of bits_ is bit w % 64 of full_[w / 64], set only while every number in that word is
  // held.
  const uint64_t fullBit = uint64_t{1} << (w % 64);
  if (bits_[w] == kAll)
    full_[w / 64] |= fullBit;
  else
    full_[w / 64] &= ~fullBit;
}

void TSceneNames::TNumbers::RaiseTop(uint64_t n) {
  if (n <= top_) return;
  // Sizes round up: n = 65 needs 2 words of bits_ and 1 of full_.
  const size_t words = static_cast<size_t>((n + 63) / 64);
  if (words > bits_.size()) {
    full_.resize((words + 63) / 64);
    bits_.resize(words);
  }
  // Numbers between the old top and n are marked held: callers raise the top only past numbers
  // already found taken.
  for (uint64_t i = top_; i < n; ++i) Set(i, true);
  top_ = n;
}

// ---- names ----------------------------------------------------------------------

void TSceneNames::Add(TVeskObject* item, uint64_t seq, const std::string& name) {
  if (name.empty()) return;
  // The holders are built only when the name is new, and a new name may take a number of a tracked
  // prefix.
  auto [it, made] = holders_.try_emplace(name, THolders{THolder{seq, item}, {}});
  if (made) {
    NumberChanged(name, true);
    return;
  }
  // Renamed items come back at their own place in the list.
  THolders& h = it->second;
  // Holders stay ordered by seq. A lower seq takes first's place and pushes the old first to the
  // front of more; any other seq goes after every equal or lower seq in more.
  if (seq < h.first.seq) {
    h.more.insert(h.more.begin(), h.first);
    h.first = THolder{seq, item};
  } else {
    auto at = std::upper_bound(h.more.begin(), h.more.end(), seq,
                               [](uint64_t s, const THolder& x) { return s < x.seq; });
    h.more.insert(at, THolder{seq, item});
  }
  // duplicates_ grows only when more goes from empty to one entry.
  if (h.more.size() == 1) ++duplicates_;
}

void TSceneNames::Remove(TVeskObject* item, uint64_t seq, const std::string& name) noexcept {
  if (name.empty()) return;
  auto it = holders_.find(name);
  if (it == holders_.end()) return;
  THolders& h = it->second;
  // Both the pointer and the seq must match for a holder to be removed.
  const auto same = [&](const THolder& x) { return x.item == item && x.seq == seq; };
  if (same(h.first)) {
    // When the last holder leaves, the name is dropped and its number is freed.
    if (h.more.empty()) {
      holders_.erase(it);
      NumberChanged(name, false);
      return;
    }
    // The lowest seq in more becomes first, which keeps the order.
    h.first = h.more.front();
    h.more.erase(h.more.begin());
  } else {
    auto at = std::find_if(h.more.begin(), h.more.end(), same);
    if (at == h.more.end()) return;
    h.more.erase(at);
  }
  // Each branch above took one entry from more, so an empty more means the name went from two
  // holders to one.
  if (h.more.empty()) --duplicates_;
}

void TSceneNames::Clear() {
  holders_.clear();
  duplicates_ = 0;
  numbers_.clear();
  prefixLengths_.clear();
}

TVeskObject* TSceneNames::First(const std::string& name) const {
  if (name.empty()) return nullptr;
  auto it = holders_.find(name);
  return it == holders_.end() ? nullptr : it->second.first.item;
}

std::string TSceneNames::Unique(const std::string& prefix) {
  auto [it, made] = numbers_.try_emplace(prefix);
  if (made) {
    // prefixLengths_ counts the tracked prefixes by length, so NumberChanged can skip lengths that
    // no prefix has.
    if (prefixLengths_.size() <= prefix.size()) prefixLengths_.resize(prefix.size() + 1);
    ++prefixLengths_[prefix.size()];
  }
  TNumbers& numbers = it->second;
  // A free number below top is known to be unheld from the bits alone; at top, names are asked one
  // by one. Example: prefix "x" with 0 and 1 held and top 5 gives "x2".
  uint64_t n = numbers.FirstFree();
  if (n < numbers.Top()) return prefix + std::to_string(n);
  std::string name = prefix + std::to_string(n);
  while (Held(name)) name = prefix + std::to_string(++n);
  numbers.RaiseTop(n);
  return name;
}

// A name completes every prefix that leaves a number's own text after it
// (no leading zero): "x12" is number 12 of "x" and number 2 of "x1".
void TSceneNames::NumberChanged(std::string_view name, bool held) noexcept {
  // No prefix has been asked for, so there are no bits to keep.
  if (numbers_.empty()) return;
  const size_t end = name.size();
  size_t digits = end;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  // digits is where the trailing run of digits starts. k runs over prefix lengths that leave 1 to
  // kMaxDigits digits, so n fits in 64 bits. Example: "x012" gives number 12 of "x0" and number 2
  // of "x01".
  for (size_t k = std::max(digits, end > kMaxDigits ? end - kMaxDigits : size_t{0}); k < end; ++k) {
    // A number of several digits may not start with zero, so "012" is no number of "x"; a lone "0"
    // still counts.
    if (name[k] == '0' && end - k > 1) continue;
    if (k >= prefixLengths_.size() || prefixLengths_[k] == 0) continue;
    auto it = numbers_.find(name.substr(0, k));
    if (it == numbers_.end()) continue;
    uint64_t n = 0;
    for (size_t i = k; i < end; ++i) n = n * 10 + static_cast<uint64_t>(name[i] - '0');
    TNumbers& numbers = it->second;
    // Below top the bit follows the name directly, and at top a newly held number grows top by
    // one. Above top nothing is recorded, and Unique asks the names there.
    if (n < numbers.Top()) {
      numbers.Set(n, held);
    } else if (held && n == numbers.Top()) {
      // Without room to grow the numbers stay as they are: n is then found
      // by asking the names.
      try {
        numbers.RaiseTop(n + 1);
      } catch (...) {
      }
    }
  }
}

}  // namespace vesk
