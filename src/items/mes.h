// The message window item: a framed window revealing pages of rich text
// typewriter-style through its text engine, turning the engine's commands,
// reveal progress, page ends and link clicks into events. Its record is
// empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/veskcontrol.h"

namespace vesk {

class TKwWord;
class TWdPage;

class TVeskMes : public TVeskControl {
 public:
  TVeskMes();
  ~TVeskMes() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  std::string GetOnIdle() override { return OnIdle; }
  void SetOnIdle(const std::string& s) override { OnIdle = s; }
  bool GetPlaying() override;
  void SetWidth(int32_t v) override;
  void SetHeight(int32_t v) override;
  // Keeps the engine's view the item's size.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  int32_t GetFontHeight() override;
  void SetFontHeight(int32_t v) override;
  std::string GetFontName() override;
  void SetFontName(const std::string& v) override;
  int32_t GetLineSpace() override;
  void SetLineSpace(int32_t v) override;
  TColor GetFontColor() override;
  void SetFontColor(TColor v) override;
  TColor GetFontLinkColor() override;
  void SetFontLinkColor(TColor v) override;
  TColor GetFontHoverColor() override;
  void SetFontHoverColor(TColor v) override;
  TColor GetFontBorderColor() override;
  void SetFontBorderColor(TColor v) override;
  TColor GetFontShadowColor() override;
  void SetFontShadowColor(TColor v) override;
  bool GetAntiAlias() override;
  void SetAntiAlias(bool v) override;
  int32_t GetFontBorder() override;
  void SetFontBorder(int32_t v) override;
  int32_t GetFontShadow() override;
  void SetFontShadow(int32_t v) override;
  bool GetFontChangeabled() override;
  void SetFontChangeabled(bool v) override;
  std::string GetText() override;
  void SetText(const std::string& s) override;
  void AppendText(const std::string& s) override;
  std::string GetMesText1() override { return MesText[0]; }
  void SetMesText1(const std::string& s) override { MesText[0] = s; }
  std::string GetMesText2() override { return MesText[1]; }
  void SetMesText2(const std::string& s) override { MesText[1] = s; }
  std::string GetMesText3() override { return MesText[2]; }
  void SetMesText3(const std::string& s) override { MesText[2] = s; }
  void GetCaretPos(TPoint& p) override;
  int32_t GetCaretHeight() override;
  bool GetTextPaused() override { return TextPaused; }
  void SetTextPaused(bool v) override;
  int32_t GetTextDelay() override { return TextDelay; }
  void SetTextDelay(int32_t v) override;
  bool GetCaptureLink() override { return CaptureLink; }
  void SetCaptureLink(bool v) override { CaptureLink = v; }
  int32_t GetAlpha() override;
  void SetAlpha(int32_t v) override;
  int32_t GetDelay() override;
  void SetDelay(int32_t v) override;
  int32_t GetMesValue() override { return MesValue; }
  void SetMesValue(int32_t v) override { MesValue = v; }
  int32_t GetIndex() override { return PageIndex; }
  void SetIndex(int32_t v) override;
  int32_t GetCount() override { return static_cast<int32_t>(Pages.size()); }
  bool GetPaused() override { return Paused; }
  void SetPaused(bool v) override;
  int32_t GetScrollY() override { return ScrollY; }
  void SetScrollY(int32_t v) override;
  // 0 while the current page reveals, else 2.
  uint8_t GetRevealState();
  std::string GetOnNotify() override { return OnNotify; }
  void SetOnNotify(const std::string& s) override;
  std::string GetOnPlaying() override { return OnPlaying; }
  void SetOnPlaying(const std::string& s) override { OnPlaying = s; }
  std::string GetOnPlayStart() override { return OnPlayStart; }
  void SetOnPlayStart(const std::string& s) override { OnPlayStart = s; }
  std::string GetOnPlayEnd() override { return OnPlayEnd; }
  void SetOnPlayEnd(const std::string& s) override { OnPlayEnd = s; }
  std::string GetOnLink() override { return OnLink; }
  void SetOnLink(const std::string& s) override { OnLink = s; }

  void Draw() override;
  TVeskObject* ObjectAtPoint(TPoint p, TIgnoreMouseSet set) override;
  bool Tick() override;
  void MouseLeftDown() override;
  void MouseMove() override;
  void MouseOut() override;
  // The record is empty: nothing written, nothing read.
  void SaveToStream(TStream&) override {}
  void LoadFromStream(TStream&, int32_t) override {}
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;

  // The engine's command callback.
  void WordCommand(const std::string& text);

  TKwWord& GetEngine() { return *Engine; }
  // Pages are owned by the item; nothing in the library makes them.
  TWdPage* AddPage();
  TWdPage* CurrentPage() const;

 private:
  // Stores a changed engine value, marks the settings changed and
  // invalidates (before and after the store when framed).
  template <class T>
  void SetEngineValue(T& field, const T& v, bool framed);
  // The page's reveal restarts unless the item or the text is paused.
  void ApplyPause();
  void SendUpdateRects();
  void SyncOrigin();

  std::unique_ptr<TKwWord> Engine;
  std::vector<std::unique_ptr<TWdPage>> Pages;
  int32_t PageIndex = 0;
  int32_t ScrollY = 0;
  std::string OnPlaying, OnPlayStart, OnPlayEnd, OnLink, OnNotify;
  bool Paused = false;
  bool TextPaused = false;
  int32_t TextDelay = 0;
  std::string OnIdle;
  bool SettingsChanged = false;
  bool CaptureLink = false;
  std::string MesText[3];
  int32_t MesValue = 0;
};

// Links the message window to its kind code in the item factory.
void RegisterMesItem();

}  // namespace vesk
