/*
 * Runs TWSocket connections through a scripted SOCKS server test double and, outside Windows,
 * through real server processes. FetchThrough sets the SOCKS level, optional credentials and
 * target, sends a plain HTTP GET once connected, and pumps until the session closes, returning
 * what the handlers saw as an Outcome. The cases compare the exact request bytes the SOCKS server
 * recorded, the code and text reported on failure, and how a split reply's bound address and
 * trailing data are handled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/httpprot.h"
#include "net/wsocket.h"
#include "support/httpserver.h"
#include "support/pump.h"
#include "support/servers.h"
#include "support/socksserver.h"

namespace vesk {
namespace {

using test::PumpUntil;
using test::SocksScript;
using test::TestHttpServer;
using test::TestSocksServer;

struct Outcome {
  // -1 means OnSessionConnected never ran; otherwise it is the code it was given, 0 on success.
  int connected = -1;
  int socksError = 0;
  std::string socksMessage;
  std::string data;
  bool closed = false;
};

// Fetches /page of the HTTP server through a SOCKS server with a raw socket.
Outcome FetchThrough(uint16_t socksPort, const std::string& level, const std::string& addr, uint16_t httpPort,
                     const std::string& user = "", const std::string& pass = "") {
  TWSocket s;
  Outcome o;
  s.SetSocksServer("127.0.0.1");
  s.SetSocksPort(std::to_string(socksPort));
  s.SetSocksLevel(level);
  if (!user.empty()) {
    s.SocksUsercode = user;
    s.SocksPassword = pass;
    // Usercode authentication is turned on only when a user is given, so empty credentials run the
    // handshake without it.
    s.SocksAuthentication = socksAuthenticateUsercode;
  }
  s.SetAddr(addr);
  s.SetPort(std::to_string(httpPort));
  s.SetProto("tcp");
  s.OnSocksError = [&](TCustomWSocket*, int32_t e, const std::string& m) {
    o.socksError = e;
    o.socksMessage = m;
  };
  s.OnSessionConnected = [&](TCustomWSocket* w, uint16_t e) {
    o.connected = e;
    if (e == 0) w->SendStr("GET /page HTTP/1.0\r\n\r\n");
  };
  s.OnDataAvailable = [&](TCustomWSocket* w, uint16_t) { o.data += w->ReceiveStr(); };
  s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { o.closed = true; };
  s.Connect();
  EXPECT_TRUE(PumpUntil([&] { return o.closed; }));
  // After the close the socket no longer reports the SOCKS server it was given, so every fetch
  // configures a fresh socket.
  EXPECT_EQ(s.SocksServer(), "");  // every close resets the SOCKS settings
  return o;
}

bool EndsWithPage(const std::string& response) {
  // 11 is the length of "<p>page</p>"; the response headers before it are not compared.
  return response.size() >= 11 && response.compare(response.size() - 11, 11, "<p>page</p>") == 0;
}

TEST(Socks, EveryLevelReachesThePageAndSendsItsRequestBytes) {
  TestHttpServer http;
  const uint16_t hp = http.Port();
  // The target port in network byte order, high byte first, as the expected requests embed it;
  // 8080 gives 0x1F then 0x90.
  const std::string port{char(hp >> 8), char(hp & 0xFF)};
  struct Case {
    const char* level;
    const char* addr;
    std::string user, pass;
    std::string request;
  } cases[] = {
      {"5", "localhost", "", "", std::string("\x05\x01\x00\x05\x01\x00\x03\x09localhost", 17) + port},
      {"5", "127.0.0.1", "user", "pass",
       std::string("\x05\x01\x02\x01\x04user\x04pass\x05\x01\x00\x03\x09" "127.0.0.1", 28) + port},
      {"4", "127.0.0.1", "", "", std::string("\x04\x01", 2) + port + std::string("\x7F\x00\x00\x01\x00", 5)},
      {"4a", "localhost", "", "",
       std::string("\x04\x01", 2) + port + std::string("\x00\x00\x00\x01\x00localhost\x00", 15)},
  };
  for (const auto& c : cases) {
    SocksScript script;
    script.user = c.user;
    script.pass = c.pass;
    TestSocksServer socks(script);
    Outcome o = FetchThrough(socks.Port(), c.level, c.addr, hp, c.user, c.pass);
    EXPECT_EQ(o.connected, 0) << c.level << " " << c.addr;
    EXPECT_TRUE(EndsWithPage(o.data)) << o.data;
    // Each case builds its own server, so the single recorded request is this client's and is
    // compared byte for byte.
    ASSERT_EQ(socks.Requests().size(), 1u);
    EXPECT_EQ(socks.Requests()[0], c.request) << c.level;
  }
}

TEST(Socks, FailuresAreReportedThreeWays) {
  struct Case {
    const char* level;
    SocksScript script;
    int code;
    const char* message;
  } cases[] = {
      {"4", {91}, 20016, "request rejected or failed"},
      {"4", {92}, 20008, "connection refused"},
      {"4", {93}, 20015, "authentification failed"},
      {"4", {17}, 20012, "unassigned error #17"},
      {"5", {5}, 20008, "connection refused"},
      {"5", {2}, 20005, "connection not allowed by ruleset"},
      {"5", {99}, 20012, "unassigned error #99"},
      {"5", {-1, "user", "other"}, 20015, "socks authentication failed"},
  };
  for (const auto& c : cases) {
    TestSocksServer socks(c.script);
    // The client always sends the password "pass", so the last case, whose script expects "other",
    // fails at authentication.
    Outcome o = FetchThrough(socks.Port(), c.level, "127.0.0.1", 80, c.script.user, "pass");
    // A failure shows in three ways: OnSocksError gets the code and message, OnSessionConnected
    // gets the same code, and the session closes.
    EXPECT_EQ(o.socksError, c.code) << c.message;
    EXPECT_EQ(o.socksMessage, c.message);
    EXPECT_EQ(o.connected, c.code);
    EXPECT_TRUE(o.closed);
  }
}

TEST(Socks, LongBoundNamesSplitRepliesAndTheDataAfterThem) {
  // 255 is the largest name a one-byte length can announce.
  for (size_t len : {20u, 255u}) {
    SocksScript script;
    script.boundName = std::string(len, 'n');
    script.extra = "hello";
    script.splitReply = true;
    TestSocksServer socks(script);
    TWSocket s;
    s.SetSocksServer("127.0.0.1");
    s.SetSocksPort(std::to_string(socks.Port()));
    s.SetAddr("somewhere");
    s.SetPort("80");
    s.SetProto("tcp");
    std::string data;
    int connected = -1;
    s.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected = e; };
    s.OnDataAvailable = [&](TCustomWSocket* w, uint16_t) { data += w->ReceiveStr(); };
    s.Connect();
    // Waiting for "hello" proves that bytes following the split reply in the same stream reach
    // OnDataAvailable rather than being read as part of the reply.
    ASSERT_TRUE(PumpUntil([&] { return data == "hello"; })) << len;
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(s.BoundAddr(), std::string(len, 'n'));
    EXPECT_EQ(s.BoundPort(), "8080");
  }
}

TEST(Socks, SettingsAndLimits) {
  TWSocket s;
  s.SetSocksLevel("4a");
  // The level is stored upper-cased, and anything other than 4, 4A or 5 throws.
  EXPECT_EQ(s.SocksLevel(), "4A");
  try {
    s.SetSocksLevel("6");
    FAIL();
  } catch (const ESocketException& e) {
    EXPECT_STREQ(e.what(), "Invalid socks level. Must be 4, 4A or 5.");
  }
  s.SetSocksServer("127.0.0.1");
  s.SetSocksPort("1080");
  s.SetProto("udp");
  s.SetAddr("h");
  s.SetPort("80");
  // With a SOCKS server set, Connect refuses udp, and Listen is refused outright.
  EXPECT_THROW(s.Connect(), ESocketException);
  s.SetProto("tcp");
  EXPECT_THROW(s.Listen(), ESocketException);
}

#ifndef _WIN32
// The same fetches through Debian's servers: dante for SOCKS 4 and 5,
// tinyproxy as the HTTP proxy of the client.
TEST(RealServers, DanteAndTinyproxy) {
  TestHttpServer http;
  test::ServerProcess dante = test::ServerProcess::Dante();
  test::ServerProcess tiny = test::ServerProcess::Tinyproxy();
  // The test is skipped rather than failed when either server process is not running.
  if (!dante.Running() || !tiny.Running()) GTEST_SKIP() << "danted or tinyproxy not installed";
  for (const char* level : {"4", "5"}) {
    Outcome o = FetchThrough(dante.Port(), level, "127.0.0.1", http.Port());
    EXPECT_EQ(o.connected, 0) << level;
    EXPECT_TRUE(EndsWithPage(o.data)) << level << o.data;
  }
  THttpCli cli;
  TMemoryStream body;
  cli.RcvdStream = &body;
  cli.Proxy = "127.0.0.1:" + std::to_string(tiny.Port());
  cli.URL = http.Url("/page");
  cli.Get();
  // The body stream receives only the page's 11 bytes.
  EXPECT_EQ(body.GetSize(), 11);
  EXPECT_NE(http.Requests().back().find("Via: "), std::string::npos);  // it went through the proxy
}
#endif

}  // namespace
}  // namespace vesk
