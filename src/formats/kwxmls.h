// A small, tolerant, reading-only XML parser for the layered images' XML
// header: each line is tokenized on its own (a tag must begin and end on one
// line), end tags are matched by name, nothing is validated. Text stays in
// code page 932; delimiters are only ever single-byte characters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"

namespace vesk {

class TStream;

VESK_DECLARE_EXCEPTION(EKwXmlError, Exception);

// Messages of the reader (Shift_JIS).
extern const char* const SKwXmlNoDeclaration;  // "未対応のファイル形式です"
extern const char* const SKwXmlBadVersion;     // "未対応のXML形式です"
extern const char* const SKwXmlBadCharset;     // "未対応の文字セットです"
extern const char* const SKwXmlTooDeep;        // "XMLの入れ子が深すぎます"

// (sender, current index, last index)
using TKwXmlProgressEvent = std::function<void(void* sender, int32_t current, int32_t last)>;

struct TKwXmlTagValue {
  std::string Name;
  std::string Value;
};

// One token: a tag with its angle brackets, or a run of text.
class TKwXmlTag {
 public:
  explicit TKwXmlTag(std::string raw) { Parse(std::move(raw)); }

  void Parse(std::string raw);

  const std::string& Raw() const { return raw_; }
  bool IsText() const { return raw_.empty() || raw_[0] != '<'; }
  bool IsDeclaration() const { return raw_.size() >= 2 && raw_[0] == '<' && raw_[1] == '?'; }
  bool IsElement() const { return !IsText() && !IsDeclaration(); }
  // An end tag ("</...") or an empty element ("<.../>").
  bool IsClosingOrEmpty() const {
    return raw_.size() >= 2 && (raw_[1] == '/' || raw_[raw_.size() - 2] == '/');
  }

  std::string Name;
  int32_t AttrCount() const { return static_cast<int32_t>(attrs_.size()); }
  // An empty record outside the range.
  TKwXmlTagValue Attr(int32_t index) const;
  const std::vector<TKwXmlTagValue>& Attrs() const { return attrs_; }
  bool HasAttr(std::string_view name) const;
  // Empty when missing.
  std::string AttrValue(std::string_view name) const;

 private:
  std::string raw_;
  std::vector<TKwXmlTagValue> attrs_;
};

class TKwXmlTags {
 public:
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(tags_.size()); }
  // nullptr outside the range.
  TKwXmlTag* Item(int32_t index);
  TKwXmlTag& Add(std::string raw);
  void LoadFromText(std::string_view text);

  TKwXmlProgressEvent OnProgress;

 private:
  std::vector<TKwXmlTag> tags_;
};

struct TKwXmlValue {
  std::string Name;
  std::string Value;  // entities decoded
};

class TKwXmlElement {
 public:
  // Elements deeper than this end the load with EKwXmlError.
  static constexpr int32_t kMaxDepth = 256;

  explicit TKwXmlElement(TKwXmlElement* owner = nullptr);
  virtual ~TKwXmlElement();
  TKwXmlElement(const TKwXmlElement&) = delete;
  TKwXmlElement& operator=(const TKwXmlElement&) = delete;

  void Clear();
  // From the stream's position to its end. Only a TKwXml checks the XML
  // declaration.
  void LoadFromStream(TStream& stream);
  void LoadFromText(std::string_view text);

  int32_t ChildCount() const { return static_cast<int32_t>(children_.size()); }
  // nullptr outside the range.
  TKwXmlElement* Child(int32_t index) const;
  int32_t IndexOfChild(std::string_view name) const;
  // Strict: EKwXmlError "<name>がありません" when missing; else nullptr.
  TKwXmlElement* ChildByName(std::string_view name) const;
  // Strict: as ChildByName; else def when missing.
  std::string ChildText(std::string_view name, const std::string& def) const;
  bool NameIs(std::string_view name) const;

  int32_t ValueCount() const { return static_cast<int32_t>(values_.size()); }
  // nullptr outside the range; valid until the next AddValue.
  const TKwXmlValue* Value(int32_t index) const;
  int32_t IntValue(std::string_view name, int32_t def) const;
  std::string StrValue(std::string_view name, const std::string& def) const;
  // True exactly for "1".
  bool BoolValue(std::string_view name, bool def) const;

  TKwXmlElement& AddChild(const std::string& name);
  int32_t AddValue(const std::string& name, const std::string& value);

  TKwXmlElement* GetOwner() const { return owner_; }
  TKwXmlElement* GetParent() const { return parent_; }

  std::string Name;
  std::string Text;
  uint8_t Strict = 0;
  TKwXmlProgressEvent OnProgress;

 protected:
  virtual bool IsDocument() const { return false; }

 private:
  const TKwXmlValue* FindValue(std::string_view name) const;
  void Parse(TKwXmlTags& tags, int32_t& index, int32_t depth);

  std::vector<std::unique_ptr<TKwXmlElement>> children_;
  TKwXmlElement* owner_;
  std::vector<TKwXmlValue> values_;
  TKwXmlElement* parent_ = nullptr;
};

// A whole document: its load requires the declaration (version "1.0",
// encoding Shift_JIS).
class TKwXml : public TKwXmlElement {
 public:
  TKwXml() : TKwXmlElement(nullptr) {}

 protected:
  bool IsDocument() const override { return true; }
};

// Numeric references of 1..65535 become one byte (below 256) or two, high
// first; then &gt; &lt; &quot; &amp; in that order.
std::string DecodeXmlEntities(std::string_view text);

// Single-byte case-insensitive comparison.
bool SameXmlName(std::string_view a, std::string_view b);

}  // namespace vesk
