/*
 * Implements the property motion: each tick looks its target up by name until found, then checks
 * that the scene still holds it. Tick returns true while the target is unfound or the property
 * index names no entry, and after the target leaves the scene. Saving writes the held target's
 * name, or the stored name when none is held.
 */
#include "items/propmotion.h"

#include "base/header.h"
#include "base/streamfields.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"

namespace vesk {

void TVeskPropMotion::Create(TVeskObject* owner) {
  TVeskComponent::Create(owner);
  // 255 names no property, so Tick waits until an index below kPropertyCount is set.
  propIndex_ = 255;
}

uint8_t TVeskPropMotion::GetCompoType() { return kind::PropMotion; }

bool TVeskPropMotion::TargetAlive() const {
  // A target counts as alive while it is a scene item or one of the scene's two bases.
  if (!target_ || !Scene) return false;
  return Scene->IndexOfItem(target_) >= 0 || target_ == Scene->GetBase(0) || target_ == Scene->GetBase(1);
}

bool TVeskPropMotion::Tick() {
  if (paused_ || !Scene) return false;
  if (!target_) {
    TVeskObject* found = Scene->FindObject(targetName_);
    if (!found || propIndex_ >= kPropertyCount) return true;
    target_ = found;
    Apply();
    return false;
  }
  return !TargetAlive();
}

void TVeskPropMotion::SaveToStream(TStream& stream) {
  TVeskComponent::SaveToStream(stream);
  WriteStreamString(stream, TargetAlive() ? target_->GetName() : targetName_);
  WriteStreamInteger(stream, propIndex_);
  WriteStreamExtended(stream, valueA_);
  WriteStreamInteger(stream, numberB_);
  WriteStreamInteger(stream, mode_);
  WriteStreamExtended(stream, valueD_);
  WriteStreamInteger(stream, numberC_);
  WriteStreamByte(stream, paused_);
}

void TVeskPropMotion::LoadFromStream(TStream& stream, int32_t version) {
  TVeskComponent::LoadFromStream(stream, version);
  SetTargetName(ReadStreamString(stream));
  propIndex_ = static_cast<uint8_t>(ReadStreamInteger(stream));
  valueA_ = ReadStreamExtended(stream);
  numberB_ = ReadStreamInteger(stream);
  mode_ = static_cast<uint8_t>(ReadStreamInteger(stream));
  valueD_ = ReadStreamExtended(stream);
  numberC_ = ReadStreamInteger(stream);
  // Older streams have no paused byte, so paused_ keeps its value.
  if (version >= 126) paused_ = ReadStreamByte(stream) != 0;
}

void RegisterPropMotionItem() {
  RegisterItemKind(kind::PropMotion,
                   [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskPropMotion>(scene); });
}

}  // namespace vesk
