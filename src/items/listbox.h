// The list box: one-line texts in a nine-piece picture frame, with an
// optional picture scroll bar and check marks, a hover row, a selection
// and a first visible row. Rows are rendered through two label caches (one
// for the hovered row). Only created as the base of the menu.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/veskcontrol.h"

namespace vesk {

class TKwLabelList;
class TQuibItem;
class TVeskImageList;

class TVeskCustomListBox : public TVeskControl {
 public:
  static constexpr int32_t kRepeatDelay = 300;    // ms before the first auto-repeat step
  static constexpr int32_t kRepeatInterval = 50;  // ms between later steps
  static constexpr int32_t kPieces = 9;

  TVeskCustomListBox();
  ~TVeskCustomListBox() override;

  void Create(TVeskObject* owner) override;

  // Added operations: the selection of the hovered row (event 72), and two
  // that do nothing here.
  virtual void SelectHovered();
  virtual void ReservedSlot1() {}
  virtual void ReservedSlot2() {}

  // ---- properties ----
  std::string GetText() override { return Text; }
  void SetText(const std::string& s) override;
  int32_t GetFontHeight() override;
  void SetFontHeight(int32_t v) override;
  std::string GetFontName() override;
  void SetFontName(const std::string& v) override;
  uint8_t GetFontStyle() override;
  void SetFontStyle(uint8_t v) override;
  int32_t GetLineSpace() override { return LineSpace; }
  void SetLineSpace(int32_t v) override { Relayout(LineSpace, v); }
  TColor GetFontColor() override;
  void SetFontColor(TColor v) override;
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
  int32_t GetFontHoverBorder() override;
  void SetFontHoverBorder(int32_t v) override;
  int32_t GetFontHoverShadow() override;
  void SetFontHoverShadow(int32_t v) override;
  TColor GetFontHoverBorderColor() override;
  void SetFontHoverBorderColor(TColor v) override;
  TColor GetFontHoverShadowColor() override;
  void SetFontHoverShadowColor(TColor v) override;
  int32_t GetBorderWidth() override { return BorderWidth; }
  void SetBorderWidth(int32_t v) override { Relayout(BorderWidth, v); }
  TColor GetBorderColor() override { return BorderColor; }
  void SetBorderColor(TColor v) override { Redraw(BorderColor, v); }
  uint8_t GetBorderHAlign(int32_t i) override;
  void SetBorderHAlign(int32_t i, uint8_t v) override;
  uint8_t GetBorderVAlign(int32_t i) override;
  void SetBorderVAlign(int32_t i, uint8_t v) override;
  int32_t GetColCount() override { return MarginX; }
  void SetColCount(int32_t v) override { Relayout(MarginX, v); }
  int32_t GetRowCount() override { return MarginY; }
  void SetRowCount(int32_t v) override { Relayout(MarginY, v); }
  int32_t GetListValue() override { return VisibleRows; }
  void SetListValue(int32_t v) override { Relayout(VisibleRows, v); }
  std::string GetBorderSource(int32_t i) override;
  void SetBorderSource(int32_t i, const std::string& name) override;
  std::string GetScrollSource() override { return ScrollSource; }
  void SetScrollSource(const std::string& name) override;
  std::string GetCheckSource() override { return CheckSource; }
  void SetCheckSource(const std::string& name) override;
  int32_t GetAlpha() override { return Alpha; }
  void SetAlpha(int32_t v) override;
  uint8_t GetHAlign() override { return HAlign; }
  void SetHAlign(uint8_t v) override;
  int32_t GetIndex() override { return Index; }
  void SetIndex(int32_t v) override { Index = v; }
  int32_t GetCount() override;
  bool GetPaused() override { return Paused; }
  void SetPaused(bool v) override;
  int32_t GetTopIndex() override { return TopIndex; }
  void SetTopIndex(int32_t n) override;
  bool GetItemChecked(int32_t i) override;
  void SetItemChecked(int32_t i, bool v) override;
  std::string GetItemText(int32_t i) override;
  std::string GetOnSelect() override { return OnSelect; }
  void SetOnSelect(const std::string& s) override { OnSelect = s; }
  std::string GetOnMapIn() override { return OnMapIn; }
  void SetOnMapIn(const std::string& s) override { OnMapIn = s; }
  std::string GetOnMapOut() override { return OnMapOut; }
  void SetOnMapOut(const std::string& s) override { OnMapOut = s; }
  std::string GetOnIdle() override { return OnIdle; }
  void SetOnIdle(const std::string& s) override { OnIdle = s; }

  // ---- object operations ----
  bool Tick() override;
  void Draw() override;
  void MouseLeftDown() override;
  void MouseLeftUp() override;
  void MouseMove() override;
  void MouseOut() override;
  void MouseHold() override;
  void KeyRepeat() override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream, int32_t version) override;
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;

  // ---- internal operations (public for the menu and the tests) ----
  void SetHoverIndex(int32_t n);
  int32_t GetHoverIndex() const { return HoverIndex; }
  TRect PieceRect(const TRect& inner, int32_t i) const;
  void Layout();
  // -1 outside the rows, and for a row that names no item.
  int32_t ItemAtPoint(TPoint p);
  int32_t ThumbTop();
  int32_t PositionToTopIndex(int32_t y);
  bool HitThumb();
  int32_t HitArrow();
  int32_t HitTrack();
  // Horizontal (or vertical) drawing offset of a frame piece's picture of
  // size p over a rectangle of size r by the piece's alignment byte.
  static int32_t AlignOffset(uint8_t align, int32_t p, int64_t r);

  // ---- derived geometry ----
  int32_t LeftWidth() const;
  int32_t RightWidth() const;
  int32_t TopHeight() const;
  int32_t BottomHeight() const;
  int32_t RowHeight() const;
  bool ScrollBarShows();
  TRect InnerRect();

  int32_t GetPressMode() const { return PressMode; }
  int32_t GetMenuState() const { return MenuState; }
  bool GetRelayoutNeeded() const { return RelayoutNeeded != 0; }
  TKwLabelList& GetNormalLabels() const { return *NormalLabels; }
  TKwLabelList& GetHoverLabels() const { return *HoverLabels; }
  TVeskImageList& GetBorderPicture(int32_t i) const { return *BorderPictures[static_cast<size_t>(i)]; }
  TPoint GetBorderSize(int32_t i) const { return BorderSizes[static_cast<size_t>(i)]; }
  TPoint GetScrollCell() const { return ScrollCell; }
  TPoint GetCheckCell() const { return CheckCell; }

 protected:
  // A setter that changes a size (relayout) or only the look (redraw).
  void Relayout(int32_t& field, int32_t v);
  template <class T>
  void Redraw(T& field, T v) {
    if (field == v) return;
    field = v;
    Invalidate();
  }
  void RelayoutFlag() { RelayoutNeeded = 1; }
  // Advances the frame pieces' animations; their rectangles become dirty.
  void AdvancePieces();
  // Loads the cached scroll (7 cells) or check (2 cells) picture.
  void LoadCellPicture(std::string& source, const std::string& name, TQuibItem*& picture, TPoint& cell,
                       int32_t columns);
  void ReleaseCellPicture(TQuibItem*& picture, const void* user);
  TPoint Pointer();
  void ScrollStep();

  std::string Text;
  int32_t LineSpace = 0;
  int32_t Alpha = 0;
  uint8_t RelayoutNeeded = 0;
  int32_t MarginX = 0;
  int32_t MarginY = 0;
  int32_t BorderWidth = 0;
  TColor BorderColor = 0;
  int32_t VisibleRows = 0;
  std::array<std::string, kPieces> BorderSources;
  std::array<std::unique_ptr<TVeskImageList>, kPieces> BorderPictures;
  std::array<TPoint, kPieces> BorderSizes{};
  std::array<uint8_t, kPieces> BorderHAlign{};
  std::array<uint8_t, kPieces> BorderVAlign{};
  std::string ScrollSource;
  std::string CheckSource;
  TQuibItem* ScrollPicture = nullptr;
  TQuibItem* CheckPicture = nullptr;
  TPoint ScrollCell{};
  TPoint CheckCell{};
  int32_t TopIndex = 0;
  uint8_t HAlign = 0;
  int32_t HoverIndex = -1;
  int32_t DragOffset = 0;
  int32_t PressMode = -1;
  int32_t LastTime = 0;
  int32_t RepeatLeft = 0;
  uint8_t ArrowPressed = 0;
  uint8_t TrackPressed = 0;
  std::vector<uint8_t> CheckStates;
  std::string OnMapIn;
  std::string OnMapOut;
  std::string OnSelect;
  uint8_t Paused = 0;
  int32_t Index = 0;
  std::string OnIdle;
  std::unique_ptr<TKwLabelList> NormalLabels;
  std::unique_ptr<TKwLabelList> HoverLabels;
  int32_t MenuState = 0;

 private:
  // Distinct users of the two cached cell pictures.
  char scrollUser_ = 0;
  char checkUser_ = 0;
};

}  // namespace vesk
