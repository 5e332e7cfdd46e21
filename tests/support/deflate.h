// zlib streams for the tests of readers that inflate.
#pragma once

#include <string>

namespace vesk::test {

// raw as one zlib stream at the default level.
std::string Compress(const std::string& raw);

}  // namespace vesk::test
