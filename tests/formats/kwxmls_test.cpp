// The tolerant XML reader: tokenizing per line, tags and attributes, the
// element tree, typed lookups, entity decoding and the declaration checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/kwxmls.h"
#include "platform/streams.h"

namespace vesk {
namespace {

// Loads the text straight into one element with no declaration check, so even empty text loads.
std::unique_ptr<TKwXmlElement> LoadElement(const std::string& text) {
  auto e = std::make_unique<TKwXmlElement>();
  e->LoadFromText(text);
  return e;
}

// Returns the raw text of each token in the order the tokenizer produced them.
std::vector<std::string> Raws(const std::string& text) {
  TKwXmlTags tags;
  tags.LoadFromText(text);
  std::vector<std::string> out;
  for (int32_t i = 0; i < tags.Count(); ++i) out.push_back(tags.Item(i)->Raw());
  return out;
}

TEST(KwXmlTags, TokensPerLine) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Raws("<a>text</a>"), (V{"<a>", "text", "</a>"}));
  // Text before the first tag of a line is dropped, text after the last kept.
  EXPECT_EQ(Raws("lead<a>mid<b/>tail\r\nnext"), (V{"<a>", "mid", "<b/>", "tail"}));
  // A tag split over two lines is not recognised.
  EXPECT_EQ(Raws("<a\nb=\"1\">x"), (V{}));
  // A ">" inside a quoted value does not end the tag.
  EXPECT_EQ(Raws("<a x=\"1>2\">"), (V{"<a x=\"1>2\">"}));
  // CR, LF and CR LF each end a line.
  EXPECT_EQ(Raws("<a>1\r<b>2\n<c>3\r\n<d>4"), (V{"<a>", "1", "<b>", "2", "<c>", "3", "<d>", "4"}));
  // A trail byte equal to ">" belongs to its double-byte character.
  EXPECT_EQ(Raws("<a t=\x83\x3E" "x"), (V{}));
  // Outside quotes the pair is still one character, so the ">" after it is what closes the tag.
  EXPECT_EQ(Raws("<a \x83\x3E>x"), (V{"<a \x83\x3E>", "x"}));
}

TEST(KwXmlTags, ProgressPerLine) {
  TKwXmlTags tags;
  std::vector<std::pair<int32_t, int32_t>> calls;
  tags.OnProgress = [&](void*, int32_t cur, int32_t last) { calls.emplace_back(cur, last); };
  tags.LoadFromText("<a>\n<b/>\n</a>\n");
  // One call per line with its index and the last index 2 (the trailing newline adds no fourth
  // line), then a final call repeating {2, 2}.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}, {2, 2}, {2, 2}}));
}

TEST(KwXmlTag, NamesAndAttributes) {
  TKwXmlTag t("<a x=\"1\" y = \"2\"/>");
  EXPECT_EQ(t.Name, "a");
  ASSERT_EQ(t.AttrCount(), 2);
  EXPECT_EQ(t.Attr(0).Name, "x");
  EXPECT_EQ(t.Attr(0).Value, "1");
  EXPECT_EQ(t.Attr(1).Name, "y");
  EXPECT_EQ(t.Attr(1).Value, "2");
  // An index past the attributes gives one with an empty name rather than failing.
  EXPECT_EQ(t.Attr(2).Name, "");
  // Attribute lookups by name ignore case.
  EXPECT_TRUE(t.HasAttr("X"));
  EXPECT_EQ(t.AttrValue("Y"), "2");
  EXPECT_EQ(t.AttrValue("z"), "");
  EXPECT_TRUE(t.IsElement());
  // A tag ending in "/>" counts as both an element and closing, since it needs no end tag.
  EXPECT_TRUE(t.IsClosingOrEmpty());

  struct Case {
    const char* raw;
    const char* name;
    int32_t attrs;
    bool element, declaration, closing;
  };
  for (const Case& c : {
           Case{"</Frame>", "Frame", 0, true, false, true},
           Case{"<Frame>", "Frame", 0, true, false, false},
           Case{"<?xml version=\"1.0\"?>", "?xml", 1, false, true, false},
           Case{"<a x=1 y='2'>", "a", 1, true, false, false},  // waits for a double quote
           Case{"text", "", 0, false, false, false},
       }) {
    TKwXmlTag tag(c.raw);
    EXPECT_EQ(tag.Name, c.name) << c.raw;
    EXPECT_EQ(tag.AttrCount(), c.attrs) << c.raw;
    EXPECT_EQ(tag.IsElement(), c.element) << c.raw;
    EXPECT_EQ(tag.IsDeclaration(), c.declaration) << c.raw;
    EXPECT_EQ(tag.IsClosingOrEmpty(), c.closing) << c.raw;
  }
  // The one attribute counted for this tag holds no value for x.
  TKwXmlTag unquoted("<a x=1 y='2'>");
  EXPECT_EQ(unquoted.AttrValue("x"), "");
}

TEST(KwXmlElement, Tree) {
  auto e = LoadElement("<a x=\"1\" y = \"2\"/>");
  EXPECT_EQ(e->Name, "a");
  EXPECT_EQ(e->ValueCount(), 2);
  EXPECT_EQ(e->ChildCount(), 0);
  EXPECT_EQ(e->StrValue("y", "-"), "2");

  // The "junk" line is dropped, FRAME is closed by frame because names match without case, and
  // &amp; in an attribute value is decoded.
  auto doc = LoadElement("junk\n<Root Count=\"2\">\n<Frame Name=\"a&amp;b\">in<Layers/></Frame>\n<FRAME>\ndropped\n</frame>\n"
                  "</Root>");
  EXPECT_EQ(doc->Name, "Root");
  ASSERT_EQ(doc->ChildCount(), 2);
  TKwXmlElement* f = doc->Child(0);
  EXPECT_EQ(f->StrValue("name", ""), "a&b");
  EXPECT_EQ(f->Text, "in");
  EXPECT_EQ(f->GetParent(), doc.get());
  EXPECT_EQ(f->ChildCount(), 1);
  // Text on a line of its own between the start and end tags is not kept as the element's text.
  EXPECT_EQ(doc->Child(1)->Text, "");
  // Child indices past either end give nullptr.
  EXPECT_EQ(doc->Child(2), nullptr);
  EXPECT_EQ(doc->Child(-1), nullptr);
  EXPECT_EQ(doc->IndexOfChild("frame"), 0);
  EXPECT_EQ(f->ChildByName("LAYERS"), f->Child(0));
  EXPECT_EQ(f->ChildByName("RGB"), nullptr);
  EXPECT_EQ(f->ChildText("RGB", "none"), "none");
  EXPECT_TRUE(f->NameIs("frame"));

  // A stray end tag becomes an empty child; a missing end tag runs to the end.
  auto stray = LoadElement("<a><b></c>x</b></a>");
  ASSERT_EQ(stray->ChildCount(), 1);
  ASSERT_EQ(stray->Child(0)->ChildCount(), 1);
  EXPECT_EQ(stray->Child(0)->Child(0)->Name, "c");
  EXPECT_EQ(stray->Child(0)->Text, "x");
  auto open = LoadElement("<a><b>x");
  EXPECT_EQ(open->Child(0)->Text, "x");
}

TEST(KwXmlElement, TypedValues) {
  auto e = LoadElement("<a n=\"42\" neg=\"-7\" hex=\"$1F\" abc=\"abc\" t=\"true\" one=\"1\" zero=\"0\"/>");
  EXPECT_EQ(e->IntValue("n", 5), 42);
  EXPECT_EQ(e->IntValue("neg", 5), -7);
  // A "$" prefix reads hex: $1F = 31, while "abc" is not a number and the default 5 is returned.
  EXPECT_EQ(e->IntValue("hex", 5), 31);
  EXPECT_EQ(e->IntValue("abc", 5), 5);
  EXPECT_EQ(e->IntValue("missing", 5), 5);
  // "true" reads as false even with the default true: the default is used only when the attribute
  // is missing.
  EXPECT_FALSE(e->BoolValue("t", true));
  EXPECT_TRUE(e->BoolValue("one", false));
  EXPECT_FALSE(e->BoolValue("zero", true));
  EXPECT_TRUE(e->BoolValue("missing", true));
  EXPECT_EQ(e->Value(0)->Name, "n");
  EXPECT_EQ(e->Value(7), nullptr);
}

TEST(KwXmlElement, StrictLookups) {
  auto e = LoadElement("<a><b>t</b></a>");
  // With Strict set, a missing child throws EKwXmlError instead of giving nullptr or the default;
  // the message starts with the tag name in angle brackets.
  e->Strict = 1;
  EXPECT_EQ(e->ChildText("b", ""), "t");
  try {
    e->ChildByName("RGB");
    FAIL();
  } catch (const EKwXmlError& x) {
    EXPECT_EQ(x.Message(), "<RGB>\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
  }
  EXPECT_THROW(e->ChildText("c", ""), EKwXmlError);
}

TEST(KwXmlElement, AddAndClear) {
  TKwXml doc;
  TKwXmlElement& a = doc.AddChild("a");
  TKwXmlElement& b = a.AddChild("b");
  // Every element made through AddChild has the document as owner, however deep, while its parent
  // is the element that added it.
  EXPECT_EQ(a.GetOwner(), &doc);
  EXPECT_EQ(b.GetOwner(), &doc);
  EXPECT_EQ(b.GetParent(), &a);
  // AddValue returns the index of the value just added.
  EXPECT_EQ(a.AddValue("x", "1"), 0);
  EXPECT_EQ(a.AddValue("y", "2"), 1);
  doc.Name = "d";
  // Clear removes the children and empties the name as well.
  doc.Clear();
  EXPECT_EQ(doc.ChildCount(), 0);
  EXPECT_EQ(doc.Name, "");
}

TEST(KwXmlElement, NestingLimit) {
  std::string ok, deep;
  // Exactly kMaxDepth unclosed opening tags still load; far deeper nesting throws EKwXmlError.
  for (int i = 0; i < TKwXmlElement::kMaxDepth; ++i) ok += "<e>";
  EXPECT_NO_THROW(LoadElement(ok));
  for (int i = 0; i < 100000; ++i) deep += "<e>";
  EXPECT_THROW(LoadElement(deep), EKwXmlError);
}

TEST(KwXmlEntities, Decode) {
  struct Case {
    std::string in, out;
  };
  // Decimal references decode; values above 255 become two bytes, high first (33440 = 0x82A0),
  // while 0, 70000, an empty hex reference or one without ";" stay as written. Numeric references
  // are decoded before named ones, so &#38;lt; yields "<" but &amp;lt; only "&lt;"; "$" marks hex,
  // as in attribute values.
  for (const Case& c : std::vector<Case>{
           {"&#65;", "A"},
           {"&#33440;", "\x82\xA0"},
           {"&#0;", "&#0;"},
           {"&#70000;", "&#70000;"},
           {"&#x;", "&#x;"},
           {"a&#", "a&#"},
           {"&#&#65;", "&#A"},
           {"&#65", "&#65"},
           {"&#38;lt;", "<"},
           {"&amp;lt;", "&lt;"},
           {"&lt;&gt;&quot;&amp;", "<>\"&"},
           {"&#$41;", "A"},
           {"plain", "plain"},
       })
    EXPECT_EQ(DecodeXmlEntities(c.in), c.out) << c.in;
  // Many unterminated references stay linear.
  std::string many;
  // 200,000 unterminated references come back unchanged.
  for (int i = 0; i < 200000; ++i) many += "&#1";
  EXPECT_EQ(DecodeXmlEntities(many), many);
}

TEST(KwXml, Declaration) {
  const std::string body = "<a v=\"1\"/>";
  struct Case {
    std::string head;
    const char* error;  // nullptr: loads
  };
  // The encoding must be Shift_JIS in either case and with "_" or "-"; the version must be 1.0,
  // and a declaration without an encoding counts as none.
  for (const Case& c : std::vector<Case>{
           {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n", nullptr},
           {"<?xml version=\"1.0\" encoding=\"SHIFT-JIS\"?>", nullptr},
           {"", SKwXmlNoDeclaration},
           {"<?xml version=\"1.0\"?>", SKwXmlNoDeclaration},
           {"<?xml version=\"1.1\" encoding=\"shift_jis\"?>", SKwXmlBadVersion},
           {"<?xml version=\"1.0\" encoding=\"utf-8\"?>", SKwXmlBadCharset},
       }) {
    TKwXml doc;
    std::string text = c.head + body;
    TBorrowedMemoryStream stream(text.data(), text.size());
    if (!c.error) {
      doc.LoadFromStream(stream);
      EXPECT_EQ(doc.Name, "a");
      EXPECT_EQ(doc.IntValue("v", 0), 1);
      continue;
    }
    try {
      doc.LoadFromStream(stream);
      ADD_FAILURE() << c.head;
    } catch (const EKwXmlError& e) {
      EXPECT_EQ(e.Message(), c.error) << c.head;
    }
  }
  // A plain element needs no declaration.
  EXPECT_EQ(LoadElement("<a/>")->Name, "a");
  // Empty text loads as an element with an empty name.
  EXPECT_EQ(LoadElement("")->Name, "");
}

}  // namespace
}  // namespace vesk
