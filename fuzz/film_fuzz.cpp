// The film loader and the drawing of its frames, over random bytes and over
// written films with bytes overwritten. Every input must end in a drawn
// frame or a load error.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "film/filmmanager.h"
#include "film/frms.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/veskobject.h"

namespace {

using namespace vesk;

// A small film of chained and free box tracks, as the writer saves it;
// one continues a later track.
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
  try {
    TFilmManager film;
    film.SetScene(scene.get());
    film.SetSkipPrepare(true);
    TBorrowedMemoryStream stream(bytes.data(), bytes.size());
    film.LoadFromStream(stream, "c:\\f\\demo.vpx");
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
