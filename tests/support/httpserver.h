// A loopback HTTP/1.0 server for the network tests, with pages that answer
// slowly, redirect, close early, send bad status lines or protect a page
// with Basic authorization. Keeps the request heads it saw.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "support/loopserver.h"

namespace vesk::test {

class TestHttpServer {
 public:
  TestHttpServer();
  uint16_t Port() const { return server_.Port(); }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
  }
  std::vector<std::string> Requests();  // request heads, lines joined with CR LF
  // The body of /big.
  static std::string BigBody(size_t size);

 private:
  void Serve(LoopConn& c);
  std::mutex lock_;
  std::vector<std::string> requests_;
  LoopServer server_;
};

}  // namespace vesk::test
