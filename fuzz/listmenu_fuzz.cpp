// Reads menu records (the list box's record, then the menu's fields) from
// random bytes and draws, ticks and feeds input to what loads. The first
// byte picks the record version. Damage must surface as a vesk::Exception,
// never as a crash; a record read at the newest version is saved and read
// back, and must then save to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "itemrecord.h"
#include "base/vrfiles.h"
#include "imaging/dibx.h"
#include "items/menu.h"
#include "items/quibcollection.h"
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

// The pictures records may name: "p.qib" a frame piece (two frames),
// "s.qib" a scroll picture of seven 4 x 4 cells, "c.qib" check marks of two
// 3 x 3 cells with a transparent colour.
const std::string& MediaFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/vesk-listmenu-fuzz-XXXXXX";
    const std::string dir = std::string(mkdtemp(tmpl) ? tmpl : "/tmp") + "/";
    auto write = [&](const char* name, int32_t w, int32_t h, int32_t frames, int32_t trans) {
      test::QuibFileSpec spec;
      for (int32_t k = 0; k < frames; ++k) {
        test::QuibFrameSpec f;
        f.width = w;
        f.height = h;
        f.delay = 20;
        f.transColor = trans;
        test::QuibLayerSpec l;
        l.pixels = test::SolidRows(w, h, 24, 0x406080u + static_cast<uint32_t>(k) * 0x202020u);
        test::PutPixel(l.pixels, w, 24, 0, 0, 0xFF00FF);
        f.layers.push_back(l);
        spec.frames.push_back(f);
      }
      const std::string bytes = test::WriteQuib(spec);
      TFileStream out(dir + name, fmCreate);
      out.WriteBuffer(bytes.data(), bytes.size());
    };
    write("p.qib", 5, 4, 2, -1);
    write("s.qib", 28, 4, 1, -1);
    write("c.qib", 6, 3, 1, 0xFF00FF);
    return dir;
  }();
  static const bool cleanup = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(MediaFolder(), ec);
  }) == 0;
  (void)cleanup;
  return folder;
}

std::string LoadBack(TVeskBaseList& scene, const std::string& bytes) {
  auto* fresh = CreateItem(&scene, kind::Menu);
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  fresh->LoadFromStream(in, kNewestRecordVersion);
  Check(in.GetPosition() == static_cast<int64_t>(bytes.size()));
  return Save(*fresh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t version = 100 + data[0] % (kNewestRecordVersion - 99);
  ++data;
  --size;
  TVrFileManager files;
  files.SetBaseDir(MediaFolder());
  TQuibCollection cache(files);
  GlobalQuibCache = &cache;
  {
    auto scene = NewObject<TVeskBaseList>();
    scene->SetWidth(64);
    scene->SetHeight(48);
    TBorrowedMemoryStream in(data, size);
    try {
      TVeskObject* menu = CreateItem(scene.get(), kind::Menu);
      menu->SetParent(scene->GetBase(0));
      menu->LoadFromStream(in, version);
      scene->Draw();
      menu->Tick();  // not through the scene, which would free a finished menu
      scene->GetBase(0)->SetPointerPos(TPoint{3, 20});
      menu->MouseMove();
      menu->MouseLeftDown();
      menu->MouseHold();
      menu->MouseMove();
      menu->MouseLeftUp();
      menu->KeyRepeat();
      menu->SetOpenState(1);
      menu->Tick();
      menu->Tick();
      scene->Draw();
      if (version == kNewestRecordVersion) {
        const std::string normal = LoadBack(*scene, Save(*menu));
        Check(LoadBack(*scene, normal) == normal);
      }
    } catch (const Exception&) {
    }
  }
  GlobalQuibCache = nullptr;
  return 0;
}
