// The cache of decoded animation files of one picture request: each file is
// decoded once into drawing surfaces and shared by every item that shows it;
// files nobody uses any more stay until the unused ones pass a byte budget,
// the least recently released going first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/hash.h"
#include "platform/types.h"

namespace vesk {

class TCustomDIBX;
class TDIBX;
class TQuibCollection;
class TVrFileManager;

// Depth of the surfaces the cache builds: there is no display object in
// this library, so always 32.
constexpr int32_t kQuibSurfaceDepth = 32;

class TQuibItemFrame {
 public:
  // The image 1 x 1 at the surface depth, no mask.
  TQuibItemFrame();
  ~TQuibItemFrame();
  TQuibItemFrame(const TQuibItemFrame&) = delete;
  TQuibItemFrame& operator=(const TQuibItemFrame&) = delete;

  TCustomDIBX* GetImage() const { return image_.get(); }
  // nullptr when the frame has no mask.
  TCustomDIBX* GetMask() const;
  // Creates the 8-bit mask surface when there is none.
  void CreateMask();
  // A fresh 1 x 1 image in place of the old one.
  void RecreateImage();

  // Alpha: below 255 blends, 255 copies, above 255 adds (alpha - 256).
  void Draw(TCustomDIBX* target, int32_t x, int32_t y, const TRect& srcRect, bool mirrorV,
            bool mirrorH, int32_t alpha);
  // Repeats srcRect over dest starting offsetX / offsetY into the source.
  void TileDraw(TCustomDIBX* target, const TRect& dest, int32_t alpha, bool mirrorV, bool mirrorH,
                int32_t offsetY, int32_t offsetX, const TRect& srcRect);
  // width x height x bytes per pixel of the image and the mask.
  int64_t GetMemorySize() const;

  TColor TransColor = -1;  // 0x00BBGGRR, -1 = none
  int32_t Delay = 0;       // milliseconds, at least 1 once loaded from a file
  int32_t OffsetX = 0;     // where the trimmed image lies in the frame
  int32_t OffsetY = 0;

 private:
  std::unique_ptr<TCustomDIBX> image_;
  std::unique_ptr<TDIBX> mask_;
};

class TQuibItem : public THashCollectionItem {
 public:
  explicit TQuibItem(THashCollection& collection);
  ~TQuibItem() override;

  void AddUser(const void* user);
  // The last user gone puts the item on the collection's unused list.
  void RemoveUser(const void* user);
  int32_t GetUserCount() const { return static_cast<int32_t>(users_.size()); }

  int32_t GetFrameCount() const { return static_cast<int32_t>(frames_.size()); }
  // nullptr outside 0..GetFrameCount-1.
  TQuibItemFrame* GetFrame(int32_t index) const;
  int64_t GetMemorySize() const;
  int32_t GetTotalDelay() const { return totalDelay_; }
  // Size of the file's first frame as decoded, before any trimming.
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }

  // The key (name, then "?m" and "?t"): loads the file it names.
  void SetName(const std::string& key) override;
  // Rebuilds the frame images from the file (recreate: new surfaces).
  void Reload(bool recreate);
  void ReleaseSurfaces();

 private:
  TQuibCollection& Owner() const;
  void Load();

  std::vector<const void*> users_;
  int32_t totalDelay_ = 0;
  std::vector<std::unique_ptr<TQuibItemFrame>> frames_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

class TQuibCollection : public THashCollection {
 public:
  // Unused files beyond this many bytes are freed, oldest first.
  static constexpr int64_t kUnusedBudget = 5760001;

  // Files are found and read through files (which outlives the collection).
  explicit TQuibCollection(TVrFileManager& files);
  ~TQuibCollection() override;

  // The item of the file and options, loaded on first request; user becomes
  // one of its users. Decoder and file errors propagate, leaving no item
  // under the key.
  TQuibItem* GetItem(const void* user, const std::string& fileName, bool withMask, bool trim);
  TQuibItem* Items(int32_t index) const;
  void AddUnused(TQuibItem* item);
  int64_t GetUnusedBytes() const;
  int32_t GetUnusedCount() const { return static_cast<int32_t>(unused_.size()); }
  void ReleaseSurfaces();
  void ReloadAll(bool recreate);

  TVrFileManager& GetFiles() const { return *files_; }

  // name + "?m" (masks) + "?t" (trimming).
  static std::string MakeKey(const std::string& fileName, bool withMask, bool trim);

 private:
  friend class TQuibItem;
  void ForgetUnused(TQuibItem* item);

  TVrFileManager* files_;
  std::vector<TQuibItem*> unused_;  // not owning, oldest first
};

// The running picture request's cache (none between requests): the request
// sets it before the scene exists and clears it before the cache is freed.
extern TQuibCollection* GlobalQuibCache;

}  // namespace vesk
