// The one glyph renderer of the library: glyphs of installed fonts (or of a
// packed section for a face that is not installed) as 8-bit coverage with
// their placement, cached 256 at a time, and composited into a colour and
// an alpha surface with border, shadow, underline and strikeout.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/hash.h"
#include "platform/fonts.h"
#include "platform/glyphs.h"
#include "platform/types.h"
#include "text/glyphblits.h"

namespace vesk {

class TCustomDIBX;
class TDIBX;
class TFontPixelManager;
class TPixelFontManager;

// Face the renderer falls back to, and the message when it is missing too.
extern const char kDefaultFaceName[];     // "ＭＳ ゴシック"
extern const char kNoDefaultFontMessage[];  // "標準フォントがインストールされていません"

// Style bits of every stored text style.
constexpr uint8_t kFsBold = 1;
constexpr uint8_t kFsItalic = 2;
constexpr uint8_t kFsUnderline = 4;
constexpr uint8_t kFsStrikeout = 8;

// The logical font of a face, size and style bits; a face longer than the
// field is cut on a character boundary.
LOGFONTA MakeLogFont(const std::string& faceName, int32_t size, uint8_t style, uint8_t charset);

class TFontPixel {
 public:
  explicit TFontPixel(TFontPixelManager& owner);
  ~TFontPixel();
  TFontPixel(const TFontPixel&) = delete;
  TFontPixel& operator=(const TFontPixel&) = delete;

  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // Composites the glyph into a character cell (see fontpixels.cpp);
  // bounds receive the rectangle the call touched, empty for a blank.
  void Draw(TCustomDIBX& colorSurface, TCustomDIBX& alphaSurface, const TRect& cell, int32_t border, int32_t shadow,
            bool first, bool last, int32_t textPixel, int32_t borderPixel, int32_t shadowPixel, TRect& bounds);

  std::unique_ptr<TDIBX> Surface;  // 8-bit coverage, the black box's size
  uint16_t CharCode = 0;
  std::string FaceName;
  int32_t Size = 0;
  uint8_t Style = 0;
  int32_t GrayMode = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t UnderlineSize = 0;
  int32_t StrikeoutTop = 0;
  int32_t StrikeoutSize = 0;
  int32_t Right = 0;

 private:
  friend class TFontPixelManager;
  int32_t CenteringOffset(const TRect& cell);

  TFontPixelManager& owner_;
  std::list<std::unique_ptr<TFontPixel>>::iterator recent_;
  TGlyphDrawCache styled_;  // the last styled composite Draw made
  // Measurements of this glyph's key, once made: 0 not yet, 1 made, 2 failed.
  uint8_t abcState_ = 0;
  ABC abc_{};
  bool metricsKnown_ = false;
  int32_t metricLeft_ = 0, metricWidth_ = 0, metricRight_ = 0;
};

class TInstalledFont : public THashCollectionItem {
 public:
  using THashCollectionItem::THashCollectionItem;
  LOGFONTA LogFont{};
  TEXTMETRICA TextMetric{};
};

class TFontPixelManager {
 public:
  // Lists the installed faces. Packed sections come from packed, or from
  // the process-wide PixelFontManager when none is given.
  explicit TFontPixelManager(TPixelFontManager* packed = nullptr);
  ~TFontPixelManager();
  TFontPixelManager(const TFontPixelManager&) = delete;
  TFontPixelManager& operator=(const TFontPixelManager&) = delete;

  static constexpr size_t kCacheSize = 256;

  // Owned by the manager; valid until 256 other glyphs have been asked for.
  // Raises kNoDefaultFontMessage when neither the face nor the default
  // face is there.
  TFontPixel* GetGlyph(uint16_t code, const std::string& faceName, uint8_t style, int32_t size);
  void GetCharMetrics(uint16_t code, const std::string& faceName, uint8_t style, int32_t size, int32_t& height,
                      int32_t& left, int32_t& width, int32_t& right);
  // lfCharSet of the installed face; 1 (DEFAULT_CHARSET) when not installed.
  uint8_t GetFontCharset(const std::string& faceName);
  TInstalledFont* FindInstalledFont(const std::string& faceName) const;
  int32_t GetAscent() const;
  size_t CachedGlyphCount() const { return recent_.size(); }

  int32_t GrayMode = 3;  // 0 bit image, 1..3 grey at 5, 17, 65 levels
  THashCollection InstalledFonts;

 private:
  friend class TFontPixel;
  // The installed font to render faceName with; raises when even the
  // default face is missing.
  TInstalledFont& FallbackFont();
  // Selects the font when face, size or style changed, then measures the
  // glyph; false when nothing could be selected or measured.
  bool SelectAndMeasure(const TInstalledFont& font, uint16_t code, uint8_t style, int32_t size, GLYPHMETRICS& gm,
                        uint32_t& bufferSize);
  void BuildBitmap(TFontPixel& glyph, const GLYPHMETRICS& gm, uint32_t bufferSize, const uint8_t* buffer);
  void RenderGlyph(TFontPixel& glyph);
  void ApplyBars(TFontPixel& glyph, int32_t ascent, const OUTLINETEXTMETRICA& m);
  // ABC widths of a character on the measuring bitmap in the glyph's font.
  bool MeasureAbc(const TFontPixel& glyph, ABC& abc);
  TPixelFontManager& Packed();
  // The cached glyph of the key in the current grey mode, recency untouched.
  TFontPixel* FindCached(uint16_t code, const std::string& faceName, uint8_t style, int32_t size) const;

  std::vector<std::unique_ptr<std::vector<TFontPixel*>>> buckets_;  // 256, made on first use
  std::list<std::unique_ptr<TFontPixel>> recent_;                  // most recent first
  TGlyphContext canvas_;
  std::string selectedFace_;
  int32_t selectedSize_ = 0;
  uint8_t selectedStyle_ = 0;
  bool selected_ = false;
  OUTLINETEXTMETRICA metrics_{};
  TGlyphContext measure_;
  std::string measureFace_;
  int32_t measureSize_ = 0;
  uint8_t measureStyle_ = 0;
  TPixelFontManager* packed_;
  std::vector<uint8_t> buffer_;
};

// The process-wide managers, made together on first use (never while the
// Windows loader holds its lock), between the two start-up log lines.
TFontPixelManager& FontPixelManager();
TPixelFontManager& PixelFontManager();

}  // namespace vesk
