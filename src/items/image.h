// The single-picture item: the picture track's display object, which hands
// it every animated value at once; it can also show a picture of its own,
// named by a file and taken from the animation-file cache.
#pragma once

#include <cstdint>
#include <string>

#include "items/customimage.h"

namespace vesk {

class TVeskImage : public TVeskCustomImage {
 public:
  TVeskImage();
  ~TVeskImage() override;

  void Create(TVeskObject* owner) override;

  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  // 255 shows the picture as it is; lower values darken it.
  int32_t GetBrightness() override { return brightness_; }
  void SetBrightness(int32_t v) override;
  void CreateSurfaces() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  // One key frame of the picture track, set in one go.
  void ApplyFrame(TVeskObject* parent, int32_t index, TCustomDIBX* picture, TCustomDIBX* mask, TColor transColor,
                  int32_t order, bool flipH, bool flipV, int32_t left, int32_t top, int32_t offsetX,
                  int32_t offsetY, long double zoomX, long double zoomY, long double angle, int32_t alpha,
                  const TRect& clip, int32_t blurSpan, int32_t blurDelay, bool antiAlias);

 protected:
  // Copies the first frame of Source from the cache, darkened by the
  // brightness.
  void LoadPicture();

 private:
  std::string source_;
  int32_t brightness_ = 255;
};

}  // namespace vesk
