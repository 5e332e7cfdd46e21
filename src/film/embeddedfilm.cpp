/*
 * Registers TEmbeddedFilm with the film link, which lets scene items create films and test film
 * names.
 */
#include "film/embeddedfilm.h"

#include "base/vrfiles.h"
#include "film/globals.h"

namespace vesk {

void TEmbeddedFilm::ForgetObject(const TVeskObject* o) {
  for (int32_t i = 0; i < film_.TrackCount(); ++i) film_.GetTrack(i)->ForgetTarget(o);
}

void RegisterFilmPlayer() {
  TFilmLink link;
  link.Create = []() -> std::unique_ptr<TCustomFilm> { return std::make_unique<TEmbeddedFilm>(); };
  // With no global file manager, no name exists.
  link.FileExists = [](const std::string& name) { return GlobalFileManager && GlobalFileManager->FileExists(name); };
  SetFilmLink(link);
}

}  // namespace vesk
