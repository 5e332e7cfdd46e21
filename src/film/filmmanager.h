// A film: its header values and its tracks, read from a presentation or a
// motion file, and drawn at any frame into a scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/lists.h"
#include "film/frms.h"
#include "imaging/dib.h"
#include "platform/types.h"

namespace vesk {

class TStream;
class TStringList;
class TVeskObject;
class TVeskBaseList;

// What the loader found at the start of a stream.
enum : uint8_t { fmPresentation = 0, fmMotion = 1, fmNotAFilm = 2 };

// The newest versions written by the authoring tool.
constexpr int32_t kPresentationVersion = 112;
constexpr int32_t kMotionVersion = 111;

// A request holds the picture twice (its own and the host's copy) beside a
// fixed-size scene: at 128 MiB a picture keeps the request under 300 MB
// and still takes an 8K screen. A film whose picture would be larger is
// damaged.
constexpr int64_t kMaxFilmPictureBytes = kMaxPictureBytes;
// Far above any film the authoring tool writes (a few megabytes at most);
// a larger file is refused before it is read.
constexpr int64_t kMaxFilmFileBytes = int64_t{64} << 20;

class TFilmManager {
 public:
  // Milliseconds per film frame (60 frames a second).
  static constexpr double kFrameTime = 16.666666666666668;

  TFilmManager();
  ~TFilmManager();
  TFilmManager(const TFilmManager&) = delete;
  TFilmManager& operator=(const TFilmManager&) = delete;

  // Frees every track and clears the header values a load sets.
  void Clear();

  int32_t TrackCount() const { return tracks_.Count(); }
  // The track, or none outside the list.
  TCustomFrameList* GetTrack(int32_t index) const;
  int32_t IndexOfTrack(const TCustomFrameList* track) const { return tracks_.IndexOf(track); }
  // Appends a track made for this film and answers it.
  TCustomFrameList* AddTrack(std::unique_ptr<TCustomFrameList> track);
  // Turns the stored parent indexes into links (an index outside the list
  // gives no parent; the link that would close a loop of parents is dropped)
  // and recomputes the frame count.
  void LinkTracks();
  // The frame count: the latest end of any track.
  void UpdateLength();

  // Through GlobalFileManager when a request runs, else straight from disk.
  // Only the first bytes of a file that is no film are read.
  void LoadFromFile(const std::string& name);
  // name gives only the film's folder, for the tracks' relative names.
  void LoadFromStream(TStream& stream, const std::string& name);
  // Magic, version, header and every track at the newest version of the
  // film's kind; the counterpart of LoadFromStream.
  void SaveToStream(TStream& stream, const std::string& name) const;
  // For a caller whose picture or surface the film's size sizes: raises
  // EFilmError unless both sides are above 0 and the 24-bit picture stays
  // within kMaxFilmPictureBytes. A motion played on a host sizes nothing,
  // so the loader takes any size; a file that is no film passes.
  void CheckPictureSize() const;

  TVeskBaseList* GetScene() const { return scene_; }
  void SetScene(TVeskBaseList* scene) { scene_ = scene; }
  void SetScreenSize(TPoint size);
  void SetColor(TColor colour);
  void SetupScene();
  bool HasWipeTrack() const;
  int32_t GetLength() const { return length_; }

  void PrepareFrame(int32_t n);
  void DrawFrame(int32_t n);
  // The wipe track covering n (or none) and the parity of the wipes that
  // ended before n without covering it.
  TCustomFrameList* FindActiveWipe(int32_t n, int32_t& parity) const;
  // 0 or 1: flips for every wipe track that has ended by n.
  int32_t GetWipeParity(int32_t n) const;

  bool GetPaused() const { return paused_; }
  void SetPaused(bool paused);
  bool GetSoundEnabled() const { return soundEnabled_; }
  void SetSoundEnabled(bool enabled);
  void ListFiles(TStringList& list) const;

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  TColor GetColor() const { return color_; }
  int32_t GetLastFrame() const { return lastFrame_; }
  TCustomFrameList* GetLastWipe() const { return lastWipe_; }
  // Wipe setters clear it so the next frame starts the transition afresh.
  void ClearLastWipe() { lastWipe_ = nullptr; }
  bool GetFollowHost() const { return followHost_; }
  void SetFollowHost(bool v) { followHost_ = v; }
  TPoint GetOrigin() const { return origin_; }
  void SetOrigin(TPoint v) { origin_ = v; }
  int32_t GetLoopStart() const { return loopStart_; }
  void SetLoopStart(int32_t v) { loopStart_ = v; }
  int32_t GetVolume() const { return volume_; }
  void SetVolume(int32_t v) { volume_ = v; }
  TVeskObject* GetOwnerItem() const { return ownerItem_; }
  void SetOwnerItem(TVeskObject* item) { ownerItem_ = item; }
  uint8_t GetKind() const { return kind_; }
  void SetKind(uint8_t kind) { kind_ = kind; }
  bool GetMotion() const { return motion_; }
  void SetMotion(bool v) { motion_ = v; }
  TVeskObject* GetHostItem() const { return hostItem_; }
  void SetHostItem(TVeskObject* item) { hostItem_ = item; }
  TPoint GetAnchor() const { return anchor_; }
  void SetAnchor(TPoint v) { anchor_ = v; }
  int32_t GetHostOrder() const { return hostOrder_; }
  void SetHostOrder(int32_t v) { hostOrder_ = v; }
  bool GetSkipPrepare() const { return skipPrepare_; }
  // Changes whenever a track's time values or links change.
  uint32_t GetTimeStamp() const { return timeStamp_; }
  void TouchTimes() { ++timeStamp_; }
  void SetSkipPrepare(bool v) { skipPrepare_ = v; }

 private:
  TObjList<TCustomFrameList> tracks_;
  std::vector<TCustomFrameList*> wipes_;  // the wipe tracks, in list order
  uint32_t timeStamp_ = 1;
  int32_t width_ = 0, height_ = 0;
  TColor color_ = -1;
  int32_t lastFrame_ = 0;
  TCustomFrameList* lastWipe_ = nullptr;
  bool soundEnabled_ = true;
  bool followHost_ = false;
  TPoint origin_{};
  int32_t loopStart_ = 0;
  bool paused_ = false;
  int32_t volume_ = 1000;
  int32_t length_ = 0;
  TVeskObject* ownerItem_ = nullptr;
  TVeskBaseList* scene_ = nullptr;
  uint8_t kind_ = fmPresentation;
  bool motion_ = false;
  TVeskObject* hostItem_ = nullptr;
  TPoint anchor_{};
  int32_t hostOrder_ = 0;
  bool skipPrepare_ = false;
};

}  // namespace vesk
