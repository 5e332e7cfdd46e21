/*
 * Implements an asynchronous socket whose notifications arrive as messages on a hidden window.
 * HandleMessage routes each message through WndProc, which sends socket events to
 * HandleAsyncSelect and lookup replies to HandleLookupReply; any exception thrown there ends in
 * HandleBackgroundException. Connect and Listen resolve the assigned address, port and protocol
 * text once, cache the results in sin_, proto_ and type_, then create the handle and register for
 * notifications. Outgoing data waits in a deque of TBuffer chunks that TryToSend drains. Close,
 * SocketError and TryToSend share closeInvoked_ so that OnSessionClosed fires once per connection.
 */
#include "net/wsocket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vesk {

// Only the bytes 'A' to 'Z' change, so bytes of 0x80 and above pass untouched; the string is taken
// by value, changed and returned.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Any byte at or below a space counts as blank, which covers tab, CR and LF. The cast to uint8_t
// keeps bytes of 0x80 and above, which are negative as plain char. An all-blank input gives an
// empty string.
std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<uint8_t>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<uint8_t>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

namespace {

// Count of live sockets; when the last one is destroyed, its destructor unloads the socket
// library.
int32_t g_socketCount = 0;

// Formats one string and one integer into at most 511 characters; snprintf cuts off anything
// longer.
std::string Fmt(const char* format, const std::string& text, int32_t n) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, text.c_str(), n);
  return buf;
}

std::string FmtN(const char* format, int32_t n) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

// These split a notification's lParam: the low 16 bits carry the event mask and the high 16 bits
// the error code. For example, 0x00050020 gives Lo 0x0020 and Hi 0x0005.
uint16_t Lo(intptr_t v) { return static_cast<uint16_t>(static_cast<uintptr_t>(v) & 0xFFFF); }
uint16_t Hi(intptr_t v) { return static_cast<uint16_t>((static_cast<uintptr_t>(v) >> 16) & 0xFFFF); }

// Leading blanks skipped, digits up to the first non-digit.
int32_t LeadingNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // The value is built in 64 bits and clamped at 0x7FFFFFFF after each digit, so a long run of
  // digits cannot overflow. For example, ' 80/tcp' gives 80, and text with no leading digits gives
  // 0.
  int64_t n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    n = n * 10 + (s[i++] - '0');
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  }
  return static_cast<int32_t>(n);
}

}  // namespace

// ---------------------------------------------------------------- error texts

std::string WSocketErrorDesc(int32_t error) {
  static const struct {
    int32_t code;
    const char* text;
  } kTexts[] = {
      {0, "No Error"},
      {10004, "Interrupted system call"},
      {10009, "Bad file number"},
      {10013, "Permission denied"},
      {10014, "Bad address"},
      {10022, "Invalid argument"},
      {10024, "Too many open files"},
      {10035, "Operation would block"},
      {10036, "Operation now in progress"},
      {10037, "Operation already in progress"},
      {10038, "Socket operation on non-socket"},
      {10039, "Destination address required"},
      {10040, "Message too long"},
      {10041, "Protocol wrong type for socket"},
      {10042, "Protocol not available"},
      {10043, "Protocol not supported"},
      {10044, "Socket type not supported"},
      {10045, "Operation not supported on socket"},
      {10046, "Protocol family not supported"},
      {10047, "Address family not supported by protocol family"},
      {10048, "Address already in use"},
      {10049, "Address not available"},
      {10050, "Network is down"},
      {10051, "Network is unreachable"},
      {10052, "Network dropped connection on reset"},
      {10053, "Connection aborted"},
      {10054, "Connection reset by peer"},
      {10055, "No buffer space available"},
      {10056, "Socket is already connected"},
      {10057, "Socket is not connected"},
      {10058, "Can't send after socket shutdown"},
      {10059, "Too many references: can't splice"},
      {10060, "Connection timed out"},
      {10061, "Connection refused"},
      {10062, "Too many levels of symbolic links"},
      {10063, "File name too long"},
      {10064, "Host is down"},
      {10065, "No route to host"},
      {10066, "Directory not empty"},
      {10067, "Too many processes"},
      {10068, "Too many users"},
      {10069, "Disc quota exceeded"},
      {10070, "Stale NFS file handle"},
      {10071, "Too many levels of remote in path"},
      {10091, "Network sub-system is unusable"},
      {10092, "WinSock DLL cannot support this application"},
      {10093, "WinSock not initialized"},
      {11001, "Host not found"},
      {11002, "Non-authoritative host not found"},
      {11003, "Non-recoverable error"},
      {11004, "No Data"},
  };
  // Linear search of the fixed table; a code that is not listed falls through to the generic text.
  for (const auto& t : kTexts)
    if (t.code == error) return t.text;
  return "Not a WinSock error";
}

// ---------------------------------------------------------------- binding

void* WSocketGetProc(const std::string& name) { return sock::WinsockProc(name.c_str()); }
void WSocketUnloadWinsock() { sock::UnloadWinsock(); }

bool WSocketIsDottedIP(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i < n && text[i] == '.') return false;
  int dots = 0;
  for (;;) {
    if (i >= n || text[i] < '0' || text[i] > '9') return false;
    int32_t v = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + (text[i++] - '0');
      // Only the value is checked, so leading zeros pass: '010' counts as 10.
      if (v > 255) return false;
    }
    // After the fourth field no dot may follow; only trailing spaces may remain for the final
    // check.
    if (dots == 3) break;
    if (i >= n || text[i] != '.') return false;
    ++i;
    ++dots;
  }
  while (i < n && text[i] == ' ') ++i;
  return i == n;
}

// Dotted text is parsed locally and anything else goes to a blocking name lookup. Every failure
// throws ESocketException directly rather than going through OnError.
uint32_t WSocketResolveHost(const std::string& text) {
  if (text.empty() || text.size() >= 256)
    throw ESocketException("WSocketResolveHost: '" + text + "' Invalid Hostname.");
  std::string t = TrimBlanks(text);
  if (WSocketIsDottedIP(t)) {
    uint32_t a = sock::InetAddr(t);
    if (a == sock::kInaddrNone && t != "255.255.255.255")
      throw ESocketException("WSocketResolveHost: '" + text + "' Invalid IP address.");
    return a;
  }
  uint32_t a = 0;
  if (!sock::GetHostByName(t, a))
    throw ESocketException(Fmt("WSocketResolveHost: Cannot convert host address '%s', Error #%d", text,
                               sock::LastError()));
  return a;
}

// Text that starts with a digit is read as a number, leading digits only, so '80x' gives 80. Other
// text is looked up as a service of proto, and the result is converted from network to host byte
// order.
uint16_t WSocketResolvePort(const std::string& port, const std::string& proto) {
  if (port.empty() || port.size() >= 32) throw ESocketException("WSocketResolvePort: Invalid Port.");
  if (proto.empty() || proto.size() >= 32) throw ESocketException("WSocketResolvePort: Invalid Proto.");
  if (port[0] >= '0' && port[0] <= '9') return static_cast<uint16_t>(LeadingNumber(port));
  uint16_t p = 0;
  if (!sock::GetServByName(TrimBlanks(port), TrimBlanks(proto), p))
    throw ESocketException(Fmt("WSocketResolvePort: Cannot convert port '%s', Error #%d", port, sock::LastError()));
  return sock::Ntohs(p);
}

// Text that starts with a digit is used directly as the protocol number; other text is looked up
// by name. Empty text or 32 or more characters throws.
int32_t WSocketResolveProto(const std::string& text) {
  if (text.empty() || text.size() >= 32) throw ESocketException("WSocketResolveProto: Invalid Protocol.");
  if (text[0] >= '0' && text[0] <= '9') return LeadingNumber(text);
  int32_t p = 0;
  if (!sock::GetProtoByName(TrimBlanks(text), p))
    throw ESocketException(
        Fmt("WSocketResolveProto: Cannot convert protocol '%s', Error #%d", text, sock::LastError()));
  return p;
}

// ---------------------------------------------------------------- TBuffer

TBuffer::TBuffer(int32_t size) {
  // A size of zero or below falls back to 1514 bytes.
  size_ = size <= 0 ? 1514 : size;
  data_.reset(new uint8_t[size_]);
}

// Resizing keeps the written data: the new size is never below wr_, and bytes 0 to wr_ are copied
// while unread data exists. For example, with 100 bytes written, a request for 50 allocates 100.
void TBuffer::SetBufSize(int32_t size) {
  if (size <= 0) size = 1514;
  if (size == size_) return;
  size = std::max(size, wr_);
  std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
  if (wr_ > rd_) std::memcpy(block.get(), data_.get(), wr_);
  data_ = std::move(block);
  size_ = size;
}

int32_t TBuffer::Write(const void* data, int32_t length) {
  // Copies only what fits in the remaining room and returns that count, which is 0 when full; the
  // caller must start a new buffer for the rest.
  int32_t n = std::min(length, size_ - wr_);
  if (n <= 0) return 0;
  std::memcpy(data_.get() + wr_, data, n);
  wr_ += n;
  return n;
}

// Returns the unread span without consuming it; it returns null with length 0 when nothing is
// unread.
const uint8_t* TBuffer::Peek(int32_t& length) const {
  length = wr_ - rd_;
  return length > 0 ? data_.get() + rd_ : nullptr;
}

// Consumes at most the unread count; once all written data is read, both indices reset to 0 so the
// whole block is reused. Example: size 10 and wr_ 10; Remove(4) leaves rd_ at 4, then Remove(9)
// takes 6 and resets both.
int32_t TBuffer::Remove(int32_t length) {
  int32_t n = std::min(length, wr_ - rd_);
  if (n < 0) n = 0;
  rd_ += n;
  if (rd_ >= wr_) rd_ = wr_ = 0;
  return n;
}

// ---------------------------------------------------------------- TCustomWSocket

TCustomWSocket::TCustomWSocket() {
  // The hidden window comes first because every later notification and posted message targets it.
  window_ = sock::AllocateWindow(this);
  ResetDefaults();
  ++g_socketCount;
}

TCustomWSocket::~TCustomWSocket() {
  // Set before closing, so Close resets without firing OnSessionClosed and CancelDnsLookup skips
  // OnDnsLookupDone.
  destroying_ = true;
  // Anything thrown while cancelling or disconnecting is swallowed so it cannot leave the
  // destructor.
  try {
    CancelDnsLookup();
    if (state_ != wsClosed) Disconnect();
  } catch (...) {
  }
  // The last live socket unloads the library; the count is floored at 0.
  if (--g_socketCount < 1) {
    g_socketCount = 0;
    WSocketUnloadWinsock();
  }
  buffers_.clear();
  sock::DeallocateWindow(window_);
}

// Restores the per-connection defaults after each close. The assigned and resolved flags are
// cleared, so Addr, Port and Proto must be assigned again before the next Connect, even though
// their texts remain.
void TCustomWSocket::ResetDefaults() {
  sin_ = sock::SockAddrIn{};
  addrResolved_ = addrAssigned_ = false;
  portResolved_ = portAssigned_ = false;
  protoResolved_ = protoAssigned_ = false;
  localPortResolved_ = false;
  proto_ = 6;
  protoStr_ = "tcp";
  type_ = sock::kSockStream;
  localPortStr_ = "0";
  localAddrStr_ = "0.0.0.0";
  LingerOnOff = wsLingerOn;
  LingerTimeout = 0;
  hSocket_ = sock::kInvalidSocket;
  selectEvent_ = 0;
  state_ = wsClosed;
  allSent_ = true;
  readCount_ = 0;
  paused_ = false;
  closeInvoked_ = false;
  FlushTimeout = 60;
}

// Throws only when no OnError handler is set. With a handler it returns normally, so callers
// written as 'return RaiseException(...)' stop, while other callers go on to their next step.
void TCustomWSocket::RaiseException(const std::string& message) {
  if (!OnError) throw ESocketException(message);
  TriggerError();
}

void TCustomWSocket::TriggerError() {
  if (OnError) OnError(this);
}

void TCustomWSocket::SetAddr(const std::string& value) {
  // An unchanged, already-assigned value is a no-op even while open. Any change requires the
  // closed state and marks the address unresolved; blank text leaves it unassigned.
  if (value == addrStr_ && addrAssigned_) return;
  if (state_ != wsClosed) return RaiseException("Cannot change Addr if not closed");
  addrStr_ = TrimBlanks(value);
  addrResolved_ = false;
  addrAssigned_ = !addrStr_.empty();
}

void TCustomWSocket::SetPort(const std::string& value) {
  if (value == portStr_ && portAssigned_) return;
  if (state_ != wsClosed) return RaiseException("Cannot change Port if not closed");
  portStr_ = TrimBlanks(value);
  portResolved_ = false;
  portAssigned_ = !portStr_.empty();
}

void TCustomWSocket::SetProto(const std::string& value) {
  if (value == protoStr_ && protoAssigned_) return;
  if (state_ != wsClosed) return RaiseException("Cannot change Proto if not closed");
  protoStr_ = TrimBlanks(value);
  protoResolved_ = false;
  protoAssigned_ = !protoStr_.empty();
}

// Unlike the remote setters, the text is stored untrimmed; Connect resolves it later through
// WSocketResolvePort.
void TCustomWSocket::SetLocalPort(const std::string& value) {
  if (state_ != wsClosed) return RaiseException("Cannot change LocalPort if not closed");
  localPortStr_ = value;
  localPortResolved_ = false;
}

void TCustomWSocket::SetLocalAddr(const std::string& value) {
  if (state_ != wsClosed) return RaiseException("Cannot change LocalAddr if not closed");
  // Empty text means the any address. The text is normalised by a parse-and-format round trip, so
  // invalid text is rejected here rather than at Connect.
  std::string v = value.empty() ? "0.0.0.0" : value;
  uint32_t a = sock::InetAddr(v);
  if (a == sock::kInaddrNone) return RaiseException("SetLocalAddr(): Invalid IP address");
  localAddrStr_ = sock::InetNtoa(a);
}

// Maps the internal flag word: 0 is normal and 1 is urgent, the only values SetSendFlags stores.
TSocketSendFlags TCustomWSocket::SendFlags() const {
  if (sendFlags_ == 0) return wsSendNormal;
  if (sendFlags_ == 1) return wsSendUrgent;
  throw ESocketException("Invalid internal SendFlags");
}

void TCustomWSocket::SetSendFlags(TSocketSendFlags flags) {
  if (flags == wsSendNormal)
    sendFlags_ = 0;
  else if (flags == wsSendUrgent)
    sendFlags_ = 1;
  else
    RaiseException("Invalid SendFlags");
}

// The state is stored before the event fires, so an OnChangeState handler already sees State() ==
// newState.
void TCustomWSocket::ChangeState(TSocketState newState) {
  TSocketState old = state_;
  state_ = newState;
  TriggerChangeState(old, newState);
}

void TCustomWSocket::TriggerChangeState(TSocketState o, TSocketState n) {
  if (OnChangeState) OnChangeState(this, o, n);
}
// Returns whether a handler exists; when none does, ReceiveLoop reads and discards the data
// itself.
bool TCustomWSocket::TriggerDataAvailable(uint16_t error) {
  if (!OnDataAvailable) return false;
  OnDataAvailable(this, error);
  return true;
}
void TCustomWSocket::TriggerSessionConnected(uint16_t error) {
  if (OnSessionConnected) OnSessionConnected(this, error);
}
void TCustomWSocket::TriggerSessionClosed(uint16_t error) {
  if (OnSessionClosed) OnSessionClosed(this, error);
}
void TCustomWSocket::TriggerDataSent(uint16_t error) {
  if (OnDataSent) OnDataSent(this, error);
}
void TCustomWSocket::TriggerSessionAvailable(uint16_t error) {
  if (OnSessionAvailable) OnSessionAvailable(this, error);
}
void TCustomWSocket::TriggerDnsLookupDone(uint16_t error) {
  if (OnDnsLookupDone) OnDnsLookupDone(this, error);
}

// OnBgException may clear canClose to keep the socket open; otherwise the socket is aborted.
// Anything thrown by the handler or by Abort is swallowed, because this runs inside message
// dispatch.
void TCustomWSocket::HandleBackgroundException(const std::exception& e) {
  bool canClose = true;
  try {
    if (OnBgException) OnBgException(this, e, canClose);
    if (canClose) Abort();
  } catch (...) {
  }
}

void TCustomWSocket::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  try {
    WndProc(msg, wParam, lParam);
  } catch (const std::exception& e) {
    HandleBackgroundException(e);
  }
}

void TCustomWSocket::WndProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case WM_ASYNCSELECT: HandleAsyncSelect(wParam, lParam); break;
    case WM_ASYNCGETHOSTBYNAME:
    case WM_ASYNCGETHOSTBYADDR: HandleLookupReply(msg, wParam, lParam); break;
    case WM_CLOSE_DELAYED: Disconnect(); break;
    // The object deletes itself here, so this must be the last use of this; Release therefore
    // posts the message rather than deleting directly.
    case WM_WSOCKET_RELEASE: delete this; break;
    case WM_TRIGGER_EXCEPTION: throw ESocketException("Test exception in WSocket");
    default: break;
  }
}

void TCustomWSocket::HandleAsyncSelect(uintptr_t wParam, intptr_t lParam) {
  // Notifications are dropped for a handle other than the current one and while paused.
  if (hSocket_ == sock::kInvalidSocket || wParam != static_cast<uintptr_t>(hSocket_) || paused_) return;
  uint16_t event = Lo(lParam), error = Hi(lParam);
  // A failed connect still reports OnSessionConnected with the error. The socket is then closed,
  // unless a handler already closed it.
  if (event & sock::FD_CONNECT_) {
    if (state_ != wsConnected) {
      ChangeState(wsConnected);
      TriggerSessionConnected(error);
      if (error && state_ != wsClosed) Disconnect();
    }
  }
  if (event & sock::FD_READ_) {
    // Data can be reported before the connect event is handled; the socket is switched to
    // connected first so handlers see a connected state.
    if (state_ != wsConnected) {
      ChangeState(wsConnected);
      TriggerSessionConnected(error);
    }
    // With wsoNoReceiveLoop set, the data handler is called once per notification; otherwise
    // ReceiveLoop repeats while bytes remain.
    ReceiveLoop(ComponentOptions & WSocketOpt(wsoNoReceiveLoop), error);
  }
  if (event & sock::FD_WRITE_) {
    TryToSend();
    // OnDataSent fires only when the queue fully drained; a partial send waits for the next write
    // notification.
    if (allSent_) TriggerDataSent(error);
  }
  if (event & sock::FD_ACCEPT_) TriggerSessionAvailable(error);
  // A close while still connecting is left to the connect notification. The remaining data is
  // drained before OnSessionClosed, so the handler sees the last bytes.
  if ((event & sock::FD_CLOSE_) && state_ != wsConnecting) {
    ReceiveLoop(false, error);
    // A close during the drain (a failed send) has reported itself already.
    if (!closeInvoked_ && hSocket_ != sock::kInvalidSocket) {
      closeInvoked_ = true;
      TriggerSessionClosed(error);
    }
    if (state_ != wsClosed) Disconnect();
  }
}

// Each pass gives the data handler one chance to read. Without a handler, up to 1024 bytes are
// read and discarded. The loop stops on noLoop, an error, a closed handle, a pass with no
// progress, or nothing left readable.
void TCustomWSocket::ReceiveLoop(bool noLoop, uint16_t error) {
  for (;;) {
    int64_t before = rawReceived_;
    lastError_ = 0;
    if (!TriggerDataAvailable(error)) {
      uint8_t scratch[1024];
      if (RecvRaw(scratch, sizeof scratch, 0) < 0) {
        lastError_ = sock::LastError();
        // Would-block only means no data was left, so it is not kept as an error.
        if (lastError_ == sock::WSAEWOULDBLOCK_) {
          lastError_ = 0;
          break;
        }
      }
    }
    if (noLoop || lastError_ != 0 || hSocket_ == sock::kInvalidSocket) break;
    // A handler that reads nothing would keep the count up for ever.
    if (rawReceived_ == before) break;
    int32_t n = 0;
    if (sock::BytesReadable(hSocket_, n) != 0) {
      lastError_ = sock::LastError();
      break;
    }
    if (n == 0) break;
  }
}

// Builds 'Error <code> in function <name>' plus the description. A reset or not-connected error
// first closes the handle and fires OnSessionClosed once, so the socket is already closed when the
// error is raised.
void TCustomWSocket::SocketError(const std::string& function) {
  int32_t e = sock::LastError();
  std::string text = "Error " + std::to_string(e) + " in function " + function + "\r\n" + WSocketErrorDesc(e);
  if (e == sock::WSAECONNRESET_ || e == sock::WSAENOTCONN_) {
    if (hSocket_ != sock::kInvalidSocket) sock::CloseSocket(hSocket_);
    hSocket_ = sock::kInvalidSocket;
    if (state_ != wsClosed) {
      closeInvoked_ = true;
      TriggerSessionClosed(static_cast<uint16_t>(e));
    }
    ChangeState(wsClosed);
  }
  lastError_ = e;
  RaiseException(text);
}

void TCustomWSocket::SetLingerOption() {
  if (LingerOnOff == wsLingerNoSet) return;
  if (hSocket_ == sock::kInvalidSocket) return RaiseException("Cannot set linger option at this time");
  // The option is passed as two 16-bit values: the on/off flag first, then the timeout.
  uint16_t rec[2] = {static_cast<uint16_t>(LingerOnOff), static_cast<uint16_t>(LingerTimeout)};
  if (sock::SetSockOpt(hSocket_, sock::kSolSocket, sock::kSoLinger, rec, sizeof rec) != 0)
    SocketError("setsockopt(SO_LINGER)");
}

// Binds to localAddrStr_ and localPortNum_, then reads the bound address back. A local port of 0
// is thus replaced by the number the system assigned, in both the number and the text.
void TCustomWSocket::BindSocket() {
  sock::SockAddrIn local;
  local.port = sock::Htons(static_cast<uint16_t>(localPortNum_));
  local.addr = WSocketResolveHost(localAddrStr_);
  if (sock::Bind(hSocket_, local) != 0)
    return RaiseException(FmtN("winsock.bind failed, error #%d", sock::LastError()));
  sock::SockAddrIn got;
  if (sock::GetSockName(hSocket_, got) != 0)
    return RaiseException(FmtN("winsock.getsockname failed, error #%d", sock::LastError()));
  localPortNum_ = sock::Ntohs(got.port);
  localPortStr_ = std::to_string(localPortNum_);
}

void TCustomWSocket::DeleteBufferedData() { buffers_.clear(); }

// The order matters. The protocol is resolved first because it picks type_ and names the table for
// both port lookups. Options go on the new handle next, then the notification registration, and
// the connect call comes last so that its completion arrives as FD_CONNECT. Each resolution is
// cached until its setter runs again.
void TCustomWSocket::Connect() {
  if (hSocket_ != sock::kInvalidSocket && state_ != wsClosed)
    return RaiseException("Connect: Socket already in use");
  if (!portAssigned_) return RaiseException("Connect: No Port Specified");
  if (!addrAssigned_) return RaiseException("Connect: No IP Address Specified");
  if (!protoAssigned_) return RaiseException("Connect: No Protocol Specified");
  if (!protoResolved_) {
    proto_ = WSocketResolveProto(protoStr_);
    // Protocol number 17 gives a datagram socket; any other number gives a stream socket.
    type_ = proto_ == 17 ? sock::kSockDgram : sock::kSockStream;
    protoResolved_ = true;
  }
  if (!portResolved_) {
    sin_.port = sock::Htons(WSocketResolvePort(portStr_, protoStr_));
    portResolved_ = true;
  }
  if (!localPortResolved_) {
    localPortNum_ = WSocketResolvePort(localPortStr_, protoStr_);
    localPortResolved_ = true;
  }
  if (!addrResolved_) {
    sin_.addr = WSocketResolveHost(addrStr_);
    addrResolved_ = true;
  }
  // Data still queued from a previous connection is discarded.
  DeleteBufferedData();
  hSocket_ = sock::Socket(sock::kAfInet, type_, proto_);
  if (hSocket_ == sock::kInvalidSocket) return SocketError("Connect (socket)");
  ChangeState(wsOpened);
  // -1 is a nonzero 4-byte value, which turns the boolean options on.
  int32_t on = -1;
  if (type_ == sock::kSockStream) {
    if (sock::SetSockOpt(hSocket_, sock::kSolSocket, sock::kSoReuseAddr, &on, 4) != 0)
      return SocketError("setsockopt(SO_REUSEADDR)");
    if ((ComponentOptions & WSocketOpt(wsoTcpNoDelay)) &&
        sock::SetSockOpt(hSocket_, sock::kIpProtoTcp, sock::kTcpNoDelay, &on, 4) != 0)
      return SocketError("setsockopt(IPPROTO_TCP, TCP_NODELAY)");
    SetLingerOption();
    if (sock::SetSockOpt(hSocket_, sock::kSolSocket, sock::kSoKeepAlive, &on, 4) != 0)
      return SocketError("setsockopt(SO_KEEPALIVE)");
    // A stream socket binds only when a local port or address was given; a datagram socket always
    // binds.
    if (localPortNum_ != 0 || localAddrStr_ != "0.0.0.0") BindSocket();
  } else {
    BindSocket();
    if (MultiCast && MultiCastIpTTL != 1 &&
        sock::SetSockOpt(hSocket_, sock::kIpProtoIp, sock::kIpMulticastTtl, &MultiCastIpTTL, 4) != 0)
      return SocketError("setsockopt(IP_MULTICAST_TTL)");
    int32_t one = 1;
    // A destination equal to kInaddrNone, the all-ones address, gets broadcast permission first.
    if (sin_.addr == sock::kInaddrNone &&
        sock::SetSockOpt(hSocket_, sock::kSolSocket, sock::kSoBroadcast, &one, 4) != 0)
      return SocketError("setsockopt(SO_BROADCAST)");
  }
  selectEvent_ = sock::FD_READ_ | sock::FD_WRITE_ | sock::FD_ACCEPT_ | sock::FD_CONNECT_ | sock::FD_CLOSE_;
  if (sock::AsyncSelect(hSocket_, window_, WM_ASYNCSELECT, selectEvent_) != 0) return SocketError("WSAAsyncSelect");
  // Datagram sockets have no handshake, so they are reported connected at once.
  if (type_ == sock::kSockDgram) {
    ChangeState(wsConnected);
    TriggerSessionConnected(0);
    return;
  }
  // Would-block is the normal result of a non-blocking connect; success or failure arrives later
  // as FD_CONNECT.
  if (sock::Connect(hSocket_, sin_) == 0 || sock::LastError() == sock::WSAEWOULDBLOCK_) {
    ChangeState(wsConnecting);
    return;
  }
  lastError_ = sock::LastError();
  SocketError("Connect");
}

// Each missing assignment is reported as WSAEINVAL through SocketError. A datagram socket binds
// and goes straight to connected. A stream socket listens with a backlog of 5 and then waits for
// FD_ACCEPT, which fires OnSessionAvailable.
void TCustomWSocket::Listen() {
  auto fail = [this](const char* what) {
    sock::SetLastError(sock::WSAEINVAL_);
    SocketError(what);
  };
  if (!portAssigned_) return fail("listen: port not assigned");
  if (!protoAssigned_) return fail("listen: protocol not assigned");
  if (!addrAssigned_) return fail("listen: address not assigned");
  if (!protoResolved_) {
    proto_ = WSocketResolveProto(protoStr_);
    type_ = proto_ == 17 ? sock::kSockDgram : sock::kSockStream;
    protoResolved_ = true;
  }
  if (!portResolved_) {
    sin_.port = sock::Htons(WSocketResolvePort(portStr_, protoStr_));
    portResolved_ = true;
  }
  if (!addrResolved_) {
    sin_.addr = WSocketResolveHost(addrStr_);
    addrResolved_ = true;
  }
  DeleteBufferedData();
  hSocket_ = sock::Socket(sock::kAfInet, type_, proto_);
  if (hSocket_ == sock::kInvalidSocket) return SocketError("socket");
  int32_t on = -1;
  if (type_ == sock::kSockDgram && ReuseAddr &&
      sock::SetSockOpt(hSocket_, sock::kSolSocket, sock::kSoReuseAddr, &on, 4) != 0)
    return SocketError("setsockopt(SO_REUSEADDR)");
  if (sock::Bind(hSocket_, sin_) != 0) {
    SocketError("Bind");
    Disconnect();
    return;
  }
  ChangeState(wsBound);
  if (type_ == sock::kSockDgram) {
    if (MultiCast) {
      // Joins the group named by MultiCastAddrStr; the second address word is left at 0.
      uint32_t mreq[2] = {sock::InetAddr(MultiCastAddrStr), 0};
      if (sock::SetSockOpt(hSocket_, sock::kIpProtoIp, sock::kIpAddMembership, mreq, 8) != 0)
        return SocketError("setsockopt(IP MULTICAST)");
    }
    // For a datagram socket, OnChangeState sees wsBound, wsListening and wsConnected in turn.
    ChangeState(wsListening);
    ChangeState(wsConnected);
    TriggerSessionConnected(0);
  } else {
    if (sock::Listen(hSocket_, 5) != 0) return SocketError("Listen");
    ChangeState(wsListening);
  }
  selectEvent_ = sock::FD_READ_ | sock::FD_WRITE_ | sock::FD_ACCEPT_ | sock::FD_CLOSE_;
  if (sock::AsyncSelect(hSocket_, window_, WM_ASYNCSELECT, selectEvent_) != 0) SocketError("WSAASyncSelect");
}

// Valid only while listening. The new handle goes to the caller, and the peer's address overwrites
// sin_.
sock::TSocket TCustomWSocket::Accept() {
  if (state_ != wsListening) {
    sock::SetLastError(sock::WSAEINVAL_);
    SocketError("not a listening socket");
    return sock::kInvalidSocket;
  }
  sock::TSocket s = sock::Accept(hSocket_, &sin_);
  if (s == sock::kInvalidSocket) {
    SocketError("Accept");
    return sock::kInvalidSocket;
  }
  return s;
}

// Adopts an existing handle, first closing this socket's own handle if it is open. FD_ACCEPT is
// left out of the new notification mask.
void TCustomWSocket::Dup(sock::TSocket handle) {
  if (handle == 0 || handle == sock::kInvalidSocket) {
    sock::SetLastError(sock::WSAEINVAL_);
    return SocketError("Dup");
  }
  if (state_ != wsClosed) {
    if (sock::CloseSocket(hSocket_) != 0) return SocketError("Dup (closesocket)");
    ChangeState(wsClosed);
  }
  hSocket_ = handle;
  SetLingerOption();
  selectEvent_ = sock::FD_READ_ | sock::FD_WRITE_ | sock::FD_CONNECT_ | sock::FD_CLOSE_;
  if (sock::AsyncSelect(hSocket_, window_, WM_ASYNCSELECT, selectEvent_) == 0)
    ChangeState(wsConnected);
  else
    SocketError("WSAAsyncSelect");
}

// hSocket_ is cleared before closesocket, so anything raised during the close sees no handle.
// OnSessionClosed fires here only if nothing has reported the close yet and the object is not
// being destroyed. ResetDefaults then clears closeInvoked_ for the next connection.
void TCustomWSocket::Close(bool shut, int32_t error) {
  if (hSocket_ != sock::kInvalidSocket) {
    if (state_ == wsClosed) return;
    if (shut) ShutDown(1);
    sock::TSocket h = hSocket_;
    hSocket_ = sock::kInvalidSocket;
    if (sock::CloseSocket(h) != 0) {
      lastError_ = sock::LastError();
      // The handle is gone already: a would-block close is not retried.
      if (lastError_ != sock::WSAEWOULDBLOCK_ && lastError_ != sock::WSANOTINITIALISED_)
        return SocketError("Disconnect (closesocket)");
    }
    ChangeState(wsClosed);
    if (destroying_ || closeInvoked_) {
      ResetDefaults();
    } else {
      closeInvoked_ = true;
      TriggerSessionClosed(static_cast<uint16_t>(error));
      ResetDefaults();
    }
  } else if (state_ != wsClosed) {
    ChangeState(wsClosed);
    ResetDefaults();
  }
}

// Skips the graceful path: pending lookups and queued data are dropped. For a connected protocol-6
// socket, linger is turned off, and the socket then closes without a shutdown.
void TCustomWSocket::Abort() {
  CancelDnsLookup();
  DeleteBufferedData();
  if (state_ == wsConnected && proto_ == 6) {
    LingerOnOff = wsLingerOff;
    SetLingerOption();
  }
  Close(false, 0);
}

// Both post a message, so the close, or Release's delete, runs after the current handler returns.
void TCustomWSocket::CloseDelayed() { sock::PostMsg(window_, WM_CLOSE_DELAYED, 0, 0); }
void TCustomWSocket::Release() { sock::PostMsg(window_, WM_WSOCKET_RELEASE, 0, 0); }

void TCustomWSocket::ShutDown(int32_t how) {
  if (hSocket_ != sock::kInvalidSocket) sock::Shutdown(hSocket_, how);
}

// Stops notifications at the source as well as in HandleAsyncSelect; Resume re-registers the mask
// saved by Connect, Listen or Dup.
void TCustomWSocket::Pause() {
  paused_ = true;
  sock::AsyncSelect(hSocket_, window_, 0, 0);
}

void TCustomWSocket::Resume() {
  paused_ = false;
  sock::AsyncSelect(hSocket_, window_, WM_ASYNCSELECT, selectEvent_);
}

// terminated_ latches once the message pump reports that the loop is ending.
void TCustomWSocket::ProcessMessages() {
  if (!sock::PumpMessages()) terminated_ = true;
}

// Blocks while keeping messages flowing, retrying every 10 ms until the queue drains or the handle
// is closed.
void TCustomWSocket::Flush() {
  while (hSocket_ != sock::kInvalidSocket && !allSent_) {
    TryToSend();
    ProcessMessages();
    if (!allSent_) sock::WaitForMessages(10);
  }
}

void TCustomWSocket::WaitForClose() {
  while (hSocket_ != sock::kInvalidSocket && state_ != wsClosed) {
    ProcessMessages();
    int32_t n = 0;
    if (sock::BytesReadable(hSocket_, n) != 0) break;
    if (n > 0) TriggerDataAvailable(0);
    uint8_t dummy;
    // A zero-length read probes the connection; a result below 1 with an error other than
    // would-block ends the wait.
    if (RecvRaw(&dummy, 0, 0) < 1 && sock::LastError() != sock::WSAEWOULDBLOCK_) break;
    ProcessMessages();
    sock::WaitForMessages(10);
  }
}

// Every read made through here adds to rawReceived_, which ReceiveLoop uses to detect progress.
int32_t TCustomWSocket::RecvRaw(void* buffer, int32_t length, int32_t flags) {
  int32_t r = sock::Recv(hSocket_, buffer, length, flags);
  if (r > 0) rawReceived_ += r;
  return r;
}

// readCount_ totals the bytes handed to the caller. On failure the error is kept in lastError_ and
// the negative result is returned.
int32_t TCustomWSocket::Receive(void* buffer, int32_t size) {
  int32_t r = RecvRaw(buffer, size, 0);
  if (r < 0)
    lastError_ = sock::LastError();
  else
    readCount_ += r;
  return r;
}

int32_t TCustomWSocket::ReceiveFrom(void* buffer, int32_t size, sock::SockAddrIn& from) {
  int32_t r = sock::RecvFrom(hSocket_, buffer, size, 0, &from);
  if (r < 0)
    lastError_ = sock::LastError();
  else
    readCount_ += r, rawReceived_ += r;
  return r;
}

int32_t TCustomWSocket::GetRcvdCount() {
  int32_t n = 0;
  if (sock::BytesReadable(hSocket_, n) != 0) {
    SocketError("ioctlSocket");
    return -1;
  }
  return n;
}

// When nothing is reported readable, a read of up to 255 bytes is still tried. An empty string
// means either no data or an error.
std::string TCustomWSocket::ReceiveStr() {
  int32_t n = GetRcvdCount();
  if (n < 0) return {};
  if (n == 0) n = 255;
  std::string s(n, '\0');
  int32_t r = Receive(s.data(), n);
  if (r < 1) return {};
  s.resize(r);
  return s;
}

// A datagram socket sends to sin_ on every call; OnSendData reports only positive counts.
int32_t TCustomWSocket::SendRaw(const void* data, int32_t length) {
  int32_t r = type_ == sock::kSockDgram ? sock::SendTo(hSocket_, data, length, sendFlags_, sin_)
                                         : sock::Send(hSocket_, data, length, sendFlags_);
  if (r > 0 && OnSendData) OnSendData(this, r);
  return r;
}

int32_t TCustomWSocket::SendTo(const sock::SockAddrIn& dest, const void* data, int32_t length) {
  int32_t r = sock::SendTo(hSocket_, data, length, sendFlags_, dest);
  if (r > 0 && OnSendData) OnSendData(this, r);
  return r;
}

// Queues the data and then tries to send at once. It returns the length accepted into the queue,
// not the count sent. For example, with bufSize_ 1460 and an empty queue, 3000 bytes fill chunks
// of 1460, 1460 and 80.
int32_t TCustomWSocket::Send(const void* data, int32_t length) {
  if (state_ != wsConnected) {
    sock::SetLastError(sock::WSAENOTCONN_);
    SocketError("Send");
    return -1;
  }
  allSent_ = false;
  if (length <= 0) {
    length = 0;
  } else {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    int32_t left = length;
    // The last chunk is filled first if it has room, so several small sends share one chunk.
    if (buffers_.empty()) buffers_.push_back(std::make_unique<TBuffer>(bufSize_));
    for (;;) {
      int32_t n = buffers_.back()->Write(p, left);
      p += n;
      left -= n;
      if (left <= 0) break;
      buffers_.push_back(std::make_unique<TBuffer>(bufSize_));
    }
  }
  TryToSend();
  // When everything went out at once, a write notification is posted to this socket so that
  // OnDataSent still fires from the message loop.
  if (allSent_ && hSocket_ != sock::kInvalidSocket)
    sock::PostMsg(window_, WM_ASYNCSELECT, static_cast<uintptr_t>(hSocket_), sock::FD_WRITE_);
  return length;
}

int32_t TCustomWSocket::SendStr(const std::string& text) {
  return text.empty() ? 0 : Send(text.data(), static_cast<int32_t>(text.size()));
}

// Sends from the front chunk until the system takes less than offered, would block, or the queue
// empties; the first two wait for FD_WRITE. The last chunk is kept and reused rather than freed.
void TCustomWSocket::TryToSend() {
  if (hSocket_ == sock::kInvalidSocket || buffers_.empty()) return;
  for (;;) {
    int32_t pending = 0;
    const uint8_t* p = buffers_.front()->Peek(pending);
    if (pending > 0) {
      int32_t n = SendRaw(p, pending);
      if (n > 0) {
        buffers_.front()->Remove(n);
        if (n < pending) return;
        continue;
      }
      if (n == 0) return;
      int32_t e = sock::LastError();
      // These errors mean the connection is gone. closeInvoked_ is set first so Disconnect does
      // not fire OnSessionClosed; it then fires here, once, with the error.
      if (e == sock::WSAECONNRESET_ || e == sock::WSAENOTSOCK_ || e == sock::WSAENOTCONN_ || e == sock::WSAEINVAL_ ||
          e == sock::WSAECONNABORTED_) {
        closeInvoked_ = true;
        Disconnect();
        TriggerSessionClosed(static_cast<uint16_t>(e));
        return;
      }
      if (e == sock::WSAEWOULDBLOCK_) return;
      return SocketError("TryToSend failed");
    }
    if (buffers_.size() > 1) {
      buffers_.pop_front();
      continue;
    }
    allSent_ = true;
    return;
  }
}

// Returns the text 'error' when not connected or when the query fails.
std::string TCustomWSocket::GetPeerAddr() {
  if (state_ != wsConnected) return "error";
  sock::SockAddrIn a;
  if (sock::GetPeerName(hSocket_, a) != 0) {
    SocketError("GetPeerName");
    return "error";
  }
  return sock::InetNtoa(a.addr);
}

std::string TCustomWSocket::GetPeerPort() {
  if (state_ != wsConnected) return "error";
  sock::SockAddrIn a;
  if (sock::GetPeerName(hSocket_, a) != 0) {
    SocketError("GetPeerPort");
    return "error";
  }
  return std::to_string(sock::Ntohs(a.port));
}

// Also works in the bound and listening states, and raises nothing: any failure gives 'error'.
std::string TCustomWSocket::GetSockPort() {
  if (state_ != wsBound && state_ != wsConnected && state_ != wsListening) return "error";
  sock::SockAddrIn a;
  if (sock::GetSockName(hSocket_, a) != 0) return "error";
  return std::to_string(sock::Ntohs(a.port));
}

std::string TCustomWSocket::GetSockAddr() {
  if (state_ != wsBound && state_ != wsConnected && state_ != wsListening) return "error";
  sock::SockAddrIn a;
  if (sock::GetSockName(hSocket_, a) != 0) return "error";
  return sock::InetNtoa(a.addr);
}

// A literal address completes at once without a request, and a new lookup cancels any pending one.
// The empty-name case reaches OnDnsLookupDone with WSAEINVAL only when OnError is set, since
// otherwise RaiseException throws.
void TCustomWSocket::DnsLookup(const std::string& name) {
  if (name.empty()) {
    RaiseException("DNS lookup: invalid host name.");
    TriggerDnsLookupDone(sock::WSAEINVAL_);
    return;
  }
  if (dnsRequest_) {
    sock::CancelAsyncRequest(dnsRequest_);
    dnsRequest_ = 0;
  }
  dnsResult_.clear();
  dnsResultList_.clear();
  uint32_t a = sock::InetAddr(name);
  if (a != sock::kInaddrNone) {
    dnsResult_ = sock::InetNtoa(a);
    TriggerDnsLookupDone(0);
    return;
  }
  // Cleared so that a stray reply stored earlier cannot be replayed for this request.
  earlyReply_ = false;
  uintptr_t h = sock::AsyncGetHostByName(window_, WM_ASYNCGETHOSTBYNAME, name);
  if (!h) return RaiseException(Fmt("%s: can't start DNS lookup, error #%d", name, sock::LastError()));
  dnsRequest_ = h;
  // A reply that arrived while dnsRequest_ was still 0 was stored by HandleLookupReply; it is
  // replayed now that the handle is known.
  if (earlyReply_) {
    earlyReply_ = false;
    HandleLookupReply(earlyMsg_, earlyWParam_, earlyLParam_);
  }
}

void TCustomWSocket::ReverseDnsLookup(const std::string& addr) {
  // An empty address, or one of 257 or more characters, is rejected.
  if (addr.empty() || addr.size() >= 257) {
    RaiseException("ReverseDnsLookup: Invalid host name.");
    TriggerDnsLookupDone(sock::WSAEINVAL_);
    return;
  }
  if (dnsRequest_) {
    sock::CancelAsyncRequest(dnsRequest_);
    dnsRequest_ = 0;
  }
  dnsResult_.clear();
  dnsResultList_.clear();
  earlyReply_ = false;
  uintptr_t h = sock::AsyncGetHostByAddr(window_, WM_ASYNCGETHOSTBYADDR, sock::InetAddr(addr));
  if (!h) return RaiseException(Fmt("%s: can't start DNS lookup, error #%d", addr, sock::LastError()));
  dnsRequest_ = h;
  if (earlyReply_) {
    earlyReply_ = false;
    HandleLookupReply(earlyMsg_, earlyWParam_, earlyLParam_);
  }
}

// Replies to other requests are ignored, and the error is the high word of lParam. On success, a
// name lookup lists every address with the first as DnsResult; a reverse lookup gives the host
// name.
void TCustomWSocket::HandleLookupReply(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (dnsRequest_ == 0) {
    earlyMsg_ = msg;
    earlyWParam_ = wParam;
    earlyLParam_ = lParam;
    earlyReply_ = true;
    return;
  }
  if (wParam != dnsRequest_) return;
  dnsRequest_ = 0;
  uint16_t error = Hi(lParam);
  sock::HostEntry e = sock::TakeHostEntry(wParam);
  if (error == 0) {
    if (msg == WM_ASYNCGETHOSTBYNAME) {
      for (uint32_t a : e.addrs) dnsResultList_.push_back(sock::InetNtoa(a));
      if (!dnsResultList_.empty()) dnsResult_ = dnsResultList_.front();
    } else {
      dnsResult_ = e.name;
      dnsResultList_.push_back(e.name);
    }
  }
  TriggerDnsLookupDone(error);
}

// dnsRequest_ is cleared before cancelling, so a late reply is ignored. OnDnsLookupDone then
// reports WSAEINTR unless the object is being destroyed.
void TCustomWSocket::CancelDnsLookup() {
  if (!dnsRequest_) return;
  uintptr_t h = dnsRequest_;
  dnsRequest_ = 0;
  if (sock::CancelAsyncRequest(h) != 0) return SocketError("WSACancelAsyncRequest");
  if (!destroying_) TriggerDnsLookupDone(sock::WSAEINTR_);
}

}  // namespace vesk
