/*
 * Plays a film file inside a scene item, driven by the scene's ticks. SetSource loads the film and
 * picks its scene: the item's private scene when the film has a wipe track or a colour of 0 or
 * more, otherwise the outer scene with this item as the owner of the film's objects. Tick adds 16
 * ms of time unless the item is paused, held, ended or has a redraw pending. It turns that time
 * into a frame at framesPerSecond_, stops or loops at the film's end, draws the frame, and reports
 * the private base's dirty areas to the outer base. Draw then copies the private scene's changed
 * areas onto the canvas. Each entry into the film holds a TNestingGuard, so films nested through
 * one another's scenes stop at kMaxFilmNesting levels.
 */
#include "items/padoro.h"

#include <algorithm>

#include "base/lists.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "scene/basellist.h"
#include "scene/filmlink.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"

namespace vesk {

namespace {

// Milliseconds one scene tick advances.
constexpr int32_t kTickMs = 16;

// Embedded films at work on the stack right now: an embedded film whose
// scene holds another one nests, and a cycle of them would nest for ever.
thread_local int gFilmNesting = 0;

// Counts one film level for the guard's lifetime. The constructor throws before counting when
// kMaxFilmNesting levels are already active, so a throw leaves the count unchanged and no
// destructor runs.
class TNestingGuard {
 public:
  TNestingGuard() {
    if (gFilmNesting >= kMaxFilmNesting)
      throw EFilmNestingError("Embedded films nest more than " + std::to_string(kMaxFilmNesting) + " deep");
    ++gFilmNesting;
  }
  ~TNestingGuard() { --gFilmNesting; }
  // A copy would decrement the count once more than it was incremented.
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;
};

// The sums are taken in 64 bits before Sat brings each one back to a coordinate, so shifting an
// edge near the int32 limits does not overflow.
TRect Moved(const TRect& r, int64_t dx, int64_t dy) {
  using scenemath::Sat;
  return TRect{Sat(r.Left + dx), Sat(r.Top + dy), Sat(r.Right + dx), Sat(r.Bottom + dy)};
}

}  // namespace

TVeskPadoro::TVeskPadoro() = default;

// Invalidate may throw, and a destructor must not, so its failure is swallowed and FreeFilm still
// runs.
TVeskPadoro::~TVeskPadoro() {
  try {
    Invalidate();
  } catch (...) {
  }
  // The film's tracks give their objects up while both scenes still stand.
  FreeFilm();
}

void TVeskPadoro::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  // The private scene exists only from Create on; every member that uses private_ checks it for
  // null, so those calls also work before Create.
  private_ = NewObject<TVeskBaseList>();
  framesPerSecond_ = 60;
}

uint8_t TVeskPadoro::GetCompoType() { return kind::Padoro; }

void TVeskPadoro::FreeFilm() {
  // The pointer is empty before the film dies, so the children it frees
  // leaving this item find no film to tell.
  film_.reset();
  // The last private draw no longer matches anything, so the next Draw must draw the private scene
  // again.
  privateDrawn_ = false;
}

TVeskBase* TVeskPadoro::PrivateBase() const { return private_ ? private_->GetShownBase() : nullptr; }

// True only when a film is loaded and its scene is the private one SetSource chose; a film in the
// outer scene draws as this item's children instead.
bool TVeskPadoro::PlaysPrivately() const { return film_ && private_ && film_->GetScene() == private_.get(); }

bool TVeskPadoro::GetPlaying() {
  // The film counts as not playing when its last drawn frame is the final one or later. An empty
  // film has a count of 0, so index 0 >= -1 reports it as not playing.
  if (!film_ || GetIndex() >= GetCount() - 1 || paused_) return false;
  return !GetSuspended();
}

int32_t TVeskPadoro::GetWidth() { return private_ ? private_->GetWidth() : 0; }
int32_t TVeskPadoro::GetHeight() { return private_ ? private_->GetHeight() : 0; }

void TVeskPadoro::SetWidth(int32_t v) {
  if (private_) private_->SetWidth(v);
}

void TVeskPadoro::SetHeight(int32_t v) {
  if (private_) private_->SetHeight(v);
}

void TVeskPadoro::SetSource(const std::string& name) {
  Invalidate();
  // The same name again returns after the first Invalidate, keeping the film and its time.
  if (name == source_) return;
  source_ = name;
  if (FilmFileExists(name)) {
    // The guard counts this level while the film loads and sets up its scene.
    TNestingGuard guard;
    FreeFilm();
    // CreateFilm may give no film; source_ then keeps the new name with nothing to play.
    film_ = CreateFilm();
    if (film_) {
      // On any failure the half-loaded film is freed before rethrowing, so film_ never holds a
      // film whose scene was not set up.
      try {
        film_->SetVolume(volume_);
        film_->LoadFromFile(name);
        // A wipe track or a colour needs a scene of its own: the private scene, with no owner
        // item. Otherwise the film's objects join the outer scene under this item, and the private
        // scene takes the film's size.
        if (film_->HasWipeTrack() || film_->GetColor() >= 0) {
          film_->SetScene(private_.get());
          film_->SetOwnerItem(nullptr);
        } else {
          film_->SetScene(Scene);
          film_->SetOwnerItem(this);
          SetWidth(film_->GetWidth());
          SetHeight(film_->GetHeight());
        }
        film_->SetupScene();
      } catch (...) {
        FreeFilm();
        throw;
      }
    }
  } else {
    FreeFilm();
  }
  if (private_) private_->Tick();
  Invalidate();
  time_ = 0;
  ended_ = false;
  // A redraw_ of 2 makes the next Tick draw frame 0 and keeps time still for two Ticks.
  redraw_ = 2;
  privateDrawn_ = false;
}

int32_t TVeskPadoro::GetIndex() { return film_ ? film_->GetLastFrame() : 0; }

void TVeskPadoro::SetIndex(int32_t index) {
  // The frame time is a double, as the film's is: 30 frames give 500 ms.
  time_ = scenemath::TruncSat(index * static_cast<long double>(1000.0 / framesPerSecond_));
  ended_ = false;
  // Nothing is drawn here. A redraw_ of 2 makes the next Tick draw the frame for this time even
  // when the film's last frame already equals it.
  redraw_ = 2;
  privateDrawn_ = false;
}

int32_t TVeskPadoro::GetCount() { return film_ ? film_->GetLength() : 0; }

void TVeskPadoro::SetRepeat(bool v) {
  loop_ = v;
  // Clearing ended_ lets a film stopped at its end wrap on the next tick when looping, or post
  // OnPlayEnd again when not.
  ended_ = false;
}

void TVeskPadoro::SetPaused(bool v) {
  if (v == paused_) return;
  paused_ = v;
  // The film stays paused while either flag is on, so turning one flag off leaves it paused while
  // the other is still set.
  if (film_) film_->SetPaused(paused_ || GetSuspended());
}

void TVeskPadoro::SetSuspended(bool v) {
  if (v == Suspended) return;
  Suspended = v;
  if (film_) film_->SetPaused(paused_ || GetSuspended());
}

void TVeskPadoro::SetVolume(int32_t v) {
  // Negative volumes become 0; for example, -5 is stored as 0.
  volume_ = std::max(v, 0);
  if (film_) film_->SetVolume(volume_);
}

void TVeskPadoro::RemoveChild(TVeskObject* child) {
  // The film forgets the child before it leaves, so its tracks keep no pointer to the removed
  // object.
  if (film_) film_->ForgetObject(child);
  TVeskControl::RemoveChild(child);
}

bool TVeskPadoro::Tick() {
  bool r = TVeskControl::Tick();
  if (!film_) return r;
  TNestingGuard guard;
  const bool held = GetSuspended();
  film_->SetSoundEnabled(!held && !paused_);
  // While paused, neither time nor frame moves, and the private scene is not ticked.
  if (paused_) return r;
  // Time advances only while the film has not ended, is not held and has no redraw pending. The
  // addition wraps in 32 bits.
  if (!ended_ && !held && redraw_ < 1) time_ = static_cast<int32_t>(static_cast<uint32_t>(time_) + kTickMs);
  const long double frameTime = static_cast<long double>(1000.0 / framesPerSecond_);
  // At 60 fps a frame lasts about 16.67 ms, so a time of 100 gives round(6.0) = 6 and a time of
  // 108 gives round(6.48) = 6.
  int32_t frame = scenemath::RoundSat(time_ / frameTime);
  const int32_t length = film_->GetLength();
  if (frame >= length) {
    const int32_t last = static_cast<int32_t>(static_cast<uint32_t>(length) - 1u);
    if (!loop_) {
      // The event is posted only on the first tick that reaches the end, because ended_ is set
      // right after. The frame then stays on the last one.
      if (autoScrap_)
        r = true;
      else if (!ended_ && !onPlayEnd_.empty())
        PostEvent(evt::OnPlayEnd, onPlayEnd_);
      ended_ = true;
      frame = last;
    } else {
      // Looping wraps past the end and adds the loop start, capped at the last frame. For example,
      // length 100, loop start 20 and frame 105 give 5 + 20 = 25, and time_ becomes that frame's
      // time, 417.
      const int64_t wrapped = int64_t{frame} % std::max(length, 1) + film_->GetLoopStart();
      frame = static_cast<int32_t>(std::min<int64_t>(wrapped, last));
      time_ = scenemath::RoundSat(frame * frameTime);
    }
  }
  // A frame is drawn when a redraw is forced or the frame has changed.
  if (redraw_ == 2 || film_->GetLastFrame() != frame) {
    film_->DrawFrame(frame);
    privateDrawn_ = false;
  }
  if (redraw_ > 0) --redraw_;
  private_->Tick();
  privateDrawn_ = false;
  TVeskBase* inner = PrivateBase();
  TVeskBase* outer = GetBase();
  // Areas the private base marked as changed are handed to the outer base at the item's screen
  // position, so the outer base redraws them.
  if (inner && outer) {
    const int32_t dx = GetScreenLeft(), dy = GetScreenTop();
    TClipList& dirty = inner->GetDirtyRects();
    for (int32_t i = 0; i < dirty.Count(); ++i) outer->AddDirtyRect(Moved(dirty.GetRect(i), dx, dy));
  }
  return r;
}

void TVeskPadoro::Draw() {
  if (PlaysPrivately()) {
    TNestingGuard guard;
    TVeskBase* inner = PrivateBase();
    TVeskBase* outer = GetBase();
    TCustomDIBX* canvas = GetCanvas();
    if (inner && outer) {
      const int32_t dx = GetScreenLeft(), dy = GetScreenTop();
      // Copies a base's dirty list into a vector, so whole lists can be compared.
      auto dirtyOf = [](TVeskBase* b) {
        std::vector<TRect> out;
        TClipList& list = b->GetDirtyRects();
        out.reserve(static_cast<size_t>(list.Count()));
        for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.GetRect(i));
        return out;
      };
      TCustomDIBX* picture = private_->GetSurface();
      // The outer base draws its children once for each of its dirty areas.
      // Drawn again for the same areas with nothing changed, the private
      // scene gives the same pixels, and the areas it reports are already in
      // the outer base's list: only the copy, clipped to the area at hand,
      // is left to do.
      if (!privateDrawn_ || dirtyOf(outer) != drawnFor_) {
        // The outer dirty areas, moved into private coordinates, are added to the private base, so
        // the private scene redraws whatever the outer base is about to redraw.
        for (const TRect& d : dirtyOf(outer)) inner->AddDirtyRect(Moved(d, -int64_t{dx}, -int64_t{dy}));
        private_->Draw();
        // Remembers the private areas drawn this time, so a repeated call can copy them again
        // without drawing.
        copied_ = dirtyOf(inner);
        for (const TRect& r : copied_) {
          const TRect at = Moved(r, dx, dy);
          // Without a canvas nothing is copied, but the areas are still reported to the outer
          // base.
          if (canvas) canvas->Draw(at.Left, at.Top, picture, r, false, false, false);
          outer->AddDirtyRect(at);
        }
        // The list is taken after the additions above, which change it, so the next call with an
        // unchanged list compares equal.
        drawnFor_ = dirtyOf(outer);
        privateDrawn_ = true;
      } else if (canvas) {
        for (const TRect& r : copied_) {
          const TRect at = Moved(r, dx, dy);
          canvas->Draw(at.Left, at.Top, picture, r, false, false, false);
        }
      }
    }
  }
  // Private bases 0 and 1 have their dirty lists cleared after every Draw, private or not, so old
  // areas do not carry into the next tick.
  if (private_) {
    for (int32_t i = 0; i < 2; ++i)
      if (TVeskBase* b = private_->GetBase(i)) b->GetDirtyRects().Clear();
  }
  TVeskControl::Draw();
}

// Children are tried from last to first, skipping reserved names. The item itself answers only
// when its ignore-mouse value is below 8 and its bit is in set; for example, value 2 needs bit 4
// of set.
TVeskObject* TVeskPadoro::ObjectAtPoint(TPoint p, TIgnoreMouseSet set) {
  if (!GetVisible()) return nullptr;
  TRect r = GetAbsoluteRect();
  if (!PtInRect(r, p)) return nullptr;
  const uint8_t im = GetIgnoreMouse();
  TVeskObject* candidate = (im < 8 && (set & (1u << im))) ? this : nullptr;
  const std::vector<TVeskObject*>& children = GetChildren();
  for (size_t i = children.size(); i-- > 0;) {
    if (IsReservedName(children[i]->GetName())) continue;
    if (TVeskObject* o = children[i]->ObjectAtPoint(p, set)) return o;
  }
  return candidate;
}

void TVeskPadoro::ReleaseSurfaces() {
  if (private_) private_->ReleaseSurfaces();
  privateDrawn_ = false;
}

void TVeskPadoro::CreateSurfaces() {
  if (private_) private_->CreateSurfaces();
  privateDrawn_ = false;
  // Surfaces were rebuilt, so the current frame is drawn again unless the film is paused.
  if (film_ && !paused_) {
    TNestingGuard guard;
    film_->DrawFrame(film_->GetLastFrame());
  }
}

// The field order must match LoadFromStream. The index saved is the film's last drawn frame.
void TVeskPadoro::SaveToStream(TStream& stream) {
  TVeskControl::SaveToStream(stream);
  WriteStreamString(stream, source_);
  WriteStreamByte(stream, loop_);
  WriteStreamByte(stream, paused_);
  WriteStreamByte(stream, autoScrap_);
  WriteStreamString(stream, onPlayEnd_);
  WriteStreamString(stream, onIdle_);
  WriteStreamInteger(stream, GetIndex());
  WriteStreamByte(stream, rewindOnLoad_);
  WriteStreamInteger(stream, volume_);
  WriteStreamByte(stream, muteOnLoad_);
  WriteStreamByte(stream, ended_);
}

// Fields are read by version: onIdle from 104, index and rewind flag from 117, volume and mute
// flag from 129, ended from 133. Older data keeps the current values.
void TVeskPadoro::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  // The film loads first, so that the pause, index and volume that follow reach it.
  SetSource(ReadStreamString(stream));
  loop_ = ReadStreamByte(stream) != 0;
  SetPaused(ReadStreamByte(stream) != 0);
  autoScrap_ = ReadStreamByte(stream) != 0;
  ReadStreamString(stream, onPlayEnd_);
  if (version >= 104) ReadStreamString(stream, onIdle_);
  int32_t index = 0;
  if (version >= 117) {
    index = ReadStreamInteger(stream);
    rewindOnLoad_ = ReadStreamByte(stream) != 0;
  }
  int32_t volume = volume_;
  if (version >= 129) {
    volume = ReadStreamInteger(stream);
    muteOnLoad_ = ReadStreamByte(stream) != 0;
  } else {
    muteOnLoad_ = false;
  }
  if (version >= 133) ended_ = ReadStreamByte(stream) != 0;
  // Only a positive frame with rewind off is restored. SetIndex clears ended_, so a restored
  // position overrides a saved ended flag.
  if (index > 0 && !rewindOnLoad_) SetIndex(index);
  // Muting drops the saved volume and stores 0.
  if (muteOnLoad_) volume = 0;
  SetVolume(volume);
}

void RegisterPadoroItem() {
  // Lets the item factory make this item for the Padoro kind.
  RegisterItemKind(kind::Padoro, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskPadoro>(scene); });
}

}  // namespace vesk
