// The picture track (kind 0): shows a cached animation file as a picture
// item and moves, zooms, turns, fades and clips it over its span. Its key
// frames are the cells of the animation.
#pragma once

#include <cstdint>
#include <string>

#include "film/frms.h"

namespace vesk {

class TCustomDIBX;
class TQuibItem;
class TVeskBaseList;
class TQuibItemFrame;

// One cell of a cached animation; it lasts its milliseconds in film frames.
class TImageFrame : public TCustomFrame {
 public:
  TImageFrame(TCustomFrameList* owner, TQuibItemFrame* cell) : TCustomFrame(owner), cell_(cell) {}

  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  TPoint GetOffset() const override;
  int32_t GetDuration() const override;

  TCustomDIBX* GetPicture() const;
  TCustomDIBX* GetMask() const;
  TColor GetTransColor() const;
  TQuibItemFrame* GetCell() const { return cell_; }

 private:
  TQuibItemFrame* cell_;
};

class TImageFrameList : public TCustomImageFrameList {
 public:
  explicit TImageFrameList(TFilmManager* film) : TCustomImageFrameList(film) {}
  ~TImageFrameList() override;

  uint8_t GetKind() const override { return fkImage; }
  TFrameDescriptor GetDescriptor() const override {
    return MakeDescriptor(0x39FE703Fu, 0x1FF80000u, 0xC0000072u, 3);
  }
  std::string GetSource() const override { return fileName_; }
  // Fetches the animation from the request's cache: its cells become the
  // key frames, which cycle over the animation's whole duration.
  void SetSource(const std::string& name) override;
  void Prepare() override;
  void Clear() override;
  void ListFiles(TStringList& list) const override;
  TVeskObject* CreateTarget() override;
  bool ApplyFrame(int32_t n) override;
  void SaveToStream(TStream& stream, const std::string& folder) const override;
  void LoadFromStream(TStream& stream, const std::string& folder, int32_t version) override;

  int32_t GetStoredFirstWidth() const { return firstWidth_; }
  int32_t GetStoredFirstHeight() const { return firstHeight_; }
  TQuibItem* GetCacheItem() const { return cached_; }

 protected:
  // Hands the values of a frame to the display object (or, in a motion, to
  // the host item).
  virtual void ApplyState(const TImageState& st, const TImageFrame& cell, int32_t step);
  // A new display object of the track's item class under the name.
  virtual TVeskObject* NewTargetItem(TVeskBaseList* scene, const std::string& name);
  // The item the values go to: the display object, or a motion's host.
  TVeskObject* StateTarget() const;
  // Loads the animation of name; the length the span had, or the animation's
  // duration for a stored length below 1.
  void FetchSource(const std::string& name);
  void SetStoredName(const std::string& name) { fileName_ = name; }

 private:
  std::string fileName_;
  int32_t firstWidth_ = 0, firstHeight_ = 0;
  TQuibItem* cached_ = nullptr;
};

}  // namespace vesk
