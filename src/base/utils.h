// Small routines used across the system: rectangle and point tests, zlib
// inflation of a memory stream in place, installed font faces, and the
// play log.
#pragma once

#include <cstdint>
#include <string>

#include "base/classes.h"
#include "platform/exceptions.h"
#include "platform/fonts.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace vesk {

VESK_DECLARE_EXCEPTION(EZDecompressionError, Exception);

bool RectIsEmpty(const TRect& r);
bool RectsOverlap(const TRect& a, const TRect& b);
bool PointInRect(const TPoint& p, const TRect& r);
// r := the common part of a and b, or (0, 0, 0, 0) when they do not overlap.
void IntersectRects(const TRect& a, const TRect& b, TRect& r);
void MakePoint(int32_t x, int32_t y, TPoint& p);
inline TPoint MakePoint(int32_t x, int32_t y) { return TPoint{x, y}; }

// Replaces the stream's zlib data by the inflated bytes, position 0. Damaged
// or truncated data raises EZDecompressionError and leaves the stream as it
// was.
void InflateStreamInPlace(TMemoryStream& stream);

// Whether EnumFontNames lists a face: TrueType; Shift_JIS on a Japanese
// system; not vertical ("@...") unless keepVertical; fixed pitch when asked.
bool FaceQualifies(const LOGFONTA& lf, const TEXTMETRICA& tm, bool japaneseSystem, bool keepVertical,
                   bool fixedPitchOnly);
// The installed TrueType face names; on a Japanese system only Shift_JIS
// faces. Vertical faces ("@...") only with keepVertical; with fixedPitchOnly
// only fixed-pitch faces. The list keeps its own sorting.
void EnumFontNames(TStringList& list, bool sorted, bool keepVertical, bool fixedPitchOnly);

// The records of the installed TrueType face of exactly that name (case
// counts; the name is cut at 255 bytes). Not installed: both records all
// zeros and false.
bool GetFontLogFont(const std::string& faceName, LOGFONTA& logFont);
bool GetFontLogFont(const std::string& faceName, LOGFONTA& logFont, TEXTMETRICA& textMetric);

// One line of the play log "veskplay.log" ("c:\" under Windows; natively the
// log folder, logging off without one); a new log starts the file afresh.
// Never raises: a line that cannot be written is lost.
void WriteLogLine(const std::string& text, bool newLog) noexcept;
// The same for a log at path (nothing for an empty path).
void WriteLogLineTo(const std::string& path, const std::string& text, bool newLog) noexcept;

}  // namespace vesk
