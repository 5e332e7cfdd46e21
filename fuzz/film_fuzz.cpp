// The film loader and the drawing of its frames, over random bytes and over
// written films with bytes overwritten. Every input must end in a drawn
// frame or a load error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/vrfiles.h"
#include "film/filmmanager.h"
#include "film/frms.h"
#include "film/globals.h"
#include "film/imagetrack.h"
#include "film/tiletrack.h"
#include "items/quibcollection.h"
#include "platform/sysutils.h"
#include "support/picturefiles.h"
#include "support/quibwriter.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskobject.h"

namespace {

using namespace vesk;

// The media the picture and tile tracks name: layered images of 24 bits with
// three cells and a transparent colour, and of 8 bits with two layers; a
// BMP and a PNG picture.
const std::string& MediaFolder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/vesk-film-fuzz-XXXXXX";
    const std::string dir = std::string(mkdtemp(tmpl) ? tmpl : "/tmp") + "/";
    test::QuibFileSpec sprite;
    for (int32_t c = 0; c < 3; ++c) {
      test::QuibFrameSpec f;
      f.width = 12;
      f.height = 10;
      f.delay = c == 2 ? 100 : 50;
      f.transColor = 0xFF00FF;
      test::QuibLayerSpec l;
      l.pixels = test::SolidRows(12, 10, 24, 0xFF00FF);
      for (int32_t y = 2; y < 8; ++y) test::PutPixel(l.pixels, 12, 24, (y + c) % 12, y, 0x00FF00);
      f.layers.push_back(l);
      sprite.frames.push_back(f);
    }
    test::QuibFileSpec layered;
    test::QuibFrameSpec f;
    f.width = 9;
    f.height = 7;
    f.bitCount = 8;
    for (int32_t k = 0; k < 2; ++k) {
      test::QuibLayerSpec l;
      l.pixels = test::SolidRows(9, 7, 8, static_cast<uint32_t>(k + 1));
      l.transColor = k == 1 ? 0 : -1;
      f.layers.push_back(l);
    }
    layered.frames.push_back(f);
    const test::PictureSpec picture = test::PictureSpec::Pattern(10, 6, 3);
    for (const auto& [name, bytes] : {std::pair{"s.qib", test::WriteQuib(sprite)}, {"l.qib", test::WriteQuib(layered)},
                                      {"b.bmp", test::BmpFile(picture)},
                                      {"p.png", test::PngFile(picture, test::PngKind::RgbAlpha)}}) {
      TFileStream out(dir + name, fmCreate);
      out.WriteBuffer(bytes.data(), bytes.size());
    }
    return dir;
  }();
  static const bool cleanup = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(MediaFolder(), ec);
  }) == 0;
  (void)cleanup;
  return folder;
}

// A small film of chained and free box, picture and tile tracks, as the
// writer saves it; one box continues a later track.
const std::string& WrittenFilm() {
  static const std::string bytes = [] {
    TFilmManager film;
    film.SetScreenSize(TPoint{96, 64});
    film.SetColor(0x102030);
    for (int32_t i = 0; i < 4; ++i) {
      auto* box = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
      box->SetOwnStart(i * 3);
      box->SetLength(5 + i);
      box->SetStartPos(TPoint{i * 10 - 5, i * 7});
      box->SetEndPos(TPoint{80 - i * 9, 50 - i});
      box->SetStartAlpha(i == 1 ? -100 : i * 60);
      box->SetEndAlpha(i == 2 ? 0 : -20);
      box->SetStartColor(0x0000FF << i);
      box->SetEndColor(0x00FF00);
      box->SetStartBorderWidth(i);
      box->SetEndBorderWidth(3);
      box->SetStartBorderColor(i == 3 ? -1 : 0xFFFFFF);
      box->SetEndBorderColor(0x808080);
      box->SetStartClipSize(TPoint{i * 5, 20});
      box->SetEndClipSize(TPoint{30, 30});
      box->SetModeX(static_cast<uint8_t>(i));
      box->SetStartBlurSpan(32);
      box->SetEndBlurSpan(48);
      box->SetStartBlurDelay(64);
      box->SetEndBlurDelay(64);
      if (i == 3) box->SetParentIndex(1);
      if (i == 0) box->SetParentIndex(2);  // a later track
    }
    for (int32_t i = 0; i < 4; ++i) {
      auto* t = static_cast<TImageFrameList*>(
          film.AddTrack(i < 2 ? std::make_unique<TImageFrameList>(&film) : std::make_unique<TTileFrameList>(&film)));
      t->SetSource(i % 2 ? "c:\\f\\l.qib" : "c:\\f\\s.qib");
      t->SetOwnStart(i * 2);
      t->SetLength(i == 1 ? 0 : 6 + i);
      t->SetAnchor(TPoint{i, 2});
      t->SetStartPos(TPoint{i * 12, 5});
      t->SetEndPos(TPoint{70 - i * 8, 40});
      t->SetStartZoomX(i == 3 ? 0.5L : 1.0L);
      t->SetEndZoomX(2.0L);
      t->SetEndZoomY(0.75L);
      t->SetStartAngle(i == 0 ? 30.0L : 0.0L);
      t->SetEndAngle(i == 0 ? -90.0L : 0.0L);
      t->SetStartAlpha(i * 50);
      t->SetEndAlpha(-30);
      t->SetStartClipSize(TPoint{i == 2 ? 0 : 20, 15});
      t->SetEndClipSize(TPoint{40, 30});
      t->SetFlipH(i == 1);
      t->SetFlipV(i == 2);
      t->SetStartBlurSpan(16);
      t->SetStartBlurDelay(48);
      if (auto* tile = dynamic_cast<TTileFrameList*>(t)) {
        tile->SetStartTileWidth(30);
        tile->SetEndTileWidth(60);
        tile->SetStartScroll(TPoint{-7, 3});
        tile->SetEndScroll(TPoint{20, -11});
        tile->SetDistanceX(i == 3 ? 16 : 0);
        tile->SetDistanceY(9);
      }
      if (i == 3) t->SetParentIndex(4);
    }
    film.LinkTracks();
    TMemoryStream out;
    film.SaveToStream(out, "c:\\f\\demo.vpx");
    return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
  }();
  return bytes;
}

void LoadAndDraw(const std::string& bytes) {
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(128);
  scene->SetHeight(96);
  TVrFileManager files(std::vector<std::string>{});
  files.SetBaseDir(MediaFolder());
  TQuibCollection cache(files);
  GlobalFileManager = &files;
  GlobalQuibCache = &cache;
  try {
    TFilmManager film;
    film.SetScene(scene.get());
    film.SetSkipPrepare(true);
    TBorrowedMemoryStream stream(bytes.data(), bytes.size());
    film.LoadFromStream(stream, "demo.vpx");  // media beside it: in the media folder
    const int32_t length = film.GetLength();
    // A film may end before frame 0, down to INT32_MIN.
    for (int32_t n : {0, length / 2, static_cast<int32_t>(static_cast<uint32_t>(length) - 1u)}) {
      film.PrepareFrame(n);
      film.DrawFrame(n);
      scene->Tick();
      scene->Draw();
    }
  } catch (const Exception&) {
    // A load error is a fine ending.
  }
  scene.reset();
  GlobalQuibCache = nullptr;
  GlobalFileManager = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadAndDraw(std::string(reinterpret_cast<const char*>(data), size));
  // The same bytes as (offset low, offset high, value) triples overwriting a
  // written film.
  std::string film = WrittenFilm();
  for (size_t i = 0; i + 2 < size && i < 96; i += 3)
    film[(data[i] | data[i + 1] << 8) % film.size()] = static_cast<char>(data[i + 2]);
  if (size % 7 == 3) film.resize(film.size() - data[0] % film.size());
  LoadAndDraw(film);
  return 0;
}
