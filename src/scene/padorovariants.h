// The scene and bases of a film shown inside another film's item, the
// rectangle record a box fills, and two helpers on plain pointer lists.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/types.h"
#include "scene/basellist.h"
#include "scene/veskbase.h"

namespace vesk {

class TVeskBaseListPadoro : public TVeskBaseList {
 public:
  TVeskObject* HostItem = nullptr;  // the outer item that shows this scene

 protected:
  std::unique_ptr<TVeskBase> NewBase() override;
};

// Bases of an embedded scene: they stand where the host item stands, draw
// into its canvas and report their dirty areas to the host's base too.
class TVeskBasePadoro : public TVeskBase {
 public:
  TCustomDIBX* GetCanvas() override;
  int32_t GetLeft() override;
  int32_t GetTop() override;
  int32_t GetClipLeft() override;
  int32_t GetClipTop() override;
  int32_t GetClipWidth() override;
  int32_t GetClipHeight() override;
  void AddDirtyRect(const TRect& d) override;

 private:
  TVeskObject* Host();
};

struct TClipData {
  std::vector<TRect> Rects;
  std::vector<TRect> OpaqueRects;
  void AddRect(const TRect& r) { Rects.push_back(r); }
  void AddOpaqueRect(const TRect& r) { OpaqueRects.push_back(r); }
};

// A new record appended to the list (which owns it).
TClipData* AddClipData(std::vector<std::unique_ptr<TClipData>>& list);

template <class T>
void ListAddUnique(std::vector<T*>& list, T* p) {
  if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
}

template <class T>
void ListRemove(std::vector<T*>& list, T* p) {
  auto it = std::find(list.begin(), list.end(), p);
  if (it != list.end()) list.erase(it);
}

}  // namespace vesk
