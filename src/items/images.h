// The images item (kind 8): an animated picture from a layered animation
// file or a motion file, stepping through its frames, repeating or stopping
// at the end with its play-end event.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/customimages.h"

namespace vesk {

class TVeskImages : public TVeskCustomImages {
 public:
  TVeskImages();
  ~TVeskImages() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  bool GetRepeat() override { return repeat_; }  // the frames start again after the last
  void SetRepeat(bool v) override;
  std::string GetOnPlayEnd() override { return onPlayEnd_; }
  void SetOnPlayEnd(const std::string& s) override { onPlayEnd_ = s; }
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  bool GetAutoScrap() override { return autoScrap_; }
  void SetAutoScrap(bool v) override { autoScrap_ = v; }
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  TVeskImageList* GetCurrentList() override;
  virtual int32_t GetListIndex() { return 0; }
  virtual void SetListIndex(int32_t) {}
  virtual int32_t GetListCount() { return 1; }
  TVeskImageList* GetList(int32_t i);

 private:
  std::vector<std::unique_ptr<TVeskImageList>> lists_;
  std::string source_;
  std::string onPlayEnd_;
  std::string onIdle_;
  bool repeat_ = false;
  bool autoScrap_ = false;
};

void RegisterImagesItem();

}  // namespace vesk
