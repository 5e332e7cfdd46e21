/*
 * Shows a text label as a track with one key frame whose size is the measured text block. Each
 * setter that can change the text's size stores its value and then runs MeasureText, which sets
 * the measured width and height. ApplyFrame follows the picture track's steps, and ApplyState
 * hands the typography and the interpolated values to the label or to a motion's host.
 * LoadFromStream fills the fields without measuring, so Prepare must run after it.
 */
#include "film/labeltrack.h"

#include <algorithm>

#include "base/classes.h"
#include "base/jconvert.h"
#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "items/label.h"
#include "platform/glyphs.h"
#include "scene/basellist.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"
#include "text/fontpixels.h"

namespace vesk {

namespace {

// A string field whose length 0 or less keeps the value it had. Lengths
// beyond the bytes left are refused before anything is read.
void ReadKeptString(TStream& stream, std::string& value) {
  int32_t n = ReadStreamInteger(stream);
  if (n <= 0) return;
  CheckFieldCount(stream, n, 1);
  // The bytes are read into a fresh string and assigned only at the end, so value is unchanged if
  // ReadBuffer throws.
  std::string s(static_cast<size_t>(n), '\0');
  stream.ReadBuffer(s.data(), s.size());
  value = std::move(s);
}

}  // namespace

TLabelFrame::TLabelFrame(TLabelFrameList* owner) : TCustomFrame(owner) {}
// The size is the owner's last measurement, so it changes only when MeasureText runs.
int32_t TLabelFrame::GetWidth() const { return static_cast<TLabelFrameList*>(GetOwner())->GetMeasuredWidth(); }
int32_t TLabelFrame::GetHeight() const { return static_cast<TLabelFrameList*>(GetOwner())->GetMeasuredHeight(); }

TLabelFrameList::TLabelFrameList(TFilmManager* film) : TCustomImageFrameList(film) {
  AddFrame(std::make_unique<TLabelFrame>(this));
  SetLength(5);
}

TFrameDescriptor TLabelFrameList::GetDescriptor() const {
  return MakeDescriptorBits({{0, 14}, {17, 24}, {27, 29}, {51, 60}, {66, 70}});
}

// Text and typography setters measure again at once; the colour and alignment setters leave the
// size alone and do not.
void TLabelFrameList::SetText(const std::string& v) {
  text_ = v;
  MeasureText();
}
void TLabelFrameList::SetAntiAlias(bool v) {
  antiAlias_ = v;
  MeasureText();
}
void TLabelFrameList::SetFontName(const std::string& v) {
  fontName_ = v;
  MeasureText();
}
void TLabelFrameList::SetFontSize(int32_t v) {
  fontSize_ = v;
  MeasureText();
}
void TLabelFrameList::SetLineSpace(int32_t v) {
  lineSpace_ = v;
  MeasureText();
}
void TLabelFrameList::SetFontStyle(uint8_t v) {
  fontStyle_ = v;
  MeasureText();
}

void TLabelFrameList::MeasureText() {
  const std::string face = fontName_.empty() ? std::string(kDefaultFaceName) : fontName_;
  const uint8_t charset = FontPixelManager().GetFontCharset(face);
  // Smooth, opaque, unscaled, unturned text is measured four times as large.
  const bool fine = GetStartAlpha() == 255 && GetEndAlpha() == 255 && antiAlias_ && GetStartZoomX() == 1.0L &&
                    GetEndZoomX() == 1.0L && GetStartZoomY() == 1.0L && GetEndZoomY() == 1.0L &&
                    GetStartAngle() == 0.0L && GetEndAngle() == 0.0L;
  // At factor 4 the font is made four times the size and the widest line is divided back with
  // integer division: 403 pixels at size 48 give a width of 100 for size 12.
  const int32_t f = fine ? 4 : 1;
  TGlyphContext canvas;
  // The product is taken in 64 bits and saturated, so a huge size cannot overflow.
  canvas.SelectFont(MakeLogFont(face, scenemath::Sat(int64_t{fontSize_} * f), fontStyle_, charset));
  TStringList lines;
  lines.SetText(text_);
  int32_t width = 0;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    // Blank lines add no width but still count toward the height.
    if (line.empty()) continue;
    int32_t w = canvas.TextWidth(line);
    // Italic lines drop the C spacing of their last character from the width; a negative C, an
    // overhang, widens the line instead, so 100 with a C of -3 gives 103.
    if (fontStyle_ & kFsItalic) {
      ABC abc{0, 0, 0};
      std::vector<uint16_t> codes = MbCharCodes(line);
      if (!canvas.GetCharABCWidths(codes.back(), abc)) abc.abcC = 0;  // a failed query counts as 0
      w = scenemath::Sat(int64_t{w} - abc.abcC);
    }
    width = std::max(width, w);
  }
  measuredWidth_ = width / f;
  // The height ignores the factor: each line is fontSize_ high with lineSpace_ between lines, so 3
  // lines at size 12 with spacing 4 give 36 + 8 = 44.
  const int64_t n = lines.Count();
  int64_t height = n * fontSize_;
  if (n >= 2) height += (n - 1) * lineSpace_;
  measuredHeight_ = scenemath::Sat(height);
}

// Reassigning the text reruns MeasureText on the loaded fields.
void TLabelFrameList::Prepare() { SetText(text_); }

TVeskObject* TLabelFrameList::CreateTarget() {
  if (target_) return target_;
  TFilmManager* film = GetFilm();
  TVeskBaseList* scene = film ? film->GetScene() : nullptr;
  if (!scene) return nullptr;
  auto* label = NewSceneItem<TVeskLabel>(scene, scene->MakeUniqueName(DisplayObjectPrefix(*film)));
  // Unlike the picture track, the label is put under the scene base as soon as it is made.
  label->SetParent(scene->GetBase(TargetBaseIndex()));
  target_ = label;
  return target_;
}

bool TLabelFrameList::ApplyFrame(int32_t n) {
  TFilmManager* film = GetFilm();
  const bool motion = film && film->GetMotion();
  if (!InSpan(n)) {
    if (!motion) ReleaseTarget();
    return false;
  }
  if (!motion) CreateTarget();
  const int32_t step = Sub32(n, GetStart());
  const TImageState st = ComputeState(step);
  if (st.KeyIndex < 0) return true;
  ApplyState(st);
  return true;
}

void TLabelFrameList::ApplyState(const TImageState& st) {
  TFilmManager* film = GetFilm();
  if (!film) return;
  const bool motion = film->GetMotion();
  TVeskObject* item = motion ? film->GetHostItem() : target_;
  if (!item) return;
  // Outside a motion the label goes under the film's owner item when there is one, else under the
  // scene base, on every frame; a motion's host keeps its parent.
  if (!motion) {
    TVeskObject* parent = film->GetOwnerItem();
    if (!parent && film->GetScene()) parent = film->GetScene()->GetBase(TargetBaseIndex());
    if (parent) item->SetParent(parent);
  }
  item->SetFontName(fontName_);
  item->SetFontHeight(fontSize_);
  item->SetLineSpace(lineSpace_);
  item->SetFontColor(fontColor_);
  item->SetFontStyle(fontStyle_);
  item->SetAntiAlias(antiAlias_);
  item->SetHAlign(alignment_);
  item->SetFlipH(GetFlipH());
  item->SetFlipV(GetFlipV());
  item->SetText(text_);
  // In a motion the track's order adds to the host's, so host order 10 and track order 2 give 12.
  item->SetOrder(motion ? Add32(film->GetHostOrder(), GetOrder()) : GetOrder());
  // A motion's host takes the position as PlusX/PlusY offsets; a label takes it as its Left and
  // Top.
  if (motion) {
    item->SetPlusX(st.X);
    item->SetPlusY(st.Y);
  } else {
    item->SetLeft(st.X);
    item->SetTop(st.Y);
  }
  item->SetOffsetX(st.OffsetX);
  item->SetOffsetY(st.OffsetY);
  item->SetAlpha(st.Alpha);
  item->SetFloatAngle(st.Angle);
  item->SetFloatZoomX(st.ZoomX);
  item->SetFloatZoomY(st.ZoomY);
  SetItemClip(*item, st.Clip);
}

// The field order here must match the order LoadFromStream reads.
void TLabelFrameList::SaveToStream(TStream& stream, const std::string& folder) const {
  TCustomImageFrameList::SaveToStream(stream, folder);
  WriteStreamString(stream, text_);
  WriteStreamByte(stream, antiAlias_ ? 1 : 0);
  WriteStreamString(stream, fontName_);
  WriteStreamInteger(stream, fontSize_);
  WriteStreamInteger(stream, lineSpace_);
  WriteStreamByte(stream, fontStyle_);
  WriteStreamInteger(stream, fontColor_);
  WriteStreamByte(stream, alignment_);
}

void TLabelFrameList::LoadFromStream(TStream& stream, const std::string& folder, int32_t version) {
  TCustomImageFrameList::LoadFromStream(stream, folder, version);
  // Stored straight into the fields: the text is measured by Prepare.
  ReadKeptString(stream, text_);
  antiAlias_ = ReadStreamByte(stream) != 0;
  ReadKeptString(stream, fontName_);
  fontSize_ = ReadStreamInteger(stream);
  // Files below version 103 hold an integer in the line-space slot that is read and dropped, and
  // no alignment byte, so both fields keep their current values.
  if (version >= 103)
    lineSpace_ = ReadStreamInteger(stream);
  else
    ReadStreamInteger(stream);
  fontStyle_ = ReadStreamByte(stream);
  fontColor_ = ReadStreamInteger(stream);
  if (version >= 103) alignment_ = ReadStreamByte(stream);
}

}  // namespace vesk
