// Helpers several item tests share: an object's record as bytes and back,
// and a scene whose repeated-key table a test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskobject.h"

namespace vesk::test {

inline std::string Saved(TVeskObject& o) {
  TMemoryStream m;
  o.SaveToStream(m);
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

// Loads a record of that version; the load must take the whole record.
inline void Load(TVeskObject& o, const std::string& bytes, int32_t version) {
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  o.LoadFromStream(in, version);
  EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(bytes.size()));
}

// Only the key named (none for -1) counts as repeated.
class TKeyRepeatScene : public TVeskBaseList {
 public:
  void Repeat(int32_t key) {
    KeyStates2.fill(0);
    if (key >= 0) KeyStates2[static_cast<size_t>(key)] = 1;
  }
};

}  // namespace vesk::test
