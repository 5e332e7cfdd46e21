// What a memory stream holds, as a string to compare.
#pragma once

#include <cstddef>
#include <string>

#include "platform/streams.h"

namespace vesk::test {

inline std::string Contents(TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

}  // namespace vesk::test
