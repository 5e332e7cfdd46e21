// The image-map item (kind 18): a picture divided into the named regions of
// a region file. The region under the pointer (or chosen with the arrow
// keys) shows the hover picture; entering, leaving and selecting a region
// queue events with its name and index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/regions.h"
#include "scene/veskcontrol.h"

namespace vesk {

class TDIBX;
class TStream;
class TVeskImageList;

// One record of a region file: its kind and geometry, as read.
struct TRegionShape {
  uint8_t Kind = 0;  // 0 rectangle, 1 ellipse, any other value polygon
  TRect Box{};       // rectangle and ellipse; right and bottom inclusive
  std::vector<TPoint> Points;
  TRegion Build() const;
};

// The records of a region file, in file order. Reading stops at the end of
// the data: a record cut short, or one claiming more bytes than are left,
// ends the list with the records before it.
struct TRegionFile {
  std::vector<std::string> Names;
  std::vector<TRegionShape> Shapes;
  void LoadFromStream(TStream& stream);
};

class TVeskMapImage : public TVeskControl {
 public:
  TVeskMapImage();
  ~TVeskMapImage() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  bool GetAutoScrap() override { return autoScrap_; }
  void SetAutoScrap(bool v) override { autoScrap_ = v; }
  bool GetRClickScrap() override { return rClickScrap_; }
  void SetRClickScrap(bool v) override { rClickScrap_ = v; }
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  bool IsEventBlocked() override { return closing_; }
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  std::string GetHoverSource() override { return hoverSource_; }
  void SetHoverSource(const std::string& name) override;
  std::string GetMapSource() override { return mapSource_; }
  void SetMapSource(const std::string& name) override;
  int32_t GetAlpha() override { return alpha_; }
  void SetAlpha(int32_t v) override;
  int32_t GetBrightness() override { return brightness_; }
  void SetBrightness(int32_t v) override;
  bool GetRepeat() override { return true; }  // the frames always loop
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  std::string GetOnSelect() override { return onSelect_; }
  void SetOnSelect(const std::string& s) override { onSelect_ = s; }
  std::string GetOnMapIn() override { return onMapIn_; }
  void SetOnMapIn(const std::string& s) override { onMapIn_ = s; }
  std::string GetOnMapOut() override { return onMapOut_; }
  void SetOnMapOut(const std::string& s) override { onMapOut_ = s; }

  void Draw() override;
  bool Tick() override;
  void MouseLeftDown() override;
  void MouseMove() override;
  void MouseOut() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  bool Press() override;
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;
  void KeyRepeat() override;

  void SetCurrentRegion(int32_t index);
  int32_t GetCurrentRegion() const { return current_; }
  void Select();
  int32_t GetRegionCount() const { return static_cast<int32_t>(regions_.Shapes.size()); }
  const TRegion* GetRegion(int32_t i) const;
  const std::string& GetRegionName(int32_t i) const;
  // The first region in file order holding the point (picture pixels), or -1.
  int32_t RegionAt(TPoint p) const;
  int32_t GetCloseState() const { return closeState_; }
  TVeskImageList& GetNormalList() { return *normal_; }
  TVeskImageList& GetHoverList() { return *hover_; }

 private:
  // What one frame shows: the cached picture with the region cut (into a
  // copy of the item's own; the cache's picture is shared with every other
  // user of the file) and tinted by the brightness.
  struct TFrameLook {
    std::unique_ptr<TDIBX> Cut;
    int32_t Region = -1;
    std::unique_ptr<TDIBX> Tinted;
    int32_t Tint = 0;
    bool TintStale = true;
  };
  void LoadList(TVeskImageList& list, std::vector<TFrameLook>& looks, const std::string& name);
  void DrawList(TVeskImageList& list, std::vector<TFrameLook>& looks, bool hover);
  void InvalidateRegion(int32_t index);
  // The region's box on the screen (saturated at the 32-bit edges).
  TRect ScreenBox(const TRegion& region);
  void PostRegionEvent(uint8_t code, const std::string& label, int32_t index);
  void ResetLooks();

  std::unique_ptr<TVeskImageList> normal_, hover_;
  std::string source_, hoverSource_, mapSource_;
  int32_t alpha_ = 255;
  int32_t brightness_ = 0;
  bool autoScrap_ = false, rClickScrap_ = false, paused_ = false;
  std::string onMapIn_, onMapOut_, onSelect_;
  TRegionFile regions_;
  // Each region's pixels, worked out on first use: a picture request, where
  // no pointer moves, never spends time on them.
  mutable std::vector<std::unique_ptr<TRegion>> built_;
  int32_t current_ = -1;
  std::vector<TFrameLook> normalLooks_, hoverLooks_;
  int32_t closeState_ = 0;
  std::string onIdle_;
  bool closing_ = false;
};

void RegisterMapImageItem();

}  // namespace vesk
