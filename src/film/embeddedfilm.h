// The film manager as the embedded-film item sees it (scene/filmlink.h).
#pragma once

#include "film/filmmanager.h"
#include "scene/filmlink.h"

namespace vesk {

// Forwards each TCustomFilm call to the TFilmManager it owns, so scene items reach the film only
// through this interface.
class TEmbeddedFilm : public TCustomFilm {
 public:
  // The film's size sizes the item's private scene.
  void LoadFromFile(const std::string& name) override {
    film_.LoadFromFile(name);
    // The size is checked after loading, so an invalid width or height raises EFilmError with the
    // film already read into film_.
    film_.CheckPictureSize();
  }
  TVeskBaseList* GetScene() const override { return film_.GetScene(); }
  void SetScene(TVeskBaseList* scene) override { film_.SetScene(scene); }
  void SetOwnerItem(TVeskObject* item) override { film_.SetOwnerItem(item); }
  void SetupScene() override { film_.SetupScene(); }
  bool HasWipeTrack() const override { return film_.HasWipeTrack(); }
  TColor GetColor() const override { return film_.GetColor(); }
  int32_t GetWidth() const override { return film_.GetWidth(); }
  int32_t GetHeight() const override { return film_.GetHeight(); }
  int32_t GetLength() const override { return film_.GetLength(); }
  int32_t GetLoopStart() const override { return film_.GetLoopStart(); }
  int32_t GetLastFrame() const override { return film_.GetLastFrame(); }
  void DrawFrame(int32_t n) override { film_.DrawFrame(n); }
  void SetPaused(bool paused) override { film_.SetPaused(paused); }
  void SetSoundEnabled(bool enabled) override { film_.SetSoundEnabled(enabled); }
  void SetVolume(int32_t volume) override { film_.SetVolume(volume); }
  void ForgetObject(const TVeskObject* o) override;

  // Exposes the manager itself, for callers that need more than the TCustomFilm calls.
  TFilmManager& GetFilm() { return film_; }

 private:
  TFilmManager film_;
};

}  // namespace vesk
