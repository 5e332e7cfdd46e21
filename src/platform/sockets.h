// Sockets as Winsock 1.1 shows them: handles, Winsock error numbers, network
// events reported as messages to a per-socket message target owned by one
// thread. Win32: wsock32.dll loaded on first use and hidden windows; native:
// POSIX sockets, a poll pass in the message pump and a per-thread queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace vesk {
// Raised by the socket component, and by the binding when Winsock cannot load.
VESK_DECLARE_EXCEPTION(ESocketException, Exception);
}  // namespace vesk

namespace vesk::sock {

using TSocket = intptr_t;
constexpr TSocket kInvalidSocket = -1;
using HWindow = uintptr_t;

constexpr uint32_t kWmUser = 0x400;
constexpr uint32_t kWmQuit = 18;

// Network event bits (low word of an async-select message's lParam).
constexpr uint16_t FD_READ_ = 1, FD_WRITE_ = 2, FD_OOB_ = 4, FD_ACCEPT_ = 8, FD_CONNECT_ = 16, FD_CLOSE_ = 32;

constexpr int32_t WSAEINTR_ = 10004, WSAEINVAL_ = 10022, WSAEWOULDBLOCK_ = 10035, WSAENOTSOCK_ = 10038,
                  WSAECONNABORTED_ = 10053, WSAECONNRESET_ = 10054, WSAENOTCONN_ = 10057,
                  WSAETIMEDOUT_ = 10060, WSAECONNREFUSED_ = 10061, WSANOTINITIALISED_ = 10093,
                  WSAHOST_NOT_FOUND_ = 11001;

constexpr int32_t kAfInet = 2, kSockStream = 1, kSockDgram = 2;
constexpr int32_t kSolSocket = 0xFFFF, kSoReuseAddr = 4, kSoKeepAlive = 8, kSoBroadcast = 32, kSoLinger = 128;
constexpr int32_t kIpProtoIp = 0, kIpProtoTcp = 6, kTcpNoDelay = 1, kIpMulticastTtl = 3, kIpAddMembership = 5;
constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;

#pragma pack(push, 1)
// Winsock's sockaddr_in: port and address in network order.
struct SockAddrIn {
  uint16_t family = kAfInet;
  uint16_t port = 0;
  uint32_t addr = 0;
  uint8_t zero[8] = {};
};
#pragma pack(pop)
static_assert(sizeof(SockAddrIn) == 16);

// Receives the messages posted to one window; called on the owner thread.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual void HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
};

// Hidden message window of the calling thread.
HWindow AllocateWindow(MessageTarget* target);
void DeallocateWindow(HWindow window);
bool PostMsg(HWindow window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// Dispatches what the calling thread's queue holds, with removal; false once
// a quit message was seen (it is not dispatched).
bool PumpMessages();
// Sleeps until a message or network event may be pending for the calling
// thread, at most timeoutMs: waiting loops never spin.
void WaitForMessages(uint32_t timeoutMs);
uint32_t TickCount();

// The Winsock binding, loaded by the first call that needs it.
bool WinsockLoaded();
// Loads on first use, then looks the function up by name (nullptr for an
// empty name, and natively, where the calls are the system's own); raises
// ESocketException when either fails.
void* WinsockProc(const char* name);
void UnloadWinsock();

int32_t LastError();
void SetLastError(int32_t error);

TSocket Socket(int32_t af, int32_t type, int32_t protocol);
int32_t CloseSocket(TSocket s);
int32_t Shutdown(TSocket s, int32_t how);
int32_t SetSockOpt(TSocket s, int32_t level, int32_t name, const void* value, int32_t length);
int32_t Connect(TSocket s, const SockAddrIn& addr);
int32_t Bind(TSocket s, const SockAddrIn& addr);
int32_t Listen(TSocket s, int32_t backlog);
TSocket Accept(TSocket s, SockAddrIn* addr);
int32_t Send(TSocket s, const void* data, int32_t length, int32_t flags);
int32_t SendTo(TSocket s, const void* data, int32_t length, int32_t flags, const SockAddrIn& to);
int32_t Recv(TSocket s, void* data, int32_t length, int32_t flags);
int32_t RecvFrom(TSocket s, void* data, int32_t length, int32_t flags, SockAddrIn* from);
// FIONREAD; -1 on failure.
int32_t BytesReadable(TSocket s, int32_t& count);
int32_t GetSockName(TSocket s, SockAddrIn& addr);
int32_t GetPeerName(TSocket s, SockAddrIn& addr);
// inet_addr: network order, kInaddrNone for a bad text.
uint32_t InetAddr(const std::string& text);
std::string InetNtoa(uint32_t addrNetOrder);
uint16_t Htons(uint16_t v);
uint16_t Ntohs(uint16_t v);
// Blocking lookups; false with LastError set on failure.
bool GetHostByName(const std::string& name, uint32_t& addrNetOrder);
bool GetServByName(const std::string& name, const std::string& proto, uint16_t& portNetOrder);
bool GetProtoByName(const std::string& name, int32_t& protocol);

// Asks for the events of mask as msg to window (mask 0 stops them). Read
// and accept are reported again only after a receive or accept; write once
// connected and again after a send that would block.
int32_t AsyncSelect(TSocket s, HWindow window, uint32_t msg, int32_t mask);

// Asynchronous lookups: a non-zero request handle, the reply posted as msg
// with wParam = handle and the error in the high word of lParam.
struct HostEntry {
  std::string name;
  std::vector<uint32_t> addrs;  // network order
};
uintptr_t AsyncGetHostByName(HWindow window, uint32_t msg, const std::string& name);
uintptr_t AsyncGetHostByAddr(HWindow window, uint32_t msg, uint32_t addrNetOrder);
int32_t CancelAsyncRequest(uintptr_t request);
// The entry of a replied request; forgotten once taken.
HostEntry TakeHostEntry(uintptr_t request);

}  // namespace vesk::sock
