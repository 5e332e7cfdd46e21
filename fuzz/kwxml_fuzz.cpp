// The XML reader over arbitrary text: odd markup yields odd trees, deep
// nesting the reader's error; never a crash or an endless loop.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/kwxmls.h"
#include "platform/streams.h"

namespace {

size_t Walk(const vesk::TKwXmlElement& e) {
  size_t n = e.Text.size() + static_cast<size_t>(e.IntValue("Count", 0) & 1) + e.StrValue("Name", "").size();
  e.BoolValue("Visible", true);
  for (int32_t i = 0; i < e.ChildCount(); ++i) n += Walk(*e.Child(i));
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    vesk::TKwXmlElement root;
    root.LoadFromText(text);
    Walk(root);
  } catch (const vesk::EKwXmlError&) {
  }
  try {
    vesk::TKwXml doc;
    vesk::TBorrowedMemoryStream stream(data, size);
    doc.LoadFromStream(stream);
    Walk(doc);
  } catch (const vesk::EKwXmlError&) {
  }
  vesk::DecodeXmlEntities(text);
  return 0;
}
