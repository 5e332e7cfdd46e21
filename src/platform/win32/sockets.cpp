// Win32 back end of the sockets: Winsock 1.1 from wsock32.dll, loaded on
// first use with each function looked up by name the first time it is
// called, and one hidden window per message target.
#include <winsock2.h>
#include <windows.h>

#include "platform/sockets.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace vesk::sock {

namespace {

// Loaded by WinsockProc on the first lookup and released by UnloadWinsock.
const char kDllName[] = "wsock32.dll";
// Registered once per process by AllocateWindow; every socket window uses it.
const char kWindowClass[] = "XSocketWindowClass";
constexpr int kLookupBufferSize = 1025;  // MAXGETHOSTSTRUCT

// Non-null only while the DLL is loaded and WSAStartup has succeeded, because a failed start frees
// the DLL again.
HMODULE g_dll = nullptr;
WSADATA g_startup;

// Every pointer goes back to nil when the DLL is unloaded.
#define VESK_WINSOCK_FUNCTIONS(X)                                                                  \
  X(WSAStartup, int(WINAPI*)(WORD, LPWSADATA))                                                     \
  X(WSACleanup, int(WINAPI*)())                                                                    \
  X(WSASetLastError, void(WINAPI*)(int))                                                           \
  X(WSAGetLastError, int(WINAPI*)())                                                               \
  X(WSACancelAsyncRequest, int(WINAPI*)(HANDLE))                                                   \
  X(WSAAsyncGetHostByName, HANDLE(WINAPI*)(HWND, u_int, const char*, char*, int))                  \
  X(WSAAsyncGetHostByAddr, HANDLE(WINAPI*)(HWND, u_int, const char*, int, int, char*, int))        \
  X(WSAAsyncSelect, int(WINAPI*)(SOCKET, HWND, u_int, long))                                       \
  X(getservbyname, servent*(WINAPI*)(const char*, const char*))                                    \
  X(getprotobyname, protoent*(WINAPI*)(const char*))                                               \
  X(gethostbyname, hostent*(WINAPI*)(const char*))                                                 \
  X(socket, SOCKET(WINAPI*)(int, int, int))                                                        \
  X(shutdown, int(WINAPI*)(SOCKET, int))                                                           \
  X(setsockopt, int(WINAPI*)(SOCKET, int, int, const char*, int))                                  \
  X(sendto, int(WINAPI*)(SOCKET, const char*, int, int, const sockaddr*, int))                     \
  X(send, int(WINAPI*)(SOCKET, const char*, int, int))                                             \
  X(ntohs, u_short(WINAPI*)(u_short))                                                              \
  X(listen, int(WINAPI*)(SOCKET, int))                                                             \
  X(ioctlsocket, int(WINAPI*)(SOCKET, long, u_long*))                                              \
  X(inet_ntoa, char*(WINAPI*)(in_addr))                                                            \
  X(inet_addr, unsigned long(WINAPI*)(const char*))                                                \
  X(htons, u_short(WINAPI*)(u_short))                                                              \
  X(getsockname, int(WINAPI*)(SOCKET, sockaddr*, int*))                                            \
  X(getpeername, int(WINAPI*)(SOCKET, sockaddr*, int*))                                            \
  X(connect, int(WINAPI*)(SOCKET, const sockaddr*, int))                                           \
  X(closesocket, int(WINAPI*)(SOCKET))                                                             \
  X(bind, int(WINAPI*)(SOCKET, const sockaddr*, int))                                              \
  X(accept, SOCKET(WINAPI*)(SOCKET, sockaddr*, int*))                                              \
  X(recv, int(WINAPI*)(SOCKET, char*, int, int))                                                   \
  X(recvfrom, int(WINAPI*)(SOCKET, char*, int, int, sockaddr*, int*))

struct Functions {
// Each slot gets the exact pointer type from the list and starts null; the decltype of a null cast
// to that type yields the type itself.
#define VESK_SLOT(name, type) decltype(static_cast<type>(nullptr)) name = nullptr;
  VESK_WINSOCK_FUNCTIONS(VESK_SLOT)
#undef VESK_SLOT
};
Functions g_fn;

template <class F>
F Resolved(F& slot, const char* name) {
  // The lookup happens only while the slot is null, so the first call of each function may load
  // the DLL and may throw ESocketException. Later calls use the cached pointer.
  if (!slot) slot = reinterpret_cast<F>(WinsockProc(name));
  return slot;
}
// Stringizes the name, so WS(send) resolves g_fn.send by the text "send".
#define WS(name) Resolved(g_fn.name, #name)

// Guards g_lookupBuffers, which async requests add to and which completed or cancelled requests
// take from.
std::mutex g_lookupLock;
// Holds the buffers that Winsock fills for async host lookups, keyed by request handle. Each
// buffer must live until its reply is taken, since Winsock writes into it when the lookup
// completes.
std::map<uintptr_t, std::unique_ptr<char[]>> g_lookupBuffers;

LRESULT CALLBACK SocketWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* target = reinterpret_cast<MessageTarget*>(GetWindowLongPtrA(hwnd, 0));
  // Only messages from WM_USER upward reach the target. Lower messages, and every message once
  // DeallocateWindow has cleared the slot, go to default handling.
  if (target && msg >= WM_USER) {
    target->HandleMessage(msg, wParam, lParam);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HINSTANCE ThisModule() {
  // The module holding this code is found from the address of SocketWindowProc, so the class
  // belongs to that module even when it is a DLL. The refcount flag means no FreeLibrary is owed.
  HMODULE m = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&SocketWindowProc), &m);
  return m;
}

void FromSockaddr(const sockaddr_in& s, SockAddrIn& a) {
  // Everything except port and address is zeroed; both are copied as they stand, in network byte
  // order.
  a = SockAddrIn{};
  a.port = s.sin_port;
  a.addr = s.sin_addr.s_addr;
}

}  // namespace

HWindow AllocateWindow(MessageTarget* target) {
  static std::once_flag once;
  // call_once makes registration happen only once, even when windows are allocated from several
  // threads.
  std::call_once(once, [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SocketWindowProc;
    // One LONG_PTR of extra window memory, slot 0, holds the MessageTarget.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = ThisModule();
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);
  });
  // A message-only window: it needs no display, so headless hosts get their
  // notifications too.
  HWND w = CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           ThisModule(), nullptr);
  // The target is stored only when the window exists; on failure a null handle is returned.
  if (w) SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(target));
  return reinterpret_cast<HWindow>(w);
}

void DeallocateWindow(HWindow window) {
  if (!window) return;
  HWND w = reinterpret_cast<HWND>(window);
  // The target is detached first, so messages sent while the window is destroyed fall to default
  // handling rather than reaching the target.
  SetWindowLongPtrA(w, 0, 0);
  DestroyWindow(w);
}

bool PostMsg(HWindow window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // Returns false when the post fails, as for a destroyed window.
  return PostMessageA(reinterpret_cast<HWND>(window), msg, wParam, lParam) != 0;
}

bool PumpMessages() {
  MSG m;
  bool quit = false;
  // Drains the thread's queue without blocking.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is not dispatched. It is remembered and the loop goes on draining, so the caller
    // gets false once the queue is empty.
    if (m.message == WM_QUIT) {
      quit = true;
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return !quit;
}

// Returns when any input reaches the thread's queue or the timeout ends. Nothing is removed, so
// the messages stay queued for PumpMessages.
void WaitForMessages(uint32_t timeoutMs) { MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs, QS_ALLINPUT); }

uint32_t TickCount() { return GetTickCount(); }

bool WinsockLoaded() { return g_dll != nullptr; }

void* WinsockProc(const char* name) {
  // The first call, whatever the name, loads the DLL and starts Winsock before looking anything
  // up.
  if (!g_dll) {
    g_dll = LoadLibraryA(kDllName);
    if (!g_dll)
      throw ESocketException("Unable to load " + std::string(kDllName) + " Error #" +
                             std::to_string(GetLastError()));
    auto startup = reinterpret_cast<int(WINAPI*)(WORD, LPWSADATA)>(
        reinterpret_cast<void*>(GetProcAddress(g_dll, "WSAStartup")));
    // A missing WSAStartup counts as a failed start with code -1.
    int rc = startup ? startup(0x0101, &g_startup) : -1;
    if (rc != 0) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "%s: WSAStartup error #%d", kDllName, rc);
      // On a failed start the DLL is freed and g_dll reset, so the next call tries again from
      // scratch.
      FreeLibrary(g_dll);
      g_dll = nullptr;
      throw ESocketException(buf);
    }
  }
  // A null or empty name only makes sure Winsock is loaded, and returns null.
  if (!name || !*name) return nullptr;
  FARPROC p = GetProcAddress(g_dll, name);
  // A name the DLL lacks throws, with GetLastError in the message, instead of returning null.
  if (!p)
    throw ESocketException("Procedure " + std::string(name) + " not found in " + kDllName + " Error #" +
                           std::to_string(GetLastError()));
  return reinterpret_cast<void*>(p);
}

void UnloadWinsock() {
  if (!g_dll) return;
  // WSACleanup is resolved from the still-loaded DLL and called before the DLL is freed.
  if (auto cleanup = WS(WSACleanup)) cleanup();
  FreeLibrary(g_dll);
  g_dll = nullptr;
  // After this the next WS call reloads the DLL and resolves each function again.
  g_fn = Functions{};
}

// Each wrapper from here on resolves its function through WS. Any of them can therefore be the
// first call, which loads Winsock and can throw ESocketException.
int32_t LastError() { return WS(WSAGetLastError)(); }
void SetLastError(int32_t error) { WS(WSASetLastError)(error); }

TSocket Socket(int32_t af, int32_t type, int32_t protocol) {
  SOCKET s = WS(socket)(af, type, protocol);
  // INVALID_SOCKET becomes kInvalidSocket for callers.
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<TSocket>(s);
}
int32_t CloseSocket(TSocket s) { return WS(closesocket)(static_cast<SOCKET>(s)); }
int32_t Shutdown(TSocket s, int32_t how) { return WS(shutdown)(static_cast<SOCKET>(s), how); }
int32_t SetSockOpt(TSocket s, int32_t level, int32_t name, const void* value, int32_t length) {
  return WS(setsockopt)(static_cast<SOCKET>(s), level, name, static_cast<const char*>(value), length);
}
int32_t Connect(TSocket s, const SockAddrIn& addr) {
  // The SockAddrIn bytes are passed as the sockaddr, with sizeof SockAddrIn as the length.
  return WS(connect)(static_cast<SOCKET>(s), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}
int32_t Bind(TSocket s, const SockAddrIn& addr) {
  return WS(bind)(static_cast<SOCKET>(s), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}
int32_t Listen(TSocket s, int32_t backlog) { return WS(listen)(static_cast<SOCKET>(s), backlog); }
TSocket Accept(TSocket s, SockAddrIn* addr) {
  sockaddr_in sa{};
  int len = sizeof sa;
  SOCKET r = WS(accept)(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&sa), &len);
  if (r == INVALID_SOCKET) return kInvalidSocket;
  // addr may be null, and it is filled only when a socket was accepted.
  if (addr) FromSockaddr(sa, *addr);
  return static_cast<TSocket>(r);
}
int32_t Send(TSocket s, const void* data, int32_t length, int32_t flags) {
  return WS(send)(static_cast<SOCKET>(s), static_cast<const char*>(data), length, flags);
}
int32_t SendTo(TSocket s, const void* data, int32_t length, int32_t flags, const SockAddrIn& to) {
  return WS(sendto)(static_cast<SOCKET>(s), static_cast<const char*>(data), length, flags,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
}
int32_t Recv(TSocket s, void* data, int32_t length, int32_t flags) {
  return WS(recv)(static_cast<SOCKET>(s), static_cast<char*>(data), length, flags);
}
int32_t RecvFrom(TSocket s, void* data, int32_t length, int32_t flags, SockAddrIn* from) {
  sockaddr_in sa{};
  int len = sizeof sa;
  int r = WS(recvfrom)(static_cast<SOCKET>(s), static_cast<char*>(data), length, flags,
                       reinterpret_cast<sockaddr*>(&sa), &len);
  // from is filled for any non-negative result, including a zero-length datagram, and left alone
  // on error.
  if (r >= 0 && from) FromSockaddr(sa, *from);
  return r;
}
int32_t BytesReadable(TSocket s, int32_t& count) {
  u_long n = 0;
  int r = WS(ioctlsocket)(static_cast<SOCKET>(s), FIONREAD, &n);
  // count is written only on success.
  if (r == 0) count = static_cast<int32_t>(n);
  return r;
}
int32_t GetSockName(TSocket s, SockAddrIn& addr) {
  sockaddr_in sa{};
  int len = sizeof sa;
  int r = WS(getsockname)(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&sa), &len);
  if (r == 0) FromSockaddr(sa, addr);
  return r;
}
int32_t GetPeerName(TSocket s, SockAddrIn& addr) {
  sockaddr_in sa{};
  int len = sizeof sa;
  int r = WS(getpeername)(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&sa), &len);
  if (r == 0) FromSockaddr(sa, addr);
  return r;
}
uint32_t InetAddr(const std::string& text) { return static_cast<uint32_t>(WS(inet_addr)(text.c_str())); }
std::string InetNtoa(uint32_t addrNetOrder) {
  in_addr a;
  a.s_addr = addrNetOrder;
  const char* t = WS(inet_ntoa)(a);
  // Winsock's text is copied at once, before another call can reuse its buffer; a null result
  // becomes an empty string.
  return t ? t : "";
}
uint16_t Htons(uint16_t v) { return WS(htons)(v); }
uint16_t Ntohs(uint16_t v) { return WS(ntohs)(v); }

bool GetHostByName(const std::string& name, uint32_t& addrNetOrder) {
  hostent* h = WS(gethostbyname)(name.c_str());
  // Only the first address is taken, as its 4 bytes in network order. A lookup that returns no
  // address fails.
  if (!h || !h->h_addr_list || !h->h_addr_list[0]) return false;
  std::memcpy(&addrNetOrder, h->h_addr_list[0], 4);
  return true;
}
bool GetServByName(const std::string& name, const std::string& proto, uint16_t& portNetOrder) {
  servent* s = WS(getservbyname)(name.c_str(), proto.c_str());
  if (!s) return false;
  // s_port is already in network order; only its low 16 bits are kept.
  portNetOrder = static_cast<uint16_t>(s->s_port);
  return true;
}
bool GetProtoByName(const std::string& name, int32_t& protocol) {
  protoent* p = WS(getprotobyname)(name.c_str());
  if (!p) return false;
  protocol = p->p_proto;
  return true;
}

int32_t AsyncSelect(TSocket s, HWindow window, uint32_t msg, int32_t mask) {
  // Notifications are posted as msg to the window. On a window from AllocateWindow,
  // SocketWindowProc passes them to the target when msg is WM_USER or above.
  return WS(WSAAsyncSelect)(static_cast<SOCKET>(s), reinterpret_cast<HWND>(window), msg, mask);
}

uintptr_t AsyncGetHostByName(HWindow window, uint32_t msg, const std::string& name) {
  // Each request gets a zeroed buffer. Ownership moves into the map only once the request has
  // started; otherwise the buffer is freed on return.
  std::unique_ptr<char[]> buf(new char[kLookupBufferSize]());
  HANDLE h = WS(WSAAsyncGetHostByName)(reinterpret_cast<HWND>(window), msg, name.c_str(), buf.get(),
                                       kLookupBufferSize);
  // A result of 0 means the request didn't start.
  if (!h) return 0;
  std::lock_guard<std::mutex> l(g_lookupLock);
  // Stored under the request handle so that TakeHostEntry or CancelAsyncRequest can find it.
  g_lookupBuffers[reinterpret_cast<uintptr_t>(h)] = std::move(buf);
  return reinterpret_cast<uintptr_t>(h);
}

uintptr_t AsyncGetHostByAddr(HWindow window, uint32_t msg, uint32_t addrNetOrder) {
  std::unique_ptr<char[]> buf(new char[kLookupBufferSize]());
  // The address is passed as its 4 raw bytes, already in network order.
  HANDLE h = WS(WSAAsyncGetHostByAddr)(reinterpret_cast<HWND>(window), msg,
                                       reinterpret_cast<const char*>(&addrNetOrder), 4, AF_INET, buf.get(),
                                       kLookupBufferSize);
  if (!h) return 0;
  std::lock_guard<std::mutex> l(g_lookupLock);
  g_lookupBuffers[reinterpret_cast<uintptr_t>(h)] = std::move(buf);
  return reinterpret_cast<uintptr_t>(h);
}

int32_t CancelAsyncRequest(uintptr_t request) {
  int r = WS(WSACancelAsyncRequest)(reinterpret_cast<HANDLE>(request));
  // The buffer is dropped only when the cancel succeeds; otherwise the reply may still arrive and
  // be written into it.
  if (r == 0) {
    std::lock_guard<std::mutex> l(g_lookupLock);
    g_lookupBuffers.erase(request);
  }
  return r;
}

HostEntry TakeHostEntry(uintptr_t request) {
  std::unique_ptr<char[]> buf;
  {
    // The buffer leaves the map under the lock and is parsed outside it. An unknown request, or
    // one already taken, gives an empty entry.
    std::lock_guard<std::mutex> l(g_lookupLock);
    auto it = g_lookupBuffers.find(request);
    if (it == g_lookupBuffers.end()) return {};
    buf = std::move(it->second);
    g_lookupBuffers.erase(it);
  }
  HostEntry e;
  // Winsock lays the hostent out at the buffer's start, with its pointers aiming into the same
  // buffer, which lives until this function returns.
  auto* h = reinterpret_cast<hostent*>(buf.get());
  if (h->h_name) e.name = h->h_name;
  // Addresses are read as 4 bytes each until the null entry that ends the list.
  for (char** p = h->h_addr_list; p && *p; ++p) {
    uint32_t a;
    std::memcpy(&a, *p, 4);
    e.addrs.push_back(a);
  }
  return e;
}

}  // namespace vesk::sock
