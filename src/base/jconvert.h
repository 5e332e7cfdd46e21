// Code page 932 text: counting, indexing, searching and cutting by
// characters, case mapping that never touches a trail byte, and EUC-JP/JIS
// to Shift_JIS. Lead bytes come from a fixed Shift_JIS table, so results do
// not depend on the process's locale. Indexes are 1-based, as the callers
// count them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysutils.h"

namespace vesk {

// Byte index at which character n starts; n <= 1 gives 1, an n past the
// last character a byte index past the end.
int32_t MbByteIndex(const std::string& s, int32_t n);
// Raises Exception("Illegal Index") unless 1 <= i <= length.
bool MbIsTrailByte(const std::string& s, int32_t i);
// Character index of the first match starting on a character boundary;
// 0 when there is none or the substring is empty.
int32_t MbPos(const std::string& sub, const std::string& s);
int32_t MbLength(const std::string& s);
// Cuts the text before the first delimiter byte that is not a trail byte;
// the delimiter is dropped. Without one the whole text is the token.
void MbFetchToken(std::string& text, const std::string& delimiters, std::string& token);
// lead * 256 + trail, or the single byte; 0 past the end (a lead byte at
// the end pairs with 0).
uint16_t MbCharCodeAt(const std::string& s, int32_t n);
std::string MbCodeToString(uint16_t code);
// Every character's code in order, as MbCharCodeAt gives them one by one.
std::vector<uint16_t> MbCharCodes(const std::string& s);

std::string JisToSjis(uint8_t j1, uint8_t j2);
std::string EucToSjis(const std::string& s);

// The code page's own casing: ASCII letters and the full-width Latin,
// Greek, Cyrillic and Roman-numeral letters; trail bytes stay as they are.
std::string AnsiLowerCase(const std::string& s);
std::string AnsiUpperCase(const std::string& s);
// Case-insensitive order and equality on the lower-cased forms.
int AnsiCompareText(const std::string& a, const std::string& b);
bool AnsiSameText(const std::string& a, const std::string& b);

// True when the last character (not a trail byte) is "\".
bool EndsWithPathDelimiter(const std::string& s);

}  // namespace vesk
