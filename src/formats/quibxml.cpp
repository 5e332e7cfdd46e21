/*
 * Reads the XML variant of the layered images into a TQuibFrameList. The file holds a byte count,
 * that many zlib-packed bytes of XML document, then each layer's pixel and mask blocks in document
 * order. ReadXmlImage inflates and parses the document and takes the header fields from the root
 * element. It then reads each Frame element with ReadXmlFrame, which prepares the frame picture
 * and reads and composes each Layer element through ReadXmlLayer. StartBudget runs before any
 * frame, so every later size is charged against the pixel budget it sets.
 */
#include "formats/quibxml.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "base/streamfields.h"
#include "base/utils.h"
#include "formats/kwxmls.h"
#include "formats/quibblocks.h"
#include "formats/quibs.h"
#include "platform/streams.h"

namespace vesk {

const char* const SQuibNoLayers = "\x83\x8C\x83\x43\x83\x84\x81\x5B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
const char* const SQuibNoColorTable =
    "\x83\x4A\x83\x89\x81\x5B\x83\x65\x81\x5B\x83\x75\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

namespace {

// A stream's next n bytes.
void ReadBlock(TStream& stream, int32_t n, TMemoryStream& out) {
  // The count is checked against the bytes left before the buffer grows. out is reused for each
  // block; SetSize and position 0 replace what it held.
  NeedQuibBytes(stream, n);
  out.SetSize(n);
  out.SetPosition(0);
  if (n > 0) stream.ReadBuffer(out.Memory(), static_cast<size_t>(n));
}

// The packed header's text, never longer than most.
std::string InflateHeader(const uint8_t* data, size_t size, int64_t most) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EZDecompressionError("zlib: cannot start inflating");
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  std::string out;
  int rc = Z_OK;
  // The output doubles and is capped at most: steps of 4096, 4096, 8192, 16384 and so on, none
  // past most - had. If most is reached before the stream ends, the check after inflateEnd treats
  // the header as damaged rather than as a zlib error.
  while (rc != Z_STREAM_END) {
    size_t had = out.size();
    if (static_cast<int64_t>(had) >= most) break;
    size_t step = static_cast<size_t>(std::min<int64_t>(std::max<size_t>(had, 4096), most - static_cast<int64_t>(had)));
    out.resize(had + step);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + had);
    z.avail_out = static_cast<uInt>(step);
    rc = inflate(&z, Z_NO_FLUSH);
    out.resize(had + (step - z.avail_out));
    // Z_BUF_ERROR with no input left means the packed bytes ended before the zlib stream did.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    if (static_cast<int64_t>(out.size()) >= most) QuibBroken();
    throw EZDecompressionError(rc == Z_OK || rc == Z_BUF_ERROR ? "zlib: unexpected end of data"
                                                               : std::string("zlib: ") + (z.msg ? z.msg : "error"));
  }
  return out;
}

// Missing attributes take these defaults. A root without BlockWidth and BlockHeight reads as 32 by
// 32 blocks, and one without Version reads as version 200.
TQuibHeader HeaderFrom(const TKwXmlElement& root) {
  TQuibHeader h;
  h.Version = root.IntValue("Version", 200);
  h.Width = root.IntValue("Width", 100);
  h.Height = root.IntValue("Height", 100);
  h.Bpp = root.IntValue("Bpp", 8);
  h.Count = root.IntValue("Count", 0);
  h.SyncPal = root.BoolValue("SyncPal", false);
  // Outside a byte no coding is known: such data reads as stored blocks.
  int32_t comp = root.IntValue("CompType", 0);
  h.CompType = static_cast<uint8_t>(comp >= 0 && comp <= 255 ? comp : 255);
  h.CompLevel = static_cast<uint8_t>(root.IntValue("CompLevel", 0));
  h.BGColor = root.IntValue("BGColor", 0);
  h.BlockWidth = root.IntValue("BlockWidth", 32);
  h.BlockHeight = root.IntValue("BlockHeight", 32);
  h.NotFillBG = root.BoolValue("NotFillBG", true);
  return h;
}

// Six hexadecimal digits per entry, blue green red.
bool ReadColorTable(const std::string& text, int32_t entries, TColorTable& table) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  for (int32_t i = 0; i < entries; ++i) {
    uint32_t v = 0;
    for (size_t k = 0; k < 6; ++k) {
      // Entry i is text[i*6] to text[i*6+5]; the caller has checked the length. For example,
      // "0000FF" gives v = 0xFF: blue 0, green 0, red 255.
      int d = digit(text[static_cast<size_t>(i) * 6 + k]);
      if (d < 0) return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    table[static_cast<size_t>(i)] = RGBQUAD{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                            static_cast<uint8_t>(v), 0};
  }
  return true;
}

}  // namespace

void ReadXmlImage(TQuibFrameList& list, TStream& stream, bool keepLayers, bool postProcess) {
  list.Clear();
  list.StartBudget(stream);
  int32_t packed = ReadStreamInteger(stream);
  TMemoryStream data;
  ReadBlock(stream, packed, data);
  // The inflated text is capped by a ratio to its packed size as well as by kMaxQuibXmlHeader. A
  // small packed block cannot claim the full 64 MiB.
  const int64_t most = std::min(kMaxQuibXmlHeader, int64_t{packed} * kMaxInflateRatio + 64);
  std::string text = InflateHeader(data.Memory(), static_cast<size_t>(data.GetSize()), most);
  data.Clear();

  TKwXmlElement root;
  root.LoadFromText(text);
  text.clear();
  const TQuibHeader header = HeaderFrom(root);
  list.Version = header.Version;
  list.BGColor = header.BGColor;
  list.NotFillBG = header.NotFillBG;

  // Only the block coding refers back to earlier layers: without it each
  // frame's layers can go as soon as the frame is composed.
  const bool referable =
      header.Version >= 103 && header.CompType != 2 && header.BlockWidth > 0 && header.BlockHeight > 0;
  // read counts the Frame elements taken. A file that declares frames but whose first child is not
  // a Frame is damaged. A shorter run of Frame elements just ends the list early.
  int32_t read = 0;
  for (int32_t i = 0; i < header.Count; ++i) {
    const TKwXmlElement* element = root.Child(i);
    if (!element || !element->NameIs("Frame")) break;
    TQuibFrame& frame = list.AddFrame();
    ReadXmlFrame(frame, *element, stream, header);
    list.FinishFrame(frame, keepLayers, postProcess);
    // Without keepLayers, a frame's layers are freed at once unless block coding may refer back to
    // them. Those layers are freed after the last frame.
    if (!keepLayers && !referable) frame.Clear();
    ++read;
  }
  if (header.Count >= 1 && read == 0) QuibBroken();
  if (!keepLayers)
    for (int32_t i = 0; i < list.Count(); ++i) list.GetFrame(i)->Clear();
}

void ReadXmlFrame(TQuibFrame& frame, const TKwXmlElement& element, TStream& stream, const TQuibHeader& header) {
  frame.Name = element.StrValue("Name", "");
  frame.TransColor = element.IntValue("TransColor", -1);
  frame.Delay = element.IntValue("Delay", 0);
  frame.Disposal = static_cast<uint8_t>(element.IntValue("Disposal", 0));
  const TKwXmlElement* layers = element.ChildByName("Layers");
  if (!layers) throw EQuibError(SQuibNoLayers);
  const int32_t count = layers->IntValue("Count", 0);
  const int32_t width = layers->IntValue("Width", 100);
  const int32_t height = layers->IntValue("Height", 100);
  const int32_t bits = layers->IntValue("Bpp", 8);
  // A count of 0 gives a frame holding only its prepared background.
  if (count < 0 || width < 0 || height < 0 || !IsQuibBitCount(bits)) QuibBroken();
  // Each layer holds at least its two byte counts.
  NeedQuibBytes(stream, int64_t{count} * 8);

  TQuibFrameList& list = frame.GetOwner();
  TDIBSurface& p = frame.GetPicture();
  // Depths up to 8 take a colour table from the RGB child, with 1 << bits entries (at 8 bits, 256
  // entries and 1536 hex digits). Too few characters raise SQuibNoColorTable; a bad digit is
  // damage.
  if (bits < 9) {
    const int32_t entries = 1 << bits;
    std::string rgb = layers->ChildText("RGB", "");
    if (rgb.size() < static_cast<size_t>(entries) * 6) throw EQuibError(SQuibNoColorTable);
    TColorTable table{};
    if (!ReadColorTable(rgb, entries, table)) QuibBroken();
    p.ColorTable() = table;
  }
  // Made a memory image while empty, the picture is not copied once more
  // when the frame is finished.
  p.ConvertToMemoryImage();
  list.PrepareFramePicture(frame, width, height, bits);
  if (bits < 9) p.UpdatePalette();

  // Layer elements must follow one another from the first child named Layer. A gap, or a run
  // shorter than count, is damage.
  const int32_t first = layers->IndexOfChild("Layer");
  bool firstLayer = true;
  for (int32_t i = 0; i < count; ++i) {
    const TKwXmlElement* le = first < 0 ? nullptr : layers->Child(first + i);
    if (!le || !le->NameIs("Layer")) QuibBroken();
    TQuibLayer& layer = frame.AddLayer();
    ReadXmlLayer(layer, *le, stream, header);
    list.ComposeLayer(frame, layer, i, firstLayer);
  }
}

void ReadXmlLayer(TQuibLayer& layer, const TKwXmlElement& element, TStream& stream, const TQuibHeader& header) {
  layer.Visible = element.BoolValue("Visible", true);
  layer.TransColor = element.IntValue("TransColor", -1);
  layer.Alpha = element.IntValue("Alpha", 255);
  layer.AlphaOn = element.BoolValue("AlphaOn", false);
  layer.Name = element.StrValue("Name", "");

  TQuibFrame& frame = layer.GetOwner();
  TQuibFrameList& list = frame.GetOwner();
  TDIBSurface& framePicture = frame.GetPicture();
  TDIBSurface& p = layer.GetPicture();
  const int32_t width = framePicture.GetWidth(), height = framePicture.GetHeight();
  p.ColorTable() = framePicture.ColorTable();
  // A JPEG picture brings its own size.
  if (header.Version < 103 || header.CompType != 2) list.SizePicture(p, width, height, framePicture.GetBitCount());

  TMemoryStream data;
  // Picture block: its byte count, then its bytes. From version 103, ReadLayerPixels decodes it by
  // the header's coding; older files hold plain rows.
  ReadBlock(stream, ReadStreamInteger(stream), data);
  if (header.Version >= 103)
    ReadLayerPixels(layer, header, data, false, p);
  else
    ReadLayerRows(data, p, true);

  if (header.Version >= 100) {
    const int32_t maskSize = ReadStreamInteger(stream);
    if (maskSize < 0) QuibBroken();
    if (maskSize > 0) {
      ReadBlock(stream, maskSize, data);
      // The mask is the layer picture's size (a JPEG picture brings its own).
      list.ChargePixels(DIBWidthBytes(p.GetWidth(), 8) * p.GetHeight());
      p.CreateMask();
      if (header.Version >= 103)
        ReadLayerPixels(layer, header, data, true, *p.GetMask());
      else
        ReadLayerRows(data, *p.GetMask(), true);
    }
  }
  // The frame's table is set again after the pixel and mask reads, so the layer ends with the
  // frame's colours whatever those reads left.
  p.ColorTable() = framePicture.ColorTable();
}

}  // namespace vesk
