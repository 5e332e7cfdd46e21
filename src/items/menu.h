// The pop-up menu: a list box that opens and closes by growing and
// shrinking its height over a set time, reports the start and end of both,
// closes after a choice, on Escape or on a right click when so set, and asks
// the scene to remove it once its closing events have left the queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "items/listbox.h"

namespace vesk {

class TVeskMenu : public TVeskCustomListBox {
 public:
  TVeskMenu();
  ~TVeskMenu() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  int32_t GetDelay() override { return Delay; }
  void SetDelay(int32_t v) override { Delay = v; }
  int32_t GetMenuValue() override { return HoverFillColor; }
  void SetMenuValue(int32_t v) override;
  bool GetAutoScrap() override { return AutoScrap != 0; }
  void SetAutoScrap(bool v) override { AutoScrap = v ? 1 : 0; }
  bool GetRClickScrap() override { return RClickScrap != 0; }
  void SetRClickScrap(bool v) override { RClickScrap = v ? 1 : 0; }
  TColor GetFontHoverColor() override;
  void SetFontHoverColor(TColor v) override;
  uint8_t GetFontHoverStyle() override;
  void SetFontHoverStyle(uint8_t v) override;
  uint8_t GetPlayState() override { return OpenState; }
  void SetPlayState(uint8_t v) override;
  std::string GetOnOpening() override { return OnOpening; }
  void SetOnOpening(const std::string& s) override { OnOpening = s; }
  std::string GetOnOpened() override { return OnOpened; }
  void SetOnOpened(const std::string& s) override { OnOpened = s; }
  std::string GetOnClosing() override { return OnClosing; }
  void SetOnClosing(const std::string& s) override { OnClosing = s; }
  std::string GetOnClosed() override { return OnClosed; }
  void SetOnClosed(const std::string& s) override { OnClosed = s; }
  bool IsEventBlocked() override { return Closing != 0; }
  int32_t GetOrigHeight() override;

  bool Tick() override;
  void SelectHovered() override;
  bool Press() override;
  void MouseRightDown() override;
  void KeyRepeat() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;

  int32_t GetFullHeight() const { return FullHeight; }

 private:
  void PostIfSet(uint8_t code, const std::string& label);
  void TakeFocusIfAble();
  void RefocusIfFocused();

  int32_t FullHeight = 0;
  int32_t StartTime = 0;
  int32_t Delay = 0;
  int32_t HoverFillColor = 0;
  uint8_t AutoScrap = 0;
  uint8_t RClickScrap = 0;
  uint8_t OpenState = 2;
  std::string OnOpening, OnOpened, OnClosing, OnClosed;
  uint8_t Closing = 0;
};

// The menus that exist on this thread (a picture request runs on one).
const std::vector<TVeskMenu*>& MenuList();

// Links the menu to its kind code in the item factory.
void RegisterMenuItem();

}  // namespace vesk
