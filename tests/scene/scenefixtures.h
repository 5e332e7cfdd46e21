// Small item classes and helpers shared by the scene tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/dibx.h"
#include "platform/streams.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/veskbase.h"
#include "scene/veskcontrol.h"
#include "support/streambytes.h"

namespace vesk::test {

// A non-visual item of kind 15 that counts its ticks and can ask to be
// removed, or schedule another item for deletion, when ticked.
class TTickItem : public TVeskComponent {
 public:
  uint8_t GetCompoType() override { return 15; }
  bool Tick() override {
    ++Ticks;
    if (Log) Log->push_back(GetName());
    if (ToSchedule) ToSchedule->ClearName(true);
    return Finish;
  }
  bool GetPaused() override { return Paused; }
  std::string GetOnIdle() override { return Idle; }
  void SetOnIdle(const std::string& s) override { Idle = s; }

  int Ticks = 0;
  bool Finish = false;
  bool Paused = false;
  std::string Idle;
  TVeskObject* ToSchedule = nullptr;
  std::vector<std::string>* Log = nullptr;
};

// A visual item of kind 23 with a zoom, flips, an angle and, on request, a
// drawing surface of its own.
class TTestControl : public TVeskControl {
 public:
  uint8_t GetCompoType() override { return 23; }
  int32_t GetZoomX() override { return ZoomX; }
  int32_t GetZoomY() override { return ZoomY; }
  bool GetFlipH() override { return FlipH; }
  bool GetFlipV() override { return FlipV; }
  int32_t GetAngle() override { return Angle; }
  void SetAngle(int32_t v) override { Angle = v; }
  TCustomDIBX* GetSurface() override { return Own.get(); }

  int32_t ZoomX = 256, ZoomY = 256, Angle = 0;
  bool FlipH = false, FlipV = false;
  std::unique_ptr<TDIBX> Own;
};

inline void RegisterTestKinds() {
  RegisterItemKind(15, [](TVeskObject* s) -> TVeskObject* { return NewSceneItem<TTickItem>(s); });
  RegisterItemKind(23,
                   [](TVeskObject* s) -> TVeskObject* { return NewSceneItem<TTestControl>(s); });
}

// A scene sized w x h with the test kinds registered.
inline std::unique_ptr<TVeskBaseList> MakeScene(int32_t w = 64, int32_t h = 48) {
  CreateItem(nullptr, 0);  // lets the factory register its own kinds first
  RegisterTestKinds();
  auto scene = NewObject<TVeskBaseList>();
  scene->SetWidth(w);
  scene->SetHeight(h);
  return scene;
}

inline TTestControl* AddControl(TVeskBaseList& scene, TVeskObject* parent, const std::string& name,
                                TRect bounds) {
  auto* c = NewSceneItem<TTestControl>(&scene);
  c->SetName(name);
  c->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
  c->SetParent(parent);
  return c;
}

}  // namespace vesk::test
