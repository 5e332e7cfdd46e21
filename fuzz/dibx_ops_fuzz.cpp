// Random sequences of fills and blits with random rectangles, flips,
// alphas and keys on small drawing surfaces of every depth.
#include <array>
#include <cstddef>
#include <cstdint>

#include "imaging/dibsfc.h"
#include "imaging/dibx.h"

namespace {

// Reads the fuzz bytes front to back as typed values. Past the end every read yields 0, so an
// operation that runs out of input still gets a full set of zero-valued operands.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  int32_t Small() { return static_cast<int8_t>(Byte()); }  // -128..127
  // Big-endian: the first byte read is the most significant, so bytes 01 00 00 FF give 0x010000FF.
  // Missing bytes count as 0.
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }
  // Mostly small values, sometimes extreme ones.
  int32_t Coord() { return Byte() < 240 ? Small() : Int(); }
  bool Bool() { return Byte() & 1; }
  // The four Coord calls sit in a braced initializer, so they run in order (left, top, right,
  // bottom). Rectangles may come out inverted, empty or huge.
  vesk::TRect Rect() { return vesk::TRect{Coord(), Coord(), Coord(), Coord()}; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The opening sizes use only the first five entries (% 5). The 4- and 1-bit depths are reached
// only through the % 7 picks in cases 0, 1 and 84.
const int32_t kDepths[] = {8, 15, 16, 24, 32, 4, 1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk;
  Input in(data, size);
  TDIBX s[3];
  // Each side is 0..16, so surfaces with no width or no height occur from the start.
  for (TDIBX& x : s) x.SetSize(in.Byte() % 17, in.Byte() % 17, kDepths[in.Byte() % 5]);
  // Keeps the third surface's size but makes it 8 bits, whatever its depth byte said.
  s[2].SetSize(s[2].GetWidth(), s[2].GetHeight(), 8);
  std::array<int32_t, 256> colors{};
  // At most 64 operations. Every operand is read before the switch, even ones the chosen case
  // ignores, so each step eats a similar slice of input.
  for (int steps = 0; steps < 64 && in.More(); ++steps) {
    uint8_t op = in.Byte();
    // d, src and mask are picked independently from the same three surfaces, so a surface can be
    // drawn onto itself or used as its own mask.
    TCustomDIBX& d = s[in.Byte() % 3];
    TCustomDIBX* src = &s[in.Byte() % 3];
    TCustomDIBX* mask = &s[in.Byte() % 3];
    TRect r = in.Rect();
    int32_t x = in.Coord(), y = in.Coord();
    bool k = in.Bool(), fx = in.Bool(), fy = in.Bool();
    // The first byte only chooses the form: usually a fresh byte 0..255, otherwise any 32-bit
    // value.
    int32_t a = in.Byte() < 250 ? in.Byte() : in.Int();
    int32_t v = in.Int();
    // UseMMX is global and can change between one operation and the next.
    UseMMX = in.Bool();
    switch (op % 26) {
      case 0: d.SetSize(in.Byte() % 20, in.Byte() % 20, kDepths[in.Byte() % 7]); break;
      case 1: d.SetBitCount(kDepths[in.Byte() % 7]); break;
      case 2: d.SetClipRect(r); break;
      case 3: d.UnionClipRect(r); break;
      case 4: d.ClearClipRect(); break;
      case 5: d.ColorKey = in.Byte() < 128 ? -1 : v; break;
      case 6: d.Clear(v); break;
      case 7: d.FillRect(r, v); break;
      case 8: d.FillRectAlpha(r, v, a); break;
      case 9: d.FillRectAdd(r, v); break;
      case 10: d.FillRectSub(r, v); break;
      case 11: d.FrameRect(r, in.Coord(), v); break;
      case 12: d.FrameRectAlpha(r, in.Coord(), v, a); break;
      case 13: d.FrameRectAdd(r, in.Coord(), v); break;
      case 14: d.CopyFrom(src); break;
      case 15: d.Draw(x, y, src, r, k, fx, fy); break;
      case 16: d.DrawMask(x, y, src, r, fx, fy, mask); break;
      case 17: d.DrawAlpha(x, y, src, r, k, fx, fy, a); break;
      case 18: d.DrawAlphaMask(x, y, src, r, fx, fy, mask, a); break;
      case 19: d.DrawAdd(x, y, src, r, k, fx, fy, a); break;
      case 20: d.DrawAddMask(x, y, src, r, fx, fy, mask, a); break;
      case 21: d.FillThroughMask(x, y, mask, r, fx, fy, v, a); break;
      case 22: d.ReleaseImage(); break;
      case 23: d.SetPaletteRange(nullptr, x, y); break;
      case 24: {
        TDIBSurface* ds = d.GetSurfaceImage();
        TDIBSurface* ss = src->GetSurfaceImage();
        // Either surface may lack a surface image, for example after ReleaseImage in case 22; the
        // step then does nothing.
        if (!ds || !ss) break;
        switch (in.Byte() % 6) {
          case 0: ds->DrawRect(x, y, r, *ss); break;
          case 1: ds->DrawTransparent(x, y, v, r, *ss); break;
          case 2: ds->DrawBlend(x, y, a, v, r, *ss); break;
          case 3:
            if (k) ss->CreateMask();
            ds->DrawWithMask(x, y, a, r, *ss);
            break;
          // Passes -1 when the byte is below 128, otherwise the low byte of v.
          case 4: ds->DrawConverted(x, y, in.Byte() < 128 ? -1 : (v & 0xFF), *ss); break;
          case 5: ds->FillRect(r, static_cast<uint32_t>(v)); break;
        }
        break;
      }
      case 25: {
        TDIBSurface* ds = d.GetSurfaceImage();
        if (!ds) break;
        TRect out;
        switch (in.Byte() % 5) {
          case 0: ds->Crop(r); break;
          case 1: ds->Trim(v, out); break;
          case 2: ds->FlipHorizontal(); break;
          case 3: ds->FlipVertical(); break;
          case 4: ds->CountColors(); break;
        }
        // The surface's size follows its image again.
        d.SetSize(ds->GetWidth(), ds->GetHeight(), d.GetBitCount());
        break;
      }
    }
    (void)colors;
  }
  return 0;
}
