// Rendered one-line labels in one shared style (button captions, list box
// and menu entries): each label keeps its text in a colour and an alpha
// surface and renders again only when the text, the style or the target's
// depth changed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vesk {

class TCustomDIBX;
class TDIBX;
class TFontPixelManager;
class TKwLabelList;
class TStream;

// Tags and values in two parallel arrays, searched in order.
// Largest label surface rendered, in pixels (4,096 x 4,096).
constexpr int64_t kLargestLabelPixels = int64_t{1} << 24;

class TKwTagValList {
 public:
  // The tag's value, or a new entry (tag, 0) at the end.
  int32_t& FindOrAdd(int32_t tag);
  int32_t Count() const { return static_cast<int32_t>(tags_.size()); }

 private:
  std::vector<int32_t> tags_;
  std::vector<int32_t> values_;
};

class TKwLabelDIB {
 public:
  explicit TKwLabelDIB(TKwLabelList& owner);
  ~TKwLabelDIB();
  TKwLabelDIB(const TKwLabelDIB&) = delete;
  TKwLabelDIB& operator=(const TKwLabelDIB&) = delete;

  void SetText(const std::string& text);
  const std::string& GetText() const { return Text; }
  void Render();
  // Onto the list's target at (x, y), rendering first when needed.
  void Draw(int32_t x, int32_t y);

  std::unique_ptr<TDIBX> ColorSurface;
  std::unique_ptr<TDIBX> AlphaSurface;
  TKwLabelList& Owner;
  std::string Text;
  uint8_t Dirty = 1;
  int32_t Height = 0;
  int32_t Width = 0;
  std::vector<int32_t> CharWidths;
};

class TKwLabelList {
 public:
  // fonts: the glyph renderer (the process-wide one when null).
  explicit TKwLabelList(TFontPixelManager* fonts = nullptr);
  ~TKwLabelList();
  TKwLabelList(const TKwLabelList&) = delete;
  TKwLabelList& operator=(const TKwLabelList&) = delete;

  void Clear();
  int32_t Count() const { return static_cast<int32_t>(labels_.size()); }
  TKwLabelDIB* AddLabel();
  TKwLabelDIB* GetLabel(int32_t index) const;  // nullptr outside
  int32_t GetMaxWidth() const;
  void Layout();
  void InvalidateAll();
  void SetFontSize(int32_t size);
  int32_t GetFontSize() const { return FontSize; }
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream, int32_t version);

  TFontPixelManager& Fonts() const;

  int32_t GrayMode = 3;
  TCustomDIBX* Target = nullptr;
  int32_t Border = 0;
  int32_t Alpha = 255;
  int32_t FontSize = 12;
  std::string FontName;  // "ＭＳ Ｐゴシック"
  TColor Color = 0xFFFFFF;
  TColor BorderColor = 0;
  uint8_t FontStyle = 0;
  std::array<uint8_t, 212> Reserved{};
  int32_t Shadow = 0;
  TColor ShadowColor = 0;

 private:
  TFontPixelManager* fonts_;
  std::vector<std::unique_ptr<TKwLabelDIB>> labels_;
};

}  // namespace vesk
