/*
 * Converts media names between the stored form, relative to a film's folder, and the form to open.
 * TPathParser splits a folder into upper-case parts, each ending with its backslash, with a drive
 * or UNC root as the first part. ExpandFilmPath removes one trailing part per leading "..\", and
 * MakeRelativePath drops the leading parts both paths share, then adds one "..\" per folder part
 * left. Scanning goes by character, so a Shift_JIS trail byte with the backslash's value never
 * splits a part.
 */
#include "film/filmpaths.h"

#include "base/jconvert.h"
#include "platform/sysutils.h"

namespace vesk {

namespace {

// Byte length of the character at i (2 for a lead byte with its trail).
size_t CharLen(const std::string& s, size_t i) {
  // A lead byte in the last position counts as one byte, so a scan never steps past the end.
  return IsSjisLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

bool EndsWithBackslash(const std::string& s) {
  bool last = false;
  // True only when the final character is a single-byte backslash; a trail byte with that value
  // does not count.
  for (size_t i = 0; i < s.size(); i += CharLen(s, i)) last = CharLen(s, i) == 1 && s[i] == '\\';
  return last;
}

bool StartsWithUp(const std::string& name) { return name.compare(0, 3, "..\\") == 0; }

}  // namespace

void TPathParser::SetPath(const std::string& path) {
  parts_.clear();
  if (path.empty()) return;
  std::string p = AnsiUpperCase(path);
  // The appended separator makes the last folder name end a part like the others.
  if (!EndsWithBackslash(p)) p += '\\';
  size_t start = 0;
  size_t i = 0;
  if (p.compare(0, 2, "\\\\") == 0) {
    // A UNC root: "\\server\" is one part.
    i = 2;
    while (i < p.size() && !(CharLen(p, i) == 1 && p[i] == '\\')) i += CharLen(p, i);
    parts_.push_back(p.substr(0, i + 1));
    start = i = i + 1;
  } else if (p.size() >= 2 && p[1] == ':') {
    // With "C:\FILMS\" the root part is "C:\", and the loop below adds "FILMS\".
    parts_.push_back(p.substr(0, 3));
    start = i = 3;
  }
  while (i < p.size()) {
    size_t len = CharLen(p, i);
    i += len;
    if (len == 1 && p[i - 1] == '\\') {
      parts_.push_back(p.substr(start, i - start));
      start = i;
    }
  }
}

std::string TPathParser::GetPath() const {
  std::string out;
  for (const auto& part : parts_) out += part;
  return out;
}

std::string ExpandFilmPath(const std::string& name, const std::string& folder) {
  // A name of at most one character, or one rooted at a backslash or a drive, is used as stored.
  if (name.size() <= 1 || name[0] == '\\' || name[1] == ':') return name;
  // Plain concatenation, so folder must already end with its backslash.
  if (!StartsWithUp(name)) return folder + name;
  TPathParser parser;
  parser.SetPath(folder);
  std::string rest = name;
  // Example: folder "C:\FILMS\A\" and name "..\..\B.PNG" drop "A\" and then "FILMS\", giving
  // "C:\B.PNG". When the parts run out, any remaining "..\" stays in the name.
  while (parser.Count() > 0 && StartsWithUp(rest)) {
    parser.Delete(parser.Count() - 1);
    rest.erase(0, 3);
  }
  return parser.GetPath() + rest;
}

std::string MakeRelativePath(const std::string& fullName, const std::string& folder) {
  TPathParser file, base;
  file.SetPath(ExtractFilePath(fullName));
  base.SetPath(folder);
  // Both paths are upper case, so roots compare without regard to case; a name on another drive or
  // share keeps its full form.
  if (base.Count() == 0 || file.Count() == 0 || file.Part(0) != base.Part(0)) return fullName;
  while (file.Count() > 0 && base.Count() > 0 && file.Part(0) == base.Part(0)) {
    file.Delete(0);
    base.Delete(0);
  }
  std::string out;
  for (int32_t i = 0; i < base.Count(); ++i) out += "..\\";
  return out + file.GetPath() + ExtractFileName(fullName);
}

}  // namespace vesk
