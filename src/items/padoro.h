// The embedded film item: a film inside the scene. It plays its film at 60
// frames a second on the scene's ticks, loops it or stops at its end and
// queues the play-end event (43). A film that needs a scene of its own (one
// with transitions or a background colour) plays into the item's private
// scene, whose changed areas the item copies onto its base; any other plays
// into the item's own scene as the item's children.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/veskcontrol.h"

namespace vesk {

class TCustomFilm;
class TVeskBaseList;

class TVeskPadoro : public TVeskControl {
 public:
  TVeskPadoro();
  ~TVeskPadoro() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  bool GetAutoScrap() override { return autoScrap_; }
  void SetAutoScrap(bool v) override { autoScrap_ = v; }
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  bool GetPlaying() override;
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  void SetWidth(int32_t v) override;
  void SetHeight(int32_t v) override;
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  int32_t GetIndex() override;
  void SetIndex(int32_t index) override;
  int32_t GetCount() override;
  bool GetRepeat() override { return loop_; }  // the loop flag
  void SetRepeat(bool v) override;
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override;
  void SetSuspended(bool v) override;  // the held flag
  bool GetRewindOnLoad() override { return rewindOnLoad_; }
  void SetRewindOnLoad(bool v) override { rewindOnLoad_ = v; }
  bool GetMuteOnLoad() override { return muteOnLoad_; }
  void SetMuteOnLoad(bool v) override { muteOnLoad_ = v; }
  int32_t GetVolume() override { return volume_; }
  void SetVolume(int32_t v) override;
  std::string GetOnPlayEnd() override { return onPlayEnd_; }
  void SetOnPlayEnd(const std::string& s) override { onPlayEnd_ = s; }
  void RemoveChild(TVeskObject* child) override;
  void Draw() override;
  TVeskObject* ObjectAtPoint(TPoint p, TIgnoreMouseSet set) override;
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;

  TVeskBaseList* GetPrivateScene() const { return private_.get(); }
  TCustomFilm* GetFilm() const { return film_.get(); }
  int32_t GetTime() const { return time_; }
  bool GetEnded() const { return ended_; }
  // Does the film play into the private scene?
  bool PlaysPrivately() const;

 private:
  void FreeFilm();
  // The private scene's current base.
  class TVeskBase* PrivateBase() const;

  std::unique_ptr<TVeskBaseList> private_;
  std::unique_ptr<TCustomFilm> film_;
  std::string source_;
  int32_t time_ = 0;
  bool loop_ = false;
  bool paused_ = false;
  bool autoScrap_ = false;
  std::string onPlayEnd_;
  std::string onIdle_;
  bool ended_ = false;
  int32_t redraw_ = 0;  // countdown: time stands still while it is 1 or more
  int32_t volume_ = 0;
  bool rewindOnLoad_ = false;
  bool muteOnLoad_ = false;
  int32_t framesPerSecond_ = 60;
  // The base's dirty areas the private scene was last drawn for: an outer
  // base draws its children once per dirty area, and the private scene
  // need not be drawn again for the same areas while nothing changed.
  std::vector<TRect> drawnFor_;
  std::vector<TRect> copied_;  // the private areas copied at that draw
  bool privateDrawn_ = false;
};

void RegisterPadoroItem();

}  // namespace vesk
