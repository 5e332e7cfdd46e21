// Native back end of the sockets: POSIX sockets, errno mapped to Winsock
// numbers, network events found by a poll pass of the owner thread's pump and
// queued as the messages Winsock would post, name lookups on helper threads.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vesk::sock {

namespace {

// A queued message as it would be posted to a window: the window handle, the message number and
// its two parameters.
struct Msg {
  HWindow window;
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

// One message queue per thread. The mutex guards q, and each post adds 1 to the eventfd so that a
// poll on it in the owning thread wakes.
struct Queue {
  std::mutex m;
  std::deque<Msg> q;
  // The descriptor stays -1 when eventfd fails; writes to it then fail and are ignored.
  int wake = -1;  // eventfd: a post from any thread ends a wait
  Queue() { wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~Queue() {
    if (wake >= 0) close(wake);
  }
};

// The target and the queue of the thread that allocated the window; every message for the window
// lands in that queue.
struct Window {
  MessageTarget* target;
  std::shared_ptr<Queue> queue;
};

// What one socket asked for and which of its events may be reported now.
struct Selection {
  HWindow window = 0;
  uint32_t msg = 0;
  int32_t mask = 0;
  std::shared_ptr<Queue> queue;
  // An event is reported once and then not again until a matching call re-arms it: Recv for read,
  // Accept for accept, and a Send that would block for write. Read and accept start armed.
  bool readArmed = true, writeArmed = false, acceptArmed = true;
  // connectPending is set by Connect on a selected socket. connected is set by a finished connect
  // or by AsyncSelect on a socket with a peer. closeDone stops further read and close events.
  // listening is set by Listen or SO_ACCEPTCONN.
  bool connectPending = false, connected = false, closeDone = false, listening = false;
  // A connect failure known at once; it is posted in place of SO_ERROR when the connect event goes
  // out.
  int32_t connectError = 0;
};

// One asynchronous name lookup, shared by its worker thread and the table; cancelled, done and
// entry are changed only under g_lock.
struct Lookup {
  HWindow window;
  uint32_t msg;
  bool cancelled = false;
  bool done = false;
  HostEntry entry;
};

std::mutex g_lock;  // guards every table below
std::map<HWindow, Window> g_windows;
std::map<TSocket, Selection> g_selections;
// An entry is removed when its result is taken, when a cancelled lookup finishes, or when a
// finished lookup is cancelled.
std::map<uintptr_t, std::shared_ptr<Lookup>> g_lookups;
// Window handles start at 1 and are not reused.
HWindow g_nextWindow = 1;
uintptr_t g_nextLookup = 1;
// Each thread keeps its own last error.
thread_local int32_t t_lastError = 0;

// Each thread creates its queue on first use; windows and selections hold shared_ptrs, so a queue
// lives as long as they refer to it.
std::shared_ptr<Queue>& ThisQueue() {
  static thread_local std::shared_ptr<Queue> q = std::make_shared<Queue>();
  return q;
}

// POSIX errno values map to the Winsock numbers. EAGAIN and EINPROGRESS share one number, and any
// unlisted value gets the same number as EINVAL.
int32_t MapErrno(int e) {
  switch (e) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: case EINPROGRESS: return 10035;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: case EPIPE: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return 10022;
  }
}

// Stores errno's mapping as the thread's last error and returns -1; it must run before any other
// call can change errno.
int32_t Fail() {
  t_lastError = MapErrno(errno);
  return -1;
}

// Takes q->m itself, so the caller must not hold it. The eventfd is written after the lock is
// released, and a failed write is ignored.
void PostLocked(const std::shared_ptr<Queue>& q, const Msg& m) {
  {
    std::lock_guard<std::mutex> l(q->m);
    q->q.push_back(m);
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(q->wake, &one, sizeof one);
}

// The event goes in the low word and the error in the high word; for example, event 0x10 with
// error 10061 (0x274D) gives 0x274D0010.
intptr_t SelectReply(int32_t event, int32_t error) {
  return static_cast<intptr_t>((static_cast<uint32_t>(error & 0xFFFF) << 16) | static_cast<uint32_t>(event));
}

// Port and address are copied unchanged, so both must already be in network byte order.
void ToSockaddr(const SockAddrIn& a, sockaddr_in& s) {
  std::memset(&s, 0, sizeof s);
  s.sin_family = AF_INET;
  s.sin_port = a.port;
  s.sin_addr.s_addr = a.addr;
}

// The result is cleared first, so every other field of SockAddrIn ends up 0.
void FromSockaddr(const sockaddr_in& s, SockAddrIn& a) {
  a = SockAddrIn{};
  a.family = kAfInet;
  a.port = s.sin_port;
  a.addr = s.sin_addr.s_addr;
}

// One poll pass over the calling thread's sockets: queues the events that
// are armed, as Winsock would have posted them. Returns true when any was.
bool PollSockets(int timeoutMs) {
  auto queue = ThisQueue();
  std::vector<pollfd> fds;
  {
    std::lock_guard<std::mutex> l(g_lock);
    for (auto& [s, sel] : g_selections) {
      // Only sockets whose events go to this thread's queue and that asked for at least one event
      // are watched.
      if (sel.queue != queue || sel.mask == 0) continue;
      short ev = 0;
      // A non-blocking connect signals its end by becoming writable or by an error.
      if (sel.connectPending) ev |= POLLOUT;
      if (sel.listening) {
        // A listening socket is watched for readable, which means a connection is waiting. A
        // connected socket is watched for read, which means data or a close, and for write only
        // when write was asked for and is armed. A socket in neither state is watched only for a
        // pending connect.
        if (sel.acceptArmed && (sel.mask & FD_ACCEPT_)) ev |= POLLIN;
      } else if (sel.connected) {
        if (sel.readArmed && !sel.closeDone) ev |= POLLIN;
        if (sel.writeArmed && (sel.mask & FD_WRITE_)) ev |= POLLOUT;
      }
      if (ev) fds.push_back(pollfd{static_cast<int>(s), ev, 0});
    }
  }
  // The wake eventfd is always last, so a post from another thread ends the wait early; it is
  // drained and popped before the socket results are read.
  fds.push_back(pollfd{queue->wake, POLLIN, 0});
  int n = poll(fds.data(), fds.size(), timeoutMs);
  // On a timeout or a poll error, nothing is queued.
  if (n <= 0) return false;
  if (fds.back().revents) {
    uint64_t drained;
    [[maybe_unused]] ssize_t r = read(queue->wake, &drained, sizeof drained);
  }
  fds.pop_back();
  bool any = false;
  // g_lock was released during poll, so a socket may have been closed or reselected in the
  // meantime; each descriptor is looked up again.
  std::lock_guard<std::mutex> l(g_lock);
  for (auto& p : fds) {
    if (!p.revents) continue;
    auto it = g_selections.find(p.fd);
    if (it == g_selections.end()) continue;
    Selection& sel = it->second;
    // Only events in the mask are queued. The message is pushed under the queue's lock, taken
    // inside g_lock, and the eventfd is not signalled.
    auto post = [&](int32_t event, int32_t error) {
      if (!(sel.mask & event)) return;
      {
        std::lock_guard<std::mutex> ql(sel.queue->m);
        sel.queue->q.push_back(Msg{sel.window, sel.msg, static_cast<uintptr_t>(p.fd), SelectReply(event, error)});
      }
      any = true;
    };
    // A finished connect posts its outcome, using the error kept by Connect if there is one and
    // SO_ERROR otherwise. On success the socket becomes connected and gets a write event at once.
    // The continue skips the read check for this pass.
    if (sel.connectPending && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      int32_t werr = sel.connectError ? sel.connectError : MapErrno(err);
      sel.connectPending = false;
      sel.connectError = 0;
      post(FD_CONNECT_, werr);
      if (werr == 0) {
        sel.connected = true;
        post(FD_WRITE_, 0);
      }
      continue;
    }
    if (sel.listening) {
      if (p.revents & POLLIN) {
        // Accept stays disarmed until Accept is called, so a backlog produces one accept event at
        // a time.
        sel.acceptArmed = false;
        post(FD_ACCEPT_, 0);
      }
      continue;
    }
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && sel.readArmed && !sel.closeDone) {
      char c;
      // A one-byte peek tells data from end of stream without consuming anything. Data disarms
      // read until the next Recv; 0 or a hard error posts a single close event, never repeated;
      // EAGAIN or EINTR posts nothing.
      ssize_t r = recv(p.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
      if (r > 0) {
        sel.readArmed = false;
        post(FD_READ_, 0);
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        sel.closeDone = true;
        post(FD_CLOSE_, r == 0 ? 0 : MapErrno(errno));
      }
    }
    // Write is reported once and then waits for a Send that would block to re-arm it.
    if ((p.revents & POLLOUT) && sel.writeArmed) {
      sel.writeArmed = false;
      post(FD_WRITE_, 0);
    }
  }
  // True only when some event in a mask was queued.
  return any;
}

// The caller must hold g_lock; the pointer is valid only while it is held.
Selection* Find(TSocket s) {
  auto it = g_selections.find(s);
  return it == g_selections.end() ? nullptr : &it->second;
}

}  // namespace

// The new handle is tied to the calling thread's queue, so only that thread's PumpMessages
// delivers the target's messages.
HWindow AllocateWindow(MessageTarget* target) {
  std::lock_guard<std::mutex> l(g_lock);
  HWindow w = g_nextWindow++;
  g_windows[w] = Window{target, ThisQueue()};
  return w;
}

// Messages already queued for the window stay in the queue but are dropped when pumped, because
// the window is no longer found.
void DeallocateWindow(HWindow window) {
  std::lock_guard<std::mutex> l(g_lock);
  g_windows.erase(window);
}

// Fails for an unknown window. It may be called from any thread; the eventfd write wakes the
// owning thread's wait.
bool PostMsg(HWindow window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = g_windows.find(window);
    if (it == g_windows.end()) return false;
    q = it->second.queue;
  }
  PostLocked(q, Msg{window, msg, wParam, lParam});
  return true;
}

// Polls the sockets without waiting, then delivers every queued message, including those that
// handlers queue during the pump. Returns false if a quit for window 0 was seen.
bool PumpMessages() {
  PollSockets(0);
  auto queue = ThisQueue();
  bool quit = false;
  for (;;) {
    Msg m;
    {
      std::lock_guard<std::mutex> l(queue->m);
      if (queue->q.empty()) break;
      m = queue->q.front();
      queue->q.pop_front();
    }
    // A quit does not stop the drain; the remaining messages are still delivered.
    if (m.msg == kWmQuit && m.window == 0) {
      quit = true;
      continue;
    }
    MessageTarget* target = nullptr;
    {
      std::lock_guard<std::mutex> l(g_lock);
      auto it = g_windows.find(m.window);
      if (it != g_windows.end()) target = it->second.target;
    }
    // No lock is held while a handler runs, so a handler may post messages, select sockets or
    // close them.
    if (target) target->HandleMessage(m.msg, m.wParam, m.lParam);
  }
  return !quit;
}

// Returns at once when messages are waiting. Otherwise it sleeps in poll until a socket event, a
// post or the timeout; 0xFFFFFFFF casts to -1, which poll takes as no timeout.
void WaitForMessages(uint32_t timeoutMs) {
  auto queue = ThisQueue();
  {
    std::lock_guard<std::mutex> l(queue->m);
    if (!queue->q.empty()) return;
  }
  PollSockets(static_cast<int>(timeoutMs));
}

// The same wrapping 32-bit millisecond count of the steady clock.
uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// There is no Winsock library to load: it always counts as loaded, no procedure is ever found, and
// unloading does nothing.
bool WinsockLoaded() { return true; }
void* WinsockProc(const char*) { return nullptr; }
void UnloadWinsock() {}

int32_t LastError() { return t_lastError; }
void SetLastError(int32_t error) { t_lastError = error; }

// The datagram type maps to SOCK_DGRAM and every other type to SOCK_STREAM. Families other than
// kAfInet pass through unchanged, the descriptor is close-on-exec, and it is used as the socket
// handle.
TSocket Socket(int32_t af, int32_t type, int32_t protocol) {
  int t = type == kSockDgram ? SOCK_DGRAM : SOCK_STREAM;
  int fd = socket(af == kAfInet ? AF_INET : af, t | SOCK_CLOEXEC, protocol);
  // Fail sets the last error, and the comma returns the invalid socket.
  if (fd < 0) return Fail(), kInvalidSocket;
  return fd;
}

int32_t CloseSocket(TSocket s) {
  {
    std::lock_guard<std::mutex> l(g_lock);
    // The selection is dropped before the close, so no later poll pass reports events for the
    // number once the descriptor is reused.
    g_selections.erase(s);
  }
  if (close(static_cast<int>(s)) != 0) return Fail();
  return 0;
}

int32_t Shutdown(TSocket s, int32_t how) {
  // how is passed unchanged, so it must already be one of the values shutdown takes.
  if (shutdown(static_cast<int>(s), how) != 0) return Fail();
  return 0;
}

// Winsock levels and option numbers are translated. An unknown socket-level option fails with
// 10042, and options at other levels that are not listed keep their numbers.
int32_t SetSockOpt(TSocket s, int32_t level, int32_t name, const void* value, int32_t length) {
  int lv = level, nm = name;
  int ival = 0;
  const void* v = value;
  socklen_t len = length;
  linger lg{};
  if (level == kSolSocket) {
    lv = SOL_SOCKET;
    switch (name) {
      case kSoReuseAddr: nm = SO_REUSEADDR; break;
      case kSoKeepAlive: nm = SO_KEEPALIVE; break;
      case kSoBroadcast: nm = SO_BROADCAST; break;
      case kSoLinger: {
        // Winsock's linger record is two 16-bit fields.
        uint16_t rec[2];
        // value must hold at least four bytes.
        std::memcpy(rec, value, sizeof rec);
        lg.l_onoff = rec[0];
        lg.l_linger = rec[1];
        nm = SO_LINGER;
        v = &lg;
        len = sizeof lg;
        break;
      }
      default: t_lastError = 10042; return -1;
    }
  } else if (level == kIpProtoTcp && name == kTcpNoDelay) {
    lv = IPPROTO_TCP;
    nm = TCP_NODELAY;
  } else if (level == kIpProtoIp && name == kIpMulticastTtl) {
    lv = IPPROTO_IP;
    nm = IP_MULTICAST_TTL;
  } else if (level == kIpProtoIp && name == kIpAddMembership) {
    lv = IPPROTO_IP;
    nm = IP_ADD_MEMBERSHIP;
  }
  // A 4-byte integer is normalised: any nonzero value becomes 1 for boolean options but is kept
  // for the multicast TTL, so 0xFFFFFFFF given as true becomes 1. Membership requests keep their
  // raw bytes.
  if (v == value && length == 4 && nm != IP_ADD_MEMBERSHIP) {
    std::memcpy(&ival, value, 4);
    if (ival) ival = (nm == IP_MULTICAST_TTL) ? ival : 1;
    v = &ival;
    len = sizeof ival;
  }
  if (setsockopt(static_cast<int>(s), lv, nm, v, len) != 0) return Fail();
  return 0;
}

int32_t Connect(TSocket s, const SockAddrIn& addr) {
  sockaddr_in sa;
  ToSockaddr(addr, sa);
  int r = connect(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  // errno is captured here, before any other call can overwrite it.
  int e = r == 0 ? 0 : errno;
  std::lock_guard<std::mutex> l(g_lock);
  Selection* sel = Find(s);
  // Only a socket with a nonzero selection mask takes the asynchronous path; any other connect
  // returns its result directly.
  if (sel && sel->mask) {
    // As Winsock: an asynchronous connect always answers would-block and
    // reports its outcome as a connect event.
    sel->connectPending = true;
    // An immediate failure is kept back and reported by the poll pass that sees the socket
    // writable or in error.
    sel->connectError = (e == 0 || e == EINPROGRESS) ? 0 : MapErrno(e);
    t_lastError = WSAEWOULDBLOCK_;
    return -1;
  }
  if (r != 0) {
    t_lastError = MapErrno(e);
    return -1;
  }
  return 0;
}

int32_t Bind(TSocket s, const SockAddrIn& addr) {
  sockaddr_in sa;
  ToSockaddr(addr, sa);
  if (bind(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return Fail();
  return 0;
}

int32_t Listen(TSocket s, int32_t backlog) {
  if (listen(static_cast<int>(s), backlog) != 0) return Fail();
  std::lock_guard<std::mutex> l(g_lock);
  // Marks a selected socket as listening so that polls look for accepts; a socket selected later
  // learns this from SO_ACCEPTCONN.
  if (Selection* sel = Find(s)) sel->listening = true;
  return 0;
}

TSocket Accept(TSocket s, SockAddrIn* addr) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // The new socket has no selection until AsyncSelect is called on it.
  int fd = accept4(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
  int e = errno;
  {
    std::lock_guard<std::mutex> l(g_lock);
    // Every Accept call, failing or not, re-arms the accept event.
    if (Selection* sel = Find(s)) sel->acceptArmed = true;
  }
  if (fd < 0) {
    t_lastError = MapErrno(e);
    return kInvalidSocket;
  }
  if (addr) FromSockaddr(sa, *addr);
  return fd;
}

int32_t Send(TSocket s, const void* data, int32_t length, int32_t flags) {
  // Never blocks and never raises SIGPIPE; flag bit 1 asks for out-of-band data.
  ssize_t r = send(static_cast<int>(s), data, length, MSG_NOSIGNAL | MSG_DONTWAIT | (flags & 1 ? MSG_OOB : 0));
  if (r >= 0) return static_cast<int32_t>(r);
  int e = errno;
  // Only a send that would block re-arms the write event, so the next write event says that space
  // has freed.
  if (e == EAGAIN) {
    std::lock_guard<std::mutex> l(g_lock);
    if (Selection* sel = Find(s)) sel->writeArmed = true;
  }
  t_lastError = MapErrno(e);
  return -1;
}

int32_t SendTo(TSocket s, const void* data, int32_t length, int32_t flags, const SockAddrIn& to) {
  sockaddr_in sa;
  ToSockaddr(to, sa);
  // The same non-blocking send to the given address; it does not change the write event.
  ssize_t r = sendto(static_cast<int>(s), data, length, MSG_NOSIGNAL | MSG_DONTWAIT | (flags & 1 ? MSG_OOB : 0),
                     reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (r < 0) return Fail();
  return static_cast<int32_t>(r);
}

int32_t Recv(TSocket s, void* data, int32_t length, int32_t flags) {
  // Flag bit 2 peeks; no other flag is passed on.
  ssize_t r = recv(static_cast<int>(s), data, length, MSG_DONTWAIT | (flags & 2 ? MSG_PEEK : 0));
  int e = errno;
  {
    std::lock_guard<std::mutex> l(g_lock);
    // Every call, failing or not, re-arms the read event, so the next poll can report data still
    // waiting.
    if (Selection* sel = Find(s)) sel->readArmed = true;
  }
  if (r < 0) {
    t_lastError = MapErrno(e);
    return -1;
  }
  return static_cast<int32_t>(r);
}

int32_t RecvFrom(TSocket s, void* data, int32_t length, int32_t flags, SockAddrIn* from) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // flags are ignored; like Recv, this call re-arms the read event.
  ssize_t r = recvfrom(static_cast<int>(s), data, length, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
  int e = errno;
  {
    std::lock_guard<std::mutex> l(g_lock);
    if (Selection* sel = Find(s)) sel->readArmed = true;
  }
  if (r < 0) {
    t_lastError = MapErrno(e);
    return -1;
  }
  if (from) FromSockaddr(sa, *from);
  return static_cast<int32_t>(r);
}

int32_t BytesReadable(TSocket s, int32_t& count) {
  int n = 0;
  // The count is the number of bytes that can be read now.
  if (ioctl(static_cast<int>(s), FIONREAD, &n) != 0) return Fail();
  count = n;
  return 0;
}

int32_t GetSockName(TSocket s, SockAddrIn& addr) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail();
  FromSockaddr(sa, addr);
  return 0;
}

int32_t GetPeerName(TSocket s, SockAddrIn& addr) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getpeername(static_cast<int>(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail();
  FromSockaddr(sa, addr);
  return 0;
}

uint32_t InetAddr(const std::string& text) {
  // inet_addr's own reading (parts, octal and hex) as Winsock has it.
  in_addr a;
  // Unreadable text gives kInaddrNone.
  if (inet_aton(text.c_str(), &a) == 0) return kInaddrNone;
  return a.s_addr;
}

std::string InetNtoa(uint32_t addrNetOrder) {
  in_addr a;
  a.s_addr = addrNetOrder;
  char buf[INET_ADDRSTRLEN];
  // The buffer fits any IPv4 address in dotted form.
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

uint16_t Htons(uint16_t v) { return htons(v); }
uint16_t Ntohs(uint16_t v) { return ntohs(v); }

namespace {
// Appends each IPv4 result in network order; SOCK_STREAM keeps an address from repeating once per
// socket type. A temporary failure maps to 11002, any other failure to the not-found code, and an
// empty result to 11004.
int32_t ResolveAll(const std::string& name, std::vector<uint32_t>& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
  if (rc != 0) return rc == EAI_AGAIN ? 11002 : WSAHOST_NOT_FOUND_;
  for (addrinfo* p = res; p; p = p->ai_next)
    out.push_back(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(res);
  return out.empty() ? 11004 : 0;
}
}  // namespace

bool GetHostByName(const std::string& name, uint32_t& addrNetOrder) {
  std::vector<uint32_t> all;
  int32_t e = ResolveAll(name, all);
  if (e) {
    t_lastError = e;
    return false;
  }
  // Only the first address is returned.
  addrNetOrder = all.front();
  return true;
}

bool GetServByName(const std::string& name, const std::string& proto, uint16_t& portNetOrder) {
  servent se, *res = nullptr;
  char buf[1024];
  // These lookups are reentrant and use a 1024-byte buffer; any failure, including a buffer that
  // is too small, gives 11004.
  if (getservbyname_r(name.c_str(), proto.c_str(), &se, buf, sizeof buf, &res) != 0 || !res) {
    t_lastError = 11004;
    return false;
  }
  // s_port holds the port in network order inside an int; the cast keeps its low 16 bits.
  portNetOrder = static_cast<uint16_t>(res->s_port);
  return true;
}

bool GetProtoByName(const std::string& name, int32_t& protocol) {
  protoent pe, *res = nullptr;
  char buf[1024];
  if (getprotobyname_r(name.c_str(), &pe, buf, sizeof buf, &res) != 0 || !res) {
    t_lastError = 11004;
    return false;
  }
  protocol = res->p_proto;
  return true;
}

// The socket stays non-blocking from here on. A first call creates the selection; later calls
// replace the window, message and mask but keep the state and armed flags. A mask of 0 leaves the
// socket unwatched.
int32_t AsyncSelect(TSocket s, HWindow window, uint32_t msg, int32_t mask) {
  int fd = static_cast<int>(s);
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) != 0) return Fail();
  std::lock_guard<std::mutex> l(g_lock);
  Selection& sel = g_selections[s];
  auto w = g_windows.find(window);
  sel.window = window;
  sel.msg = msg;
  sel.mask = mask;
  // Events go to the window's queue, or to the calling thread's queue when the window is unknown.
  sel.queue = w != g_windows.end() ? w->second.queue : ThisQueue();
  int acceptConn = 0;
  socklen_t acceptLen = sizeof acceptConn;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &acceptConn, &acceptLen) == 0 && acceptConn) sel.listening = true;
  // A socket taken over already connected (accepted, adopted) reads at once.
  if (!sel.connectPending && !sel.listening) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // getpeername succeeds only when there is a peer. An unconnected socket stays in neither state
    // until Connect marks it pending.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && !sel.connected) {
      sel.connected = true;
      sel.writeArmed = true;
    }
  }
  return 0;
}

namespace {
// The request is registered under g_lock before the thread starts, so a reply or a cancel always
// finds it. The thread holds its own shared_ptr, so the request outlives its table entry.
uintptr_t StartLookup(HWindow window, uint32_t msg, std::function<int32_t(HostEntry&)> work) {
  auto req = std::make_shared<Lookup>();
  req->window = window;
  req->msg = msg;
  uintptr_t handle;
  {
    std::lock_guard<std::mutex> l(g_lock);
    handle = g_nextLookup++;
    g_lookups[handle] = req;
  }
  std::thread([req, handle, work = std::move(work)] {
    HostEntry entry;
    // The work runs with no lock held.
    int32_t err = work(entry);
    bool post;
    {
      std::lock_guard<std::mutex> l(g_lock);
      req->entry = std::move(entry);
      req->done = true;
      post = !req->cancelled;
      if (!post) g_lookups.erase(handle);
    }
    // wParam is the handle and lParam carries the error in the high word with a zero low word; the
    // result stays in the table until TakeHostEntry takes it.
    if (post) PostMsg(req->window, req->msg, handle, static_cast<intptr_t>(static_cast<uint32_t>(err & 0xFFFF) << 16));
  }).detach();
  return handle;
}
}  // namespace

uintptr_t AsyncGetHostByName(HWindow window, uint32_t msg, const std::string& name) {
  return StartLookup(window, msg, [name](HostEntry& e) {
    // The entry's name is the name that was asked for.
    e.name = name;
    return ResolveAll(name, e.addrs);
  });
}

uintptr_t AsyncGetHostByAddr(HWindow window, uint32_t msg, uint32_t addrNetOrder) {
  return StartLookup(window, msg, [addrNetOrder](HostEntry& e) -> int32_t {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addrNetOrder;
    char host[NI_MAXHOST];
    // With NI_NAMEREQD, an address that has no name fails instead of returning its numeric form.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
      return WSAHOST_NOT_FOUND_;
    e.name = host;
    e.addrs.push_back(addrNetOrder);
    return 0;
  });
}

int32_t CancelAsyncRequest(uintptr_t request) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_lookups.find(request);
  // Cancelling a finished or unknown lookup fails with WSAEINVAL_, and a finished lookup's result
  // is discarded.
  if (it == g_lookups.end() || it->second->done) {
    if (it != g_lookups.end()) g_lookups.erase(it);
    t_lastError = WSAEINVAL_;
    return -1;
  }
  // The worker sees the flag, posts nothing and removes the entry itself.
  it->second->cancelled = true;
  return 0;
}

HostEntry TakeHostEntry(uintptr_t request) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_lookups.find(request);
  // An unknown or already taken handle gives an empty entry.
  if (it == g_lookups.end()) return {};
  HostEntry e = std::move(it->second->entry);
  g_lookups.erase(it);
  return e;
}

}  // namespace vesk::sock
