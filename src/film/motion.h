// The motion player: plays a motion film (".vmx") on one host item, which
// its tracks move and repaint frame by frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "film/filmmanager.h"
#include "scene/motionlink.h"

namespace vesk {

// Motions that load or step other motions (a motion naming itself, directly
// or through others) are refused beyond this depth.
constexpr int kMaxMotionNesting = 8;

// Held while a motion file is loaded, stepped or read for its files; the
// one beyond kMaxMotionNesting raises EFilmError.
class TMotionNestingGuard {
 public:
  TMotionNestingGuard();
  ~TMotionNestingGuard();
  TMotionNestingGuard(const TMotionNestingGuard&) = delete;
  TMotionNestingGuard& operator=(const TMotionNestingGuard&) = delete;
};

class TVeskMotion : public TCustomMotion {
 public:
  TVeskMotion();
  ~TVeskMotion() override;

  bool Step() override;
  bool GetFinished() const override { return finished_; }
  void Reset() override;
  void Redraw() override;
  TVeskObject* GetHost() const override { return film_->GetHostItem(); }
  void SetHost(TVeskObject* host) override { film_->SetHostItem(host); }
  void LoadFromFile(const std::string& name) override;
  int32_t GetFrameCount() const override { return film_->GetLength(); }
  int32_t GetFrame() const override { return frame_; }
  int32_t GetElapsed() const override { return elapsed_; }
  void SetElapsed(int32_t ms) override { elapsed_ = ms; }

  TFilmManager& GetFilm() { return *film_; }
  int32_t GetWarmUp() const { return warmUp_; }

 private:
  std::unique_ptr<TFilmManager> film_;
  int32_t elapsed_ = 0;
  int32_t warmUp_ = 2;
  bool finished_ = false;
  int32_t frame_ = 0;
  TPoint lastHostPos_{};
};

}  // namespace vesk
