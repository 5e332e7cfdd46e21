/*
 * Walks code page 932 strings one character at a time. CharLen uses the lead-byte table to decide
 * whether a character takes one byte or two, and the counting, indexing, searching, cutting and
 * case-mapping functions all step by it, so a trail byte is never taken for a character start.
 * Case mapping works on a copy, rewriting double-byte codes through LowerDouble or UpperDouble and
 * single bytes by ASCII arithmetic. The functions share no state.
 */
#include "base/jconvert.h"

#include <algorithm>

#include "platform/exceptions.h"

namespace vesk {

namespace {

inline uint8_t At(const std::string& s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Byte length of the character starting at i (a lead byte at the end is
// one character of its own).
inline size_t CharLen(const std::string& s, size_t i) {
  // The i + 1 test makes a lead byte in the last position a one-byte character, so callers that
  // step by this length never read past the end.
  return IsSjisLeadByte(At(s, i)) && i + 1 < s.size() ? 2 : 1;
}

// Double-byte letters with a case partner; the list of the code page's
// upper/lower ranges (lower ranges of Cyrillic skip 0x847F, which is no
// character).
uint16_t LowerDouble(uint16_t c) {
  if (c >= 0x8260 && c <= 0x8279) return static_cast<uint16_t>(c + 0x21);  // Ａ-Ｚ
  if (c >= 0x839F && c <= 0x83B6) return static_cast<uint16_t>(c + 0x20);  // Α-Ω
  if (c >= 0x8440 && c <= 0x8460) {                                        // А-Я
    int k = c - 0x8440;
    // Lower case skips 0x847F, so from k = 15 on the target moves up by one: k = 14 gives 0x847E,
    // k = 15 gives 0x8480.
    return static_cast<uint16_t>(0x8470 + k + (k >= 15 ? 1 : 0));
  }
  if (c >= 0x8754 && c <= 0x875D) return static_cast<uint16_t>(0xFA40 + (c - 0x8754));  // Ⅰ-Ⅹ
  if (c >= 0xFA4A && c <= 0xFA53) return static_cast<uint16_t>(0xFA40 + (c - 0xFA4A));
  if (c >= 0xEEEF && c <= 0xEEF8) return static_cast<uint16_t>(0xFA40 + (c - 0xEEEF));  // the other ⅰ-ⅹ
  return c;
}

uint16_t UpperDouble(uint16_t c) {
  if (c >= 0x8281 && c <= 0x829A) return static_cast<uint16_t>(c - 0x21);
  if (c >= 0x83BF && c <= 0x83D6) return static_cast<uint16_t>(c - 0x20);
  // 0x847F has no partner and stays; above it (k > 15) the gap is undone: 0x8480 gives 0x8440 + 16
  // - 1 = 0x844F.
  if (c >= 0x8470 && c <= 0x8491 && c != 0x847F) {
    int k = c - 0x8470;
    return static_cast<uint16_t>(0x8440 + k - (k > 15 ? 1 : 0));
  }
  if (c >= 0xFA40 && c <= 0xFA49) return static_cast<uint16_t>(0x8754 + (c - 0xFA40));
  if (c >= 0xEEEF && c <= 0xEEF8) return static_cast<uint16_t>(0x8754 + (c - 0xEEEF));
  return c;
}

template <bool Lower>
std::string MapCase(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size();) {
    uint8_t c = At(out, i);
    // A double-byte character is mapped as a whole and skipped, so a trail byte that happens to be
    // an ASCII letter is never case-changed.
    if (CharLen(out, i) == 2) {
      uint16_t code = static_cast<uint16_t>(c << 8 | At(out, i + 1));
      uint16_t mapped = Lower ? LowerDouble(code) : UpperDouble(code);
      out[i] = static_cast<char>(mapped >> 8);
      out[i + 1] = static_cast<char>(mapped & 0xFF);
      i += 2;
      continue;
    }
    if (Lower && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
    if (!Lower && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
    ++i;
  }
  return out;
}

}  // namespace

// Steps from byte 1 n - 1 times, over two bytes at each lead byte; r counts the bytes not yet
// passed. Example: "a", lead, trail, "b" with n = 3 gives b = 2 and then 4, the byte of "b".
int32_t MbByteIndex(const std::string& s, int32_t n) {
  // b + r stays Length + 1, so s[b] is read only while b <= Length.
  int64_t b = 1, r = static_cast<int64_t>(s.size());
  while (n > 1 && r > 0) {
    if (IsSjisLeadByte(At(s, static_cast<size_t>(b - 1)))) {
      ++b;
      --r;
    }
    --n;
    --r;
    ++b;
  }
  return static_cast<int32_t>(std::min<int64_t>(b, INT32_MAX));
}

bool MbIsTrailByte(const std::string& s, int32_t i) {
  if (i < 1 || static_cast<size_t>(i) > s.size()) throw Exception("Illegal Index");
  int32_t run = 0;
  // Counts the unbroken run of lead bytes before byte i; an odd run pairs the nearest one with
  // byte i. With bytes L L x, i = 3 sees a run of 2 and is no trail byte, while i = 2 sees 1 and
  // is.
  for (int32_t j = i - 1; j >= 1 && IsSjisLeadByte(At(s, static_cast<size_t>(j - 1))); --j) ++run;
  return run % 2 == 1;
}

int32_t MbPos(const std::string& sub, const std::string& s) {
  if (sub.empty() || sub.size() > s.size()) return 0;
  int32_t c = 1;
  // b moves by whole characters while c counts them, so c is the 1-based character index of the
  // match.
  for (size_t b = 0; b + sub.size() <= s.size(); b += CharLen(s, b), ++c)
    if (s.compare(b, sub.size(), sub) == 0) return c;
  return 0;
}

int32_t MbLength(const std::string& s) {
  int32_t n = 0;
  for (size_t b = 0; b < s.size(); b += CharLen(s, b)) ++n;
  return n;
}

void MbFetchToken(std::string& text, const std::string& delimiters, std::string& token) {
  if (text.empty()) {
    token.clear();
    return;
  }
  if (!delimiters.empty()) {
    // Stepping by characters visits exactly the bytes that are no trail bytes.
    for (size_t i = 0; i < text.size(); i += CharLen(text, i)) {
      if (delimiters.find(text[i]) != std::string::npos) {
        token = text.substr(0, i);
        text.erase(0, i + 1);
        return;
      }
    }
  }
  // The moved-from text is cleared explicitly, because a moved-from string is left in an
  // unspecified state.
  token = std::move(text);
  text.clear();
}

uint16_t MbCharCodeAt(const std::string& s, int32_t n) {
  // MbByteIndex answers at least 1, so b is never below 0; an n past the end gives b >= size and
  // the answer 0.
  size_t b = static_cast<size_t>(MbByteIndex(s, n)) - 1;
  if (b >= s.size()) return 0;
  uint8_t c = At(s, b);
  if (!IsSjisLeadByte(c)) return c;
  return static_cast<uint16_t>(c << 8 | (b + 1 < s.size() ? At(s, b + 1) : 0));
}

std::vector<uint16_t> MbCharCodes(const std::string& s) {
  std::vector<uint16_t> codes;
  codes.reserve(s.size());
  for (size_t b = 0; b < s.size(); b += CharLen(s, b)) {
    uint8_t c = At(s, b);
    codes.push_back(IsSjisLeadByte(c) ? static_cast<uint16_t>(c << 8 | (b + 1 < s.size() ? At(s, b + 1) : 0)) : c);
  }
  return codes;
}

std::string MbCodeToString(uint16_t code) {
  if (code <= 0xFF) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

std::string JisToSjis(uint8_t j1, uint8_t j2) {
  uint8_t first = static_cast<uint8_t>(((j1 + 1) >> 1) + (j1 < 0x5F ? 0x70 : 0xB0));
  // Example: j1 = 0x30, j2 = 0x21 gives (0x31 >> 1) + 0x70 = 0x88 and 0x21 + 0x7E = 0x9F; j1 =
  // 0x31 gives 0x89 and 0x21 + 0x1F = 0x40.
  uint8_t second = static_cast<uint8_t>(j2 + (j1 % 2 == 0 ? 0x7E : j2 < 0x60 ? 0x1F : 0x20));
  return {static_cast<char>(first), static_cast<char>(second)};
}

std::string EucToSjis(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t b = At(s, i);
    if (b < 0x81 || b == 0xFF) {
      out += b == 0 ? ' ' : static_cast<char>(b);
    } else if (b == 0x8E) {
      // Half-width katakana: the byte after the marker as it is.
      if (i + 1 < s.size()) out += s[++i];
    } else {
      uint8_t c = i + 1 < s.size() ? At(s, ++i) : 0;
      // Clearing both high bits gives the JIS pair: EUC 0xB0 0xA1 becomes 0x30 0x21, then 0x88
      // 0x9F.
      out += JisToSjis(b & 0x7F, c & 0x7F);
    }
  }
  return out;
}

std::string AnsiLowerCase(const std::string& s) { return MapCase<true>(s); }
std::string AnsiUpperCase(const std::string& s) { return MapCase<false>(s); }

int AnsiCompareText(const std::string& a, const std::string& b) {
  int r = AnsiLowerCase(a).compare(AnsiLowerCase(b));
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool AnsiSameText(const std::string& a, const std::string& b) {
  // Case mapping keeps the length, so different sizes answer false without mapping.
  return a.size() == b.size() && AnsiLowerCase(a) == AnsiLowerCase(b);
}

bool EndsWithPathDelimiter(const std::string& s) {
  size_t last = std::string::npos;
  // last ends on the start of the final character, so a 0x5C trail byte after a lead byte does not
  // count as a backslash.
  for (size_t i = 0; i < s.size(); i += CharLen(s, i)) last = i;
  return last != std::string::npos && s[last] == '\\';
}

}  // namespace vesk
