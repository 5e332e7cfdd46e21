// Buffered big-endian readers and writers that the picture codecs use in
// place of per-field calls on the general stream, with percentage progress.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/types.h"

namespace vesk {

class TStream;
class TDIB;

enum class TProgressStage { psStarting, psRunning, psEnding };

// Progress of a load or save: sender is the bitmap being filled or written.
using TProgressEvent = std::function<void(TDIB* sender, TProgressStage stage, uint8_t percent,
                                          bool redraw, const TRect& rect, const std::string& msg)>;

constexpr int32_t kHoxBlockSize = 65536;

// Percentage bookkeeping shared by both directions.
struct THOXProgress {
  int32_t Base = 0;
  int32_t Last = 0;
  int32_t Span = 0;
  int32_t Remaining = 99;
  int32_t Total = 1;
  int32_t Mode = 0;  // 0 by bytes consumed, 1 by a count
  int32_t PhaseStart = 0;
  int32_t LastCount = 0;
};

class THOXCustomReadStream {
 public:
  THOXCustomReadStream() = default;
  virtual ~THOXCustomReadStream() = default;
  THOXCustomReadStream(const THOXCustomReadStream&) = delete;
  THOXCustomReadStream& operator=(const THOXCustomReadStream&) = delete;

  virtual bool DoProgress(int32_t percent);

  void BeginRead(TStream& source, int32_t count);
  void EndRead();

  // Every read yields 0 and does nothing once aborted or past the end.
  uint8_t ReadByte();
  uint16_t ReadWord();
  uint32_t ReadLong();
  void ReadBytes(void* dest, int32_t count);
  void Skip(int32_t count);

  void ProgressStart();
  void ProgressPhase(int32_t mode, int32_t total, int32_t percent);
  void ProgressStep(int32_t count);
  void ProgressEnd();

  int32_t Size() const { return size_; }
  int32_t Position() const { return position_; }
  bool Aborted() const { return aborted_ != 0; }
  bool EndOfData() const { return end_of_data_ != 0; }
  bool MacBinarySkipped() const { return mac_binary_skipped_ != 0; }
  void SetSkipMacBinary(bool on) { skip_mac_binary_ = on ? 1 : 0; }
  bool SkipMacBinary() const { return skip_mac_binary_ != 0; }

 protected:
  void SetAborted() { aborted_ = 1; }
  void SetEndOfData() { end_of_data_ = 1; }
  bool Stopped() const { return aborted_ != 0 || end_of_data_ != 0; }

 private:
  void FillBlock(int32_t keep);
  // Moves what is left of the block to its start and tops it up.
  void Refill();

  THOXProgress progress_;
  int32_t size_ = 0;
  int32_t position_ = 0;
  const uint8_t* cursor_ = nullptr;
  std::unique_ptr<uint8_t[]> block_;
  int32_t left_ = 0;
  int64_t start_position_ = 0;
  uint8_t aborted_ = 0;
  uint8_t end_of_data_ = 0;
  uint8_t skip_mac_binary_ = 0;
  uint8_t mac_binary_skipped_ = 0;
  TStream* source_ = nullptr;
  bool in_place_ = false;
};

class THOXCustomGraphicReadStream : public THOXCustomReadStream {
 public:
  THOXCustomGraphicReadStream();

  bool DoProgress(int32_t percent) override;
  // Reads one picture into bitmap (nullptr: parse only); count < 1 reads to
  // the end of the stream.
  void LoadFromStream(TDIB* bitmap, TStream& stream, int32_t count);

  TProgressEvent OnProgress;
  bool Redraw = false;

  const std::string& Text() const { return text_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BitsPerPixel() const { return bits_per_pixel_; }
  int32_t BitDepth() const { return bit_depth_; }
  int32_t PaletteCount() const { return palette_count_; }
  const RGBQUAD* PaletteBlock() const { return palette_.get(); }

 protected:
  virtual void ReadImage() {}
  virtual void SetupTarget();
  RGBQUAD* EnsurePalette();

  std::string text_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bits_per_pixel_ = 0;
  int32_t bit_depth_ = 0;
  int32_t palette_count_ = 0;
  int32_t extra1_ = 0;
  int32_t extra2_ = 0;
  TDIB* target_ = nullptr;
  std::unique_ptr<RGBQUAD[]> palette_;
  uint8_t no_target_ = 0;
};

class THOXCustomWriteStream {
 public:
  THOXCustomWriteStream();
  virtual ~THOXCustomWriteStream() = default;
  THOXCustomWriteStream(const THOXCustomWriteStream&) = delete;
  THOXCustomWriteStream& operator=(const THOXCustomWriteStream&) = delete;

  virtual bool DoProgress(int32_t percent);

  void BeginWrite(TStream& stream);
  void WriteBytes(const void* data, int32_t count);
  void WriteLong(uint32_t value);
  void Flush();

  void ProgressStart();
  void ProgressPhase(int32_t mode, int32_t total, int32_t percent);
  void ProgressStep(int32_t count);
  void ProgressEnd();

  bool Aborted() const { return aborted_ != 0; }
  int64_t Written() const { return written_; }

 protected:
  THOXProgress progress_;
  int32_t pending_ = 0;
  int64_t written_ = 0;
  std::unique_ptr<uint8_t[]> block_;
  uint8_t* cursor_ = nullptr;
  TStream* target_ = nullptr;
  uint8_t aborted_ = 0;
};

class THOXCustomGraphicWriteStream : public THOXCustomWriteStream {
 public:
  bool DoProgress(int32_t percent) override;
  void SaveToStream(TDIB& bitmap, TStream& stream);

  TProgressEvent OnProgress;
  bool Redraw = false;

 protected:
  virtual void WriteImage() {}
  TDIB* source_ = nullptr;
};

// Calls the progress event the way both graphic streams report it.
bool ReportGraphicProgress(const TProgressEvent& event, TDIB* bitmap, int32_t percent,
                           bool redraw);

}  // namespace vesk
