/*
 * Flushes stderr before aborting, so the rule's name is not lost.
 */
#include "base/rulecheck.h"

#include <cstdio>
#include <cstdlib>

namespace vesk {

void RuleBroken(const char* rule) {
  std::fprintf(stderr, "rule broken: %s\n", rule);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vesk
