/*
 * Reads the layered animation image format into a list of frames, each holding a composed picture
 * and, on request, its layers. LoadFromStream sends files with the XML tag to the XML reader and
 * all others to the binary reader, which reads an optional version tag, an old or version 103
 * header, then for each frame its record, palette, picture and layers, each layer decoded and
 * drawn onto the frame picture in turn, and finally the frame's rectangle lists. FinishFrame then
 * optionally post-processes each frame and converts its pictures to memory images. Every pixel
 * allocation is charged first against a budget derived from the stream's size, so a file that
 * promises more pixels than it could hold fails before allocating. A first-frame decoder is
 * registered during static initialisation.
 */
#include "formats/quibs.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/streamfields.h"
#include "formats/quibblocks.h"
#include "formats/quibxml.h"
#include "imaging/decoders.h"
#include "imaging/dibx.h"
#include "imaging/pixelformats.h"
#include "platform/streams.h"

namespace vesk {

const char* const SQuibBroken =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x94\x6A\x89\xF3\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82"
    "\xDC\x82\xB7";
const char* const SQuibUnknownFormat =
    "\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xC8\x82\xA2\x83\x74\x83\x40\x83\x43\x83\x8B\x8C\x60\x8E"
    "\xAE\x82\xC5\x82\xB7";
const char* const SQuibFrameIndex = "Error:TQuibFrameList.GetFrame";

namespace {

// The 33 bytes are the frame record's 29 bytes of fixed fields plus a four-byte name length; the
// 25 are the layer record's 21 fixed bytes, without the optional AlphaOn byte, plus the name
// length.
constexpr int32_t kFrameRecordMin = 33;  // name length .. bit count, empty name
constexpr int32_t kLayerRecordMin = 25;  // skipped .. picture size, empty name, no data

// The count times its smallest record must still be in the stream, e.g. a million layers need at
// least 25,000,000 bytes, before any list grows.
int32_t ReadCount(TStream& stream, int64_t minBytesEach) {
  int32_t n = ReadStreamInteger(stream);
  if (n < 0) QuibBroken();
  NeedQuibBytes(stream, int64_t{n} * minBytesEach);
  return n;
}

// Skips by reading in 64-byte pieces rather than seeking, after checking that the bytes exist.
void Skip(TStream& stream, int64_t n) {
  NeedQuibBytes(stream, n);
  uint8_t buf[64];
  while (n > 0) {
    size_t take = static_cast<size_t>(std::min<int64_t>(n, sizeof buf));
    stream.ReadBuffer(buf, take);
    n -= static_cast<int64_t>(take);
  }
}

// Each rectangle is four integers of 16 bytes in all; a count of zero or less leaves the list as
// it was.
void ReadRects(TStream& stream, TQuibRectList& list) {
  int32_t n = ReadStreamInteger(stream);
  if (n <= 0) return;  // a negative count reads nothing
  NeedQuibBytes(stream, int64_t{n} * 16);
  list.resize(static_cast<size_t>(n));
  for (TRect& r : list) {
    r.Left = ReadStreamInteger(stream);
    r.Top = ReadStreamInteger(stream);
    r.Right = ReadStreamInteger(stream);
    r.Bottom = ReadStreamInteger(stream);
  }
}

// The pixel value of a picture at (x, y), counted from the top.
uint32_t PixelAt(TDIB& picture, int32_t x, int32_t y) { return picture.GetPixel(x, y); }

// Mask value 0 where the picture's pixel equals key.
void ClearMaskAtKey(TDIBSurface& picture, uint32_t key) {
  // The mask has one byte per pixel; the key is compared with the raw stored value at the stored
  // bit count, a palette index or a packed colour.
  TDIBSurface* mask = picture.GetMask();
  if (!mask || mask->GetEmpty() || picture.GetEmpty()) return;
  int32_t bits = picture.GetStoredBitCount();
  int32_t w = picture.GetWidth(), h = picture.GetHeight();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = picture.GetScanLineReadOnly(y);
    uint8_t* m = mask->GetScanLine(y);
    for (int32_t x = 0; x < w; ++x)
      if (pixel::ReadRowPixel(row, x, bits) == key) m[x] = 0;
  }
}

// The layered image's first frame for the drawing surfaces.
std::unique_ptr<TDIB> DecodeFirstFrame(TStream& stream) {
  TQuibFrameList list;
  // Only the first frame, without layers or post-processing; with no frames an empty bitmap is
  // returned.
  list.LoadFromStream(stream, true, false, false);
  auto picture = std::make_unique<TDIB>();
  if (list.Count() > 0) picture->Assign(&list.GetFrame(0)->GetPicture());
  return picture;
}

// Registration happens during static initialisation; the comma expression only gives the call a
// bool to initialise.
[[maybe_unused]] const bool kRegistered = (RegisterLayeredImageDecoder(&DecodeFirstFrame), true);

}  // namespace

bool IsQuibBitCount(int32_t bitCount) {
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: return true;
    default: return false;
  }
}

// ---- header ----

TQuibHeader TQuibHeader::FromBytes(const uint8_t* b, size_t n) {
  // Shorter input is zero-filled, e.g. a 20-byte header leaves SyncPal and every later field 0;
  // fields are little-endian at fixed offsets, and ToBytes writes the same layout back.
  uint8_t raw[kSize] = {};
  std::memcpy(raw, b, std::min(n, kSize));
  auto i32 = [&](size_t at) {
    return static_cast<int32_t>(raw[at] | (uint32_t{raw[at + 1]} << 8) | (uint32_t{raw[at + 2]} << 16) |
                                (uint32_t{raw[at + 3]} << 24));
  };
  TQuibHeader h;
  h.Version = i32(0);
  h.Width = i32(4);
  h.Height = i32(8);
  h.Bpp = i32(12);
  h.Count = i32(16);
  h.SyncPal = raw[20];
  h.Reserved = raw[21];
  h.CompType = raw[22];
  h.Unused1 = raw[23];
  h.BGColor = i32(24);
  h.BlockWidth = i32(28);
  h.BlockHeight = i32(32);
  h.NotFillBG = raw[36];
  h.CompLevel = raw[37];
  h.Unused2[0] = raw[38];
  h.Unused2[1] = raw[39];
  return h;
}

std::array<uint8_t, TQuibHeader::kSize> TQuibHeader::ToBytes() const {
  std::array<uint8_t, kSize> raw{};
  auto put = [&](size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) raw[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
  };
  put(0, Version);
  put(4, Width);
  put(8, Height);
  put(12, Bpp);
  put(16, Count);
  raw[20] = SyncPal;
  raw[21] = Reserved;
  raw[22] = CompType;
  raw[23] = Unused1;
  put(24, BGColor);
  put(28, BlockWidth);
  put(32, BlockHeight);
  raw[36] = NotFillBG;
  raw[37] = CompLevel;
  raw[38] = Unused2[0];
  raw[39] = Unused2[1];
  return raw;
}

// ---- layer ----

TQuibLayer::TQuibLayer(TQuibFrame& owner) : owner_(&owner), picture_(std::make_unique<TDIBSurface>()) {}
TQuibLayer::~TQuibLayer() = default;

void TQuibLayer::BuildMask(int32_t fallback) {
  TDIBSurface& p = *picture_;
  // A mask already present is kept unchanged; a new one starts opaque and is cleared at the
  // layer's own key, or at the frame's when the layer has none; with neither it stays opaque.
  if (p.GetMask()) return;
  p.CreateMask();
  p.SetMaskOpaque();
  int32_t key = TransColor >= 0 ? TransColor : fallback;
  if (key >= 0) ClearMaskAtKey(p, static_cast<uint32_t>(key));
}

// ---- frame ----

TQuibFrame::TQuibFrame(TQuibFrameList& owner) : owner_(&owner), picture_(std::make_unique<TDIBSurface>()) {}
TQuibFrame::~TQuibFrame() = default;

TQuibLayer* TQuibFrame::GetLayer(int32_t index) const {
  if (index < 0 || index >= LayerCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return layers_[static_cast<size_t>(index)].get();
}

TQuibLayer& TQuibFrame::AddLayer() {
  layers_.push_back(std::make_unique<TQuibLayer>(*this));
  return *layers_.back();
}

void TQuibFrame::Clear() { layers_.clear(); }

void TQuibFrame::BuildMasks(bool withLayers) {
  TDIBSurface& p = *picture_;
  if (!p.GetMask()) {
    p.CreateMask();
    p.SetMaskOpaque();
  }
  // Unlike a layer's, an existing frame mask is still cleared at the transparent colour.
  if (TransColor >= 0) ClearMaskAtKey(p, static_cast<uint32_t>(TransColor));
  if (withLayers)
    for (auto& layer : layers_) layer->BuildMask(TransColor);
}

void TQuibFrame::CopyPictureTo(TCustomDIBX& surface) {
  TDIBSurface& p = *picture_;
  int32_t w = p.GetWidth(), h = p.GetHeight();
  // The surface takes the picture's size but keeps its own depth.
  surface.SetSize(w, h, surface.GetBitCount());
  int32_t from = p.GetStoredBitCount(), to = surface.GetStoredBitCount();
  // 24- and 32-bit pictures are copied by hand into a 32-bit surface with the top byte cleared;
  // everything else is blitted through the surface's device context.
  if (!p.GetEmpty() && !surface.IsEmpty() && to == 32 && (from == 24 || from == 32)) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = p.GetScanLineReadOnly(y);
      uint8_t* d = surface.Lock(0, y);
      // A row that cannot be locked ends the copy, leaving later rows unwritten.
      if (!d) {
        surface.Unlock();
        break;
      }
      if (from == 24) {
        for (int32_t x = 0; x < w; ++x) pixel::Write32(d + 4 * x, pixel::Read24(s + 3 * x));
      } else {
        for (int32_t x = 0; x < w; ++x) pixel::Write32(d + 4 * x, pixel::Read32(s + 4 * x) & 0xFFFFFFu);
      }
      surface.Unlock();
    }
  } else if (!p.GetEmpty()) {
    TDIBXDC dc = surface.GetDC();
    if (dc && !dc->GetEmpty()) dc->BitBlt(0, 0, w, h, p, 0, 0);
    surface.ReleaseDC();
  }
  if (dynamic_cast<TDIBX*>(&surface)) surface.BeforeWrite();
  surface.RectList = RectsA;
  surface.RectListB = RectsB;
}

void TQuibFrame::CopyMaskTo(TCustomDIBX& surface) {
  TDIBSurface* mask = picture_->GetMask();
  if (!mask) return;
  int32_t w = picture_->GetWidth(), h = picture_->GetHeight();
  surface.SetSize(w, h, 8);
  // A mask smaller than the picture is not copied; the surface has still been resized.
  if (mask->GetEmpty() || surface.IsEmpty() || mask->GetWidth() < w || mask->GetHeight() < h) return;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = surface.Lock(0, y);
    if (d) std::memcpy(d, mask->GetScanLineReadOnly(y), static_cast<size_t>(w));
    surface.Unlock();
  }
}

void TQuibFrame::TrimToContent(TRect& rect) {
  TDIBSurface& p = *picture_;
  rect = p.GetBoundsRect();
  TDIBSurface temp;
  int32_t key;
  // The trim key is mask value 0 when there is a mask, otherwise the transparent colour in a
  // mask-free copy; with neither there is nothing to trim and rect stays the full bounds.
  if (TDIBSurface* mask = p.GetMask()) {
    temp.CopyFrom(*mask);
    key = 0;
  } else if (TransRGB >= 0) {
    temp.CopyFrom(p);
    temp.FreeMask();
    key = TransColor;
  } else {
    return;
  }
  TRect content;
  temp.Trim(key, content);
  if (content.Width() == p.GetWidth() && content.Height() == p.GetHeight()) return;
  rect = content;
  p.Crop(content);
  // Rectangles are cut to the content and moved into the cropped picture, e.g. content
  // (10,5)-(50,40) turns (0,0)-(20,20) into (0,0)-(10,15); rectangles outside the content are
  // dropped.
  for (TQuibRectList* list : {&RectsA, &RectsB}) {
    TQuibRectList kept;
    for (const TRect& r : *list) {
      TRect cut;
      if (!IntersectRect(cut, r, content)) continue;
      OffsetRect(cut, -content.Left, -content.Top);
      kept.push_back(cut);
    }
    *list = std::move(kept);
  }
}

// ---- frame list ----

TQuibFrameList::TQuibFrameList() = default;
TQuibFrameList::~TQuibFrameList() = default;

TQuibFrame* TQuibFrameList::GetFrame(int32_t index) const {
  if (index < 0 || index >= Count()) throw EQuibError(SQuibFrameIndex);
  return frames_[static_cast<size_t>(index)].get();
}

TQuibFrame& TQuibFrameList::AddFrame() {
  frames_.push_back(std::make_unique<TQuibFrame>(*this));
  return *frames_.back();
}

void TQuibFrameList::Clear() { frames_.clear(); }

void TQuibFrameList::BuildMasks(bool withLayers) {
  for (auto& f : frames_) f->BuildMasks(withLayers);
}

void TQuibFrameList::LoadFromStream(TStream& stream, bool firstOnly, bool keepLayers, bool postProcess) {
  int64_t start = stream.GetPosition();
  char magic[8] = {};
  size_t got = stream.Read(magic, sizeof magic);
  // The XML reader continues after the bytes just read; every other file is read again from its
  // start.
  if (got >= 5 && std::memcmp(magic, "QuibX", 5) == 0) {
    // A digit of 3 or more is a newer variant; a non-digit counts as 0.
    int32_t digit = got >= 6 && magic[5] >= '0' && magic[5] <= '9' ? magic[5] - '0' : 0;
    if (digit >= 3) throw EQuibError(SQuibUnknownFormat);
    ReadXmlImage(*this, stream, keepLayers, postProcess);
    return;
  }
  stream.SetPosition(start);
  ReadBinaryImage(stream, firstOnly, keepLayers, postProcess);
}

void TQuibFrameList::ChargePixels(int64_t bytes) {
  // Comparing with the budget left rather than adding avoids overflowing charged_; negative
  // amounts raise as well.
  if (bytes < 0 || bytes > budget_ - charged_) QuibBroken();
  charged_ += bytes;
}

void TQuibFrameList::SizePicture(TDIBSurface& picture, int32_t width, int32_t height, int32_t bitCount) {
  // The charge comes first so an oversized picture fails before anything is allocated.
  ChargePixels(DIBWidthBytes(width, bitCount) * height);
  picture.SetSize(width, height, bitCount);
}

void TQuibFrameList::ReadBinaryImage(TStream& stream, bool firstOnly, bool keepLayers, bool postProcess) {
  Clear();
  StartBudget(stream);

  char magic[7] = {};
  size_t got = stream.Read(magic, sizeof magic);
  int32_t version = 0;
  // A tag of "Quib" and three digits gives the version, e.g. "Quib104" gives 104; without the tag
  // the version is 0 and the bytes read are put back.
  if (got >= 4 && std::memcmp(magic, "Quib", 4) == 0) {
    if (got < 7) QuibBroken();
    for (int k = 4; k < 7; ++k) {
      if (magic[k] < '0' || magic[k] > '9') QuibBroken();
      version = version * 10 + (magic[k] - '0');
    }
  } else {
    stream.Seek(-static_cast<int64_t>(got), TSeekOrigin::Current);
  }
  Version = version;

  TQuibHeader header;
  int32_t count;
  // Old headers hold only a count, one skipped byte and, from 102, the background colour; the
  // version is copied into header so later checks of header.Version work for both forms.
  if (version < 103) {
    header.Version = version;
    count = ReadStreamInteger(stream);
    Skip(stream, 1);
    BGColor = version >= 102 ? ReadStreamInteger(stream) : 0;
  } else {
    int32_t length = ReadStreamInteger(stream);
    // A negative length raises here; only the first kSize bytes are parsed.
    NeedQuibBytes(stream, length);
    uint8_t raw[TQuibHeader::kSize] = {};
    int32_t take = std::min<int32_t>(length, TQuibHeader::kSize);
    stream.ReadBuffer(raw, static_cast<size_t>(take));
    // A longer header from a newer editor: the rest is not ours to read.
    Skip(stream, length - take);
    header = TQuibHeader::FromBytes(raw, static_cast<size_t>(take));
    count = header.Count;
    BGColor = header.BGColor;
  }
  NotFillBG = version >= 105 ? header.NotFillBG : 0;
  if (count < 0) QuibBroken();
  // Checked before the count is cut to one frame, so a count the stream cannot hold raises even
  // when only the first frame is wanted.
  NeedQuibBytes(stream, int64_t{count} * kFrameRecordMin);
  if (firstOnly && count >= 2) count = 1;

  for (int32_t i = 0; i < count; ++i) {
    TQuibFrame& frame = AddFrame();
    ReadBinaryFrame(frame, stream, header, keepLayers);
    FinishFrame(frame, keepLayers, postProcess);
  }
  // Layers are dropped only after every frame is read, because blocks of later frames may copy
  // from layers of earlier ones.
  if (!keepLayers)
    for (auto& f : frames_) f->Clear();
}

void TQuibFrameList::StartBudget(TStream& stream) {
  int64_t left = StreamBytesLeft(stream);
  charged_ = 0;
  const int64_t most = std::min(MaxPixelBytes, kMaxPixelBytes);
  // With a known size the budget grows with the bytes left, capped by both limits; an unknown size
  // gets the cap.
  budget_ = left < 0 ? most : std::min(most, kMinPixelBytes + left * kPixelBytesPerFileByte);
}

void TQuibFrameList::FinishFrame(TQuibFrame& frame, bool keepLayers, bool postProcess) {
  if (postProcess) PostProcessFrame(frame, keepLayers);
  frame.GetPicture().ConvertToMemoryImage();
  if (TDIBSurface* m = frame.GetPicture().GetMask()) m->ConvertToMemoryImage();
  if (keepLayers) {
    for (int32_t k = 0; k < frame.LayerCount(); ++k) {
      TDIBSurface& lp = frame.GetLayer(k)->GetPicture();
      lp.ConvertToMemoryImage();
      if (TDIBSurface* m = lp.GetMask()) m->ConvertToMemoryImage();
    }
  }
}

void TQuibFrameList::PrepareFramePicture(TQuibFrame& frame, int32_t width, int32_t height, int32_t bitCount) {
  TDIBSurface& p = frame.GetPicture();
  // The colour table is set before sizing, since the transparent colour's RGB below is read
  // through it.
  SizePicture(p, width, height, bitCount);
  // An empty picture has no pixel to carry its transparent colour.
  if (frame.TransColor >= 0 && !p.GetEmpty()) {
    // Writing the transparent colour at (0,0) and reading it back as a canvas colour gives
    // TransRGB; the fill below then overwrites that pixel.
    p.SetPixel(0, 0, static_cast<uint32_t>(frame.TransColor));
    frame.TransRGB = p.GetCanvasPixel(0, 0);
  } else {
    frame.TransRGB = -1;
  }
  uint32_t bg = static_cast<uint32_t>(BGColor);
  // The background colour holds red in its low byte, then green, then blue, e.g. 0x00FF8000 gives
  // red 0, green 0x80, blue 0xFF.
  p.FillRect(p.GetBoundsRect(), p.MakePixel(bg & 255u, (bg >> 8) & 255u, (bg >> 16) & 255u));
}

void TQuibFrameList::ReadBinaryFrame(TQuibFrame& frame, TStream& stream, const TQuibHeader& header,
                                     bool keepLayers) {
  frame.Name = ReadStreamString(stream);
  frame.TransColor = ReadStreamInteger(stream);
  frame.Delay = ReadStreamInteger(stream);
  frame.Disposal = ReadStreamByte(stream);
  Skip(stream, 4);
  int32_t layerCount = ReadCount(stream, kLayerRecordMin);
  int32_t width = ReadStreamInteger(stream);
  int32_t height = ReadStreamInteger(stream);
  int32_t bits = ReadStreamInteger(stream);
  if (width < 0 || height < 0 || !IsQuibBitCount(bits)) QuibBroken();
  TDIBSurface& p = frame.GetPicture();
  // Pictures of up to 8 bits carry 1 << bits four-byte entries, e.g. 4 bits gives 16 entries and
  // 64 bytes.
  if (bits < 9) {
    int32_t entries = 1 << bits;
    NeedQuibBytes(stream, 4 * entries);
    TColorTable table{};
    stream.ReadBuffer(table.data(), 4 * static_cast<size_t>(entries));
    p.ColorTable() = table;
  }
  PrepareFramePicture(frame, width, height, bits);
  if (bits < 9) p.UpdatePalette();

  bool firstLayer = true;
  for (int32_t i = 0; i < layerCount; ++i) {
    TQuibLayer& layer = frame.AddLayer();
    ReadBinaryLayer(layer, i, stream, header, width, height, bits, keepLayers);
    // Each layer is drawn onto the frame as soon as it is read, in stored order.
    ComposeLayer(frame, layer, i, firstLayer);
  }
  if (header.Version >= 104) {
    ReadRects(stream, frame.RectsA);
    ReadRects(stream, frame.RectsB);
  }
}

void TQuibFrameList::ReadBinaryLayer(TQuibLayer& layer, int32_t index, TStream& stream,
                                     const TQuibHeader& header, int32_t width, int32_t height,
                                     int32_t bits, bool keepLayers) {
  (void)index;
  TDIBSurface& p = layer.GetPicture();
  TDIBSurface& framePicture = layer.GetOwner().GetPicture();
  // A layer takes the frame's palette and size; its pixel data must be non-empty.
  p.ColorTable() = framePicture.ColorTable();
  SizePicture(p, width, height, bits);
  const int32_t version = header.Version;

  Skip(stream, 8);
  layer.Visible = ReadStreamByte(stream) != 0;
  layer.TransColor = ReadStreamInteger(stream);
  layer.Alpha = ReadStreamInteger(stream);
  // Before version 101 AlphaOn keeps whatever value the layer already had.
  if (version >= 101) layer.AlphaOn = ReadStreamByte(stream) != 0;
  layer.Name = ReadStreamString(stream);

  TMemoryStream data;
  int32_t size = ReadStreamInteger(stream);
  if (size <= 0) QuibBroken();
  NeedQuibBytes(stream, size);
  data.SetSize(size);
  stream.ReadBuffer(data.Memory(), static_cast<size_t>(size));
  if (version >= 103)
    ReadLayerPixels(layer, header, data, false, p);
  else
    ReadLayerRows(data, p, true);

  if (version >= 100) {
    int32_t maskSize = ReadStreamInteger(stream);
    if (maskSize < 0) QuibBroken();
    if (maskSize > 0) {
      NeedQuibBytes(stream, maskSize);
      // With alpha on, the mask alone decides transparency, so the colour key is dropped; the mask
      // is charged as an 8-bit picture before it is created.
      if (layer.AlphaOn) layer.TransColor = -1;
      ChargePixels(DIBWidthBytes(width, 8) * height);
      p.CreateMask();
      data.SetSize(maskSize);
      data.SetPosition(0);
      stream.ReadBuffer(data.Memory(), static_cast<size_t>(maskSize));
      if (version >= 103)
        ReadLayerPixels(layer, header, data, true, *p.GetMask());
      else
        ReadLayerRows(data, *p.GetMask(), true);
    }
  }
  if (keepLayers && bits < 9) {
    // The frame's palette is applied again after decoding so a kept layer shows the same colours
    // as its frame.
    p.ColorTable() = framePicture.ColorTable();
    p.UpdatePalette();
  }
}

void TQuibFrameList::ComposeLayer(TQuibFrame& frame, TQuibLayer& layer, int32_t index, bool& firstLayer) {
  // A hidden layer is not drawn and does not count as the first layer.
  if (!layer.Visible) return;
  TDIBSurface& target = frame.GetPicture();
  TDIBSurface& p = layer.GetPicture();
  bool hasMask = p.GetMask() != nullptr;
  // The first visible layer with alpha on gives the frame its mask.
  if (hasMask && firstLayer && layer.AlphaOn) target.CopyMask(*p.GetMask());
  // Masked alpha layers after the first are drawn through their mask; opaque layers, with no key
  // or the first layer when the background is not filled, are drawn straight; all others are
  // blended with their alpha and key.
  if (hasMask && layer.AlphaOn && index >= 1) {
    target.DrawWithMask(0, 0, 255, p.GetBoundsRect(), p);
  } else if ((layer.TransColor < 0 || (firstLayer && NotFillBG)) && layer.Alpha >= 255) {
    target.Draw(0, 0, p);
  } else {
    target.DrawBlend(0, 0, layer.Alpha, layer.TransColor, p.GetBoundsRect(), p);
  }
  firstLayer = false;
}

void TQuibFrameList::PostProcessFrame(TQuibFrame& frame, bool keepLayers) {
  TDIBSurface& p = frame.GetPicture();
  if (frame.TransRGB >= 0) frame.BuildMasks(keepLayers);
  // Without a target depth, palette pictures become 24-bit; the first pixel holding the
  // transparent index is found before conversion so its colour can be read afterwards, e.g. index
  // 5 at (3,0) becomes that pixel's 24-bit value.
  if (TargetDepth < 1) {
    if (p.GetBitCount() > 8) return;
    int32_t foundX = -1, foundY = -1;
    if (frame.TransColor >= 0 && !p.GetEmpty()) {
      uint32_t key = static_cast<uint32_t>(frame.TransColor);
      for (int32_t y = 0; y < p.GetHeight() && foundX < 0; ++y)
        for (int32_t x = 0; x < p.GetWidth(); ++x)
          if (PixelAt(p, x, y) == key) {
            foundX = x;
            foundY = y;
            break;
          }
    }
    if (!p.GetEmpty()) {
      ChargePixels(DIBWidthBytes(p.GetWidth(), 24) * p.GetHeight());
      p.SetBitCount(24);
    }
    if (foundX >= 0) frame.TransColor = static_cast<int32_t>(PixelAt(p, foundX, foundY));
    if (keepLayers)
      for (int32_t k = 0; k < frame.LayerCount(); ++k) {
        TDIBSurface& lp = frame.GetLayer(k)->GetPicture();
        if (lp.GetEmpty()) continue;
        ChargePixels(DIBWidthBytes(lp.GetWidth(), 24) * lp.GetHeight());
        lp.SetBitCount(24);
      }
    return;
  }
  // With a target depth, only frames with a mask or without a transparent colour are reduced, e.g.
  // a depth of 4 allows 16 colours and any depth above 8 allows 1 << 24.
  if (frame.HasMask() || frame.TransRGB < 0) {
    // No colour limit of its own: as many colours as the depth holds.
    int32_t colors = TargetDepth <= 8 ? 1 << TargetDepth : 1 << 24;
    p.ReduceColors(0, TargetDepth, colors, false);
    if (keepLayers)
      for (int32_t k = 0; k < frame.LayerCount(); ++k)
        frame.GetLayer(k)->GetPicture().ReduceColors(0, TargetDepth, colors, false);
  }
}

}  // namespace vesk
