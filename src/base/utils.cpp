/*
 * Geometry tests on half-open rectangles, in-place zlib inflation of a memory stream, lookup of
 * installed TrueType faces through the platform enumerator, and appends to the play log. The font
 * routines share FaceNameOf to read a name bounded by its fixed-size field. Both log routines end
 * in WriteLogLineTo, which alone touches the file.
 */
#include "base/utils.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/logfile.h"

namespace vesk {

// Right and bottom are exclusive, so a zero-width rectangle such as (5, 0, 5, 10) is empty, and so
// is an inverted one.
bool RectIsEmpty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

// The comparisons are strict: (0, 0, 10, 10) and (10, 0, 20, 10) only share an edge and do not
// overlap.
bool RectsOverlap(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Left and top edges count as inside, right and bottom do not: (10, 5) lies outside (0, 0, 10,
// 10).
bool PointInRect(const TPoint& p, const TRect& r) {
  return r.Left <= p.X && p.X < r.Right && r.Top <= p.Y && p.Y < r.Bottom;
}

void IntersectRects(const TRect& a, const TRect& b, TRect& r) {
  // Working on a copy lets r be the same object as a or b without an early assignment spoiling a
  // value read later.
  TRect out = a;
  if (b.Left < out.Right && b.Right > out.Left && b.Top < out.Bottom && b.Bottom > out.Top) {
    out.Left = std::max(out.Left, b.Left);
    out.Top = std::max(out.Top, b.Top);
    out.Right = std::min(out.Right, b.Right);
    out.Bottom = std::min(out.Bottom, b.Bottom);
  } else {
    out = TRect{};
  }
  r = out;
}

void MakePoint(int32_t x, int32_t y, TPoint& p) { p = TPoint{x, y}; }

void InflateStreamInPlace(TMemoryStream& stream) {
  constexpr size_t kChunk = 1000000;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EZDecompressionError("zlib: cannot start inflating");
  const uint8_t* in = stream.Memory();
  uint64_t inLeft = static_cast<uint64_t>(stream.GetSize());
  // Inflate into a buffer of our own (the stream changes only on success),
  // grown in steps up to 1,000,000 bytes so small data stays cheap.
  std::vector<uint8_t> out;
  // Output grows by step bytes a round. The first step is four times the input, but at least 65536
  // and at most kChunk: 10,000 input bytes start at 65,536, and 500,000 start at 1,000,000. The
  // step doubles each round up to kChunk.
  size_t step = static_cast<size_t>(std::min<uint64_t>(kChunk, std::max<uint64_t>(65536, inLeft * 4)));
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Input is handed over only after zlib has used up the last piece. A piece is capped at the
    // largest uInt, so larger inputs go in several pieces.
    if (z.avail_in == 0 && inLeft > 0) {
      uInt take = static_cast<uInt>(std::min<uint64_t>(inLeft, std::numeric_limits<uInt>::max()));
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = take;
      in += take;
      inLeft -= take;
    }
    size_t had = out.size();
    out.resize(had + step);
    z.next_out = out.data() + had;
    z.avail_out = static_cast<uInt>(step);
    rc = inflate(&z, Z_NO_FLUSH);
    // Shrinks the buffer back to what inflate wrote, so out never holds unwritten bytes.
    out.resize(had + (step - z.avail_out));
    step = std::min(kChunk, step * 2);
    // Z_BUF_ERROR alone only means no progress this round. With all input consumed and no stream
    // end, it means the data stopped short.
    bool stuck = rc == Z_BUF_ERROR && z.avail_in == 0 && inLeft == 0;
    if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) || stuck) {
      std::string why = stuck ? "unexpected end of data" : z.msg ? z.msg : "error " + std::to_string(rc);
      inflateEnd(&z);
      throw EZDecompressionError("zlib: " + why);
    }
  }
  // Input left after the end of the zlib data is ignored.
  inflateEnd(&z);
  stream.SetSize(static_cast<int64_t>(out.size()));
  // The stream is resized and overwritten only here, after inflation finished, so any throw above
  // leaves its original bytes.
  if (!out.empty()) std::memcpy(stream.Memory(), out.data(), out.size());
  stream.SetPosition(0);
}

namespace {

std::string FaceNameOf(const LOGFONTA& lf) {
  // The field need not contain a zero byte. Bounding memchr by the field's size makes a full field
  // yield all of its bytes.
  const void* end = std::memchr(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - lf.lfFaceName) : sizeof lf.lfFaceName;
  return std::string(lf.lfFaceName, n);
}

}  // namespace

bool FaceQualifies(const LOGFONTA& lf, const TEXTMETRICA& tm, bool japaneseSystem, bool keepVertical,
                   bool fixedPitchOnly) {
  // With fixedPitchOnly set, a face qualifies only when its kTmpfFixedPitch bit is clear.
  return (tm.tmPitchAndFamily & kTmpfTrueType) && (!japaneseSystem || tm.tmCharSet == kShiftJisCharset) &&
         (!fixedPitchOnly || !(tm.tmPitchAndFamily & kTmpfFixedPitch)) && (keepVertical || lf.lfFaceName[0] != '@');
}

void EnumFontNames(TStringList& list, bool sorted, bool keepVertical, bool fixedPitchOnly) {
  const bool japanese = IsJapaneseSystem();
  TStringList names;
  // Names are gathered in a private list, so the caller's list is untouched until the enumeration
  // has finished.
  names.SetSorted(sorted);
  EnumInstalledFaces([&](const LOGFONTA& lf, const TEXTMETRICA& tm) {
    if (FaceQualifies(lf, tm, japanese, keepVertical, fixedPitchOnly)) names.Add(FaceNameOf(lf));
    // Returning true keeps the enumeration going over every face.
    return true;
  });
  // The caller's list takes the names as its own Add does: its sorting and
  // duplicate rule stay its own.
  list.Clear();
  for (int32_t i = 0; i < names.Count(); ++i) list.Add(names[i]);
}

bool GetFontLogFont(const std::string& faceName, LOGFONTA& logFont, TEXTMETRICA& textMetric) {
  // The wanted name as a field of 256 bytes holds it: up to a zero byte, at
  // most 255 bytes.
  std::string wanted = faceName.substr(0, std::min<size_t>(faceName.find('\0'), 255));
  bool found = false;
  LOGFONTA lf{};
  TEXTMETRICA tm{};
  EnumInstalledFaces([&](const LOGFONTA& l, const TEXTMETRICA& t) {
    // Non-TrueType faces are passed over even when their name matches.
    if (!(t.tmPitchAndFamily & kTmpfTrueType)) return true;
    if (wanted != FaceNameOf(l)) return true;
    lf = l;
    tm = t;
    found = true;
    // The first TrueType face with the exact name wins; returning false stops the enumeration.
    return false;
  });
  logFont = lf;
  textMetric = tm;
  return found;
}

bool GetFontLogFont(const std::string& faceName, LOGFONTA& logFont) {
  // The text metrics are filled and then dropped.
  TEXTMETRICA tm;
  return GetFontLogFont(faceName, logFont, tm);
}

void WriteLogLineTo(const std::string& path, const std::string& text, bool newLog) noexcept {
  if (path.empty()) return;
  if (newLog) {
    // Opening with "wb" and closing at once empties an existing log. If that open fails, the line
    // is still appended.
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
  }
  AppendLogLine(path, text);
}

void WriteLogLine(const std::string& text, bool newLog) noexcept {
  try {
    WriteLogLineTo(LogFilePath("c:\\veskplay.log", "veskplay.log"), text, newLog);
  } catch (...) {
    // The path could not be formed; the line is lost.
  }
}

}  // namespace vesk
