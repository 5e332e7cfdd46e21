// Image effects of the bitmap image: box blur, grey levels and the negative,
// with progress reports throttled by time and rows.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/dib.h"
#include "platform/sysutils.h"

namespace vesk {

// Builds the effects' grey tables, reads source rows of any depth as red-green-blue ints, and
// writes the box blur, grey levels and negative with them. Blur and Greyscale follow one order: a
// second TDIB shares the old image so its pixels survive, ResizeForEffect rebuilds this object at
// the target depth, then each row is read from the copy and stored into the new block. Rows are
// reported to ProgressUpdate between ProgressStart and ProgressEnd, which throttle the OnProgress
// events by time and rows. Invert works in place.
TColorTable GreyRampColorTable(int32_t bitCount) {
  TColorTable t{};
  // Bit counts outside 1 to 8 answer an all-zero table.
  if (bitCount < 1 || bitCount > 8) return t;
  const int32_t n = bitCount, count = 1 << n;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t hi = static_cast<uint32_t>(i) << (8 - n);
    // The top bits are repeated below so the last level is white: at 4 bits, i = 15 gives 240 | 15
    // = 255 and i = 1 gives 16 | 1 = 17; at 1 bit the two levels are 0 and 128 | 64 = 192.
    const uint8_t v = static_cast<uint8_t>(hi | (hi >> n));
    t[static_cast<size_t>(i)] = RGBQuadOf(v, v, v);
  }
  return t;
}

// ---- progress ----------------------------------------------------------------

uint32_t TDIB::ProgressClockNow() { return ProgressClock ? ProgressClock() : TickCount(); }

void TDIB::FireProgress(TProgressStage stage, int32_t percent, bool redraw, const TRect& rect) {
  // The percent is clamped into 0 to 255 before narrowing, so a negative value reports 0 instead
  // of wrapping.
  if (OnProgress) OnProgress(*this, stage, static_cast<uint8_t>(std::clamp(percent, 0, 255)), redraw, rect, progressName_);
}

// Every counter is reset so an earlier effect's progress does not leak into this one; the first
// event covers the whole picture.
void TDIB::ProgressStart(const std::string& name) {
  progressName_ = name;
  progressPercent_ = 0;
  progressTick_ = ProgressClockNow();
  progressRow_ = 0;
  progressY_ = 0;
  FireProgress(psStarting, 0, false, TRect{0, 0, width_, height_});
}

void TDIB::ProgressUpdate(int32_t row) {
  // 64-bit: row x 100 passes 32 bits on tall pictures.
  const int32_t percent = height_ > 0 ? static_cast<int32_t>(int64_t{row} * 100 / height_) : 0;
  const uint32_t now = ProgressClockNow();
  // A redraw needs more than 200 ms since the last one and more than 32 rows since progressY_;
  // while nothing was redrawn yet (progressY_ 0) it is allowed only within the first third.
  // progressRow_ counts calls, not the row argument.
  const bool redraw = now - progressTick_ > 200 && int64_t{progressRow_} - progressY_ > 32 &&
                      (progressY_ != 0 || progressRow_ < height_ / 3);
  // Events fire only on a new percent or a redraw: with height 1000, rows 0 to 9 share 0 percent
  // and row 10 reports 1.
  if (percent != progressPercent_ || redraw) {
    FireProgress(psRunning, percent, redraw, TRect{0, progressY_, width_, progressRow_});
    if (redraw) {
      // The next redraw rectangle starts where this one ended.
      progressY_ = progressRow_;
      progressTick_ = now;
    }
    progressPercent_ = percent;
  }
  ++progressRow_;
}

// The last event always asks for a redraw of the rows below the last redraw.
void TDIB::ProgressEnd() { FireProgress(psEnding, 100, true, TRect{0, progressY_, width_, height_}); }

// ---- shared row access -----------------------------------------------------------

namespace {

// The colours of one source row, three ints per pixel (red, green, blue).
class TRowReader {
 public:
  explicit TRowReader(TDIB& source)
      : src_(source), bits_(source.GetBitCount()), width_(source.GetWidth()), format_(source.GetPixelFormat()) {
    // The table is copied here, so rows read later use the colours the source had when the reader
    // was made.
    if (bits_ <= 8 && source.GetImage()) table_ = source.GetImage()->ColorTable;
    // Only 32 bits in 8-8-8 take the byte path; other 32-bit masks go through UnpackRGB.
    bgr32_ = bits_ == 32 && format_ == PixelFormat888();
  }

  void Read(int32_t y, int32_t* rgb) {
    const uint8_t* p = src_.GetScanLineReadOnly(y);
    if (bgr32_ || bits_ == 24) {
      const int32_t step = bits_ / 8;
      // Blue-green-red bytes in memory become red, green, blue ints; a step of 4 skips the fourth
      // byte of a 32-bit pixel.
      for (int32_t x = 0; x < width_; ++x, rgb += 3, p += step) rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
      return;
    }
    for (int32_t x = 0; x < width_; ++x, rgb += 3) {
      uint8_t r = 0, g = 0, b = 0;
      switch (bits_) {
        case 1:
        case 4:
        case 8: {
          const RGBQUAD& q = table_[Index(p, x)];
          r = q.rgbRed, g = q.rgbGreen, b = q.rgbBlue;
          break;
        }
        case 16:
          UnpackRGB(format_, static_cast<uint32_t>(p[2 * x] | p[2 * x + 1] << 8), r, g, b);
          break;
        case 24:
          b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
          break;
        case 32: {
          uint32_t v;
          std::memcpy(&v, p + 4 * static_cast<size_t>(x), 4);
          UnpackRGB(format_, v, r, g, b);
          break;
        }
        default:
          break;
      }
      rgb[0] = r, rgb[1] = g, rgb[2] = b;
    }
  }

 private:
  size_t Index(const uint8_t* p, int32_t x) const {
    if (bits_ == 8) return p[x];
    // The high nibble holds the even column: x = 3 reads the low nibble of byte 1.
    if (bits_ == 4) return (p[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    // Most significant bit first: x = 9 reads bit 6 of byte 1.
    return (p[x >> 3] >> (7 - (x & 7))) & 1;
  }

  TDIB& src_;
  int32_t bits_, width_;
  TDIBPixelFormat format_;
  TColorTable table_{};
  bool bgr32_ = false;
};

// Stores a colour (or, below 9 bits, the grey index v) at column x of a row.
inline void StorePixel(uint8_t* row, int32_t x, int32_t bits, const TDIBPixelFormat& f, uint8_t r, uint8_t g,
                       uint8_t b, uint32_t v) {
  switch (bits) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      // Below 9 bits v is a grey level; at 1 bit a level from 128 up sets the pixel.
      row[x >> 3] = v >= 128 ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      // The top nibble of the grey level is the 4-bit index, matching the 16-level ramp: level 200
      // gives index 12.
      const uint8_t n = static_cast<uint8_t>((v >> 4) & 15);
      uint8_t& c = row[x >> 1];
      c = (x & 1) ? static_cast<uint8_t>((c & 0xF0) | n) : static_cast<uint8_t>((c & 0x0F) | n << 4);
      break;
    }
    case 8:
      row[x] = static_cast<uint8_t>(v);
      break;
    case 16: {
      const uint32_t p = PackRGB(f, r, g, b);
      row[2 * x] = static_cast<uint8_t>(p), row[2 * x + 1] = static_cast<uint8_t>(p >> 8);
      break;
    }
    case 24:
      row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
      break;
    case 32: {
      const uint32_t p = PackRGB(f, r, g, b);
      std::memcpy(row + 4 * static_cast<size_t>(x), &p, 4);
      break;
    }
    default:
      break;
  }
}

// Column sums and a running row accumulator: a constant cost per pixel
// whatever the radius. S holds the largest window sum.
template <class S>
void BlurRows(TDIB& dst, TRowReader& src, int32_t w, int32_t h, int32_t r, int32_t bits) {
  const TDIBPixelFormat f = dst.GetPixelFormat();
  // 8-8-8 at 32 bits: PackRGB's bytes written directly.
  const bool bgr32 = bits == 32 && f == PixelFormat888();
  // Per column: sums of red, green and blue and the number of rows now inside the vertical window.
  std::vector<S> col(static_cast<size_t>(w) * 4, 0);
  std::vector<int32_t> rgb(static_cast<size_t>(w) * 3);
  auto addRow = [&](int32_t y) {
    src.Read(y, rgb.data());
    S* c = col.data();
    const int32_t* p = rgb.data();
    for (int32_t x = 0; x < w; ++x, c += 4, p += 3) c[0] += p[0], c[1] += p[1], c[2] += p[2], c[3] += 1;
  };
  auto subRow = [&](int32_t y) {
    src.Read(y, rgb.data());
    S* c = col.data();
    const int32_t* p = rgb.data();
    for (int32_t x = 0; x < w; ++x, c += 4, p += 3) c[0] -= p[0], c[1] -= p[1], c[2] -= p[2], c[3] -= 1;
  };
  // The window of row 0 is rows 0 to r, clipped to the picture; the loop below therefore adds rows
  // only from y = 1 on.
  for (int32_t y = 0; y <= std::min(r, h - 1); ++y) addRow(y);
  uint8_t* top = dst.GetTopBits();
  const intptr_t next = dst.GetNextLine();
  const int32_t first = std::min(r, w - 1);
  for (int32_t y = 0; y < h; ++y) {
    // Moving down one row drops the row leaving the top of the window and adds the one entering at
    // the bottom; near the edges nothing enters or leaves, so the count shrinks instead.
    if (int64_t{y} - r - 1 >= 0) subRow(y - r - 1);
    if (int64_t{y} + r <= h - 1 && y > 0) addRow(y + r);
    S ar = 0, ag = 0, ab = 0, ac = 0;
    // The horizontal window of column 0 is columns 0 to min(r, w - 1).
    for (int32_t x = 0; x <= first; ++x) {
      const S* c = &col[static_cast<size_t>(x) * 4];
      ar += c[0], ag += c[1], ab += c[2], ac += c[3];
    }
    uint8_t* out = top + y * next;
    for (int32_t x = 0; x < w; ++x) {
      if (x > 0) {
        if (int64_t{x} - r - 1 >= 0) {
          const S* c = &col[static_cast<size_t>(x - r - 1) * 4];
          ar -= c[0], ag -= c[1], ab -= c[2], ac -= c[3];
        }
        if (int64_t{x} + r <= w - 1) {
          const S* c = &col[static_cast<size_t>(x + r) * 4];
          ar += c[0], ag += c[1], ab += c[2], ac += c[3];
        }
      }
      // Dividing by the pixel count of the clipped window keeps edge pixels true averages: with r
      // = 1 a corner averages 2 x 2 pixels, not 3 x 3.
      const uint8_t R = static_cast<uint8_t>(ar / ac), G = static_cast<uint8_t>(ag / ac),
                    B = static_cast<uint8_t>(ab / ac);
      if (bgr32) {
        uint8_t* o = out + 4 * static_cast<size_t>(x);
        o[0] = B, o[1] = G, o[2] = R, o[3] = 0;
        continue;
      }
      // Below 9 bits the grey index is the mean of the three channel means, to suit the grey ramp
      // ResizeForEffect installed.
      const uint32_t v = bits <= 8 ? static_cast<uint32_t>(((ar + ag + ab) / ac) / 3) : 0;
      StorePixel(out, x, bits, f, R, G, B, v);
    }
    dst.ProgressUpdate(y);
  }
}

// Sets the image to w x h at bits, a grey table below 9 bits.
void ResizeForEffect(TDIB& dib, int32_t w, int32_t h, int32_t bits) {
  // The grey ramp goes into the object's own table after SetSize, and UpdatePalette pushes it into
  // the new image.
  dib.SetSize(w, h, bits);
  if (bits < 9) {
    dib.ColorTable() = GreyRampColorTable(bits);
    dib.UpdatePalette();
  }
}

}  // namespace

// ---- the effects -------------------------------------------------------------------

void TDIB::Blur(int32_t bitCount, int32_t radius) {
  // A negative radius blurs by its absolute value.
  if (GetEmpty() || radius == 0) return;
  const int32_t w = width_, h = height_;
  // Beyond the picture's larger side every window is the whole picture.
  const int64_t r64 = std::min<int64_t>(std::llabs(int64_t{radius}), std::max(w, h));
  const int32_t r = static_cast<int32_t>(r64);
  ProgressStart("Blur");
  TDIB source;
  // The copy shares the old image, so its pixels survive the SetSize below that gives this object
  // a new block.
  source.Assign(this);
  ResizeForEffect(*this, w, h, bitCount);
  // Runs only when the rebuilt image has the old size.
  if (!GetEmpty() && width_ == w && height_ == h) {
    TRowReader reader(source);
    // The largest sum is one channel over the largest window.
    const int64_t most = int64_t{std::min<int64_t>(w, 2 * r64 + 1)} * std::min<int64_t>(h, 2 * r64 + 1) * 255 * 3;
    // A 1000 x 1000 picture with radius 10 gives 21 x 21 x 765 = 337,365, so 32-bit sums; a 2000 x
    // 2000 window gives 3,060,000,000 and takes 64-bit sums.
    if (most <= std::numeric_limits<int32_t>::max())
      BlurRows<int32_t>(*this, reader, w, h, r, bitCount_);
    else
      BlurRows<int64_t>(*this, reader, w, h, r, bitCount_);
  }
  ProgressEnd();
}

void TDIB::Greyscale(int32_t bitCount) {
  if (GetEmpty()) return;
  // The three weight tables are built once, on the first call.
  static const auto tables = [] {
    std::array<std::array<uint8_t, 256>, 3> t{};
    for (int32_t i = 0; i < 256; ++i) {
      // trunc(i x 0.3588), trunc(i x 0.402), trunc(i x 0.2392): exact in integers.
      t[0][static_cast<size_t>(i)] = static_cast<uint8_t>(i * 3588 / 10000);
      t[1][static_cast<size_t>(i)] = static_cast<uint8_t>(i * 402 / 1000);
      t[2][static_cast<size_t>(i)] = static_cast<uint8_t>(i * 2392 / 10000);
    }
    return t;
  }();
  const int32_t w = width_, h = height_;
  TDIB source;
  source.Assign(this);
  ResizeForEffect(*this, w, h, bitCount);
  ProgressStart("Greyscale");
  if (!GetEmpty() && width_ == w && height_ == h) {
    TRowReader reader(source);
    std::vector<int32_t> rgb(static_cast<size_t>(w) * 3);
    uint8_t* top = GetTopBits();
    const TDIBPixelFormat f = pixelFormat_;
    for (int32_t y = 0; y < h; ++y) {
      reader.Read(y, rgb.data());
      uint8_t* out = top + static_cast<intptr_t>(y) * nextLine_;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t* p = &rgb[static_cast<size_t>(x) * 3];
        // The weights add up to exactly 1, so the sum stays within a byte: white gives 91 + 102 +
        // 60 = 253.
        const uint8_t g = static_cast<uint8_t>(tables[0][static_cast<size_t>(p[0])] +
                                               tables[1][static_cast<size_t>(p[1])] +
                                               tables[2][static_cast<size_t>(p[2])]);
        // The grey level serves as the colour above 8 bits and as the index below.
        StorePixel(out, x, bitCount_, f, g, g, g, g);
      }
      ProgressUpdate(y);
    }
  }
  ProgressEnd();
}

void TDIB::Invert() {
  if (GetEmpty()) return;
  if (bitCount_ > 8) {
    uint8_t* p = GetPBits();
    // Every byte of the block is complemented, row padding and the fourth byte of 32-bit pixels
    // included.
    for (int32_t i = 0; i < size_; ++i) p[i] = static_cast<uint8_t>(~p[i]);
    Changed();
    return;
  }
  // Below 9 bits the pixels keep their indexes; all 256 table entries are inverted instead and
  // reach the image through UpdatePalette.
  TColorTable t = image_->ColorTable;
  for (RGBQUAD& q : t) {
    q.rgbRed = static_cast<uint8_t>(255 - q.rgbRed);
    q.rgbGreen = static_cast<uint8_t>(255 - q.rgbGreen);
    q.rgbBlue = static_cast<uint8_t>(255 - q.rgbBlue);
  }
  colorTable_ = t;
  UpdatePalette();
}

}  // namespace vesk
