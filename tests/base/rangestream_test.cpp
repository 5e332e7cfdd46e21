#include "base/rangestream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace vesk {
namespace {

TMemoryStream MakeBase(int size) {
  TMemoryStream m;
  for (int i = 0; i < size; ++i) {
    uint8_t b = static_cast<uint8_t>(i);
    m.WriteBuffer(&b, 1);
  }
  return m;
}

TEST(RangeStream, PositionsAndReadsStayInsideTheWindow) {
  TMemoryStream base = MakeBase(1000);
  TRangeStream w;
  w.SetRange(base, 100, 50);
  EXPECT_EQ(base.GetPosition(), 100);
  EXPECT_EQ(w.Seek(0, TSeekOrigin::End), 50);
  EXPECT_EQ(w.Seek(-200, TSeekOrigin::Begin), 0);
  EXPECT_EQ(w.Seek(10, TSeekOrigin::Current), 10);
  EXPECT_EQ(w.Seek(500, TSeekOrigin::Current), 50);
  EXPECT_EQ(w.GetSize(), 50);
  EXPECT_EQ(w.Seek(30, TSeekOrigin::Begin), 30);
  uint8_t buf[80] = {};
  ASSERT_EQ(w.Read(buf, 80), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(buf[i], 130 + i);
  EXPECT_EQ(w.Read(buf, 1), 0u);
  EXPECT_EQ(w.Write(buf, 5), 0u);
  EXPECT_EQ(base.GetSize(), 1000);
  EXPECT_EQ(base.Memory()[130], 130);
}

TEST(RangeStream, ZeroLengthTakesTheWholeBaseSize) {
  TMemoryStream base = MakeBase(1000);
  TRangeStream w;
  w.SetRange(base, 100, 0);
  EXPECT_EQ(w.GetLength(), 1000);
  w.SetPosition(0);
  std::vector<uint8_t> buf(2000);
  EXPECT_EQ(w.Read(buf.data(), buf.size()), 900u);  // the base's own end
  EXPECT_EQ(buf[0], 100);
}

TEST(RangeStream, WindowsOverOneBaseReadTheirOwnBytesAfterSeeking) {
  TMemoryStream base = MakeBase(300);
  TRangeStream a, b;
  a.SetRange(base, 0, 100);
  b.SetRange(base, 200, 100);
  uint8_t x = 0;
  b.SetPosition(5);
  a.SetPosition(5);
  ASSERT_EQ(a.Read(&x, 1), 1u);
  EXPECT_EQ(x, 5);
  // b does not reposition the base that a left before b's window.
  EXPECT_EQ(b.Read(&x, 1), 0u);
  b.SetPosition(5);
  ASSERT_EQ(b.Read(&x, 1), 1u);
  EXPECT_EQ(x, 205 % 256);
}

// Each read positions and reads the base under the window's lock, so two
// threads reading one window share out its bytes: every chunk is a run of
// consecutive bytes and together they are the window, once.
TEST(RangeStream, ConcurrentReadsOfOneWindowNeverInterleave) {
  for (int round = 0; round < 20; ++round) {
    TMemoryStream base = MakeBase(40000);
    TRangeStream w;
    w.SetRange(base, 1000, 30000);
    size_t total[2] = {0, 0};
    bool runs[2] = {true, true};
    auto reader = [&](int t) {
      uint8_t buf[3];
      while (size_t n = w.Read(buf, sizeof buf)) {
        total[t] += n;
        for (size_t i = 1; i < n; ++i) runs[t] &= buf[i] == static_cast<uint8_t>(buf[i - 1] + 1);
      }
    };
    std::thread a(reader, 0), b(reader, 1);
    a.join();
    b.join();
    ASSERT_EQ(total[0] + total[1], 30000u);
    ASSERT_TRUE(runs[0] && runs[1]);
  }
}

TEST(RangeStream, HostileOffsetsAndLengthsAreClamped) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  TMemoryStream base = MakeBase(64);
  TRangeStream w;
  uint8_t buf[8];
  w.SetRange(base, -5, -1);  // before the start, negative size: empty window at 0
  EXPECT_EQ(w.GetOffset(), 0);
  EXPECT_EQ(w.GetSize(), 0);
  EXPECT_EQ(w.Read(buf, 8), 0u);
  w.SetRange(base, kMax - 1, 100);
  EXPECT_EQ(w.GetLength(), 1);
  EXPECT_EQ(w.Seek(kMax, TSeekOrigin::Begin), 1);
  EXPECT_EQ(w.Seek(std::numeric_limits<int64_t>::min(), TSeekOrigin::End), 0);
  EXPECT_EQ(w.Read(buf, 8), 0u);
  TRangeStream unset;
  EXPECT_EQ(unset.Read(buf, 8), 0u);
  EXPECT_EQ(unset.Seek(3, TSeekOrigin::Begin), 0);
}

}  // namespace
}  // namespace vesk
