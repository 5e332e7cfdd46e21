// The non-visual item base (TVeskComponent), the visual base with its
// rectangle, children, clipping and control record (TVeskControl), and the
// invisible container (TVeskCabinet).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/childorder.h"
#include "scene/veskobject.h"

namespace vesk {

class TCustomMotion;

// Non-visual item base whose registry calls answer "none" (AddItem gives -1, the others do
// nothing) until a scene overrides them. TVeskObject reaches these calls through its owner on
// Create, on destruction, in ClearName and in IsDeleting.
class TVeskComponent : public TVeskObject {
 public:
  TVeskComponent() = default;
  ~TVeskComponent() override;

  // Item registry; the scene implements it.
  virtual int32_t AddItem(TVeskObject*) { return -1; }
  virtual void RemoveItem(TVeskObject*) {}
  // The using declaration below keeps the no-argument TVeskObject::IsDeleting callable on
  // components, since declaring this one-argument overload would otherwise hide it.
  virtual bool IsDeleting(TVeskObject*) { return false; }
  virtual void ScheduleDelete(TVeskObject*) {}
  using TVeskObject::IsDeleting;

  // A component never asks to be removed by the tick.
  bool Tick() override { return false; }
};

// Kind code of the cabinet.
constexpr uint8_t kKindCabinet = 27;
// Nested control records deeper than this are refused when read.
constexpr int kMaxControlDepth = 64;

// Visual base: the protected fields back the property pairs, and the children live in a
// TChildOrder. Order stays null until the first child arrives, so every query through it checks
// for null first.
class TVeskControl : public TVeskComponent {
 public:
  TVeskControl();
  // Defined outside the header so that Motion's deleter sees TCustomMotion as a complete type,
  // which std::unique_ptr needs where it deletes.
  ~TVeskControl() override;

  void Create(TVeskObject* owner) override;

  // Added operations.
  virtual TCustomMotion* GetMotion() { return Motion.get(); }
  // Children join and leave the order through these two calls.
  virtual void AddChild(TVeskObject* child);
  virtual void RemoveChild(TVeskObject* child);
  // Sets all four rectangle values in one call, where the single setters each take one value.
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  // TVeskObject::SetOrder and SetSubOrder call this after they have told the order through
  // KeyChanging and changed the value.
  virtual void SortChildren();
  virtual void NotifyClipChanged();

  // Property pairs backed by the fields below.
  void SetName(const std::string& name) override;
  void ClearName(bool flag) override;
  int32_t GetLeft() override { return Left; }
  void SetLeft(int32_t v) override;
  int32_t GetTop() override { return Top; }
  void SetTop(int32_t v) override;
  int32_t GetWidth() override { return Width; }
  void SetWidth(int32_t v) override;
  int32_t GetHeight() override { return Height; }
  void SetHeight(int32_t v) override;
  int32_t GetOffsetX() override { return OffsetX; }
  int32_t GetOffsetY() override { return OffsetY; }
  void SetOffsetX(int32_t v) override;
  void SetOffsetY(int32_t v) override;
  bool GetVisible() override { return Visible; }
  void SetVisible(bool v) override;
  TVeskObject* GetParent() override { return Parent; }
  void SetParent(TVeskObject* p) override;
  TColor GetColor() override { return Color; }
  void SetColor(TColor v) override;
  TVeskObject* GetChild(int32_t i) override;
  // Answers 0 without creating the order, so a control that never had a child allocates nothing.
  int32_t GetChildCount() override { return Order ? static_cast<int32_t>(Order->Count()) : 0; }
  void GetExtraRect(TRect& r) override { r = ExtraRect; }
  // The default is Bounds(0, 0, 1, 1), the same as the base class's neutral default.
  void SetExtraRect(const TRect& r) override { ExtraRect = r; }
  std::string GetOnMouseMove() override { return OnMouseMove; }
  void SetOnMouseMove(const std::string& s) override { OnMouseMove = s; }
  std::string GetOnMouseIn() override { return OnMouseIn; }
  void SetOnMouseIn(const std::string& s) override { OnMouseIn = s; }
  std::string GetOnMouseOut() override { return OnMouseOut; }
  void SetOnMouseOut(const std::string& s) override { OnMouseOut = s; }
  std::string GetOnLBtnDown() override { return OnLBtnDown; }
  void SetOnLBtnDown(const std::string& s) override { OnLBtnDown = s; }
  std::string GetOnLBtnUp() override { return OnLBtnUp; }
  void SetOnLBtnUp(const std::string& s) override { OnLBtnUp = s; }
  std::string GetOnRBtnDown() override { return OnRBtnDown; }
  void SetOnRBtnDown(const std::string& s) override { OnRBtnDown = s; }
  std::string GetOnRBtnUp() override { return OnRBtnUp; }
  void SetOnRBtnUp(const std::string& s) override { OnRBtnUp = s; }
  std::string GetOnWheelDown() override { return OnWheelDown; }
  void SetOnWheelDown(const std::string& s) override { OnWheelDown = s; }
  std::string GetOnWheelUp() override { return OnWheelUp; }
  void SetOnWheelUp(const std::string& s) override { OnWheelUp = s; }
  uint8_t GetIgnoreMouse() override { return IgnoreMouse; }
  void SetIgnoreMouse(uint8_t v) override { IgnoreMouse = v; }
  std::string GetCursor() override { return Cursor; }
  void SetCursor(const std::string& s) override { Cursor = s; }
  bool GetPosZoomed() override { return PosZoomed; }
  void SetPosZoomed(bool v) override;
  bool GetShowFrame() override { return ShowFrame; }
  void SetShowFrame(bool v) override;
  int32_t GetClipLeft() override { return ClipLeft; }
  int32_t GetClipTop() override { return ClipTop; }
  int32_t GetClipWidth() override { return ClipWidth; }
  int32_t GetClipHeight() override { return ClipHeight; }
  void SetClipLeft(int32_t v) override;
  void SetClipTop(int32_t v) override;
  void SetClipWidth(int32_t v) override;
  void SetClipHeight(int32_t v) override;
  int32_t GetPlusX() override { return PlusX; }
  void SetPlusX(int32_t v) override;
  int32_t GetPlusY() override { return PlusY; }
  void SetPlusY(int32_t v) override;
  int32_t GetMoveX() override { return MoveX; }
  void SetMoveX(int32_t v) override;
  int32_t GetMoveY() override { return MoveY; }
  void SetMoveY(int32_t v) override;
  bool GetSuspended() override;
  void SetSuspended(bool v) override { Suspended = v; }
  bool GetHandleKey() override { return HandleKey; }
  void SetHandleKey(bool v) override;
  std::string GetOnKeyDown() override { return OnKeyDown; }
  void SetOnKeyDown(const std::string& s) override { OnKeyDown = s; }
  std::string GetOnKeyUp() override { return OnKeyUp; }
  void SetOnKeyUp(const std::string& s) override { OnKeyUp = s; }
  std::string GetOnKeyRepeat() override { return OnKeyRepeat; }
  void SetOnKeyRepeat(const std::string& s) override { OnKeyRepeat = s; }
  std::string GetOnFocusIn() override { return OnFocusIn; }
  void SetOnFocusIn(const std::string& s) override { OnFocusIn = s; }
  std::string GetOnFocusOut() override { return OnFocusOut; }
  void SetOnFocusOut(const std::string& s) override { OnFocusOut = s; }

  // These override the base versions, which answer Left minus OffsetX and Top minus OffsetY;
  // ScreenAxis and ZoomedAxis compute them one axis at a time.
  int32_t GetScreenLeft() override;
  int32_t GetScreenTop() override;
  int32_t GetZoomedLeft() override;
  int32_t GetZoomedTop() override;
  void GetScreenPos(TPoint& p) override;
  bool GetPlaying() override;

  void Invalidate() override;
  void Draw() override;
  TVeskObject* ObjectAtPoint(TPoint p, TIgnoreMouseSet set) override;
  bool Tick() override;
  void KeyDown() override;
  void KeyUp() override;
  void KeyRepeat() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void ClientToBase(TPoint p, TPoint& out) override;
  void BaseToClient(TPoint p, TPoint& out) override;
  bool IsParentOf(TVeskObject* o) override;
  bool IsInCabinet() override;
  TVeskObject* FindFocusable() override;
  void LoadMotion(const std::string& file) override;
  void ResetMotion() override;
  void CreateSurfaces() override;

  // Group helpers of the buttons.
  void SetGroupAllowAllUp(int32_t group, bool flag);
  // Group helpers: the group number ties together buttons whose selection and all-up setting are
  // handled as one.
  void SelectInGroup(TVeskObject* item, int32_t group);

  // The children in drawing order, settled.
  const std::vector<TVeskObject*>& GetChildren() const;
  // A child's name or order values are about to change; its name changed.
  void ChildKeyChanging(TVeskObject* child) {
    // Must come before the child changes its name, Priority or SubPriority, so that the order can
    // still find the child under its old key.
    if (Order) Order->Changing(child);
  }
  void ChildRenamed(TVeskObject* child, bool wasEmpty) {
    // Told after the name has changed. wasEmpty says whether the child had no name before.
    if (Order) Order->Renamed(child, wasEmpty);
  }

 protected:
  // Children counted in the record, in order.
  bool ChildIsStored(TVeskObject* child);
  void LoadChildren(TStream& stream, int32_t version);
  // Takes the children read from a record and keeps them in the order the record stored.
  void KeepStoredOrder(const std::vector<TVeskObject*>& loaded);
  // Every child for which leaves answers true leaves, in one pass; answers
  // how many left. They are not freed.
  size_t RemoveChildrenIf(const std::function<bool(const TVeskObject*)>& leaves);
  // Queues a key event. The codes travel along with the label.
  void PostKeyEvent(uint8_t code, const std::string& label, const std::vector<int32_t>& codes);
  // Screen position along one axis.
  int32_t ScreenAxis(bool horizontal);
  // Like ScreenAxis, but for the zoomed position.
  int32_t ZoomedAxis(bool horizontal);

  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t OffsetX = 0, OffsetY = 0;
  bool Visible = true;
  TVeskObject* Parent = nullptr;
  TColor Color = 0;
  bool DefersSort = false;  // see TChildOrder
  TRect ExtraRect = Bounds(0, 0, 1, 1);
  std::string OnMouseMove, OnMouseIn, OnMouseOut, OnLBtnDown, OnLBtnUp, OnRBtnDown, OnRBtnUp,
      OnWheelDown, OnWheelUp;
  // Values 0..7. The base mouse handlers accept a left press only for 0 or 4, and a right press
  // only for 0 or 3.
  uint8_t IgnoreMouse = 0;
  std::string Cursor;
  bool PosZoomed = false;
  bool ShowFrame = false;
  // These are offsets from the screen position. For example, ClipLeft 5 and ClipWidth 20 at screen
  // left 100 clip to x 105..125. A width or height <= 0 turns clipping off.
  int32_t ClipLeft = 0, ClipTop = 0, ClipWidth = 0, ClipHeight = 0;
  int32_t PlusX = 0, PlusY = 0;
  int32_t MoveX = 0, MoveY = 0;
  bool Suspended = false;
  bool HandleKey = false;
  std::string OnKeyDown, OnKeyUp, OnKeyRepeat, OnFocusIn, OnFocusOut;
  // Owned by the control. GetMotion hands out the raw pointer, which stays valid only while Motion
  // holds it.
  std::unique_ptr<TCustomMotion> Motion;

 private:
  // The children (owned) and their order, made with the first child.
  TChildOrder& ChildOrder();
  int LoadDepth = 0;  // nesting of the record being read
  // Owns the children. ChildKeyChanging, ChildRenamed and GetChildCount do nothing, or answer 0,
  // while it is null.
  std::unique_ptr<TChildOrder> Order;
};

// Container that always reports itself invisible and draws nothing. Because TVeskObject::IsShowing
// fails at the first parent that is not visible, no object placed inside a cabinet counts as
// showing.
class TVeskCabinet : public TVeskControl {
 public:
  uint8_t GetCompoType() override { return kKindCabinet; }
  bool GetVisible() override { return false; }
  void Draw() override {}
};

// The pattern surface drawn around controls that show a frame; none unless a
// caller supplies one (the frame is then skipped).
TCustomDIBX* GetFramePattern();
// Sets the pattern that GetFramePattern answers. With none set, controls that show a frame skip
// it.
void SetFramePattern(TCustomDIBX* pattern);

}  // namespace vesk
