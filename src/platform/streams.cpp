/*
 * Implements the byte streams declared in streams.h: a growable memory buffer, a read-only view
 * over borrowed memory, and a C stdio file, all behind TStream's Read, Write and Seek. The base
 * class builds size queries, exact transfers and copying out of those three virtual calls, so a
 * subclass needs only them and, where it can, SetSize. The two memory streams share one seek rule
 * through ResolveSeek, while the file stream leaves positioning to the C library. LoadFromFile and
 * SaveToFile work through a local TFileStream that closes its file when it leaves scope.
 */
#include "platform/streams.h"

#include <cstdio>
#include <cstring>

#include "platform/exceptions.h"

namespace vesk {

namespace {

// Turns origin and offset into an absolute position, clamped below at 0 but not above, so a memory
// stream may stand past its end: with size 10, Seek(5, End) gives 15, and Seek(-20, Current) from
// position 3 gives 0.
int64_t ResolveSeek(int64_t current, int64_t size, int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? current : size;
  int64_t pos = base + offset;
  return pos < 0 ? 0 : pos;
}

// file_ is kept as void* so the header needs no <cstdio>; this casts it back for each stdio call.
std::FILE* AsFile(void* f) { return static_cast<std::FILE*>(f); }

}  // namespace

// Finds the size by seeking to the end and back, which costs three virtual Seek calls; the memory
// streams override it with a direct answer.
int64_t TStream::GetSize() {
  int64_t pos = Seek(0, TSeekOrigin::Current);
  int64_t size = Seek(0, TSeekOrigin::End);
  // Restores the caller's position; without it a size query would leave the stream at its end.
  Seek(pos, TSeekOrigin::Begin);
  return size;
}

// By default a stream refuses to resize and raises EStreamError rather than ignoring the request.
void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* buffer, size_t count) {
  // A zero count never calls Read, so an empty transfer cannot raise even on a stream at its end.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// With count 0 the source is rewound and its whole size copied, so its earlier position is
// ignored; a nonzero count starts wherever the source stands.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  int64_t done = 0;
  // Copies pass through a 64 KiB stack buffer: a 150000-byte copy runs as 65536, 65536 and 18928.
  uint8_t buf[65536];
  while (done < count) {
    size_t n = static_cast<size_t>(std::min<int64_t>(count - done, sizeof buf));
    // ReadBuffer throws EReadError on a short source before that chunk is written, so a partial
    // chunk never reaches this stream.
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    done += static_cast<int64_t>(n);
  }
  return done;
}

// Reads are capped by the bytes left after position_, and at or past the end it answers 0 without
// moving: with size 10, position 7 and count 5 it copies 3 bytes and ends at 10.
size_t TMemoryStream::Read(void* buffer, size_t count) {
  int64_t size = GetSize();
  if (position_ >= size || count == 0) return 0;
  size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - position_));
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  // A write reaching past the end grows the vector first; after a seek beyond the end, resize
  // fills the gap with zero bytes.
  int64_t end = position_ + static_cast<int64_t>(count);
  if (end > GetSize()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + position_, buffer, count);
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  position_ = ResolveSeek(position_, GetSize(), offset, origin);
  return position_;
}

// Negative sizes become 0, and a shrink pulls position_ back to the new end so it never lies past
// the data.
void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  data_.resize(static_cast<size_t>(size));
  if (position_ > size) position_ = size;
}

void TMemoryStream::Clear() {
  data_.clear();
  // shrink_to_fit asks the vector to give up its capacity as well as its contents.
  data_.shrink_to_fit();
  position_ = 0;
}

// Rewinds the source and reads exactly its size into a buffer sized beforehand, so Memory() then
// holds the whole source; a short read raises EReadError, and this stream ends at position 0.
void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  int64_t size = source.GetSize();
  SetSize(size);
  if (size > 0) source.ReadBuffer(data_.data(), static_cast<size_t>(size));
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  // Opened for reading; f closes the file when it leaves scope, also when the load throws.
  TFileStream f(path, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMemoryStream::SaveToStream(TStream& dest) const {
  // Writes the entire buffer whatever position_ is, and leaves position_ unchanged.
  dest.WriteBuffer(data_.data(), data_.size());
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  // fmCreate opens with "w+b", which creates the file or truncates an existing one.
  TFileStream f(path, fmCreate);
  SaveToStream(f);
}

// Same capping as the owned memory stream but against the fixed size_ from construction; the
// caller's memory must outlive the stream.
size_t TBorrowedMemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= static_cast<int64_t>(size_) || count == 0) return 0;
  size_t n = std::min(count, size_ - static_cast<size_t>(position_));
  std::memcpy(buffer, data_ + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

// A write always moves nothing, so WriteBuffer on this stream raises EWriteError for any nonzero
// count.
size_t TBorrowedMemoryStream::Write(const void*, size_t) { return 0; }

int64_t TBorrowedMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  // position_ may end past size_; Read then answers 0 because it checks the position first.
  position_ = ResolveSeek(position_, static_cast<int64_t>(size_), offset, origin);
  return position_;
}

TFileStream::TFileStream(const std::string& path, uint16_t mode) {
  // fmCreate is tested first because its value has every bit set; otherwise only the two low
  // access bits matter, so fmOpenRead with fmShareDenyWrite gives "rb", and write access gives
  // "r+b", which needs an existing file. Sharing bits have no effect.
  const char* how = mode == fmCreate ? "w+b" : (mode & 3) == fmOpenRead ? "rb" : "r+b";
  file_ = std::fopen(path.c_str(), how);
  if (!file_) throw EFOpenError("Cannot open file \"" + path + "\"");
}

// The constructor throws when fopen fails, so only a stream holding an open file reaches this
// destructor.
TFileStream::~TFileStream() { std::fclose(AsFile(file_)); }

size_t TFileStream::Read(void* buffer, size_t count) {
  // Zero counts skip fread; otherwise the result may be short at end of file or on error, which
  // ReadBuffer turns into EReadError.
  return count == 0 ? 0 : std::fread(buffer, 1, count, AsFile(file_));
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  return count == 0 ? 0 : std::fwrite(buffer, 1, count, AsFile(file_));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Maps the origin onto stdio's whence; the 64-bit seek and tell calls keep offsets past 2 GiB
  // working, and the answer is the position reported after the seek.
  int whence = origin == TSeekOrigin::Begin ? SEEK_SET : origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END;
#ifdef _WIN32
  _fseeki64(AsFile(file_), offset, whence);
  return _ftelli64(AsFile(file_));
#else
  fseeko(AsFile(file_), offset, whence);
  return ftello(AsFile(file_));
#endif
}

// Existence here means the file opens for reading, so a file that is present but unreadable
// answers false.
bool FileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace vesk
