// The asynchronous socket component: notifications of the owner thread's
// message loop turned into events, buffered sends, the SOCKS 4/4A/5 client,
// line mode and the synchronous wait. Class chain TCustomWSocket ->
// TCustomSocksWSocket -> TCustomLineWSocket -> TCustomSyncWSocket -> TWSocket.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sockets.h"

namespace vesk {

// ASCII letters in lower case; other bytes as they are.
std::string LowerAscii(std::string s);
// Without the blanks and control characters at either end.
std::string TrimBlanks(const std::string& s);

// Connect goes through wsOpened and wsConnecting, reaching wsConnected on FD_CONNECT, or at once
// for datagrams. Listen goes through wsBound to wsListening. Every close ends in wsClosed, which
// is also the initial state.
enum TSocketState : uint8_t {
  wsInvalidState,
  wsOpened,
  wsBound,
  wsConnecting,
  wsConnected,
  wsAccepting,
  wsListening,
  wsClosed
};
// These are bit positions, not masks: wsoTcpNoDelay is bit 1, so WSocketOpt(wsoTcpNoDelay) is 2.
enum TWSocketOption : uint8_t { wsoNoReceiveLoop = 0, wsoTcpNoDelay = 1 };
using TWSocketOptions = uint8_t;  // bit per TWSocketOption
constexpr TWSocketOptions WSocketOpt(TWSocketOption o) { return static_cast<TWSocketOptions>(1u << o); }
enum TSocketSendFlags : uint8_t { wsSendNormal, wsSendUrgent };
// With wsLingerNoSet, SetLingerOption makes no call and leaves the handle's setting unchanged.
enum TSocketLingerOnOff : uint8_t { wsLingerOff, wsLingerOn, wsLingerNoSet };
enum TSocksAuthentication : uint8_t { socksNoAuthentication, socksAuthenticateUsercode };
enum TSocksAuthState : uint8_t { socksAuthStart, socksAuthSuccess, socksAuthFailure, socksAuthNotRequired };

// Window messages of a socket's hidden window.
constexpr uint32_t WM_ASYNCSELECT = 1025, WM_ASYNCGETHOSTBYNAME = 1026, WM_ASYNCGETHOSTBYADDR = 1027,
                   WM_CLOSE_DELAYED = 1028, WM_WSOCKET_RELEASE = 1029, WM_TRIGGER_EXCEPTION = 1030,
                   WM_TRIGGER_DATA_AVAILABLE = 1044;

// Of these free helpers, the three resolvers throw ESocketException on bad or unresolvable text
// instead of going through OnError.
std::string WSocketErrorDesc(int32_t error);
void* WSocketGetProc(const std::string& name);
void WSocketUnloadWinsock();
uint32_t WSocketResolveHost(const std::string& text);
uint16_t WSocketResolvePort(const std::string& port, const std::string& proto);
int32_t WSocketResolveProto(const std::string& text);
bool WSocketIsDottedIP(const std::string& text);

// One chunk of outgoing data.
class TBuffer {
 public:
  // A fixed-size block, written at the end and read from the front; it grows only through
  // SetBufSize.
  explicit TBuffer(int32_t size);
  void SetBufSize(int32_t size);
  int32_t Write(const void* data, int32_t length);
  const uint8_t* Peek(int32_t& length) const;
  int32_t Remove(int32_t length);
  int32_t BufSize() const { return size_; }
  // WriteCount is the end of the written data, not the unread amount.
  int32_t WriteCount() const { return wr_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  // The invariant is 0 <= rd_ <= wr_ <= size_; both indices return to 0 once all written data is
  // removed.
  int32_t size_ = 0, wr_ = 0, rd_ = 0;
};

class TCustomWSocket;
using TSocketEvent = std::function<void(TCustomWSocket* sender, uint16_t error)>;
using TSocketNotify = std::function<void(TCustomWSocket* sender)>;
using TSendData = std::function<void(TCustomWSocket* sender, int32_t bytesSent)>;
using TChangeState = std::function<void(TCustomWSocket* sender, TSocketState oldState, TSocketState newState)>;
using TBgExceptionEvent = std::function<void(TCustomWSocket* sender, const std::exception& e, bool& canClose)>;

// Receives its hidden window's messages through HandleMessage, so every On... handler runs from
// the message loop that pumps that window. Copying is deleted because the window is allocated for
// this object.
class TCustomWSocket : public sock::MessageTarget {
 public:
  TCustomWSocket();
  ~TCustomWSocket() override;
  TCustomWSocket(const TCustomWSocket&) = delete;
  TCustomWSocket& operator=(const TCustomWSocket&) = delete;

  // Properties.
  const std::string& Addr() const { return addrStr_; }
  // The setters for Addr, Port, Proto, LocalPort and LocalAddr need the closed state; the remote
  // ones and LocalPort mark their value unresolved for the next Connect or Listen.
  void SetAddr(const std::string& value);
  const std::string& Port() const { return portStr_; }
  virtual void SetPort(const std::string& value);
  const std::string& Proto() const { return protoStr_; }
  virtual void SetProto(const std::string& value);
  const std::string& LocalPort() const { return localPortStr_; }
  void SetLocalPort(const std::string& value);
  const std::string& LocalAddr() const { return localAddrStr_; }
  void SetLocalAddr(const std::string& value);
  TSocketSendFlags SendFlags() const;
  void SetSendFlags(TSocketSendFlags flags);
  TSocketState State() const { return state_; }
  int32_t LastError() const { return lastError_; }
  int32_t ReadCount() const { return readCount_; }
  // The number of bytes the system reports as readable, or -1 after an error has been raised.
  virtual int32_t GetRcvdCount();
  const std::string& DnsResult() const { return dnsResult_; }
  const std::vector<std::string>& DnsResultList() const { return dnsResultList_; }
  sock::TSocket Handle() const { return hSocket_; }
  bool AllSent() const { return allSent_; }
  size_t BufferCount() const { return buffers_.size(); }
  const TBuffer& BufferAt(size_t i) const { return *buffers_[i]; }
  int32_t BufSize() const { return bufSize_; }
  // Applies to chunks that later sends create; existing chunks keep their size.
  void SetBufSize(int32_t size) { bufSize_ = size; }

  bool MultiThreaded = false;
  bool MultiCast = false;
  std::string MultiCastAddrStr;
  // Connect applies this only to datagram sockets, and only when MultiCast is set and the value is
  // not 1.
  int32_t MultiCastIpTTL = 1;
  // Read only by Listen for datagram sockets; a stream Connect always turns address reuse on.
  bool ReuseAddr = false;
  TWSocketOptions ComponentOptions = 0;
  // Applied to stream sockets by Connect and to adopted handles by Dup; Abort switches it to off.
  TSocketLingerOnOff LingerOnOff = wsLingerOn;
  int32_t LingerTimeout = 0;
  int32_t FlushTimeout = 60;

  // Each event fires only when assigned; its error argument is 0 on success.
  TSocketEvent OnSessionAvailable, OnSessionConnected, OnSessionClosed, OnDataAvailable, OnDataSent,
      OnDnsLookupDone;
  TSendData OnSendData;
  TChangeState OnChangeState;
  // When OnError is assigned, RaiseException calls it instead of throwing, and the failing
  // operation returns. For errors raised through SocketError, LastError() then holds the code.
  TSocketNotify OnLineTooLong, OnError;
  TBgExceptionEvent OnBgException;

  // Operations.
  virtual void Connect();
  virtual void Listen();
  virtual sock::TSocket Accept();
  virtual void Dup(sock::TSocket handle);
  // shut requests a send shutdown first; error is the value passed to OnSessionClosed.
  virtual void Close(bool shut, int32_t error);
  void Disconnect() { Close(true, 0); }
  virtual void Abort();
  // Both post to the window, so the work happens after the current handler returns; once Release's
  // message is handled, the object is deleted.
  void CloseDelayed();
  void Release();
  void Flush();
  void WaitForClose();
  void ShutDown(int32_t how);
  void Pause();
  void Resume();
  void ProcessMessages();
  bool Terminated() const { return terminated_; }

  // Every byte the base version reads adds to rawReceived_; ReceiveLoop stops when a pass leaves
  // that count unchanged.
  virtual int32_t RecvRaw(void* buffer, int32_t length, int32_t flags);
  int32_t Receive(void* buffer, int32_t size);
  std::string ReceiveStr();
  int32_t ReceiveFrom(void* buffer, int32_t size, sock::SockAddrIn& from);
  int32_t Send(const void* data, int32_t length);
  int32_t SendStr(const std::string& text);
  virtual int32_t SendRaw(const void* data, int32_t length);
  int32_t SendTo(const sock::SockAddrIn& dest, const void* data, int32_t length);

  void DnsLookup(const std::string& name);
  void ReverseDnsLookup(const std::string& addr);
  void CancelDnsLookup();

  std::string GetPeerAddr();
  std::string GetPeerPort();
  std::string GetSockPort();
  std::string GetSockAddr();

  void RaiseException(const std::string& message);

  // The single entry for window messages: exceptions from WndProc go to HandleBackgroundException
  // instead of reaching the message loop.
  void HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) final;

 protected:
  // The base version dispatches socket, lookup, delayed-close, release and test-exception messages
  // and ignores all others.
  virtual void WndProc(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  virtual void ResetDefaults();
  virtual void HandleBackgroundException(const std::exception& e);
  virtual bool TriggerDataAvailable(uint16_t error);
  virtual void TriggerSessionConnected(uint16_t error);
  virtual void TriggerSessionClosed(uint16_t error);
  virtual void TriggerDataSent(uint16_t error);
  virtual void TriggerSessionAvailable(uint16_t error);
  virtual void TriggerDnsLookupDone(uint16_t error);
  virtual void TriggerChangeState(TSocketState oldState, TSocketState newState);
  virtual void TriggerError();
  void ChangeState(TSocketState newState);
  void SocketError(const std::string& function);
  void BindSocket();
  void SetLingerOption();
  void DeleteBufferedData();
  void TryToSend();
  void ReceiveLoop(bool noLoop, uint16_t error);
  sock::HWindow Window() const { return window_; }
  // Set only by the destructor; it silences OnSessionClosed in Close and OnDnsLookupDone in
  // CancelDnsLookup.
  bool destroying_ = false;
  bool closeInvoked_ = false;  // OnSessionClosed already fired
  // Connect's resolved pieces, shared with the SOCKS client.
  sock::SockAddrIn sin_;
  // The resolved flags cache Connect's results until a setter clears them; the assigned flags
  // record that non-blank text was given.
  bool addrResolved_ = false, portResolved_ = false, protoResolved_ = false, localPortResolved_ = false;
  bool addrAssigned_ = false, portAssigned_ = false, protoAssigned_ = false;
  // A proto_ of 17 makes type_ a datagram socket in Connect and Listen.
  int32_t portNum_ = 0, proto_ = 6, type_ = sock::kSockStream;
  sock::TSocket hSocket_ = sock::kInvalidSocket;
  int32_t lastError_ = 0;
  int64_t rawReceived_ = 0;  // bytes handed out by RecvRaw: the receive loop's progress

 private:
  void HandleAsyncSelect(uintptr_t wParam, intptr_t lParam);
  void HandleLookupReply(uint32_t msg, uintptr_t wParam, intptr_t lParam);

  std::string dnsResult_;
  std::vector<std::string> dnsResultList_;
  // The outgoing queue: the front chunk is being sent and the back one filled. After TryToSend
  // drains the queue, its last chunk stays in place to be reused.
  std::deque<std::unique_ptr<TBuffer>> buffers_;
  // Size of the chunks that Send creates.
  int32_t bufSize_ = 1460;
  int32_t sendFlags_ = 0;
  sock::HWindow window_ = 0;
  // Handle of the pending lookup; 0 when none is pending.
  uintptr_t dnsRequest_ = 0;
  // A lookup reply that arrived before dnsRequest_ was set, with its message fields stored below
  // for replay.
  bool earlyReply_ = false;
  uint32_t earlyMsg_ = 0;
  uintptr_t earlyWParam_ = 0;
  intptr_t earlyLParam_ = 0;
  std::string addrStr_, protoStr_ = "tcp", portStr_, localPortStr_ = "0", localAddrStr_ = "0.0.0.0";
  int32_t localPortNum_ = 0;
  // allSent_ is true when nothing is queued; paused_ gates notifications; terminated_ latches when
  // the message pump ends.
  bool allSent_ = true, paused_ = false, terminated_ = false;
  int32_t readCount_ = 0;
  // The notification mask from the last Connect, Listen or Dup, registered again by Resume.
  int32_t selectEvent_ = 0;
  TSocketState state_ = wsClosed;
};

// SOCKS 4/4A/5 client on top of the socket.
class TCustomSocksWSocket : public TCustomWSocket {
 public:
  TCustomSocksWSocket() = default;

  // SocksLevel defaults to '5'.
  const std::string& SocksLevel() const { return socksLevel_; }
  void SetSocksLevel(const std::string& value);
  const std::string& SocksServer() const { return socksServer_; }
  virtual void SetSocksServer(const std::string& value);
  const std::string& SocksPort() const { return socksPort_; }
  virtual void SetSocksPort(const std::string& value);
  std::string SocksUsercode, SocksPassword;
  TSocksAuthentication SocksAuthentication = socksNoAuthentication;
  const std::string& BoundAddr() const { return boundAddr_; }
  const std::string& BoundPort() const { return boundPort_; }

  std::function<void(TCustomWSocket*, int32_t error, const std::string& msg)> OnSocksError;
  TSocketEvent OnSocksConnected;
  std::function<void(TCustomWSocket*, TSocksAuthState)> OnSocksAuthState;

  void Connect() override;
  void Listen() override;
  int32_t RecvRaw(void* buffer, int32_t length, int32_t flags) override;
  int32_t GetRcvdCount() override;

  // The SOCKS state machine's reply handling, fed the bytes one read
  // brought; exposed for the reply parser's fuzz target.
  bool SocksDataAvailable(uint16_t error);
  uint8_t SocksState() const { return socksState_; }
  // Puts the SOCKS state machine straight into the given state with an empty reply count.
  void StartSocksForTest(uint8_t state) {
    socksState_ = state;
    rcvCnt_ = 0;
  }

 protected:
  void ResetDefaults() override;
  bool TriggerDataAvailable(uint16_t error) override;
  void TriggerSessionConnected(uint16_t error) override;
  void TriggerSessionClosed(uint16_t error) override;
  virtual void TriggerSocksConnected(uint16_t error);
  virtual void TriggerSocksError(int32_t error, const std::string& msg);
  void TriggerSocksAuthState(TSocksAuthState state);

 private:
  void SocksDoConnect();
  void SocksDoAuthenticate();
  void SocksError(int32_t error, const std::string& msg);
  int32_t ReadReply(int32_t want);

  uint8_t socksState_ = 0;
  std::string socksServer_, socksLevel_ = "5", socksPort_;
  bool socksPortAssigned_ = false, socksServerAssigned_ = false;
  uint8_t socksAuthNumber_ = 0;
  std::string boundAddr_, boundPort_;
  // Room for the longest reply (a 255-byte name), so that none can stall.
  uint8_t rcvBuf_[512] = {};
  int32_t rcvCnt_ = 0;
  int32_t socksRcvdCnt_ = 0;
  int32_t socksRcvdPos_ = 0;
};

using TLineLimitEvent = std::function<void(TCustomWSocket* sender, int32_t rcvdLength, bool& clearData)>;

class TCustomLineWSocket : public TCustomSocksWSocket {
 public:
  TCustomLineWSocket() = default;
  ~TCustomLineWSocket() override;

  bool LineMode() const { return lineMode_; }
  void SetLineMode(bool value);
  // LineEnd defaults to CR LF, and LineLimit to 65536.
  std::string LineEnd = "\r\n";
  int32_t LineLimit = 65536;
  bool LineEcho = false;
  bool LineEdit = false;
  TLineLimitEvent OnLineLimitExceeded;

  int32_t GetRcvdCount() override;
  int32_t RecvRaw(void* buffer, int32_t length, int32_t flags) override;
  // Returns rcvdCnt_, the count of bytes held in rcvBuf_.
  int32_t HeldCount() const { return rcvdCnt_; }

 protected:
  void WndProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  bool TriggerDataAvailable(uint16_t error) override;
  void TriggerSessionClosed(uint16_t error) override;
  virtual void TriggerLineLimitExceeded(int32_t count, bool& clearData);
  virtual void EditLine(int32_t& len);

 private:
  void Grow(int32_t size);
  std::vector<uint8_t> rcvBuf_;  // always one 0 byte after the held bytes
  int32_t rcvdCnt_ = 0;
  bool lineMode_ = false;
  int32_t lineLength_ = 0;
  bool lineReceived_ = false, lineClearData_ = false;
};

class TCustomSyncWSocket : public TCustomLineWSocket {
 public:
  int32_t Synchronize(const std::function<void()>& proc, bool& done);
  int32_t WaitUntilReady(bool& done);
  int32_t Timeout = 0;  // milliseconds; 0 waits until done or terminated
};

// The full class chain, with nothing added.
class TWSocket : public TCustomSyncWSocket {};

}  // namespace vesk
