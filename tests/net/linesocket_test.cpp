/*
 * Drives a TWSocket in line mode against a loopback server thread that writes scripted bytes, and
 * checks how the client's handlers receive that input as lines. Each test pumps the message loop
 * with PumpUntil until the collected lines, counts or event order are complete, so the assertions
 * run only after dispatch.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "net/wsocket.h"
#include "support/loopserver.h"
#include "support/net_connect.h"
#include "support/pump.h"

namespace vesk {
namespace {

using test::ConnectTo;
using test::LoopConn;
using test::LoopServer;
using test::PumpUntil;

TEST(LineMode, LinesOfOneReadAndOfSplitReadsAndTheLastAtClose) {
  LoopServer server([](LoopConn& c) {
    // The third line stops at a bare CR, so it stays held until the server gets the one-byte ack
    // and sends the LF that ends it.
    c.Write("one\r\ntwo\r\nabc\r");
    std::string ack;
    if (c.ReadExact(1, ack)) c.Write("\ndef");
    c.Close();
  });
  TWSocket s;
  s.SetLineMode(true);
  std::vector<std::string> lines;
  std::vector<std::string> order;
  s.OnDataAvailable = [&](TCustomWSocket* w, uint16_t) {
    lines.push_back(w->ReceiveStr());
    order.push_back("data");
  };
  s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { order.push_back("closed"); };
  ConnectTo(s, server.Port());
  // A HeldCount of 4 is the unterminated "abc\r", so waiting for it also ensures both whole lines
  // were delivered first.
  ASSERT_TRUE(PumpUntil([&] { return lines.size() == 2 && s.HeldCount() == 4; }));
  EXPECT_EQ(lines, (std::vector<std::string>{"one\r\n", "two\r\n"}));
  s.SendStr("k");
  ASSERT_TRUE(PumpUntil([&] { return !order.empty() && order.back() == "closed"; }));
  // After the close, "def" has no line end, yet it is still delivered as the fourth line, before
  // the closed event.
  EXPECT_EQ(lines, (std::vector<std::string>{"one\r\n", "two\r\n", "abc\r\n", "def"}));
  EXPECT_EQ(order, (std::vector<std::string>{"data", "data", "data", "data", "closed"}));
}

TEST(LineMode, EditingWithEchoAndTheLineLimit) {
  std::mutex m;
  std::string echo;
  LoopServer server([&](LoopConn& c) {
    c.Write("ab\bc\r\n");
    std::string got;
    if (c.ReadExact(8, got)) {
      std::lock_guard<std::mutex> l(m);
      echo = got;
    }
    c.Write(std::string(70000, 'x'));
    c.Hold();
  });
  TWSocket s;
  s.SetLineMode(true);
  s.LineEdit = true;
  s.LineEcho = true;
  std::vector<std::string> lines;
  int32_t limitCount = 0;
  s.OnDataAvailable = [&](TCustomWSocket* w, uint16_t) { lines.push_back(w->ReceiveStr()); };
  s.OnLineLimitExceeded = [&](TCustomWSocket*, int32_t n, bool& clear) {
    if (!limitCount) limitCount = n;
  };
  ConnectTo(s, server.Port());
  ASSERT_TRUE(PumpUntil([&] { return limitCount > 0; }));
  EXPECT_EQ(lines, (std::vector<std::string>{"ac\r\n"}));
  {
    std::lock_guard<std::mutex> l(m);
    // With editing and echo on, the backspace is echoed as backspace, space, backspace, which
    // makes the 8 bytes the server reads exactly.
    EXPECT_EQ(echo, "ab\b \bc\r\n");
  }
  // The 70000 x's carry no line end, so the limit fires once the held count passes 65536; only the
  // first reported count is kept.
  EXPECT_GT(limitCount, 65536);
  EXPECT_LE(s.HeldCount(), 70000 - limitCount);  // cleared at the limit
}

TEST(LineMode, WithoutAHandlerLinesAreDropped) {
  LoopServer server([](LoopConn& c) {
    c.Write("gone\r\nalso gone\r\n");
    c.Hold();
  });
  TWSocket s;
  s.SetLineMode(true);
  ConnectTo(s, server.Port());
  // 17 is the length of both lines (6 + 11); with no OnDataAvailable they are read and dropped,
  // leaving nothing held.
  ASSERT_TRUE(PumpUntil([&] { return s.ReadCount() == 17; }));
  EXPECT_EQ(s.HeldCount(), 0);
}

TEST(SyncWait, ReturnsWhenDoneOrTimedOut) {
  TWSocket s;
  bool done = false;
  EXPECT_EQ(s.Synchronize([&] { sock::PostMsg(0, 0, 0, 0), done = true; }, done), 0);
  done = false;
  s.Timeout = 30;
  // With done still false, WaitUntilReady returns 12001 after Timeout rather than 0.
  EXPECT_EQ(s.WaitUntilReady(done), 12001);
}

}  // namespace
}  // namespace vesk
