// Shared text styles of the message text engine: one TDecorate per distinct
// combination of face, size, style bits, colours, border, shadow, ruby and
// option, counted by reference, and the measuring of characters in a style.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/glyphs.h"
#include "platform/types.h"

namespace vesk {

class TFontPixelManager;

// The ten values that make a style.
struct TDecorateValues {
  TColor Color = 0;
  TColor BorderColor = 0;
  TColor ShadowColor = 0;
  int32_t FontSize = 0;  // 0: the engine's default size
  uint8_t FontStyle = 0;
  std::string FontName;  // empty: the engine's default face
  uint8_t Option = 0;
  std::string Ruby;
  int32_t Border = -1;  // negative: the engine's default
  int32_t Shadow = -1;  // negative: the engine's default
  friend bool operator==(const TDecorateValues&, const TDecorateValues&) = default;
};

class TDecorate {
 public:
  int32_t RefCount = 1;
  TDecorateValues Values;
};

// The engine settings the styles fall back to.
struct TDecorateDefaults {
  int32_t FontSize = 0;
  std::string FontName;
  int32_t Border = 0;
  int32_t Shadow = 0;
  bool FontChangeabled = true;  // square cells of the font size
};

class TDecorateList {
 public:
  // fonts: the renderer whose installed faces the styles use (the
  // process-wide one when null).
  explicit TDecorateList(const TDecorateDefaults& engine, TFontPixelManager* fonts = nullptr);
  ~TDecorateList();
  TDecorateList(const TDecorateList&) = delete;
  TDecorateList& operator=(const TDecorateList&) = delete;

  void Clear();
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TDecorate* GetStyle(int32_t index) const;
  TDecorate* FindIdentical(const TDecorateValues& v) const;
  TDecorate* FindOrAdd(const TDecorateValues& v);
  void Release(TDecorate* style);
  // Moves the field at ref to a style of values v, sharing, splitting or
  // editing in place as the users of the old style allow.
  void Restyle(TDecorate*& ref, const TDecorateValues& v);

  std::string GetFontName(const TDecorate* style) const;
  int32_t GetFontSize(const TDecorate* style) const;
  uint8_t GetFontStyle(const TDecorate* style) const;
  void Measure(TDecorate* style, uint16_t code, int32_t& width, int32_t& height, bool forceUnderline);
  void BuildLogFont(const TDecorate* style, TGlyphContext& canvas, bool forceUnderline);
  void ApplyFont(TGlyphContext& canvas);

  const LOGFONTA& GetLogFont() const { return logFont_; }

 private:
  TFontPixelManager& Fonts() const;

  const TDecorateDefaults& engine_;
  TFontPixelManager* fonts_;
  std::vector<std::unique_ptr<TDecorate>> items_;
  TGlyphContext canvas_;
  TDecorate* current_ = nullptr;
  LOGFONTA logFont_{};
};

}  // namespace vesk
