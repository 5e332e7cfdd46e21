// The message text engine behind the message window: the text settings,
// the registry of glyphs, the shared styles, the surfaces glyphs render
// into, and the typewriter reveal of a page (TWdPage) tick by tick, with
// fade-in and event stops handed to a command callback. The markup
// vocabulary is kept as tables; nothing here parses markup.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes.h"
#include "text/decorates.h"
#include "text/wdglyphs.h"

namespace vesk {

class TCustomDIBX;
class TDIBX;
class TFontPixelManager;

// The markup vocabulary (tags, alignment words, line-breaking rule
// characters, Shift_JIS).
extern const std::array<std::string_view, 28> kWdTags;
extern const std::array<std::string_view, 6> kWdAligns;
extern const char kWdNotLineStart[];
extern const char kWdNotLineEnd[];

// The engine's defaults: FontSize, FontName, FontChangeabled and the
// default border (Border) and shadow (Shadow) widths live in the base the
// style list reads.
class TKwWord : public TDecorateDefaults {
 public:
  // fonts: the glyph renderer (the process-wide one when null).
  explicit TKwWord(TFontPixelManager* fonts = nullptr);
  ~TKwWord();
  TKwWord(const TKwWord&) = delete;
  TKwWord& operator=(const TKwWord&) = delete;

  void Clear();
  int32_t GetGlyphCount() const { return static_cast<int32_t>(Glyphs.size()); }
  TWdGlyph* GetGlyph(int32_t index) const;
  int32_t IndexOfGlyph(const TWdGlyph* glyph) const;
  void DeleteGlyph(int32_t index);
  // Registers a glyph and answers it.
  template <class T>
  T* AddGlyph(std::unique_ptr<T> glyph) {
    T* g = glyph.get();
    g->RegistryHint = GetGlyphCount();
    Glyphs.push_back(std::move(glyph));
    return g;
  }
  template <class T>
  T* NewGlyph() {
    return AddGlyph(std::make_unique<T>(*this));
  }

  void AddUpdateRect(const TRect& r);
  void ClearUpdateRects() { UpdateRects.clear(); }
  void DoCommand(const std::string& text);
  void SetFadeTime(int32_t ms) { FadeTime = ms; }
  void ReleaseSurfaces();
  void CreateSurfaces();

  // Page coordinates to the target: the origin places the page's (0, 0);
  // the page's scroll offset moves it up.
  TRect ToTarget(const TRect& pageRect, int32_t scroll) const;
  TRect ViewRect() const { return Bounds(OriginX, OriginY, ViewWidth, ViewHeight); }
  // Sizes the colour and alpha surfaces to hold w x h at the target's depth
  // (32 bits without a target) and clears them.
  void PrepareSurfaces(int32_t w, int32_t h);
  TFontPixelManager& Fonts() const;

  TColor TextColor = 0;
  std::vector<std::unique_ptr<TWdGlyph>> Glyphs;
  int32_t ViewHeight = 0, ViewWidth = 0;
  TDecorateList Styles;
  std::unique_ptr<TDIBX> ColorSurface;
  std::unique_ptr<TDIBX> BackSurface;
  int32_t OriginX = 0, OriginY = 0;
  TCustomDIBX* Target = nullptr;
  TColor LinkColor = 0xFF0000;
  TColor HoverColor = 0x8000;
  int32_t FadeTime = 1;
  TColor BorderColor = 0x808080;
  int32_t Alpha = 255;
  uint8_t Paused = 0;
  std::function<void(const std::string&)> Command;
  int32_t CaretX = 0, CaretY = 0, CaretHeight = 0;
  int32_t Speed = 0;
  uint8_t EventsEnabled = 0;
  std::unique_ptr<TDIBX> AlphaSurface;
  int32_t GrayMode = 3;
  TColor ShadowColor = 0;
  TStringList Variables;
  std::vector<TRect> UpdateRects;
  int32_t StyleBase = 0;
  uint8_t Reserved = 1;  // set at creation, read by nothing
  int32_t LineSpace = 0;

 private:
  TFontPixelManager* fonts_;
};

// A page: lines (containers) of glyphs, and its reveal state.
class TWdPage : public TWdContainer {
 public:
  using TWdContainer::TWdContainer;
  ~TWdPage() override;

  TWdPage* GetPage() override { return this; }
  // Renders every glyph after sizing and clearing the engine's surfaces.
  void Render(bool hide) override;
  // A new line, last.
  TWdContainer* AddLine();

  // Once per tick: reveals, fades in, hands event texts to the engine's
  // command. revealed: the text revealed on this tick; finished: true on
  // the tick the page's reveal ends.
  void TypewriterStep(std::string& revealed, bool& finished);
  void SetLinkHighlight(const std::vector<TWdGlyph*>& run, bool on);
  // Point in target coordinates; negative: none.
  void HoverAt(int32_t x, int32_t y);
  bool IsBusy();
  bool IsRevealDone() const;
  void ResetReveal();
  std::string GetHoverText();
  int32_t GetSavedAlpha(const TWdGlyph* glyph) const;
  // The glyph under a point in target coordinates.
  TWdGlyph* GlyphAtTarget(int32_t x, int32_t y);
  const std::vector<TWdGlyph*>& GetHoverRun() const { return HoverRun; }

  int32_t ScrollOffset = 0;
  std::vector<TWdGlyph*> FadeList;
  int32_t Credit = 0;
  int32_t LineIndex = 0, GlyphIndex = 0;
  int32_t StartDelay = 0;
  std::string EventText;
  int32_t FadeAccumulator = 0;
  uint8_t Started = 0;
  std::vector<TWdGlyph*> PictureGlyphs;
  uint8_t StoppedAtEvent = 0;

 private:
  // The next glyph to reveal, or none when every one is.
  TWdGlyph* NextGlyph() const;
  void Advance();
  bool Fits(TWdGlyph* g);

  std::vector<std::unique_ptr<TWdContainer>> Lines;
  std::vector<TWdGlyph*> HoverRun;
  uint8_t Finished = 0;
};

}  // namespace vesk
