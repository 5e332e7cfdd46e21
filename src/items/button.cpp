/*
 * Implements the button's look machine. Mouse and key handlers pick a look through SetListIndex.
 * Each look plays either its frame list or a motion, loaded from a source file by extension.
 * RunClick posts the notify event, then either toggles a grouped button's selection or starts the
 * clicked look. Tick plays the current look, and when the clicked look ends it posts the play-end
 * event and moves to the look requested meanwhile. The caption label is laid out lazily and drawn
 * after the picture.
 */
#include "items/button.h"

#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/imagelist.h"
#include "platform/sysutils.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/motionlink.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"
#include "text/kwlabels.h"

namespace vesk {

namespace {
// "IM_NONE" and "IM_RCLICK".
constexpr TIgnoreMouseSet kClickModes = (1 << 0) | (1 << 4);
}  // namespace

TVeskButton::TVeskButton() = default;

// Each state motion is detached from the button before it is freed.
TVeskButton::~TVeskButton() {
  SetSurface(nullptr);
  SetSurface2(nullptr);
  for (auto& m : stateMotions_)
    if (m) {
      m->SetHost(nullptr);
      m.reset();
    }
  caption_.reset();
}

// The caption list gets exactly one label; CaptionLabel and every caption accessor use label 0.
void TVeskButton::Create(TVeskObject* owner) {
  TVeskImages::Create(owner);
  caption_ = std::make_unique<TKwLabelList>();
  caption_->AddLabel();
}

uint8_t TVeskButton::GetCompoType() { return kind::Button; }

// Normal uses the inherited motion, looks 1 to 3 their own, and kLeaving (-1) none, so Tick then
// falls back to frames.
TCustomMotion* TVeskButton::GetMotion() {
  if (state_ == kNormal) return Motion.get();
  if (state_ >= kHover && state_ <= kClicked) return stateMotions_[static_cast<size_t>(state_)].get();
  return nullptr;
}

// ---- state ---------------------------------------------------------------------------

void TVeskButton::SetListIndex(int32_t s) {
  if (state_ == kClicked) {
    // The clicked look is not interrupted; the request waits for its end.
    resumeState_ = s;
    return;
  }
  if (s == state_) return;
  // A look other than normal is refused when it has neither a motion nor frames, so the state
  // stays as it was; normal is always accepted.
  if (s > 0) {
    TVeskImageList* list = GetList(s);
    const bool hasMotion = s <= kClicked && stateMotions_[static_cast<size_t>(s)];
    if (!hasMotion && (!list || list->Count() == 0)) return;
  }
  Invalidate();
  state_ = s;
  // Entering the clicked look forgets any earlier resume request, so it ends on normal unless a
  // later request arrives.
  if (s == kClicked) resumeState_ = kNormal;
  // Passing through -1 makes setting 0 a change even when the index was already 0.
  SetIndex(-1);
  SetIndex(0);
  if (TCustomMotion* m = GetMotion()) m->Reset();
}

void TVeskButton::SetLookSource(int32_t look, const std::string& name) {
  std::string& stored = sources_[static_cast<size_t>(look)];
  if (name == stored) return;
  stored = name;
  if (state_ == look) {
    SetIndex(-1);
    SetSurface(nullptr);
    SetSurface2(nullptr);
  }
  TVeskImageList* list = GetList(look);
  list->Clear();
  auto& motion = stateMotions_[static_cast<size_t>(look)];
  if (motion) {
    motion->SetHost(nullptr);
    motion.reset();
  }
  // The extension is compared lower-cased, so ".QIB" loads as frames; names with any other
  // extension leave the look empty.
  const std::string ext = AnsiLowerCaseAscii(ExtractFileExt(name));
  if (ext == ".qib") {
    list->LoadFromCache(list, name, false);
  } else if (ext == ".vmx") {
    motion = CreateMotion();
    if (motion) {
      motion->SetHost(this);
      motion->LoadFromFile(name);
    }
  }
  if (state_ == look && list->Count() > 0) SetIndex(0);
}

void TVeskButton::SetPaused(bool v) {
  TVeskImages::SetPaused(v);
  if (!GetPaused()) SetListIndex(kNormal);
}

// ---- groups ------------------------------------------------------------------------

void TVeskButton::SetGroupIndex(int32_t g) {
  // The parent is called with the new group index so it can act on the group.
  if (g == groupIndex_) return;
  groupIndex_ = g;
  if (auto* parent = dynamic_cast<TVeskControl*>(Parent)) parent->SelectInGroup(this, g);
}

void TVeskButton::SetSelected(bool b) {
  if (b == selected_) return;
  // Only a grouped button (index not 0) can be selected; deselecting is always allowed.
  if (b && groupIndex_ == 0) return;
  selected_ = b;
  SetListIndex(b ? kPressed : kNormal);
  if (auto* parent = dynamic_cast<TVeskControl*>(Parent)) parent->SelectInGroup(this, groupIndex_);
}

// Sets the selection without the group check and without calling the parent.
void TVeskButton::StoreSelected(bool b) {
  selected_ = b;
  SetListIndex(b ? kPressed : kNormal);
}

// The flag is held by the parent's group; without a parent nothing changes.
void TVeskButton::SetAllowAllUp(bool b) {
  auto* parent = dynamic_cast<TVeskControl*>(Parent);
  if (!parent) return;
  parent->SetGroupAllowAllUp(groupIndex_, b);
  parent->SelectInGroup(this, groupIndex_);
}

// ---- input -------------------------------------------------------------------------

bool TVeskButton::PointerOnButton() {
  TVeskBase* base = GetBase();
  return base && base->ObjectAtPoint(base->GetPointerPos(), kClickModes) == this;
}

void TVeskButton::MouseMove() {
  // Phase 1 is a held press: the pressed look shows while the pointer stays over the button or it
  // is selected. Any other non-zero phase ignores movement.
  if (pressPhase_ == 1) {
    SetListIndex(!selected_ && !PointerOnButton() ? kNormal : kPressed);
    return;
  }
  if (pressPhase_ != 0) return;
  if (!GetPaused() && !selected_)
    SetListIndex(kHover);
  else
    SetListIndex(selected_ ? kPressed : kNormal);
  TVeskImages::MouseMove();
}

void TVeskButton::MouseOut() {
  // A playing clicked look is not cut short by the pointer leaving.
  if (state_ == kClicked) return;
  SetListIndex(selected_ ? kPressed : kNormal);
  TVeskImages::MouseOut();
}

void TVeskButton::MouseLeftDown() {
  const uint8_t im = GetIgnoreMouse();
  // In other ignore-mouse modes the press is left to the base handling.
  if (im != 0 && im != 4) {
    TVeskImages::MouseLeftDown();
    return;
  }
  TVeskBase* base = GetBase();
  if (!GetPaused() && state_ != kClicked) {
    if (base) base->SetButtonFlags(base->GetButtonFlags() | 4);
    SetListIndex(kPressed);
    pressPhase_ = 1;
  }
  if (base) base->SetPressReset(0);
}

// A click needs the release over the button after a press began here. Phase -1 set by RunClick is
// kept, so Tick returns true.
void TVeskButton::MouseLeftUp() {
  if (pressPhase_ == 1 && PointerOnButton()) {
    RunClick();
    if (pressPhase_ < 0) return;
  }
  pressPhase_ = 0;
  // A grouped button keeps the look its selection gave it.
  if (groupIndex_ == 0 && state_ != kClicked) SetListIndex(kNormal);
}

void TVeskButton::KeyRepeat() {
  if (Scene && (Scene->KeyRepeated(vk::Return) || Scene->KeyRepeated(vk::Space))) RunClick();
  TVeskControl::KeyRepeat();
}

void TVeskButton::RunClick() {
  // The notify event is posted before any group or look change.
  if (!onNotify_.empty()) PostEvent(evt::OnNotify, onNotify_);
  if (groupIndex_ != 0) {
    // A held group button stays down unless the group may be all up.
    if (!allowAllUp_ && selected_) return;
    SetSelected(!selected_);
    return;
  }
  SetListIndex(kClicked);
  // state_ is not kClicked only when the clicked look was refused. With auto scrap set, phase -1
  // then makes every Tick return true.
  if (state_ != kClicked && GetAutoScrap()) pressPhase_ = -1;
}

// Returns true only for phase -1, or when a look finishes with auto scrap set.
bool TVeskButton::Tick() {
  if (pressPhase_ < 0) return true;
  bool finished = false;
  if (TCustomMotion* m = GetMotion()) {
    finished = m->Step();
  } else {
    TVeskImageList* list = GetCurrentList();
    int32_t index = GetIndex();
    // Frames advance only while a valid frame is shown and the item is visible, unpaused and not
    // suspended.
    if (index >= 0 && list && list->Count() > index && GetVisible() && !GetPaused() && !GetSuspended()) {
      timeLeft_ -= kTickTime;
      while (timeLeft_ <= 0) {
        index = GetIndex();
        if (index + 1 < list->Count()) {
          SetIndex(index + 1);
          continue;
        }
        // Reaching the last frame counts as finished only for the clicked look; the other looks
        // just stop or, with GetAniPaused, restart at frame 0.
        finished = state_ == kClicked;
        if (GetAniPaused()) {
          timeLeft_ = 0;
          SetIndex(0);
        }
        break;
      }
    }
  }
  if (!finished) return false;
  if (GetAutoScrap()) return true;
  const std::string label = GetOnPlayEnd();
  if (!label.empty()) PostEvent(evt::OnPlayEnd, label);
  // Setting kLeaving first means SetListIndex neither defers the request nor skips it as
  // unchanged. For example, a resume state of 0 differs from -1, so the normal look is applied and
  // its motion reset.
  state_ = kLeaving;
  SetListIndex(resumeState_);
  return false;
}

// ---- caption -----------------------------------------------------------------------

TKwLabelDIB* TVeskButton::CaptionLabel() const { return caption_ ? caption_->GetLabel(0) : nullptr; }

// An empty caption needs no redraw. Dirty makes the next AfterDrawPicture lay out and render the
// label once.
void TVeskButton::CaptionChanged() {
  TKwLabelDIB* label = CaptionLabel();
  if (!label || label->GetText().empty()) return;
  label->Dirty = 1;
  Invalidate();
}

int32_t TVeskButton::GetFontHeight() { return caption_->GetFontSize(); }
void TVeskButton::SetFontHeight(int32_t v) {
  if (v == caption_->GetFontSize()) return;
  caption_->SetFontSize(v);
  CaptionChanged();
}
std::string TVeskButton::GetFontName() { return caption_->FontName; }
void TVeskButton::SetFontName(const std::string& v) {
  if (v == caption_->FontName) return;
  caption_->FontName = v;
  CaptionChanged();
}
uint8_t TVeskButton::GetFontStyle() { return caption_->FontStyle; }
void TVeskButton::SetFontStyle(uint8_t v) {
  if (v == caption_->FontStyle) return;
  caption_->FontStyle = v;
  CaptionChanged();
}
TColor TVeskButton::GetFontColor() { return caption_->Color; }
void TVeskButton::SetFontColor(TColor v) {
  if (v == caption_->Color) return;
  caption_->Color = v;
  CaptionChanged();
}
bool TVeskButton::GetAntiAlias() { return caption_->GrayMode > 0; }
void TVeskButton::SetAntiAlias(bool v) {
  // On maps to gray mode 3 and off to 0; the getter reads any positive mode as on.
  const int32_t mode = v ? 3 : 0;
  if (mode == caption_->GrayMode) return;
  caption_->GrayMode = mode;
  CaptionChanged();
}

std::string TVeskButton::GetText() {
  TKwLabelDIB* label = CaptionLabel();
  return label ? label->GetText() : std::string();
}

void TVeskButton::SetText(const std::string& s) {
  TKwLabelDIB* label = CaptionLabel();
  if (!label || s == label->GetText()) return;
  label->SetText(s);
  label->Dirty = 1;
  Invalidate();
}

TPoint TVeskButton::GetCaptionOrigin() {
  TKwLabelDIB* label = CaptionLabel();
  const int32_t lw = label ? label->Width : 0, lh = label ? label->Height : 0;
  // The label is centred. For example, Width 100 and a label width of 40 give (100 - 40) / 2 = 30
  // past the screen left. The 64-bit sums are saturated back to 32 bits.
  int64_t x = (int64_t{Width} - lw) / 2 + GetScreenLeft();
  int64_t y = (int64_t{Height} - lh) / 2 + GetScreenTop();
  // The pressed and clicked looks shift the caption one pixel right and down.
  if (state_ == kPressed || state_ == kClicked) {
    ++x;
    ++y;
  }
  return TPoint{scenemath::Sat(x), scenemath::Sat(y)};
}

void TVeskButton::AfterDrawPicture() {
  TKwLabelDIB* label = CaptionLabel();
  if (!label || label->GetText().empty()) return;
  // The target is refetched on every draw, and nothing is drawn without a canvas.
  caption_->Target = GetCanvas();
  if (!caption_->Target) return;
  if (label->Dirty) {
    caption_->Layout();
    label->Render();
  }
  const TPoint p = GetCaptionOrigin();
  label->Draw(p.X, p.Y);
}

// ---- record ------------------------------------------------------------------------

void TVeskButton::SaveToStream(TStream& stream) {
  // The field order must match LoadFromStream, which reads onIdle and the clicked source only from
  // version 104 and the caption from 137.
  TVeskImages::SaveToStream(stream);
  WriteStreamString(stream, sources_[kHover]);
  WriteStreamString(stream, sources_[kPressed]);
  WriteStreamInteger(stream, groupIndex_);
  WriteStreamByte(stream, selected_ ? 1 : 0);
  WriteStreamByte(stream, allowAllUp_ ? 1 : 0);
  WriteStreamString(stream, onNotify_);
  WriteStreamString(stream, onIdle_);
  WriteStreamString(stream, sources_[kClicked]);
  caption_->SaveToStream(stream);
}

void TVeskButton::LoadFromStream(TStream& stream, int32_t version) {
  TVeskImages::LoadFromStream(stream, version);
  // The frame index loaded by the base is kept and restored last, because the source and selection
  // setters below may reset it.
  const int32_t index = GetIndex();
  SetHoverSource(ReadStreamString(stream));
  SetPressedSource(ReadStreamString(stream));
  groupIndex_ = ReadStreamInteger(stream);
  const bool selected = ReadStreamByte(stream) != 0;
  allowAllUp_ = ReadStreamByte(stream) != 0;
  onNotify_ = ReadStreamString(stream);
  if (version >= 104) {
    onIdle_ = ReadStreamString(stream);
    SetClickedSource(ReadStreamString(stream));
  }
  if (version >= 137) caption_->LoadFromStream(stream, version);
  // selected_ still holds its earlier value here, so a value equal to it changes nothing, and a
  // button outside a group stays unselected.
  SetSelected(selected);
  pressPhase_ = 0;
  SetIndex(index);
}

void RegisterButtonItem() {
  RegisterItemKind(kind::Button, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskButton>(scene); });
}

}  // namespace vesk
