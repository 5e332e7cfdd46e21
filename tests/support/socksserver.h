// A test-side SOCKS 4, 4A and 5 server on 127.0.0.1: grants and relays to
// the requested port of 127.0.0.1 (whatever name it is given), or answers
// as scripted to exercise the client's reply handling. Keeps the bytes of
// every request.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "support/loopserver.h"

namespace vesk::test {

struct SocksScript {
  int replyCode = -1;         // -1 grants; else the reply code to send
  std::string user, pass;     // SOCKS 5: ask for these credentials when set
  std::string boundName;      // SOCKS 5: answer with this bound name, then `extra`, no relay
  std::string extra;
  bool splitReply = false;    // the reply goes out in two writes
};

class TestSocksServer {
 public:
  explicit TestSocksServer(SocksScript script = {});
  uint16_t Port() const { return server_.Port(); }
  std::vector<std::string> Requests();  // the client's bytes up to the connect request

 private:
  void Serve(LoopConn& c);
  SocksScript script_;
  std::mutex lock_;
  std::vector<std::string> requests_;
  LoopServer server_;
};

}  // namespace vesk::test
