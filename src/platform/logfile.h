// Append-only text logs at fixed places. Writing never raises: a log that
// cannot be opened or written loses the line and nothing else happens.
#pragma once

#include <string>

namespace vesk {

// Under Windows the fixed path windowsPath ("c:\\quib.log"); natively
// $VESK_LOG_DIR/nativeName, or empty (logging off) when that is unset.
std::string LogFilePath(const char* windowsPath, const char* nativeName);

// Appends text and CR LF to path; empty path does nothing.
void AppendLogLine(const std::string& path, const std::string& text) noexcept;

}  // namespace vesk
