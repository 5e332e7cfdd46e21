// Transitions with random kinds, parameters, names, surface sizes and
// formats and step sequences on small surfaces: every step must stay inside
// the surfaces and the mask, whatever a film gives. The pattern kinds find
// one file, of fuzzed bytes, under a fuzzed or its own name.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/vrfiles.h"
#include "formats/quibs.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace {

using namespace vesk;

int32_t Depth(FuzzedDataProvider& p) {
  static const int32_t depths[] = {8, 15, 16, 24, 32};
  return depths[p.ConsumeIntegralInRange<size_t>(0, 4)];
}

void Picture(FuzzedDataProvider& p, TDIBX& s, int32_t bits, int32_t w, int32_t h) {
  if (p.ConsumeBool()) {  // a size of its own
    w = p.ConsumeIntegralInRange<int32_t>(0, 72);
    h = p.ConsumeIntegralInRange<int32_t>(0, 72);
  }
  s.SetSize(w, h, bits);
  const int32_t fill = p.ConsumeIntegral<int32_t>();
  s.FillRect(s.GetBoundsRect(), fill);
  for (int n = p.ConsumeIntegralInRange<int>(0, 8); n > 0; --n)
    s.SetPixel(p.ConsumeIntegralInRange<int32_t>(0, 71), p.ConsumeIntegralInRange<int32_t>(0, 71),
               p.ConsumeIntegral<int32_t>());
}

int32_t AnyInt(FuzzedDataProvider& p) {
  switch (p.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: return p.ConsumeIntegralInRange<int32_t>(-4, 130);
    case 1: return p.ConsumeIntegral<int32_t>();
    default: return p.ConsumeBool() ? INT32_MAX : INT32_MIN;
  }
}

// A folder of its own for the pattern file, made once.
TVrFileManager& PatternFiles() {
  static TVrFileManager* files = [] {
    char dir[] = "/tmp/wipes_fuzz.XXXXXX";
    auto* f = new TVrFileManager;
    if (mkdtemp(dir)) f->SetBaseDir(std::string(dir) + "/");
    return f;
  }();
  return *files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider p(data, size);
  TUseMMXScope mmx(p.ConsumeBool());
  const uint8_t kind = p.ConsumeBool() ? p.ConsumeIntegralInRange<uint8_t>(1, 38) : p.ConsumeIntegral<uint8_t>();
  const int32_t w = p.ConsumeIntegralInRange<int32_t>(0, 72), h = p.ConsumeIntegralInRange<int32_t>(0, 72);
  const int32_t bits = Depth(p);
  const bool sameFormat = p.ConsumeBool();
  TDIBX target, from, to;
  target.SetSize(w, h, bits);
  Picture(p, from, sameFormat ? bits : Depth(p), w, h);
  Picture(p, to, sameFormat ? bits : Depth(p), w, h);

  std::unique_ptr<TCustomWipe> wipe = CreateWipe(kind, &target, &from, &to);
  if (wipe) {
    wipe->Total = AnyInt(p);
    wipe->SetReverse(p.ConsumeBool());
    if (p.ConsumeBool()) wipe->SetParam(0, AnyInt(p));
    if (p.ConsumeBool()) wipe->SetParam(1, AnyInt(p));
    wipe->DiffOnly = p.ConsumeBool();
    if (p.ConsumeBool()) {
      TVrFileManager& files = PatternFiles();
      TMemoryStream bytes;
      const std::string body = p.ConsumeRandomLengthString(256);
      bytes.WriteBuffer(body.data(), body.size());
      bytes.SaveToFile(files.GetBaseDir() + "p.qib");
      // Links the layered image reader, which registers itself at load.
      if (!IsQuibBitCount(24)) return 0;
      wipe->Files = &files;
      wipe->SetName(p.ConsumeBool() ? std::string("p.qib") : p.ConsumeRandomLengthString(16));
    }
    try {
      wipe->Prepare();
    } catch (const Exception&) {
      // A pattern file the reader refuses: its error, nothing more.
    }
    for (int n = p.ConsumeIntegralInRange<int>(0, 12); n > 0; --n) {
      wipe->Current = p.ConsumeBool() ? p.ConsumeIntegralInRange<int32_t>(-2, 140) : AnyInt(p);
      wipe->Step();
      // The scene may be resized under a running transition.
      if (p.ConsumeIntegralInRange<int>(0, 15) == 0)
        target.SetSize(p.ConsumeIntegralInRange<int32_t>(0, 72), p.ConsumeIntegralInRange<int32_t>(0, 72), bits);
    }
  }

  TDIBX mask;
  mask.SetSize(p.ConsumeIntegralInRange<int32_t>(0, 72), p.ConsumeIntegralInRange<int32_t>(0, 72),
               p.ConsumeBool() ? 8 : Depth(p));
  BuildDifferenceMask(&mask, &from, &to);
  return 0;
}
