/*
 * Checks the memory, file and borrowed-memory streams: reading back at the position, the error
 * types for short reads and missing files, and copying a whole source.
 */
#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "support/testing.h"

namespace vesk {
namespace {

TEST(MemoryStream, ReadsWhatWasWrittenAndRefusesShortReads) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.GetSize(), 6);
  m.SetPosition(2);
  char buf[4] = {};
  m.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  // After the 4-byte read the position is at the end, so even one more byte throws EReadError
  // rather than reading short.
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
  EXPECT_EQ(m.Seek(-10, TSeekOrigin::Current), 0);  // never before the start
}

TEST(FileStream, RoundTripsThroughDiskAndReportsMissingFiles) {
  std::string dir = test::MakeTempDir("streams");
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  m.SaveToFile(dir + "h.bin");
  TMemoryStream back;
  back.LoadFromFile(dir + "h.bin");
  ASSERT_EQ(back.GetSize(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Memory()), 5), "hello");
  EXPECT_THROW(TFileStream(dir + "missing.bin", fmOpenRead), EFOpenError);
}

TEST(BorrowedMemoryStream, CopyFromWholeSource) {
  const char src[] = "0123456789";
  TBorrowedMemoryStream b(src, 10);
  b.SetPosition(7);
  TMemoryStream m;
  // A count of 0 copies the whole source from its start, whatever its position (7 here), so all 10
  // bytes arrive.
  EXPECT_EQ(m.CopyFrom(b, 0), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 10), src);
}

}  // namespace
}  // namespace vesk
