// Small conversions the class library provided.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// Decimal (optionally "$"/"0x" hex) with surrounding blanks; def when the
// text is not a number or does not fit 32 bits.
int32_t StrToIntDef(const std::string& text, int32_t def);
std::string IntToStr(int64_t value);

// Shift_JIS lead bytes (0x81-0x9F, 0xE0-0xFC), fixed whatever the locale.
constexpr bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Path parts, scanned per character so that a trail byte 0x5C is never
// taken for a delimiter ("\" and the drive colon delimit).
std::string ExtractFilePath(const std::string& path);  // up to and including the last delimiter
std::string ExtractFileName(const std::string& path);  // after the last delimiter
std::string ExtractFileExt(const std::string& path);   // from the last dot after the last delimiter
// ASCII-only lower casing that leaves double-byte characters alone.
std::string AnsiLowerCaseAscii(const std::string& s);

// Environment lookup; empty when unset.
std::string GetEnv(const char* name);
// Sets (or with an empty value, clears) an environment variable of the process.
void SetEnv(const char* name, const std::string& value);

// Milliseconds since an arbitrary start, wrapping at 32 bits (GetTickCount).
uint32_t TickCount();

}  // namespace vesk
