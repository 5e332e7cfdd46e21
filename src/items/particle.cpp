/*
 * Runs a particle emitter item. Each scene tick turns elapsed time into whole 16 ms frames, moves
 * the living particles by that many frames and, while spawning, creates new particles at random
 * places and intervals taken from the appearance record. Particles are scene items named after the
 * emitter plus a reusable number; TParticleImageList tracks them in birth order and hands out the
 * numbers, while the scene owns them. Each particle moves by its snow, star, fluff or twister
 * formula, or by the emitter's motion file, which all particles share without owning. The
 * emitter's Tick is a state machine: state 0 simulates the lead time once, state 1 spawns until
 * the duration runs out, and state 2 only moves particles until none are left.
 */
#include "items/particle.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/extmath.h"
#include "base/header.h"
#include "base/random.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/imagelist.h"
#include "platform/sysutils.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/motionlink.h"
#include "scene/scenemath.h"

namespace vesk {

using scenemath::kPi;
using scenemath::RoundSat;
using scenemath::TruncSat;

namespace {

// The frame period particles divide by.
constexpr int32_t kFramePeriod = 16;

// The sum is done in unsigned arithmetic so it wraps instead of overflowing: 2147483647 + 1 gives
// -2147483648.
int32_t WrapAdd32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// x^n for a whole n by repeated squaring, the integral power of the
// extended reals.
long double IntPower(long double x, int32_t n) {
  // A 64-bit count, so negating -2147483648 fits. For x = 2 and n = 5: r = 2, then x becomes 4 and
  // 16, and r = 32. An n of 0 gives 1.
  int64_t y = n < 0 ? -int64_t{n} : n;
  long double r = 1.0L;
  while (y > 0) {
    while ((y & 1) == 0) {
      y >>= 1;
      x *= x;
    }
    --y;
    r *= x;
  }
  return n < 0 ? 1.0L / r : r;
}

// The length of (x, y) through the larger one's square root form, as the
// extended library computes it: no overflow, and the same bits in every
// build.
long double Hypot(long double x, long double y) {
  x = std::fabs(x);
  y = std::fabs(y);
  // After this y is the larger value, so q is at most 1 and q * q cannot overflow.
  if (x > y) std::swap(x, y);
  // When both values are zero, this returns 0 without dividing.
  if (x == 0.0L) return y;
  const long double q = x / y;
  return y * std::sqrt(1.0L + q * q);
}

}  // namespace

// ---- TParticleImageList ------------------------------------------------------

TParticleImageList::~TParticleImageList() { Clear(); }

// freeNumbers_ is a min-heap, so the smallest returned number comes first. For example, with 0, 1
// and 2 handed out and then 1 and 0 returned, the next calls give 0, then 1, then 3.
int32_t TParticleImageList::TakeNumber() {
  if (!freeNumbers_.empty()) {
    const int32_t n = freeNumbers_.top();
    freeNumbers_.pop();
    return n;
  }
  return nextNumber_++;
}

void TParticleImageList::ReturnNumber(int32_t n) {
  // The -1 of a detached particle is ignored.
  if (n >= 0) freeNumbers_.push(n);
}

TVeskParticleImages* TParticleImageList::Add() {
  TVeskBaseList* scene = emitter_->GetScene();
  if (!scene || scene->GetItemCount() >= kMaxParticleSceneItems) return nullptr;
  const int32_t n = TakeNumber();
  // The name is the reserved byte, the emitter's name, the reserved byte again and the number;
  // number 3 ends the name in "3".
  const std::string name = std::string(1, kReservedNameByte) + emitter_->GetName() + kReservedNameByte +
                           std::to_string(n);
  // Capacity is grown before the scene item exists, so the push_back below cannot reallocate after
  // the particle has been made.
  if (items_.size() == items_.capacity()) items_.reserve(items_.size() * 2 + 1);
  TVeskParticleImages* p;
  try {
    p = NewSceneItem<TVeskParticleImages>(scene, name);
  } catch (...) {
    // The number goes back if the item cannot be made, so no number is lost.
    ReturnNumber(n);
    throw;
  }
  p->number_ = n;
  p->list_ = this;
  items_.push_back(p);
  return p;
}

void TParticleImageList::Remove(TVeskParticleImages* particle) {
  // The oldest die first in the scene's pass, the youngest first when the
  // scene is freed: both ends are looked at first.
  if (!items_.empty() && items_.back() == particle) {
    items_.pop_back();
  } else {
    auto it = std::find(items_.begin(), items_.end(), particle);
    // A particle that is not in the list keeps its number and list pointer.
    if (it == items_.end()) return;
    items_.erase(it);
  }
  ReturnNumber(particle->number_);
  particle->number_ = -1;
  particle->list_ = nullptr;
}

void TParticleImageList::Clear() {
  // Each particle is detached first, so its destructor does not call back into the list. Numbering
  // then restarts at 0.
  for (TVeskParticleImages* p : items_) p->Detach();
  items_.clear();
  freeNumbers_ = {};
  nextNumber_ = 0;
}

// ---- TVeskParticleImages -----------------------------------------------------

TVeskParticleImages::~TVeskParticleImages() {
  // The particle leaves the list, which returns its number, then detaches the shared motion so the
  // base destructor does not free it.
  if (list_) list_->Remove(this);
  Detach();
}

void TVeskParticleImages::Detach() {
  list_ = nullptr;
  number_ = -1;
  // The motion is the emitter's: it must neither be freed with the particle
  // nor keep the particle as its host.
  if (TCustomMotion* m = Motion.release())
    if (m->GetHost() == this) m->SetHost(nullptr);
}

void TVeskParticleImages::ShareMotion(TCustomMotion* motion) {
  (void)Motion.release();
  Motion.reset(motion);
}

void TVeskParticleImages::Create(TVeskObject* owner) {
  TVeskCustomImages::Create(owner);
  // Particles loop their frames unless SetAniPaused says otherwise.
  loop_ = true;
}

long double TVeskParticleImages::GetParam(int32_t i) {
  // An index outside 0 to 2 reads as 0.
  return i >= 0 && i < 3 ? params_[i] : 0.0L;
}

void TVeskParticleImages::SetParam(int32_t i, long double v) {
  if (i >= 0 && i < 3) params_[i] = v;
}

TVeskImageList* TVeskParticleImages::GetCurrentList() {
  // A detached particle has no frames to show.
  return list_ ? &list_->GetEmitter()->GetPictures() : nullptr;
}

void TVeskParticleImages::StartMotion() {
  SetOffsetX(GetWidth() / 2);
  SetOffsetY(GetHeight() / 2);
  switch (kind_) {
    // Snow sways around its birth place at an angular speed of 0.02 plus up to 0.02 times
    // RandomReal. A fall speed params_[0] of 0 or less becomes 0.1. An extra amplitude is drawn
    // only when params_[1] < params_[2].
    case pmSnow:
      originLeft_ = GetLeft();
      originTop_ = GetTop();
      amplitude_ = 0.0L;
      angularSpeed_ = RandomReal() * 0.02L + 0.02L;
      if (params_[0] <= 0.0L) params_[0] = 0.1L;
      if (params_[1] < params_[2]) amplitude_ = RandomReal() * (params_[2] - params_[1]);
      break;
    // A star burst flies out at a random angle, starting at radius params_[0] + 0.1. limit_ is the
    // distance to the parent corner farthest from the origin: an origin of (10, 10) in a 200×100
    // parent gives corner (200, 100) and a limit of about 210.2.
    case pmStar: {
      originLeft_ = GetLeft();
      originTop_ = GetTop();
      angle_ = RandomReal() * kPi * 2.0L;
      radius_ = params_[0] + 0.1L;
      long double s, c;
      SinCosExt(angle_, s, c);
      SetLeft(WrapAdd32(RoundSat(c * radius_), originLeft_));
      SetTop(WrapAdd32(RoundSat(s * radius_), originTop_));
      TVeskObject* parent = GetParent();
      const int32_t w = parent ? parent->GetWidth() : 0, h = parent ? parent->GetHeight() : 0;
      const long double cornerX = originLeft_ < w / 2.0L ? w : 0;
      const long double cornerY = originTop_ < h / 2.0L ? h : 0;
      limit_ = Hypot(cornerX - originLeft_, cornerY - originTop_);
      // The turn per step is drawn between 70% and 100% of params_[2].
      params_[2] = RandomReal() * (params_[2] * 0.3L) + params_[2] * 0.7L;
      break;
    }
    case pmFluff:
      // The horizontal speed is drawn between params_[1] and params_[2]. x_ keeps the fraction,
      // and originTop_ is the parabola's base.
      params_[1] = RandomReal() * (params_[2] - params_[1]) + params_[1];
      x_ = GetLeft();
      originTop_ = GetTop();
      break;
    case pmTwister:
      originLeft_ = GetLeft();
      y_ = GetTop();
      // The sway is drawn between 95% and 100% of half of params_[1], and the angular speed
      // between 50% and 100% of params_[2].
      amplitude_ = RandomReal() * (params_[1] / 2.0L * 0.05L) + params_[1] / 2.0L * 0.95L;
      radius_ = RandomReal() * (params_[2] * 0.5L) + params_[2] * 0.5L;
      break;
    default:
      break;
  }
}

void TVeskParticleImages::Advance(int32_t f) {
  // Age counts in milliseconds and wraps in 32 bits.
  age_ = WrapAdd32(age_, kFramePeriod * f);
  TVeskObject* parent = GetParent();
  switch (kind_) {
    case pmSnow: {
      angle_ += f * angularSpeed_;
      SetLeft(WrapAdd32(RoundSat(SinExt(angle_) * (params_[1] + amplitude_)), originLeft_));
      y_ += f * params_[0];
      // Fractional falls collect in y_ until they make whole pixels; a speed of 0.1 moves one
      // pixel every 10 frames.
      if (y_ >= 1.0L) {
        const int32_t n = TruncSat(y_);
        SetTop(WrapAdd32(GetTop(), n));
        y_ -= n;
      }
      if (!finished_) finished_ = (parent ? parent->GetHeight() : 0) <= GetZoomedTop();
      break;
    }
    case pmStar: {
      // Skipped frames are applied as params_[1]^(f-1) before placing, plus one factor after. With
      // f = 3 and a factor of 1.1 the radius grows by 1.331 in total.
      if (f > 1) radius_ *= IntPower(params_[1], f - 1);
      // A radius beyond the int32 range ends the particle before the radius is rounded to a
      // position.
      if (radius_ > 2147483647.0L || radius_ < -2147483647.0L) {
        finished_ = true;
        return;
      }
      long double s, c;
      SinCosExt(angle_, s, c);
      SetLeft(WrapAdd32(RoundSat(c * radius_), originLeft_));
      SetTop(WrapAdd32(RoundSat(s * radius_), originTop_));
      radius_ *= params_[1];
      if (!finished_) finished_ = limit_ <= radius_;
      // The angle turns by params_[2] once per call, however many frames passed.
      angle_ += params_[2];
      break;
    }
    case pmFluff: {
      x_ += f * params_[1];
      SetLeft(TruncSat(x_));
      // The top rises by params_[0]·t² from originTop_, with t the frames since birth; params_[0]
      // = 0.5 at t = 4 lifts it by 8 pixels.
      y_ += f;
      SetTop(static_cast<int32_t>(static_cast<uint32_t>(originTop_) -
                                  static_cast<uint32_t>(TruncSat(params_[0] * y_ * y_))));
      if (!finished_) {
        const int64_t zl = GetZoomedLeft(), zt = GetZoomedTop();
        // A particle finishes once it leaves through the side it moves toward, or through the top.
        if (params_[1] >= 0.0L)
          finished_ = (parent ? parent->GetWidth() : 0) <= zl || zt + GetHeight() < 0;
        else
          finished_ = zl + GetWidth() < 0 || zt + GetHeight() < 0;
      }
      break;
    }
    case pmTwister: {
      angle_ += f * radius_;
      if (angle_ > 2.0L * kPi) angle_ -= 2.0L * kPi;
      // The zoom z runs from 0.5 to 1 with |cos(angle/2)|. It also scales the sway and maps to an
      // order from -1000 (at z = 0.5) to 1000 (at z = 1).
      const long double z = std::fabs(CosExt(angle_ / 2.0L)) * 0.5L + 0.5L;
      SetFloatZoomX(z);
      SetFloatZoomY(z);
      SetLeft(WrapAdd32(TruncSat(SinExt(angle_) * amplitude_ * z), originLeft_));
      y_ -= params_[0];
      SetTop(TruncSat(y_));
      SetOrder(RoundSat((z - 0.5L) / 0.5L * 2000.0L - 1000.0L));
      if (!finished_) finished_ = int64_t{GetZoomedTop()} + GetHeight() < 0;
      break;
    }
    default:
      // An unknown motion kind ends the particle at once.
      finished_ = true;
      break;
  }
}

bool TVeskParticleImages::Tick() {
  // A finished particle neither moves nor animates; its result starts as true.
  bool r = finished_;
  SpawnTrail();
  if (!finished_) {
    if (TCustomMotion* m = GetMotion()) {
      // The motion is shared, so it is pointed at this particle and its age before each step.
      m->SetHost(this);
      m->SetElapsed(age_);
      r = m->Step();
    } else {
      r = TVeskCustomImages::Tick();
    }
  }
  // When the result is true, the particle leaves the emitter's list and its number is freed.
  if (r && list_) list_->Remove(this);
  return r;
}

// ---- TVeskParticle -----------------------------------------------------------

TVeskParticle::TVeskParticle() : pictures_(std::make_unique<TVeskImageList>()) {}

TVeskParticle::~TVeskParticle() {
  param_.reset();
  // The particles go before the control below would free them: they must
  // reach neither the list nor the motion by then.
  FreeParticles();
  pictures_->Clear();
  FreeSharedMotion();
}

void TVeskParticle::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  state_ = 0;
}

uint8_t TVeskParticle::GetCompoType() { return kind::Particle; }

bool TVeskParticle::GetPlaying() {
  if (paused_ || GetSuspended()) return false;
  if (TCustomMotion* m = GetMotion(); m && m->GetFinished()) return false;
  return true;
}

void TVeskParticle::FreeParticles() {
  // The particles leave the children in one pass, then are freed latest
  // born first.
  std::vector<TVeskParticleImages*> doomed;
  doomed.reserve(static_cast<size_t>(particles_.Count()));
  for (int32_t i = particles_.Count(); i-- > 0;) doomed.push_back(particles_.Get(i));
  particles_.Clear();
  // Particles among the children that are not in the list are collected too, so none outlive the
  // emitter.
  const std::unordered_set<TVeskObject*> listed(doomed.begin(), doomed.end());
  for (TVeskObject* c : GetChildren())
    if (auto* p = dynamic_cast<TVeskParticleImages*>(c); p && !listed.count(c)) doomed.push_back(p);
  if (doomed.empty()) return;
  Invalidate();
  // The particles leave the children before any is deleted, so the child list never holds a freed
  // object.
  RemoveChildrenIf([](const TVeskObject* c) { return dynamic_cast<const TVeskParticleImages*>(c) != nullptr; });
  for (TVeskParticleImages* p : doomed) {
    p->Detach();
    p->Parent = nullptr;
    delete p;
  }
}

void TVeskParticle::FreeSharedMotion() {
  if (!sharedMotion_) return;
  // The host is cleared before the motion is freed.
  sharedMotion_->SetHost(nullptr);
  sharedMotion_.reset();
}

void TVeskParticle::SetSource(const std::string& name) {
  // Any new source drops every particle, the pictures and the shared motion before loading.
  if (name == source_) return;
  source_ = name;
  FreeParticles();
  pictures_->Clear();
  FreeSharedMotion();
  if (TVeskBaseList* scene = GetScene()) {
    const int32_t self = scene->PlaceOfItem(this);
    if (self >= 0) scene->SetTickIndex(self);
  }
  // The extension is lowercased, so ".PNG" matches as well.
  const std::string ext = AnsiLowerCaseAscii(ExtractFileExt(name));
  // A particle track's picture may be a BMP or PNG file: the cache reads those too.
  if (ext == ".qib" || ext == ".bmp" || ext == ".png") {
    pictures_->LoadFromCache(this, name, false);
  } else if (ext == ".vmx") {
    sharedMotion_ = CreateParticleMotion(this);
    if (sharedMotion_) {
      sharedMotion_->SetLoop(loop_);
      sharedMotion_->LoadFromFile(name);
    }
  }
  // State 0 makes the next Tick simulate the lead time again.
  state_ = 0;
}

void TVeskParticle::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

void TVeskParticle::SetPartMotion(uint8_t v) {
  if (v == kind_) return;
  kind_ = v;
  // A new motion kind restarts the emitter from state 0.
  state_ = 0;
}

long double TVeskParticle::GetParam(int32_t i) { return i >= 0 && i < 3 ? params_[i] : 0.0L; }

void TVeskParticle::SetParam(int32_t i, long double v) {
  if (i >= 0 && i < 3) params_[i] = v;
}

void TVeskParticle::SetLoop(bool v) {
  loop_ = v;
  if (sharedMotion_) sharedMotion_->SetLoop(v);
}

TVeskParticleParam& TVeskParticle::GetParticleParam() {
  // The record is made on first use; it is null until then.
  if (!param_) param_ = std::make_unique<TVeskParticleParam>();
  return *param_;
}

bool TVeskParticle::Tick() {
  bool r = TVeskControl::Tick();
  if (GetSuspended()) return r;
  switch (state_) {
    case 0: {
      state_ = 1;
      // The lead is clamped to ±60000 ms and split into frames: 1000 gives 62 frames with 8 ms
      // carried. A lead of -1000 gives -62 frames, which raises countdown_ to 992 and delays the
      // first birth.
      accumulator_ = std::clamp(lead_, -kMaxParticleLead, kMaxParticleLead);
      countdown_ = 0;
      const int32_t frames = accumulator_ / kFramePeriod;
      accumulator_ %= kFramePeriod;
      Emit(frames, true);
      break;
    }
    case 1: {
      accumulator_ = WrapAdd32(accumulator_, kTickTime);
      const int32_t frames = accumulator_ / kFramePeriod;
      accumulator_ %= kFramePeriod;
      Emit(frames, true);
      // A duration of 0 or less spawns for ever. A positive duration counts down by kTickTime and
      // moves to state 2 once it drops below 1.
      if (duration_ > 0) {
        duration_ -= kTickTime;
        if (duration_ < 1) state_ = 2;
      }
      break;
    }
    case 2: {
      // Once no particles remain the result is true; until then they move without new births.
      r = particles_.Count() == 0;
      if (!r) {
        accumulator_ = WrapAdd32(accumulator_, kTickTime);
        const int32_t frames = accumulator_ / kFramePeriod;
        accumulator_ %= kFramePeriod;
        Emit(frames, false);
      }
      break;
    }
    default:
      break;
  }
  return r;
}

void TVeskParticle::SortChildren() {
  if (!sortHeld_) TVeskControl::SortChildren();
}

void TVeskParticle::Emit(int32_t f, bool spawning) {
  // Sorting is held back during births and moves and done once when Emit leaves, even on an
  // exception. A sort error is swallowed because it happens in a destructor.
  struct TSortOnce {
    TVeskParticle& e;
    explicit TSortOnce(TVeskParticle& emitter) : e(emitter) { e.sortHeld_ = true; }
    ~TSortOnce() {
      e.sortHeld_ = false;
      try {
        e.TVeskControl::SortChildren();
      } catch (...) {
      }
    }
  } sortOnce(*this);
  // Lead and countdown stay within a minute each way, so these sums fit.
  int32_t remaining = 0;
  // The countdown drops by the elapsed milliseconds. remaining is the time left after each birth,
  // used to move the newborn by the frames it would have moved.
  if (spawning) {
    countdown_ -= kFramePeriod * f;
    remaining = kFramePeriod * f;
  }
  // The list is walked from newest to oldest, and the count is checked again at each step.
  if (f > 0)
    for (int32_t i = particles_.Count(); i-- > 0;)
      if (i < particles_.Count()) particles_.Get(i)->Advance(f);
  if (!spawning || kind_ == pmNone) return;
  // For example, with 48 ms passed, a countdown of 8 and gaps of 20, the countdown runs -40, -20,
  // 0, 20, giving three births. Their remaining times are 28, 8 and -12, so only the first is
  // moved one frame.
  while (countdown_ <= 0) {
    int32_t left = 0, top = 0;
    if (param_) {
      left = WrapAdd32(param_->AppearLeft, Random(param_->LeftRange));
      top = WrapAdd32(param_->AppearTop, Random(param_->TopRange));
      int32_t gap = WrapAdd32(param_->Interval, Random(param_->IntervalRange));
      // Each gap is at least 10 ms, which bounds the births per call. Without a record, one
      // particle is born at (0, 0) and the countdown resets to 16.
      if (gap <= 10) gap = 10;
      countdown_ += gap;
      remaining -= gap;
    } else {
      countdown_ = kFramePeriod;
    }
    TVeskParticleImages* p = particles_.Add();
    // Particles born so far keep their places; the rest are not made.
    if (!p) return;  // no scene, or no room in it
    if (sharedMotion_) p->ShareMotion(sharedMotion_.get());
    p->SetIgnoreMouse(1);
    p->SetPartMotion(kind_);
    p->SetParent(this);
    p->SetAniPaused(loop_);
    p->SetLeft(left);
    p->SetTop(top);
    p->SetAlpha(alpha_);
    for (int32_t i = 0; i < 3; ++i) p->SetParam(i, params_[i]);
    if (pictures_->Count() >= 1) p->SetIndex(0);
    p->StartMotion();
    if (remaining > 0) p->Advance(remaining / kFramePeriod);
  }
}

// The field order must match LoadFromStream.
void TVeskParticle::SaveToStream(TStream& stream) {
  TVeskControl::SaveToStream(stream);
  WriteStreamString(stream, source_);
  WriteStreamByte(stream, kind_);
  for (long double v : params_) WriteStreamExtended(stream, v);
  WriteStreamInteger(stream, alpha_);
  WriteStreamInteger(stream, lead_);
  WriteStreamString(stream, onIdle_);
  WriteStreamByte(stream, paused_ ? 1 : 0);
  WriteStreamInteger(stream, duration_);
}

void TVeskParticle::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  SetSource(ReadStreamString(stream));
  kind_ = ReadStreamByte(stream);
  for (long double& v : params_) v = ReadStreamExtended(stream);
  alpha_ = ReadStreamInteger(stream);
  // Data older than version 104 keeps the current lead, onIdle, pause flag and duration.
  if (version >= 104) {
    lead_ = ReadStreamInteger(stream);
    onIdle_ = ReadStreamString(stream);
    paused_ = ReadStreamByte(stream) != 0;
    duration_ = ReadStreamInteger(stream);
  }
  // The lead is simulated again on the next Tick.
  state_ = 0;
}

void TVeskParticle::ReleaseSurfaces() {
  TVeskControl::ReleaseSurfaces();
  pictures_->ReleasePictures();
}

void TVeskParticle::CreateSurfaces() {
  // The pictures are reloaded before the control rebuilds its surfaces.
  pictures_->ReloadPictures();
  TVeskControl::CreateSurfaces();
}

void RegisterParticleItem() {
  // Lets the item factory make this item for the Particle kind.
  RegisterItemKind(kind::Particle,
                   [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskParticle>(scene); });
}

}  // namespace vesk
