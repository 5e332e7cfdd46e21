// The scene: two screen bases, the flat list of every item, the drawing
// surface the shown picture is composed on, the pending-event queue, the
// transition between the bases, the focus and the pending deletes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rulecheck.h"
#include "scene/itemlist.h"
#include "scene/scenenames.h"
#include "scene/veskcontrol.h"

namespace vesk {

class TDIBX;
class TCustomWipe;
class TVeskBase;
class TTimerList;

// Windows virtual-key codes of the keys items answer to.
namespace vk {
constexpr int32_t Return = 13, Escape = 27, Space = 32, Prior = 33, Next = 34, Left = 37, Up = 38, Right = 39,
                  Down = 40;
}  // namespace vk

class TVeskBaseList : public TVeskComponent {
 public:
  TVeskBaseList();
  ~TVeskBaseList() override;

  // No owner for a picture request's scene.
  void Create(TVeskObject* owner) override;

  // Back to the state just after creation, keeping the size.
  void Clear();

  // Base 0 or 1 (none for any other index).
  TVeskBase* GetBase(int32_t i) const;
  using TVeskObject::GetBase;
  int32_t GetCurrentBase() const { return CurrentBase; }
  TVeskBase* GetShownBase() const { return GetBase(CurrentBase); }
  TDIBX* GetSceneSurface() const { return Surface.get(); }
  TTimerList& GetEvents() { return *Events; }
  bool GetTransitionActive() const { return TransitionActive; }
  TCustomWipe* GetWipe() const { return Wipe.get(); }
  TRect GetChangedRect() const { return ChangedRect; }
  int32_t GetTickIndex() const { return TickIndex; }
  // An item that frees others while the tick pass runs puts the pass back
  // on its own place in the item list.
  void SetTickIndex(int32_t i) { TickIndex = i; }

  // Names and lookup.
  std::string MakeUniqueName(const std::string& prefix);
  int32_t IndexOfName(const std::string& name);
  // The index of o in the items, -1 when it is none; o may point to a freed
  // object. PlaceOfItem: the same for a live object, without a pass.
  int32_t IndexOfItem(const TVeskObject* o);
  int32_t PlaceOfItem(const TVeskObject* o);
  // Whether o is the item listed under mark; o may point to a freed object,
  // even one whose place in memory a newer item took.
  bool HoldsItem(const TVeskObject* o, uint64_t mark) const;
  // The first item holding name, or none; whether any item holds it.
  TVeskObject* FirstNamed(const std::string& name);
  bool HoldsName(const std::string& name) { return FirstNamed(name) != nullptr; }
  // An item's name is about to become name (its own calls this).
  void ItemRenaming(TVeskObject* o, const std::string& name);
  // No two items hold one non-empty name.
  bool NamesUnique() const { return Names.Duplicates() == 0; }
  bool IsListed(const TVeskObject* o) const { return o->InItems && o->Scene == this; }
  // "" and 0x01 "BASE0": the shown base; 0x01 and 0x01 "BASE1": the other;
  // otherwise a component item of that name not being deleted.
  TVeskObject* FindObject(const std::string& name);
  // "": the shown base; 0x01: the other; 0x01 "BASE0"/"BASE1": base 0/1;
  // otherwise a control item of that name not being deleted.
  TVeskControl* FindControl(const std::string& name);

  // Item registry.
  int32_t AddItem(TVeskObject* o) override;
  void RemoveItem(TVeskObject* o) override;
  bool IsDeleting(TVeskObject* o) override;
  void ScheduleDelete(TVeskObject* o) override;
  void UnscheduleDelete(TVeskObject* o);
  using TVeskObject::IsDeleting;
  const std::vector<TVeskObject*>& GetItems() const { return Items.All(); }
  const std::vector<TVeskObject*>& GetPendingDelete();

  // Focus and input.
  TVeskObject* GetFocusedItem() const { return FocusedItem; }
  void SetFocusedItem(TVeskObject* o);
  bool GetRefocusNeeded() const { return RefocusNeeded; }
  void SetRefocusNeeded(bool flag) { RefocusNeeded = flag; }
  void ClearInput();
  uint8_t GetKeyState1(int32_t i) const;
  uint8_t GetKeyState2(int32_t i) const;
  uint8_t KeyPressed(int32_t i) const { return GetKeyState1(i); }
  uint8_t KeyRepeated(int32_t i) const { return GetKeyState2(i); }
  const std::vector<int32_t>& GetKeyDownCodes() const { return KeyDownCodes; }
  const std::vector<int32_t>& GetKeyUpCodes() const { return KeyUpCodes; }
  const std::vector<int32_t>& GetKeyRepeatCodes() const { return KeyRepeatCodes; }

  // Sets the shown base and, for a new transition or a first kind, creates
  // the transition between the bases; answers the transition created by this
  // call (the scene owns it) or none.
  TCustomWipe* ComposeBases(int32_t current, uint8_t kind, int32_t length, int32_t progress,
                            bool newWipe, bool reverse);

  // Overrides.
  int32_t GetWidth() override { return Width; }
  void SetWidth(int32_t w) override;
  int32_t GetHeight() override { return Height; }
  void SetHeight(int32_t h) override;
  TCustomDIBX* GetSurface() override;
  void SetColor(TColor c) override;
  TVeskObject* GetItem(int32_t i) override;
  int32_t GetItemCount() override { return static_cast<int32_t>(Items.Count()); }
  bool Tick() override;
  void Draw() override;
  // What Draw leaves on the scene's surface, for a caller that reads that
  // surface once and then drops the scene (a picture request): without a
  // transition the base not shown is left undrawn, since only a transition
  // reads its surface.
  void DrawShown();
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

 protected:
  // The class of the bases made at creation.
  virtual std::unique_ptr<TVeskBase> NewBase();
  void MakeBases(bool plain);
  void FreeBases();
  void FreeItems();
  // Empties Items; the items stay as they are.
  void ForgetItems();
  // The rules of Items and of the items' own bookkeeping of it.
  void CheckItems();
  void ClearPending();
  void SizeSurface();
  // Sizes the scene and both bases whatever sizes they had before.
  void ApplySize(int32_t w, int32_t h);

  std::array<std::unique_ptr<TVeskBase>, 2> Bases;
  int32_t Width = 0, Height = 0;
  std::unique_ptr<TDIBX> Surface;
  bool TransitionActive = false;
  std::unique_ptr<TCustomWipe> Wipe;
  TRect ChangedRect{};
  int32_t CurrentBase = 0;
  std::unique_ptr<TTimerList> Events;
  TSceneNames Names;
  // In the order scheduled; a place whose object was freed meanwhile holds
  // none until the list is emptied. Each object keeps its place.
  std::vector<TVeskObject*> PendingDelete;
  size_t PendingCount = 0;
  int32_t TickIndex = 0;
  std::array<uint8_t, 256> KeyStates1{};
  std::array<uint8_t, 256> KeyStates2{};
  TVeskObject* FocusedItem = nullptr;
  bool RefocusNeeded = false;
  std::vector<int32_t> KeyDownCodes, KeyUpCodes, KeyRepeatCodes;

 private:
  TItemList Items;  // owned; each item keeps the mark of its place
  TCheckPace ItemsPace;

  friend class TVeskComponent;
};

// Names of the two bases.
inline const std::string kBase0Name = std::string("\x01") + "BASE0";
inline const std::string kBase1Name = std::string("\x01") + "BASE1";

}  // namespace vesk
