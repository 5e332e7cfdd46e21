/*
 * The images item shows one frame at a time from its lists of frames; the base class uses list 0
 * unless overridden. Source decides what fills list 0: a layered animation file loads its frames
 * from the cache, while a motion file loads a motion instead. Surfaces point at a list's pictures,
 * so they are cleared before the pictures are released and set again after the pictures are
 * reloaded. Records add repeat, auto-scrap, source and the two event names after the base fields.
 */
#include "items/images.h"

#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/imagelist.h"
#include "platform/sysutils.h"
#include "scene/itemfactory.h"
#include "scene/motionlink.h"

namespace vesk {

TVeskImages::TVeskImages() = default;

TVeskImages::~TVeskImages() {
  // The surfaces shown may belong to the lists; nothing is drawn from them
  // once the lists are gone.
  ExternalSurface = nullptr;
  ExternalMask = nullptr;
  lists_.clear();
}

void TVeskImages::Create(TVeskObject* owner) {
  TVeskCustomImages::Create(owner);
  lists_.clear();
  // The lists are built here rather than in the constructor, because a constructor call would not
  // reach an override of the virtual GetListCount.
  for (int32_t i = 0; i < GetListCount(); ++i) lists_.push_back(std::make_unique<TVeskImageList>());
}

uint8_t TVeskImages::GetCompoType() { return kind::Images; }

TVeskImageList* TVeskImages::GetList(int32_t i) {
  return i < 0 || i >= static_cast<int32_t>(lists_.size()) ? nullptr : lists_[static_cast<size_t>(i)].get();
}

TVeskImageList* TVeskImages::GetCurrentList() { return GetList(GetListIndex()); }

void TVeskImages::SetRepeat(bool v) {
  if (v) {
    if (TCustomMotion* m = GetMotion()) {
      // Turning repeat on restarts a finished motion. Without a motion, it restarts from frame 0
      // when the current frame is not valid.
      if (m->GetFinished()) m->Reset();
    } else if (!IsValidFrame(index_)) {
      // Stored before SetIndex(0) so that call already sees repeat on.
      repeat_ = v;
      SetIndex(0);
    }
  }
  repeat_ = v;
}

void TVeskImages::SetSource(const std::string& name) {
  if (name == source_) return;
  source_ = name;
  if (GetListIndex() == 0) {
    // The shown frame and surfaces come from list 0's pictures, so they are dropped before the
    // list is cleared.
    SetIndex(-1);
    SetSurface(nullptr);
    SetSurface2(nullptr);
  }
  if (TVeskImageList* list = GetList(0)) list->Clear();
  if (Motion) {
    Motion->SetHost(nullptr);
    Motion.reset();
  }
  // The extension is compared in lower case, so ".QIB" loads frames as well.
  const std::string ext = AnsiLowerCaseAscii(ExtractFileExt(name));
  if (ext == ".qib") {
    if (TVeskImageList* list = GetList(0)) list->LoadFromCache(this, name, false);
  } else if (ext == ".vmx") {
    LoadMotion(name);
    if (Motion) {
      // One step and a reset leave a fresh motion at its start.
      Motion->Step();
      Motion->Reset();
    }
  } else {
    // Any other extension shows nothing and takes no space.
    SetWidth(0);
    SetHeight(0);
  }
  if (GetListIndex() == 0)
    if (TVeskImageList* list = GetList(0); list && list->Count() > 0) SetIndex(0);
}

void TVeskImages::ReleaseSurfaces() {
  // The surface may be one of the list pictures released below, so it is detached first.
  SetSurface(nullptr);
  TVeskCustomImages::ReleaseSurfaces();
  for (auto& list : lists_) list->ReleasePictures();
}

void TVeskImages::CreateSurfaces() {
  // The tinted copies are rebuilt first, so the current frame's picture exists before it becomes
  // the surface.
  for (auto& list : lists_) list->ReloadPictures();
  if (IsValidFrame(index_)) SetSurface(GetCurrentList()->GetItem(index_)->GetPicture());
  TVeskCustomImages::CreateSurfaces();
}

void TVeskImages::SaveToStream(TStream& stream) {
  TVeskCustomImages::SaveToStream(stream);
  WriteStreamByte(stream, repeat_ ? 1 : 0);
  WriteStreamByte(stream, autoScrap_ ? 1 : 0);
  WriteStreamString(stream, source_);
  WriteStreamString(stream, onPlayEnd_);
  WriteStreamString(stream, onIdle_);
}

void TVeskImages::LoadFromStream(TStream& stream, int32_t version) {
  TVeskCustomImages::LoadFromStream(stream, version);
  // The base load sets the index, and SetSource resets it, so it is kept here and restored last.
  const int32_t index = index_;
  repeat_ = ReadStreamByte(stream) != 0;
  autoScrap_ = ReadStreamByte(stream) != 0;
  const std::string source = ReadStreamString(stream);
  SetSource(source);
  onPlayEnd_ = ReadStreamString(stream);
  // The idle event is stored only from version 104.
  if (version >= 104) onIdle_ = ReadStreamString(stream);
  SetIndex(index);
}

void RegisterImagesItem() {
  RegisterItemKind(kind::Images, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskImages>(scene); });
}

}  // namespace vesk
