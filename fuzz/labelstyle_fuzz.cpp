// The label-style record of label lists, then the labels laid out, rendered
// and drawn in that style. The first byte picks the film version; a damaged
// record must end in a read error, and any style that loads must draw.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "text/kwlabels.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t version = 100 + data[0] % 48;
  TMemoryStream s;
  s.WriteBuffer(data + 1, size - 1);
  s.SetPosition(0);
  TKwLabelList list;
  try {
    list.LoadFromStream(s, version);
  } catch (const Exception&) {
    return 0;
  }
  // What follows the record names the labels' texts.
  std::string rest(static_cast<size_t>(s.GetSize() - s.GetPosition()), '\0');
  if (!rest.empty()) s.ReadBuffer(rest.data(), rest.size());
  TDIBX target;
  target.SetSize(64, 32, data[0] & 1 ? 16 : 32);
  list.Target = &target;
  for (size_t at = 0; at < rest.size() && list.Count() < 4; at += 6) list.AddLabel()->SetText(rest.substr(at, 6));
  if (list.Count() == 0) list.AddLabel()->SetText("Ab\x8a\xbf");
  try {
    list.Layout();
    for (int32_t i = 0; i < list.Count(); ++i) list.GetLabel(i)->Draw(i * 3 - 4, i * 5 - 2);
  } catch (const Exception&) {
    // The face fallback can be missing on a machine without the default face.
  }
  return 0;
}
