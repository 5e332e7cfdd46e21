/*
 * Draws text with a picture font. RebuildLines turns each text line into cell numbers, using each
 * character's position in the map text. Layout sizes the control from the longest line, the line
 * count and the cell size. Draw cuts cells row by row from the current frame of the source list,
 * and Tick advances that list's frames. Text changes relayout the control, while map changes only
 * rebuild the cells and repaint.
 */
#include "items/cglabel.h"

#include <algorithm>

#include "base/classes.h"
#include "base/jconvert.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "items/imagelist.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"

namespace vesk {

using scenemath::Sat;

TVeskCGLabel::TVeskCGLabel() : images_(std::make_unique<TVeskImageList>()) {}

TVeskCGLabel::~TVeskCGLabel() = default;

void TVeskCGLabel::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  // Cell sizes start at 1 because Draw divides the picture size by them.
  glyphWidth_ = 1;
  glyphHeight_ = 1;
}

uint8_t TVeskCGLabel::GetCompoType() { return kind::CGLabel; }

void TVeskCGLabel::SetSource(const std::string& name) {
  if (name == source_) return;
  Invalidate();
  source_ = name;
  // The index goes to -1 before loading; frame 0 is shown only when the list then has frames.
  images_->SetIndex(-1);
  if (!name.empty()) images_->LoadFromCache(this, name, false);
  if (images_->Count() > 0) images_->SetIndex(0);
}

void TVeskCGLabel::SetText(const std::string& s) {
  if (s == text_) return;
  text_ = s;
  RebuildLines();
  Layout();
}

void TVeskCGLabel::SetMapText(const std::string& s) {
  if (s == mapText_) return;
  mapText_ = s;
  RebuildLines();
  // The control's size depends only on character counts, so a new map needs no relayout.
  Invalidate();
}

void TVeskCGLabel::SetGlyphWidth(int32_t v) {
  // Sizes below 1 are raised to 1, keeping Draw's divisions defined.
  v = std::max(v, 1);
  if (v == glyphWidth_) return;
  glyphWidth_ = v;
  Layout();
}

void TVeskCGLabel::SetGlyphHeight(int32_t v) {
  v = std::max(v, 1);
  if (v == glyphHeight_) return;
  glyphHeight_ = v;
  Layout();
}

void TVeskCGLabel::SetLineSpace(int32_t v) {
  if (v == lineSpace_) return;
  lineSpace_ = v;
  Layout();
}

// Draw reads 0 as left, 1 as centred and any other value as right-aligned.
void TVeskCGLabel::SetHAlign(uint8_t v) {
  if (v == hAlign_) return;
  hAlign_ = v;
  Invalidate();
}

void TVeskCGLabel::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

bool TVeskCGLabel::GetPlaying() { return !paused_ && !GetSuspended(); }

int32_t TVeskCGLabel::GetOrigWidth() {
  // The current frame's picture width, or 0 when there is no frame or picture.
  TVeskImageData* frame = images_->GetItem(images_->GetIndex());
  TCustomDIBX* picture = frame ? frame->GetPicture() : nullptr;
  return picture ? picture->GetWidth() : 0;
}

int32_t TVeskCGLabel::GetOrigHeight() {
  TVeskImageData* frame = images_->GetItem(images_->GetIndex());
  TCustomDIBX* picture = frame ? frame->GetPicture() : nullptr;
  return picture ? picture->GetHeight() : 0;
}

void TVeskCGLabel::RebuildLines() {
  lines_.clear();
  TStringList text;
  text.SetText(text_);
  lines_.reserve(static_cast<size_t>(text.Count()));
  for (int32_t i = 0; i < text.Count(); ++i) {
    TIntArray cells;
    // Characters are taken as multibyte codes, so a double-byte character is one cell. Positions
    // count from 1: in a map "0123456789" the character 3 is at position 4, giving cell 3, and a
    // character missing from the map gives -1.
    for (uint16_t code : MbCharCodes(text[i])) cells.Add(MbPos(MbCodeToString(code), mapText_) - 1);
    lines_.push_back(std::move(cells));
  }
}

void TVeskCGLabel::Layout() {
  int64_t longest = 0;
  for (const TIntArray& line : lines_) longest = std::max<int64_t>(longest, line.Count());
  const int64_t n = static_cast<int64_t>(lines_.size());
  // For example, 3 lines with 16-pixel cells and a line space of 4 give 48 + 2 * 4 = 56. The
  // 64-bit sums are saturated.
  int64_t height = int64_t{glyphHeight_} * n;
  if (n > 1) height += int64_t{lineSpace_} * (n - 1);
  SetWidth(Sat(int64_t{glyphWidth_} * longest));
  SetHeight(Sat(height));
  Invalidate();
}

void TVeskCGLabel::Draw() {
  TVeskImageData* frame = images_->GetItem(images_->GetIndex());
  if (Width != 0 && Height != 0 && frame && alpha_ > 0) {
    TCustomDIBX* picture = frame->GetPicture();
    // The grid has picture width / glyph width columns. A 160 x 32 picture with 16 x 16 cells
    // gives 10 columns, 2 rows and 20 cells.
    const int32_t cols = picture ? picture->GetWidth() / glyphWidth_ : 0;
    if (cols >= 1) {
      const int64_t cells = int64_t{picture->GetHeight() / glyphHeight_} * cols;
      const int64_t left = GetScreenLeft();
      int64_t y = GetScreenTop();
      for (const TIntArray& line : lines_) {
        const int64_t span = int64_t{line.Count()} * glyphWidth_;
        int64_t x = left;
        if (hAlign_ == 1)
          x = left + (Width - span) / 2;
        else if (hAlign_ != 0)
          x = left + Width - span;
        for (int32_t i = 0; i < line.Count(); ++i, x += glyphWidth_) {
          const int32_t k = line.GetItem(i);
          // Cells outside the grid, including -1 for unmapped characters, are skipped but still
          // take their width.
          if (k < 0 || k >= cells) continue;
          // Cells run row-major. Cell 13 in the grid above is column 3, row 1, cut at (48, 16).
          const TRect src = Bounds(k % cols * glyphWidth_, k / cols * glyphHeight_, glyphWidth_, glyphHeight_);
          frame->DrawAt(this, Sat(x), Sat(y), src);
        }
        y += int64_t{glyphHeight_} + lineSpace_;
      }
    }
  }
  TVeskControl::Draw();
}

bool TVeskCGLabel::Tick() {
  const bool result = TVeskControl::Tick();
  // Frames do not advance when the base tick returns true or the item is suspended.
  if (result || GetSuspended()) return result;
  if (images_->AdvanceFrame()) Invalidate();
  return result;
}

void TVeskCGLabel::ReleaseSurfaces() { images_->ReleasePictures(); }
void TVeskCGLabel::CreateSurfaces() { images_->ReloadPictures(); }

// The field order must match LoadFromStream, which reads onIdle only from version 125.
void TVeskCGLabel::SaveToStream(TStream& stream) {
  TVeskControl::SaveToStream(stream);
  WriteStreamString(stream, source_);
  WriteStreamString(stream, text_);
  WriteStreamString(stream, mapText_);
  WriteStreamInteger(stream, glyphWidth_);
  WriteStreamInteger(stream, glyphHeight_);
  WriteStreamInteger(stream, lineSpace_);
  WriteStreamByte(stream, paused_ ? 1 : 0);
  WriteStreamByte(stream, hAlign_);
  WriteStreamInteger(stream, alpha_);
  WriteStreamString(stream, onIdle_);
}

void TVeskCGLabel::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  SetSource(ReadStreamString(stream));
  ReadStreamString(stream, text_);
  ReadStreamString(stream, mapText_);
  // Draw divides by the cell sizes: a stored size below 1 is read as 1, as
  // the setters would have made it.
  glyphWidth_ = std::max(ReadStreamInteger(stream), 1);
  glyphHeight_ = std::max(ReadStreamInteger(stream), 1);
  lineSpace_ = ReadStreamInteger(stream);
  paused_ = ReadStreamByte(stream) != 0;
  hAlign_ = ReadStreamByte(stream);
  alpha_ = ReadStreamInteger(stream);
  if (version >= 125) ReadStreamString(stream, onIdle_);
  // The fields were read directly, so the cells and size are rebuilt here, the cells first because
  // Layout measures them.
  RebuildLines();
  Layout();
}

void RegisterCGLabelItem() {
  RegisterItemKind(kind::CGLabel,
                   [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskCGLabel>(scene); });
}

}  // namespace vesk
