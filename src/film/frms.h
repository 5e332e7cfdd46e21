// Tracks: one animated display object of a film over a span of frames, with
// its key frames, the record every track begins with, value interpolation,
// and the rectangle and box tracks.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/exceptions.h"
#include "platform/types.h"

namespace vesk {

class TStream;
class TStringList;
class TFilmManager;
class TVeskObject;
class TCustomFrameList;

// A film that cannot be read or played.
VESK_DECLARE_EXCEPTION(EFilmError, Exception);

// Track kinds, as the film file stores them.
enum : uint8_t {
  fkImage = 0,
  fkLabel = 1,
  fkBox = 2,
  fkWipe = 3,
  fkSound = 4,
  fkTile = 5,
  fkParticle = 6,
  fkFire = 7,
};

// Value at step s of a span of n steps (mode 0 linear, 1 slow start, other
// values fast start); step 0 gives a, step n - 1 gives b.
int32_t InterpolateInt(uint8_t mode, int32_t a, int32_t b, int32_t step, int32_t length);
long double InterpolateReal(uint8_t mode, long double a, long double b, int32_t step, int32_t length);

// The drawing alpha of a track at step s of n from its stored start and end
// alpha: 0 is opaque (255), 1 to 255 blend, -k adds with strength k (256 + k).
// Both 0 gives 255; otherwise each 0 counts as 255 and a negative linear
// result r becomes 256 - r. Values beyond 511 stay as they are: the items
// draw nothing for them.
int32_t InterpolateAlpha(int32_t start, int32_t end, int32_t step, int32_t length);

// Film arithmetic wraps at 32 bits, as the stored values always did.
inline int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Time values of films before version 107, which counted 30 frames a second.
int32_t StoredFrameTime(int32_t v, int32_t version);

// Positions and sizes beyond any surface mean nothing; keeping them well
// inside 32 bits lets every later rectangle sum stay exact.
int32_t ClampCoord(int32_t v);

// A point as two 32-bit fields.
TPoint ReadPoint(TStream& s);
void WritePoint(TStream& s, TPoint p);

// The name prefix of the display objects a film's tracks make: 0x01, and
// the film's owner item's name and 0x01 when it has one.
std::string DisplayObjectPrefix(const TFilmManager& film);

// The four clip setters of an item from a rectangle (left, top, right,
// bottom; all 0 for none).
void SetItemClip(TVeskObject& item, const TRect& clip);

// Reals from a film are refused when they are not finite, and, for values
// later truncated to integers, when they leave the 32-bit range.
long double CheckFilmReal(long double value);
long double CheckFilmIntegralReal(long double value);

// The 13-byte record a track kind gives the authoring interface: three
// 32-bit values and a byte, or a set of bits counted from the first byte's
// lowest bit.
using TFrameDescriptor = std::array<uint8_t, 13>;
TFrameDescriptor MakeDescriptor(uint32_t a, uint32_t b, uint32_t c, uint8_t d);
// Inclusive ranges of bit numbers.
TFrameDescriptor MakeDescriptorBits(std::initializer_list<std::pair<int, int>> ranges);

class TCustomFrame {
 public:
  explicit TCustomFrame(TCustomFrameList* owner) : owner_(owner) {}
  virtual ~TCustomFrame() = default;
  TCustomFrame(const TCustomFrame&) = delete;
  TCustomFrame& operator=(const TCustomFrame&) = delete;

  virtual int32_t GetWidth() const { return 0; }
  virtual void SetWidth(int32_t) {}
  virtual int32_t GetHeight() const { return 0; }
  virtual void SetHeight(int32_t) {}
  virtual TPoint GetOffset() const { return {}; }
  virtual void SetOffset(TPoint) {}
  virtual int32_t GetDuration() const { return 1; }
  virtual void SetDuration(int32_t) {}

  TCustomFrameList* GetOwner() const { return owner_; }
  int32_t Reserved = 0;

 private:
  TCustomFrameList* owner_;
};

// The neutral key frame of the tracks that have no cells.
class TBoxFrame : public TCustomFrame {
 public:
  using TCustomFrame::TCustomFrame;
};

class TCustomFrameList {
 public:
  explicit TCustomFrameList(TFilmManager* film) : film_(film) {}
  virtual ~TCustomFrameList();
  TCustomFrameList(const TCustomFrameList&) = delete;
  TCustomFrameList& operator=(const TCustomFrameList&) = delete;

  virtual TVeskObject* GetTarget() const { return nullptr; }
  virtual bool GetPaused() const { return false; }
  virtual void SetPaused(bool) {}
  virtual std::string GetSource() const { return {}; }
  virtual void SetSource(const std::string&) {}
  int32_t GetFirstWidth() const;
  int32_t GetFirstHeight() const;
  virtual uint8_t GetKind() const = 0;
  virtual TFrameDescriptor GetDescriptor() const { return {}; }

  // Animated values. The base answers neutral values and ignores writes;
  // each kind overrides those it has. Start values of a chained track are
  // its parent's end values.
  virtual TPoint GetStartPos() const { return {}; }
  virtual void SetStartPos(TPoint) {}
  virtual TPoint GetEndPos() const { return {}; }
  virtual void SetEndPos(TPoint) {}
  virtual uint8_t GetModeX() const { return 0; }
  virtual void SetModeX(uint8_t) {}
  virtual uint8_t GetModeY() const { return 0; }
  virtual void SetModeY(uint8_t) {}
  virtual int32_t GetStartWidth() const { return GetFirstWidth(); }
  virtual void SetStartWidth(int32_t) {}
  virtual int32_t GetStartHeight() const { return GetFirstHeight(); }
  virtual void SetStartHeight(int32_t) {}
  virtual int32_t GetEndWidth() const { return GetFirstWidth(); }
  virtual void SetEndWidth(int32_t) {}
  virtual int32_t GetEndHeight() const { return GetFirstHeight(); }
  virtual void SetEndHeight(int32_t) {}
  virtual TPoint GetStartClipPos() const { return {}; }
  virtual void SetStartClipPos(TPoint) {}
  virtual TPoint GetEndClipPos() const { return {}; }
  virtual void SetEndClipPos(TPoint) {}
  virtual TPoint GetStartClipSize() const { return {}; }
  virtual void SetStartClipSize(TPoint) {}
  virtual TPoint GetEndClipSize() const { return {}; }
  virtual void SetEndClipSize(TPoint) {}
  virtual uint8_t GetClipModeX() const { return 0; }
  virtual void SetClipModeX(uint8_t) {}
  virtual uint8_t GetClipModeY() const { return 0; }
  virtual void SetClipModeY(uint8_t) {}
  virtual int32_t GetStartAlpha() const { return 0; }
  virtual void SetStartAlpha(int32_t) {}
  virtual int32_t GetEndAlpha() const { return 0; }
  virtual void SetEndAlpha(int32_t) {}
  virtual TColor GetStartColor() const { return 0; }
  virtual void SetStartColor(TColor) {}
  virtual TColor GetEndColor() const { return 0; }
  virtual void SetEndColor(TColor) {}
  virtual int32_t GetStartBorderWidth() const { return 0; }
  virtual void SetStartBorderWidth(int32_t) {}
  virtual int32_t GetEndBorderWidth() const { return 0; }
  virtual void SetEndBorderWidth(int32_t) {}
  virtual TColor GetStartBorderColor() const { return 0; }
  virtual void SetStartBorderColor(TColor) {}
  virtual TColor GetEndBorderColor() const { return 0; }
  virtual void SetEndBorderColor(TColor) {}
  virtual int32_t GetStartBlurSpan() const { return 0; }
  virtual void SetStartBlurSpan(int32_t) {}
  virtual int32_t GetEndBlurSpan() const { return 0; }
  virtual void SetEndBlurSpan(int32_t) {}
  virtual int32_t GetStartBlurDelay() const { return 0; }
  virtual void SetStartBlurDelay(int32_t) {}
  virtual int32_t GetEndBlurDelay() const { return 0; }
  virtual void SetEndBlurDelay(int32_t) {}
  virtual long double GetStartZoomX() const { return 1.0L; }
  virtual void SetStartZoomX(long double) {}
  virtual long double GetEndZoomX() const { return 1.0L; }
  virtual void SetEndZoomX(long double) {}
  virtual long double GetStartZoomY() const { return 1.0L; }
  virtual void SetStartZoomY(long double) {}
  virtual long double GetEndZoomY() const { return 1.0L; }
  virtual void SetEndZoomY(long double) {}
  virtual long double GetStartAngle() const { return 0.0L; }  // degrees
  virtual void SetStartAngle(long double) {}
  virtual long double GetEndAngle() const { return 0.0L; }
  virtual void SetEndAngle(long double) {}
  // Tiled area and scroll of the tile track.
  virtual int32_t GetStartTileWidth() const { return 0; }
  virtual int32_t GetStartTileHeight() const { return 0; }
  virtual int32_t GetEndTileWidth() const { return 0; }
  virtual int32_t GetEndTileHeight() const { return 0; }
  virtual TPoint GetStartScroll() const { return {}; }
  virtual TPoint GetEndScroll() const { return {}; }
  // Transition values.
  virtual uint8_t GetWipeKind() const { return 0; }
  virtual int32_t GetParam1() const { return 0; }
  virtual int32_t GetParam2() const { return 0; }
  virtual std::string GetWipeName() const { return {}; }
  virtual bool GetReverse() const { return false; }
  virtual uint8_t GetWipeFlag() const { return 0; }

  // Frees the key frames; the span becomes empty.
  virtual void Clear();
  virtual int32_t KeyFrameIndexAt(int32_t offset) const;
  // Gives the display object up to the scene, which frees it on its next tick.
  virtual void ReleaseTarget() {}
  // The display object is being freed by someone else: forget it.
  virtual void ForgetTarget(const TVeskObject* o) {
    (void)o;
  }
  // Sets the display object for frame n; answers whether n is in the span.
  virtual bool ApplyFrame(int32_t) { return false; }
  void PrepareIfActive(int32_t n);
  virtual void SaveToStream(TStream& stream, const std::string& folder) const;
  virtual void LoadFromStream(TStream& stream, const std::string& folder, int32_t version);
  virtual void Prepare() {}
  virtual void ListFiles(TStringList&) const {}
  // Sound tracks make their item when the scene is set up and can be muted.
  virtual TVeskObject* CreateSound() { return nullptr; }
  virtual void SoundOff() {}

  // First frame: the parent's end when chained, else the own start.
  int32_t GetStart() const;
  int32_t GetEnd() const;  // one past the last frame
  bool InSpan(int32_t n) const;
  // The first track of the film that continues this one.
  TCustomFrameList* GetChild() const { return child_; }

  TFilmManager* GetFilm() const { return film_; }
  int32_t GetLength() const { return length_; }
  void SetLength(int32_t v);
  int32_t GetOwnStart() const { return ownStart_; }
  void SetOwnStart(int32_t v);
  int32_t GetLoopLength() const { return loopLength_; }
  void SetLoopLength(int32_t v) { loopLength_ = v; }
  int32_t GetReservedValue() const { return reserved_; }
  void SetReservedValue(int32_t v) { reserved_ = v; }
  int32_t GetOrder() const { return order_; }
  void SetOrder(int32_t v) { order_ = v; }
  bool GetFlipH() const { return flipH_; }
  void SetFlipH(bool v) { flipH_ = v; }
  bool GetFlipV() const { return flipV_; }
  void SetFlipV(bool v) { flipV_ = v; }
  bool GetOppositeBase() const { return oppositeBase_; }
  void SetOppositeBase(bool v) { oppositeBase_ = v; }
  TCustomFrameList* GetParent() const { return parent_; }
  int32_t GetParentIndex() const { return parentIndex_; }
  void SetParentIndex(int32_t index) { parentIndex_ = index; }
  // The film links parents and children after reading all tracks; it never
  // passes a link that would close a loop.
  void SetParent(TCustomFrameList* parent);
  void SetChild(TCustomFrameList* child) { child_ = child; }

  int32_t FrameCount() const { return static_cast<int32_t>(frames_.size()); }
  TCustomFrame* GetFrame(int32_t i) const { return frames_[static_cast<size_t>(i)].get(); }
  void AddFrame(std::unique_ptr<TCustomFrame> frame) { frames_.push_back(std::move(frame)); }

 protected:
  // The scene base (0 or 1) this track's object goes on.
  int32_t TargetBaseIndex() const;
  // Steps in the interpolation: the length, plus one when a child follows.
  int32_t InterpolationLength() const { return child_ ? static_cast<int32_t>(static_cast<uint32_t>(length_) + 1u) : length_; }

 private:
  TFilmManager* film_;
  int32_t length_ = 0;
  int32_t reserved_ = 0;
  int32_t ownStart_ = 0;
  int32_t loopLength_ = 0;
  int32_t parentIndex_ = -1;
  TCustomFrameList* parent_ = nullptr;
  TCustomFrameList* child_ = nullptr;
  int32_t order_ = 0;
  bool flipH_ = false;
  bool flipV_ = false;
  bool oppositeBase_ = false;
  std::vector<std::unique_ptr<TCustomFrame>> frames_;
  // Start frame as of the film's time stamp; chains are walked once.
  mutable int32_t startCache_ = 0;
  mutable uint32_t startStamp_ = 0;
};

// The first track of a chain of one kind T: a parent of another kind ends
// it. A loop, not a recursion: a chain may be as long as the film has
// tracks, and the film links no loop of parents.
template <class T>
T* ChainHeadOf(T* t) {
  while (auto* parent = dynamic_cast<T*>(t->GetParent())) t = parent;
  return t;
}

// The moving rectangle shared by the box, particle and fire tracks.
class TRectFrameList : public TCustomFrameList {
 public:
  explicit TRectFrameList(TFilmManager* film);
  ~TRectFrameList() override;

  TVeskObject* GetTarget() const override { return target_; }
  int32_t KeyFrameIndexAt(int32_t) const override { return 0; }
  void ReleaseTarget() override;
  void ForgetTarget(const TVeskObject* o) override {
    if (target_ == o) target_ = nullptr;
  }

  TPoint GetStartPos() const override;
  void SetStartPos(TPoint v) override;
  TPoint GetEndPos() const override { return endPos_; }
  void SetEndPos(TPoint v) override { endPos_ = v; }
  uint8_t GetModeX() const override { return modeX_; }
  void SetModeX(uint8_t v) override { modeX_ = v; }
  uint8_t GetModeY() const override { return modeY_; }
  void SetModeY(uint8_t v) override { modeY_ = v; }
  int32_t GetStartWidth() const override;
  void SetStartWidth(int32_t v) override;
  int32_t GetStartHeight() const override;
  void SetStartHeight(int32_t v) override;
  int32_t GetEndWidth() const override { return endSize_.X; }
  void SetEndWidth(int32_t v) override { endSize_.X = v; }
  int32_t GetEndHeight() const override { return endSize_.Y; }
  void SetEndHeight(int32_t v) override { endSize_.Y = v; }
  TPoint GetStartClipPos() const override;
  void SetStartClipPos(TPoint v) override;
  TPoint GetEndClipPos() const override { return endClipPos_; }
  void SetEndClipPos(TPoint v) override { endClipPos_ = v; }
  TPoint GetStartClipSize() const override;
  void SetStartClipSize(TPoint v) override;
  TPoint GetEndClipSize() const override { return endClipSize_; }
  void SetEndClipSize(TPoint v) override { endClipSize_ = v; }
  uint8_t GetClipModeX() const override { return clipModeX_; }
  void SetClipModeX(uint8_t v) override { clipModeX_ = v; }
  uint8_t GetClipModeY() const override { return clipModeY_; }
  void SetClipModeY(uint8_t v) override { clipModeY_ = v; }

 protected:
  // The rectangle and clip at frame n, inclusive edges, after the motion's
  // translation.
  struct TRectState {
    int32_t Left, Top, Right, Bottom;
    TRect Clip;  // left, top, width, height packed as Left/Top/Right/Bottom
  };
  TRectState ComputeRect(int32_t step) const;
  TVeskObject* target_ = nullptr;

 private:
  TPoint endPos_{}, startPos_{};
  uint8_t modeX_ = 0, modeY_ = 0;
  TPoint startSize_{100, 100}, endSize_{100, 100};
  TPoint startClipPos_{}, endClipPos_{}, startClipSize_{}, endClipSize_{};
  uint8_t clipModeX_ = 0, clipModeY_ = 0;
};

class TBoxFrameList : public TRectFrameList {
 public:
  explicit TBoxFrameList(TFilmManager* film);

  uint8_t GetKind() const override { return fkBox; }
  TFrameDescriptor GetDescriptor() const override;
  // The box item, made on first use.
  TVeskObject* CreateTarget();
  bool ApplyFrame(int32_t n) override;
  void SaveToStream(TStream& stream, const std::string& folder) const override;
  void LoadFromStream(TStream& stream, const std::string& folder, int32_t version) override;

  int32_t GetStartAlpha() const override;
  void SetStartAlpha(int32_t v) override;
  int32_t GetEndAlpha() const override { return endAlpha_; }
  void SetEndAlpha(int32_t v) override { endAlpha_ = v; }
  TColor GetStartColor() const override;
  void SetStartColor(TColor v) override;
  TColor GetEndColor() const override { return endColor_; }
  void SetEndColor(TColor v) override { endColor_ = v; }
  int32_t GetStartBorderWidth() const override;
  void SetStartBorderWidth(int32_t v) override;
  int32_t GetEndBorderWidth() const override { return endBorderWidth_; }
  void SetEndBorderWidth(int32_t v) override { endBorderWidth_ = v; }
  TColor GetStartBorderColor() const override;
  void SetStartBorderColor(TColor v) override;
  TColor GetEndBorderColor() const override { return endBorderColor_; }
  void SetEndBorderColor(TColor v) override { endBorderColor_ = v; }
  int32_t GetStartBlurSpan() const override;
  void SetStartBlurSpan(int32_t v) override;
  int32_t GetEndBlurSpan() const override { return endBlurSpan_; }
  void SetEndBlurSpan(int32_t v) override { endBlurSpan_ = v; }
  int32_t GetStartBlurDelay() const override;
  void SetStartBlurDelay(int32_t v) override;
  int32_t GetEndBlurDelay() const override { return endBlurDelay_; }
  void SetEndBlurDelay(int32_t v) override { endBlurDelay_ = v; }

  // The values the box gets at a step of the span.
  struct TBoxState {
    int32_t Left, Top, Width, Height;
    int32_t Alpha;
    TColor Color;
    int32_t BorderWidth;
    TColor BorderColor;
    int32_t BlurSpan, BlurDelay;
    int32_t ClipLeft, ClipTop, ClipWidth, ClipHeight;
  };
  TBoxState ComputeState(int32_t step) const;

 private:
  int32_t startAlpha_ = 0, endAlpha_ = 0;
  TColor startColor_ = 0, endColor_ = 0;
  int32_t startBorderWidth_ = 0, endBorderWidth_ = 0;
  TColor startBorderColor_ = 0, endBorderColor_ = 0;
  int32_t startBlurSpan_ = 0, endBlurSpan_ = 0;
  int32_t startBlurDelay_ = 0, endBlurDelay_ = 0;
};

// The animated values shared by the picture-like tracks (picture, tile,
// label); their key frames are the cells of a picture.
class TCustomImageFrameList : public TCustomFrameList {
 public:
  explicit TCustomImageFrameList(TFilmManager* film) : TCustomFrameList(film) {}
  ~TCustomImageFrameList() override;

  TVeskObject* GetTarget() const override { return target_; }
  void ReleaseTarget() override;
  void ForgetTarget(const TVeskObject* o) override {
    if (target_ == o) target_ = nullptr;
  }
  // The display object, made on first use (none without a scene).
  virtual TVeskObject* CreateTarget() { return target_; }

  TPoint GetAnchor() const { return anchor_; }
  void SetAnchor(TPoint v) { anchor_ = v; }
  TPoint GetStartPos() const override;
  void SetStartPos(TPoint v) override;
  TPoint GetEndPos() const override { return endPos_; }
  void SetEndPos(TPoint v) override { endPos_ = v; }
  uint8_t GetModeX() const override { return modeX_; }
  void SetModeX(uint8_t v) override { modeX_ = v; }
  uint8_t GetModeY() const override { return modeY_; }
  void SetModeY(uint8_t v) override { modeY_ = v; }
  long double GetStartAngle() const override;
  void SetStartAngle(long double v) override;
  long double GetEndAngle() const override { return endAngle_; }
  void SetEndAngle(long double v) override { endAngle_ = v; }
  long double GetStartZoomX() const override;
  void SetStartZoomX(long double v) override;
  long double GetEndZoomX() const override { return endZoomX_; }
  void SetEndZoomX(long double v) override { endZoomX_ = v; }
  long double GetStartZoomY() const override;
  void SetStartZoomY(long double v) override;
  long double GetEndZoomY() const override { return endZoomY_; }
  void SetEndZoomY(long double v) override { endZoomY_ = v; }
  uint8_t GetZoomModeX() const { return zoomModeX_; }
  void SetZoomModeX(uint8_t v) { zoomModeX_ = v; }
  uint8_t GetZoomModeY() const { return zoomModeY_; }
  void SetZoomModeY(uint8_t v) { zoomModeY_ = v; }
  int32_t GetStartAlpha() const override;
  void SetStartAlpha(int32_t v) override;
  int32_t GetEndAlpha() const override { return endAlpha_; }
  void SetEndAlpha(int32_t v) override { endAlpha_ = v; }
  uint8_t GetAngleMode() const { return angleMode_; }
  void SetAngleMode(uint8_t v) { angleMode_ = v; }
  TPoint GetStartClipPos() const override;
  void SetStartClipPos(TPoint v) override;
  TPoint GetEndClipPos() const override { return endClipPos_; }
  void SetEndClipPos(TPoint v) override { endClipPos_ = v; }
  TPoint GetStartClipSize() const override;
  void SetStartClipSize(TPoint v) override;
  TPoint GetEndClipSize() const override { return endClipSize_; }
  void SetEndClipSize(TPoint v) override { endClipSize_ = v; }
  uint8_t GetClipModeX() const override { return clipModeX_; }
  void SetClipModeX(uint8_t v) override { clipModeX_ = v; }
  uint8_t GetClipModeY() const override { return clipModeY_; }
  void SetClipModeY(uint8_t v) override { clipModeY_ = v; }
  int32_t GetStartBlurSpan() const override;
  void SetStartBlurSpan(int32_t v) override;
  int32_t GetEndBlurSpan() const override { return endBlurSpan_; }
  void SetEndBlurSpan(int32_t v) override { endBlurSpan_ = v; }
  int32_t GetStartBlurDelay() const override;
  void SetStartBlurDelay(int32_t v) override;
  int32_t GetEndBlurDelay() const override { return endBlurDelay_; }
  void SetEndBlurDelay(int32_t v) override { endBlurDelay_ = v; }
  uint8_t GetExtraFlag() const { return extraFlag_; }
  void SetExtraFlag(uint8_t v) { extraFlag_ = v; }

  // The values the display object gets at a step of the span.
  struct TImageState {
    int32_t KeyIndex;
    int32_t X, Y, OffsetX, OffsetY;
    long double ZoomX, ZoomY, Angle;  // angle in radians
    int32_t Alpha;
    TRect Clip;  // left, top, right, bottom; all 0 for none
    int32_t BlurSpan, BlurDelay;
  };
  // Steps 1 to 8 of applying a frame; KeyIndex is -1 without a key frame.
  TImageState ComputeState(int32_t step) const;
  // Start and end positions as the frame reads them (a motion that follows
  // its host moves them with the host).
  void TranslatedPositions(TPoint& p0, TPoint& p1) const;

  void SaveToStream(TStream& stream, const std::string& folder) const override;
  void LoadFromStream(TStream& stream, const std::string& folder, int32_t version) override;

 protected:
  void WriteClip(TStream& stream) const;
  void ReadClip(TStream& stream);

  TVeskObject* target_ = nullptr;

 private:
  TPoint anchor_{}, endPos_{}, startPos_{};
  uint8_t modeX_ = 0, modeY_ = 0;
  long double startAngle_ = 0.0L, endAngle_ = 0.0L;
  long double startZoomX_ = 1.0L, endZoomX_ = 1.0L, startZoomY_ = 1.0L, endZoomY_ = 1.0L;
  uint8_t zoomModeX_ = 0, zoomModeY_ = 0;
  int32_t endAlpha_ = 0, startAlpha_ = 0;
  uint8_t angleMode_ = 0;
  TPoint startClipPos_{}, endClipPos_{}, startClipSize_{}, endClipSize_{};
  uint8_t clipModeX_ = 0, clipModeY_ = 0;
  int32_t startBlurSpan_ = 0, endBlurSpan_ = 0, startBlurDelay_ = 0, endBlurDelay_ = 0;
  uint8_t extraFlag_ = 0;
};


// The track of a kind byte; raises EFilmError for a kind no film holds.
std::unique_ptr<TCustomFrameList> CreateFrameList(uint8_t kind, TFilmManager* film);

}  // namespace vesk
