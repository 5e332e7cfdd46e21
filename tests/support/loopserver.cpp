/*
 * Runs a loopback TCP server. Its accept thread waits on the listening socket in 100 ms slices and
 * hands each accepted socket to its own worker thread as a LoopConn. It stops when the destructor
 * sets the shared stop flag. LoopConn keeps received bytes in pending, so ReadLine, ReadExact and
 * ReadSome share one buffer. Every wait goes through WaitReadable, which bounds it and checks the
 * stop flag. The destructor joins the accept thread before taking the worker list, so no worker is
 * added after the swap.
 */
#include "support/loopserver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vesk::test {

namespace {
#ifdef _WIN32
struct WinsockUp {
  WinsockUp() {
    WSADATA d;
    WSAStartup(0x0202, &d);
  }
};
// Winsock starts once per process, on the first socket made.
void Up() { static WinsockUp up; }
void CloseFd(intptr_t fd) { closesocket(static_cast<SOCKET>(fd)); }
#else
void Up() {}
void CloseFd(intptr_t fd) { close(static_cast<int>(fd)); }
#endif

// Waits until fd is readable, at most ms; checks the stop flag every 50 ms.
bool WaitReadable(intptr_t fd, int ms, const std::atomic<bool>* stopping) {
  // A wait of 5000 ms is up to about a hundred 50 ms polls; a poll error ends the wait as not
  // readable.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (stopping && *stopping) return false;
#ifdef _WIN32
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<SOCKET>(fd), &set);
    timeval tv{0, 50000};
    int r = select(0, &set, nullptr, nullptr, &tv);
#else
    pollfd p{static_cast<int>(fd), POLLIN, 0};
    int r = poll(&p, 1, 50);
#endif
    if (r > 0) return true;
    if (r < 0) return false;
  }
  return false;
}

intptr_t ListenLoop(uint16_t& port) {
  Up();
  intptr_t fd = static_cast<intptr_t>(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, read back through getsockname.
  sa.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  listen(fd, 64);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  port = ntohs(sa.sin_port);
  return fd;
}
}  // namespace

LoopConn::~LoopConn() { Close(); }

void LoopConn::Close() {
  if (fd_ >= 0) CloseFd(fd_);
  fd_ = -1;
}

bool LoopConn::Fill() {
  if (fd_ < 0 || !WaitReadable(fd_, 5000, stopping_)) return false;
  char buf[16384];
  int n = static_cast<int>(recv(fd_, buf, sizeof buf, 0));
  // Zero means the peer closed and negative an error; both end the read.
  if (n <= 0) return false;
  pending.append(buf, n);
  return true;
}

bool LoopConn::ReadLine(std::string& line, size_t limit) {
  for (;;) {
    size_t lf = pending.find('\n');
    if (lf != std::string::npos) {
      line = pending.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, lf + 1);
      return true;
    }
    // Once more than limit bytes wait without a line feed, the read ends instead of filling
    // pending further.
    if (pending.size() > limit || !Fill()) return false;
  }
}

bool LoopConn::ReadExact(size_t n, std::string& out) {
  while (pending.size() < n)
    if (!Fill()) return false;
  out = pending.substr(0, n);
  pending.erase(0, n);
  return true;
}

std::string LoopConn::ReadSome(size_t max) {
  // The socket is read only when nothing is buffered, so the result may be empty after a time-out
  // or a close.
  if (pending.empty()) Fill();
  std::string out = pending.substr(0, max);
  pending.erase(0, out.size());
  return out;
}

bool LoopConn::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && fd_ >= 0) {
#ifdef _WIN32
    int n = send(static_cast<SOCKET>(fd_), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
#else
    // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE.
    int n = static_cast<int>(send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
#endif
    if (n <= 0) return false;
    done += n;
  }
  return done == bytes.size();
}

void LoopConn::Hold() {
  while (fd_ >= 0 && !(stopping_ && *stopping_)) {
    if (WaitReadable(fd_, 100, stopping_)) {
      char buf[4096];
      // Incoming bytes are read and dropped; a close or an error ends the hold.
      if (recv(fd_, buf, sizeof buf, 0) <= 0) return;
    }
  }
}

LoopServer::LoopServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = ListenLoop(port_);
  acceptThread_ = std::thread([this] { Run(); });
}

void LoopServer::Run() {
  while (!stopping_) {
    if (!WaitReadable(listenFd_, 100, &stopping_)) continue;
    intptr_t fd = static_cast<intptr_t>(accept(listenFd_, nullptr, nullptr));
    if (fd < 0) continue;
    ++accepted_;
    std::lock_guard<std::mutex> l(lock_);
    workers_.emplace_back([this, fd] {
      LoopConn conn(fd, &stopping_);
      handler_(conn);
    });
  }
}

LoopServer::~LoopServer() {
  stopping_ = true;
  acceptThread_.join();
  CloseFd(listenFd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> l(lock_);
    // The list is swapped out under the lock, so the joins run without holding it.
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

void LoopConn::Relay(LoopConn& other) {
  // Stops after 100 rounds in which no byte moved, each round waiting up to 20 ms per side.
  for (int idle = 0; idle < 100 && Open() && other.Open();) {
    bool moved = false;
    for (auto [from, to] : {std::pair<LoopConn*, LoopConn*>{this, &other}, {&other, this}}) {
      // Bytes that earlier reads left in pending go first, so nothing read ahead of the relay is
      // lost.
      if (!from->pending.empty()) {
        to->Write(from->pending);
        from->pending.clear();
        moved = true;
      }
      if (WaitReadable(from->fd_, 20, from->stopping_)) {
        char buf[16384];
        int n = static_cast<int>(recv(from->fd_, buf, sizeof buf, 0));
        if (n <= 0) return;
        to->Write(std::string(buf, n));
        moved = true;
      }
    }
    idle = moved ? 0 : idle + 1;
  }
}

intptr_t ConnectLoop(uint16_t port) {
  Up();
  intptr_t fd = static_cast<intptr_t>(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    CloseFd(fd);
    return -1;
  }
  return fd;
}

bool WaitForListener(uint16_t port, int boundMs) {
  // Tries every 20 ms, so a boundMs of 100 allows five attempts.
  for (int waited = 0; waited < boundMs; waited += 20) {
    intptr_t fd = ConnectLoop(port);
    if (fd >= 0) {
      CloseFd(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

uint16_t FreeLoopPort() {
  uint16_t port = 0;
  intptr_t fd = ListenLoop(port);
  CloseFd(fd);
  return port;
}

}  // namespace vesk::test
