// Reads the records of the media items (video, sound, timer, property
// motion), of the embedded film item and of the sound track from random
// bytes. The first byte picks the record and its version; damage must
// surface as a vesk::Exception, never as a crash. A record that loads is
// ticked, drawn, saved and read back, and must then save to the same bytes.
// The embedded film finds two small films ("a.vpx" with a background, "b.vpx"
// without) in a folder of the run's own.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/vrfiles.h"
#include "film/filmmanager.h"
#include "film/frms.h"
#include "film/globals.h"
#include "film/soundtrack.h"
#include "memfolder.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

using namespace vesk;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Bytes(TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
}

std::string FilmBytes(TColor colour) {
  TFilmManager film;
  film.SetScreenSize(TPoint{16, 12});
  film.SetColor(colour);
  auto* box = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
  box->SetLength(5);
  box->SetStartWidth(4);
  box->SetStartHeight(4);
  box->SetEndWidth(6);
  box->SetEndHeight(6);
  auto* sound = static_cast<TSoundFrameList*>(film.AddTrack(std::make_unique<TSoundFrameList>(&film)));
  sound->SetLength(5);
  film.LinkTracks();
  TMemoryStream m;
  film.SaveToStream(m, "a.vpx");
  return Bytes(m);
}

struct Media {
  fuzzing::TMemFolder folder{"media"};
  TVrFileManager files{std::vector<std::string>{}};
  Media() {
    folder.Write("a.vpx", FilmBytes(0x0000FF));
    folder.Write("b.vpx", FilmBytes(-1));
    files.SetBaseDir(folder.Path());
  }
};

const uint8_t kKinds[] = {kind::Video, kind::Sound, kind::Timer, kind::PropMotion, kind::Padoro};

std::string SaveItem(TVeskObject& o) {
  TMemoryStream m;
  o.SaveToStream(m);
  return Bytes(m);
}

std::string LoadItemBack(TVeskBaseList& scene, uint8_t k, const std::string& bytes) {
  TVeskObject* o = CreateItem(&scene, k);
  o->SetParent(scene.GetBase(0));
  TBorrowedMemoryStream in(bytes.data(), bytes.size());
  o->LoadFromStream(in, kNewestRecordVersion);
  Check(in.GetPosition() == static_cast<int64_t>(bytes.size()));
  return SaveItem(*o);
}

std::string SaveTrack(const TSoundFrameList& t) {
  TMemoryStream m;
  t.SaveToStream(m, "C:\\films\\");
  return Bytes(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Media media;
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const int32_t which = selector % 6;
  ++data;
  --size;
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(32);
  scene->SetHeight(24);
  GlobalScene = scene.get();
  GlobalFileManager = &media.files;
  TBorrowedMemoryStream in(data, size);
  try {
    if (which == 5) {
      // Track versions 112 down to 100; below 108 the volumes change scale.
      const int32_t version = kPresentationVersion - (selector / 6) % 13;
      TFilmManager film;
      TSoundFrameList t(&film);
      t.LoadFromStream(in, "C:\\films\\", version);
      const std::string once = SaveTrack(t);
      TSoundFrameList back(&film);
      TBorrowedMemoryStream again(once.data(), once.size());
      back.LoadFromStream(again, "C:\\films\\", kPresentationVersion);
      // The name goes through the film's path rules, which need not give
      // the same text twice for names that climb above the drive; every
      // other field must come back as it was written.
      const std::string twice = SaveTrack(back);
      constexpr size_t kHead = 27, kTail = 18;  // the track record; volumes, balances, flags
      Check(twice.size() >= kHead + 4 + kTail && once.size() >= kHead + 4 + kTail);
      Check(twice.compare(0, kHead, once, 0, kHead) == 0);
      Check(twice.compare(twice.size() - kTail, kTail, once, once.size() - kTail, kTail) == 0);
    } else {
      // The newest record form down to 100; only the newest is read back.
      const int32_t version = kNewestRecordVersion - (selector / 6) % (kNewestRecordVersion - 99);
      const uint8_t k = kKinds[which];
      TVeskObject* o = CreateItem(scene.get(), k);
      o->SetParent(scene->GetBase(0));
      o->LoadFromStream(in, version);
      for (int i = 0; i < 3; ++i) {
        scene->Tick();
        scene->Draw();
      }
      if (version == kNewestRecordVersion && scene->IndexOfItem(o) >= 0) {
        const std::string normal = LoadItemBack(*scene, k, SaveItem(*o));
        Check(LoadItemBack(*scene, k, normal) == normal);
      }
    }
  } catch (const Exception&) {
  }
  scene.reset();
  GlobalScene = nullptr;
  GlobalFileManager = nullptr;
  return 0;
}
