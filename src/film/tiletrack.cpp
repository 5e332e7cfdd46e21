/*
 * Implements the tile track on top of the image track. Besides the image state, it interpolates
 * the tile's width, height and scroll offset. Everything is then pushed into a TVeskTile target,
 * or onto the film's host item when the film is a motion. In a chain, the tile size and scroll
 * start values come from the parent's end values. Save and load add the tile fields after the
 * image track's own.
 */
#include "film/tiletrack.h"

#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "imaging/dibx.h"
#include "items/tile.h"
#include "scene/basellist.h"
#include "scene/scenemath.h"

namespace vesk {

// A chained track's start values come from its parent's end values, and its start setters do
// nothing while a parent exists.
int32_t TTileFrameList::GetStartTileWidth() const { return GetParent() ? GetParent()->GetEndTileWidth() : startTile_.X; }
void TTileFrameList::SetStartTileWidth(int32_t v) {
  if (!GetParent()) startTile_.X = v;
}
int32_t TTileFrameList::GetStartTileHeight() const {
  return GetParent() ? GetParent()->GetEndTileHeight() : startTile_.Y;
}
void TTileFrameList::SetStartTileHeight(int32_t v) {
  if (!GetParent()) startTile_.Y = v;
}
TPoint TTileFrameList::GetStartScroll() const { return GetParent() ? GetParent()->GetEndScroll() : startScroll_; }
void TTileFrameList::SetStartScroll(TPoint v) {
  if (!GetParent()) startScroll_ = v;
}

// Only the first name given to a track fills in tile sizes: a size still at 0 takes the first key
// frame's size. Later renames, or a track with no frames, leave the sizes alone.
void TTileFrameList::SetSource(const std::string& name) {
  const bool hadName = !GetSource().empty();
  TImageFrameList::SetSource(name);
  if (hadName || FrameCount() == 0) return;
  const int32_t w = GetFrame(0)->GetWidth(), h = GetFrame(0)->GetHeight();
  if (GetStartTileWidth() == 0) SetStartTileWidth(w);
  if (GetStartTileHeight() == 0) SetStartTileHeight(h);
  if (GetEndTileWidth() == 0) SetEndTileWidth(w);
  if (GetEndTileHeight() == 0) SetEndTileHeight(h);
}

// The image track calls this to create its scene item, which here is a tile.
TVeskObject* TTileFrameList::NewTargetItem(TVeskBaseList* scene, const std::string& name) {
  return NewSceneItem<TVeskTile>(scene, name);
}

TTileFrameList::TTileState TTileFrameList::ComputeTile(int32_t step) const {
  const int32_t n = InterpolationLength();
  TPoint p0, p1;
  // The start and end positions are taken in translated form before interpolation.
  TranslatedPositions(p0, p1);
  TTileState st{};
  const int32_t x = InterpolateInt(GetModeX(), p0.X, p1.X, step, n);
  const int32_t y = InterpolateInt(GetModeY(), p0.Y, p1.Y, step, n);
  // The edges, not the sizes, follow the curve.
  const int32_t right = InterpolateInt(GetModeX(), Sub32(Add32(p0.X, GetStartTileWidth()), 1),
                                       Sub32(Add32(p1.X, GetEndTileWidth()), 1), step, n);
  const int32_t bottom = InterpolateInt(GetModeY(), Sub32(Add32(p0.Y, GetStartTileHeight()), 1),
                                        Sub32(Add32(p1.Y, GetEndTileHeight()), 1), step, n);
  // Sizes come back from the edges: x 10 and right 41 give a width of 32.
  st.Width = Add32(Sub32(right, x), 1);
  st.Height = Add32(Sub32(bottom, y), 1);
  const TPoint s0 = GetStartScroll(), s1 = GetEndScroll();
  // Scroll follows its own curve modes, separate from the position modes.
  st.ScrollX = InterpolateInt(scrollModeX_, s0.X, s1.X, step, n);
  st.ScrollY = InterpolateInt(scrollModeY_, s0.Y, s1.Y, step, n);
  return st;
}

void TTileFrameList::ApplyState(const TImageState& st, const TImageFrame& cell, int32_t step) {
  TFilmManager* film = GetFilm();
  const TTileState tile = ComputeTile(step);
  // Outside motion mode the whole state goes to the tile item in one call; a missing tile target
  // is skipped.
  if (!film->GetMotion()) {
    auto* item = dynamic_cast<TVeskTile*>(target_);
    if (!item) return;
    item->ApplyFrame(film->GetOwnerItem(), cell.GetPicture(), cell.GetMask(), cell.GetTransColor(), GetOrder(),
                     distance_.X, distance_.Y, GetFlipH(), GetFlipV(), st.X, st.Y, tile.Width, tile.Height,
                     st.OffsetX, st.OffsetY, st.ZoomX, st.ZoomY, st.Alpha, tile.ScrollX, tile.ScrollY, st.Clip,
                     st.BlurSpan, st.BlurDelay);
    return;
  }
  TVeskObject* host = film->GetHostItem();
  host->SetSurface(cell.GetPicture());
  host->SetSurface2(cell.GetMask());
  // When the host has a surface, its color key becomes the cell's transparent color converted to
  // that surface's pixel format.
  if (TCustomDIBX* s = host->GetSurface()) s->ColorKey = s->ColorToPixel(cell.GetTransColor());
  // The host's order is offset from the order the motion recorded for it.
  host->SetOrder(Add32(film->GetHostOrder(), GetOrder()));
  host->SetDistanceX(distance_.X);
  host->SetDistanceY(distance_.Y);
  host->SetFlipH(GetFlipH());
  host->SetFlipV(GetFlipV());
  host->SetPlusX(st.X);
  host->SetPlusY(st.Y);
  host->SetWidth(tile.Width);
  host->SetHeight(tile.Height);
  host->SetOffsetX(st.OffsetX);
  host->SetOffsetY(st.OffsetY);
  host->SetFloatZoomX(st.ZoomX);
  host->SetFloatZoomY(st.ZoomY);
  host->SetAlpha(st.Alpha);
  host->SetScrollX(tile.ScrollX);
  host->SetScrollY(tile.ScrollY);
  SetItemClip(*host, st.Clip);
}

// The field order here must match LoadFromStream.
void TTileFrameList::SaveToStream(TStream& stream, const std::string& folder) const {
  TImageFrameList::SaveToStream(stream, folder);
  WriteStreamInteger(stream, GetStartTileWidth());
  WriteStreamInteger(stream, GetStartTileHeight());
  WriteStreamInteger(stream, GetEndTileWidth());
  WriteStreamInteger(stream, GetEndTileHeight());
  WritePoint(stream, GetStartScroll());
  WritePoint(stream, GetEndScroll());
  WriteStreamByte(stream, scrollModeX_);
  WriteStreamByte(stream, scrollModeY_);
  WritePoint(stream, distance_);
  WriteClip(stream);
}

void TTileFrameList::LoadFromStream(TStream& stream, const std::string& folder, int32_t version) {
  TImageFrameList::LoadFromStream(stream, folder, version);
  // The start setters store values only when the track has no parent yet.
  SetStartTileWidth(ReadStreamInteger(stream));
  SetStartTileHeight(ReadStreamInteger(stream));
  SetEndTileWidth(ReadStreamInteger(stream));
  SetEndTileHeight(ReadStreamInteger(stream));
  SetStartScroll(ReadPoint(stream));
  SetEndScroll(ReadPoint(stream));
  scrollModeX_ = ReadStreamByte(stream);
  scrollModeY_ = ReadStreamByte(stream);
  distance_ = ReadPoint(stream);
  // Films before version 101 carry no clip record.
  if (version >= 101) ReadClip(stream);
}

}  // namespace vesk
