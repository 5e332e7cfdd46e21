// The glyph objects of message text: characters, inline pictures and the
// operators (line break, event stop, variable reference), each with its box
// inside its page, its typewriter alpha, its link, its measuring, rendering
// into the engine's surfaces, drawing onto the engine's target, and its
// record. Containers (lines, pages) are glyphs too. Every glyph but the
// containers is owned by its engine's registry (TKwWord::Glyphs).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vesk {

class TStream;
class TDIBX;
class TKwWord;
class TDecorate;
class TWdPage;
class TWdChar;
class TStringList;

// Kind codes (GetKind).
namespace wdkind {
constexpr uint8_t Glyph = 0, Char = 1, Return = 3, Event = 6, Var = 7, Img = 9;
}

class TWdGlyph {
 public:
  explicit TWdGlyph(TKwWord& engine) : Engine(engine) {}
  virtual ~TWdGlyph() = default;
  TWdGlyph(const TWdGlyph&) = delete;
  TWdGlyph& operator=(const TWdGlyph&) = delete;

  // ---- structure and box ----
  virtual TWdPage* GetPage();
  virtual uint8_t GetKind() const { return wdkind::Glyph; }
  virtual int32_t GetCount() const { return 0; }
  virtual TWdGlyph* GetItem(int32_t) const { return nullptr; }
  virtual int32_t GetWidth() const { return Width; }
  virtual int32_t GetHeight() const { return Height; }
  // ---- style (answered by characters and variables) ----
  virtual std::string GetFontName() const { return {}; }
  virtual void SetFontName(const std::string&) {}
  virtual int32_t GetFontSize() const { return 0; }
  virtual void SetFontSize(int32_t) {}
  virtual uint8_t GetFontStyle() const { return 0; }
  virtual void SetFontStyle(uint8_t) {}
  virtual TColor GetColor() const { return 0; }
  virtual void SetColor(TColor) {}
  virtual TColor GetBorderColor() const { return 0; }
  virtual void SetBorderColor(TColor) {}
  virtual int32_t GetBorderWidth() const { return 0; }
  virtual void SetBorderWidth(int32_t) {}
  virtual uint8_t GetOption() const { return 0; }
  virtual void SetOption(uint8_t) {}
  virtual std::string GetRuby() const { return {}; }
  virtual void SetRuby(const std::string&) {}
  virtual uint16_t GetCharCode() const { return 0; }
  virtual void SetCharCode(uint16_t) {}
  virtual uint8_t GetImgFlag() const { return 0; }
  virtual void SetImgFlag(uint8_t) {}
  virtual int32_t GetShadowWidth() const { return 0; }
  virtual void SetShadowWidth(int32_t) {}
  virtual TColor GetShadowColor() const { return 0; }
  virtual void SetShadowColor(TColor) {}
  // ---- position ----
  virtual int32_t GetAbsLeft();
  virtual int32_t GetAbsTop();
  int32_t GetAbsBottom() { return GetAbsTop() + GetHeight(); }
  TRect GetAbsRect() { return Bounds(GetAbsLeft(), GetAbsTop(), GetWidth(), GetHeight()); }
  // Two bytes (lead byte first) for codes of 256 and above, else one.
  std::string GetCharText() const;
  // ---- reveal and links ----
  virtual std::string GetLink() const { return {}; }
  virtual void SetLink(const std::string&) {}
  virtual bool GetHighlighted() const { return false; }
  virtual void SetHighlighted(bool) {}
  virtual int32_t GetAlpha() const { return 255; }
  virtual void SetAlpha(int32_t) {}
  // The reveal wait (Param).
  virtual int32_t GetParamValue() const { return 0; }
  virtual void SetParamValue(int32_t) {}
  virtual uint8_t GetReturnFlag() const { return 0; }
  virtual void SetReturnFlag(uint8_t) {}
  // The string parameter (picture source, event text).
  virtual std::string GetParam() const { return {}; }
  virtual void SetParam(const std::string&) {}
  virtual std::string GetText() { return {}; }
  virtual int32_t IsSourceGlyph() const { return 0; }
  // ---- work ----
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  virtual void Measure() {}
  // Renders into the engine's colour and alpha surfaces; hide sets alpha 0.
  virtual void Render(bool hide);
  virtual void Erase() {}
  virtual void Draw() {}
  // The glyph under a point of page coordinates, or none.
  virtual TWdGlyph* GlyphAt(int32_t x, int32_t y);
  virtual void Invalidate();
  virtual void Hide() { SetAlpha(0); }
  virtual void SaveToStream(TStream&) {}
  virtual void LoadFromStream(TStream&, int32_t) {}
  virtual void ClearValueGlyphs() {}
  virtual void SaveState(TStream&) {}
  virtual void LoadState(TStream&) {}
  virtual bool HasPicture() const { return false; }
  virtual void Tick() {}
  virtual void ReleaseSurfaces() {}
  virtual void CreateSurfaces() {}
  // The glyph itself when it is a character (kind 1), else none.
  TWdChar* AsChar();
  virtual void Assign(const TWdGlyph& source);
  virtual void StoreValue(TStringList&) {}
  virtual void StartFadeOut(int32_t) {}
  // True when the fade-out is done.
  virtual bool StepFadeOut(int32_t) { return true; }

  // Neighbours in the engine's registry; none across a line break.
  TWdGlyph* GetPrevOnLine();
  TWdGlyph* GetNextOnLine();

  TKwWord& Engine;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  TWdGlyph* Parent = nullptr;

 private:
  friend class TKwWord;
  int32_t RegistryHint = -1;  // last known registry index
};

// A visible glyph: link, highlight, alpha, reveal wait and fade-out.
class TWdReal : public TWdGlyph {
 public:
  using TWdGlyph::TWdGlyph;

  std::string GetLink() const override { return Link; }
  void SetLink(const std::string& s) override { Link = s; }
  bool GetHighlighted() const override { return Highlighted != 0; }
  void SetHighlighted(bool v) override { Highlighted = v ? 1 : 0; }
  int32_t GetAlpha() const override { return Alpha; }
  void SetAlpha(int32_t v) override;
  int32_t GetParamValue() const override { return Param; }
  void SetParamValue(int32_t v) override { Param = v; }
  void Erase() override;
  void Render(bool hide) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void SaveState(TStream& stream) override;
  void LoadState(TStream& stream) override;
  void Assign(const TWdGlyph& source) override;
  void StartFadeOut(int32_t duration) override;
  bool StepFadeOut(int32_t ms) override;

  std::string Link;
  uint8_t Highlighted = 0;
  int32_t Alpha = 255;
  int32_t Param = 0;
  int32_t FadeDuration = 0, FadeElapsed = 0, FadeStartAlpha = 0;

 protected:
  // The surface area the glyph paints (its box unless a render says more).
  virtual TRect PaintedRect() { return GetAbsRect(); }
};

class TWdChar : public TWdReal {
 public:
  // Takes the engine's default style.
  explicit TWdChar(TKwWord& engine);
  ~TWdChar() override;

  uint8_t GetKind() const override { return wdkind::Char; }
  std::string GetFontName() const override;
  void SetFontName(const std::string& v) override;
  int32_t GetFontSize() const override;
  void SetFontSize(int32_t v) override;
  uint8_t GetFontStyle() const override;
  void SetFontStyle(uint8_t v) override;
  TColor GetColor() const override;
  void SetColor(TColor v) override;
  TColor GetBorderColor() const override;
  void SetBorderColor(TColor v) override;
  int32_t GetBorderWidth() const override;
  void SetBorderWidth(int32_t v) override;
  uint8_t GetOption() const override;
  void SetOption(uint8_t v) override;
  std::string GetRuby() const override;
  void SetRuby(const std::string& v) override;
  int32_t GetShadowWidth() const override;
  void SetShadowWidth(int32_t v) override;
  TColor GetShadowColor() const override;
  void SetShadowColor(TColor v) override;
  uint16_t GetCharCode() const override { return CharCode; }
  void SetCharCode(uint16_t v) override { CharCode = v; }
  std::string GetText() override { return GetCharText(); }
  int32_t IsSourceGlyph() const override { return 1; }
  void Measure() override;
  void Render(bool hide) override;
  void Draw() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void Assign(const TWdGlyph& source) override;

  // The colours a render uses, as 0x00BBGGRR.
  TColor TextColor() const;

  TDecorate* Style = nullptr;
  uint16_t CharCode = 0;
  TRect Cell{};  // surface area of the last render; empty before one

 protected:
  TRect PaintedRect() override;

 private:
  void RenderRuby(int32_t size, uint8_t bits, int32_t border, int32_t shadow, int32_t text, int32_t borderPixel,
                  int32_t shadowPixel, TRect& touched);
};

// A character showing part of a variable's value.
class TWdVarChar : public TWdChar {
 public:
  using TWdChar::TWdChar;
  void SaveState(TStream&) override {}
  void LoadState(TStream&) override {}
  int32_t IsSourceGlyph() const override { return 0; }
};

class TWdImg : public TWdReal {
 public:
  using TWdReal::TWdReal;
  ~TWdImg() override;
  uint8_t GetKind() const override { return wdkind::Img; }
  std::string GetParam() const override { return Source; }
  void SetParam(const std::string& s) override { Source = s; }
  uint8_t GetImgFlag() const override { return ImgFlag; }
  void SetImgFlag(uint8_t v) override { ImgFlag = v; }
  bool HasPicture() const override { return Picture != nullptr; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void Assign(const TWdGlyph& source) override;

  std::string Source;
  std::unique_ptr<TDIBX> Picture;  // nothing loads one from Source
  uint8_t ImgFlag = 0;
};

class TWdOpeReturn : public TWdGlyph {
 public:
  using TWdGlyph::TWdGlyph;
  uint8_t GetKind() const override { return wdkind::Return; }
  int32_t GetHeight() const override { return 0; }
  uint8_t GetReturnFlag() const override { return ReturnFlag; }
  void SetReturnFlag(uint8_t v) override { ReturnFlag = v; }
  std::string GetText() override { return "\r\n"; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  uint8_t ReturnFlag = 0;
};

class TWdOpeEvent : public TWdGlyph {
 public:
  using TWdGlyph::TWdGlyph;
  uint8_t GetKind() const override { return wdkind::Event; }
  std::string GetParam() const override { return EventText; }
  void SetParam(const std::string& s) override { EventText = s; }
  int32_t GetParamValue() const override { return StopFlag ? 1 : 0; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void Assign(const TWdGlyph& source) override;

  uint8_t StopFlag = 0;
  std::string EventText;
};

class TWdOpeVar : public TWdGlyph {
 public:
  explicit TWdOpeVar(TKwWord& engine);
  ~TWdOpeVar() override;

  uint8_t GetKind() const override { return wdkind::Var; }
  std::string GetLink() const override { return Link; }
  void SetLink(const std::string& s) override { Link = s; }
  int32_t GetParamValue() const override { return Param; }
  void SetParamValue(int32_t v) override { Param = v; }
  std::string GetFontName() const override;
  void SetFontName(const std::string& v) override;
  int32_t GetFontSize() const override;
  void SetFontSize(int32_t v) override;
  uint8_t GetFontStyle() const override;
  void SetFontStyle(uint8_t v) override;
  TColor GetColor() const override;
  void SetColor(TColor v) override;
  void ClearValueGlyphs() override;
  void SaveState(TStream& stream) override;
  void LoadState(TStream& stream) override;
  void StoreValue(TStringList& list) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void Assign(const TWdGlyph& source) override;

  std::string VarName;
  std::vector<TWdGlyph*> ValueGlyphs;  // registered in the engine, freed with this
  TDecorate* Style = nullptr;
  int32_t Param = 0;
  std::string Link;
};

// Lines and pages: glyphs holding glyphs (not owning them).
class TWdContainer : public TWdGlyph {
 public:
  using TWdGlyph::TWdGlyph;
  int32_t GetCount() const override { return static_cast<int32_t>(Items.size()); }
  TWdGlyph* GetItem(int32_t i) const override;
  std::string GetText() override;
  void Render(bool hide) override;
  void Draw() override;
  TWdGlyph* GlyphAt(int32_t x, int32_t y) override;
  void Tick() override;
  // Puts the glyph last and makes this its parent.
  void Add(TWdGlyph* glyph);

  std::vector<TWdGlyph*> Items;
};

// The engine's style index of a record, checked against its style list.
TDecorate* StyleFromRecord(TKwWord& engine, int32_t stored);

// A new glyph of a record's kind (1 a character, 3, 6, 7, 9), registered in
// the engine; none for another kind.
TWdGlyph* NewGlyphOfKind(TKwWord& engine, uint8_t kind);

}  // namespace vesk
