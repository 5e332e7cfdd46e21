// The preview menu (kind 25): a menu of picture entries with hover, click,
// check and uncheck strips, radio groups, and the pointer and arrow-key
// input that moves among them. The entry loader reads no menu file, so a
// menu always has zero entries; everything below runs on that empty list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/veskcontrol.h"

namespace vesk {

class TPrevMenuList;
class TVeskPrevImages;

class TVeskPrevMenu : public TVeskControl {
 public:
  TVeskPrevMenu();
  ~TVeskPrevMenu() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  bool GetAutoScrap() override { return autoScrap_; }
  void SetAutoScrap(bool v) override { autoScrap_ = v; }
  bool GetRClickScrap() override { return rClickScrap_; }
  void SetRClickScrap(bool v) override { rClickScrap_ = v; }
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  bool GetPaused() override { return paused_; }
  void SetPaused(bool v) override { paused_ = v; }
  std::string GetOnPlayEnd() override { return onPlayEnd_; }
  void SetOnPlayEnd(const std::string& s) override { onPlayEnd_ = s; }
  std::string GetOnSelect() override { return onSelect_; }
  void SetOnSelect(const std::string& s) override { onSelect_ = s; }
  std::string GetOnMapIn() override { return onMapIn_; }
  void SetOnMapIn(const std::string& s) override { onMapIn_ = s; }
  std::string GetOnMapOut() override { return onMapOut_; }
  void SetOnMapOut(const std::string& s) override { onMapOut_ = s; }
  // The entry texts joined by CR LF.
  std::string GetText() override;
  std::string GetSource() override { return source_; }
  void SetSource(const std::string& name) override;
  int32_t GetCount() override;
  // Entry states (false, or group 0 and an empty text, outside the range).
  bool GetItemEnabled(int32_t i) override;
  void SetItemEnabled(int32_t i, bool v) override;
  bool GetItemVisible(int32_t i) override;
  void SetItemVisible(int32_t i, bool v) override;
  bool GetItemChecked(int32_t i) override;
  void SetItemChecked(int32_t i, bool v) override;
  int32_t GetItemTag(int32_t i) override;
  std::string GetItemText(int32_t i) override;

  TVeskObject* ObjectAtPoint(TPoint p, TIgnoreMouseSet set) override;
  bool Tick() override { return false; }
  void MouseLeftDown() override;
  void MouseLeftUp() override;
  void MouseRightDown() override;
  void MouseMove() override;
  void MouseOut() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  bool Press() override;
  void KeyRepeat() override;
  void GetActiveCursor(std::string& s) override;

  int32_t GetCurrentEntry() const { return current_; }
  int32_t GetAnimationCount() const { return animations_; }
  // A strip finished: after a click it lowers the animation count, and the
  // click finishes when none is left.
  void StripEnded(TVeskPrevImages* strip);

 private:
  bool InRange(int32_t i);
  int32_t GroupOf(int32_t i);
  // The first visible entry of the group whose check flag is set, -1 when
  // none.
  int32_t FlaggedInGroup(int32_t group);
  void ShowStatePicture(int32_t i, bool hovered);
  void ShowStrip(int32_t i, const std::string& source, bool inFront, bool loop);
  void SetCurrent(int32_t n);
  int32_t EntryUnderPointer();
  void Click();
  void FinishClick();
  void PostEntryEvent(uint8_t code, const std::string& label, int32_t i);
  // Reads one flag array (an int32 count, then count bytes) and applies the
  // entries the menu has.
  void LoadFlags(TStream& stream, void (TVeskPrevMenu::*apply)(int32_t, bool));
  static void SaveFlags(TStream& stream, const std::vector<uint8_t>& flags);

  std::string source_;
  bool paused_ = false;
  bool autoScrap_ = false;
  bool rClickScrap_ = false;
  std::string onSelect_, onIdle_, onMapIn_, onMapOut_, onPlayEnd_;
  std::unique_ptr<TPrevMenuList> list_;
  int32_t current_ = -1;
  int32_t pressed_ = -1;
  int32_t animations_ = 0;
  std::vector<uint8_t> enabled_, visible_, checked_, fourth_;
};

// The preview menus alive in the process, in creation order.
const std::vector<TVeskPrevMenu*>& PreviewMenus();

void RegisterPrevMenuItem();

}  // namespace vesk
