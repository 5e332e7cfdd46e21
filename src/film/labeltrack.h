// The label track (kind 1): a text label moved, zoomed, turned, faded and
// clipped as a picture track moves its picture, with the text and its
// typography, and the text measured so the track knows the label's size.
#pragma once

#include <cstdint>
#include <string>

#include "film/frms.h"

namespace vesk {

class TLabelFrameList;

// The one key frame of a label track: as large as the measured text.
class TLabelFrame : public TCustomFrame {
 public:
  explicit TLabelFrame(TLabelFrameList* owner);
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
};

class TLabelFrameList : public TCustomImageFrameList {
 public:
  explicit TLabelFrameList(TFilmManager* film);

  uint8_t GetKind() const override { return fkLabel; }
  TFrameDescriptor GetDescriptor() const override;
  int32_t KeyFrameIndexAt(int32_t) const override { return 0; }
  TVeskObject* CreateTarget() override;
  bool ApplyFrame(int32_t n) override;
  void Prepare() override;
  void SaveToStream(TStream& stream, const std::string& folder) const override;
  void LoadFromStream(TStream& stream, const std::string& folder, int32_t version) override;

  const std::string& GetText() const { return text_; }
  void SetText(const std::string& v);
  bool GetAntiAlias() const { return antiAlias_; }
  void SetAntiAlias(bool v);
  const std::string& GetFontName() const { return fontName_; }
  void SetFontName(const std::string& v);
  int32_t GetFontSize() const { return fontSize_; }
  void SetFontSize(int32_t v);
  int32_t GetLineSpace() const { return lineSpace_; }
  void SetLineSpace(int32_t v);
  uint8_t GetFontStyle() const { return fontStyle_; }
  void SetFontStyle(uint8_t v);
  TColor GetFontColor() const { return fontColor_; }
  void SetFontColor(TColor v) { fontColor_ = v; }
  uint8_t GetAlignment() const { return alignment_; }
  void SetAlignment(uint8_t v) { alignment_ = v; }
  int32_t GetMeasuredWidth() const { return measuredWidth_; }
  int32_t GetMeasuredHeight() const { return measuredHeight_; }

  // Widths of the widest line and height of the block, in pixels.
  void MeasureText();

 protected:
  // Hands the interpolated values and the typography to the label (or, in
  // a motion, to the host item).
  virtual void ApplyState(const TImageState& st);

 private:
  std::string text_;
  bool antiAlias_ = false;
  std::string fontName_;
  int32_t fontSize_ = 12;
  int32_t lineSpace_ = 0;
  uint8_t fontStyle_ = 0;
  TColor fontColor_ = 0xFFFFFF;
  int32_t measuredWidth_ = 0;
  int32_t measuredHeight_ = 0;
  uint8_t alignment_ = 0;
};

}  // namespace vesk
