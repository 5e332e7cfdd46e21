/*
 * Small text helpers: integer parsing with a fallback value, path splitting that respects
 * Shift_JIS double-byte characters, ASCII lower casing, and environment access. The three path
 * functions share one scan, AfterLastDelimiter, which walks the string one character at a time and
 * reports both the boundary after the last delimiter and the last dot after it. Because of this,
 * ExtractFilePath, ExtractFileName and ExtractFileExt always agree on where the name starts.
 */
#include "platform/sysutils.h"

#include <cstdlib>

namespace vesk {

// Parses by hand so that "$" hex, surrounding blanks and the 32-bit limit follow the header's
// rules: " -12 " gives -12, "$FF" gives 255, and "12a" or "" give def.
int32_t StrToIntDef(const std::string& text, int32_t def) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  // One sign is taken before any hex prefix, so "-$10" is accepted and "$-10" is not.
  if (i < n && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  int base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Text that ends after blanks, a sign or a prefix has no digits and falls back to def.
  if (i >= n) return def;
  int64_t value = 0;
  size_t digits = 0;
  for (; i < n; ++i, ++digits) {
    char c = text[i];
    int d = c >= '0' && c <= '9' ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
    if (d < 0) break;
    value = value * base + d;
    // Stops once the magnitude passes 32 unsigned bits, which also keeps value from overflowing on
    // long digit strings.
    if (value > 0xFFFFFFFFLL) return def;
  }
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Only trailing blanks may follow the digits, so text such as "1.5" is rejected as a whole.
  if (digits == 0 || i != n) return def;
  // Hex keeps its 32-bit pattern, so "$FFFFFFFF" and "-$1" both give -1; decimal must instead fit
  // the signed range below.
  if (base == 16) return static_cast<int32_t>(static_cast<uint32_t>(neg ? -value : value));
  if (neg) value = -value;
  // Decimal "2147483648" passes the unsigned check above but fails here and gives def;
  // "-2147483648" fits.
  if (value < INT32_MIN || value > INT32_MAX) return def;
  return static_cast<int32_t>(value);
}

namespace {
#ifdef _WIN32
// The "/" character separates path parts only in native builds; on Windows it stays part of a
// name.
constexpr bool kSlashDelimits = false;
#else
// Native paths arrive with "/" separators.
constexpr bool kSlashDelimits = true;
#endif

// Index just past the last "\\" or ":" (0 when none), stepping over double-byte characters.
size_t AfterLastDelimiter(const std::string& path, size_t* lastDot) {
  // Each delimiter resets the dot, so a dot in a directory never counts as the extension: for
  // "a.b\c" the dot is npos and the answer is 4.
  size_t after = 0;
  size_t dot = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(path[i]);
    // A lead byte skips the byte after it, so a trail byte that equals "\" or "." is never taken
    // for a delimiter or dot; a lead byte at the very end is scanned as an ordinary byte.
    if (IsSjisLeadByte(c) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == ':' || (kSlashDelimits && c == '/')) {
      after = i + 1;
      dot = std::string::npos;
    } else if (c == '.') {
      dot = i;
    }
  }
  if (lastDot) *lastDot = dot;
  return after;
}
}  // namespace

std::string ExtractFilePath(const std::string& path) { return path.substr(0, AfterLastDelimiter(path, nullptr)); }

std::string ExtractFileName(const std::string& path) { return path.substr(AfterLastDelimiter(path, nullptr)); }

std::string ExtractFileExt(const std::string& path) {
  size_t dot;
  AfterLastDelimiter(path, &dot);
  // The extension keeps its dot, so "c.txt" gives ".txt", and a name without a dot gives an empty
  // string.
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string AnsiLowerCaseAscii(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(out[i]);
    // Double-byte characters are skipped whole, so a trail byte that falls in A-Z is not lowered.
    if (IsSjisLeadByte(c) && i + 1 < out.size()) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    }
  }
  return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  // _putenv with "NAME=" removes the variable, which matches the unsetenv branch for an empty
  // value.
  _putenv((std::string(name) + "=" + value).c_str());
#else
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
#endif
}

}  // namespace vesk
