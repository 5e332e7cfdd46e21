// The SOCKS 4/4A/5 client of the socket component.
#include <algorithm>
#include <cstring>

#include "net/wsocket.h"

namespace vesk {

namespace {
// Error code beyond the system's table: a request that would not fit.
constexpr int32_t kSocksRequestTooLong = 20014;
}  // namespace

void TCustomSocksWSocket::SetSocksLevel(const std::string& value) {
  if (State() != wsClosed) return RaiseException("Can't change socks level if not closed");
  if (value != "4" && value != "5" && value != "4A" && value != "4a")
    return RaiseException("Invalid socks level. Must be 4, 4A or 5.");
  // "4a" is stored as "4A", so later tests compare only against "4A".
  socksLevel_ = value == "4a" ? "4A" : value;
}

void TCustomSocksWSocket::SetSocksPort(const std::string& value) {
  if (State() != wsClosed) return RaiseException("Can't change socks port if not closed");
  socksPort_ = TrimBlanks(value);
  socksPortAssigned_ = !socksPort_.empty();
}

void TCustomSocksWSocket::SetSocksServer(const std::string& value) {
  if (State() != wsClosed) return RaiseException("Can't change socks server if not closed");
  socksServer_ = TrimBlanks(value);
  socksServerAssigned_ = !socksServer_.empty();
}

void TCustomSocksWSocket::ResetDefaults() {
  TCustomWSocket::ResetDefaults();
  socksState_ = 0;
  socksServer_.clear();
  socksPort_.clear();
  socksServerAssigned_ = socksPortAssigned_ = false;
  socksLevel_ = "5";
  socksRcvdCnt_ = 0;
  rcvCnt_ = 0;
}

void TCustomSocksWSocket::Listen() {
  if (socksServerAssigned_) return RaiseException("Listening is not supported thru socks server");
  TCustomWSocket::Listen();
}

// With a server assigned, the TCP connection goes to the proxy, whose address and port are
// resolved once and cached. The target port goes into portNum_ for the request, and socksState_ 1
// starts the handshake.
void TCustomSocksWSocket::Connect() {
  if (!socksServerAssigned_) return TCustomWSocket::Connect();
  if (LowerAscii(Proto()) != "tcp") return RaiseException("tcp is the only protocol supported thru socks server");
  if (!portResolved_) {
    sin_.port = sock::Htons(WSocketResolvePort(socksPort_, Proto()));
    portResolved_ = true;
  }
  if (!addrResolved_) {
    sin_.addr = WSocketResolveHost(socksServer_);
    addrResolved_ = true;
  }
  portNum_ = WSocketResolvePort(Port(), Proto());
  socksState_ = 1;
  rcvCnt_ = 0;
  socksRcvdCnt_ = 0;
  TCustomWSocket::Connect();
}

void TCustomSocksWSocket::TriggerSocksConnected(uint16_t error) {
  if (OnSocksConnected) OnSocksConnected(this, error);
}
void TCustomSocksWSocket::TriggerSocksError(int32_t error, const std::string& msg) {
  if (OnSocksError) OnSocksError(this, error, msg);
}
void TCustomSocksWSocket::TriggerSocksAuthState(TSocksAuthState state) {
  if (OnSocksAuthState) OnSocksAuthState(this, state);
}

void TCustomSocksWSocket::TriggerSessionConnected(uint16_t error) {
  // In state 1 the connection is to the proxy only. The owner's session-connected event is held
  // back until the proxy reports success.
  if (socksState_ != 1) return TCustomWSocket::TriggerSessionConnected(error);
  TriggerSocksConnected(error);
  if (error != 0) return TCustomWSocket::TriggerSessionConnected(error);
  if (socksLevel_ == "5") {
    socksAuthNumber_ = SocksAuthentication == socksAuthenticateUsercode ? 2 : 0;
    // The greeting carries version 5 and one method: 2 (user and password) or 0 (none).
    uint8_t req[3] = {0x05, 0x01, socksAuthNumber_};
    Send(req, sizeof req);
  } else {
    SocksDoConnect();
  }
}

void TCustomSocksWSocket::TriggerSessionClosed(uint16_t error) {
  // A close while awaiting the authentication reply counts as an authentication failure.
  if (socksState_ == 2) TriggerSocksAuthState(socksAuthFailure);
  TCustomWSocket::TriggerSessionClosed(error);
}

void TCustomSocksWSocket::SocksDoAuthenticate() {
  socksState_ = 2;
  TriggerSocksAuthState(socksAuthStart);
  // Each length goes into a single byte, and the combined size is capped here.
  if (SocksUsercode.size() + SocksPassword.size() > 125)
    return SocksError(kSocksRequestTooLong, "socks request too long");
  std::string req;
  req += '\x01';
  req += static_cast<char>(SocksUsercode.size());
  req += SocksUsercode;
  req += static_cast<char>(SocksPassword.size());
  req += SocksPassword;
  SendStr(req);
}

void TCustomSocksWSocket::SocksDoConnect() {
  socksState_ = 3;
  std::string req;
  const std::string& addr = Addr();
  if (socksLevel_ == "5") {
    if (addr.size() > 129) return SocksError(kSocksRequestTooLong, "socks request too long");
    // Version 5, CONNECT, a reserved byte, then address type 3, which sends the host name with a
    // length byte.
    req = std::string("\x05\x01\x00\x03", 4);
    req += static_cast<char>(addr.size());
    req += addr;
  } else {
    req = "\x04\x01";
  }
  // The port goes big-endian. For example, 8080 = 0x1F90 is sent as 0x1F, 0x90.
  req += static_cast<char>((portNum_ >> 8) & 0xFF);
  req += static_cast<char>(portNum_ & 0xFF);
  if (socksLevel_ != "5") {
    uint32_t ip = socksLevel_ == "4A" ? sock::InetAddr("0.0.0.1") : WSocketResolveHost(addr);
    req.append(reinterpret_cast<const char*>(&ip), 4);
    req += SocksUsercode;
    req += '\0';
    if (socksLevel_ == "4A") {
      req += addr;
      req += '\0';
    }
    if (req.size() > 136) return SocksError(kSocksRequestTooLong, "socks request too long");
  }
  SendStr(req);
}

// socksState_ is reset first, so the failure reaches the plain session-connected path with the
// error code before the socket closes.
void TCustomSocksWSocket::SocksError(int32_t error, const std::string& msg) {
  TriggerSocksError(error, msg);
  socksState_ = 0;
  TriggerSessionConnected(static_cast<uint16_t>(error));
  Close(true, error);
}

// Appends at most want bytes after those already held in rcvBuf_.
int32_t TCustomSocksWSocket::ReadReply(int32_t want) {
  if (want <= 0) return 0;
  int32_t n = Receive(rcvBuf_ + rcvCnt_, want);
  if (n > 0) rcvCnt_ += n;
  return n;
}

bool TCustomSocksWSocket::TriggerDataAvailable(uint16_t error) {
  if (socksState_ == 0) return TCustomWSocket::TriggerDataAvailable(error);
  return SocksDataAvailable(error);
}

bool TCustomSocksWSocket::SocksDataAvailable(uint16_t error) {
  if (error != 0) {
    SocksError(error, "data receive error");
    return false;
  }
  // One byte of rcvBuf_ is kept back.
  const int32_t room = static_cast<int32_t>(sizeof rcvBuf_) - 1;
  if (socksState_ == 1) {
    if (socksLevel_ != "5") {
      SocksError(20001, "TWSocket logic error");
      return false;
    }
    ReadReply(room - rcvCnt_);
    if (rcvCnt_ < 2) return true;
    // The method reply is two bytes: version 5 and the chosen method.
    rcvCnt_ = 0;
    if (rcvBuf_[0] != 0x05) {
      SocksError(20002, "socks version error");
    } else if (rcvBuf_[1] == 0x00) {
      if (socksAuthNumber_ == 2) TriggerSocksAuthState(socksAuthNotRequired);
      SocksDoConnect();
    } else if (rcvBuf_[1] == 0x02) {
      SocksDoAuthenticate();
    } else {
      SocksError(20003, "authentification method not acceptable");
    }
    return true;
  }
  if (socksState_ == 2) {
    ReadReply(room - rcvCnt_);
    if (rcvCnt_ >= 1 && rcvBuf_[0] != 0x01) {
      SocksError(20002, "socks version error");
      return true;
    }
    // Anything beyond the two-byte status reply is treated as an error.
    if (rcvCnt_ > 2) {
      SocksError(20001, "too much data availaible");
      return true;
    }
    if (rcvCnt_ < 2) return true;
    if (rcvBuf_[1] != 0x00) {
      SocksError(20015, "socks authentication failed");
      return true;
    }
    rcvCnt_ = 0;
    TriggerSocksAuthState(socksAuthSuccess);
    SocksDoConnect();
    return true;
  }
  if (socksState_ == 3 && socksLevel_ == "5") {
    ReadReply(room - rcvCnt_);
    if (rcvCnt_ >= 1 && rcvBuf_[0] != 0x05) {
      SocksError(20002, "socks version error");
      return true;
    }
    if (rcvCnt_ >= 2 && rcvBuf_[1] != 0x00) {
      static const char* const kText[] = {"general SOCKS server failure", "connection not allowed by ruleset",
                                          "network unreachable",          "host unreachable",
                                          "connection refused",           "time to live expired",
                                          "command not supported",        "address type not supported"};
      uint8_t code = rcvBuf_[1];
      if (code >= 1 && code <= 8)
        SocksError(20003 + code, kText[code - 1]);
      else
        SocksError(20012, "unassigned error #" + std::to_string(code));
      return true;
    }
    // The reply is version, code, reserved byte and address type, then the address and two port
    // bytes.
    if (rcvCnt_ < 5) return true;
    int32_t len;
    if (rcvBuf_[3] == 1) {
      len = 10;
    } else if (rcvBuf_[3] == 3) {
      // A name reply is 4 header bytes, a length byte, the name and 2 port bytes. A 9-byte name
      // gives 16 bytes in all.
      len = 7 + rcvBuf_[4];
    } else {
      SocksError(20011, "address type not supported");
      return true;
    }
    if (rcvCnt_ < len) return true;
    if (rcvBuf_[3] == 1) {
      uint32_t a;
      std::memcpy(&a, rcvBuf_ + 4, 4);
      boundAddr_ = sock::InetNtoa(a);
    } else {
      boundAddr_.assign(reinterpret_cast<const char*>(rcvBuf_ + 5), rcvBuf_[4]);
    }
    boundPort_ = std::to_string((rcvBuf_[len - 2] << 8) | rcvBuf_[len - 1]);
    socksState_ = 0;
    // Bytes after the reply are already application data. RecvRaw serves them from rcvBuf_ before
    // reading the socket.
    socksRcvdCnt_ = rcvCnt_ - len;
    socksRcvdPos_ = len;
    rcvCnt_ = 0;
    TriggerSessionConnected(0);
    return TriggerDataAvailable(0);
  }
  if (socksState_ == 3) {
    // A level 4 reply is always 8 bytes. The first must be 0, and code 90 means granted.
    ReadReply(8 - rcvCnt_);
    if (rcvCnt_ < 8) return true;
    rcvCnt_ = 0;
    if (rcvBuf_[0] != 0x00) {
      SocksError(20002, "socks version error");
      return true;
    }
    switch (rcvBuf_[1]) {
      case 90:
        socksState_ = 0;
        TriggerSessionConnected(0);
        return TriggerDataAvailable(0);
      case 91: SocksError(20016, "request rejected or failed"); break;
      case 92: SocksError(20008, "connection refused"); break;
      case 93: SocksError(20015, "authentification failed"); break;
      default: SocksError(20012, "unassigned error #" + std::to_string(rcvBuf_[1])); break;
    }
    return true;
  }
  SocksError(20013, "internal error");
  return false;
}

int32_t TCustomSocksWSocket::RecvRaw(void* buffer, int32_t length, int32_t flags) {
  // Leftover handshake bytes are served first, and GetRcvdCount reports them too.
  if (socksRcvdCnt_ <= 0) return TCustomWSocket::RecvRaw(buffer, length, flags);
  int32_t n = std::min(socksRcvdCnt_, std::max(length, 0));
  std::memcpy(buffer, rcvBuf_ + socksRcvdPos_, n);
  socksRcvdPos_ += n;
  socksRcvdCnt_ -= n;
  rawReceived_ += n;
  return n;
}

int32_t TCustomSocksWSocket::GetRcvdCount() {
  return socksRcvdCnt_ > 0 ? socksRcvdCnt_ : TCustomWSocket::GetRcvdCount();
}

}  // namespace vesk
