/*
 * Animates fire on an 8-bit work surface. Tick rebuilds the surface, its noise and its index
 * tables while the state is 0, which happens after creation or a size change. After that, every 40
 * ms of accumulated tick time runs BurnStep. BurnStep refills the bottom rows with the feed index.
 * For each inner pixel it sums the four neighbours, subtracts noise, and maps the result through
 * the heat and floor tables into the row above. Power chooses the heat table's divisor. Draw adds
 * the surface to the canvas through a fixed fire palette, in 32-bit or 5-6-5 form, stretched when
 * zoomed.
 */
#include "items/fire.h"

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/header.h"
#include "base/random.h"
#include "base/streamfields.h"
#include "imaging/dibx.h"
#include "scene/itemfactory.h"
#include "scene/scenemath.h"

namespace vesk {

namespace {


// One fire colour per work-surface index as 0x00RRGGBB; 32-bit canvases use it directly.
constexpr int32_t kPalette32[256] = {
    0x000000, 0x030100, 0x060200, 0x090300, 0x0C0400, 0x0F0600, 0x130700, 0x160800, 0x190900, 0x1C0A00, 0x1F0C00, 0x230D01, 0x260E01, 0x290F01, 0x2C1101, 0x2F1201,
    0x331301, 0x361401, 0x391501, 0x3C1701, 0x3F1801, 0x421901, 0x461A02, 0x491C02, 0x4C1D02, 0x4F1E02, 0x521F02, 0x562002, 0x592202, 0x5C2302, 0x5F2402, 0x622502,
    0x662703, 0x672703, 0x682803, 0x6A2903, 0x6B2903, 0x6C2A03, 0x6E2B03, 0x6F2C03, 0x712C03, 0x722D03, 0x732E03, 0x752E03, 0x762F03, 0x783003, 0x793103, 0x7A3103,
    0x7C3203, 0x7D3303, 0x7E3403, 0x803403, 0x813504, 0x833604, 0x843604, 0x853704, 0x873804, 0x883904, 0x8A3904, 0x8B3A04, 0x8C3B04, 0x8E3C04, 0x8F3C04, 0x913D04,
    0x923E04, 0x933E04, 0x953F04, 0x964004, 0x974104, 0x994104, 0x9A4204, 0x9C4304, 0x9D4405, 0x9E4405, 0xA04505, 0xA14605, 0xA34605, 0xA44705, 0xA54805, 0xA74905,
    0xA84905, 0xA94A05, 0xAB4B05, 0xAC4B05, 0xAE4C05, 0xAF4D05, 0xB04E05, 0xB24E05, 0xB34F05, 0xB55005, 0xB65105, 0xB75105, 0xB95206, 0xBA5306, 0xBC5306, 0xBD5406,
    0xBE5506, 0xC05606, 0xC15606, 0xC25706, 0xC45806, 0xC55906, 0xC75906, 0xC85A06, 0xC95B06, 0xCB5B06, 0xCC5C06, 0xCE5D06, 0xCF5E06, 0xD05E06, 0xD25F06, 0xD36006,
    0xD56107, 0xD66207, 0xD66307, 0xD76507, 0xD76607, 0xD86707, 0xD96808, 0xD96A08, 0xDA6B08, 0xDA6C08, 0xDB6D08, 0xDC6E08, 0xDC7008, 0xDD7108, 0xDD7208, 0xDE7308,
    0xDF7509, 0xDF7609, 0xE07709, 0xE07809, 0xE17A09, 0xE27B09, 0xE27C09, 0xE37D09, 0xE47F0A, 0xE4800A, 0xE5810A, 0xE5820A, 0xE6840A, 0xE7850A, 0xE7860A, 0xE8870A,
    0xE9890B, 0xE98A0B, 0xEA8B0B, 0xEA8C0B, 0xEB8E0B, 0xEC8F0B, 0xEC900B, 0xED910B, 0xEE930C, 0xEE940C, 0xEF950C, 0xEF960C, 0xF0980C, 0xF1990C, 0xF19A0C, 0xF29B0C,
    0xF39D0D, 0xF39E0E, 0xF39F0F, 0xF4A010, 0xF4A112, 0xF4A213, 0xF5A314, 0xF5A416, 0xF6A517, 0xF6A618, 0xF6A71A, 0xF7A91B, 0xF7AA1C, 0xF7AB1E, 0xF8AC1F, 0xF8AD20,
    0xF9AE22, 0xF9AF23, 0xF9B024, 0xFAB125, 0xFAB227, 0xFAB328, 0xFBB529, 0xFBB62B, 0xFCB72C, 0xFCB82D, 0xFCB92F, 0xFDBA30, 0xFDBB31, 0xFDBC33, 0xFEBD34, 0xFEBE35,
    0xFFC037, 0xFFC038, 0xFFC13A, 0xFFC13C, 0xFFC23E, 0xFFC340, 0xFFC342, 0xFFC444, 0xFFC446, 0xFFC548, 0xFFC64A, 0xFFC64B, 0xFFC74D, 0xFFC74F, 0xFFC851, 0xFFC953,
    0xFFC955, 0xFFCA57, 0xFFCA59, 0xFFCB5B, 0xFFCC5D, 0xFFCC5F, 0xFFCD60, 0xFFCD62, 0xFFCE64, 0xFFCF66, 0xFFCF68, 0xFFD06A, 0xFFD06C, 0xFFD16E, 0xFFD270, 0xFFD272,
    0xFFD373, 0xFFD375, 0xFFD477, 0xFFD579, 0xFFD57B, 0xFFD67D, 0xFFD67F, 0xFFD781, 0xFFD883, 0xFFD885, 0xFFD987, 0xFFD988, 0xFFDA8A, 0xFFDB8C, 0xFFDB8E, 0xFFDC90,
    0xFFDC92, 0xFFDD94, 0xFFDE96, 0xFFDE98, 0xFFDF9A, 0xFFDF9B, 0xFFE09D, 0xFFE19F, 0xFFE1A1, 0xFFE2A3, 0xFFE2A5, 0xFFE3A7, 0xFFE4A9, 0xFFE4AB, 0xFFE5AD, 0xFFE6AF,
};

// Packs each colour into 5-6-5 at compile time: the top 5 bits of red go to bit 11, the top 6 of
// green to bit 5, and the top 5 of blue to bit 0, so 0xFFFFFF becomes 0xFFFF.
constexpr std::array<int32_t, 256> MakePalette16() {
  std::array<int32_t, 256> out{};
  for (size_t i = 0; i < 256; ++i) {
    const int32_t c = kPalette32[i];
    out[i] = (((c >> 16) & 0xFF) >> 3) << 11 | (((c >> 8) & 0xFF) >> 2) << 5 | ((c & 0xFF) >> 3);
  }
  return out;
}
constexpr std::array<int32_t, 256> kPalette16 = MakePalette16();

// Width or height of the drawn fire: the surface size times the zoom,
// rounded, at least 1.
int32_t ZoomedSize(int32_t size, long double zoom) {
  // Size 100 at zoom 0.004 gives 0.4, which rounds to 0 and is raised to 1.
  return std::max(1, scenemath::RoundSat(static_cast<long double>(size) * zoom));
}

}  // namespace

std::span<const int32_t, 256> FirePalette32() { return std::span<const int32_t, 256>(kPalette32, 256); }
std::span<const int32_t, 256> FirePalette16() { return std::span<const int32_t, 256>(kPalette16.data(), 256); }

TVeskFire::TVeskFire() = default;

// The area is invalidated while the item still has its size, before the surface goes.
TVeskFire::~TVeskFire() {
  Invalidate();
  work_.reset();
}

void TVeskFire::Create(TVeskObject* owner) {
  TVeskControl::Create(owner);
  // The heat table is built for divisor 4.5, not the divisor power 1 would give. SetPower(1)
  // returns early, so 4.5 stays until another power is set.
  power_ = 1;
  work_ = std::make_unique<TDIBX>();
  // A placeholder 8x8 8-bit surface; the first tick's BuildWorkState sizes it to the stored
  // surface size.
  work_->SetSize(8, 8, 8);
  work_->ColorKey = kColdIndex;
  FillFloorMap();
  BuildHeatTable(4.5);
  // State 0 makes the next Tick build the work state.
  state_ = 0;
}

uint8_t TVeskFire::GetCompoType() { return kind::Fire; }

bool TVeskFire::GetPlaying() { return !GetPaused() && !GetSuspended(); }

void TVeskFire::UpdateWidth() { Width = ZoomedSize(surfaceWidth_, zoomX_); }
void TVeskFire::UpdateHeight() { Height = ZoomedSize(surfaceHeight_, zoomY_); }

void TVeskFire::SetOrigWidth(int32_t v) {
  if (v == surfaceWidth_) return;
  // The old area is invalidated, the width recomputed, and the new area invalidated. State 0 then
  // makes the next tick rebuild the surface at the new size.
  surfaceWidth_ = v;
  Invalidate();
  UpdateWidth();
  Invalidate();
  state_ = 0;
}

void TVeskFire::SetOrigHeight(int32_t v) {
  if (v == surfaceHeight_) return;
  surfaceHeight_ = v;
  Invalidate();
  UpdateHeight();
  Invalidate();
  state_ = 0;
}

// Zoom as truncated 256ths: 1.5 gives 384, and 0.999 gives 255.
int32_t TVeskFire::GetZoomX() { return scenemath::TruncSat(zoomX_ * 256.0L); }
int32_t TVeskFire::GetZoomY() { return scenemath::TruncSat(zoomY_ * 256.0L); }
void TVeskFire::SetZoomX(int32_t v) { SetFloatZoomX(static_cast<long double>(v) / 256.0L); }
void TVeskFire::SetZoomY(int32_t v) { SetFloatZoomY(static_cast<long double>(v) / 256.0L); }

void TVeskFire::SetFloatZoomX(long double v) {
  // The old area is invalidated before the zoom changes the size.
  if (v == zoomX_) return;
  Invalidate();
  zoomX_ = v;
  UpdateWidth();
  Invalidate();
}

void TVeskFire::SetFloatZoomY(long double v) {
  if (v == zoomY_) return;
  Invalidate();
  zoomY_ = v;
  UpdateHeight();
  Invalidate();
}

void TVeskFire::SetPower(int32_t p) {
  if (p == power_) return;
  power_ = std::clamp(p, 0, 255);
  // Power 0 gives divisor 5.5, power 128 gives 4.2175, and power 255 gives about 2.945. A higher
  // power means a smaller divisor, and so hotter results.
  BuildHeatTable((128.0 - power_) / 128.0 * 1.2825 + 4.2175);
}

void TVeskFire::BuildHeatTable(double divisor) {
  // NaN also fails the test, so NaN and anything not above zero become 0.0001.
  if (!(divisor > 0.0)) divisor = 0.0001;
  divisor_ = divisor;
  for (int32_t i = 0; i < 1024; ++i) {
    // t falls from 1 at i = 0 to 0 at i = 1023, so the t³ term changes the divisor mostly for low
    // sums. With divisor 4.5, i = 1023 gives 227 and i = 512 gives 512 / 4.4938, about 114.
    const double t = static_cast<double>(1023 - i) / 1023.0;
    const double v = std::nearbyint(static_cast<double>(i) / (divisor - 0.05 * t * t * t));
    // Divisors below 0.05 turn the cooling negative; no power gives one.
    heat_[static_cast<size_t>(i)] = static_cast<uint8_t>(v > 254.0 ? 254.0 : v < 0.0 ? 0.0 : v);
  }
  // The burn table is rebuilt at the next step.
  burnStale_ = true;
}

void TVeskFire::FillFloorMap() {
  // Heat h is looked up at floor_[h + 8]. Heats below the cold index map to it, and the others map
  // to themselves. The first 8 entries cover heat minus noise down to -8.
  for (size_t i = 0; i < 256; ++i) floor_[i + 8] = static_cast<uint8_t>(std::max<size_t>(i, kColdIndex));
  for (size_t i = 0; i < 8; ++i) floor_[i] = kColdIndex;
  burnStale_ = true;
}

void TVeskFire::BuildWorkState() {
  // The surface is reallocated only when its size differs.
  if (work_->GetWidth() != surfaceWidth_ || work_->GetHeight() != surfaceHeight_)
    work_->SetSize(surfaceWidth_, surfaceHeight_, 8);
  noiseColumn_ = 0;
  noiseRow_ = 0;
  const int32_t w = work_->GetWidth(), h = work_->GetHeight();
  // One noise byte per pixel from Random(9); it stays fixed until the next rebuild.
  noise_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (uint8_t& n : noise_) n = static_cast<uint8_t>(Random(9));
  // Both index arrays hold i % size over twice the size. noiseRow_ + y and noiseColumn_ + x stay
  // below twice the size, so lookups need no wrap check. The values are stored as bytes.
  rowIndex_.resize(2 * static_cast<size_t>(h));
  for (size_t i = 0; i < rowIndex_.size(); ++i) rowIndex_[i] = static_cast<uint8_t>(i % static_cast<size_t>(h));
  columnIndex_.resize(2 * static_cast<size_t>(w));
  for (size_t i = 0; i < columnIndex_.size(); ++i)
    columnIndex_[i] = static_cast<uint8_t>(i % static_cast<size_t>(w));
  FillFloorMap();
  // The whole surface starts at the cold index.
  work_->FillRect(work_->GetBoundsRect(), kColdIndex);
  state_ = 1;
}

void TVeskFire::BurnStep() {
  if (columnIndex_.empty() || rowIndex_.empty()) return;
  const int32_t w = work_->GetWidth(), h = work_->GetHeight();
  // The index arrays were made for this surface: a size change waits in
  // state 0 until the next tick rebuilds them.
  if (columnIndex_.size() != 2 * static_cast<size_t>(w) || rowIndex_.size() != 2 * static_cast<size_t>(h)) return;
  // The noise row moves one row each step and wraps. The column moves only when the new row is a
  // multiple of 8, shifting the noise pattern sideways.
  noiseRow_ = rowIndex_[static_cast<size_t>(noiseRow_) + 1];
  noiseColumn_ = noiseRow_ % 8 == 0 ? columnIndex_[static_cast<size_t>(noiseColumn_) + 1]
                                    : columnIndex_[static_cast<size_t>(noiseColumn_)];
  // The bottom four rows are refilled with the feed index each step, as the fire's source.
  work_->FillRect(TRect{0, h - 4, w, h}, kFeedIndex);
  uint8_t* base = work_->Lock(0, 0);
  struct Unlock {
    TDIBX* s;
    ~Unlock() { s->Unlock(); }
  } unlock{work_.get()};
  // With fewer than 3 rows there is no inner row to burn.
  if (!base || h - 2 < 1) return;
  const intptr_t pitch = work_->GetPitch();
  if (burnStale_) {
    // One entry for each sum 0..1023 and each low nibble 0..15. Four bytes sum to at most 1020,
    // and the index sum << 4 | noise keeps the noise in those 4 bits.
    burn_.resize(size_t{1024} << 4);
    for (size_t sum = 0; sum < 1024; ++sum)
      for (size_t n = 0; n < 16; ++n)
        burn_[sum << 4 | n] = floor_[static_cast<size_t>(std::max<int32_t>(heat_[sum] + 8 - static_cast<int32_t>(n), 0))];
    burnStale_ = false;
  }
  const uint8_t* burn = burn_.data();
  // The noise columns of this step run in stretches: from noise column +
  // x they count up until they wrap (at the width, or at 256).
  struct Stretch {
    int32_t x0, x1;
    size_t column;
  };
  std::vector<Stretch> stretches;
  const uint8_t* columns = columnIndex_.data() + noiseColumn_;
  // Example: w = 10 and noiseColumn_ = 6 give columns[x] = (6 + x) % 10. Inner x 1..3 read columns
  // 7..9, then x 4..8 read 0..4, making the stretches [1,4) from column 7 and [4,9) from column 0.
  for (int32_t x = 1; x <= w - 2;) {
    int32_t end = x + 1;
    while (end <= w - 2 && columns[end] == columns[end - 1] + 1) ++end;
    stretches.push_back(Stretch{x, end, columns[x]});
    x = end;
  }
  // up, row and down are rows y - 1, y and y + 1. Each result is written into row y - 1, so heat
  // climbs one row per step.
  uint8_t* up = base;
  uint8_t* row = base + pitch;
  uint8_t* down = row + pitch;
  for (int32_t y = 1; y <= h - 2; ++y) {
    const uint8_t* noiseRow = noise_.data() + static_cast<size_t>(rowIndex_[static_cast<size_t>(noiseRow_ + y)]) *
                                                  static_cast<size_t>(w);
    for (const Stretch& st : stretches) {
      // The pointer is offset so that noise[x] reads noise column st.column + (x - st.x0).
      const uint8_t* noise = noiseRow + st.column - static_cast<size_t>(st.x0);
      int32_t x = st.x0;
#ifdef __SSE2__
      // Sixteen table indexes at a time; the lookups stay scalar. Row y - 1
      // is read at x before x is written, so the order is the scalar one's.
      alignas(16) uint16_t index[16];
      const __m128i zero = _mm_setzero_si128();
      // Four byte sums fit 16-bit lanes. Shifting left 4 and or-ing the noise gives the same index
      // as the scalar loop.
      for (; x + 16 <= st.x1; x += 16) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + x));
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + x));
        const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero)),
                                         _mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(d, zero)));
        const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero)),
                                         _mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(d, zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        _mm_or_si128(_mm_slli_epi16(lo, 4), _mm_unpacklo_epi8(n, zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(index + 8),
                        _mm_or_si128(_mm_slli_epi16(hi, 4), _mm_unpackhi_epi8(n, zero)));
        for (int i = 0; i < 16; ++i) up[x + i] = burn[index[i]];
      }
#endif
      // Finishes the stretch's leftover columns, or all of them without SSE2.
      for (; x < st.x1; ++x) {
        // Four neighbours of 254 sum to 1016; with noise 3 the entry read is 1016 << 4 | 3.
        const uint32_t sum = uint32_t{row[x - 1]} + row[x + 1] + up[x] + down[x];
        up[x] = burn[sum << 4 | noise[x]];
      }
    }
    // The three row pointers move down one row; row h - 1 is only ever read.
    up = row;
    row = down;
    down += pitch;
  }
}

bool TVeskFire::Tick() {
  const bool result = TVeskControl::Tick();
  if (state_ == 0) {
    // A rebuild takes the whole tick; burning starts on the next one.
    BuildWorkState();
  } else if (!GetSuspended()) {
    timeAccumulator_ += kTickTime;
    if (timeAccumulator_ >= kStepTime) {
      // The remainder is kept, so steps average one per 40 ms, with at most one step per tick.
      timeAccumulator_ %= kStepTime;
      BurnStep();
      Invalidate();
    }
  }
  return result;
}

void TVeskFire::Draw() {
  if (!GetVisible()) return;
  TCustomDIBX* canvas = GetCanvas();
  if (!canvas) return;
  // Only 32-bit and 15- or 16-bit canvases get the fire; on others only the base Draw runs.
  const int32_t bits = canvas->GetStoredBitCount();
  const bool wide = bits == 32;
  if (wide || bits == 15 || bits == 16) {
    const std::span<const int32_t, 256> palette = wide ? FirePalette32() : FirePalette16();
    // The lowest index passed is one above the cold index and colour key.
    constexpr int32_t kMinIndex = kColdIndex + 1;
    // At zoom 1 the surface is drawn at the screen position; otherwise it is stretched into the
    // item's absolute rectangle.
    if (zoomX_ == 1.0L && zoomY_ == 1.0L)
      canvas->DrawPaletteAdd(GetScreenLeft(), GetScreenTop(), work_.get(), work_->GetBoundsRect(), kMinIndex, false,
                             false, 255, palette);
    else
      canvas->StretchDrawPaletteAdd(GetAbsoluteRect(), work_.get(), work_->GetBoundsRect(), kMinIndex, false, false,
                                    255, palette);
  }
  TVeskControl::Draw();
}

void TVeskFire::SaveToStream(TStream& stream) {
  TVeskControl::SaveToStream(stream);
  // The field order must match LoadFromStream.
  WriteStreamInteger(stream, power_);
  WriteStreamInteger(stream, surfaceWidth_);
  WriteStreamInteger(stream, surfaceHeight_);
  WriteStreamExtended(stream, zoomX_);
  WriteStreamString(stream, onIdle_);
  WriteStreamByte(stream, paused_ ? 1 : 0);
  WriteStreamExtended(stream, zoomY_);
}

void TVeskFire::LoadFromStream(TStream& stream, int32_t version) {
  TVeskControl::LoadFromStream(stream, version);
  // SetPower clamps the power and rebuilds the heat table for it.
  SetPower(ReadStreamInteger(stream));
  surfaceWidth_ = ReadStreamInteger(stream);
  surfaceHeight_ = ReadStreamInteger(stream);
  // From version 143 the zooms are extended floats; older streams hold integer 256ths, which
  // SetZoomX converts.
  if (version >= 143)
    SetFloatZoomX(ReadStreamExtended(stream));
  else
    SetZoomX(ReadStreamInteger(stream));
  // Streams older than version 104 end after zoom X, so the idle label, the paused flag and zoom Y
  // keep their current values.
  if (version < 104) return;
  onIdle_ = ReadStreamString(stream);
  paused_ = ReadStreamByte(stream) != 0;
  if (version >= 143)
    SetFloatZoomY(ReadStreamExtended(stream));
  else
    SetZoomY(ReadStreamInteger(stream));
}

void RegisterFireItem() {
  // The factory creates the fire in the given scene with NewSceneItem.
  RegisterItemKind(kind::Fire, [](TVeskObject* scene) -> TVeskObject* { return NewSceneItem<TVeskFire>(scene); });
}

}  // namespace vesk
