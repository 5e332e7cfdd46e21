// A small threaded TCP server on 127.0.0.1 for the network tests: a free
// port, one thread per connection, every read bounded by a time-out, and
// everything stopped and joined when the server goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test {

class LoopConn {
 public:
  explicit LoopConn(intptr_t fd, const std::atomic<bool>* stopping) : fd_(fd), stopping_(stopping) {}
  ~LoopConn();
  // Up to and without the LF (a CR before it dropped); false at the end.
  bool ReadLine(std::string& line, size_t limit = 65536);
  bool ReadExact(size_t n, std::string& out);
  std::string ReadSome(size_t max);
  bool Write(const std::string& bytes);
  void Close();
  // Waits (bounded) until the server stops or the peer closes.
  void Hold();
  // Passes bytes both ways until either side closes (bounded by idle time).
  void Relay(LoopConn& other);
  bool Open() const { return fd_ >= 0; }
  std::string pending;  // read past the last line

 private:
  bool Fill();
  intptr_t fd_;
  const std::atomic<bool>* stopping_;
};

class LoopServer {
 public:
  using Handler = std::function<void(LoopConn&)>;
  explicit LoopServer(Handler handler);
  ~LoopServer();
  uint16_t Port() const { return port_; }
  std::string PortText() const { return std::to_string(port_); }
  int Accepted() const { return accepted_; }

 private:
  void Run();
  Handler handler_;
  intptr_t listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptThread_;
  std::mutex lock_;
  std::vector<std::thread> workers_;
  std::vector<intptr_t> open_;
};

// A free loopback port right now (for servers of other programs).
uint16_t FreeLoopPort();
// A blocking connection to 127.0.0.1:port; -1 when refused.
intptr_t ConnectLoop(uint16_t port);
// True once 127.0.0.1:port accepts connections, polling up to boundMs.
bool WaitForListener(uint16_t port, int boundMs);

}  // namespace vesk::test
