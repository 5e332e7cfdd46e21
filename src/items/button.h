// The button item (kind 3): a picture item with four looks (normal, hover,
// pressed, clicked), each an animated picture or a motion, an optional
// caption centred over it, and radio groups of buttons sharing a group
// index. A click queues the notify event.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "items/images.h"

namespace vesk {

class TCustomMotion;
class TKwLabelList;
class TKwLabelDIB;

class TVeskButton : public TVeskImages {
 public:
  // Looks, and the state of a button leaving its clicked look.
  static constexpr int32_t kNormal = 0, kHover = 1, kPressed = 2, kClicked = 3, kLeaving = -1;

  TVeskButton();
  ~TVeskButton() override;

  void Create(TVeskObject* owner) override;

  uint8_t GetCompoType() override;
  std::string GetOnIdle() override { return onIdle_; }
  void SetOnIdle(const std::string& s) override { onIdle_ = s; }
  int32_t GetGroupIndex() override { return groupIndex_; }
  void SetGroupIndex(int32_t g) override;
  bool GetSelected() override { return selected_; }
  void SetSelected(bool b) override;
  bool GetAllowAllUp() override { return allowAllUp_; }
  void SetAllowAllUp(bool b) override;
  int32_t GetFontHeight() override;
  void SetFontHeight(int32_t v) override;
  std::string GetFontName() override;
  void SetFontName(const std::string& v) override;
  uint8_t GetFontStyle() override;
  void SetFontStyle(uint8_t v) override;
  TColor GetFontColor() override;
  void SetFontColor(TColor v) override;
  bool GetAntiAlias() override;
  void SetAntiAlias(bool v) override;
  std::string GetText() override;
  void SetText(const std::string& s) override;
  std::string GetHoverSource() override { return sources_[kHover]; }
  void SetHoverSource(const std::string& name) override { SetLookSource(kHover, name); }
  std::string GetPressedSource() override { return sources_[kPressed]; }
  void SetPressedSource(const std::string& name) override { SetLookSource(kPressed, name); }
  std::string GetClickedSource() override { return sources_[kClicked]; }
  void SetClickedSource(const std::string& name) override { SetLookSource(kClicked, name); }
  bool GetRepeat() override { return state_ != kClicked; }  // only the clicked look plays once
  void SetPaused(bool v) override;
  std::string GetOnNotify() override { return onNotify_; }
  void SetOnNotify(const std::string& s) override { onNotify_ = s; }

  bool Tick() override;
  void MouseLeftDown() override;
  void MouseLeftUp() override;
  void MouseMove() override;
  void MouseOut() override;
  void StoreSelected(bool b) override;
  void StoreAllowAllUp(bool b) override { allowAllUp_ = b; }
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void KeyRepeat() override;
  TCustomMotion* GetMotion() override;

  void AfterDrawPicture() override;
  int32_t GetListIndex() override { return state_; }
  void SetListIndex(int32_t s) override;
  int32_t GetListCount() override { return 4; }

  // A click: the notify event, then the group toggle or the clicked look.
  void RunClick();
  int32_t GetPressPhase() const { return pressPhase_; }
  int32_t GetResumeState() const { return resumeState_; }
  TKwLabelList& GetCaption() { return *caption_; }
  // Where the caption's top-left lands for the current state.
  TPoint GetCaptionOrigin();

 private:
  void SetLookSource(int32_t look, const std::string& name);
  // After a caption style change.
  void CaptionChanged();
  TKwLabelDIB* CaptionLabel() const;
  // The pointer is over this button (the item the base finds there for
  // "IM_NONE" and "IM_RCLICK").
  bool PointerOnButton();

  int32_t pressPhase_ = 0;
  int32_t state_ = kNormal;
  int32_t resumeState_ = kNormal;
  std::array<std::string, 4> sources_;  // 1..3 used; look 0 is the inherited source
  int32_t groupIndex_ = 0;
  bool selected_ = false;
  bool allowAllUp_ = false;
  std::string onNotify_;
  std::string onIdle_;
  std::array<std::unique_ptr<TCustomMotion>, 4> stateMotions_;  // 1..3 used
  std::unique_ptr<TKwLabelList> caption_;
};

void RegisterButtonItem();

}  // namespace vesk
