// A screen base: a full-screen control that owns its drawing surfaces,
// collects the dirty rectangles its controls report and redraws exactly
// those, and keeps the last pointer position and button state.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/veskcontrol.h"

namespace vesk {

class TCustomDIBX;
class TDIBX;
class TClipList;

class TVeskBase : public TVeskControl {
 public:
  TVeskBase();
  ~TVeskBase() override;

  void Create(TVeskObject* owner) override;

  TVeskBase* GetBase() override { return this; }
  TCustomDIBX* GetCanvas() override { return GetSurface(); }
  // The scene's surface while this is the shown base and no transition runs;
  // otherwise the base's own.
  TCustomDIBX* GetSurface() override;
  bool GetVisible() override { return Visible; }
  void SetWidth(int32_t v) override;
  void SetHeight(int32_t v) override;
  void Draw() override;
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;

  // Clamps to the base and adds to the dirty list (neighbours merge).
  virtual void AddDirtyRect(const TRect& r);

  void SetPointerPos(TPoint p);
  TPoint GetPointerPos() const { return TPoint{PointerX, PointerY}; }
  bool GetPointerMoved() const { return PointerMoved; }
  uint8_t GetButtonFlags() const { return ButtonFlags; }
  void SetButtonFlags(uint8_t flags) { ButtonFlags = flags; }
  uint8_t GetPressReset() const { return PressReset; }
  void SetPressReset(uint8_t v) { PressReset = v; }
  TVeskObject* GetPointerItem() const { return PointerItem; }
  void SetPointerItem(TVeskObject* item) { PointerItem = item; }

  TClipList& GetDirtyRects() { return *DirtyRects; }
  // The base's own surfaces (never the scene's).
  TCustomDIBX* GetOwnSurface();
  TDIBX* GetSurface2Own();

 protected:
  // Sizing is recorded and applied when a surface is first asked for: the
  // shown base draws on the scene's surface, so its own may never be needed,
  // and a width set before the height sizes nothing twice.
  void SizeSurfaces();

  std::unique_ptr<TClipList> DirtyRects;
  std::unique_ptr<TCustomDIBX> Surface;
  std::unique_ptr<TDIBX> Surface2;
  TPoint PendingSize{}, PendingSize2{};  // sizes not applied yet (0: none)
  int32_t PointerX = 0, PointerY = 0;
  uint8_t PressReset = 0;
  bool PointerMoved = false;
  uint8_t ButtonFlags = 0;  // 4: left held, 8: right held
  TVeskObject* PointerItem = nullptr;
};

}  // namespace vesk
