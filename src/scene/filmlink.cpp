/*
 * Keeps the single film link and answers through it: each entry point runs RegisterFilmPlayer once
 * before reading the link, and a function the link leaves unset gives no film or false.
 */
#include "scene/filmlink.h"

#include <mutex>

namespace vesk {

namespace {
TFilmLink gFilmLink;
std::once_flag gFilmRegistered;

const TFilmLink& Link() {
  std::call_once(gFilmRegistered, RegisterFilmPlayer);
  return gFilmLink;
}
}  // namespace

void SetFilmLink(const TFilmLink& link) { gFilmLink = link; }

std::unique_ptr<TCustomFilm> CreateFilm() {
  const TFilmLink& link = Link();
  return link.Create ? link.Create() : nullptr;
}

bool FilmFileExists(const std::string& name) {
  const TFilmLink& link = Link();
  return link.FileExists && link.FileExists(name);
}

}  // namespace vesk
