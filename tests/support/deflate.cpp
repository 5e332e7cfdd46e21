/*
 * Compresses a whole string as one zlib stream: the output starts at zlib's worst-case bound and
 * shrinks to the written size.
 */
#include "support/deflate.h"

#include <zlib.h>

namespace vesk::test {

std::string Compress(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

}  // namespace vesk::test
