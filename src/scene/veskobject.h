// Base of every scene object: identity (owner, name, tag, two order values),
// the flat property interface every object kind shares, the lifecycle,
// drawing, input and streaming operations, and the object record.
//
// Creation is two-phase: construct, then call Create(owner) once. Create is
// where the virtual operations of the most derived class are asked (the
// automatic name asks WantsAutoName, for example), so it must not run from a
// C++ constructor. Use NewObject / NewSceneItem (below) or the item factory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/types.h"

namespace vesk {

class TStream;
class TCustomDIBX;
class TArrayString;
class TVeskBase;
class TVeskBaseList;
class TVeskComponent;
class TChildOrder;

// Names beginning with this byte belong to objects the system makes itself.
constexpr char kReservedNameByte = '\x01';
inline bool IsReservedName(std::string_view name) { return !name.empty() && name[0] == kReservedNameByte; }

// Set of ignore-mouse values 0..7 (bit i = value i).
using TIgnoreMouseSet = uint8_t;

// Event codes: the index of the handler property in the property table.
namespace evt {
constexpr uint8_t OnPlaying = 32, OnNotify = 33, OnMouseMove = 34, OnMouseOut = 35, OnLBtnDown = 36,
                  OnLBtnUp = 37, OnRBtnDown = 38, OnRBtnUp = 39, OnPlayEnd = 43, OnLink = 46,
                  OnSelect = 72, OnOpening = 74, OnOpened = 75, OnClosing = 76, OnClosed = 77,
                  OnMouseIn = 103, OnMapIn = 104, OnMapOut = 105, OnIdle = 113, OnHold = 135,
                  OnRelease = 136, OnKeyDown = 144, OnKeyUp = 145, OnKeyRepeat = 146,
                  OnFocusIn = 148, OnFocusOut = 149;
}  // namespace evt

// Records written by SaveToStream always carry every field, including those
// introduced by the newest record form; read such a record back with this
// version (a film's own format version is lower than the newest gates; item
// records gate fields up to 144).
constexpr int32_t kNewestRecordVersion = 144;

// Milliseconds one scene tick advances.
constexpr int32_t kTickTime = 16;

class TVeskObject {
 public:
  TVeskObject() = default;
  virtual ~TVeskObject();
  TVeskObject(const TVeskObject&) = delete;
  TVeskObject& operator=(const TVeskObject&) = delete;

  // Second creation phase: stores the owner, names the object when it wants
  // an automatic name and registers it with the owner's items. Overrides call
  // the inherited Create first, then set their own defaults.
  virtual void Create(TVeskObject* owner);

  // ---- identity ------------------------------------------------------------
  TVeskObject* GetOwner() const { return Owner; }
  // The scene that holds the object (the owner when it is a scene).
  TVeskBaseList* GetScene() const { return Scene; }
  const std::string& GetName() const { return Name; }
  // The mark of the object's place in its scene's item list: given to no
  // other object of the scene, ever (0: never listed).
  uint64_t GetItemMark() const { return ItemSeq; }
  const std::string& GetTag() const { return Tag; }
  void SetTag(std::string tag) { Tag = std::move(tag); }
  int32_t GetOrder() const { return Priority; }
  int32_t GetSubOrder() const { return SubPriority; }
  void SetOrder(int32_t value);
  void SetSubOrder(int32_t value);

  // ---- property interface (getter answers the neutral default, setter does
  // nothing, unless a class overrides them) ---------------------------------
  virtual void SetName(const std::string& name);
  virtual void ClearName(bool flag);
  virtual TCustomDIBX* GetCanvas();
  virtual uint8_t GetCompoType() { return 0; }
  virtual bool GetVisible() { return false; }
  virtual void SetVisible(bool) {}
  virtual TVeskObject* GetParent() { return nullptr; }
  virtual void SetParent(TVeskObject*) {}
  virtual TVeskObject* GetItem(int32_t) { return nullptr; }
  virtual int32_t GetItemCount() { return 0; }
  virtual TVeskObject* GetChild(int32_t) { return nullptr; }
  virtual int32_t GetChildCount() { return 0; }
  virtual TVeskBase* GetBase();
  virtual TStream* GetDataStream() { return nullptr; }
  virtual bool GetAutoScrap() { return false; }
  virtual void SetAutoScrap(bool) {}
  virtual bool GetRClickScrap() { return false; }
  virtual void SetRClickScrap(bool) {}
  virtual uint8_t GetIgnoreMouse() { return 0; }
  virtual void SetIgnoreMouse(uint8_t) {}
  virtual std::string GetCursor() { return {}; }
  virtual void SetCursor(const std::string&) {}
  virtual bool GetShowFrame() { return false; }
  virtual void SetShowFrame(bool) {}
  virtual void GetDrawBounds(TRect& r) { r = GetAbsoluteRect(); }
  virtual std::string GetOnIdle() { return {}; }
  virtual void SetOnIdle(const std::string&) {}
  virtual bool GetPlaying() { return false; }
  virtual bool GetImageFlag() { return false; }
  virtual void SetImageFlag(bool) {}
  virtual bool GetHandleKey() { return false; }
  virtual void SetHandleKey(bool) {}
  virtual bool IsEventBlocked() { return false; }
  virtual int32_t GetGroupIndex() { return 0; }
  virtual void SetGroupIndex(int32_t) {}
  virtual bool GetSelected() { return false; }
  virtual void SetSelected(bool) {}
  virtual bool GetAllowAllUp() { return false; }
  virtual void SetAllowAllUp(bool) {}
  virtual int32_t GetLeft() { return 0; }
  virtual void SetLeft(int32_t) {}
  virtual int32_t GetTop() { return 0; }
  virtual void SetTop(int32_t) {}
  virtual int32_t GetWidth() { return 0; }
  virtual void SetWidth(int32_t) {}
  virtual int32_t GetHeight() { return 0; }
  virtual void SetHeight(int32_t) {}
  virtual int32_t GetOrigWidth() { return GetWidth(); }
  virtual void SetOrigWidth(int32_t) {}
  virtual int32_t GetOrigHeight() { return GetHeight(); }
  virtual void SetOrigHeight(int32_t) {}
  virtual int32_t GetScreenLeft();
  virtual int32_t GetScreenTop();
  virtual int32_t GetZoomedLeft();
  virtual int32_t GetZoomedTop();
  virtual int32_t GetZoomX() { return 256; }
  virtual void SetZoomX(int32_t) {}
  virtual int32_t GetZoomY() { return 256; }
  virtual void SetZoomY(int32_t) {}
  virtual long double GetFloatZoomX();
  virtual void SetFloatZoomX(long double v);
  virtual long double GetFloatZoomY();
  virtual void SetFloatZoomY(long double v);
  virtual int32_t GetOffsetX() { return 0; }
  virtual int32_t GetOffsetY() { return 0; }
  virtual void SetOffsetX(int32_t) {}
  virtual void SetOffsetY(int32_t) {}
  virtual uint8_t GetHAlign() { return 0; }
  virtual void SetHAlign(uint8_t) {}
  virtual void GetExtraRect(TRect& r) { r = Bounds(0, 0, 1, 1); }
  virtual void SetExtraRect(const TRect&) {}
  virtual bool GetPosZoomed() { return false; }
  virtual void SetPosZoomed(bool) {}
  virtual int32_t GetDistanceX() { return 0; }
  virtual void SetDistanceX(int32_t) {}
  virtual int32_t GetDistanceY() { return 0; }
  virtual void SetDistanceY(int32_t) {}
  virtual int32_t GetClipHeight() { return 0; }
  virtual int32_t GetClipLeft() { return 0; }
  virtual int32_t GetClipTop() { return 0; }
  virtual int32_t GetClipWidth() { return 0; }
  virtual void SetClipHeight(int32_t) {}
  virtual void SetClipLeft(int32_t) {}
  virtual void SetClipTop(int32_t) {}
  virtual void SetClipWidth(int32_t) {}
  virtual int32_t GetPlusX() { return 0; }
  virtual void SetPlusX(int32_t) {}
  virtual int32_t GetPlusY() { return 0; }
  virtual void SetPlusY(int32_t) {}
  virtual int32_t GetMoveX() { return 0; }
  virtual void SetMoveX(int32_t) {}
  virtual int32_t GetMoveY() { return 0; }
  virtual void SetMoveY(int32_t) {}
  virtual void GetScreenPos(TPoint& p) { p = TPoint{}; }
  virtual int32_t GetGlyphHeight() { return 0; }
  virtual int32_t GetGlyphWidth() { return 0; }
  virtual void SetGlyphHeight(int32_t) {}
  virtual void SetGlyphWidth(int32_t) {}
  virtual int32_t GetFontHeight() { return 0; }
  virtual void SetFontHeight(int32_t) {}
  virtual std::string GetFontName() { return {}; }
  virtual void SetFontName(const std::string&) {}
  virtual uint8_t GetFontStyle() { return 0; }  // bits 0..3: bold, italic, underline, strikeout
  virtual void SetFontStyle(uint8_t) {}
  virtual int32_t GetLineSpace() { return 0; }
  virtual void SetLineSpace(int32_t) {}
  virtual TColor GetFontColor() { return 0; }
  virtual void SetFontColor(TColor) {}
  virtual TColor GetFontLinkColor() { return 0; }
  virtual void SetFontLinkColor(TColor) {}
  virtual TColor GetFontHoverColor() { return 0; }
  virtual void SetFontHoverColor(TColor) {}
  virtual TColor GetFontBorderColor() { return 0; }
  virtual void SetFontBorderColor(TColor) {}
  virtual TColor GetFontShadowColor() { return 0; }
  virtual void SetFontShadowColor(TColor) {}
  virtual uint8_t GetFontHoverStyle() { return 0; }
  virtual void SetFontHoverStyle(uint8_t) {}
  virtual int32_t GetHoverColor() { return 0; }
  virtual void SetHoverColor(int32_t) {}
  virtual bool GetAntiAlias() { return false; }
  virtual void SetAntiAlias(bool) {}
  virtual int32_t GetFontBorder() { return 0; }
  virtual void SetFontBorder(int32_t) {}
  virtual int32_t GetFontShadow() { return 0; }
  virtual void SetFontShadow(int32_t) {}
  virtual int32_t GetFontHoverBorder() { return 0; }
  virtual void SetFontHoverBorder(int32_t) {}
  virtual int32_t GetFontHoverShadow() { return 0; }
  virtual void SetFontHoverShadow(int32_t) {}
  virtual TColor GetFontHoverBorderColor() { return 0; }
  virtual void SetFontHoverBorderColor(TColor) {}
  virtual TColor GetFontHoverShadowColor() { return 0; }
  virtual void SetFontHoverShadowColor(TColor) {}
  virtual bool GetFontChangeabled() { return true; }
  virtual void SetFontChangeabled(bool) {}
  virtual std::string GetText() { return {}; }
  virtual void SetText(const std::string&) {}
  virtual std::string GetTextAll() { return GetText(); }
  virtual void AppendText(const std::string& s) { SetText(GetText() + s); }
  virtual std::string GetMesText1() { return {}; }
  virtual void SetMesText1(const std::string&) {}
  virtual std::string GetMesText2() { return {}; }
  virtual void SetMesText2(const std::string&) {}
  virtual std::string GetMesText3() { return {}; }
  virtual void SetMesText3(const std::string&) {}
  virtual void GetCaretPos(TPoint& p) { p = TPoint{}; }
  virtual int32_t GetCaretHeight() { return 0; }
  virtual bool GetMesFlag() { return false; }
  virtual void SetMesFlag(bool) {}
  virtual bool GetTextPaused() { return false; }
  virtual void SetTextPaused(bool) {}
  virtual int32_t GetTextDelay() { return 256; }
  virtual void SetTextDelay(int32_t) {}
  virtual bool GetReadOnly() { return false; }
  virtual void SetReadOnly(bool) {}
  virtual std::string GetMapText() { return {}; }
  virtual void SetMapText(const std::string&) {}
  virtual bool GetCaptureLink() { return false; }
  virtual void SetCaptureLink(bool) {}
  virtual uint8_t GetImeMode() { return 3; }
  virtual void SetImeMode(uint8_t) {}
  virtual bool GetImeOpen() { return false; }
  virtual void SetImeOpen(bool) {}
  virtual int32_t GetBorderWidth() { return 0; }
  virtual void SetBorderWidth(int32_t) {}
  virtual TColor GetBorderColor() { return -1; }
  virtual void SetBorderColor(TColor) {}
  virtual uint8_t GetBorderHAlign(int32_t) { return 0; }
  virtual void SetBorderHAlign(int32_t, uint8_t) {}
  virtual uint8_t GetBorderVAlign(int32_t) { return 0; }
  virtual void SetBorderVAlign(int32_t, uint8_t) {}
  virtual int32_t GetColCount() { return 0; }
  virtual void SetColCount(int32_t) {}
  virtual int32_t GetRowCount() { return 0; }
  virtual void SetRowCount(int32_t) {}
  virtual TColor GetColor() { return 0xffffff; }
  virtual void SetColor(TColor) {}
  virtual TCustomDIBX* GetSurface() { return nullptr; }
  virtual void SetSurface(TCustomDIBX*) {}
  virtual TCustomDIBX* GetSurface2() { return nullptr; }
  virtual void SetSurface2(TCustomDIBX*) {}
  virtual std::string GetSource() { return {}; }
  virtual void SetSource(const std::string&) {}
  virtual bool GetFlipH() { return false; }
  virtual void SetFlipH(bool) {}
  virtual bool GetFlipV() { return false; }
  virtual void SetFlipV(bool) {}
  virtual std::string GetBorderSource(int32_t) { return {}; }
  virtual void SetBorderSource(int32_t, const std::string&) {}
  virtual std::string GetScrollSource() { return {}; }
  virtual void SetScrollSource(const std::string&) {}
  virtual std::string GetCheckSource() { return {}; }
  virtual void SetCheckSource(const std::string&) {}
  virtual std::string GetHoverSource() { return {}; }
  virtual void SetHoverSource(const std::string&) {}
  virtual std::string GetPressedSource() { return {}; }
  virtual void SetPressedSource(const std::string&) {}
  virtual std::string GetClickedSource() { return {}; }
  virtual void SetClickedSource(const std::string&) {}
  virtual bool GetCaptureMask() { return false; }
  virtual void SetCaptureMask(bool) {}
  virtual int32_t GetCapMaskLevel() { return 255; }
  virtual void SetCapMaskLevel(int32_t) {}
  virtual std::string GetMapSource() { return {}; }
  virtual void SetMapSource(const std::string&) {}
  virtual std::string GetThumbSource() { return {}; }
  virtual void SetThumbSource(const std::string&) {}
  virtual std::string GetButtonSource() { return {}; }
  virtual void SetButtonSource(const std::string&) {}
  virtual int32_t GetAlpha() { return 255; }
  virtual void SetAlpha(int32_t) {}
  virtual int32_t GetBrightness() { return 255; }
  virtual void SetBrightness(int32_t) {}
  virtual int32_t GetBlurDelay() { return 0; }
  virtual int32_t GetBlurSpan() { return 0; }
  virtual void SetBlurDelay(int32_t) {}
  virtual void SetBlurSpan(int32_t) {}
  virtual int32_t GetAngle() { return 0; }
  virtual void SetAngle(int32_t) {}
  virtual long double GetFloatAngle();
  virtual void SetFloatAngle(long double v);
  virtual uint8_t GetOrientation() { return 0; }
  virtual void SetOrientation(uint8_t) {}
  virtual bool GetReverse() { return false; }
  virtual void SetReverse(bool) {}
  virtual int32_t GetDelay() { return 0; }
  virtual void SetDelay(int32_t) {}
  virtual int32_t GetMesValue() { return 0; }
  virtual void SetMesValue(int32_t) {}
  virtual int32_t GetIndex() { return -1; }
  virtual void SetIndex(int32_t) {}
  virtual int32_t GetCount() { return 0; }
  virtual void SetCount(int32_t) {}
  virtual bool GetRepeat() { return false; }
  virtual void SetRepeat(bool) {}
  virtual int32_t GetRepeatPos() { return 0; }
  virtual void SetRepeatPos(int32_t) {}
  virtual bool GetPaused() { return false; }
  virtual void SetPaused(bool) {}
  virtual bool GetSuspended() { return false; }
  virtual void SetSuspended(bool) {}
  virtual int32_t GetListValue() { return 0; }
  virtual void SetListValue(int32_t) {}
  virtual int32_t GetPower() { return 0; }
  virtual void SetPower(int32_t) {}
  virtual int32_t GetDuration() { return 0; }
  virtual void SetDuration(int32_t) {}
  virtual int32_t GetMin() { return 0; }
  virtual void SetMin(int32_t) {}
  virtual int32_t GetMax() { return 0; }
  virtual void SetMax(int32_t) {}
  virtual int32_t GetValue() { return 0; }
  virtual void SetValue(int32_t) {}
  virtual int32_t GetSmallChange() { return 1; }
  virtual void SetSmallChange(int32_t) {}
  virtual int32_t GetLargeChange() { return 1; }
  virtual void SetLargeChange(int32_t) {}
  virtual bool GetRewindOnLoad() { return true; }
  virtual void SetRewindOnLoad(bool) {}
  virtual bool GetMuteOnLoad() { return false; }
  virtual void SetMuteOnLoad(bool) {}
  virtual int32_t GetBarSize() { return 0; }
  virtual void SetBarSize(int32_t) {}
  virtual int32_t GetScrollX() { return 0; }
  virtual void SetScrollX(int32_t) {}
  virtual int32_t GetScrollY() { return 0; }
  virtual void SetScrollY(int32_t) {}
  virtual int32_t GetTopIndex() { return 0; }
  virtual void SetTopIndex(int32_t) {}
  virtual std::string GetOnHold() { return {}; }
  virtual std::string GetOnRelease() { return {}; }
  virtual void SetOnHold(const std::string&) {}
  virtual void SetOnRelease(const std::string&) {}
  virtual int32_t GetMenuValue() { return -1; }
  virtual void SetMenuValue(int32_t) {}
  virtual bool GetItemFlag(int32_t) { return false; }
  virtual void SetItemFlag(int32_t, bool) {}
  virtual bool GetItemEnabled(int32_t) { return true; }
  virtual void SetItemEnabled(int32_t, bool) {}
  virtual bool GetItemVisible(int32_t) { return true; }
  virtual void SetItemVisible(int32_t, bool) {}
  virtual bool GetItemChecked(int32_t) { return false; }
  virtual void SetItemChecked(int32_t, bool) {}
  virtual int32_t GetItemTag(int32_t) { return 0; }
  virtual std::string GetItemText(int32_t) { return {}; }
  virtual bool GetOverlay() { return true; }
  virtual void SetOverlay(bool) {}
  virtual int32_t GetVolume() { return 0; }
  virtual void SetVolume(int32_t) {}
  virtual int32_t GetBalance() { return 0; }
  virtual void SetBalance(int32_t) {}
  virtual uint8_t GetPlayState() { return 2; }
  virtual void SetPlayState(uint8_t) {}
  virtual uint8_t GetPartMotion() { return 1; }
  virtual void SetPartMotion(uint8_t) {}
  virtual long double GetParam(int32_t) { return 0.0L; }
  virtual void SetParam(int32_t, long double) {}
  virtual int32_t GetAmp() { return 0; }
  virtual void SetAmp(int32_t) {}
  virtual int32_t GetWaveLen() { return 0; }
  virtual void SetWaveLen(int32_t) {}
  virtual std::string GetUserPassword() { return {}; }
  virtual void SetUserPassword(const std::string&) {}
  virtual bool GetBusy() { return false; }
  virtual std::string GetOnNotify() { return {}; }
  virtual void SetOnNotify(const std::string&) {}
  virtual std::string GetOnMouseMove() { return {}; }
  virtual void SetOnMouseMove(const std::string&) {}
  virtual std::string GetOnMouseIn() { return {}; }
  virtual void SetOnMouseIn(const std::string&) {}
  virtual std::string GetOnMouseOut() { return {}; }
  virtual void SetOnMouseOut(const std::string&) {}
  virtual std::string GetOnLBtnDown() { return {}; }
  virtual void SetOnLBtnDown(const std::string&) {}
  virtual std::string GetOnLBtnUp() { return {}; }
  virtual void SetOnLBtnUp(const std::string&) {}
  virtual std::string GetOnRBtnDown() { return {}; }
  virtual void SetOnRBtnDown(const std::string&) {}
  virtual std::string GetOnRBtnUp() { return {}; }
  virtual void SetOnRBtnUp(const std::string&) {}
  virtual std::string GetOnWheelDown() { return {}; }
  virtual void SetOnWheelDown(const std::string&) {}
  virtual std::string GetOnWheelUp() { return {}; }
  virtual void SetOnWheelUp(const std::string&) {}
  virtual std::string GetOnPlaying() { return {}; }
  virtual void SetOnPlaying(const std::string&) {}
  virtual std::string GetOnPlayStart() { return {}; }
  virtual void SetOnPlayStart(const std::string&) {}
  virtual std::string GetOnPlayEnd() { return {}; }
  virtual void SetOnPlayEnd(const std::string&) {}
  virtual std::string GetOnLink() { return {}; }
  virtual void SetOnLink(const std::string&) {}
  virtual std::string GetOnSelect() { return {}; }
  virtual void SetOnSelect(const std::string&) {}
  virtual std::string GetOnOpening() { return {}; }
  virtual void SetOnOpening(const std::string&) {}
  virtual std::string GetOnOpened() { return {}; }
  virtual void SetOnOpened(const std::string&) {}
  virtual std::string GetOnClosing() { return {}; }
  virtual void SetOnClosing(const std::string&) {}
  virtual std::string GetOnClosed() { return {}; }
  virtual void SetOnClosed(const std::string&) {}
  virtual std::string GetOnMapIn() { return {}; }
  virtual void SetOnMapIn(const std::string&) {}
  virtual std::string GetOnMapOut() { return {}; }
  virtual void SetOnMapOut(const std::string&) {}
  virtual std::string GetOnKeyDown() { return {}; }
  virtual std::string GetOnKeyRepeat() { return {}; }
  virtual std::string GetOnKeyUp() { return {}; }
  virtual void SetOnKeyDown(const std::string&) {}
  virtual void SetOnKeyRepeat(const std::string&) {}
  virtual void SetOnKeyUp(const std::string&) {}
  virtual std::string GetOnFocusIn() { return {}; }
  virtual std::string GetOnFocusOut() { return {}; }
  virtual void SetOnFocusIn(const std::string&) {}
  virtual void SetOnFocusOut(const std::string&) {}

  // ---- lifecycle, drawing, input, streaming ---------------------------------
  virtual void Invalidate() {}
  virtual void Draw() {}
  virtual TVeskObject* ObjectAtPoint(TPoint, TIgnoreMouseSet) { return nullptr; }
  // True when the object has finished and is to be removed.
  virtual bool Tick() { return false; }
  virtual void MouseLeftDown();
  virtual void MouseLeftUp();
  virtual void MouseRightDown();
  virtual void MouseRightUp();
  virtual void MouseMove();
  virtual void MouseOut();
  virtual void MouseIn();
  virtual void MouseHold() {}
  virtual void StoreSelected(bool) {}
  virtual void StoreAllowAllUp(bool) {}
  virtual void SaveToStream(TStream& stream);
  virtual void LoadFromStream(TStream& stream, int32_t version);
  virtual void GetDrawRect(TRect&) {}
  virtual void ClientToBase(TPoint p, TPoint& out) { out = p; }
  virtual void BaseToClient(TPoint p, TPoint& out) { out = p; }
  virtual bool WantsAutoName() { return true; }
  virtual void LoadMotion(const std::string&) {}
  virtual void ResetMotion() {}
  virtual void Restart() {}
  virtual void BuildFillRects() {}
  virtual bool Press() { return false; }
  virtual bool IntersectBounds(TRect& r);
  virtual void ReleaseSurfaces() {}
  virtual void CreateSurfaces() {}
  virtual TVeskObject* FindFocusable() { return nullptr; }
  virtual void KeyDown() {}
  virtual void KeyUp() {}
  virtual void KeyRepeat() {}
  virtual bool IsParentOf(TVeskObject*) { return false; }
  // Reports r to the parents; a parent may widen the caller's rectangle by what
  // its own drawing moves (the wave).
  virtual void InvalidateRect(TRect& r);
  virtual bool IsInCabinet() { return false; }
  virtual void GetActiveCursor(std::string& s) { s = GetCursor(); }
  virtual void SetNativeFocus() {}
  virtual void EnterCabinet() {}
  virtual void LeaveCabinet() {}
  virtual bool IsShowing();
  virtual void UpdateNativeControls();
  // A trail copy of a picture answers its source picture; drawing order puts
  // trail copies before their source.
  virtual TVeskObject* GetTrailSource() { return nullptr; }

  // ---- other names of the same slots (override the names above) -------------
  void GetBoundingRect(TRect& r) { GetDrawBounds(r); }
  bool GetSizeDirty() { return GetImageFlag(); }
  void SetSizeDirty(bool v) { SetImageFlag(v); }
  bool IsClosing() { return IsEventBlocked(); }
  int32_t GetDrawOffsetX() { return GetMoveX(); }
  void SetDrawOffsetX(int32_t v) { SetMoveX(v); }
  int32_t GetDrawOffsetY() { return GetMoveY(); }
  void SetDrawOffsetY(int32_t v) { SetMoveY(v); }
  bool GetAniPaused() { return GetRepeat(); }
  void SetAniPaused(bool v) { SetRepeat(v); }
  bool GetAnimationHeld() { return GetSuspended(); }
  void SetAnimationHeld(bool v) { SetSuspended(v); }
  int32_t GetVisibleRows() { return GetListValue(); }
  void SetVisibleRows(int32_t v) { SetListValue(v); }
  int32_t GetHoverFillColor() { return GetMenuValue(); }
  void SetHoverFillColor(int32_t v) { SetMenuValue(v); }
  bool GetEntryEnabled(int32_t i) { return GetItemEnabled(i); }
  void SetEntryEnabled(int32_t i, bool v) { SetItemEnabled(i, v); }
  bool GetEntryVisible(int32_t i) { return GetItemVisible(i); }
  void SetEntryVisible(int32_t i, bool v) { SetItemVisible(i, v); }
  bool GetEntryChecked(int32_t i) { return GetItemChecked(i); }
  void SetEntryChecked(int32_t i, bool v) { SetItemChecked(i, v); }
  int32_t GetEntryGroup(int32_t i) { return GetItemTag(i); }
  uint8_t GetOpenState() { return GetPlayState(); }
  void SetOpenState(uint8_t v) { SetPlayState(v); }
  void QueryCursor(std::string& s) { GetActiveCursor(s); }

  // ---- helpers ---------------------------------------------------------------
  TRect GetBoundsRect();
  TRect GetAbsoluteRect();
  // Empty (0,0,0,0) when the clip width or height is <= 0: no clipping.
  TRect GetClipRect();
  // False when either rectangle is empty or they do not overlap; otherwise r
  // becomes the intersection.
  static bool ClipRect(TRect& r, const TRect& clip);
  // Is the owner's pending-delete list holding this object?
  bool IsDeleting();
  // Leaves the parent's children, then frees the object.
  void DetachAndFree();

 protected:
  // Posts an event for this object to the scene's queue.
  void PostEvent(uint8_t code, const std::string& label, const TArrayString* args = nullptr);
  bool EventPending(uint8_t code);
  // Relative pointer position as two decimal arguments.
  void PostPointerEvent(uint8_t code, const std::string& label);
  // The left press's own event and button flags; a paused list box still
  // reports the press though it takes none of it itself.
  void LeftDownEvent(bool evenPaused);
  // Registry operations of the owner (none without one).
  TVeskComponent* OwnerRegistry() const;
  // Every change of the name goes through these, so that the scene's index
  // of names and the parent's order of its children follow it: the parent
  // is told before the name or an order value changes, the scene as the
  // name changes.
  void KeyChanging();
  void StoreName(std::string name);
  void AssignName(std::string name) {
    KeyChanging();
    StoreName(std::move(name));
  }

  TVeskObject* Owner = nullptr;
  TVeskBaseList* Scene = nullptr;
  std::string Tag;

 private:
  // The key the parent orders this object by: changed only through the
  // calls above, which tell the parent first.
  std::string Name;
  int32_t Priority = 0;
  int32_t SubPriority = 0;
  // The scene's bookkeeping: whether the object is in its item list and
  // the mark of its place there, and its place among the pending deletes.
  bool InItems = false;
  uint64_t ItemSeq = 0;
  size_t PendingSlot = SIZE_MAX;
  // The parent's order of its children: where it keeps the key this object
  // is placed by while that differs from its own, and whether it keys this
  // object again at every sort (a trail copy).
  TChildOrder* KeyKeeper = nullptr;
  size_t KeySlot = 0;
  bool TrailChild = false;
  // Checked builds only: the order that placed this object by a sort, and a
  // hash of the key it was placed by.
  const TChildOrder* PlacedBy = nullptr;
  uint64_t PlacedHash = 0;

  friend class TVeskControl;
  friend class TVeskBaseList;
  friend class TChildOrder;
  // The tests that change a key behind the parent's back, to see the rule
  // checks stop the program.
  friend class TKeyTamper;
};

// Creates an object with the two phases. Without an owner the caller owns
// the result; with one, the scene owns it as soon as Create has registered it
// (use NewSceneItem then).
template <class T>
std::unique_ptr<T> NewObject(TVeskObject* owner = nullptr) {
  auto obj = std::make_unique<T>();
  obj->Create(owner);
  return obj;
}

// Creates an item owned by the scene (it frees it on Clear or destruction).
template <class T>
T* NewSceneItem(TVeskObject* scene) {
  auto obj = std::make_unique<T>();
  obj->Create(scene);
  return obj.release();
}

// The same under a name no item of the scene holds (from MakeUniqueName):
// no automatic name is made first only to be replaced.
template <class T>
T* NewSceneItem(TVeskObject* scene, const std::string& uniqueName) {
  auto obj = std::make_unique<T>();
  obj->SetName(uniqueName);  // no scene yet: a plain assignment
  obj->Create(scene);
  return obj.release();
}

}  // namespace vesk
