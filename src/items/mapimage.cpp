/*
 * Shows a picture split into named regions read from a region file: the pointer or the arrow keys
 * choose the current region, which shows the hover picture while the normal picture is drawn with
 * that region blacked out. Region shapes are built only when first asked for and kept in built_.
 * Each animation frame keeps a look holding its cut and tinted copies, and these must be dropped
 * whenever the regions or the surfaces change. Entering, leaving and selecting a region post
 * events naming it. A close request, which selection, a press or Escape may set, becomes closed on
 * the next Tick, and Tick reports true after that.
 */
#include "items/mapimage.h"

#include <algorithm>

#include "base/lists.h"
#include "base/rangestream.h"
#include "base/streamfields.h"
#include "base/vrfiles.h"
#include "imaging/dibx.h"
#include "items/imagelist.h"
#include "items/quibcollection.h"
#include "platform/exceptions.h"
#include "scene/basellist.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"
#include "scene/veskbase.h"

namespace vesk {

namespace {
// Kinds besides these two are read as polygons. closeState_ goes to kCloseRequested, then Tick
// moves it to kClosed.
constexpr uint8_t kRegionRectangle = 0, kRegionEllipse = 1;
constexpr int32_t kCloseRequested = 100, kClosed = 101;
// Returned by reference for indices out of range, so it must live as long as the program.
const std::string kNoName;
}  // namespace

// ---- region file -------------------------------------------------------------------

TRegion TRegionShape::Build() const {
  // Rectangles and ellipses use Box, widened by one to an exclusive edge unless that edge is
  // already INT32_MAX, where adding would overflow; a Box from 0 to 9 gives 0 to 10.
  if (Kind == kRegionRectangle || Kind == kRegionEllipse) {
    // Right and bottom are inclusive in the file.
    const int32_t r = Box.Right == INT32_MAX ? Box.Right : Box.Right + 1;
    const int32_t b = Box.Bottom == INT32_MAX ? Box.Bottom : Box.Bottom + 1;
    return Kind == kRegionRectangle ? TRegion::Rectangle(Box.Left, Box.Top, r, b)
                                    : TRegion::Ellipse(Box.Left, Box.Top, r, b);
  }
  return TRegion::Polygon(Points);
}

// Replaces the lists with the file's records: a count, then for each record a name, a kind byte
// and either four box integers or a point count and its points. Names and Shapes stay the same
// length, because both are pushed only once a record is whole.
void TRegionFile::LoadFromStream(TStream& stream) {
  Names.clear();
  Shapes.clear();
  try {
    const int32_t count = ReadStreamInteger(stream);
    for (int32_t i = 0; i < count; ++i) {
      // The smallest record: an empty name, the kind and a point count.
      const int64_t left = StreamBytesLeft(stream);
      // A negative StreamBytesLeft skips this check.
      if (left >= 0 && left < 9) break;
      std::string name = ReadStreamString(stream);
      TRegionShape shape;
      shape.Kind = ReadStreamByte(stream);
      if (shape.Kind == kRegionRectangle || shape.Kind == kRegionEllipse) {
        shape.Box.Left = ReadStreamInteger(stream);
        shape.Box.Top = ReadStreamInteger(stream);
        shape.Box.Right = ReadStreamInteger(stream);
        shape.Box.Bottom = ReadStreamInteger(stream);
      } else {
        const int32_t m = ReadStreamInteger(stream);
        const int64_t bytes = StreamBytesLeft(stream);
        // Each point takes 8 bytes, so a count the rest of the stream cannot hold ends the
        // reading: 40 bytes left cannot hold 6 points. The reserve is capped at 4096 in any case.
        if (m > 0 && bytes >= 0 && bytes / 8 < m) break;
        shape.Points.reserve(static_cast<size_t>(std::clamp(m, 0, 4096)));
        for (int32_t k = 0; k < m; ++k) {
          const int32_t x = ReadStreamInteger(stream);
          shape.Points.push_back(TPoint{x, ReadStreamInteger(stream)});
        }
      }
      Names.push_back(std::move(name));
      Shapes.push_back(std::move(shape));
    }
  } catch (const EReadError&) {
    // The data ended inside a record: the records before it stand.
  }
}

// ---- the item ----------------------------------------------------------------------

TVeskMapImage::TVeskMapImage() = default;

TVeskMapImage::~TVeskMapImage() {
  normalLooks_.clear();
  hoverLooks_.clear();
}

// The image lists exist from here on; current_ -1 means no region is current.
void TVeskMapImage::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  normal_ = std::make_unique<TVeskImageList>();
  hover_ = std::make_unique<TVeskImageList>();
  current_ = -1;
}

uint8_t TVeskMapImage::GetCompoType() { return kind::MapImg; }

// Builds region i from its shape on first use and keeps it in built_, so built_ must be as long as
// Shapes. -1 or any index out of range gives nullptr, which callers read as no current region.
const TRegion* TVeskMapImage::GetRegion(int32_t i) const {
  if (i < 0 || i >= GetRegionCount()) return nullptr;
  auto& region = built_[static_cast<size_t>(i)];
  if (!region) region = std::make_unique<TRegion>(regions_.Shapes[static_cast<size_t>(i)].Build());
  return region.get();
}

const std::string& TVeskMapImage::GetRegionName(int32_t i) const {
  return i < 0 || i >= GetRegionCount() ? kNoName : regions_.Names[static_cast<size_t>(i)];
}

// p is relative to the item's top-left; where regions overlap, the first one in file order that
// holds it wins.
int32_t TVeskMapImage::RegionAt(TPoint p) const {
  for (int32_t i = 0; i < GetRegionCount(); ++i)
    if (GetRegion(i)->Contains(p.X, p.Y)) return i;
  return -1;
}

// One empty look per frame, so DrawList builds its copies afresh; frame 0 is selected when there
// is one.
void TVeskMapImage::LoadList(TVeskImageList& list, std::vector<TFrameLook>& looks, const std::string& name) {
  looks.clear();
  list.LoadFromCache(&list, name, false);
  looks.resize(static_cast<size_t>(list.Count()));
  if (list.Count() > 0) list.SetIndex(0);
}

// Invalidates both before and after, so the old and the new picture's areas both redraw; the item
// takes the first frame's size, or 0 without one.
void TVeskMapImage::SetSource(const std::string& name) {
  if (name == source_) return;
  Invalidate();
  source_ = name;
  LoadList(*normal_, normalLooks_, name);
  TCustomDIBX* first = normal_->Count() > 0 ? normal_->GetItem(0)->GetPicture() : nullptr;
  Width = first ? first->GetWidth() : 0;
  Height = first ? first->GetHeight() : 0;
  Invalidate();
}

void TVeskMapImage::SetHoverSource(const std::string& name) {
  if (name == hoverSource_) return;
  hoverSource_ = name;
  LoadList(*hover_, hoverLooks_, name);
}

// A new map drops the current region, the regions, their built shapes and every cut, since the
// cuts belong to the old regions. A missing file or cache leaves no regions.
void TVeskMapImage::SetMapSource(const std::string& name) {
  if (name == mapSource_) return;
  mapSource_ = name;
  current_ = -1;
  regions_ = TRegionFile{};
  built_.clear();
  ResetLooks();
  TVrFileManager* files = GlobalQuibCache ? &GlobalQuibCache->GetFiles() : nullptr;
  if (!files || !files->FileExists(name)) return;
  TKwMemoryStream stream;
  files->OpenMediaFile(stream, name);
  regions_.LoadFromStream(stream);
  built_.resize(regions_.Shapes.size());
}

void TVeskMapImage::SetAlpha(int32_t v) {
  if (v == alpha_) return;
  alpha_ = v;
  Invalidate();
}

void TVeskMapImage::SetBrightness(int32_t v) {
  if (v == brightness_) return;
  brightness_ = v;
  Invalidate();
}

void TVeskMapImage::ResetLooks() {
  for (TFrameLook& l : normalLooks_) l = TFrameLook{};
  for (TFrameLook& l : hoverLooks_) l = TFrameLook{};
}

// Looks are reset both here and in CreateSurfaces, because their copies came from pictures that
// are now released or reloaded.
void TVeskMapImage::ReleaseSurfaces() {
  TVeskControl::ReleaseSurfaces();
  normal_->ReleasePictures();
  hover_->ReleasePictures();
  ResetLooks();
}

void TVeskMapImage::CreateSurfaces() {
  normal_->ReloadPictures();
  hover_->ReloadPictures();
  ResetLooks();
  TVeskControl::CreateSurfaces();
}

// ---- regions and events -------------------------------------------------------------

void TVeskMapImage::PostRegionEvent(uint8_t code, const std::string& label, int32_t index) {
  // No label means no event; otherwise the event carries the region's name and index.
  if (label.empty()) return;
  TArrayString args;
  args.Add(GetRegionName(index));
  args.Add(std::to_string(index));
  PostEvent(code, label, &args);
}

TRect TVeskMapImage::ScreenBox(const TRegion& region) {
  const TRect b = region.GetBox();
  const int64_t x = GetScreenLeft(), y = GetScreenTop();
  return TRect{scenemath::Sat(b.Left + x), scenemath::Sat(b.Top + y), scenemath::Sat(b.Right + x),
               scenemath::Sat(b.Bottom + y)};
}

// Marks the region's screen box dirty, clipped to the item's clip rectangle when that is not
// empty. It stops when there is no region, the region is empty, the item is hidden, there is no
// base, or the box misses the parent.
void TVeskMapImage::InvalidateRegion(int32_t index) {
  const TRegion* region = GetRegion(index);
  if (!region || region->IsEmpty() || !GetVisible()) return;
  TVeskBase* base = GetBase();
  if (!base) return;
  TRect r = ScreenBox(*region);
  if (Parent && !Parent->IntersectBounds(r)) return;
  const TRect clip = GetClipRect();
  if (!IsRectEmpty(clip) && !ClipRect(r, clip)) return;
  InvalidateRect(r);
  base->AddDirtyRect(r);
}

// The order of steps holds: the out event for the old region, its redraw, the switch, the hover
// animation back to frame 0, the new region's redraw, then the in event.
void TVeskMapImage::SetCurrentRegion(int32_t index) {
  if (index == current_) return;
  if (current_ >= 0) PostRegionEvent(evt::OnMapOut, onMapOut_, current_);
  InvalidateRegion(current_);
  current_ = index;
  hover_->SetIndex(0);
  InvalidateRegion(current_);
  if (index >= 0) PostRegionEvent(evt::OnMapIn, onMapIn_, index);
}

// OnSelect is not posted while closing or while one is still pending; auto-scrap also requests the
// close.
void TVeskMapImage::Select() {
  if (!closing_ && !onSelect_.empty() && !EventPending(evt::OnSelect))
    PostRegionEvent(evt::OnSelect, onSelect_, current_);
  if (autoScrap_) {
    closeState_ = kCloseRequested;
    closing_ = true;
  }
}

void TVeskMapImage::MouseMove() {
  if (!closing_) {
    if (TVeskBase* base = GetBase()) {
      const TPoint p = base->GetPointerPos();
      SetCurrentRegion(RegionAt(TPoint{scenemath::Sat(int64_t{p.X} - GetScreenLeft()),
                                       scenemath::Sat(int64_t{p.Y} - GetScreenTop())}));
    }
  }
  TVeskControl::MouseMove();
}

void TVeskMapImage::MouseOut() {
  SetCurrentRegion(-1);
  TVeskControl::MouseOut();
}

void TVeskMapImage::MouseLeftDown() {
  // A click selects only for IgnoreMouse 0 or 4, when not paused and with a current region.
  if (!closing_ && (IgnoreMouse == 0 || IgnoreMouse == 4) && !paused_ && current_ >= 0) Select();
  TVeskControl::MouseLeftDown();
}

void TVeskMapImage::KeyRepeat() {
  if (!closing_ && Scene) {
    const int32_t count = GetRegionCount();
    // Without regions the arrows have nothing to choose.
    if (count > 0) {
      // The arrows wrap: with 3 regions, Left from 0 or from -1 goes to 2, and Right from 2 or
      // from -1 goes to 0.
      if (Scene->KeyRepeated(vk::Left) || Scene->KeyRepeated(vk::Up))
        SetCurrentRegion(current_ <= 0 ? count - 1 : current_ - 1);
      else if (Scene->KeyRepeated(vk::Right) || Scene->KeyRepeated(vk::Down))
        SetCurrentRegion(current_ < 0 || current_ >= count - 1 ? 0 : current_ + 1);
    }
    if ((Scene->KeyRepeated(vk::Return) || Scene->KeyRepeated(vk::Space)) && current_ >= 0) Select();
    if (Scene->KeyRepeated(vk::Escape) && rClickScrap_) closeState_ = kCloseRequested;
  }
  TVeskControl::KeyRepeat();
}

bool TVeskMapImage::Press() {
  // Starts closing and returns true; it is refused while closing or for IgnoreMouse values other
  // than 0 and 3.
  if (closing_ || (IgnoreMouse != 0 && IgnoreMouse != 3)) return false;
  closing_ = true;
  closeState_ = kCloseRequested;
  return true;
}

// A close request becomes closed on this tick, and the item reports true from the next one.
// Otherwise, unless paused or suspended, a new normal frame redraws the whole item, while a new
// hover frame dirties only the current region's box.
bool TVeskMapImage::Tick() {
  bool result = TVeskControl::Tick();
  if (closeState_ == kCloseRequested) {
    closing_ = true;
    closeState_ = kClosed;
  } else if (closeState_ == kClosed) {
    result = true;
  } else if (!paused_ && !GetSuspended()) {
    if (normal_->AdvanceFrame()) Invalidate();
    const TRegion* region = GetRegion(current_);
    if (region && hover_->AdvanceFrame() && GetVisible() && !region->IsEmpty())
      if (TVeskBase* base = GetBase()) {
        base->AddDirtyRect(ScreenBox(*region));
      }
  }
  return result;
}

// ---- drawing -----------------------------------------------------------------------

void TVeskMapImage::DrawList(TVeskImageList& list, std::vector<TFrameLook>& looks, bool hover) {
  const int32_t index = list.GetIndex();
  TVeskImageData* frame = list.GetItem(index);
  if (!frame || static_cast<size_t>(index) >= looks.size()) return;
  TCustomDIBX* cached = frame->GetFrame() ? frame->GetFrame()->GetImage() : nullptr;
  if (!cached) return;
  TFrameLook& look = looks[static_cast<size_t>(index)];
  const TRegion* region = GetRegion(current_);
  TCustomDIBX* canvas = GetCanvas();
  // An opaque, untinted, unscaled picture is drawn with the region cut on
  // the way, without a copy: the same pixels as the copy drawn.
  if (region && canvas && alpha_ == 255 && brightness_ == 0 && !frame->GetMask() && Width == cached->GetWidth() &&
      Height == cached->GetHeight() && canvas->GetBitCount() == cached->GetBitCount() &&
      cached->ColorKey == (hover ? 0 : -1)) {
    // The normal picture is drawn whole and then the region's pixels are blitted with the mask the
    // cut would use; the hover picture is only blitted.
    const uint32_t white = static_cast<uint32_t>(cached->ColorToPixel(0xFFFFFF));
    const int32_t x = GetScreenLeft(), y = GetScreenTop();
    if (!hover) DrawPictureForItem(this, cached, nullptr);
    BlitRegionPixels(*canvas, x, y, *cached, *region, hover ? white : ~white, hover);
    return;
  }
  if (look.Region != current_ || (region && !look.Cut)) {
    // The region white, inverted, and'ed with the picture: black inside the
    // region for the normal picture; the hover picture only inside it.
    const uint32_t white = static_cast<uint32_t>(cached->ColorToPixel(0xFFFFFF));
    const uint32_t inside = hover ? white : ~white, outside = hover ? 0u : ~0u;
    const TRegion* old = GetRegion(look.Region);
    if (look.Cut && look.Cut->GetWidth() == cached->GetWidth() && look.Cut->GetHeight() == cached->GetHeight()) {
      // The copy holds the old cut: only the two regions' pixels change.
      if (old) CopyRegionPixels(*look.Cut, *cached, *old, outside);
      if (region) CopyRegionPixels(*look.Cut, *cached, *region, inside);
    } else if (region) {
      if (!look.Cut) look.Cut = std::make_unique<TDIBX>();
      if (hover)
        CutRegionIn(*look.Cut, *cached, *region, inside);
      else
        CutRegionOut(*look.Cut, *cached, *region, inside);
    }
    // Recorded even when no cut was made, so the test above stays false until current_ changes.
    look.Region = current_;
    look.TintStale = true;
  }
  // Without a current region the uncut picture is drawn.
  TCustomDIBX* picture = region && look.Cut ? look.Cut.get() : cached;
  if (brightness_ != 0) {
    // Re-tinted after every cut: a tint of the previous cut would show the
    // old region.
    if (!look.Tinted || look.TintStale || look.Tint != brightness_) {
      if (!look.Tinted) look.Tinted = std::make_unique<TDIBX>();
      TintPicture(*look.Tinted, *picture, brightness_, frame->GetTransColor() >= 0);
      look.Tint = brightness_;
      look.TintStale = false;
    }
    picture = look.Tinted.get();
  }
  DrawPictureForItem(this, picture, frame->GetMask());
}

void TVeskMapImage::Draw() {
  DrawList(*normal_, normalLooks_, false);
  // The hover list is drawn over the normal one only while a region is current.
  if (current_ >= 0) DrawList(*hover_, hoverLooks_, true);
  TVeskControl::Draw();
}

// ---- record ------------------------------------------------------------------------

void TVeskMapImage::SaveToStream(TStream& stream) {
  // Written in the order LoadFromStream reads. The three fields from onIdle_ on are read only from
  // version 104, and closeState_ only from 115.
  TVeskControl::SaveToStream(stream);
  WriteStreamString(stream, source_);
  WriteStreamString(stream, hoverSource_);
  WriteStreamString(stream, mapSource_);
  WriteStreamInteger(stream, alpha_);
  WriteStreamInteger(stream, brightness_);
  WriteStreamString(stream, onMapIn_);
  WriteStreamString(stream, onMapOut_);
  WriteStreamByte(stream, autoScrap_ ? 1 : 0);
  WriteStreamByte(stream, rClickScrap_ ? 1 : 0);
  WriteStreamString(stream, onIdle_);
  WriteStreamByte(stream, paused_ ? 1 : 0);
  WriteStreamString(stream, onSelect_);
  WriteStreamInteger(stream, closeState_);
}

void TVeskMapImage::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  // The sources go through their setters so that pictures and regions load; alpha and brightness
  // are stored without a redraw.
  SetSource(ReadStreamString(stream));
  SetHoverSource(ReadStreamString(stream));
  SetMapSource(ReadStreamString(stream));
  alpha_ = ReadStreamInteger(stream);
  brightness_ = ReadStreamInteger(stream);
  onMapIn_ = ReadStreamString(stream);
  onMapOut_ = ReadStreamString(stream);
  autoScrap_ = ReadStreamByte(stream) != 0;
  rClickScrap_ = ReadStreamByte(stream) != 0;
  if (version >= 104) {
    onIdle_ = ReadStreamString(stream);
    paused_ = ReadStreamByte(stream) != 0;
    onSelect_ = ReadStreamString(stream);
  }
  if (version >= 115) closeState_ = ReadStreamInteger(stream);
}

void RegisterMapImageItem() {
  // Registers a factory that builds a map image for kind::MapImg.
  RegisterItemKind(kind::MapImg, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskMapImage>(scene); });
}

}  // namespace vesk
