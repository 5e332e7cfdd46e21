/*
 * Decodes the stored bytes of layer pictures and masks into bitmaps. TPixelSource yields those
 * bytes front to back, either as stored or inflated through zlib. ReadRows fills a whole picture
 * from a source. ReadLayerPixels either passes JPEG data to DecodeJpegPicture, reads plain rows,
 * or reads a table of eight bytes per block and fills each block from fresh bytes, from another
 * block of the same picture, or from a layer of a frame in the owning list. Sizes are checked
 * against the source's bound before any allocation or read, and malformed data raises EQuibError
 * through QuibBroken.
 */
#include "formats/quibblocks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/streamfields.h"
#include "base/utils.h"
#include "formats/quibjpeg.h"
#include "formats/quibs.h"
#include "imaging/dib.h"
#include "platform/streams.h"

namespace vesk {

void QuibBroken() { throw EQuibError(SQuibBroken); }

void NeedQuibBytes(TStream& stream, int64_t n) {
  // A negative count is broken in itself; a negative remaining count means the stream cannot tell
  // its size, so only a known shortfall raises.
  if (n < 0) QuibBroken();
  int64_t left = StreamBytesLeft(stream);
  if (left >= 0 && left < n) QuibBroken();
}

namespace {

// The decoded bytes of one picture or mask, read front to back: the stored
// bytes themselves or what their zlib stream inflates to. Reading past the
// end raises.
class TPixelSource {
 public:
  // When packed, one zlib stream is opened over the whole buffer; open_ records that inflateEnd is
  // owed in the destructor.
  TPixelSource(const uint8_t* data, size_t size, bool packed) : data_(data), size_(size), packed_(packed) {
    if (!packed_) return;
    if (inflateInit(&z_) != Z_OK) throw EZDecompressionError("zlib: cannot start inflating");
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    open_ = true;
  }
  ~TPixelSource() {
    if (open_) inflateEnd(&z_);
  }
  TPixelSource(const TPixelSource&) = delete;
  TPixelSource& operator=(const TPixelSource&) = delete;

  // Most bytes the source can yield.
  int64_t Bound() const {
    // For packed data the bound is the deflate ceiling plus 64 bytes of slack, e.g. 100 stored
    // bytes give 100 * 1032 + 64 = 103,264; for stored data it is what remains unread.
    return packed_ ? static_cast<int64_t>(size_) * kMaxInflateRatio + 64 : static_cast<int64_t>(size_) - static_cast<int64_t>(pos_);
  }

  void Read(uint8_t* out, size_t n) {
    if (!packed_) {
      // pos_ never exceeds size_, so the subtraction cannot wrap.
      if (n > size_ - pos_) QuibBroken();
      std::memcpy(out, data_ + pos_, n);
      pos_ += n;
      return;
    }
    z_.next_out = out;
    while (n > 0) {
      // zlib counts in uInt, so a larger request is fed out in pieces; inflate advances next_out
      // itself between pieces.
      uInt step = static_cast<uInt>(std::min<size_t>(n, std::numeric_limits<uInt>::max()));
      z_.avail_out = step;
      // Once the stream has ended, inflate is not called again; the pretended end yields zero
      // bytes, so a further read raises below.
      int rc = done_ ? Z_STREAM_END : inflate(&z_, Z_NO_FLUSH);
      size_t made = step - z_.avail_out;
      n -= made;
      if (rc == Z_STREAM_END) done_ = true;
      if (n == 0) return;
      // Bytes are still owed here: an ended stream, or a buffer error with no input left, means
      // the data ran out before n bytes.
      if (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && z_.avail_in == 0)) QuibBroken();
      if (rc != Z_OK && rc != Z_BUF_ERROR)
        throw EZDecompressionError(std::string("zlib: ") + (z_.msg ? z_.msg : "error " + std::to_string(rc)));
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool packed_;
  bool open_ = false;
  bool done_ = false;
  z_stream z_{};
};

// Rows are rounded up to whole bytes with no padding, e.g. width 5 at 4 bits gives (20 + 7) / 8 =
// 3 bytes.
int32_t RowBytesOf(int64_t width, int32_t bits) { return static_cast<int32_t>((width * bits + 7) / 8); }

// Rows of a picture by index from the top, without a uniqueness check per
// row (the picture is made unique once).
class TRows {
 public:
  explicit TRows(TDIB& picture) : top_(picture.GetTopBits()), next_(picture.GetNextLine()) {}
  uint8_t* operator[](int32_t y) const { return top_ + static_cast<ptrdiff_t>(y) * next_; }

 private:
  uint8_t* top_;
  ptrdiff_t next_;
};

void ReadRows(TPixelSource& source, TDIB& target) {
  if (target.GetEmpty()) return;
  int32_t h = target.GetHeight();
  size_t r = static_cast<size_t>(target.GetWidthBytes());
  // The whole picture is checked against the bound before the first row, so a huge picture over a
  // short stream fails without reading.
  if (static_cast<int64_t>(r) * h > source.Bound()) QuibBroken();
  TRows rows(target);
  for (int32_t y = 0; y < h; ++y) source.Read(rows[y], r);
}

int32_t LoInt(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
}

}  // namespace

void ReadLayerRows(TMemoryStream& data, TDIB& target, bool sizeTest) {
  int64_t all = target.GetEmpty() ? 0 : int64_t{target.GetWidthBytes()} * target.GetHeight();
  // Stored rows are taken as they are only when the size test is on and the data is exactly pitch
  // times height, e.g. 24 bytes for a pitch of 12 and two rows; any other length, or no size test,
  // is inflated.
  bool packed = !sizeTest || data.GetSize() != all;
  TPixelSource source(data.Memory(), static_cast<size_t>(data.GetSize()), packed);
  ReadRows(source, target);
}

void CopyBlock(TDIB& target, int32_t x, int32_t y, const TRect& srcRect, TDIB& source) {
  int32_t bits = source.GetBitCount();
  // Pictures of another size or depth (post-processing may have converted an
  // earlier frame) would be read or written past their rows.
  if (target.GetBitCount() != bits || target.GetWidth() != source.GetWidth() ||
      target.GetHeight() != source.GetHeight())
    QuibBroken();
  int32_t w = srcRect.Width(), h = srcRect.Height();
  if (w <= 0 || h <= 0) return;
  auto inside = [&](int64_t l, int64_t t) {
    return l >= 0 && t >= 0 && l + w <= source.GetWidth() && t + h <= source.GetHeight();
  };
  if (!inside(srcRect.Left, srcRect.Top) || !inside(x, y)) QuibBroken();
  // from and to are the byte offsets of the left edges; the count is clipped to what remains of a
  // row after either offset, so a copy never runs past a row.
  int64_t wb = source.GetWidthBytes();
  int64_t bytes = RowBytesOf(w, bits);
  int64_t from = int64_t{srcRect.Left} * bits / 8, to = int64_t{x} * bits / 8;
  bytes = std::min({bytes, wb - from, wb - to});
  TRows out(target);
  // Source and target are one picture here, so memmove handles rows whose ranges overlap.
  if (&target == &source) {
    for (int32_t i = 0; i < h; ++i)
      std::memmove(out[y + i] + to, out[srcRect.Top + i] + from, static_cast<size_t>(bytes));
    return;
  }
  const uint8_t* in = source.IsCompressed() ? source.GetTopBits() : source.GetTopBitsReadOnly();
  const ptrdiff_t next = source.GetNextLine();
  for (int32_t i = 0; i < h; ++i)
    std::memcpy(out[y + i] + to, in + static_cast<ptrdiff_t>(srcRect.Top + i) * next + from,
                static_cast<size_t>(bytes));
}

void ReadLayerPixels(TQuibLayer& layer, const TQuibHeader& header, TMemoryStream& data, bool maskMode,
                     TDIB& target) {
  const uint8_t comp = header.CompType;
  const uint8_t* bytes = data.Memory();
  const size_t size = static_cast<size_t>(data.GetSize());
  // Only pictures are JPEG; a mask under CompType 2 falls through and is read as a deflated
  // stream, and pixel bytes are charged to the frame list's budget.
  if (comp == 2 && !maskMode) {
    TQuibFrameList& list = layer.GetOwner().GetOwner();
    DecodeJpegPicture(bytes, size, target, [&](int64_t n) { list.ChargePixels(n); });
    return;
  }
  TPixelSource source(bytes, size, comp == 0 || comp == 2);
  const int32_t bw = header.BlockWidth, bh = header.BlockHeight;
  // Without a usable block size, and for every JPEG-mode mask, the data is plain rows.
  if (bw <= 0 || bh <= 0 || comp == 2) {
    ReadRows(source, target);
    return;
  }
  if (target.GetEmpty()) return;
  const int32_t w = target.GetWidth(), h = target.GetHeight(), bits = target.GetBitCount();
  // Blocks are counted rounding up, e.g. width 100 with block width 32 gives 4 columns, the last
  // only 4 pixels wide.
  const int64_t cols = (int64_t{w} + bw - 1) / bw, bands = (int64_t{h} + bh - 1) / bh;
  const int64_t entries = cols * bands;
  // The table is checked against the bound before it is allocated, so a huge grid over little data
  // fails early.
  if (entries * 8 > source.Bound()) QuibBroken();
  std::vector<uint8_t> table(static_cast<size_t>(entries * 8));
  source.Read(table.data(), table.size());

  const int64_t wb = target.GetWidthBytes();
  TRows rows(target);
  // A block column starts at bx times the full block's byte width; with 4 bits and block width 3
  // that is 2 bytes per column.
  const int64_t blockStride = RowBytesOf(bw, bits);
  TQuibFrameList& list = layer.GetOwner().GetOwner();
  int64_t index = 0;
  for (int64_t by = 0; by < bands; ++by) {
    const int32_t y = static_cast<int32_t>(by * bh);
    const int32_t hh = std::min(bh, h - y);
    for (int64_t bx = 0; bx < cols; ++bx, ++index) {
      const int32_t x = static_cast<int32_t>(bx * bw);
      const int32_t ww = std::min(bw, w - x);
      const int32_t a = LoInt(&table[static_cast<size_t>(index * 8)]);
      const int32_t b = LoInt(&table[static_cast<size_t>(index * 8 + 4)]);
      const TRect own = Bounds(x, y, ww, hh);
      // -1 means the block's own rows follow in the source, hh rows of rowBytes each.
      if (a == -1) {
        const int64_t rowBytes = RowBytesOf(ww, bits);
        const int64_t at = bx * blockStride;
        // Narrow blocks of 1- and 4-bit pictures can place a row past the end.
        if (at + rowBytes > wb) QuibBroken();
        for (int32_t i = 0; i < hh; ++i)
          source.Read(rows[y + i] + at, static_cast<size_t>(rowBytes));
      } else if (a == -2) {
        // b is a block index in row order, so its column is b % cols and its band b / cols; the
        // copy takes the current block's width and height, so edge blocks copy only their part.
        if (b < 0 || b >= entries) QuibBroken();
        const TRect from = Bounds(static_cast<int32_t>((b % cols) * bw), static_cast<int32_t>((b / cols) * bh), ww, hh);
        CopyBlock(target, x, y, from, target);
      } else if (a >= 0) {
        // A non-negative a names frame a and layer b; GetFrame raises on a bad frame index, and
        // the frame being read is already in the list, so its own layers can be named.
        TQuibFrame* frame = list.GetFrame(a);
        if (b < 0 || b >= frame->LayerCount()) QuibBroken();
        TQuibLayer* other = frame->GetLayer(b);
        TDIB* src = &other->GetPicture();
        if (maskMode) {
          // A mask drawn from a layer that has none would read through nothing.
          src = other->GetPicture().GetMask();
          if (!src) QuibBroken();
        }
        // The layer now being decoded can name itself; skipping leaves the block as it is.
        if (src == &target) continue;  // the block onto itself
        CopyBlock(target, x, y, own, *src);
      } else {
        QuibBroken();
      }
    }
  }
}

}  // namespace vesk
