// Helpers several item tests share: an object's record as bytes and back,
// and a scene whose key tables a test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskobject.h"
#include "support/streambytes.h"

namespace vesk::test {

// Loads a record of that version; the load must take the whole record.
inline void Load(TVeskObject& o, const std::string& bytes, int32_t version) {
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  o.LoadFromStream(in, version);
  EXPECT_EQ(in.GetPosition(), static_cast<int64_t>(bytes.size()));
}

// A scene whose key tables a test sets.
class TKeyScene : public TVeskBaseList {
 public:
  void SetKeyPressed(int32_t key, bool down) { KeyStates1[static_cast<size_t>(key)] = down ? 1 : 0; }
  void SetKeyRepeated(int32_t key, bool down) { KeyStates2[static_cast<size_t>(key)] = down ? 1 : 0; }
  // Only the key named (none for -1) counts as repeated.
  void Repeat(int32_t key) {
    KeyStates2.fill(0);
    if (key >= 0) KeyStates2[static_cast<size_t>(key)] = 1;
  }
};

}  // namespace vesk::test
