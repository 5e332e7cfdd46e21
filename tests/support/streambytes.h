// What a memory stream holds, and what an object saves, as bytes to compare.
#pragma once

#include <cstddef>
#include <string>

#include "platform/streams.h"

namespace vesk::test {

inline std::string Bytes(TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

template <class T>
std::string Saved(T& obj) {
  TMemoryStream m;
  obj.SaveToStream(m);
  return Bytes(m);
}

}  // namespace vesk::test
