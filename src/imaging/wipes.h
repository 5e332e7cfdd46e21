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
