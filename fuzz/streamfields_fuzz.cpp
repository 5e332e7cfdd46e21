// Reads a random sequence of record fields: each step takes a kind byte
// from the stream, then a field of that kind. Damage must surface as a
// vesk::Exception, never as a crash or an allocation the input cannot back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/header.h"
#include "base/lists.h"
#include "base/streamfields.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

using namespace vesk;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void ReadFields(TStream& s, size_t inputSize) {
  TClipList clips;
  TTabStrings fields;
  for (int step = 0; step < 256; ++step) {
    switch (ReadStreamByte(s) % 10) {
      case 0:
        ReadStreamInteger(s);
        break;
      case 1: {
        std::string v = ReadStreamString(s);
        Check(v.size() <= inputSize);
        fields.Separator = v.empty() ? '\t' : v[0];
        fields.SplitText(v);
        for (int32_t i = 0; i <= fields.Count(); ++i) fields.GetField(i);
        break;
      }
      case 2: {
        std::string v;
        ReadStreamStr(s, v);
        Check(v.size() <= inputSize);
        break;
      }
      case 3:
        ReadStreamDouble(s);
        break;
      case 4: {
        TExtendedBytes b;
        s.ReadBuffer(b.data(), b.size());
        long double v = BytesToExtended(b);
        int exponent = (b[8] | b[9] << 8) & 0x7FFF;
        bool integerBit = (b[7] & 0x80) != 0;
        // Canonical encodings survive a round trip unchanged.
        if (exponent != 0x7FFF && (exponent == 0 ? !integerBit : integerBit)) Check(ExtendedToBytes(v) == b);
        if (std::isnan(v)) Check(std::isnan(BytesToExtended(ExtendedToBytes(v))));
        break;
      }
      case 5: {
        TArrayString a;
        a.LoadFromStream(s);
        TMemoryStream copy;
        a.SaveToStream(copy);
        copy.SetPosition(0);
        TArrayString b;
        b.LoadFromStream(copy);
        Check(a == b);
        break;
      }
      case 6: {
        TMemoryStream dest;
        int64_t count = ReadStreamInt(s) & 0xFFFF;
        if (count == 0) count = 1;  // 0 would rewind the source
        CopyStream(dest, s, count);
        Check(dest.GetSize() == count);
        break;
      }
      case 7: {
        TRect r;
        r.Left = ReadStreamInt(s);
        r.Top = ReadStreamInt(s);
        r.Right = ReadStreamInt(s);
        r.Bottom = ReadStreamInt(s);
        clips.AddRect(r);
        break;
      }
      case 8:
        ScaleColor(ReadStreamInteger(s), ReadStreamInteger(s));
        break;
      case 9:
        ReadStreamExtended(s);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks a memory stream (the fast copy path) or a view.
  try {
    if (data[0] & 1) {
      TMemoryStream s;
      s.Write(data + 1, size - 1);
      s.SetPosition(0);
      ReadFields(s, size);
    } else {
      TBorrowedMemoryStream s(data + 1, size - 1);
      ReadFields(s, size);
    }
  } catch (const Exception&) {
  }
  return 0;
}
