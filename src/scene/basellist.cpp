#include "scene/basellist.h"

#include <algorithm>
#include <string>

#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "imaging/wipes.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "scene/itemfactory.h"
#include "scene/timerlist.h"
#include "scene/veskbase.h"

namespace vesk {

namespace {
constexpr int32_t kSceneSurfaceBits = 32;
// Scene sizes a record may ask for (each base holds two surfaces of it).
constexpr int32_t kMaxSceneSide = 16384;
constexpr int64_t kMaxScenePixels = int64_t{1} << 26;
}  // namespace

TVeskBaseList::TVeskBaseList()
    : Surface(std::make_unique<TDIBX>()), Events(std::make_unique<TTimerList>(this)) {}

TVeskBaseList::~TVeskBaseList() {
  Wipe.reset();
  FreeBases();
  Events->Clear();
  FreeItems();
  ClearPending();
  FocusedItem = nullptr;
}

void TVeskBaseList::Create(TVeskObject* owner) {
  TVeskComponent::Create(owner);
  ForgetItems();
  MakeBases(false);
  ForgetItems();  // the bases registered themselves while being created
}

std::unique_ptr<TVeskBase> TVeskBaseList::NewBase() { return std::make_unique<TVeskBase>(); }

void TVeskBaseList::MakeBases(bool plain) {
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<TVeskBase> b = plain ? std::make_unique<TVeskBase>() : NewBase();
    b->Create(this);
    b->SetName(i == 0 ? kBase0Name : kBase1Name);
    Bases[static_cast<size_t>(i)] = std::move(b);
  }
}

// A base leaves the scene before it is freed, so the controls dying with it
// never read a freed base through the scene.
void TVeskBaseList::FreeBases() {
  for (auto& slot : Bases) {
    std::unique_ptr<TVeskBase> b = std::move(slot);
    b.reset();
  }
}

void TVeskBaseList::FreeItems() {
  while (TVeskObject* o = Items.TakeLast()) {
    if (o->InItems) {
      Names.Remove(o, o->ItemSeq, o->Name);
      o->InItems = false;
    }
    delete o;  // a control takes its children with it
  }
}

void TVeskBaseList::ForgetItems() {
  for (TVeskObject* o : Items.All()) o->InItems = false;
  Items.Clear();
  Names.Clear();
}

void TVeskBaseList::CheckItems() {
  if constexpr (kCheckRules) {
    if (!ItemsPace.Due(Items.Count())) return;
    Items.CheckRules([this](const TVeskObject* o, uint64_t mark) {
      return o->InItems && o->ItemSeq == mark && o->Scene == this;
    });
  }
}

void TVeskBaseList::Clear() {
  const int32_t w = Width, h = Height;
  Wipe.reset();
  FreeBases();
  Events->Clear();
  FreeItems();
  ClearPending();
  MakeBases(true);
  ForgetItems();
  ApplySize(w, h);
}

TVeskBase* TVeskBaseList::GetBase(int32_t i) const {
  if (i != 0 && i != 1) return nullptr;
  return Bases[static_cast<size_t>(i)].get();
}

// ---- names --------------------------------------------------------------------

// Names are kept by the index beside Items; the empty name, which every
// released item holds, is not, and is looked for in Items itself.
std::string TVeskBaseList::MakeUniqueName(const std::string& prefix) { return Names.Unique(prefix); }

TVeskObject* TVeskBaseList::FirstNamed(const std::string& name) {
  if (!name.empty()) return Names.First(name);
  for (TVeskObject* o : Items.All())
    if (o->Name.empty()) return o;
  return nullptr;
}

int32_t TVeskBaseList::IndexOfName(const std::string& name) {
  TVeskObject* o = FirstNamed(name);
  return o ? PlaceOfItem(o) : -1;
}

// A pass: o may point to a freed object (no field of it is read).
int32_t TVeskBaseList::IndexOfItem(const TVeskObject* o) {
  const std::vector<TVeskObject*>& items = Items.All();
  auto it = std::find(items.begin(), items.end(), o);
  return it == items.end() ? -1 : static_cast<int32_t>(it - items.begin());
}

int32_t TVeskBaseList::PlaceOfItem(const TVeskObject* o) {
  if (!IsListed(o)) return -1;
  const int64_t at = Items.PlaceOf(o->ItemSeq);
  return at >= 0 && Items.At(static_cast<size_t>(at)) == o ? static_cast<int32_t>(at) : -1;
}

bool TVeskBaseList::HoldsItem(const TVeskObject* o, uint64_t mark) const { return Items.Holds(o, mark); }

void TVeskBaseList::ItemRenaming(TVeskObject* o, const std::string& name) {
  if (!IsListed(o)) return;
  Names.Add(o, o->ItemSeq, name);
  Names.Remove(o, o->ItemSeq, o->Name);
}

TVeskObject* TVeskBaseList::FindObject(const std::string& name) {
  if (name.empty() || name == kBase0Name) return GetBase(CurrentBase);
  if (name == "\x01" || name == kBase1Name) return GetBase(CurrentBase ^ 1);
  for (TVeskObject* o : Items.All())
    if (o->Name == name && dynamic_cast<TVeskComponent*>(o) && !IsDeleting(o)) return o;
  return nullptr;
}

TVeskControl* TVeskBaseList::FindControl(const std::string& name) {
  if (name.empty()) return GetBase(CurrentBase);
  if (name == "\x01") return GetBase(CurrentBase ^ 1);
  if (name == kBase0Name) return GetBase(0);
  if (name == kBase1Name) return GetBase(1);
  for (TVeskObject* o : Items.All())
    if (o->Name == name && !IsDeleting(o))
      if (auto* c = dynamic_cast<TVeskControl*>(o)) return c;
  return nullptr;
}

// ---- registry -----------------------------------------------------------------

int32_t TVeskBaseList::AddItem(TVeskObject* o) {
  if (IsListed(o)) return PlaceOfItem(o);
  const uint64_t mark = Items.NextMark();
  Names.Add(o, mark, o->Name);
  try {
    Items.Append(o);
  } catch (...) {
    Names.Remove(o, mark, o->Name);
    throw;
  }
  o->ItemSeq = mark;
  o->InItems = true;
  CheckItems();
  return static_cast<int32_t>(Items.Count()) - 1;
}

// No pass: the place is found by the mark, and left as a hole.
void TVeskBaseList::RemoveItem(TVeskObject* o) {
  if (!IsListed(o)) return;
  Items.Remove(o->ItemSeq);
  Names.Remove(o, o->ItemSeq, o->Name);
  o->InItems = false;
  CheckItems();
}

bool TVeskBaseList::IsDeleting(TVeskObject* o) {
  const size_t slot = o->PendingSlot;
  return slot < PendingDelete.size() && PendingDelete[slot] == o;
}

void TVeskBaseList::ScheduleDelete(TVeskObject* o) {
  if (IsDeleting(o)) return;
  PendingDelete.push_back(o);
  o->PendingSlot = PendingDelete.size() - 1;
  ++PendingCount;
}

// The object's place is left empty rather than closed, so that the places
// of the others stand; the tick empties the list.
void TVeskBaseList::UnscheduleDelete(TVeskObject* o) {
  if (!IsDeleting(o)) return;
  PendingDelete[o->PendingSlot] = nullptr;
  o->PendingSlot = SIZE_MAX;
  --PendingCount;
}

const std::vector<TVeskObject*>& TVeskBaseList::GetPendingDelete() {
  if (PendingCount != PendingDelete.size()) {
    PendingDelete.erase(std::remove(PendingDelete.begin(), PendingDelete.end(), nullptr), PendingDelete.end());
    for (size_t i = 0; i < PendingDelete.size(); ++i) PendingDelete[i]->PendingSlot = i;
  }
  return PendingDelete;
}

// The objects still in the list are alive: a freed one left its place.
void TVeskBaseList::ClearPending() {
  for (TVeskObject* o : PendingDelete)
    if (o) o->PendingSlot = SIZE_MAX;
  PendingDelete.clear();
  PendingCount = 0;
}

TVeskObject* TVeskBaseList::GetItem(int32_t i) {
  if (i < 0 || i >= GetItemCount()) return nullptr;
  return Items.At(static_cast<size_t>(i));
}

// ---- focus and input ------------------------------------------------------------

void TVeskBaseList::SetFocusedItem(TVeskObject* o) {
  if (o == FocusedItem) return;
  TVeskObject* old = FocusedItem;
  if (old && PlaceOfItem(old) >= 0) {  // the focused item is alive: it clears the focus as it dies
    std::string label = old->GetOnFocusOut();
    if (!label.empty() && !old->Name.empty() && !old->IsEventBlocked())
      Events->PostEvent(old, label, evt::OnFocusOut);
  }
  FocusedItem = o;
  if (o) {
    std::string label = o->GetOnFocusIn();
    if (!label.empty() && !o->IsEventBlocked()) Events->PostEvent(o, label, evt::OnFocusIn);
  }
  RefocusNeeded = false;
  if (o) o->SetNativeFocus();
}

void TVeskBaseList::ClearInput() {
  KeyDownCodes.clear();
  KeyUpCodes.clear();
  KeyRepeatCodes.clear();
}

uint8_t TVeskBaseList::GetKeyState1(int32_t i) const {
  return (i >= 0 && i < 256) ? KeyStates1[static_cast<size_t>(i)] : 0;
}

uint8_t TVeskBaseList::GetKeyState2(int32_t i) const {
  return (i >= 0 && i < 256) ? KeyStates2[static_cast<size_t>(i)] : 0;
}

// ---- composition ----------------------------------------------------------------

TCustomWipe* TVeskBaseList::ComposeBases(int32_t current, uint8_t kind, int32_t length,
                                         int32_t progress, bool newWipe, bool reverse) {
  if (current != 0 && current != 1) throw EListError("Base index out of bounds");
  CurrentBase = current;
  TCustomWipe* created = nullptr;
  if (newWipe || (kind != 0 && !Wipe)) {
    Wipe.reset();
    for (auto& b : Bases)
      if (b) b->AddDirtyRect(b->GetBoundsRect());
    TVeskBase* cur = GetBase(CurrentBase);
    TVeskBase* other = GetBase(CurrentBase ^ 1);
    if (kind != 0 && cur && other) {
      // Keep the picture being left: the shown base drew into the scene's surface.
      if (cur->GetSurface() != cur->GetOwnSurface()) cur->GetOwnSurface()->CopyFrom(Surface.get());
      Wipe = CreateWipe(kind, Surface.get(), cur->GetOwnSurface(), other->GetOwnSurface());
      if (Wipe) {
        Wipe->Total = length;
        Wipe->SetReverse(reverse);
        created = Wipe.get();
      }
    }
    if (!FocusedItem || FocusedItem->GetBase() != cur) {
      FocusedItem = nullptr;
      RefocusNeeded = true;
    }
  }
  // A kind without a transition composes as none: the shown base draws
  // straight into the scene's surface.
  TransitionActive = kind != 0 && Wipe != nullptr;
  if (Wipe) Wipe->Current = progress;
  return created;
}

// ---- size and surfaces -------------------------------------------------------------

// A side of 0 or less leaves the surface empty: nothing is composed on it.
void TVeskBaseList::SizeSurface() { Surface->SetSize(Width, Height, kSceneSurfaceBits); }

// The setters skip an unchanged size, so a size equal to the one left behind
// (the fresh bases' 0, or a scene of 8) would leave the bases or the surface
// unsized; this applies it in every case.
void TVeskBaseList::ApplySize(int32_t w, int32_t h) {
  Width = w;
  Height = h;
  SizeSurface();
  for (auto& b : Bases)
    if (b) {
      b->SetWidth(w);
      b->SetHeight(h);
    }
}

void TVeskBaseList::SetWidth(int32_t w) {
  if (w == Width) return;
  Width = w;
  SizeSurface();
  for (auto& b : Bases)
    if (b) b->SetWidth(w);
}

void TVeskBaseList::SetHeight(int32_t h) {
  if (h == Height) return;
  Height = h;
  SizeSurface();
  for (auto& b : Bases)
    if (b) b->SetHeight(h);
}

TCustomDIBX* TVeskBaseList::GetSurface() { return Surface.get(); }

void TVeskBaseList::SetColor(TColor c) {
  for (auto& b : Bases)
    if (b) b->SetColor(c);
}

void TVeskBaseList::ReleaseSurfaces() {
  Surface->ReleaseSurface();
  for (auto& b : Bases)
    if (b) b->ReleaseSurfaces();
  for (size_t i = 0; i < Items.Count(); ++i) Items.At(i)->ReleaseSurfaces();
  Wipe.reset();
}

void TVeskBaseList::CreateSurfaces() {
  SizeSurface();
  for (auto& b : Bases)
    if (b) b->CreateSurfaces();
  for (size_t i = 0; i < Items.Count(); ++i) Items.At(i)->CreateSurfaces();
  for (auto& b : Bases)
    if (b) b->AddDirtyRect(b->GetBoundsRect());
}

// ---- tick and draw --------------------------------------------------------------------

bool TVeskBaseList::Tick() {
  for (auto& b : Bases)
    if (b) b->Tick();
  // The count is read at every step: items made or freed during the pass
  // are seen.
  TickIndex = 0;
  while (TickIndex < GetItemCount()) {
    TVeskObject* o = Items.At(static_cast<size_t>(TickIndex));
    std::string idle = o->GetOnIdle();
    if (!idle.empty() && !o->IsInCabinet() && !o->IsEventBlocked() &&
        Events->FindEvent(o, evt::OnIdle) < 0)
      Events->PostEvent(o, idle, evt::OnIdle);
    if (!o->GetPaused() && !IsDeleting(o) && !o->IsInCabinet() && o->Tick()) {
      o->DetachAndFree();  // the next item moves into this place
      continue;
    }
    ++TickIndex;
  }
  // In list order; an object freed here (or with one freed here) leaves
  // its place empty, and objects scheduled meanwhile join at the end.
  for (size_t i = 0; i < PendingDelete.size(); ++i) {
    TVeskObject* o = PendingDelete[i];
    if (o && IsListed(o)) o->DetachAndFree();
  }
  ClearPending();
  return false;
}

void TVeskBaseList::Draw() {
  ChangedRect = TRect{};
  for (auto& b : Bases)
    if (b) b->Draw();
  if (Wipe) {
    ChangedRect = Wipe->ChangedRect;
    Wipe->Step();
  }
}

void TVeskBaseList::DrawShown() {
  if (Wipe) {
    Draw();
    return;
  }
  ChangedRect = TRect{};
  if (TVeskBase* b = GetShownBase()) b->Draw();
}

// ---- record ---------------------------------------------------------------------------

void TVeskBaseList::SaveToStream(TStream& stream) {
  WriteStreamInteger(stream, Width);
  WriteStreamInteger(stream, Height);
  WriteStreamInteger(stream, CurrentBase);
  Bases[0]->SaveToStream(stream);
  Bases[1]->SaveToStream(stream);
  std::vector<TVeskObject*> stored;
  for (TVeskObject* o : Items.All())
    if (!dynamic_cast<TVeskControl*>(o) && !IsDeleting(o) && o->GetCompoType() != 0 &&
        !IsReservedName(o->Name))
      stored.push_back(o);
  WriteStreamInteger(stream, static_cast<int32_t>(stored.size()));
  for (TVeskObject* o : stored) {
    WriteStreamByte(stream, o->GetCompoType());
    o->SaveToStream(stream);
  }
  Events->SaveToStream(stream);
  WriteStreamString(stream, FocusedItem ? FocusedItem->Name : std::string());
}

void TVeskBaseList::LoadFromStream(TStream& stream, int32_t version) {
  Clear();
  const int32_t w = ReadStreamInteger(stream);
  const int32_t h = ReadStreamInteger(stream);
  if (w < 0 || h < 0 || w > kMaxSceneSide || h > kMaxSceneSide ||
      int64_t{w} * h > kMaxScenePixels)
    throw EReadError("Scene size out of range");
  ApplySize(w, h);
  const int32_t current = ReadStreamInteger(stream);
  if (current != 0 && current != 1) throw EReadError("Base index out of range");
  CurrentBase = current;
  for (auto& b : Bases) {
    b->LoadFromStream(stream, version);
    b->AddDirtyRect(b->GetBoundsRect());
  }
  const int32_t n = ReadStreamInteger(stream);
  if (n > 0) CheckFieldCount(stream, n, 1);  // each item takes at least its kind byte
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t kind = ReadStreamByte(stream);
    TVeskObject* o = CreateItem(this, kind);
    if (!o) throw EReadError("Unknown object kind " + std::to_string(kind));
    o->LoadFromStream(stream, version);
  }
  Events->LoadFromStream(stream, version);
  if (version >= 119) {
    std::string name = ReadStreamString(stream);
    if (!name.empty())
      if (TVeskControl* c = FindControl(name)) {
        FocusedItem = c;
        c->SetNativeFocus();
        RefocusNeeded = false;
      }
  }
}

}  // namespace vesk
