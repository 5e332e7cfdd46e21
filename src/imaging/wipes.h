// Screen transitions (wipes): one frame of the change from one full-screen
// picture to another, composed onto a target surface for the current step
// out of a total. Created by kind code through CreateWipe.
//
// Where the bodies live:
//   wipes.cpp          TCustomWipe, TWipeMask (mask composition), the
//                      factory and its kind table, BuildDifferenceMask
//   wipes_compose.cpp  the composition rows: scalar rules and SSE2 kernels
//                      (wipes_detail.h: shared by these files only)
//   wipes_ramp.cpp     fade, blinds, curtains, grids
//   wipes_simple.cpp   scrolls, dither, white, black
//   wipes_sweep.cpp    flash, mosaic, sudare, rubber
//   wipes_pattern.cpp  spot, mask fade, mask white, mask black
//   wipes_zoom.cpp     small, big, zoom-in
//   wipes_ripple.cpp   ripple, blur white and black, twists
//   wipes_crack.cpp    crack
//   wipes_shape.cpp    clock hand, fans, circle (and their rasteriser)
//   wipes_blocks.cpp   block coil, block random
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vesk {

class TCustomDIBX;
class TDIBX;
class TVrFileManager;

// Kind codes that have a row in the factory's table (0 is "none").
constexpr int32_t kWipeKindCount = 39;

class TCustomWipe {
 public:
  TCustomWipe() = default;
  virtual ~TCustomWipe() = default;
  TCustomWipe(const TCustomWipe&) = delete;
  TCustomWipe& operator=(const TCustomWipe&) = delete;

  virtual void SetReverse(bool flag) { Reverse = flag; }
  virtual int32_t GetParam(int32_t index) { return (index == 0 || index == 1) ? Params[index] : 0; }
  virtual void SetParam(int32_t index, int32_t value) {
    if (index == 0 || index == 1) Params[index] = value;
  }
  virtual void SetName(const std::string& text) { Name = text; }
  // Second creation phase: stores the three surfaces (not owned).
  virtual void Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) {
    Target = target;
    FromSurface = fromSurface;
    ToSurface = toSurface;
  }
  // Once, after parameters, name and flags, before the first step.
  virtual void Prepare() {}
  // Draws the picture for Current onto Target; true when the transition is over.
  virtual bool Step() { return false; }
  virtual TCustomWipe* GetSelf() { return this; }

  bool Reverse = false;
  std::string Name;
  bool DiffOnly = false;
  TCustomDIBX* Target = nullptr;
  TCustomDIBX* FromSurface = nullptr;
  TCustomDIBX* ToSurface = nullptr;
  int32_t Total = 0;
  int32_t Current = 0;
  int32_t Params[2] = {0, 0};
  TRect ChangedRect{};
  // Where the pattern kinds find the file Name names (not owned; set by
  // the film before Prepare). None: no pattern file.
  TVrFileManager* Files = nullptr;

 protected:
  // Sets ChangedRect to the target's bounds and answers whether the
  // transition is over (Current >= Total, or no steps at all).
  bool BeginStep();
  // Current x span div Total, truncated toward zero, exact in 64 bits
  // (Total >= 1); held within +-kLevelLimit so later sums cannot overflow.
  int64_t Level(int64_t span) const;
  static constexpr int64_t kLevelLimit = int64_t{1} << 62;
};

// A transition drawn through an 8-bit weight mask: 0 shows the
// from-picture, 255 the to-picture. A mask shorter than the target repeats
// downward.
class TWipeMask : public TCustomWipe {
 public:
  TWipeMask();
  ~TWipeMask() override;

  void SetParam(int32_t index, int32_t value) override;
  void Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) override;
  void Prepare() override;
  bool Step() override;

  // Rebuilds Mask for the current level; true when it changed.
  virtual bool UpdateMask() { return false; }
  // Rows of the mask pattern.
  virtual int32_t GetMaskHeight();

  std::unique_ptr<TDIBX> Mask;
  // Levels are 64-bit: films may give spans beyond 32 bits.
  int64_t LastLevel = -1;
  bool HardMask = false;

  // Which composition the last Step ran (tests and benchmarks).
  enum TComposePath : uint8_t { cpNone, cpFast, cpGeneric };
  TComposePath LastPath = cpNone;

 protected:
  // The ramp: 0 below start d, then rising to 255 over `soft` level units.
  static uint8_t Ramp(int64_t level, int64_t d, int64_t soft);
  // Takes `level` as the mask's new level; false when the mask already
  // shows it and needs no rebuilding.
  bool TakeLevel(int64_t level, bool hard) {
    if (level == LastLevel) return false;
    LastLevel = level;
    HardMask = hard;
    return true;
  }

 private:
  bool ComposeFast();
  void ComposeGeneric();
};

// Parents of the curtains: every parameter is kept at 1 or more.
class TWipeOrderHMask : public TWipeMask {
 public:
  void SetParam(int32_t index, int32_t value) override;
};

class TWipeOrderVMask : public TWipeOrderHMask {};

// ---- the kinds ----

class TWipeFade : public TCustomWipe {
 public:
  bool Step() override;
};

class TWipeBlindH : public TWipeMask {
 public:
  bool UpdateMask() override;
  int32_t GetMaskHeight() override { return 1; }
};

class TWipeBlindV : public TWipeMask {
 public:
  bool UpdateMask() override;
  int32_t GetMaskHeight() override;
};

class TWipeCurtainH : public TWipeOrderHMask {
 public:
  bool UpdateMask() override;
  int32_t GetMaskHeight() override { return 1; }
};

class TWipeCurtainV : public TWipeOrderVMask {
 public:
  bool UpdateMask() override;
};

class TWipeGrid : public TWipeMask {
 public:
  bool UpdateMask() override;

 protected:
  enum TGridOrder : uint8_t { goDistance, goColumns, goRows };
  virtual TGridOrder Order() const { return goDistance; }
};

class TWipeGridH : public TWipeGrid {
 public:
  int32_t GetMaskHeight() override;

 protected:
  TGridOrder Order() const override { return goColumns; }
};

class TWipeGridV : public TWipeGrid {
 protected:
  TGridOrder Order() const override { return goRows; }
};

class TWipeScrollH : public TCustomWipe {
 public:
  bool Step() override;
};

class TWipeScrollV : public TCustomWipe {
 public:
  bool Step() override;
};

// Reveals the new picture cell by cell over a 64 x 64 tile in a fixed
// shuffled order; the tile repeats across and down.
class TWipeDither : public TWipeMask {
 public:
  static constexpr int32_t kTile = 64;
  static constexpr int32_t kCells = kTile * kTile;

  void Prepare() override;
  bool UpdateMask() override;
  int32_t GetMaskHeight() override { return kTile; }

  // The tile's cells in the order they turn on, each as its offset in a
  // 64-wide tile (row x 64 + column). The bytes are reached through the
  // mask's own rows, whatever its row order and pitch.
  std::vector<int32_t> Offsets;
};

class TWipeWhite : public TCustomWipe {
 public:
  bool Step() override;
};

class TWipeBlack : public TCustomWipe {
 public:
  bool Step() override;
};

// ---- kinds 14 to 38 ----

class TWipeFlash : public TCustomWipe {
 public:
  bool Step() override;
};

// Shrinks the picture into a work surface and stretches it back in blocks.
class TWipeMosaic : public TCustomWipe {
 public:
  TWipeMosaic();
  ~TWipeMosaic() override;
  void Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) override;
  bool Step() override;

  std::unique_ptr<TDIBX> Work;
};

class TWipeSudareH : public TCustomWipe {
 public:
  bool Step() override;
};

class TWipeSudareV : public TCustomWipe {
 public:
  bool Step() override;
};

class TWipeRubberH : public TCustomWipe {
 public:
  bool Step() override;
};

class TWipeRubberV : public TCustomWipe {
 public:
  bool Step() override;
};

// A ring of light from the centre (from the corners when reversed).
class TWipeSpot : public TCustomWipe {
 public:
  void SetReverse(bool flag) override;
  bool Step() override;

  std::vector<int32_t> Distances;  // W x H, row order
  int32_t TopLevel = 0;
};

// Cross-fade in the order of a grey pattern picture (brightest first).
class TWipeShadow : public TWipeMask {
 public:
  void Prepare() override;
  bool UpdateMask() override;

  std::vector<int32_t> Pattern;  // -255 .. 0, one per mask pixel
  std::array<uint8_t, 768> Levels{};
};

// The pattern's order through white.
class TWipeShadowWhite : public TCustomWipe {
 public:
  void Prepare() override;
  bool Step() override;

  std::vector<int32_t> Pattern;  // -255 .. 0, W x H
  std::array<uint16_t, 1024> Levels{};

 protected:
  bool StepThrough(bool brighten);
};

// The pattern's order through black.
class TWipeShadowBlack : public TWipeShadowWhite {
 public:
  bool Step() override;
};

// The old picture shrinks (and turns) into the centre over the new one.
class TWipeSmall : public TCustomWipe {
 public:
  TWipeSmall();
  ~TWipeSmall() override;
  void Prepare() override;
  bool Step() override;

  std::unique_ptr<TDIBX> DiffMask;
};

// The new picture grows (and turns to rest) out of the centre.
class TWipeBig : public TCustomWipe {
 public:
  TWipeBig();
  ~TWipeBig() override;
  void Prepare() override;
  bool Step() override;

  std::unique_ptr<TDIBX> DiffMask;
};

class TWipeZoomin : public TCustomWipe {
 public:
  bool Step() override;
};

// A circular wave from the centre; one quarter of tables, four pixels
// written per entry.
class TWipeRipple : public TCustomWipe {
 public:
  void Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) override;
  void SetParam(int32_t index, int32_t value) override;
  bool Step() override;

  std::vector<uint16_t> DistanceMap;  // cx x cy
  std::vector<int32_t> CosMap, SinMap;  // 16.16
  std::vector<int32_t> WaveTable;       // L entries

 private:
  void BuildWave(int32_t height);
  int32_t cx_ = 0, cy_ = 0;
};

// Blurs the old picture, passes through white, and sharpens the new one.
class TWipeBlurWhite : public TCustomWipe {
 public:
  TWipeBlurWhite();
  ~TWipeBlurWhite() override;
  void Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) override;
  void Prepare() override;
  bool Step() override;

  std::unique_ptr<TDIBX> BlurredOld, BlurredNew;

 protected:
  virtual bool Brighten() const { return true; }

 private:
  void BuildBlurred();
  bool built_ = false;
};

class TWipeBlurBlack : public TWipeBlurWhite {
 protected:
  bool Brighten() const override { return false; }
};

class TWipeTwistH : public TCustomWipe {
 public:
  bool Step() override;
};

class TWipeTwistV : public TCustomWipe {
 public:
  bool Step() override;
};

class TWipeCrack;

// One block of the crack.
struct TWipeCrackDraw {
  TWipeCrack* Owner = nullptr;
  int32_t BX = 0, BY = 0;
  int64_t StartStep = 0;
  int32_t Drift = 0;      // -100 .. 99, hundredths of a pixel per step
  uint8_t BlockKind = 0;  // 0 nothing changes, 1 all changes, 2 some
  // Draws the block for step s; true when it has fallen out.
  bool Draw(int64_t s);
};

// The old picture breaks into blocks that jump and fall away in a random
// order.
class TWipeCrack : public TCustomWipe {
 public:
  TWipeCrack();
  ~TWipeCrack() override;
  void Create(TCustomDIBX* target, TCustomDIBX* fromSurface, TCustomDIBX* toSurface) override;
  void Prepare() override;
  bool Step() override;

  std::vector<std::unique_ptr<TWipeCrackDraw>> Pieces;
  int32_t FallSteps = 0;
  int64_t Span = 0;
  std::unique_ptr<TDIBX> ChangeMap;

  // The smallest t >= 0 with (5t^2 - 1500t) div 1000 >= height.
  static int32_t FallStepsFor(int32_t height);

 private:
  uint8_t Classify(int32_t x, int32_t y);
};

// A hand sweeping about the centre.
class TWipeClockhand : public TWipeMask {
 public:
  void SetParam(int32_t index, int32_t value) override;
  bool UpdateMask() override;

  double LastAngle = 0, StartAngle = 0;
};

// A fan opening to both sides of the start direction.
class TWipeFan : public TWipeMask {
 public:
  void SetParam(int32_t index, int32_t value) override;
  bool UpdateMask() override;

  double LastAngle = 0;
};

// Two fans from opposite directions.
class TWipeWFan : public TWipeMask {
 public:
  void SetParam(int32_t index, int32_t value) override;
  bool UpdateMask() override;

  double LastAngle = 0;
};

class TWipeCircle : public TWipeMask {
 public:
  bool UpdateMask() override;

  int32_t LastRadius = 0;
};

// Square blocks of p0 pixels turned one after another.
class TWipeBlocks : public TWipeMask {
 public:
  void SetParam(int32_t index, int32_t value) override;
  void Prepare() override;

  int32_t LastIndex = -1;
  std::vector<TRect> Blocks;  // in turning order

 protected:
  virtual void Order(int32_t b) = 0;
  void Turn(int32_t index);
};

class TWipeBlockCoil : public TWipeBlocks {
 public:
  bool UpdateMask() override;

 protected:
  void Order(int32_t b) override;
};

class TWipeBlockRandom : public TWipeBlocks {
 public:
  bool UpdateMask() override;

 protected:
  void Order(int32_t b) override;
};

// Mask shapes of the angular and circle kinds: pixels of the 8-bit mask
// inside the ellipse inscribed in the box (right and bottom edges outside),
// and for a pie only those in the sector running anticlockwise on the
// screen from the direction of (x1, y1) to that of (x2, y2) about the box's
// centre (the whole ellipse when the two directions coincide).
void MaskEllipse(TCustomDIBX& mask, const TRect& box, uint8_t value);
void MaskPie(TCustomDIBX& mask, const TRect& box, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value);

// A new transition of the kind with the kind's default parameters, or none
// for kind 0, 39 and above, or a kind not built in.
std::unique_ptr<TCustomWipe> CreateWipe(uint8_t kind, TCustomDIBX* target, TCustomDIBX* fromSurface,
                                        TCustomDIBX* toSurface);

// The factory's default parameters of a kind (row 0 for unknown kinds).
std::array<int32_t, 2> WipeDefaultParams(uint8_t kind);

// 0 where a and b hold the same pixel value, 255 where they differ, over
// a's area as far as b and the mask reach; formats other than 16, 24 and
// 32 stored bits, or b of another format, leave the mask as it was.
void BuildDifferenceMask(TCustomDIBX* mask, TCustomDIBX* a, TCustomDIBX* b);

}  // namespace vesk
