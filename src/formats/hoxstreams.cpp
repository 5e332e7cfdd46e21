/*
 * Buffered big-endian readers and writers over a general stream, with percentage progress.
 * BeginRead fixes a byte window that starts at the source's current position. It then either reads
 * a memory stream in place or reads through a 64 KiB block that FillBlock and Refill top up. Reads
 * past the window set end_of_data_, and from then on every read is a no-op. EndRead puts the
 * source just after the consumed bytes. The writer gathers bytes in its own block and Flush hands
 * them to the target. Start, Phase and Step share 99 percent among the phases, and a true answer
 * from the DoProgress hook aborts the stream.
 */
#include "formats/hoxstreams.h"

#include <algorithm>
#include <cstring>

#include "formats/sfunc.h"
#include "imaging/dib.h"
#include "platform/streams.h"

namespace vesk {

namespace {

// Stream sizes are 64-bit and the window is 32-bit; for example, a 3 GiB remainder becomes
// INT32_MAX.
int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void Start(THOXProgress& p) {
  p.Base = 0;
  p.Last = 0;
  p.Span = 0;
  // Only 99 percent is shared among the phases, so 100 is reached only by ProgressEnd.
  p.Remaining = 99;
}

// Closes the previous phase by adding its span to Base, then gives the new phase a share of what
// remains. Example: starting with Remaining 99, percent 50 gives Span 49; a later phase with
// percent 0 gets Base 49 and Span 50.
void Phase(THOXProgress& p, int32_t mode, int32_t total, int32_t percent) {
  p.Base += p.Span;
  p.Last = p.Base;
  p.Remaining -= p.Span;
  p.Mode = mode;
  // A total of 0 becomes 1 so that Step never divides by zero.
  p.Total = total == 0 ? 1 : total;
  p.Span = percent > 0 && percent < 100 ? p.Remaining * percent / 100 : p.Remaining;
}

// Answers the percentage to report, or -1 when it has not grown.
int32_t Step(THOXProgress& p, int64_t consumed, int32_t count) {
  int64_t done;
  if (p.Mode == 0) {
    // By bytes: with Span 49 and Total 1000, 500 bytes consumed gives done 24.
    done = consumed * p.Span / p.Total;
  } else {
    // By count: once count reaches Total, the whole span is reported; the cast keeps Span*count in
    // 64 bits.
    done = p.Total > count ? static_cast<int64_t>(p.Span) * count / p.Total : p.Span;
  }
  int64_t percent = p.Base + done;
  // Only growth is reported, so repeated steps at the same percentage do not call DoProgress
  // again.
  if (percent <= p.Last) return -1;
  p.Last = static_cast<int32_t>(percent);
  if (p.Mode == 1) p.LastCount = count;
  return p.Last;
}

}  // namespace

// ---------------------------------------------------------------- reader

bool THOXCustomReadStream::DoProgress(int32_t) { return false; }

void THOXCustomReadStream::BeginRead(TStream& source, int32_t count) {
  source_ = &source;
  start_position_ = source.GetPosition();
  // A count below 1 reads to the end of the source; for example, size 5000 at position 1000 gives
  // a window of 4000.
  size_ = count >= 1 ? count : ClampToInt32(source.GetSize() - start_position_);
  position_ = 0;
  aborted_ = 0;
  end_of_data_ = 0;
  mac_binary_skipped_ = 0;
  left_ = 0;
  cursor_ = nullptr;
  in_place_ = false;
  // An empty window is flagged as ended at once, so every read answers 0.
  if (size_ <= 0) {
    size_ = 0;
    end_of_data_ = 1;
    return;
  }
  // The cursor points straight into the memory stream's buffer. Because left_ equals size_, left_
  // always covers a bounds-checked read, so Refill and the null block are never reached in this
  // mode.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&source)) {
    // Read the memory in place; a count beyond the data is cut to it.
    int64_t avail = memory->GetSize() - start_position_;
    if (avail < size_) size_ = ClampToInt32(std::max<int64_t>(avail, 0));
    if (size_ <= 0) {
      end_of_data_ = 1;
      return;
    }
    in_place_ = true;
    cursor_ = memory->Memory() + start_position_;
    left_ = size_;
  } else {
    // The block is allocated only when missing; EndRead frees it.
    if (!block_) block_ = std::make_unique_for_overwrite<uint8_t[]>(kHoxBlockSize);
    FillBlock(0);
  }
  // Skips a 128-byte MacBinary header, recognised by zero bytes at offsets 0 and 74. position_
  // counts the header, so it stays part of the window.
  if (skip_mac_binary_ && size_ > 128 && left_ > 74 && cursor_[0] == 0 && cursor_[74] == 0) {
    cursor_ += 128;
    left_ -= 128;
    position_ = 128;
    mac_binary_skipped_ = 1;
  }
}

// Invariant: bytes taken from the source equal position_ + left_. Example: size 100000, position
// 65534, keep 2 gives n = min(34464, 65534) = 34464, so left_ becomes 34466.
void THOXCustomReadStream::FillBlock(int32_t keep) {
  // Only what the source still holds behind the kept bytes is read.
  int32_t n = std::min(size_ - position_ - keep, kHoxBlockSize - keep);
  if (n > 0) source_->ReadBuffer(block_.get() + keep, static_cast<size_t>(n));
  left_ = keep + std::max(n, 0);
  cursor_ = block_.get();
}

void THOXCustomReadStream::Refill() {
  // The kept tail overlaps the start of the block, so memmove is needed.
  if (left_ > 0) std::memmove(block_.get(), cursor_, static_cast<size_t>(left_));
  FillBlock(left_);
}

uint8_t THOXCustomReadStream::ReadByte() {
  if (Stopped()) return 0;
  // The bounds check comes before the refill, so a refill never runs past the window.
  if (position_ + 1 > size_) {
    end_of_data_ = 1;
    return 0;
  }
  if (left_ < 1) Refill();
  --left_;
  ++position_;
  return *cursor_++;
}

uint16_t THOXCustomReadStream::ReadWord() {
  if (Stopped()) return 0;
  if (position_ + 2 > size_) {
    end_of_data_ = 1;
    return 0;
  }
  if (left_ < 2) Refill();
  // Big-endian: bytes 0x12 0x34 give 0x1234.
  uint16_t v = static_cast<uint16_t>(cursor_[0] << 8 | cursor_[1]);
  cursor_ += 2;
  left_ -= 2;
  position_ += 2;
  return v;
}

uint32_t THOXCustomReadStream::ReadLong() {
  if (Stopped()) return 0;
  // The 64-bit sum keeps position_ + 4 from overflowing near INT32_MAX.
  if (static_cast<int64_t>(position_) + 4 > size_) {
    end_of_data_ = 1;
    return 0;
  }
  if (left_ < 4) Refill();
  uint32_t v = static_cast<uint32_t>(cursor_[0]) << 24 | static_cast<uint32_t>(cursor_[1]) << 16 |
               static_cast<uint32_t>(cursor_[2]) << 8 | cursor_[3];
  cursor_ += 4;
  left_ -= 4;
  position_ += 4;
  return v;
}

void THOXCustomReadStream::ReadBytes(void* dest, int32_t count) {
  if (Stopped()) return;
  // A count below 1 aborts the whole stream rather than being ignored.
  if (count < 1) {
    aborted_ = 1;
    return;
  }
  if (static_cast<int64_t>(position_) + count > size_) {
    end_of_data_ = 1;
    return;
  }
  auto* out = static_cast<uint8_t*>(dest);
  // Takes what the block holds first. Example: left 100 and count 200000 give first 100, direct
  // 134364 read straight into dest, and a final block from which 65536 bytes are copied.
  int32_t first = std::min(left_, count);
  std::memcpy(out, cursor_, static_cast<size_t>(first));
  cursor_ += first;
  left_ -= first;
  position_ += first;
  out += first;
  int32_t rest = count - first;
  if (rest == 0) return;
  if (rest >= kHoxBlockSize) {
    int32_t direct = rest - kHoxBlockSize;
    if (direct > 0) source_->ReadBuffer(out, static_cast<size_t>(direct));
    position_ += direct;
    out += direct;
    rest -= direct;
  }
  // The earlier bounds check ensures that this fill yields at least rest bytes.
  FillBlock(0);
  std::memcpy(out, cursor_, static_cast<size_t>(rest));
  cursor_ += rest;
  left_ -= rest;
  position_ += rest;
}

void THOXCustomReadStream::Skip(int32_t count) {
  if (Stopped()) return;
  // A negative count would move backwards and read the same data again.
  if (count <= 0) {
    aborted_ = 1;
    return;
  }
  if (static_cast<int64_t>(position_) + count > size_) {
    end_of_data_ = 1;
    return;
  }
  // In place, left_ always covers count, so only the buffered case ever seeks the source.
  if (count <= left_) {
    cursor_ += count;
    left_ -= count;
  } else {
    // Seeks past the unbuffered part and drops the block, which keeps the position_ + left_
    // invariant; the next read refills.
    source_->Seek(count - left_, TSeekOrigin::Current);
    left_ = 0;
    if (block_) cursor_ = block_.get();
  }
  position_ += count;
}

void THOXCustomReadStream::EndRead() {
  block_.reset();
  left_ = 0;
  cursor_ = nullptr;
  // Bytes buffered but not consumed are handed back by positioning the source at start + consumed.
  if (source_) source_->SetPosition(start_position_ + position_);
}

void THOXCustomReadStream::ProgressStart() {
  Start(progress_);
  // A false answer keeps any abort that was already set.
  aborted_ = DoProgress(0) ? 1 : aborted_;
}

void THOXCustomReadStream::ProgressPhase(int32_t mode, int32_t total, int32_t percent) {
  // In bytes mode, progress is measured from where the phase began, against the whole window size.
  if (mode == 0) {
    total = size_;
    progress_.PhaseStart = position_;
  }
  Phase(progress_, mode, total, percent);
}

void THOXCustomReadStream::ProgressStep(int32_t count) {
  int32_t p = Step(progress_, static_cast<int64_t>(position_) - progress_.PhaseStart, count);
  if (p >= 0 && DoProgress(p)) aborted_ = 1;
}

void THOXCustomReadStream::ProgressEnd() {
  if (DoProgress(100)) aborted_ = 1;
}

// -------------------------------------------------------- graphic reader

bool ReportGraphicProgress(const TProgressEvent& event, TDIB* bitmap, int32_t percent,
                           bool redraw) {
  // This function never asks for an abort; it only reports.
  if (!bitmap || !event) return false;
  // Percent 0 or less is starting, 1 to 99 is running, and 100 or more is ending.
  TProgressStage stage = percent <= 0    ? TProgressStage::psStarting
                         : percent < 100 ? TProgressStage::psRunning
                                         : TProgressStage::psEnding;
  event(bitmap, stage, static_cast<uint8_t>(std::clamp(percent, 0, 100)), redraw, TRect{},
        std::string());
  return false;
}

// Graphic readers skip a MacBinary header by default.
THOXCustomGraphicReadStream::THOXCustomGraphicReadStream() { SetSkipMacBinary(true); }

bool THOXCustomGraphicReadStream::DoProgress(int32_t percent) {
  return ReportGraphicProgress(OnProgress, target_, percent, Redraw);
}

void THOXCustomGraphicReadStream::LoadFromStream(TDIB* bitmap, TStream& stream, int32_t count) {
  target_ = bitmap;
  no_target_ = bitmap == nullptr ? 1 : 0;
  // Frees the palette when this call returns or unwinds.
  struct Cleanup {
    THOXCustomGraphicReadStream* self;
    ~Cleanup() { self->palette_.reset(); }
  } cleanup{this};
  BeginRead(stream, count);
  text_.clear();
  palette_count_ = 0;
  extra1_ = 0;
  extra2_ = 0;
  ReadImage();
  EndRead();
}

RGBQUAD* THOXCustomGraphicReadStream::EnsurePalette() {
  if (!palette_) palette_ = std::make_unique<RGBQUAD[]>(256);
  return palette_.get();
}

// Depths 1, 4, 8, 24 and 32 get 888, 16 gets 565, 15 gets 555 stored as 16 bits, and any other
// depth gets 888 at 24 bits. Palette entries beyond palette_count_, up to 256, stay zero.
void THOXCustomGraphicReadStream::SetupTarget() {
  if (!target_) return;
  target_->Clear();
  int32_t bits = bits_per_pixel_;
  switch (bits) {
    case 1: case 4: case 8: case 16: case 24: case 32:
      target_->OwnPixelFormat() = bits == 16 ? PixelFormat565() : PixelFormat888();
      break;
    case 15:
      target_->OwnPixelFormat() = PixelFormat555();
      bits = 16;
      break;
    default:
      target_->OwnPixelFormat() = PixelFormat888();
      bits = 24;
      break;
  }
  TColorTable table{};
  if (palette_) {
    int32_t n = std::clamp(palette_count_, 0, 256);
    std::copy(palette_.get(), palette_.get() + n, table.begin());
  }
  target_->ColorTable() = table;
  target_->SetSize(width_, height_, bits);
  target_->UpdatePalette();
}

// ---------------------------------------------------------------- writer

THOXCustomWriteStream::THOXCustomWriteStream()
    : block_(std::make_unique_for_overwrite<uint8_t[]>(kHoxBlockSize)) {
  // The block is allocated once here and reused by every BeginWrite.
  cursor_ = block_.get();
}

bool THOXCustomWriteStream::DoProgress(int32_t) { return false; }

void THOXCustomWriteStream::BeginWrite(TStream& stream) {
  target_ = &stream;
  cursor_ = block_.get();
  written_ = 0;
  pending_ = 0;
}

void THOXCustomWriteStream::WriteBytes(const void* data, int32_t count) {
  if (aborted_) return;
  if (count <= 0) {
    aborted_ = 1;
    return;
  }
  // Small writes are buffered and flush first when the block would fill; for example, 65000
  // pending plus 600 flushes. Writes of 65520 bytes or more flush and go straight to the target.
  if (count < 65520) {
    if (pending_ + count >= kHoxBlockSize) Flush();
    std::memcpy(cursor_, data, static_cast<size_t>(count));
    cursor_ += count;
    pending_ += count;
  } else {
    Flush();
    target_->WriteBuffer(data, static_cast<size_t>(count));
    written_ += count;
  }
}

void THOXCustomWriteStream::WriteLong(uint32_t value) {
  if (aborted_) return;
  // Flushes early so that the four big-endian bytes always fit in the block.
  if (pending_ + 4 >= kHoxBlockSize) Flush();
  cursor_[0] = static_cast<uint8_t>(value >> 24);
  cursor_[1] = static_cast<uint8_t>(value >> 16);
  cursor_[2] = static_cast<uint8_t>(value >> 8);
  cursor_[3] = static_cast<uint8_t>(value);
  cursor_ += 4;
  pending_ += 4;
}

void THOXCustomWriteStream::Flush() {
  if (pending_ > 0) {
    target_->WriteBuffer(block_.get(), static_cast<size_t>(pending_));
    // written_ counts only the bytes already handed to the target.
    written_ += pending_;
    pending_ = 0;
    cursor_ = block_.get();
  }
}

void THOXCustomWriteStream::ProgressStart() {
  Start(progress_);
  if (DoProgress(0)) aborted_ = 1;
}

void THOXCustomWriteStream::ProgressPhase(int32_t, int32_t total, int32_t percent) {
  // The writer always counts progress by items, whatever mode is asked for.
  Phase(progress_, 1, total, percent);
}

void THOXCustomWriteStream::ProgressStep(int32_t count) {
  int32_t p = Step(progress_, 0, count);
  if (p >= 0 && DoProgress(p)) aborted_ = 1;
}

void THOXCustomWriteStream::ProgressEnd() {
  if (DoProgress(100)) aborted_ = 1;
}

bool THOXCustomGraphicWriteStream::DoProgress(int32_t percent) {
  return ReportGraphicProgress(OnProgress, source_, percent, Redraw);
}

void THOXCustomGraphicWriteStream::SaveToStream(TDIB& bitmap, TStream& stream) {
  BeginWrite(stream);
  // source_ must be set before WriteImage, which reads from it; the final flush writes the last
  // partial block.
  source_ = &bitmap;
  WriteImage();
  if (pending_ > 0) Flush();
}

}  // namespace vesk
