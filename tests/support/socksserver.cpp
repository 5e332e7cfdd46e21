/*
 * Answers each loopback connection as a SOCKS server: the LoopServer hands every connection to
 * Serve, which reads the handshake, records the request bytes under lock_, replies as the script
 * says and, when granting, relays to the requested port on the loopback. Requests copies the
 * records under the same lock.
 */
#include "support/socksserver.h"

namespace vesk::test {

// server_ is declared last, so it starts after, and is destroyed before, the script and records
// that Serve uses.
TestSocksServer::TestSocksServer(SocksScript script)
    : script_(std::move(script)), server_([this](LoopConn& c) { Serve(c); }) {}

std::vector<std::string> TestSocksServer::Requests() {
  std::lock_guard<std::mutex> l(lock_);
  return requests_;
}

void TestSocksServer::Serve(LoopConn& c) {
  std::string seen, b;
  // Every byte read through read or readZ also lands in seen; b holds only the latest read.
  auto read = [&](size_t n) {
    if (!c.ReadExact(n, b)) return false;
    seen += b;
    return true;
  };
  auto readZ = [&] {
    for (;;) {
      if (!read(1)) return false;
      if (b[0] == 0) return true;
    }
  };
  auto send = [&](const std::string& reply) {
    // Only replies sent through send can be split, at byte 4; the SOCKS 5 method and credential
    // answers are always written whole.
    if (script_.splitReply && reply.size() > 4) {
      c.Write(reply.substr(0, 4));
      c.Write(reply.substr(4));
    } else {
      c.Write(reply);
    }
  };
  auto record = [&] {
    std::lock_guard<std::mutex> l(lock_);
    requests_.push_back(seen);
  };
  uint16_t port = 0;
  if (!read(1)) return;
  // SOCKS 4: command, big-endian port and four address bytes; an address 0.0.0.x with x nonzero
  // means 4A, whose host name follows the NUL-terminated user id. The address itself is never
  // used.
  if (b[0] == 4) {
    if (!read(7)) return;
    port = static_cast<uint16_t>((uint8_t(b[1]) << 8) | uint8_t(b[2]));
    bool named = b[3] == 0 && b[4] == 0 && b[5] == 0 && b[6] != 0;
    if (!readZ() || (named && !readZ())) return;
    record();
    // A script code of 0 is sent as is and the connection closes, since only 90 grants.
    int code = script_.replyCode < 0 ? 90 : script_.replyCode;
    send(std::string("\x00", 1) + char(code) + std::string(6, '\0'));
    if (code != 90) return;
  } else if (b[0] == 5) {
    // The offered methods are read but not inspected; the answer picks username/password when a
    // user is set, else no authentication.
    if (!read(1) || !read(uint8_t(b[0]))) return;
    bool wantAuth = !script_.user.empty();
    c.Write(std::string("\x05") + (wantAuth ? '\x02' : '\x00'));
    if (wantAuth) {
      if (!read(2)) return;
      std::string user, pass;
      if (!c.ReadExact(uint8_t(b[1]), user)) return;
      seen += user;
      if (!read(1) || !c.ReadExact(uint8_t(b[0]), pass)) return;
      seen += pass;
      bool ok = user == script_.user && pass == script_.pass;
      c.Write(std::string("\x01") + (ok ? '\x00' : '\x01'));
      if (!ok) return;
    }
    if (!read(4)) return;
    // Address type 3 is a length-prefixed name; any other type is read as four bytes.
    if (b[3] == 3) {
      if (!read(1) || !read(uint8_t(b[0]))) return;
    } else if (!read(4)) {
      return;
    }
    if (!read(2)) return;
    port = static_cast<uint16_t>((uint8_t(b[0]) << 8) | uint8_t(b[1]));
    record();
    // Only codes above zero refuse here, so 0 and -1 both grant.
    if (script_.replyCode > 0) {
      send(std::string("\x05") + char(script_.replyCode) + std::string("\x00\x01", 2) + std::string(6, '\0'));
      return;
    }
    if (!script_.boundName.empty()) {
      send(std::string("\x05\x00\x00\x03", 4) + char(script_.boundName.size()) + script_.boundName +
           std::string("\x1F\x90", 2) + script_.extra);
      c.Hold();
      return;
    }
    send(std::string("\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x50", 10));
  } else {
    return;
  }
  // If nothing listens on the requested port, the client is dropped after its success reply.
  intptr_t fd = ConnectLoop(port);
  if (fd < 0) return;
  std::atomic<bool> never{false};
  LoopConn target(fd, &never);
  c.Relay(target);
}

}  // namespace vesk::test
