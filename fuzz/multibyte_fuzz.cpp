// The code page 932 helpers on random bytes: no read past a string's end
// (ASan), and the results agree with one another.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/jconvert.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t cut = data[0] % size;
  int32_t n = static_cast<int8_t>(data[1]);
  // Exact-size heap copies, so that ASan sees any byte past the end.
  std::string s(reinterpret_cast<const char*>(data) + 2, size - 2 - (size - 2) % (cut + 1));
  std::string sub(s.substr(0, cut % 5));
  std::string delims(s.substr(s.size() / 2, cut % 3));

  const int32_t len = vesk::MbLength(s);
  if (len < 0 || static_cast<size_t>(len) > s.size()) std::abort();
  int32_t prev = 0;
  for (int32_t c = 1; c <= len + 1; ++c) {
    int32_t b = vesk::MbByteIndex(s, c);
    if (b <= prev || b > static_cast<int32_t>(s.size()) + 2) std::abort();
    if (c <= len && vesk::MbIsTrailByte(s, b)) std::abort();  // a character never starts on a trail byte
    prev = b;
  }
  vesk::MbCharCodeAt(s, n);
  vesk::MbCharCodeAt(s, len + 3);
  try {
    vesk::MbIsTrailByte(s, n);
  } catch (const vesk::Exception&) {
  }
  int32_t pos = vesk::MbPos(sub, s);
  if (pos < 0 || pos > len) std::abort();
  if (pos > 0 && s.compare(static_cast<size_t>(vesk::MbByteIndex(s, pos) - 1), sub.size(), sub) != 0) std::abort();

  std::string text = s, token;
  vesk::MbFetchToken(text, delims, token);
  if (token.size() + text.size() + (token.size() + text.size() < s.size() ? 1 : 0) != s.size()) std::abort();
  if (s.compare(0, token.size(), token) != 0) std::abort();

  if (vesk::AnsiLowerCase(s).size() != s.size() || vesk::AnsiUpperCase(s).size() != s.size()) std::abort();
  if (!vesk::AnsiSameText(s, vesk::AnsiUpperCase(s))) std::abort();
  if (vesk::EucToSjis(s).size() > 2 * s.size()) std::abort();
  vesk::EndsWithPathDelimiter(s);
  return 0;
}
