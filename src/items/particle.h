// The particle emitter (kind 14) and its particles: brief pictures born at
// random places and intervals inside the emitter, each moving along one of
// four patterns (snow, star burst, fluff, twister) and showing the frames of
// the emitter's layered image or of one motion file shared by all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "items/customimages.h"

namespace vesk {

class TCustomMotion;
class TVeskImageList;
class TVeskParticle;
class TVeskParticleImages;

// Motion kinds of the particles (PM_NONE .. PM_TWISTER).
enum : uint8_t { pmNone = 0, pmSnow = 1, pmStar = 2, pmFluff = 3, pmTwister = 4 };

// Where and how often particles appear, in the emitter's coordinates and in
// milliseconds; the particle track fills it.
struct TVeskParticleParam {
  int32_t AppearLeft = 0, AppearTop = 0;
  int32_t LeftRange = 0, TopRange = 0;
  int32_t Interval = 0, IntervalRange = 0;
};

// The living particles of an emitter, in order of birth. The scene owns the
// particles; the list only refers to them. It also hands out the numbers of
// their names: the smallest number no living particle holds, as a scan of
// the scene would find it, without one.
class TParticleImageList {
 public:
  explicit TParticleImageList(TVeskParticle* emitter) : emitter_(emitter) {}
  ~TParticleImageList();
  TParticleImageList(const TParticleImageList&) = delete;
  TParticleImageList& operator=(const TParticleImageList&) = delete;

  // A new particle in the emitter's scene, appended; none without a scene
  // or in a scene already holding kMaxParticleSceneItems items.
  TVeskParticleImages* Add();
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TVeskParticleImages* Get(int32_t i) const { return items_[static_cast<size_t>(i)]; }
  // No effect when the particle is not in the list.
  void Remove(TVeskParticleImages* particle);
  // Forgets every particle, which then refers to no list and no motion.
  void Clear();
  TVeskParticle* GetEmitter() const { return emitter_; }

 private:
  int32_t TakeNumber();
  void ReturnNumber(int32_t n);

  TVeskParticle* emitter_;
  std::vector<TVeskParticleImages*> items_;
  // Numbers below nextNumber_ given back by particles that have gone.
  std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> freeNumbers_;
  int32_t nextNumber_ = 0;
};

class TVeskParticleImages : public TVeskCustomImages {
 public:
  TVeskParticleImages() = default;
  ~TVeskParticleImages() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override { return 0; }
  // The loop flag (GetAniPaused / SetAniPaused).
  bool GetRepeat() override { return loop_; }
  void SetRepeat(bool v) override { loop_ = v; }
  uint8_t GetPartMotion() override { return kind_; }
  void SetPartMotion(uint8_t v) override { kind_ = v; }
  long double GetParam(int32_t i) override;
  void SetParam(int32_t i, long double v) override;
  void Draw() override { TVeskCustomImage::Draw(); }
  bool Tick() override;
  bool WantsAutoName() override { return false; }
  TVeskImageList* GetCurrentList() override;
  void EndOfFrames() override { finished_ = true; }

  // Sets the place, motion values and random draws of a new particle.
  void StartMotion();
  // Moves the particle on by f frames of 16 ms.
  void Advance(int32_t frames);

  bool GetFinished() const { return finished_; }
  int32_t GetAge() const { return age_; }
  long double GetLimitDistance() const { return limit_; }

 private:
  friend class TParticleImageList;
  friend class TVeskParticle;
  // Shows the emitter's motion, which it does not own.
  void ShareMotion(TCustomMotion* motion);
  // Leaves the emitter's list and its shared motion.
  void Detach();

  long double params_[3] = {0.0L, 0.0L, 0.0L};
  long double x_ = 0.0L, y_ = 0.0L;
  long double amplitude_ = 0.0L, angularSpeed_ = 0.0L, angle_ = 0.0L, radius_ = 0.0L;
  int32_t originLeft_ = 0, originTop_ = 0;
  uint8_t kind_ = pmNone;
  int32_t age_ = 0;
  long double limit_ = 0.0L;
  bool loop_ = true;
  TParticleImageList* list_ = nullptr;
  int32_t number_ = -1;  // of its name
  bool finished_ = false;
};

class TVeskParticle : public TVeskControl {
 public:
  TVeskParticle();
  ~TVeskParticle() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  bool GetPlaying() override;
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  int32_t GetAlpha() override { return alpha_; }
  void SetAlpha(int32_t v) override;
  // The lead time, in milliseconds.
  int32_t GetIndex() override { return lead_; }
  void SetIndex(int32_t v) override { lead_ = v; }
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  int32_t GetDuration() override { return duration_; }
  void SetDuration(int32_t v) override { duration_ = v; }
  uint8_t GetPartMotion() override { return kind_; }
  void SetPartMotion(uint8_t v) override;
  long double GetParam(int32_t i) override;
  void SetParam(int32_t i, long double v) override;
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;
  // Held back while particles are born and moved, then done once: the
  // particles' names are unique, so one sort gives the order the sorts at
  // each step would have given.
  void SortChildren() override;

  // The source is a picture (true) rather than a motion file.
  bool GetPictureSource() const { return pictureSource_; }
  void SetPictureSource(bool v) { pictureSource_ = v; }
  // The loop flag every new particle and the shared motion get.
  bool GetLoop() const { return loop_; }
  void SetLoop(bool v);
  // The appearance record, made on first use; FreeParticleParam drops it.
  TVeskParticleParam& GetParticleParam();
  TVeskParticleParam* FindParticleParam() const { return param_.get(); }
  void FreeParticleParam() { param_.reset(); }

  int32_t GetState() const { return state_; }
  TVeskImageList& GetPictures() { return *pictures_; }
  TParticleImageList& GetParticles() { return particles_; }
  TCustomMotion* GetSharedMotion() const { return sharedMotion_.get(); }

 private:
  // Moves the particles on by f frames and, when spawning, lets new ones
  // appear for the time that passed.
  void Emit(int32_t frames, bool spawning);
  void FreeParticles();
  void FreeSharedMotion();

  int32_t state_ = 0;
  std::unique_ptr<TVeskParticleParam> param_;
  std::string source_;
  std::unique_ptr<TVeskImageList> pictures_;
  TParticleImageList particles_{this};
  uint8_t kind_ = pmNone;
  long double params_[3] = {0.0L, 0.0L, 0.0L};
  int32_t alpha_ = 0;
  int32_t countdown_ = 0;
  int32_t accumulator_ = 0;
  int32_t lead_ = 0;
  std::string onIdle_;
  bool paused_ = false;
  int32_t duration_ = 0;
  bool loop_ = false;
  bool pictureSource_ = false;
  std::unique_ptr<TCustomMotion> sharedMotion_;
  bool sortHeld_ = false;
};

// A lead time simulates at most this many milliseconds either way: beyond a
// minute no particle of a film is still on screen, and a lead near 2^31
// would otherwise make hundreds of millions of particles in one tick.
constexpr int32_t kMaxParticleLead = 60000;
// No particle is born into a scene that already holds this many items: a
// damaged film of many emitters with long leads would otherwise fill the
// memory (a particle costs a few kilobytes).
constexpr int32_t kMaxParticleSceneItems = 8192;

void RegisterParticleItem();

}  // namespace vesk
