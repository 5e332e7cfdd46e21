// What the embedded-film item needs of a film: the film manager lives with
// the film code; an item reaches it only through this interface and
// CreateFilm, so the items do not depend on the film loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/exceptions.h"
#include "platform/types.h"

namespace vesk {

class TVeskObject;
class TVeskBaseList;

// Films that play films (an embedded film whose scene holds another one)
// are refused beyond this depth: a film naming itself, directly or through
// others, would nest for ever.
constexpr int kMaxFilmNesting = 8;
VESK_DECLARE_EXCEPTION(EFilmNestingError, Exception);

class TCustomFilm {
 public:
  virtual ~TCustomFilm() = default;
  // Through the running request's media file manager.
  virtual void LoadFromFile(const std::string& name) = 0;
  virtual TVeskBaseList* GetScene() const = 0;
  virtual void SetScene(TVeskBaseList* scene) = 0;
  // The item that plays the film inside another scene (none: the film owns
  // its scene).
  virtual void SetOwnerItem(TVeskObject* item) = 0;
  virtual void SetupScene() = 0;
  virtual bool HasWipeTrack() const = 0;
  virtual TColor GetColor() const = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual int32_t GetLength() const = 0;
  virtual int32_t GetLoopStart() const = 0;
  // The frame drawn last.
  virtual int32_t GetLastFrame() const = 0;
  virtual void DrawFrame(int32_t n) = 0;
  virtual void SetPaused(bool paused) = 0;
  virtual void SetSoundEnabled(bool enabled) = 0;
  virtual void SetVolume(int32_t volume) = 0;
  // An object the film made is being freed by someone else: no track may
  // reach it any more.
  virtual void ForgetObject(const TVeskObject* o) = 0;
};

struct TFilmLink {
  std::unique_ptr<TCustomFilm> (*Create)() = nullptr;
  // Does the running request's media file manager know the name?
  bool (*FileExists)(const std::string& name) = nullptr;
};

// The film code links itself in here (from RegisterFilmPlayer).
void SetFilmLink(const TFilmLink& link);

// Defined by the film code: calls SetFilmLink. The functions below call it
// once, before their first use, so the link is made in this one place.
void RegisterFilmPlayer();

// A new, empty film, or none while no film code is linked in.
std::unique_ptr<TCustomFilm> CreateFilm();
// False without a running request or a linked film code.
bool FilmFileExists(const std::string& name);

}  // namespace vesk
