// Rules that code relies on (a list kept sorted, a count never below the
// truth) are checked by code in the debug and sanitizer builds, after each
// change; a broken rule stops the program at once, naming the rule.
#pragma once

#include <cstddef>

namespace vesk {

#ifdef NDEBUG
inline constexpr bool kCheckRules = false;
#else
inline constexpr bool kCheckRules = true;
#endif

// Writes the rule to the error stream and aborts.
[[noreturn]] void RuleBroken(const char* rule);

inline void CheckRule(bool holds, const char* rule) {
  if (!holds) RuleBroken(rule);
}

// When a check that passes over n elements runs: after every change while n
// is small, then once in about n / kSmall changes, so that a large list costs
// about kSmall steps of checking a change.
class TCheckPace {
 public:
  static constexpr size_t kSmall = 64;
  bool Due(size_t n) {
    if (n <= kSmall) return true;
    if (++skipped_ < n / kSmall) return false;
    skipped_ = 0;
    return true;
  }

 private:
  size_t skipped_ = 0;
};

}  // namespace vesk
