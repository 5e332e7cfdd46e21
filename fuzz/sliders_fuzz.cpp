// Reads slider, scroll bar and gauge records from random bytes, then draws
// the item and drives it with presses, drags, held repeats and keys at its
// parts. The first byte picks the kind and the record version. Damage must
// surface as a vesk::Exception, never as a crash or a hang; a record that
// loads at the newest version must save to bytes that read back the same.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "itemrecord.h"
#include "base/vrfiles.h"
#include "film/globals.h"
#include "items/quibcollection.h"
#include "items/slider.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"
#include "support/quibwriter.h"

using namespace vesk;

namespace {

using fuzzing::Check;
using fuzzing::Save;

// The pictures the seeds name: "b.qib" (bar, two 6 x 4 cells), "t.qib"
// (thumb, three 3 x 5 cells with a mask), "n.qib" (buttons, six 4 x 4
// cells), "1.qib" (1 x 1, the smallest cells there are).
const std::string& MediaFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/vesk-sliders-fuzz-XXXXXX";
    const std::string dir = std::string(mkdtemp(tmpl) ? tmpl : "/tmp") + "/";
    auto write = [&](const char* name, int32_t w, int32_t h, bool mask) {
      test::QuibFileSpec spec;
      test::QuibFrameSpec f;
      f.width = w;
      f.height = h;
      test::QuibLayerSpec l;
      l.pixels = test::SolidRows(w, h, 24, 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) test::PutPixel(l.pixels, w, 24, x, y, uint32_t(x * 40 + y * 7));
      if (mask) {
        l.mask.assign(static_cast<size_t>(test::RowBytes(w, 8) * h), 255);
        l.mask[0] = 10;
        l.alphaOn = true;
      }
      f.layers.push_back(l);
      spec.frames.push_back(f);
      const std::string bytes = test::WriteQuib(spec);
      TFileStream out(dir + name, fmCreate);
      out.WriteBuffer(bytes.data(), bytes.size());
    };
    write("b.qib", 12, 4, false);
    write("t.qib", 9, 5, true);
    write("n.qib", 24, 4, false);
    write("1.qib", 1, 1, false);
    return dir;
  }();
  static const bool cleanup = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(MediaFolder(), ec);
  }) == 0;
  (void)cleanup;
  return folder;
}

class TFuzzScene : public TVeskBaseList {
 public:
  void SetKeys(uint8_t bits) {
    for (int32_t k = 0; k < 4; ++k) KeyStates2[static_cast<size_t>(37 + k)] = (bits >> k) & 1;
  }
};

std::string LoadBack(TVeskObject& fresh, const std::string& bytes) {
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  fresh.LoadFromStream(in, kNewestRecordVersion);
  Check(in.GetPosition() == static_cast<int64_t>(bytes.size()));
  return Save(fresh);
}

// Points worth pressing: the parts' corners and centres, and outside.
void Drive(TFuzzScene& scene, TVeskObject* item) {
  auto* slider = dynamic_cast<TVeskSlider*>(item);
  TVeskBase* base = scene.GetBase(0);
  std::vector<TPoint> points{{-1, -1}, {1000, 1000}};
  if (slider) {
    for (TRect r : {slider->GetBarRect(), slider->GetThumbRect(), slider->GetButtonRect(0), slider->GetButtonRect(1)}) {
      points.push_back(TPoint{r.Left, r.Top});
      points.push_back(TPoint{static_cast<int32_t>((int64_t{r.Left} + r.Right) / 2),
                              static_cast<int32_t>((int64_t{r.Top} + r.Bottom) / 2)});
      points.push_back(TPoint{static_cast<int32_t>(std::max<int64_t>(INT32_MIN, int64_t{r.Right} - 1)),
                              static_cast<int32_t>(std::max<int64_t>(INT32_MIN, int64_t{r.Bottom} - 1))});
    }
  }
  for (size_t i = 0; i < points.size(); ++i) {
    base->SetPointerPos(points[i]);
    item->MouseMove();
    item->MouseLeftDown();
    for (int hold = 0; hold < 24; ++hold) item->MouseHold();
    base->SetPointerPos(points[(i + 3) % points.size()]);
    item->MouseMove();
    item->MouseHold();
    scene.Draw();
    item->MouseLeftUp();
    item->MouseOut();
    scene.SetKeys(static_cast<uint8_t>(i));
    item->KeyRepeat();
  }
  for (int tick = 0; tick < 40; ++tick) item->Tick();
  scene.Draw();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const uint8_t kinds[3] = {kind::Slider, kind::Scrollbar, kind::Gauge};
  const uint8_t kindCode = kinds[selector % 3];
  // 100 up to the newest record form, which the round trip below needs.
  const int32_t version = 100 + (selector / 3) % (kNewestRecordVersion - 99);
  ++data;
  --size;

  TVrFileManager files;
  files.SetBaseDir(MediaFolder());
  TQuibCollection cache(files);
  GlobalFileManager = &files;
  GlobalQuibCache = &cache;
  {
    auto scene = NewObject<TFuzzScene>();
    scene->SetWidth(48);
    scene->SetHeight(40);
    GlobalScene = scene.get();
    TBorrowedMemoryStream in(data, size);
    try {
      TVeskObject* item = CreateItem(scene.get(), kindCode);
      item->SetParent(scene->GetBase(0));
      item->LoadFromStream(in, version);
      if (version == kNewestRecordVersion) {
        const std::string normal = LoadBack(*CreateItem(scene.get(), kindCode), Save(*item));
        Check(LoadBack(*CreateItem(scene.get(), kindCode), normal) == normal);
      }
      Drive(*scene, item);
    } catch (const Exception&) {
    }
    GlobalScene = nullptr;
  }
  GlobalQuibCache = nullptr;
  GlobalFileManager = nullptr;
  return 0;
}
