// The glyph-image label (kind 24): text drawn with a picture font, one cell
// of the source picture's current frame per character. The map text lists
// the character of each cell in grid order; an animated source animates the
// whole text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/hash.h"
#include "scene/veskcontrol.h"

namespace vesk {

class TVeskImageList;

class TVeskCGLabel : public TVeskControl {
 public:
  TVeskCGLabel();
  ~TVeskCGLabel() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  std::string GetText() override { return text_; }
  void SetText(const std::string& s) override;
  std::string GetMapText() override { return mapText_; }
  void SetMapText(const std::string& s) override;
  int32_t GetGlyphWidth() override { return glyphWidth_; }
  void SetGlyphWidth(int32_t v) override;
  int32_t GetGlyphHeight() override { return glyphHeight_; }
  void SetGlyphHeight(int32_t v) override;
  int32_t GetLineSpace() override { return lineSpace_; }
  void SetLineSpace(int32_t v) override;
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  uint8_t GetHAlign() override { return hAlign_; }
  void SetHAlign(uint8_t v) override;
  int32_t GetAlpha() override { return alpha_; }
  void SetAlpha(int32_t v) override;
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  bool GetPlaying() override;
  int32_t GetOrigWidth() override;
  int32_t GetOrigHeight() override;

  void Draw() override;
  bool Tick() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;

  // Cell numbers of each text line (-1: the character is not in the map).
  const std::vector<TIntArray>& GetLines() const { return lines_; }
  TVeskImageList& GetImages() const { return *images_; }

 private:
  void RebuildLines();
  void Layout();

  std::string source_;
  std::string text_;
  std::string mapText_;
  int32_t glyphWidth_ = 1;
  int32_t glyphHeight_ = 1;
  int32_t lineSpace_ = 0;
  bool paused_ = false;
  uint8_t hAlign_ = 0;
  int32_t alpha_ = 0;
  std::unique_ptr<TVeskImageList> images_;
  std::vector<TIntArray> lines_;
  std::string onIdle_;
};

void RegisterCGLabelItem();

}  // namespace vesk
