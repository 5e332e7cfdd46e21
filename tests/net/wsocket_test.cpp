/*
 * Checks TWSocket's helper functions, its chunk buffer and its configuration errors, and, over
 * loopback, its send, receive, accept and close. The loopback tests connect to a LoopServer thread
 * or to another TWSocket, then pump the message loop until a handler-set flag shows the event
 * arrived. The handlers only record what they saw, so the assertions run afterwards on the test
 * thread. Several checks depend on the socket's settings being cleared whenever a session closes.
 */
#include "net/wsocket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/loopserver.h"
#include "support/net_connect.h"
#include "support/pump.h"

namespace vesk {
namespace {

using test::ConnectTo;
using test::LoopConn;
using test::LoopServer;
using test::PumpUntil;

TEST(WSocketText, DottedAddressesAndErrorTexts) {
  struct Case {
    const char* text;
    bool dotted;
  } cases[] = {{"1.2.3.4", true},   {" 1.2.3.4 ", true}, {"255.255.255.255", true}, {"1.2.3", false},
               {".1.2.3.4", false}, {"1.2.3.256", false}, {"1..2.3", false},        {"1.2.3.4.", false},
               {"1.2.3.4x", false}, {"", false},          {"a.b.c.d", false}};
  // Only four decimal fields of 0 to 255, separated by single dots, pass; surrounding blanks are
  // trimmed, but any stray character, empty field or trailing dot fails.
  for (const auto& c : cases) EXPECT_EQ(WSocketIsDottedIP(c.text), c.dotted) << c.text;
  EXPECT_EQ(WSocketErrorDesc(0), "No Error");
  EXPECT_EQ(WSocketErrorDesc(12345), "Not a WinSock error");
  EXPECT_EQ(WSocketErrorDesc(10061), "Connection refused");
  EXPECT_EQ(WSocketErrorDesc(11004), "No Data");
  // Port parsing takes the leading digits, so "8080x" gives 8080, while empty text throws.
  EXPECT_EQ(WSocketResolvePort("8080x", "tcp"), 8080);
  EXPECT_EQ(WSocketResolveProto("tcp"), 6);
  EXPECT_THROW(WSocketResolvePort("", "tcp"), ESocketException);
  EXPECT_THROW(WSocketResolveHost("1.2.3.256x"), ESocketException);
  EXPECT_EQ(sock::InetNtoa(WSocketResolveHost(" 127.0.0.1 ")), "127.0.0.1");
}

TEST(WSocketBuffer, ChunksKeepTheirCounts) {
  TBuffer b(0);
  // A size of 0 selects the default chunk size, 1514.
  EXPECT_EQ(b.BufSize(), 1514);
  TBuffer c(4);
  // Writes stop at the chunk's capacity and return how many bytes fit: 4 of 6, then 0 once the
  // chunk is full.
  EXPECT_EQ(c.Write("abcdef", 6), 4);
  EXPECT_EQ(c.Write("x", 1), 0);
  int32_t len;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Peek(len)), 4), "abcd");
  EXPECT_EQ(c.Remove(3), 3);
  c.Peek(len);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(c.Remove(9), 1);
  EXPECT_EQ(c.Peek(len), nullptr);
  EXPECT_EQ(c.Write("xy", 2), 2);  // emptied chunks are reused from the start
}

TEST(WSocketUsage, ConfigurationErrors) {
  TWSocket s;
  try {
    s.Connect();
    FAIL();
  } catch (const ESocketException& e) {
    // With no OnError handler, Connect without a port throws; with a handler, as below, the same
    // error goes to it once and the socket stays closed.
    EXPECT_STREQ(e.what(), "Connect: No Port Specified");
  }
  int errors = 0;
  s.OnError = [&](TCustomWSocket*) { ++errors; };
  s.Connect();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(s.State(), wsClosed);
  s.OnError = nullptr;
  // Not connected: the send reports through the error line and buffers nothing.
  try {
    s.SendStr("x");
    FAIL();
  } catch (const ESocketException& e) {
    EXPECT_STREQ(e.what(), "Error 10057 in function Send\r\nSocket is not connected");
  }
  // A BufferCount of 0 shows the failed send left nothing queued for later.
  EXPECT_EQ(s.BufferCount(), 0u);
  EXPECT_THROW(s.SetLocalAddr("1.2.3.x"), ESocketException);
  // Setting 7 as a TSocketSendFlags value throws.
  EXPECT_THROW(s.SetSendFlags(static_cast<TSocketSendFlags>(7)), ESocketException);
  // A dotted name answers at once and leaves the list empty.
  int done = -1;
  s.OnDnsLookupDone = [&](TCustomWSocket*, uint16_t e) { done = e; };
  s.DnsLookup("10.1.2.3");
  EXPECT_EQ(done, 0);
  EXPECT_EQ(s.DnsResult(), "10.1.2.3");
  EXPECT_TRUE(s.DnsResultList().empty());
  done = -1;
  // A name needs a real lookup, so its result arrives later through the message loop.
  s.DnsLookup("localhost");
  ASSERT_TRUE(PumpUntil([&] { return done >= 0; }));
  EXPECT_EQ(done, 0);
  EXPECT_EQ(s.DnsResult(), "127.0.0.1");
}

TEST(WSocketLoopback, EchoSendBuffersAndClose) {
  LoopServer server([](LoopConn& c) {
    std::string got;
    if (c.ReadExact(3000, got)) c.Write(got);
    c.Close();
  });
  TWSocket s;
  std::vector<int32_t> sends;
  std::string received;
  int sent = 0, closed = 0;
  bool inSend = false, sentInsideSend = false;
  s.OnSendData = [&](TCustomWSocket*, int32_t n) { sends.push_back(n); };
  s.OnDataSent = [&](TCustomWSocket*, uint16_t) {
    ++sent;
    if (inSend) sentInsideSend = true;
  };
  s.OnDataAvailable = [&](TCustomWSocket* w, uint16_t) { received += w->ReceiveStr(); };
  s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { ++closed; };
  ConnectTo(s, server.Port());
  EXPECT_EQ(s.GetPeerAddr(), "127.0.0.1");
  EXPECT_EQ(s.GetPeerPort(), server.PortText());
  std::string data(3000, '\0');
  // i * 7 truncated to a char gives varied bytes, including zeros, so an exact echo proves no byte
  // was lost or changed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  sent = 0;
  inSend = true;
  EXPECT_EQ(s.SendStr(data), 3000);
  inSend = false;
  // The 3000 bytes reach OnSendData in pieces of at most 1460: 1460 + 1460 + 80.
  EXPECT_EQ(sends, (std::vector<int32_t>{1460, 1460, 80}));
  ASSERT_TRUE(PumpUntil([&] { return closed > 0; }));
  // OnDataSent fires once, after SendStr has returned, and never from inside the send.
  EXPECT_FALSE(sentInsideSend);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(received, data);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(s.State(), wsClosed);
  try {  // every close resets the settings
    s.Connect();
    FAIL();
  } catch (const ESocketException& e) {
    EXPECT_STREQ(e.what(), "Connect: No Port Specified");
  }
}

TEST(WSocketLoopback, UnhandledDataIsDrainedAndRefusalIsReported) {
  LoopServer server([](LoopConn& c) {
    c.Write(std::string(5000, 'z'));
    c.Close();
  });
  TWSocket s;
  int closed = 0;
  s.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { ++closed; };
  ConnectTo(s, server.Port());
  // No OnDataAvailable is set, yet the 5000 bytes are drained, and the close is still reported.
  ASSERT_TRUE(PumpUntil([&] { return closed > 0; }));

  TWSocket r;
  int connected = -1;
  r.OnSessionConnected = [&](TCustomWSocket*, uint16_t e) { connected = e; };
  r.SetAddr("127.0.0.1");
  // No listener is on FreeLoopPort, so the connect is refused and 10061 reaches
  // OnSessionConnected.
  r.SetPort(std::to_string(test::FreeLoopPort()));
  r.SetProto("tcp");
  r.Connect();
  ASSERT_TRUE(PumpUntil([&] { return connected >= 0 && r.State() == wsClosed; }));
  EXPECT_EQ(connected, 10061);
}

TEST(WSocketLoopback, ListenAcceptAndDup) {
  TWSocket listener, client, served;
  listener.SetAddr("127.0.0.1");
  // Port 0 lets the system pick a port; GetSockPort reads the chosen one back after Listen.
  listener.SetPort("0");
  listener.SetProto("tcp");
  // served takes over the accepted handle through Dup, and from then on its own handlers see that
  // connection's data.
  listener.OnSessionAvailable = [&](TCustomWSocket* w, uint16_t) { served.Dup(w->Accept()); };
  listener.Listen();
  ASSERT_EQ(listener.State(), wsListening);
  std::string port = listener.GetSockPort();
  std::string got;
  served.OnDataAvailable = [&](TCustomWSocket* w, uint16_t) {
    got += w->ReceiveStr();
    if (got == "ping") w->SendStr("pong");
  };
  std::string answer;
  client.OnDataAvailable = [&](TCustomWSocket* w, uint16_t) { answer += w->ReceiveStr(); };
  ConnectTo(client, static_cast<uint16_t>(std::stoi(port)));
  client.SendStr("ping");
  ASSERT_TRUE(PumpUntil([&] { return answer == "pong"; }));
  EXPECT_EQ(served.State(), wsConnected);
  int closed = 0;
  served.OnSessionClosed = [&](TCustomWSocket*, uint16_t) { ++closed; };
  client.Disconnect();
  ASSERT_TRUE(PumpUntil([&] { return closed > 0; }));
  // Pumping on after the first close leaves time for a second close event to arrive if one were
  // sent.
  test::PumpFor(50);
  EXPECT_EQ(closed, 1);  // reported once, also when the drain's answer fails
}

TEST(WSocketLoopback, BackgroundExceptionAbortsTheSocket) {
  LoopServer server([](LoopConn& c) {
    c.Write("data");
    c.Hold();
  });
  TWSocket s;
  s.OnDataAvailable = [&](TCustomWSocket*, uint16_t) { throw std::runtime_error("handler failed"); };
  std::string seen;
  // canClose is left unchanged, and the socket still ends up closed after the handler's exception.
  s.OnBgException = [&](TCustomWSocket*, const std::exception& e, bool& canClose) { seen = e.what(); };
  ConnectTo(s, server.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsClosed; }));
  EXPECT_EQ(seen, "handler failed");
}

#ifdef _WIN32
TEST(WSocketBinding, LastSocketUnloadsWinsock) {
  { TWSocket s; s.DnsLookup("1.2.3.4"); EXPECT_TRUE(sock::WinsockLoaded()); }
  EXPECT_FALSE(sock::WinsockLoaded());
  TWSocket again;
  again.DnsLookup("1.2.3.4");
  EXPECT_TRUE(sock::WinsockLoaded());
}
#endif

}  // namespace
}  // namespace vesk
