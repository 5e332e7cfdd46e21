// The text label item: lines of plain text in one face, size, style and
// colour, rendered once into a colour surface and a coverage mask through
// the glyph renderer, then drawn with the item's alpha, scales, rotation
// and mirroring.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes.h"
#include "scene/veskcontrol.h"

namespace vesk {

class TDIBX;

class TVeskLabel : public TVeskControl {
 public:
  TVeskLabel();
  ~TVeskLabel() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  bool GetAutoScrap() override { return AutoScrap; }
  void SetAutoScrap(bool v) override { AutoScrap = v; }
  void GetDrawBounds(TRect& r) override;
  std::string GetOnIdle() override { return OnIdle; }
  void SetOnIdle(const std::string& s) override { OnIdle = s; }
  int32_t GetZoomX() override;
  void SetZoomX(int32_t v) override;
  int32_t GetZoomY() override;
  void SetZoomY(int32_t v) override;
  long double GetFloatZoomX() override { return FloatZoomX; }
  void SetFloatZoomX(long double v) override;
  long double GetFloatZoomY() override { return FloatZoomY; }
  void SetFloatZoomY(long double v) override;
  uint8_t GetHAlign() override { return HAlign; }
  void SetHAlign(uint8_t v) override;
  int32_t GetFontHeight() override { return FontHeight; }
  void SetFontHeight(int32_t v) override;
  std::string GetFontName() override { return FontName; }
  void SetFontName(const std::string& v) override;
  uint8_t GetFontStyle() override { return FontStyle; }
  void SetFontStyle(uint8_t v) override;
  int32_t GetLineSpace() override { return LineSpace; }
  void SetLineSpace(int32_t v) override;
  TColor GetFontColor() override { return FontColor; }
  void SetFontColor(TColor v) override;
  bool GetAntiAlias() override { return AntiAlias; }
  void SetAntiAlias(bool v) override;
  std::string GetText() override;
  void SetText(const std::string& s) override;
  std::string GetSource() override { return Source; }
  void SetSource(const std::string& name) override;
  bool GetFlipH() override { return FlipH; }
  void SetFlipH(bool v) override;
  bool GetFlipV() override { return FlipV; }
  void SetFlipV(bool v) override;
  int32_t GetAlpha() override { return Alpha; }
  void SetAlpha(int32_t v) override;
  int32_t GetAngle() override;
  void SetAngle(int32_t v) override;
  long double GetFloatAngle() override { return FloatAngle; }
  void SetFloatAngle(long double v) override;
  // The motion's repeat flag (AniPaused).
  bool GetRepeat() override { return AniPaused; }
  void SetRepeat(bool v) override;
  bool GetPaused() override { return Paused; }
  void SetPaused(bool v) override { Paused = v; }
  std::string GetOnPlayEnd() override { return OnPlayEnd; }
  void SetOnPlayEnd(const std::string& s) override { OnPlayEnd = s; }

  void Invalidate() override;
  void Draw() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  // The rotated draw's position (Left, Top) and anchor (Right, Bottom).
  void GetDrawRect(TRect& r) override;
  void CreateSurfaces() override;

  // Lays out and rasterises the text.
  void RenderText();
  bool IsTurned() const;

  int32_t GetTextWidth() const { return TextWidth; }
  int32_t GetTextHeight() const { return TextHeight; }
  const std::vector<TRect>& GetLineRects() const { return LineRects; }
  TDIBX& GetColorSurface() const { return *ColorSurface; }
  TDIBX& GetMaskSurface() const { return *MaskSurface; }
  int32_t LineCount() const { return Lines.Count(); }

 private:
  // Bit count and pixel conversion of the surface the label draws on; 32
  // bits and its own surface's conversion without a base.
  int32_t TargetBitCount();
  int32_t TargetPixel(TColor c);

  TStringList Lines;
  std::string FontName;
  int32_t FontHeight = 12;
  int32_t LineSpace = 0;
  uint8_t FontStyle = 0;
  std::unique_ptr<TDIBX> ColorSurface;
  std::unique_ptr<TDIBX> MaskSurface;
  int32_t Alpha = 255;
  TColor FontColor = 0;
  uint8_t HAlign = 0;
  bool AntiAlias = false;
  bool FlipH = false, FlipV = false;
  long double FloatAngle = 0.0L;
  int32_t TextWidth = 0, TextHeight = 0;
  long double FloatZoomX = 1.0L, FloatZoomY = 1.0L;
  std::string OnIdle;
  std::string Source;
  bool AniPaused = false;
  bool AutoScrap = false;
  std::string OnPlayEnd;
  bool Paused = false;
  std::vector<TRect> LineRects;
};

// Links the label to its kind code in the item factory.
void RegisterLabelItem();

}  // namespace vesk
