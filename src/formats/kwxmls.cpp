/*
 * A small reader for XML text in a multibyte encoding. TKwXmlTags splits the text, line by line,
 * into raw "<...>" tags and text pieces. A byte table guides the split: it skips the second byte
 * of a lead byte and treats a '>' inside quotes as plain text. TKwXmlTag takes the name and the
 * quoted attributes from a raw tag. TKwXmlElement::LoadFromText checks the declaration when the
 * element is a document, then Parse walks the tag list by a shared index. Each element consumes
 * its attributes, its text pieces, its children and its own closing tag. All names compare
 * case-insensitively for ASCII letters only.
 */
#include "formats/kwxmls.h"

#include <cstring>

#include "platform/streams.h"
#include "platform/sysutils.h"

namespace vesk {

const char* const SKwXmlNoDeclaration =
    "\x96\xA2\x91\xCE\x89\x9E\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x8C\x60\x8E\xAE\x82\xC5\x82\xB7";
const char* const SKwXmlBadVersion = "\x96\xA2\x91\xCE\x89\x9E\x82\xCC" "XML" "\x8C\x60\x8E\xAE\x82\xC5\x82\xB7";
const char* const SKwXmlBadCharset =
    "\x96\xA2\x91\xCE\x89\x9E\x82\xCC\x95\xB6\x8E\x9A\x83\x5A\x83\x62\x83\x67\x82\xC5\x82\xB7";
const char* const SKwXmlTooDeep =
    "XML" "\x82\xCC\x93\xFC\x82\xEA\x8E\x71\x82\xAA\x90\x5B\x82\xB7\x82\xAC\x82\xDC\x82\xB7";

namespace {

// Appended after a missing child's tag name in ChildByName's error.
const char* const SKwXmlMissing = "\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";  // "がありません"

// Every byte up to and including space counts as blank, control bytes among them.
inline bool IsBlank(char c) { return static_cast<uint8_t>(c) <= ' '; }
// After a lead byte, the next byte belongs to the same character and must not be read as markup.
inline bool IsLead(char c) { return IsSjisLeadByte(static_cast<uint8_t>(c)); }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// ASCII only, so the bytes of multibyte characters compare exactly.
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Builds the output in a single left-to-right pass; the replaced text is not scanned again.
void ReplaceAll(std::string& s, std::string_view from, char to) {
  size_t at = s.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  size_t done = 0;
  for (; at != std::string::npos; at = s.find(from, done)) {
    out.append(s, done, at - done);
    out.push_back(to);
    done = at + from.size();
  }
  out.append(s, done, std::string::npos);
  s.swap(out);
}

// Byte classes of the line scanner.
enum : uint8_t { kPlain, kLead, kOpen, kClose, kQuote, kEol };

// Built at compile time: each byte is first classed as lead or plain, then the five markup bytes
// are set, so they take precedence.
struct TByteClasses {
  uint8_t c[256];
  constexpr TByteClasses() : c() {
    for (int b = 0; b < 256; ++b) c[b] = IsSjisLeadByte(static_cast<uint8_t>(b)) ? kLead : kPlain;
    c[static_cast<uint8_t>('<')] = kOpen;
    c[static_cast<uint8_t>('>')] = kClose;
    c[static_cast<uint8_t>('"')] = kQuote;
    c[static_cast<uint8_t>('\r')] = kEol;
    c[static_cast<uint8_t>('\n')] = kEol;
  }
};
constexpr TByteClasses kClasses;

}  // namespace

bool SameXmlName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// A numeric reference from 1 to 65535 becomes one byte, or two bytes with the high byte first:
// "&#65;" gives 'A', while "&#300;" gives bytes 1 and 44.
std::string DecodeXmlEntities(std::string_view text) {
  std::string s;
  if (text.find('&') == std::string_view::npos) return std::string(text);
  s.reserve(text.size());
  size_t done = 0, semi = 0;
  bool noSemi = false;
  for (size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at)) {
    // A found ';' is reused while it still lies ahead. Once none is left, every later reference
    // stays as written.
    if (!noSemi && semi < at + 2) {
      semi = text.find(';', at + 2);
      noSemi = semi == std::string_view::npos;
    }
    // Without a ";" the reference is left as written; the scan moves on.
    int32_t v = noSemi ? 0 : StrToIntDef(std::string(text.substr(at + 2, semi - at - 2)), 0);
    // An unparsable number reads as 0. Such a reference keeps its text, and the search resumes one
    // byte further on.
    if (v < 1 || v > 65535) {
      at += 1;
      continue;
    }
    s.append(text, done, at - done);
    if (v >= 256) s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v & 255));
    done = at = semi + 1;
  }
  s.append(text, done, std::string_view::npos);
  // &amp; runs last, so "&amp;gt;" ends up as "&gt;" and not as ">".
  ReplaceAll(s, "&gt;", '>');
  ReplaceAll(s, "&lt;", '<');
  ReplaceAll(s, "&quot;", '"');
  ReplaceAll(s, "&amp;", '&');
  return s;
}

// ---- tags ----

void TKwXmlTag::Parse(std::string raw) {
  raw_ = std::move(raw);
  Name.clear();
  attrs_.clear();
  const std::string& r = raw_;
  const size_t n = r.size();
  if (n == 0 || r[0] != '<') return;
  // A closing tag's name starts after the "</".
  size_t start = n > 1 && r[1] == '/' ? 2 : 1;
  size_t end = n;
  bool atBlank = false;
  // The name ends at the first '/', '>' or blank; for example, in <a b="1"> it ends at index 2,
  // giving "a".
  for (size_t i = 2; i < n; ++i) {
    char c = r[i];
    if (IsLead(c)) {
      ++i;
      continue;
    }
    if (c == '/' || c == '>' || IsBlank(c)) {
      end = i;
      atBlank = IsBlank(c);
      break;
    }
  }
  if (start < end) Name = Trim(std::string_view(r).substr(start, end - start));
  // Only a name that ends at a blank is followed by attributes, so <a> and <a/> have none.
  if (!atBlank) return;
  // name [blank] = [blank] "value", up to the closing ">"
  int state = 0;
  size_t nameAt = 0, valueAt = 0;
  for (size_t i = end + 1; i + 1 < n; ++i) {
    char c = r[i];
    switch (state) {
      case 0:
        if (!IsBlank(c)) {
          nameAt = i;
          state = 1;
        }
        break;
      case 1:
        if (c == '=') {
          attrs_.push_back({std::string(Trim(std::string_view(r).substr(nameAt, i - nameAt))), std::string()});
          state = 2;
        }
        break;
      case 2:
        if (c == '"') {
          valueAt = i + 1;
          state = 3;
        }
        break;
      default:
        if (c == '"') {
          attrs_.back().Value.assign(r, valueAt, i - valueAt);
          state = 0;
        }
        break;
    }
    // The second byte of a multibyte character is never taken as '=' or a quote.
    if (IsLead(c)) ++i;
  }
}

TKwXmlTagValue TKwXmlTag::Attr(int32_t index) const {
  if (index < 0 || index >= AttrCount()) return {};
  // Answers a copy; an index out of range gives an empty value.
  return attrs_[static_cast<size_t>(index)];
}

bool TKwXmlTag::HasAttr(std::string_view name) const {
  for (const auto& a : attrs_)
    if (SameXmlName(a.Name, name)) return true;
  return false;
}

std::string TKwXmlTag::AttrValue(std::string_view name) const {
  for (const auto& a : attrs_)
    if (SameXmlName(a.Name, name)) return a.Value;
  return {};
}

void TKwXmlTags::Clear() {
  while (!tags_.empty()) tags_.pop_back();
}

TKwXmlTag* TKwXmlTags::Item(int32_t index) {
  if (index < 0 || index >= Count()) return nullptr;
  return &tags_[static_cast<size_t>(index)];
}

TKwXmlTag& TKwXmlTags::Add(std::string raw) { return tags_.emplace_back(std::move(raw)); }

// A tag or quote never carries across a line end, and a tag still open at the end of a line is
// dropped. Text is kept only when it follows a closed tag on the same line.
void TKwXmlTags::LoadFromText(std::string_view text) {
  Clear();
  const char* p = text.data();
  const size_t n = text.size();
  int32_t lastLine = -1;
  if (OnProgress) {
    for (size_t i = 0; i < n; ++i) {
      if (p[i] != '\r' && p[i] != '\n') continue;
      ++lastLine;
      if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
    }
    // lastLine is the index of the last line: "a\r\nb" has one break and an unterminated tail,
    // giving 1.
    if (n > 0 && p[n - 1] != '\r' && p[n - 1] != '\n') ++lastLine;
  }
  constexpr size_t kNone = static_cast<size_t>(-1);
  int32_t line = 0;
  size_t i = 0;
  while (i < n) {
    if (OnProgress) OnProgress(this, line, lastLine);
    int state = 0;
    size_t tagAt = 0, textAt = kNone;
    for (; i < n; ++i) {
      const uint8_t k = kClasses.c[static_cast<uint8_t>(p[i])];
      if (k == kPlain) continue;
      if (k == kEol) break;
      if (k == kLead) {
        // A lead byte takes the next byte with it, unless that byte ends the line.
        if (i + 1 < n && kClasses.c[static_cast<uint8_t>(p[i + 1])] != kEol) ++i;
        continue;
      }
      if (state == 0) {
        if (k != kOpen) continue;
        if (textAt != kNone && i > textAt) Add(std::string(p + textAt, i - textAt));
        tagAt = i;
        state = 1;
      } else if (state == 1) {
        if (k == kClose) {
          Add(std::string(p + tagAt, i + 1 - tagAt));
          textAt = i + 1;
          state = 0;
        } else if (k == kQuote) {
          // Inside quotes a '>' does not close the tag.
          state = 2;
        }
      } else if (k == kQuote) {
        state = 1;
      }
    }
    // Text after the last tag on a line is kept only when the line does not end inside a tag.
    if (state == 0 && textAt != kNone && i > textAt) Add(std::string(p + textAt, i - textAt));
    // CR LF, CR or LF ends the line.
    if (i < n && p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
    ++i;
    ++line;
  }
  if (OnProgress) OnProgress(this, lastLine, lastLine);
}

// ---- elements ----

TKwXmlElement::TKwXmlElement(TKwXmlElement* owner) : owner_(owner) {}

// Children are owned through unique_ptr, so clearing frees the whole subtree.
TKwXmlElement::~TKwXmlElement() { Clear(); }

void TKwXmlElement::Clear() {
  while (!children_.empty()) children_.pop_back();
  while (!values_.empty()) values_.pop_back();
  Name.clear();
  Text.clear();
}

TKwXmlElement* TKwXmlElement::Child(int32_t index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

int32_t TKwXmlElement::IndexOfChild(std::string_view name) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (SameXmlName(children_[i]->Name, name)) return static_cast<int32_t>(i);
  return -1;
}

TKwXmlElement* TKwXmlElement::ChildByName(std::string_view name) const {
  TKwXmlElement* child = Child(IndexOfChild(name));
  // Only in Strict mode is a missing child an error; otherwise the caller gets nullptr, and
  // ChildText returns def.
  if (!child && Strict) throw EKwXmlError("<" + std::string(name) + ">" + SKwXmlMissing);
  return child;
}

std::string TKwXmlElement::ChildText(std::string_view name, const std::string& def) const {
  TKwXmlElement* child = ChildByName(name);
  return child ? child->Text : def;
}

bool TKwXmlElement::NameIs(std::string_view name) const { return SameXmlName(Name, name); }

const TKwXmlValue* TKwXmlElement::Value(int32_t index) const {
  if (index < 0 || index >= ValueCount()) return nullptr;
  return &values_[static_cast<size_t>(index)];
}

const TKwXmlValue* TKwXmlElement::FindValue(std::string_view name) const {
  for (const auto& v : values_)
    if (SameXmlName(v.Name, name)) return &v;
  return nullptr;
}

int32_t TKwXmlElement::IntValue(std::string_view name, int32_t def) const {
  const TKwXmlValue* v = FindValue(name);
  return v ? StrToIntDef(v->Value, def) : def;
}

std::string TKwXmlElement::StrValue(std::string_view name, const std::string& def) const {
  const TKwXmlValue* v = FindValue(name);
  return v ? v->Value : def;
}

bool TKwXmlElement::BoolValue(std::string_view name, bool def) const {
  const TKwXmlValue* v = FindValue(name);
  // Only the exact text "1" is true; "true" or "yes" give false.
  return v ? v->Value == "1" : def;
}

TKwXmlElement& TKwXmlElement::AddChild(const std::string& name) {
  // A document's children get the document as owner, and deeper children inherit their parent's
  // owner.
  auto child = std::make_unique<TKwXmlElement>(IsDocument() ? this : owner_);
  child->parent_ = this;
  child->Name = name;
  children_.push_back(std::move(child));
  return *children_.back();
}

int32_t TKwXmlElement::AddValue(const std::string& name, const std::string& value) {
  values_.push_back({name, value});
  return ValueCount() - 1;
}

void TKwXmlElement::LoadFromStream(TStream& stream) {
  Clear();
  // Reads from the current position to the end; an empty or overrun stream gives empty text.
  int64_t left = stream.GetSize() - stream.GetPosition();
  std::string text(static_cast<size_t>(left > 0 ? left : 0), '\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), text.size());
  LoadFromText(text);
}

void TKwXmlElement::LoadFromText(std::string_view text) {
  Clear();
  TKwXmlTags tags;
  tags.OnProgress = OnProgress;
  tags.LoadFromText(text);
  int32_t i = 0;
  // A document's first piece must be a declaration with version "1.0" and an encoding of shift_jis
  // or shift-jis in any letter case.
  if (IsDocument()) {
    TKwXmlTag* decl = tags.Item(0);
    if (!decl || !decl->IsDeclaration() || !decl->HasAttr("version") || !decl->HasAttr("encoding"))
      throw EKwXmlError(SKwXmlNoDeclaration);
    if (decl->AttrValue("version") != "1.0") throw EKwXmlError(SKwXmlBadVersion);
    std::string enc = decl->AttrValue("encoding");
    for (char& c : enc) c = Lower(c);
    if (enc != "shift_jis" && enc != "shift-jis") throw EKwXmlError(SKwXmlBadCharset);
    i = 1;
  }
  while (i < tags.Count() && !tags.Item(i)->IsElement()) ++i;
  if (i >= tags.Count()) return;
  Parse(tags, i, 1);
}

// index is shared by reference, so each nested Parse leaves it just past what it consumed.
void TKwXmlElement::Parse(TKwXmlTags& tags, int32_t& index, int32_t depth) {
  if (depth > kMaxDepth) throw EKwXmlError(SKwXmlTooDeep);
  const TKwXmlTag& tag = *tags.Item(index);
  Name = tag.Name;
  values_.reserve(tag.Attrs().size());
  // Attribute values are entity-decoded; names are kept as written.
  for (const auto& a : tag.Attrs()) values_.push_back({a.Name, DecodeXmlEntities(a.Value)});
  ++index;
  if (tag.IsClosingOrEmpty()) return;
  const int32_t count = tags.Count();
  const bool root = parent_ == nullptr;
  while (index < count) {
    // Only the root reports progress, by tag index.
    if (root && OnProgress) OnProgress(this, index, count - 1);
    const TKwXmlTag& t = *tags.Item(index);
    if (t.IsClosingOrEmpty() && SameXmlName(t.Name, Name)) {
      ++index;
      return;
    }
    // Text pieces are appended with their whitespace kept; decoding runs only when an '&' is
    // present.
    if (!t.IsElement()) {
      if (t.Raw().find('&') == std::string::npos)
        Text += t.Raw();
      else
        Text += DecodeXmlEntities(t.Raw());
      ++index;
      continue;
    }
    // The child consumes its own tags, its closing tag included, before this loop continues.
    AddChild(std::string()).Parse(tags, index, depth + 1);
  }
}

}  // namespace vesk
